// The exposure-sheet pane's hooks.
#include "windows/level/level_sheet_pane.h"

namespace {

LevelSheetPaneHooks g_hooks{};

}  // namespace

void level_sheet_pane_hooks_install(const LevelSheetPaneHooks* hooks) {
  g_hooks = hooks ? *hooks : LevelSheetPaneHooks{};
}

void level_sheet_pane_hide(LevelWindow* window) {
  if (g_hooks.hide) g_hooks.hide(window);
}

void level_sheet_pane_show(LevelWindow* window) {
  if (g_hooks.show) g_hooks.show(window);
}
