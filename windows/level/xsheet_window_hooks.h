// The x-sheet windows as the scene dialogs reach them: opening a window on an x-sheet and
// showing another x-sheet in an open one. The x-sheet window module fills the hooks when it is
// installed; until then both say in a message window that the x-sheet window is not available
// and answer so.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;
struct XsheetWindow;
struct ScenePicker;

struct XsheetWindowHooks {
  // (window or none, x-sheet, scene picker, flags): the window now showing the x-sheet, or none.
  XsheetWindow* (*open)(XsheetWindow* window, XsheetRecord* xsheet, ScenePicker* picker,
                        int32_t flags);
  // Shows another x-sheet in the window: 0, or why not.
  Status (*switch_to)(XsheetWindow* window, XsheetRecord* xsheet);
};

// Installs the hooks; none restores the "not available" answers.
void xsheet_window_hooks_install(const XsheetWindowHooks* hooks);
XsheetWindow* xsheet_window_open(XsheetWindow* window, XsheetRecord* xsheet, ScenePicker* picker,
                                 int32_t flags);
Status xsheet_window_switch(XsheetWindow* window, XsheetRecord* xsheet);
