// The x-sheet windows as the scene dialogs reach them: opening a window on an x-sheet and
// showing another x-sheet in an open one. The x-sheet windows lie above the scene dialogs, so
// their module fills the hooks at start-up, and the start-up checks that none is empty.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct XsheetRecord;
struct XsheetWindow;
struct ScenePicker;

struct WindowRecord;

// What an x-sheet window keeps of its link to the scene dialogs.
struct XsheetWindowLink {
  XsheetRecord* xsheet;   // the x-sheet shown, or none
  uint32_t flags;         // 0x8000 a picker works for it; 0x400000 a save takes the marked range
  ScenePicker* picker;
  // The window's request for the picker: code 0 load, 1 and 2 save, 3 closing.
  void (*request)(XsheetWindow* window, WindowRecord* parent, int32_t code);
};
constexpr uint32_t kXsheetPickerLinked = 0x8000, kXsheetSaveMarkedRange = 0x400000;

struct XsheetWindowHooks {
  // (window or none, x-sheet, scene picker, flags): the window now showing the x-sheet, or none.
  XsheetWindow* (*open)(XsheetWindow* window, XsheetRecord* xsheet, ScenePicker* picker,
                        int32_t flags);
  // Shows another x-sheet in the window: 0, or why not.
  Status (*switch_to)(XsheetWindow* window, XsheetRecord* xsheet);
  // The window's link record; none until the x-sheet window exists.
  XsheetWindowLink* (*link)(XsheetWindow* window);
};

// Installs the hooks (none empties them).
void xsheet_window_hooks_install(const XsheetWindowHooks* hooks);
const XsheetWindowHooks* xsheet_window_hooks();
// Opens a window on the x-sheet through the installed hook.
XsheetWindow* xsheet_window_open_request(XsheetWindow* window, XsheetRecord* xsheet,
                                         ScenePicker* picker, int32_t flags);
Status xsheet_window_switch(XsheetWindow* window, XsheetRecord* xsheet);
XsheetWindowLink* xsheet_window_link(XsheetWindow* window);
