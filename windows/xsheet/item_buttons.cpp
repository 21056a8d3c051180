// The item buttons of the x-sheet window's side panel.
#include "windows/xsheet/item_buttons.h"

#include <initializer_list>

#include "gui/window_paint.h"
#include "scene/object_store.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// Keeps the side panel's item buttons in step with the side list. One walk over the selected rows,
// or the cursor row without a range, counts items and folders and looks for content and marks; the
// results set the delete and mark menus and grey the buttons that have nothing to act on. On the
// effects tab the two outer entry points do nothing.
constexpr uint32_t kDeleteItemText = 4229, kDeleteItemsText = 4231, kDeleteFolderText = 4233;
constexpr uint8_t kKeyMarkBits = 0x81;

// Greys a button (off) or enables it; true when that changed it.
bool grey(XsheetWindow* w, uint32_t code, bool off) {
  GadgetRecord* g = xsheet_window_gadget(w, code);
  if (!g || ((g->flags & GADGET_INACTIVE_LOOK) != 0) == off) return false;
  // The flag is known to differ from the wanted state here, so flipping it sets it; an unchanged
  // button is not redrawn.
  g->flags ^= GADGET_INACTIVE_LOOK;
  xsheet_gadget_redraw(w, code);
  return true;
}

bool has_content(AttributeRecord* head) { return head && (head->tag || head->next); }

}  // namespace

void item_buttons_update(XsheetWindow* w) {
  const bool range = w->range_end > w->range_first;
  const uint32_t first = range ? w->range_first : w->side_row;
  const uint32_t end = range ? w->range_end : first + 1;
  uint32_t selected = 0, items = 0, folders_with_entries = 0;
  bool content = false;
  // Bits 1 and 2 start out disabled. A marked item clears bit 2 and an unmarked one bit 1: marked
  // items alone leave 2, unmarked alone 4, a mixture 0, and folders alone 6.
  uint32_t mark_mask = 6;
  NameNode* only = nullptr;
  NameNode* n = side_list_entry(w, first);
  // The walk also stops at the end of the list, so a range reaching past it counts only real
  // entries.
  for (uint32_t row = first; n && row < end; ++row, n = n->next) {
    ++selected;
    only = n;
    if (side_entry_is_folder(n)) {
      if (object_slot_of(n)->children) ++folders_with_entries;
      continue;
    }
    ++items;
    AttributeRecord* head = object_head(object_slot_of(n));
    content = content || has_content(head);
    const bool marked = head && (object_mark_get(head) & kKeyMarkBits) == kKeyMarkBits;
    mark_mask &= marked ? ~4u : ~2u;
  }
  if (XsheetGadget* g = xsheet_gadget_entry(w, kXsDeleteItem)) {
    uint32_t text = selected > 1 ? kDeleteItemsText : kDeleteItemText;
    uint32_t mask = selected > 1 ? kDeleteMaskSeveral : kDeleteMaskItem;
    // With exactly one entry selected, only points to it and cannot be null.
    if (selected == 1 && side_entry_is_folder(only)) {
      text = kDeleteFolderText;
      mask = object_slot_of(only)->children ? kDeleteMaskFolder : kDeleteMaskEmptyFolder;
    }
    g->texts[1] = side_text(text, text == kDeleteItemText    ? "Delete item"
                                  : text == kDeleteItemsText ? "Delete items"
                                                             : "Delete empty folder");
    g->texts[2] = side_text(kSideTextDeleteUnused, "Delete unused");
    g->texts[3] = side_text(kSideTextUnifyIdenticals, "Unify identicals");
    g->texts[4] = nullptr;
    g->button.disabled_entries = mask;
  }
  if (XsheetGadget* g = xsheet_gadget_entry(w, kXsMark)) g->button.disabled_entries = mark_mask;
  const bool entries = w->side_entries != nullptr;
  grey(w, kXsRevert, !entries || items == 0);
  // Delete is greyed for a selection of several folders without items when at least one has
  // entries; a single filled folder keeps the button and is limited by its menu mask.
  grey(w, kXsDeleteItem, !entries || (selected > 1 && items == 0 && folders_with_entries > 0));
  for (uint32_t code : {kXsEmpty, kXsSaveItem, kXsPrintItem}) grey(w, code, !entries || !content);
}

void item_buttons_update_all(XsheetWindow* w) {
  if (!(w->state & kXsheetWindowEffectsTab)) item_buttons_update(w);
}

void item_buttons_grey(XsheetWindow* w) {
  if (w->state & kXsheetWindowEffectsTab) return;
  const bool entries = xsheet_window_gadget(w, kXsSideList) && w->side_entries;
  // This first pass looks only at whether there are entries. The update that follows decides
  // Delete and Revert again from the selection, while Rename and Mark keep this state.
  for (uint32_t code : {kXsDeleteItem, kXsRename, kXsRevert, kXsMark}) grey(w, code, !entries);
  item_buttons_update(w);
  grey(w, kXsParent, w->side_folder == 0);
}
