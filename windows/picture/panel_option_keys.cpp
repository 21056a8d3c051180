// The keys of the selection page's "Action:" modes, "Fill", the erase and "Floating selection",
// of the fill page's "Manual leak closure" and of the new-picture dialog (panel_option_keys.h).
#include "windows/picture/panel_option_keys.h"

#include "files/message_request.h"
#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "paint/pen_modes.h"
#include "gui/gadget.h"
#include "windows/level/level_window.h"
#include "windows/level/new_picture_dialog.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_page_events.h"

namespace {

constexpr uint32_t kNoPictureText = 0x100060;
constexpr const char* kCombineActions[] = {"paint_set", "paint_add", "paint_sub", "paint_common"};

// The selection page's gadget acts as if clicked, with a message of no source.
void as_gadget(PictureWindow* w, uint32_t code) {
  MessageRecord m{};
  tool_page_event(w, &m, code);
}

void redraw(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

// "Fill" over the selection, or erase with the first modifier.
void region_fill(PictureWindow* w, uint32_t flags) {
  PictureWindowState& s = w->state;
  if (s.flags & kPictureFlagBatch) return;
  if (!s.current_item_id && !s.item_record) {
    message_show_once(kNoPictureText, &s.messages, &w->level->window);
    return;
  }
  w->input.operation_code = (flags & kInputShift) ? kOpRegionErase : kOpRegionFill;
  picture_operation_start(w);
}

}  // namespace

bool panel_option_key(PictureWindow* w, uint32_t action, uint32_t flags) {
  if (!action) return false;
  SidePanel& p = w->panel;
  const bool mask_page = w->state.tool_page == kToolMask;
  for (uint32_t mode = 0; mode < 4; ++mode) {
    if (action != action_by_name(kCombineActions[mode])) continue;
    if (mask_page && p.action.value.choice != mode) {
      p.action.value.choice = mode;
      as_gadget(w, kPanelAction);
      redraw(w, &p.action.gadget.gadget);
    }
    return true;
  }
  if (action == action_by_name("paint_mask_to_select")) {
    as_gadget(w, kPanelFloating);
    return true;
  }
  if (action == action_by_name("paint_set_mask")) {
    // "Select" pressed itself: the plain selection of the picture.
    if (!mask_page) return true;
    MessageRecord m{};
    payload_put_pointer(&m, &p.select.value, 8);
    panel_notice(w, &m, 0);
    return true;
  }
  if (action == action_by_name("paint_region_fill")) {
    if (mask_page) region_fill(w, flags);
    return true;
  }
  if (action == action_by_name("paint_region_erase")) {
    // The floating piece, or else the selection, erased to transparent.
    const PictureWindowState& s = w->state;
    if (!mask_page) return true;
    if (s.piece_mask) region_compose(w, s.piece_rect, kPenClearSelection);
    else if ((s.flags & kPictureFlagSelectionActive) && s.selection_mask) region_compose(w, s.selection_rect, kPenClearSelection);
    return true;
  }
  if (action == action_by_name("paint_closure_toggle")) {
    p.closure.value.choice ^= 1;
    redraw(w, &p.closure.gadget.gadget);
    return true;
  }
  if (action == action_by_name("paint_new_picture_dialog")) {
    new_picture_dialog_command(&w->level->window, &w->state, true);
    return true;
  }
  return false;
}
