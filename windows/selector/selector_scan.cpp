// The folder scan of a file selector window in steps (see selector_scan.h).
#include "windows/selector/selector_scan.h"

#include <algorithm>

#include "files/directory_scan.h"
#include "gui/window_list.h"
#include "gui/window_paint.h"
#include "windows/selector/file_selector_commands.h"
#include "windows/selector/file_selector_window.h"

namespace {

// The time a step may take: the first one inside the command that asked for the scan, the
// later ones in the idle polls between which the window's input is handled.
constexpr int64_t kFirstStepMicroseconds = 40000;
constexpr int64_t kStepMicroseconds = 25000;
// Narrower than this, the button row has no room for the gauge.
constexpr int32_t kGaugeMinimumWidth = 24;

void gauge_show(SelectorWindowRecord* w) {
  if (!w->built) return;
  const int32_t progress = scan_directory_progress(&w->lists);
  const bool shown = progress >= 0 && w->scan_gauge_room;
  GaugeGadget* g = &w->scan_gauge;
  if (shown) {
    w->scan_gauge_value.position = progress;
    g->gadget.flags |= GADGET_ACTIVE;
    gauge_update(g);
  } else if (g->gadget.flags & GADGET_ACTIVE) {
    gauge_disable(g);
    if (w->window.flags & WINDOW_OPEN) window_redraw_rect(&w->window, &g->gadget.box.rect);
  }
}

// The scan has ended: the lists as a scan at once leaves them, the cursor of a re-sort or of
// the list position brought into view unless the user moved it meanwhile.
void scan_ended(SelectorWindowRecord* w) {
  window_add(&w->window);
  const bool cursor_kept = w->lists.files.cursor == w->scan_cursor_start;
  selector_lists_refill(w, cursor_kept);
  selector_selection_changed(w, false);
  gauge_show(w);
}

}  // namespace

void selector_scan_start(SelectorWindowRecord* w, int keep_cursor) {
  w->scan_cursor_start = keep_cursor ? w->lists.files.cursor : -1;
  if (scan_directory_begin(&w->lists, keep_cursor) != STATUS_OK ||
      scan_directory_step(&w->lists, kFirstStepMicroseconds) != STATUS_CONTINUE) {
    // Listed at once, as every small folder is.
    window_add(&w->window);
    selector_lists_reload(w);
    selector_selection_changed(w, false);
    gauge_show(w);
    return;
  }
  window_add_polled(&w->window);
  w->scan_shown_seen = w->lists.scan_shown;
  selector_lists_reload(w);
  selector_selection_changed(w, false);
  gauge_show(w);
}

void selector_scan_poll(SelectorWindowRecord* w) {
  if (!w->lists.scan) {
    window_add(&w->window);
    return;
  }
  if (scan_directory_step(&w->lists, kStepMicroseconds) != STATUS_CONTINUE) {
    scan_ended(w);
    return;
  }
  if (w->lists.scan_shown != w->scan_shown_seen) {
    w->scan_shown_seen = w->lists.scan_shown;
    selector_lists_refill(w, false);
    if (w->lists.files.selected || w->lists.folders.selected) selector_selection_changed(w, false);
  }
  gauge_show(w);
}

void selector_scan_gauge_place(SelectorWindowRecord* w, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  w->scan_gauge.gadget.box.rect = {x1, y1, x2, y2};
  w->scan_gauge_room = x2 - x1 >= kGaugeMinimumWidth;
  if (!w->lists.scan || !w->scan_gauge_room) {
    gauge_disable(&w->scan_gauge);
    return;
  }
  w->scan_gauge.gadget.flags |= GADGET_ACTIVE;
  gauge_place(&w->scan_gauge);
}
