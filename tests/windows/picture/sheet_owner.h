// An x-sheet window of the program open on an x-sheet, for level window cases whose level
// window belongs to one and follows its cursor cell. It is made in a translation unit of its
// own: the x-sheet table's header and the scene opening header both define kEditRename.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct ColumnEntry;
struct LevelWindow;
struct XsheetRecord;
struct XsheetWindow;

struct SheetOwner {
  XsheetWindow* window;
  void* table;   // its table
  void* column;  // the table column of the level
  LevelWindow* level_window;
};

// Opens the x-sheet window with the program's call, puts its cursor on the level's cell at the
// frame and opens its level window on the item in the mode, as the x-sheet window does;
// level_window null when any of it failed.
SheetOwner sheet_owner_open(XsheetRecord* xsheet, ColumnEntry* level, uint32_t frame, uint32_t item,
                            int32_t mode);
// Puts the cursor on the level's cell at the frame, or takes it off every cell.
void sheet_owner_cursor(const SheetOwner& owner, uint32_t frame);
void sheet_owner_cursor_hide(const SheetOwner& owner);
// The frame of the owner's cursor.
uint32_t sheet_owner_cursor_row(const SheetOwner& owner);
// Opens the owner's level window again on the item in the mode; the level window, or null.
LevelWindow* sheet_owner_level_window_open(const SheetOwner& owner, uint32_t item, int32_t mode);
void sheet_owner_close(const SheetOwner& owner);
