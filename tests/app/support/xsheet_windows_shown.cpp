// The open x-sheet windows as the app folder's window tests see them (program_app_fixture.h).
#include "tests/app/program_app_fixture.h"

#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/xsheet/xsheet_window.h"

// Walks the program's linked list of x-sheet windows, either to report the open ones by name and
// scene or to close windows from the head of the list.
std::vector<std::pair<std::string, SceneRecord*>> xsheet_windows_shown() {
  std::vector<std::pair<std::string, SceneRecord*>> out;
  for (XsheetWindow* x = xsheet_windows_first(); x; x = x->next)
    if (x->xsheet && (x->window.flags & WINDOW_OPEN))
      out.push_back({x->xsheet->name ? x->xsheet->name : "", x->xsheet->scene});
  return out;
}

void xsheet_windows_close() {
  while (XsheetWindow* x = xsheet_windows_first()) {
    if (x->xsheet && x->xsheet->scene) scene_set_modified(x->xsheet->scene, 0);
    xsheet_window_close(x, 0);
    // A window still at the head after its close would make the loop endless, so it ends here.
    if (xsheet_windows_first() == x) break;
  }
}
