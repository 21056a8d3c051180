// Moving an open x-sheet window's frame cursor to a frame, on the level's column when the
// window shows it.
#include "windows/xsheet/xsheet_show_frame.h"

#include "windows/xsheet/level_link_hook.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_pane.h"
#include "windows/xsheet/xsheet_window.h"

void xsheet_window_show_frame(XsheetWindow* w, const ColumnEntry* level, uint32_t frame, int32_t phase) {
  if (!w) return;
  // The pane's active table takes the cursor; its partner follows its rows.
  for (XsheetPane* p = w->panes; p; p = p->next)
    xsheet_table_follow((p->tables[0].flags & kTableActive) ? &p->tables[0] : &p->tables[1], level, frame, phase);
}

void xsheet_windows_show_frame(XsheetRecord* xsheet, const ColumnEntry* level, uint32_t frame, int32_t phase) {
  if (!xsheet) return;
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next)
    if (w->xsheet == xsheet) xsheet_window_show_frame(w, level, frame, phase);
}
