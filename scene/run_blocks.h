// Operations on the run blocks of an exposure column that edits, the clipboard, the change
// history and the file readers build on: opening entries at a cursor, splitting runs, handing
// opened entries out span by span, joining equal neighbours, releasing and packing blocks,
// reading runs out and finding cells. Every operation keeps the block totals equal to the sum of
// their runs, the column's total equal to the sum of its blocks, and at least one block.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/exposure_column.h"

// A new empty block (flag bit 0 set), linked nowhere; null when memory is short.
ExposureBlock* exposure_block_new();

Status column_block_insert(ColumnCursor* cursor);
Status column_split_run(ColumnCursor* cursor);
Status column_insert_run_before(ColumnCursor* cursor, uint32_t length, uint32_t code);
Status column_open_entries(ColumnCursor* cursor, uint32_t n);
uint32_t column_next_span(ColumnCursor* cursor);
uint32_t column_span_commit(ColumnCursor* cursor, uint32_t n);
Status column_merge_runs(ColumnCursor* cursor);
Status column_cursor_merge_runs(ColumnCursor* cursor);
void column_free_empty_blocks(ExposureColumn* column);
void column_pack_blocks(ExposureColumn* column);
uint32_t column_read_runs(const ColumnCursor* cursor, ClipEntry* output, uint32_t n);
Status column_find_cell(ExposureColumn* column, uint32_t code, uint32_t* frame);

// Moves a cursor that stands after the last run of a block onto the first run of a later block
// when one has runs, so that "after the last run" means the end of the column.
void column_cursor_settle(ColumnCursor* cursor);
