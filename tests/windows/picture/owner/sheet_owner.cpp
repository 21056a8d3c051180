// An x-sheet window of the program for level window cases (see sheet_owner.h).
#include "tests/windows/picture/sheet_owner.h"

#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

// Opens an x-sheet window, finds the column showing a given level, puts the cursor on it and opens
// the level window from there. The handles gathered in the returned struct are what the other
// functions work on.
SheetOwner sheet_owner_open(XsheetRecord* xsheet, ColumnEntry* level, uint32_t frame, uint32_t item,
                            int32_t mode) {
  SheetOwner o{};
  o.window = xsheet_window_open(nullptr, xsheet, nullptr, 0);
  XsheetTable* t = o.window ? o.window->active_table : nullptr;
  o.table = t;
  // The first match wins when several columns show the level. With no match, the early return
  // leaves the window open, so it still needs closing.
  for (TableColumn* c = t ? t->columns : nullptr; c && !o.column; c = c->next)
    if (column_level(c) == level) o.column = c;
  if (!o.column) return o;
  sheet_owner_cursor(o, frame);
  o.level_window = sheet_owner_level_window_open(o, item, mode);
  return o;
}

void sheet_owner_cursor(const SheetOwner& o, uint32_t frame) {
  xsheet_table_set_cursor(static_cast<XsheetTable*>(o.table), static_cast<TableColumn*>(o.column), frame);
}

// Passes a null column but the current row, so the row is kept. The table must not be null.
void sheet_owner_cursor_hide(const SheetOwner& o) {
  auto* t = static_cast<XsheetTable*>(o.table);
  xsheet_table_set_cursor(t, nullptr, t->cursor_row);
}

uint32_t sheet_owner_cursor_row(const SheetOwner& o) { return static_cast<XsheetTable*>(o.table)->cursor_row; }

// Returns null unless the open reports STATUS_OK.
LevelWindow* sheet_owner_level_window_open(const SheetOwner& o, uint32_t item, int32_t mode) {
  if (xsheet_level_window_open(o.window, item, mode) != STATUS_OK) return nullptr;
  return o.window->level_window;
}

void sheet_owner_close(const SheetOwner& o) { xsheet_window_close_if_open(o.window, 0); }
