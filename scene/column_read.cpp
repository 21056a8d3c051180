// Reading the runs of a column out as clipboard-style entries, and finding the next cell that
// shows an object or an effect.
#include <algorithm>

#include "scene/run_blocks.h"

namespace {
// Steps to the next run, across blocks; false at the end of the column.
bool next_run(ExposureBlock** block, uint32_t* index) {
  if (*index + 1 < (*block)->count) {
    *index += 1;
    return true;
  }
  // Blocks without runs are stepped over. When false is returned, block and index still name the
  // last run.
  for (ExposureBlock* next = (*block)->next; next; next = next->next) {
    if (next->count) {
      *block = next;
      *index = 0;
      return true;
    }
  }
  return false;
}

bool cell_matches(const ExposureColumn* column, uint32_t cell, uint32_t code) {
  if (code & 0x80000000u) {
    // With the top bit set the search is for an object: the cell is resolved through the remap
    // table and the low 12 bits are ignored.
    return ((column_resolve_code(column, cell) ^ code) & 0xFFFFF000u) == 0;
  }
  uint32_t mask = 0xFFFFFFFFu;
  if (code >= 0x5F000000u && code <= 0x5FFFFFFFu) {
    // For the 0x5F family the member in the low byte must match too; options and group may differ.
    // Other effects match on the top byte alone, and remaining codes must be equal in full.
    mask = 0xFF0000FFu;
  } else if (code & 0x40000000u) {
    mask = 0xFF000000u;
  }
  return ((cell ^ code) & mask) == 0;
}
}  // namespace

uint32_t column_read_runs(const ColumnCursor* cursor, ClipEntry* output, uint32_t n) {
  // Works on a copy, so the caller's cursor stays put. A null output only counts the entries,
  // which tells how large the array must be.
  ColumnCursor at = *cursor;
  column_cursor_settle(&at);
  ExposureBlock* block = at.block;
  uint32_t index = at.index;
  if (n == 0 || index >= block->count) return 0;
  uint32_t covered = 0;
  uint32_t count = 0;
  // The first entry starts at the cursor's offset and the last is cut to n: runs of 5 and 4 read
  // from offset 2 for 5 frames give 3 and 2.
  uint32_t take = std::min(block->runs[index].length - at.offset, n);
  for (;;) {
    uint32_t code = block->runs[index].code;
    if (output) output[count] = {take, code, column_resolve_code(cursor->column, code)};
    count += 1;
    covered += take;
    if (covered >= n || !next_run(&block, &index)) break;
    take = std::min(block->runs[index].length, n - covered);
  }
  return count;
}

Status column_find_cell(ExposureColumn* column, uint32_t code, uint32_t* frame) {
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, *frame) != STATUS_OK) return STATUS_NONE;
  ExposureBlock* block = cursor.block;
  uint32_t index = cursor.index;
  // The starting cell itself counts as a hit and leaves the frame as it was. Later hits report the
  // first frame of their run.
  if (cell_matches(column, block->runs[index].code, code)) return STATUS_OK;
  uint32_t start = cursor.frame - cursor.offset;
  for (;;) {
    start += block->runs[index].length;
    if (!next_run(&block, &index)) return STATUS_FAILED;
    if (cell_matches(column, block->runs[index].code, code)) {
      *frame = start;
      return STATUS_OK;
    }
  }
}
