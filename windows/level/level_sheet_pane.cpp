// The exposure-sheet pane's hooks.
#include "windows/level/level_sheet_pane.h"

namespace {

LevelSheetPaneHooks g_hooks{};
void (*g_release)(LevelWindow* window, int32_t mode) = nullptr;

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

void level_sheet_pane_release_install(void (*release)(LevelWindow* window, int32_t mode)) { g_release = release; }

void level_sheet_pane_release(LevelWindow* window, int32_t mode) {
  if (g_release) g_release(window, mode);
}
