// The x-sheet window hooks and their "not available" answers.
#include "windows/level/xsheet_window_hooks.h"

#include "windows/unavailable_notice.h"

namespace {

XsheetWindow* open_unavailable(XsheetWindow*, XsheetRecord*, ScenePicker*, int32_t) {
  unavailable_notice("x-sheet window: not available yet");
  return nullptr;
}

Status switch_unavailable(XsheetWindow*, XsheetRecord*) {
  unavailable_notice("x-sheet window: not available yet");
  return STATUS_FAILED;
}

XsheetWindowLink* link_unavailable(XsheetWindow*) { return nullptr; }

constexpr XsheetWindowHooks kUnavailable{open_unavailable, switch_unavailable, link_unavailable};
XsheetWindowHooks g_hooks = kUnavailable;

}  // namespace

void xsheet_window_hooks_install(const XsheetWindowHooks* hooks) {
  g_hooks = hooks ? *hooks : kUnavailable;
  if (!g_hooks.open) g_hooks.open = open_unavailable;
  if (!g_hooks.switch_to) g_hooks.switch_to = switch_unavailable;
  if (!g_hooks.link) g_hooks.link = link_unavailable;
}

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
