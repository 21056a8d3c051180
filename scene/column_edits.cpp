// Inserting runs, deleting frames, lengthening runs and appending blocks, raw and recorded.
#include "scene/column_edits.h"

#include "scene/change_history.h"
#include "scene/run_blocks.h"
#include "scene/span_write.h"

namespace {
// Changes a column's runs at a cursor while keeping each block's frame total and the column's
// total length in step with them. Insertions split the cursor's run, open as many slots as there
// are runs with a length, and fill them. Deletions shorten one run, or split at both ends and take
// out whole runs block by block. The recorded forms share these helpers with the raw ones and also
// tell the change history and the column's notes; a deletion is recorded before its runs are
// overwritten, an insertion once its length is known.
uint32_t nonzero_runs(const ExposureRun* runs, uint32_t count) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) n += runs[i].length != 0;
  return n;
}

// Yields the runs of an array that have a length, in order.
struct NonzeroRuns {
  const ExposureRun* runs;
  // There is no end check: the caller may draw no more runs than nonzero_runs counted, or this
  // reads past the array.
  ExposureRun operator()() {
    while (runs->length == 0) ++runs;
    return *runs++;
  }
};

void record_insertion(ExposureColumn* column, uint32_t frame, uint32_t n) {
  if (n == 0) return;
  change_history_record_insert(column, frame, n);
  column_note_insert(column, n, frame);
}

// Writes the runs with a length at the cursor as one sequence; answers the frames inserted.
Status insert_sequence(ColumnCursor* cursor, const ExposureRun* runs, uint32_t count,
                       uint32_t* inserted) {
  *inserted = 0;
  // The slots opened must match the runs written, so runs of length 0 are left out of the count
  // here and skipped again when writing.
  uint32_t n = nonzero_runs(runs, count);
  if (n == 0) return STATUS_OK;
  if (n == 1) {
    NonzeroRuns only{runs};
    ExposureRun run = only();
    Status status = column_insert_run(cursor, run.length, run.code);
    if (status == STATUS_OK) *inserted = run.length;
    return status;
  }
  cursor->last_length = 0;
  Status status = column_split_run(cursor);
  if (status == STATUS_OK) status = column_sequence_open(cursor, n);
  if (status != STATUS_OK) return status;
  uint32_t frames = span_write(cursor, n, NonzeroRuns{runs});
  column_sequence_finish(cursor, frames);
  *inserted = frames;
  return STATUS_OK;
}

// Removes runs [from, to) of a block, recording them first when asked; answers their frames.
uint32_t remove_stretch(ExposureColumn* column, ExposureBlock* block, uint32_t from, uint32_t to,
                        uint32_t frame, bool recorded) {
  if (to <= from) return 0;
  // Must come before the copy below, which overwrites the runs the history is given.
  if (recorded) change_history_record_delete(column, &block->runs[from], frame, to - from);
  uint32_t frames = 0;
  for (uint32_t i = from; i < to; ++i) frames += block->runs[i].length;
  // Closes the gap: removing [2, 4) from 6 runs moves runs 4 and 5 to 2 and 3 and leaves 4. The
  // column's total length is left to the caller.
  std::copy(&block->runs[to], &block->runs[block->count], &block->runs[from]);
  block->count -= to - from;
  block->frames -= frames;
  // An emptied block stays in the chain, so code that walks the blocks has to expect a count of 0.
  if (block->count == 0) column->flags |= kColumnEmptyBlocks;
  return frames;
}

Status delete_frames(ColumnCursor* cursor, uint32_t n, bool recorded) {
  column_cursor_settle(cursor);
  ExposureRun* run = column_cursor_run(cursor);
  ExposureColumn* column = cursor->column;
  if (!run || n == 0) return STATUS_OK;
  column_cache_clear(column);
  const uint32_t frame = cursor->frame;
  // The deletion ends inside the cursor's run, so shortening it is enough: length 10, offset 3 and
  // n 4 leave 6. With n 7 the run's end is reached and the general way below is taken. The 64-bit
  // sum keeps a large n from wrapping.
  if (uint64_t(cursor->offset) + n < run->length) {
    if (recorded) {
      ExposureRun removed = {n, run->code};
      change_history_record_delete(column, &removed, frame, 1);
    }
    run->length -= n;
    cursor->block->frames -= n;
    column->total_length -= n;
    cursor->last_length = n;
    if (recorded) column_note_delete(column, n, frame);
    return STATUS_OK;
  }
  Status status = column_split_run(cursor);
  if (status != STATUS_OK) return status;
  ColumnCursor end = *cursor;
  // If the column ends before n frames, the seek fails and end stands after the last run, so
  // everything from the cursor on is removed.
  if (column_cursor_seek_forward(&end, n) == STATUS_OK && end.offset != 0) {
    status = column_split_run(&end);
    if (status != STATUS_OK) return status;
  }
  uint32_t removed = 0;
  ExposureBlock* block = cursor->block;
  if (end.block == block) {
    removed += remove_stretch(column, block, cursor->index, end.index, frame, recorded);
  } else {
    removed += remove_stretch(column, block, cursor->index, block->count, frame, recorded);
    for (ExposureBlock* middle = block->next; middle && middle != end.block;
         middle = middle->next) {
      // Each stretch is recorded at the same frame, because the frames before it have already been
      // taken out.
      removed += remove_stretch(column, middle, 0, middle->count, frame, recorded);
    }
    // The cursor moves to the end block, where the first run left after the deletion will be at
    // index 0.
    cursor->block = end.block;
    cursor->index = 0;
    removed += remove_stretch(column, end.block, 0, end.index, frame, recorded);
  }
  cursor->offset = 0;
  // Removed may be less than n at the column's end; the total, last_length and the notes all go by
  // what was really taken out.
  column->total_length -= removed;
  cursor->last_length = removed;
  if (recorded) column_note_delete(column, removed, frame);
  return STATUS_OK;
}
}  // namespace

Status column_sequence_open(ColumnCursor* cursor, uint32_t count) {
  column_cursor_settle(cursor);
  ExposureBlock* block = cursor->block;
  const uint32_t index = cursor->index;
  // Noted before the entries are opened, since opening them changes the block's count.
  const bool on_run = index < block->count;
  Status status = column_open_entries(cursor, count);
  if (status != STATUS_OK) return status;
  if (on_run) {
    // The cursor's run goes behind the opened entries; the sequence starts in its slot.
    ExposureBlock* last_block = block;
    uint32_t last = index;
    // Walks count entries on to the last opened slot. With the run at index 2 and count 2 in one
    // block, it moves to 4, leaving 2 and 3 for the sequence.
    for (uint32_t k = 0; k < count; ++k) {
      if (last + 1 < last_block->count) {
        last += 1;
        continue;
      }
      do last_block = last_block->next; while (last_block->count == 0);
      last = 0;
    }
    ExposureRun moved = block->runs[index];
    // The slot is emptied and the run's frames move from one block's total to the other's; the
    // column's total does not change, as nothing has been inserted yet.
    block->runs[index].length = 0;
    block->frames -= moved.length;
    last_block->runs[last] = moved;
    last_block->frames += moved.length;
    cursor->flags &= ~kCursorAfterRun;
  }
  cursor->span_block = nullptr;
  return STATUS_OK;
}

void column_sequence_finish(ColumnCursor* cursor, uint32_t frames) {
  cursor->offset = 0;
  // The status is ignored: after a sequence at the column's end the seek answers STATUS_NONE, yet
  // the cursor stands rightly behind it.
  column_cursor_seek_forward(cursor, frames);
  cursor->last_length = frames;
}

Status column_insert_run(ColumnCursor* cursor, uint32_t length, uint32_t code) {
  if (length == 0) return STATUS_OK;
  cursor->last_length = 0;
  Status status = column_split_run(cursor);
  if (status != STATUS_OK) return status;
  return column_insert_run_before(cursor, length, code);
}

Status column_insert_runs_raw(ColumnCursor* cursor, const ExposureRun* runs, uint32_t count) {
  uint32_t inserted = 0;
  return insert_sequence(cursor, runs, count, &inserted);
}

Status column_insert_runs(ColumnCursor* cursor, const ExposureRun* runs, uint32_t count) {
  // Taken before inserting, which moves the cursor behind the new runs; history and notes need the
  // place where they begin. If the insertion fails, inserted stays 0 and nothing is recorded.
  const uint32_t frame = cursor->frame;
  uint32_t inserted = 0;
  Status status = insert_sequence(cursor, runs, count, &inserted);
  record_insertion(cursor->column, frame, inserted);
  return status;
}

Status column_delete_frames_raw(ColumnCursor* cursor, uint32_t n) {
  return delete_frames(cursor, n, false);
}

Status column_delete_frames(ColumnCursor* cursor, uint32_t n) {
  return delete_frames(cursor, n, true);
}

// Answers 0 when there is no run under the cursor. The cursor keeps its frame and offset, as the
// run grows at its far end.
uint32_t column_run_extend_raw(ColumnCursor* cursor, uint32_t n) {
  column_cursor_settle(cursor);
  ExposureRun* run = column_cursor_run(cursor);
  if (!run) return 0;
  run->length += n;
  cursor->block->frames += n;
  cursor->column->total_length += n;
  column_cache_clear(cursor->column);
  return n;
}

Status column_run_extend(ColumnCursor* cursor, uint32_t n) {
  column_cursor_settle(cursor);
  if (!column_cursor_run(cursor)) return STATUS_OK;
  column_run_extend_raw(cursor, n);
  cursor->last_length = n;
  // Recorded like an insertion of n frames at the cursor's frame, even though no run was added.
  record_insertion(cursor->column, cursor->frame, n);
  return STATUS_OK;
}

Status column_append_blocks(const ExposureBlock* chain, ExposureColumn* column) {
  ColumnCursor cursor;
  // Seeking to the total length answers STATUS_NONE by design and leaves the cursor after the last
  // run, where each block's runs are then added in turn.
  column_cursor_init(&cursor, column, column->total_length);
  const uint32_t old_end = column->total_length;
  Status status = STATUS_OK;
  for (const ExposureBlock* block = chain; block && status == STATUS_OK; block = block->next) {
    uint32_t inserted = 0;
    status = insert_sequence(&cursor, block->runs, block->count, &inserted);
  }
  // What was appended before a failure is recorded, so that it can be taken back.
  record_insertion(column, old_end, column->total_length - old_end);
  return status;
}
