// Opening entries in the run blocks of an exposure column: one entry at a cursor (spilling into
// the next block or a new one when the block is full), splitting a run, inserting a run before
// another, opening many entries at once, and handing the opened entries out span by span.
#include "scene/run_blocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "scene/scene_list.h"
#include "scene/scene_record.h"

namespace {
// Opens one entry in a block with room: after the run at index, or at the end.
void block_open_one(ExposureBlock* block, uint32_t index, ColumnCursor* cursor) {
  // The new entry has length 0, so the block's frames and the column total stay right without an
  // update. It takes the code of the run before it, or code 0 at the end. With count 5 and index
  // 1, runs 2 to 4 move to 3 to 5 and the entry lands at 2.
  if (index < block->count) {
    std::memmove(&block->runs[index + 2], &block->runs[index + 1],
                 (block->count - index - 1) * sizeof(ExposureRun));
    block->runs[index + 1] = {0, block->runs[index].code};
    cursor->span_index = index + 1;
  } else {
    block->runs[block->count] = {0, 0};
    cursor->span_index = block->count;
  }
  block->count += 1;
  block->flags |= kBlockMayHoldEqual;
  cursor->span_block = block;
}

void fill_open(ExposureRun* runs, uint32_t n, uint32_t code) {
  for (uint32_t i = 0; i < n; ++i) runs[i] = {0, code};
}

uint32_t frames_of(const ExposureRun* runs, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += runs[i].length;
  return sum;
}

// Allocates count blocks up front so that an opening either happens whole or not at all.
bool blocks_allocate(ExposureBlock** blocks, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    blocks[i] = exposure_block_new();
    if (!blocks[i]) {
      for (uint32_t k = 0; k < i; ++k) std::free(blocks[k]);
      return false;
    }
  }
  return true;
}

// Links the blocks after `after`, each holding up to 500 opened entries of the code.
void blocks_link_filled(ExposureBlock* after, ExposureBlock** blocks, uint32_t count,
                        uint32_t entries, uint32_t code) {
  for (uint32_t i = 0; i < count; ++i) {
    // With 500 runs to a block, 1200 entries become blocks of 500, 500 and 200, so count must be
    // entries divided by the block size, rounded up.
    uint32_t take = std::min(entries, kRunsPerBlock);
    fill_open(blocks[i]->runs, take, code);
    blocks[i]->count = take;
    entries -= take;
    list_link_after(after, blocks[i]);
    after = blocks[i];
  }
}

// Opens n entries behind the cursor's run, all with its code. When they don't fit, the runs behind
// the cursor (the tail) move to the next block or a new one, and the gap is filled across the
// blocks between. Memory is obtained before any run moves, so a failure leaves the column as it
// was.
Status open_after_run(ColumnCursor* cursor, uint32_t n) {
  ExposureBlock* block = cursor->block;
  const uint32_t index = cursor->index;
  const uint32_t code = block->runs[index].code;
  const uint32_t tail = block->count - index - 1;
  // Testing n by itself first keeps a huge n from wrapping the sum and passing as a fit.
  if (n < kRunsPerBlock && block->count + n <= kRunsPerBlock) {
    std::memmove(&block->runs[index + 1 + n], &block->runs[index + 1], tail * sizeof(ExposureRun));
    fill_open(&block->runs[index + 1], n, code);
    block->count += n;
    block->flags |= kBlockMayHoldEqual;
    return STATUS_OK;
  }
  ExposureBlock* next = block->next;
  // The next block is used only if it can take the whole tail; the tail is never divided.
  const bool use_next = next && next->count + tail <= kRunsPerBlock;
  // With 500 runs to a block, count 400, index 99, n 1000 and no next block, the tail is 300. Here
  // takes 400, front 200 and middle 400 in one block of its own, which gives blocks of 500, 400
  // and 500 runs.
  const uint32_t here = std::min(n, kRunsPerBlock - (index + 1));
  const uint32_t rest = n - here;
  const uint32_t room = use_next ? kRunsPerBlock - next->count - tail : kRunsPerBlock - tail;
  const uint32_t front = std::min(rest, room);
  const uint32_t middle = rest - front;
  const uint32_t middle_blocks = (middle + kRunsPerBlock - 1) / kRunsPerBlock;
  const uint32_t needed = middle_blocks + (use_next ? 0 : 1);
  // The extra slot keeps the size above zero when no block is needed, so null can only mean that
  // memory ran out.
  ExposureBlock** fresh = static_cast<ExposureBlock**>(std::malloc((needed + 1) * sizeof(void*)));
  if (!fresh) return STATUS_NO_MEMORY;
  if (!blocks_allocate(fresh, needed)) {
    std::free(fresh);
    return STATUS_NO_MEMORY;
  }
  ExposureBlock* target = use_next ? next : fresh[middle_blocks];
  // The tail must be summed and copied out before fill_open overwrites its place in the block.
  const uint32_t tail_frames = frames_of(&block->runs[index + 1], tail);
  std::memmove(&target->runs[front + tail], &target->runs[0], target->count * sizeof(ExposureRun));
  std::memcpy(&target->runs[front], &block->runs[index + 1], tail * sizeof(ExposureRun));
  fill_open(target->runs, front, code);
  target->count += front + tail;
  target->frames += tail_frames;
  target->flags |= kBlockMayHoldEqual;
  block->frames -= tail_frames;
  fill_open(&block->runs[index + 1], here, code);
  block->count = index + 1 + here;
  block->flags |= kBlockMayHoldEqual;
  // The target is linked first; the middle blocks then go in directly after the block and so end
  // up before the tail.
  if (!use_next) list_link_after(block, target);
  blocks_link_filled(block, fresh, middle_blocks, middle, code);
  std::free(fresh);
  return STATUS_OK;
}

// Appends n entries of code 0, first in the free room of the cursor's block, then in new blocks.
// The cursor's index is the old count, so it ends up on the first opened entry.
Status open_at_end(ColumnCursor* cursor, uint32_t n) {
  ExposureBlock* block = cursor->block;
  const uint32_t here = std::min(n, kRunsPerBlock - block->count);
  const uint32_t rest = n - here;
  const uint32_t count = (rest + kRunsPerBlock - 1) / kRunsPerBlock;
  ExposureBlock** fresh = static_cast<ExposureBlock**>(std::malloc((count + 1) * sizeof(void*)));
  if (!fresh) return STATUS_NO_MEMORY;
  if (!blocks_allocate(fresh, count)) {
    std::free(fresh);
    return STATUS_NO_MEMORY;
  }
  fill_open(&block->runs[block->count], here, 0);
  block->count += here;
  if (here) block->flags |= kBlockMayHoldEqual;
  blocks_link_filled(block, fresh, count, rest, 0);
  // The block was full, so the first opened entry is in the first new block and the cursor has to
  // follow it.
  if (here == 0 && count) {
    cursor->block = fresh[0];
    cursor->index = 0;
  }
  std::free(fresh);
  return STATUS_OK;
}
}  // namespace

void column_cursor_settle(ColumnCursor* cursor) {
  if (cursor->index < cursor->block->count) return;
  for (ExposureBlock* block = cursor->block->next; block; block = block->next) {
    if (block->count) {
      cursor->block = block;
      cursor->index = 0;
      cursor->offset = 0;
      return;
    }
  }
}

// Opens one empty entry after the cursor's run, or at the end, and leaves its place in span_block
// and span_index. The cursor's own block and index don't move, and the run at the cursor stays
// where it was.
Status column_block_insert(ColumnCursor* cursor) {
  column_cache_clear(cursor->column);
  ExposureBlock* block = cursor->block;
  const uint32_t index = cursor->index;
  if (block->count < kRunsPerBlock) {
    block_open_one(block, index, cursor);
    return STATUS_OK;
  }
  ExposureBlock* next = block->next;
  if (next && next->count < kRunsPerBlock) {
    std::memmove(&next->runs[1], &next->runs[0], next->count * sizeof(ExposureRun));
  } else {
    next = exposure_block_new();
    if (!next) return STATUS_NO_MEMORY;
    list_link_after(block, next);
  }
  next->count += 1;
  next->flags |= kBlockMayHoldEqual;
  // The last run of the full block moves to the front of the next one with its frames, which frees
  // one place for the entry.
  if (index < kRunsPerBlock - 1) {
    ExposureRun last = block->runs[kRunsPerBlock - 1];
    next->runs[0] = last;
    next->frames += last.length;
    block->frames -= last.length;
    block->count = kRunsPerBlock - 1;
    block_open_one(block, index, cursor);
    return STATUS_OK;
  }
  // The entry belongs behind the last place of a full block, so it becomes the first run of the
  // next block.
  next->runs[0] = {0, index == kRunsPerBlock - 1 ? block->runs[index].code : 0};
  cursor->span_block = next;
  cursor->span_index = 0;
  return STATUS_OK;
}

// Divides the cursor's run at its offset and puts the cursor on the second part. A run of 10 split
// at offset 4 becomes 4 and 6 with the same code. At offset 0 or after the last run there is
// nothing to divide.
Status column_split_run(ColumnCursor* cursor) {
  const uint32_t offset = cursor->offset;
  ExposureBlock* block = cursor->block;
  const uint32_t index = cursor->index;
  if (offset == 0 || index >= block->count) return STATUS_OK;
  Status status = column_block_insert(cursor);
  if (status != STATUS_OK) return status;
  const uint32_t moved = block->runs[index].length - offset;
  ExposureBlock* span = cursor->span_block;
  span->runs[cursor->span_index].length = moved;
  block->runs[index].length = offset;
  // Within one block the two parts still add up to the old length; across blocks the frames must
  // move too.
  if (span != block) {
    block->frames -= moved;
    span->frames += moved;
    cursor->block_steps += 1;
  }
  cursor->block = span;
  cursor->index = cursor->span_index;
  cursor->offset = 0;
  return STATUS_OK;
}

// The entry is opened behind the cursor's run, the run is moved into it and the new run takes the
// old place. The cursor stays with the run it stood on, now length frames later. At the end of the
// column the new run goes into the opened entry and the cursor stands after it.
Status column_insert_run_before(ColumnCursor* cursor, uint32_t length, uint32_t code) {
  if (length == 0) return STATUS_OK;
  column_cursor_settle(cursor);
  ExposureBlock* block = cursor->block;
  const uint32_t index = cursor->index;
  const bool on_run = index < block->count;
  Status status = column_block_insert(cursor);
  if (status != STATUS_OK) return status;
  ExposureBlock* span = cursor->span_block;
  const uint32_t at = cursor->span_index;
  if (on_run) {
    ExposureRun moved = block->runs[index];
    span->runs[at] = moved;
    block->frames -= moved.length;
    span->frames += moved.length;
    block->runs[index] = {length, code};
    block->frames += length;
    cursor->block = span;
    cursor->index = at;
  } else {
    span->runs[at] = {length, code};
    span->frames += length;
    cursor->block = span;
    cursor->index = at + 1;
  }
  cursor->offset = 0;
  cursor->column->total_length += length;
  cursor->frame += length;
  cursor->last_length = length;
  return STATUS_OK;
}

// After this, the caller takes the places from column_next_span, writes the runs and books them
// with column_span_commit. On_run is read beforehand because an entry opened at the end can itself
// come to lie under the cursor's index.
Status column_open_entries(ColumnCursor* cursor, uint32_t n) {
  if (n == 0) return STATUS_OK;
  column_cache_clear(cursor->column);
  column_cursor_settle(cursor);
  const bool on_run = cursor->index < cursor->block->count;
  Status status = STATUS_OK;
  if (n <= 2) {
    for (uint32_t k = 0; k < n && status == STATUS_OK; ++k) status = column_block_insert(cursor);
  } else {
    status = on_run ? open_after_run(cursor, n) : open_at_end(cursor, n);
  }
  if (on_run) {
    cursor->flags |= kCursorAfterRun;
  } else {
    cursor->flags &= ~kCursorAfterRun;
  }
  // Null makes the next column_next_span start again at the cursor.
  cursor->span_block = nullptr;
  return status;
}

uint32_t column_next_span(ColumnCursor* cursor) {
  ExposureBlock* block = cursor->span_block;
  if (!block) {
    block = cursor->block;
    // The flag is added as a number, so it must be worth 1 to skip the cursor's own run.
    uint32_t start = cursor->index + (cursor->flags & kCursorAfterRun);
    if (start < block->count) {
      cursor->span_block = block;
      cursor->span_index = start;
      // This counts to the end of the block, including older runs behind the opened entries, so
      // the caller must stop after the number it opened.
      return block->count - start;
    }
  }
  for (block = block->next; block && block->count == 0;) block = block->next;
  if (!block) return 0;
  cursor->span_block = block;
  cursor->span_index = 0;
  return block->count;
}

// Adds the lengths written into the span to the block and column totals. Opened entries counted as
// 0 until then, so committing the same ones twice would count them twice.
uint32_t column_span_commit(ColumnCursor* cursor, uint32_t n) {
  ExposureBlock* block = cursor->span_block;
  if (!block) return 0;
  n = std::min(n, block->count - std::min(cursor->span_index, block->count));
  uint32_t sum = frames_of(&block->runs[cursor->span_index], n);
  block->frames += sum;
  cursor->column->total_length += sum;
  return sum;
}
