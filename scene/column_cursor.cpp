// Column cursors: absolute and relative seeks over the run blocks of an exposure column. Seeks
// skip whole blocks by their frame totals, and the column keeps the position found last so that
// the next cursor on it starts there.
#include "scene/exposure_column.h"

namespace {
// Finds the run that holds a frame and keeps a cursor on it as block, run index and offset, where
// frame minus offset is the run's first frame. column_cursor_init starts from the column's cached
// run if that lies at or before the wanted frame, else from the first block, and walks forward.
// column_cursor_seek steps from where the cursor stands or starts over, whichever suits the
// distance. Both store the run they find in the cache, so an edit that moves runs has to clear it.
void cursor_to_start(ColumnCursor* cursor) {
  cursor->frame = 0;
  cursor->offset = 0;
  cursor->index = 0;
  cursor->block = cursor->column->first_block;
}

// Places the cursor after the last run of the column.
void cursor_to_end(ColumnCursor* cursor, ExposureBlock* from) {
  ExposureColumn* column = cursor->column;
  ExposureBlock* last = nullptr;
  for (ExposureBlock* block = from; block; block = block->next) {
    if (block->count) last = block;
  }
  if (!last) {
    // Nothing after the cursor's block holds runs: step back to the last block that does.
    for (ExposureBlock* block = from; block; block = block->previous) {
      if (block->count) {
        last = block;
        break;
      }
      if (block != from) cursor->block_steps -= 1;
    }
  }
  // However far past the end the seek was aimed, the cursor lands on the total length, with an
  // index that column_cursor_run answers with null.
  cursor->frame = column->total_length;
  cursor->offset = 0;
  if (last) {
    cursor->block = last;
    cursor->index = last->count;
  } else {
    cursor->block = column->first_block;
    cursor->index = 0;
  }
}

void cache_store(ColumnCursor* cursor) {
  ExposureColumn* column = cursor->column;
  // The run's first frame is cached, not the cursor's: at frame 25, 5 frames into a run, 20 is
  // stored, so a later seek to 22 can still start here.
  column->cached_frame = cursor->frame - cursor->offset;
  column->cached_block = cursor->block;
  column->cached_index = cursor->index;
}

// Moves the cursor forward from a run start (rest = frames past it) to the run that holds it.
Status walk_forward(ColumnCursor* cursor, uint64_t rest) {
  ExposureBlock* block = cursor->block;
  uint32_t index = cursor->index;
  for (;;) {
    while (index < block->count) {
      uint32_t length = block->runs[index].length;
      // A frame on a boundary belongs to the later run: with lengths 5 and 3, rest 5 gives the
      // second run at offset 0. Runs of length 0 are passed over.
      if (rest < length) {
        cursor->block = block;
        cursor->index = index;
        cursor->offset = uint32_t(rest);
        return STATUS_OK;
      }
      rest -= length;
      index += 1;
    }
    ExposureBlock* next = block->next;
    // Blocks that end at or before the target are skipped by their totals. The last block is not
    // skipped, so that cursor_to_end has a block to work from.
    while (next && next->frames <= rest && next->next) {
      rest -= next->frames;
      next = next->next;
      cursor->block_steps += 1;
    }
    if (!next) break;
    cursor->block_steps += 1;
    block = next;
    index = 0;
  }
  cursor_to_end(cursor, block);
  return STATUS_NONE;
}
}  // namespace

void column_cache_clear(ExposureColumn* column) { column->cached_block = nullptr; }

// Null after the last run of a block, even if a later block has runs. The pointer leads into the
// block, so it is outdated once runs are moved.
ExposureRun* column_cursor_run(const ColumnCursor* cursor) {
  ExposureBlock* block = cursor->block;
  if (cursor->index < block->count) return &block->runs[cursor->index];
  return nullptr;
}

uint32_t column_resolve_code(const ExposureColumn* column, uint32_t code) {
  if (cell_is_remap(code) && column && column->remap) return column->remap[cell_remap_index(code)];
  return code;
}

Status column_cursor_seek_forward(ColumnCursor* cursor, uint32_t n) {
  cursor->block_steps = 0;
  ExposureBlock* block = cursor->block;
  if (cursor->index >= block->count) {
    // After the last run of its block: the column ends here unless a later block has runs.
    ExposureBlock* next = block->next;
    while (next && !next->count) next = next->next;
    if (!next) return STATUS_NONE;
  }
  uint64_t frame = uint64_t(cursor->frame) + n;
  uint64_t rest = uint64_t(cursor->offset) + n;
  Status status = walk_forward(cursor, rest);
  // On failure the frame is left alone, because cursor_to_end has already set it.
  if (status == STATUS_OK) cursor->frame = uint32_t(frame);
  return status;
}

Status column_cursor_seek_backward(ColumnCursor* cursor, uint32_t n) {
  cursor->block_steps = 0;
  // Reaching frame 0 exactly also answers STATUS_NONE, though the cursor is then properly at the
  // start.
  if (n >= cursor->frame) {
    cursor_to_start(cursor);
    return STATUS_NONE;
  }
  if (n == 0) return STATUS_OK;
  cursor->frame -= n;
  ExposureBlock* block = cursor->block;
  bool on_run = cursor->index < block->count;
  if (on_run && n <= cursor->offset) {
    cursor->offset -= n;
    return STATUS_OK;
  }
  // Rest is counted back from the start of the cursor's run, or from the end of the block when the
  // cursor stands after its runs.
  uint32_t rest = on_run ? n - cursor->offset : n;
  uint32_t index = on_run ? cursor->index : block->count;
  for (;;) {
    while (index > 0) {
      index -= 1;
      uint32_t length = block->runs[index].length;
      // The target lies in this run, rest frames before its end: length 8 and rest 3 give offset
      // 5.
      if (length >= rest && length > 0) {
        cursor->block = block;
        cursor->index = index;
        cursor->offset = length - rest;
        return STATUS_OK;
      }
      rest -= length;
    }
    block = block->previous;
    while (block && block->frames < rest) {
      rest -= block->frames;
      block = block->previous;
    }
    if (!block) break;
    index = block->count;
  }
  cursor_to_start(cursor);
  return STATUS_NONE;
}

Status column_cursor_init(ColumnCursor* cursor, ExposureColumn* column, uint32_t frame) {
  cursor->column = column;
  cursor->offset = 0;
  cursor->flags = 0;
  cursor->block_steps = 0;
  cursor->span_block = nullptr;
  cursor->span_index = 0;
  cursor->last_length = 0;
  if (column->cached_block && frame >= column->cached_frame) {
    cursor->block = column->cached_block;
    cursor->index = column->cached_index;
    cursor->frame = column->cached_frame;
  } else {
    cursor->block = column->first_block;
    cursor->index = 0;
    cursor->frame = 0;
  }
  Status status = column_cursor_seek_forward(cursor, frame - cursor->frame);
  if (status == STATUS_OK) cache_store(cursor);
  return status;
}

Status column_cursor_seek(ColumnCursor* cursor, uint32_t frame) {
  if (!(cursor->flags & kCursorStale)) {
    if (frame >= cursor->frame) {
      Status status = column_cursor_seek_forward(cursor, frame - cursor->frame);
      if (status == STATUS_OK) cache_store(cursor);
      return status;
    }
    uint32_t back = cursor->frame - frame;
    // Stepping back is chosen when it is shorter than the way from the start: from 100 to 80 it
    // walks back 20, from 100 to 30 it starts over. A stale cursor starts over too, since its
    // block and index may no longer fit.
    if (frame > back) {
      Status status = column_cursor_seek_backward(cursor, back);
      if (status == STATUS_OK) cache_store(cursor);
      return status;
    }
  }
  uint32_t kept = cursor->flags & ~kCursorStale;
  // Init resets the span fields and last_length, so the restart runs on a copy and the cursor's
  // own values are put back.
  ColumnCursor restarted = *cursor;
  Status status = column_cursor_init(&restarted, cursor->column, frame);
  restarted.flags = kept;
  restarted.span_block = cursor->span_block;
  restarted.span_index = cursor->span_index;
  restarted.last_length = cursor->last_length;
  *cursor = restarted;
  return status;
}

// For use after the runs have changed under the cursor: the frame is kept and its run looked up
// anew. This relies on the edit having cleared the cache, which init trusts.
Status column_cursor_reseek(ColumnCursor* cursor) {
  cursor->flags |= kCursorStale;
  return column_cursor_seek(cursor, cursor->frame);
}

Status column_cursor_copy_seek(const ColumnCursor* source, ColumnCursor* target, uint32_t frame) {
  *target = *source;
  return column_cursor_seek(target, frame);
}
