// Moving an open x-sheet window's frame cursor to a frame: the old cursor row is repainted
// without it, the new one with it, and a scroll that shows the row repaints the tables and moves
// their bars and rulers along.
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
  TableColumn* old_column = t->cursor_column;
  const uint32_t old_row = t->cursor_row, first = t->first_row;
  const int32_t offset = t->first_row_offset, scroll = t->scroll_x;
  xsheet_table_move_cursor(t, column, frame);
  if (xsheet_table_reveal_cursor(t) == STATUS_NONE) {
    // The rows moved: the pane moves the partner, the rulers and the bar along.
    const uint32_t to = t->first_row;
    const int32_t to_offset = t->first_row_offset;
    t->first_row = first;
    t->first_row_offset = offset;
    xsheet_table_rows_fit(t);
    pane_rows_moved(t, to, to_offset);
    if (t->scroll_x != scroll) xsheet_table_repaint(t, nullptr);
    return;
  }
  xsheet_table_repaint_cursor(t, old_column, old_row, 0);
  xsheet_table_repaint_cursor(t, column, frame, 0);
}

}  // namespace

void xsheet_window_show_frame(XsheetWindow* w, const ColumnEntry* level, uint32_t frame, int32_t) {
  if (!w) return;
  for (XsheetPane* p = w->panes; p; p = p->next) table_show_frame(&p->tables[0], level, frame);
}

void xsheet_windows_show_frame(XsheetRecord* xsheet, const ColumnEntry* level, uint32_t frame, int32_t phase) {
  if (!xsheet) return;
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next)
    if (w->xsheet == xsheet) xsheet_window_show_frame(w, level, frame, phase);
}
