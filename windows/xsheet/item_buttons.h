// The item buttons of the x-sheet window's side panel: which of them the shown folder and the
// list's selection allow, and the texts and greyed entries of the Delete and Mark choices.
#pragma once
#include <cstdint>

struct XsheetWindow;

// The buttons over the selected rows (the range, or the selected row): the Delete choice's
// entry text and mask, the Mark choice's mask, Revert, Delete, and Empty, Save item and Print
// item for an item with content. Changed buttons are redrawn.
void item_buttons_update(XsheetWindow* window);
// The same unless effects are shown.
void item_buttons_update_all(XsheetWindow* window);

// The masks of the Delete choice (bit i greys entry i) for the selection.
constexpr uint32_t kDeleteMaskItem = 8, kDeleteMaskSeveral = 0, kDeleteMaskFolder = 2,
                   kDeleteMaskEmptyFolder = 10, kDeleteMaskBareFolder = 12;
