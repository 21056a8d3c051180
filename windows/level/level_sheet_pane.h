// The exposure-sheet pane below a level window's content. The x-sheet window's pane code shows and
// hides it through these hooks when it installs them; without them the pane's region stays empty.
#pragma once
#include <cstdint>

struct LevelWindow;

struct LevelSheetPaneHooks {
  void (*hide)(LevelWindow* window);
  void (*show)(LevelWindow* window);
};

// Installs the hooks; none leaves the pane empty.
void level_sheet_pane_hooks_install(const LevelSheetPaneHooks* hooks);
void level_sheet_pane_hide(LevelWindow* window);
void level_sheet_pane_show(LevelWindow* window);
// Frees the pane's record when the window closes (mode 0) or releases its gadgets before a
// rebuild (mode 1); installed by the x-sheet window's pane code.
void level_sheet_pane_release_install(void (*release)(LevelWindow* window, int32_t mode));
void level_sheet_pane_release(LevelWindow* window, int32_t mode);
