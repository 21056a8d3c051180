// The exposure-sheet pane of a level window: a one-column x-sheet table of the level it edits,
// with its scroll bar, made with a picture content and placed by the content beside its own
// gadgets. The pane's code belongs to the x-sheet window, which installs its operations; without
// them the pane's region stays empty. The content hears of the pane's hiding and showing through
// its own hooks.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

struct GadgetRecord;
struct LevelWindow;

// The content's hooks: told before the layout hides the pane and after the content placed it.
struct LevelSheetPaneHooks {
  void (*hide)(LevelWindow* window);
  void (*show)(LevelWindow* window);
};
// Installs the hooks; none leaves the pane empty.
void level_sheet_pane_hooks_install(const LevelSheetPaneHooks* hooks);
const LevelSheetPaneHooks* level_sheet_pane_hooks();

// The pane's own operations, installed by the x-sheet window's code.
struct SheetPaneOperations {
  // Makes (rebuild 0) or makes again (1) the pane's gadgets after link; answers the chain's head,
  // or link when the pane cannot be had.
  GadgetRecord* (*create)(LevelWindow* window, GadgetRecord* link, int rebuild);
  // Places the pane in the rectangle, chained before following; answers the chain's head.
  GadgetRecord* (*layout)(LevelWindow* window, const Rect* rect, GadgetRecord* following);
  void (*show)(LevelWindow* window);
  // Switches the pane's gadgets off and forgets their places.
  void (*hide)(LevelWindow* window);
  // Mode non-zero releases what a rebuild makes again; 0 frees the pane.
  void (*destroy)(LevelWindow* window, int32_t mode);
  int32_t (*control)(LevelWindow* window, int32_t argument, int32_t code);
};
void level_sheet_pane_operations_install(const SheetPaneOperations* operations);
const SheetPaneOperations* level_sheet_pane_operations();

// Control codes the level window sends: push a row the user chose in the pane back to the owner,
// and follow the owner's cursor.
constexpr int32_t kLevelPanePushRow = 0, kLevelPaneFollow = 3;

// Makes the pane of a picture content (again, after a rebuild) and puts its gadgets at the end of
// the window's gadget list, where later attachments leave them.
void level_sheet_pane_create(LevelWindow* window, int32_t rebuild);
// Places the pane in rect; the pane's gadgets stay last in the window's list. Answers the chain's
// head, or none without a pane.
GadgetRecord* level_sheet_pane_layout(LevelWindow* window, const Rect* rect);
void level_sheet_pane_hide(LevelWindow* window);
void level_sheet_pane_show(LevelWindow* window);
int32_t level_sheet_pane_control(LevelWindow* window, int32_t argument, int32_t code);
// The width below which the pane is not placed: the width its column wants, or 0 while it shows
// no column (or there is no pane).
int32_t level_sheet_pane_min_width(const LevelWindow* window);
// Releases the pane's gadgets before a rebuild (mode non-zero) or takes the pane out of the
// window and frees it (0).
void level_sheet_pane_release(LevelWindow* window, int32_t mode);
