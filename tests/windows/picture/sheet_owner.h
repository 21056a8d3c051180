// An x-sheet window of the program open on an x-sheet, for level window cases whose level
// window belongs to one and follows its cursor cell.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

struct ColumnEntry;
struct LevelWindow;
struct XsheetRecord;

struct SheetOwner {
  XsheetWindow* window;
  XsheetTable* table;
  TableColumn* column;  // the table column of the level
  LevelWindow* level_window;
};

// Puts the cursor on the level's cell at the frame, or takes it off every cell.
inline void sheet_owner_cursor(const SheetOwner& o, uint32_t frame) {
  xsheet_table_set_cursor(o.table, o.column, frame);
}
inline void sheet_owner_cursor_hide(const SheetOwner& o) { xsheet_table_set_cursor(o.table, nullptr, o.table->cursor_row); }

// The frame of the owner's cursor.
inline uint32_t sheet_owner_cursor_row(const SheetOwner& o) { return o.table->cursor_row; }

// Opens the owner's level window again on the item in the mode; the level window, or null.
inline LevelWindow* sheet_owner_level_window_open(const SheetOwner& o, uint32_t item, int32_t mode) {
  if (xsheet_level_window_open(o.window, item, mode) != STATUS_OK) return nullptr;
  return o.window->level_window;
}

// Opens the x-sheet window with the program's call, puts its cursor on the level's cell at the
// frame and opens its level window on the item in the mode, as the x-sheet window does;
// level_window null when any of it failed.
inline SheetOwner sheet_owner_open(XsheetRecord* xsheet, ColumnEntry* level, uint32_t frame, uint32_t item,
                                   int32_t mode) {
  SheetOwner o{};
  o.window = xsheet_window_open(nullptr, xsheet, nullptr, 0);
  o.table = o.window ? o.window->active_table : nullptr;
  for (TableColumn* c = o.table ? o.table->columns : nullptr; c && !o.column; c = c->next)
    if (column_level(c) == level) o.column = c;
  if (!o.column) return o;
  sheet_owner_cursor(o, frame);
  o.level_window = sheet_owner_level_window_open(o, item, mode);
  return o;
}

inline void sheet_owner_close(const SheetOwner& o) { xsheet_window_close_if_open(o.window, 0); }
