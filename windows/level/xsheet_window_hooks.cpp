// The x-sheet window hooks the scene dialogs call through.
#include "windows/level/xsheet_window_hooks.h"

namespace {

// Holds one table of x-sheet window functions and passes calls on to it. Installing copies the
// caller's table; opening, switching and linking a non-null window call their entries untested, so
// the table must be installed first.
XsheetWindowHooks g_hooks{};

}  // namespace

void xsheet_window_hooks_install(const XsheetWindowHooks* hooks) { g_hooks = hooks ? *hooks : XsheetWindowHooks{}; }

const XsheetWindowHooks* xsheet_window_hooks() { return &g_hooks; }

XsheetWindow* xsheet_window_open_request(XsheetWindow* window, XsheetRecord* xsheet,
                                         ScenePicker* picker, int32_t flags) {
  return g_hooks.open(window, xsheet, picker, flags);
}

Status xsheet_window_switch(XsheetWindow* window, XsheetRecord* xsheet) {
  return g_hooks.switch_to(window, xsheet);
}

XsheetWindowLink* xsheet_window_link(XsheetWindow* window) {
  return window ? g_hooks.link(window) : nullptr;
}
