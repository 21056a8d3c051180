// Moving an open x-sheet window's frame cursor to a frame, on the level's column when the
// window shows it.
#include "windows/xsheet/xsheet_show_frame.h"

#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_pane.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

TableColumn* column_of(XsheetTable* t, const ColumnEntry* level) {
  if (!level) return t->cursor_column;
  for (TableColumn* c = t->columns; c; c = c->next)
    if (column_level(c) == level) return c;
  return t->cursor_column;
}

void table_show_frame(XsheetTable* t, const ColumnEntry* level, uint32_t frame) {
  TableColumn* column = column_of(t, level);
  if (column == t->cursor_column && frame == t->cursor_row) return;
  // Moving the cursor repaints both rows, reveals the new one and brings the partner table,
  // the rulers and the bars along.
  xsheet_table_move_cursor(t, column, frame);
}

}  // namespace

void xsheet_window_show_frame(XsheetWindow* w, const ColumnEntry* level, uint32_t frame, int32_t) {
  if (!w) return;
  // The pane's active table takes the cursor; its partner follows its rows.
  for (XsheetPane* p = w->panes; p; p = p->next)
    table_show_frame((p->tables[0].flags & kTableActive) ? &p->tables[0] : &p->tables[1], level, frame);
}

void xsheet_windows_show_frame(XsheetRecord* xsheet, const ColumnEntry* level, uint32_t frame, int32_t phase) {
  if (!xsheet) return;
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next)
    if (w->xsheet == xsheet) xsheet_window_show_frame(w, level, frame, phase);
}
