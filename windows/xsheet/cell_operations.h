// The two working words most x-sheet window commands end in, and their processors: the cell
// operation word (side-list steps and selections, entering "Item:" or a blank into the cursor
// cell, frame edits, name steps, block reversal, undo) and the cell mark and search word (pegbar
// and mirror marks on picture cells, searches of the x-sheet or the side list for "Item:").
#pragma once
#include <cstdint>

#include "scene/object_store.h"

struct XsheetWindow;
struct XsheetTable;

// Cell operation word bits.
constexpr uint32_t kCellOpStep = 0x1, kCellOpEnter = 0x2, kCellOpBlank = 0x4, kCellOpInsert = 0x8,
                   kCellOpNext = 0x10, kCellOpBack = 0x20, kCellOpFlash = 0x40,
                   kCellOpLengthen = 0x80, kCellOpShorten = 0x100, kCellOpUndo = 0x200,
                   kCellOpKeep = 0x400, kCellOpAdjust = 0x800, kCellOpReverse = 0x1000;
// Cell mark and search words.
constexpr uint32_t kMarkPegbarA = 0x2004, kMarkMirror = 0x3000, kMarkPegbarNext = 0x2080,
                   kMarkPegbarPrevious = 0x2100, kSearchReveal = 0x2010, kSearchXsheet = 0x2090,
                   kSearchLevel = 0x2190, kSearchRevealCell = 0x2110;
// Error bits of the "Item:" input.
constexpr uint32_t kItemInputEmpty = 0x20000000, kItemInputRefused = 0x40000000,
                   kItemInputBadNumber = 0x80000000, kItemInputErrors = 0xE0000000;


void cell_operation_run(XsheetWindow* window, uint32_t word);
// The active table's block (first frame, end exclusive) on its level, or without a block the
// whole cursor column from frame 0 (the scene's current frame taking the cursor row); false
// without a cursor column.
bool table_block_or_column(XsheetTable* table, ColumnEntry** level, uint32_t* first, uint32_t* end);
void cell_mark_search_run(XsheetWindow* window, uint32_t word);

// The path context of the shown folder (the root when it is none).
PathContext xsheet_window_path_context(XsheetWindow* window);
// The selected side-list entry goes into "Item:" as its path relative to the shown folder;
// without an entry "Item:" is emptied.
void item_text_from_entry(XsheetWindow* window);
// The entry's path relative to the context into out (500 bytes).
void item_relative_path(PathContext* context, NameNode* entry, char* out);
// The "Item:" input's error bits: set (ringing the bell) or cleared, redrawn on change.
void item_input_error(XsheetWindow* window, uint32_t bits);
void item_input_errors_clear(XsheetWindow* window);
// The first frame at or after `from` whose cell shows the code (items compared by their object),
// or -1.
int64_t column_find_code(ExposureColumn* column, uint32_t code, uint32_t from);
