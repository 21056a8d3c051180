// The exposure-sheet pane below a level window's content. The x-sheet window's pane code shows and
// hides it through these hooks when it installs them; without them the pane's region stays empty.
#pragma once

struct LevelWindow;

struct LevelSheetPaneHooks {
  void (*hide)(LevelWindow* window);
  void (*show)(LevelWindow* window);
};

// Installs the hooks; none leaves the pane empty.
void level_sheet_pane_hooks_install(const LevelSheetPaneHooks* hooks);
void level_sheet_pane_hide(LevelWindow* window);
void level_sheet_pane_show(LevelWindow* window);
