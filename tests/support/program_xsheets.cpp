// The x-sheet windows of the started program (see program_xsheets.h).
#include "tests/support/program_xsheets.h"

#include <algorithm>

#include "scene/scene_record.h"
#include "windows/xsheet/xsheet_window.h"

std::vector<OpenXsheet> program_xsheet_windows() {
  std::vector<OpenXsheet> out;
  for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next) {
    XsheetRecord* x = w->xsheet;
    out.push_back({x && x->name ? x->name : "", w->owner, x ? x->scene : nullptr, w});
  }
  // The module's list holds the window opened last first.
  std::reverse(out.begin(), out.end());
  return out;
}

void program_xsheet_windows_close() {
  while (XsheetWindow* w = xsheet_windows_first()) xsheet_window_close(w, 0);
}
