// The "Item:" input of the x-sheet window.
#include "windows/xsheet/item_input.h"

#include <cstring>

#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "scene/object_paths.h"
#include "scene/xsheet_ops.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_commands.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// Turns a change of the "Item:" input into a cell operation on the active table or a create
// command. A middle-button paste is tested first and, when it matches, the end of the edit is not
// looked at in that call. An operation word of 0 runs nothing, so branches with nothing to do
// simply leave it at 0.
constexpr uint32_t kPointerContext = 0x100;

// The operation of a middle-button paste by what "Item:" holds.
uint32_t paste_operation(const char* text) {
  if (!text[0] || std::strcmp(text, "/") == 0) return kItemOpPasteEmpty;
  // A "//" text is a renaming pattern, not an item, so it gives 0 and pastes nothing.
  if (std::strncmp(text, "//", 2) == 0) return 0;
  return kItemOpPasteItem;
}

// The cell operation word (enter, paste ...) or the mark and search word on the active table.
void xsheet_cell_operation_run(XsheetWindow* w, uint32_t word) {
  if (!word) return;
  if (word & kOpMarkSearch) cell_mark_search_run(w, word);
  else cell_operation_run(w, word);
}

}  // namespace

void item_input_command(XsheetWindow* w, MessageRecord* m) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsItem);
  if (!g) return;
  InputGadget& in = g->input;
  static const uint32_t kPasteMiddle = action_by_name("paste_mb");
  uint32_t op = 0;
  bool decided = false;
  if (in.input_flags & INPUT_POINTER_EDIT) {
    in.input_flags &= ~INPUT_POINTER_EDIT;
    if (keymap_lookup_buttons(m->flags, kPointerContext) == kPasteMiddle) {
      op = paste_operation(w->item_text);
      decided = true;
    }
  }
  if (!decided && (in.input_flags & INPUT_ENDED)) {
    in.input_flags &= ~INPUT_ENDED;
    const bool focused = w->window.focus_gadget == &in.gadget;
    // When trimming fails the input is only redrawn and the operation stays 0.
    if (text_trim_trailing_blanks(w->item_text) != STATUS_OK) {
      xsheet_gadget_redraw(w, kXsItem);
    } else if (focused && (w->state & kXsheetWindowActionsTab)) {
      if ((in.input_flags & INPUT_MODIFIED_RETURN) && w->xsheet && w->xsheet->scene) {
        in.input_flags &= ~INPUT_MODIFIED_RETURN;
        // The renumbering gets its own copy, so a change to item_text meanwhile cannot alter the
        // name it works from.
        char copy[sizeof w->item_text];
        text_copy_chars(w->item_text, copy, sizeof copy);
        w->state |= kXsheetWindowRenumbering;
        objects_renumber(w->xsheet->scene, copy, w->side_select, 1);
        w->state &= ~kXsheetWindowRenumbering;
      }
      // Cleared here as well because the return below skips the shared clearing at the end.
      in.input_flags &= ~INPUT_MODIFIED_RETURN;
      item_command_run(w, kItemCommandCreate);
      return;
    } else if (focused) {
      op = kItemOpEnterText;
    }
  }
  in.input_flags &= ~INPUT_MODIFIED_RETURN;
  xsheet_cell_operation_run(w, op);
}
