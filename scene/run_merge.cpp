// Joining neighbouring runs with equal cell codes, releasing empty blocks and packing blocks.
// The merge pass checks in full only the cursor's block and the blocks flagged as possibly
// holding equal neighbours; other blocks are compared at their first run only.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "scene/run_blocks.h"
#include "scene/scene_list.h"

namespace {
// Joins equal neighbours among the runs of the block from index `from` on; true when any joined.
bool join_within(ExposureBlock* block, uint32_t from) {
  // Kept marks the last run that stays and j reads ahead of it. Lengths 3, 2, 1, 4 with codes A,
  // A, B, B become 5 and 5. The block's frames don't change, since the lengths are only added
  // together.
  if (from >= block->count) return false;
  bool joined = false;
  uint32_t kept = from;
  for (uint32_t j = from + 1; j < block->count; ++j) {
    if (block->runs[j].code == block->runs[kept].code) {
      block->runs[kept].length += block->runs[j].length;
      joined = true;
    } else {
      block->runs[++kept] = block->runs[j];
    }
  }
  block->count = kept + 1;
  return joined;
}
}  // namespace

// Works from the cursor's run to the end of the column. STATUS_NONE means that runs were joined,
// STATUS_OK that none were. The cursor's block keeps at least the run at its index, so the cursor
// stays valid.
Status column_merge_runs(ColumnCursor* cursor) {
  ExposureColumn* column = cursor->column;
  column_cache_clear(column);
  ExposureBlock* block = cursor->block;
  if (cursor->index >= block->count) return STATUS_OK;
  block->flags &= ~kBlockMayHoldEqual;
  bool joined = join_within(block, cursor->index);
  ExposureBlock* kept_block = block;
  for (ExposureBlock* next = block->next; next; next = next->next) {
    if (next->count == 0) continue;
    ExposureRun& kept = kept_block->runs[kept_block->count - 1];
    if (next->runs[0].code == kept.code) {
      // Runs at the front of this block that continue the kept run are added to it. Their frames
      // must change blocks with them or both block totals would be wrong.
      uint32_t moved = 0;
      uint32_t j = 0;
      while (j < next->count && next->runs[j].code == kept.code) moved += next->runs[j++].length;
      kept.length += moved;
      kept_block->frames += moved;
      next->frames -= moved;
      joined = true;
      std::memmove(&next->runs[0], &next->runs[j], (next->count - j) * sizeof(ExposureRun));
      next->count -= j;
      if (next->count) joined |= join_within(next, 0);
      next->flags &= ~kBlockMayHoldEqual;
      if (next->count == 0) {
        column->flags |= kColumnEmptyBlocks;
        // The kept block stays the same, so the following block is compared with the same last
        // run.
        continue;
      }
    } else if (next->flags & kBlockMayHoldEqual) {
      joined |= join_within(next, 0);
      next->flags &= ~kBlockMayHoldEqual;
    }
    kept_block = next;
  }
  // With kCursorKeepEmpty the column flag stays set, so a later merge can release the blocks.
  if (!(cursor->flags & kCursorKeepEmpty) && (column->flags & kColumnEmptyBlocks)) {
    column->flags &= ~kColumnEmptyBlocks;
    column_free_empty_blocks(column);
  }
  return joined ? STATUS_NONE : STATUS_OK;
}

// Also joins the cursor's run with the one before it, by merging from the previous run and then
// returning to the same frame. At frame 12 with offset 2 the run starts at 10, so the cursor goes
// back 3 to frame 9 and forward 3 again.
Status column_cursor_merge_runs(ColumnCursor* cursor) {
  const uint32_t frame = cursor->frame;
  const uint32_t offset = cursor->offset;
  Status status;
  if (frame == offset) {
    status = column_merge_runs(cursor);
  } else {
    if (frame - offset == 1) {
      // The flags are put back after the new start so that the caller's kCursorKeepEmpty still
      // holds during the merge.
      uint32_t flags = cursor->flags;
      column_cursor_init(cursor, cursor->column, 0);
      cursor->flags = flags;
    } else {
      column_cursor_seek_backward(cursor, offset + 1);
    }
    status = column_merge_runs(cursor);
    column_cursor_seek_forward(cursor, offset + 1);
  }
  if (status == STATUS_NONE) cursor->column->flags |= kColumnRunsJoined;
  return status;
}

void column_free_empty_blocks(ExposureColumn* column) {
  column_cache_clear(column);
  ExposureBlock* first = column->first_block;
  for (ExposureBlock* block = first->next; block;) {
    ExposureBlock* next = block->next;
    if (block->count == 0) {
      list_unlink(block);
      std::free(block);
    }
    block = next;
  }
  // The first block goes last, and only if another is left. The empty ones behind it are gone by
  // now, so the one left has runs.
  if (first->count == 0 && first->next) {
    list_unlink(first);
    std::free(first);
  }
}

// Fills blocks from the front with runs from later ones, keeping their order. With 500 to a block,
// counts of 300, 400 and 100 become 500, 300 and 0. Emptied blocks are only flagged here, and a
// cursor set before may no longer point at its run.
void column_pack_blocks(ExposureColumn* column) {
  column_cache_clear(column);
  for (ExposureBlock* block = column->first_block; block; block = block->next) {
    for (ExposureBlock* source = block->next; source && block->count < kRunsPerBlock;
         source = source->next) {
      if (source->count == 0) continue;
      uint32_t take = std::min(kRunsPerBlock - block->count, source->count);
      uint32_t frames = 0;
      for (uint32_t i = 0; i < take; ++i) frames += source->runs[i].length;
      std::memcpy(&block->runs[block->count], &source->runs[0], take * sizeof(ExposureRun));
      std::memmove(&source->runs[0], &source->runs[take],
                   (source->count - take) * sizeof(ExposureRun));
      block->count += take;
      block->frames += frames;
      block->flags |= kBlockMayHoldEqual;
      source->count -= take;
      source->frames -= frames;
      if (source->count == 0) column->flags |= kColumnEmptyBlocks;
    }
  }
}
