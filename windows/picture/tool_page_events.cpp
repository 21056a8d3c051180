// The tool option gadgets of the Paint variant's side panel and the keys of the fill pattern.
#include "windows/picture/tool_page_events.h"

#include <algorithm>
#include <cstring>

#include "capture/canvas_load.h"
#include "capture/item_switch.h"
#include "capture/selection_masks.h"
#include "files/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/key_map.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/morph_map_commands.h"
#include "files/message_texts.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_texts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/value_popup.h"

namespace {

// Turns reports from the side panel's option gadgets into painting state, and keeps gadgets that
// exclude or depend on one another in step. tool_page_event receives each report and either
// changes a value directly or hands it to a helper, which typically adjusts the gadgets, copies
// their values into the state and lays the rows out again. Settings of the fill page can also run
// a kept fill again. tool_page_action serves the key actions for repeating a fill and for stepping
// through Move and Morph. Both answer true when they have consumed the input.
constexpr uint32_t kFillRects = kInputFillKept | kInputRepeatRect;
constexpr uint32_t kCheckReported = 0x10000;  // a check box's value report, not a redraw request
constexpr uint32_t kNoPictureText = 0x100060;
constexpr uint32_t kNoPatternText = 0x1001D8;        // "No pattern defined. If you want to fill ..."
constexpr uint32_t kWrongResolutionText = 0x1001DA;  // "Some selected pictures have incorrect pixel resolution. ..."
constexpr uint32_t kPatternOff = 0x80;  // region_select_mode: "Morph" was switched off by "Move"
constexpr uint32_t kShapeTip = 9841, kActionTip = 10001, kGradientTip = 9985, kPenTypeTip = 9793;

const TextId kShadowItems[] = {kTextPaintShadowOff, kTextPaintShadowOn, kTextPaintShadowHalf};
const TextId kConstrainItems[] = {kTextPaintDontConstrain, kTextPaintXyOnly, kTextPaint30degSteps};
const TextId kPressureItems[] = {kTextPaintPressOff, kTextPaintPressOn, kTextPaintPressHalf};

// The three items of a check box's option pop-up in the present language, null-ended (the
// pop-up shows them while it is open; the next pop-up fills them anew).
const char* const* option_items(const TextId (&ids)[3]) {
  // The array is shared by all callers, so a pointer from an earlier call shows the newest texts.
  // The id array is only read here and may be a local of the caller.
  static const char* items[4];
  for (int32_t i = 0; i < 3; ++i) items[i] = message_text_shown(ids[i]);
  items[3] = nullptr;
  return items;
}

SidePanel& panel(PictureWindow* w) { return w->panel; }

void show(PictureWindow* w, GadgetRecord* g) {
  // A panel that is not attached or a gadget that is not active gets its new value without a
  // redraw.
  if (w->panel.attached && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

bool disabled(const GadgetRecord* g) { return g->flags & GADGET_INACTIVE_LOOK; }

// Enables or disables a gadget; redrawn when that changes.
void enable(PictureWindow* w, GadgetRecord* g, bool on) {
  // disabled(g) equal to on means the gadget is in the wrong state: greyed but wanted, or usable
  // but unwanted. Only then is the flag flipped, so repeated calls cause no redraw.
  if (disabled(g) != on) return;
  g->flags ^= GADGET_INACTIVE_LOOK;
  show(w, g);
}

bool lit(const PanelButton& b) { return b.gadget.button_flags & BUTTON_ON; }

void lit_set(PictureWindow* w, PanelButton& b, bool on) {
  // The button flag and the value record both hold the state, so the early return needs both to
  // agree already; otherwise both are written.
  if (lit(b) == on && b.value.choice == uint32_t(on)) return;
  b.gadget.button_flags = on ? b.gadget.button_flags | BUTTON_ON : b.gadget.button_flags & ~BUTTON_ON;
  b.value.choice = on ? 1 : 0;
  show(w, &b.gadget.gadget);
}

void check_set(PictureWindow* w, PanelCheck& c, uint32_t value) {
  // Changes only the gadget's value. The state fields copied from it have to be brought up to date
  // by the caller afterwards.
  if (c.value.choice == value) return;
  c.value.choice = value;
  show(w, &c.gadget.gadget);
}

void notice_once(PictureWindow* w, uint32_t text_id) {
  message_show_once(text_id, &w->state.messages, w->level ? &w->level->window : nullptr);
}

void no_picture(PictureWindow* w) { notice_once(w, kNoPictureText); }

bool batch_runs(const PictureWindow* w) { return w->state.flags & kPictureFlagBatch; }
bool has_item(const PictureWindow* w) { return w->state.current_item_id || w->state.item_record; }
bool alt_click(const MessageRecord* m) {
  const uint32_t alt = action_by_name("alt_menu1");
  // An action id of 0 is refused, since a click without a binding could otherwise compare equal to
  // it.
  return alt && keymap_lookup_buttons(m->flags, 0) == alt;
}

// The dependent rows are laid out and greyed again for the changed option.
void rows_update(PictureWindow* w) {
  picture_panel_pen_options_dim(w, 1);
  picture_tool_options_layout(w);
  panel_tool_gadgets_update(w);
}

// The fill runs again with the new setting when a fill rectangle is kept.
void reapply(PictureWindow* w) {
  if (w->state.flags & kInputFillKept) tool_gesture_apply(w);
}

void pattern_state_sync(PictureWindow* w) {
  SidePanel& p = panel(w);
  // Reads the check boxes, so it has to run after they have been adjusted, not before.
  w->state.pattern_on = uint8_t(p.pattern.value.choice & 1);
  w->state.fill_healer = uint8_t(p.healer.value.choice & 1);
}

// "Manual leak closure" is offered while the pattern is off or neither Move nor Morph is on.
void closure_follow(PictureWindow* w) {
  SidePanel& p = panel(w);
  // With the pattern on and Morph lit the gadget is greyed; switching off either one makes it
  // available again.
  enable(w, &p.closure.gadget.gadget, !(p.pattern.value.choice & 1) || (!lit(p.move) && !lit(p.morph)));
}

// The option pop-up of a check box on its menu request: the present value marked.
bool option_popup(PictureWindow* w, PanelCheck& box, MessageRecord* m, const char* const* items) {
  CheckBoxGadget& c = box.gadget;
  // The answer tells the caller what the message was: false for an ordinary value change, which it
  // still has to handle, and true for a menu request, which is finished here even if no pop-up
  // opened.
  if (!(c.check_flags & CHECK_MENU_REQUESTED)) return false;
  c.check_flags &= ~CHECK_MENU_REQUESTED;
  if ((c.check_flags & CHECK_MENU_SERVED) || disabled(&c.gadget)) return true;
  value_popup_bind(w, items);
  w->popup_value = GadgetValue{0, box.value.choice & 3, VALUE_ARRAY_RAW, items};
  // The served mark is set only when the pop-up really opened, so a failed attempt does not block
  // the next request.
  if (choice_button_reinit(&w->popup, m->x, m->y) == STATUS_OK) c.check_flags |= CHECK_MENU_SERVED;
  return true;
}

// The two curve items of "Opacity" and "Thickness", chosen when the pop-up opens.
const char* const* curve_items(PictureWindow* w, bool thickness) {
  TextId ids[3];
  ids[0] = thickness ? kTextPaintPensizeConst : kTextPaintOpacityConst;
  // The line tool has no pressure entries; elsewhere they replace the fading ones as soon as the
  // pressure box is not off. The first item is the constant curve in each case.
  if (w->state.tool_page == kToolLine) {
    ids[1] = thickness ? kTextPaintThinOut : kTextPaintFadeOut;
    ids[2] = thickness ? kTextPaintThinHalf : kTextPaintFadeHalf;
  } else if (panel(w).pressure_check.value.choice != 0) {
    ids[1] = kTextPaintPressOn;
    ids[2] = kTextPaintPressHalf;
  } else {
    ids[1] = thickness ? kTextPaintThinOut : kTextPaintFadeOut;
    ids[2] = thickness ? kTextPaintThinSlower : kTextPaintFadeSlower;
  }
  return option_items(ids);
}

// "Pen type:": "Use color range" for the types that paint with colours, "Pattern cloning" also
// for Clone.
void pen_type(PictureWindow* w) {
  SidePanel& p = panel(w);
  // Limiting the type to 15 also keeps the tip number in range, as each type advances it by two:
  // type 3 gives 9793 + 6 = 9799.
  const uint32_t type = std::min<uint32_t>(p.pen_mode.value.choice, 15);
  w->state.pen_mode = int32_t(type);
  p.pen_mode.gadget.gadget.tip_text = kPenTypeTip + 2 * type;
  const bool colours = type <= 3 || type == 10 || type == 11;
  enable(w, &p.use_range.gadget.gadget, colours);
  enable(w, &p.clone_pattern.gadget.gadget, colours || type == 15);
  rows_update(w);
}

void fill_value(PictureWindow* w, uint32_t code, const MessageRecord* m) {
  SidePanel& p = panel(w);
  PictureWindowState& s = w->state;
  // A message with a position but no release is a slider still being dragged. The state and the
  // info line follow it live, while the fill waits for the release.
  const bool dragged = !(m->flags & MESSAGE_RELEASE) && (m->flags & MESSAGE_POSITION);
  if (code == kPanelPatching) s.fill_patching = uint8_t(p.patching.value.position);
  if (code == kPanelUnderflow) s.fill_underflow = uint8_t(p.underflow.value.position);
  if (code == kPanelTolerance) s.fill_tolerance = uint8_t(p.tolerance.value.position);
  picture_info_line(w);
  // While dragging, or with no fill kept, a new tolerance only needs the colours synchronised.
  // Once released over a kept fill it goes on to the reapply below.
  if (code == kPanelTolerance && (dragged || !(s.flags & kInputFillKept))) {
    level_window_colour_sync(w, 0);
    return;
  }
  // Patching has no part in a healer fill, so changing it then does not run the fill again.
  if (dragged || (code == kPanelPatching && (p.healer.value.choice & 1))) return;
  reapply(w);
}

void pattern_changed(PictureWindow* w) {
  SidePanel& p = panel(w);
  // Pattern and healer exclude each other, so a change of the pattern box clears the healer and
  // gives back the patching controls that the healer had greyed.
  if (p.healer.value.choice & 1) {
    check_set(w, p.healer, 0);
    enable(w, &p.healer_menu.gadget.gadget, false);
  }
  enable(w, &p.patching.gadget.gadget, true);
  enable(w, &p.patching_label.gadget.gadget, true);
  const bool on = p.pattern.value.choice & 1;
  if (on) {
    enable(w, &p.move.gadget.gadget, true);
    enable(w, &p.morph.gadget.gadget, true);
    enable(w, &p.constrain.gadget.gadget, true);
  } else {
    // Move and Morph are put out before they are greyed; closure_follow below reads their lit
    // state and must see the final one.
    lit_set(w, p.move, false);
    lit_set(w, p.morph, false);
    enable(w, &p.move.gadget.gadget, false);
    enable(w, &p.morph.gadget.gadget, false);
    enable(w, &p.constrain.gadget.gadget, false);
  }
  pattern_state_sync(w);
  closure_follow(w);
  rows_update(w);
}

// Outside the mask tool the pattern's Move and Morph need a pattern.
bool pattern_usable(PictureWindow* w) {
  // The mask tool uses the two buttons without a pattern. Elsewhere the box must be on and a
  // pattern loaded, or the user gets a notice and the click changes nothing.
  if (w->state.tool_page == kToolMask) return true;
  if ((panel(w).pattern.value.choice & 1) && w->state.pattern) return true;
  notice_once(w, kNoPatternText);
  return false;
}

void move_changed(PictureWindow* w, const MessageRecord* m) {
  SidePanel& p = panel(w);
  // A toggle button leaves its state to its owner.
  const bool wanted = !lit(p.move);
  if (!pattern_usable(w)) return;
  const uint32_t bound = keymap_lookup_buttons(m->flags, 0);
  // Clicks bound to these two drag actions are left alone, so the button does not toggle under
  // them.
  if (bound && (bound == action_by_name("drag_zoom") || bound == action_by_name("drag_only"))) return;
  // Lighting Move puts Morph out. Putting Move out clears the direction bit, after which
  // tool_page_action steps forward again.
  if (wanted) lit_set(w, p.morph, false);
  else w->input.region_select_mode &= uint8_t(~kPatternOff);
  lit_set(w, p.move, wanted);
  // Each accepted toggle, on or off, sets the piece offset back to zero.
  w->state.piece_x = w->state.piece_y = 0;
  rows_update(w);
  if (w->state.tool_page != kToolMask) closure_follow(w);
}

void morph_changed(PictureWindow* w, uint32_t entry) {
  SidePanel& p = panel(w);
  // A nonzero entry is a command from the button's menu and goes to the morph map; only entry 0
  // toggles the button.
  if (entry != 0) {
    morph_map_command(w, entry);
    return;
  }
  const bool wanted = !lit(p.morph);
  if (!pattern_usable(w)) return;
  // The direction bit is set when Morph is clicked while Move is not lit. Coming from Move leaves
  // the bit as it was.
  if (lit(p.move)) lit_set(w, p.move, false);
  else w->input.region_select_mode |= uint8_t(kPatternOff);
  lit_set(w, p.morph, wanted);
  rows_update(w);
  if (w->state.tool_page != kToolMask) closure_follow(w);
}

void healer_changed(PictureWindow* w) {
  SidePanel& p = panel(w);
  const bool on = p.healer.value.choice & 1;
  // Switching the healer on removes the pattern with everything that depends on it. Closure can be
  // enabled directly, because the pattern is off from here on.
  if (on && (p.pattern.value.choice & 1)) {
    check_set(w, p.pattern, 0);
    lit_set(w, p.move, false);
    lit_set(w, p.morph, false);
    for (GadgetRecord* g : {&p.move.gadget.gadget, &p.morph.gadget.gadget, &p.constrain.gadget.gadget})
      enable(w, g, false);
    enable(w, &p.closure.gadget.gadget, true);
  }
  // Patching and the healer menu are offered in turn: the healer takes the first away and brings
  // the second, and switching it off reverses this.
  enable(w, &p.patching.gadget.gadget, !on);
  enable(w, &p.patching_label.gadget.gadget, !on);
  enable(w, &p.healer_menu.gadget.gadget, on);
  pattern_state_sync(w);
  rows_update(w);
}

// "Whole" of the fill page: the current slot's colour over the whole picture.
void fill_whole(PictureWindow* w, uint32_t entry, const MessageRecord* m) {
  if (!has_item(w)) {
    no_picture(w);
    return;
  }
  if (batch_runs(w)) return;
  PictureWindowState& s = w->state;
  // The pen page is limited to 0..4 before it picks the slot, so a page outside that range takes
  // the nearest slot's colour.
  s.fill_colour = s.colour_slots[std::clamp(w->pen_page, 0, 4)];
  // The border variant comes from menu entry 2 or from a plain click with the alt binding. The
  // code must be stored before the operation starts.
  const bool border = entry == 2 || (entry == 0 && alt_click(m));
  w->input.operation_code = border ? kOpFillBorder : kOpFillWhole;
  picture_operation_start(w);
}

// "Repeat": the fill rectangle of the last fill, on pictures of the same size only.
void fill_repeat(PictureWindow* w) {
  PictureWindowState& s = w->state;
  if (batch_runs(w)) return;
  // A running batch or a canvas of another size ends the call silently; a missing picture or a
  // batch with unfitting sizes is reported to the user.
  if (w->input.repeat_size[0] != s.canvas_width || w->input.repeat_size[1] != s.canvas_height) return;
  if (!has_item(w)) {
    no_picture(w);
    return;
  }
  if (batch_sizes_match(w->level->scene, w->level->pending_list, s.canvas_width, s.canvas_height) != STATUS_OK) {
    notice_once(w, kWrongResolutionText);
    return;
  }
  s.fill_colour = s.colour_slots[std::clamp(w->pen_page, 0, 4)];
  w->input.operation_code = kOpFillRepeat;
  picture_operation_start(w);
}

void selection_apply(PictureWindow* w, int32_t code) {
  selection_operation(&w->state, code);
  canvas_ensure(&w->state);
  // The canvas is marked stale before the refresh, because the operation has changed the selection
  // it shows.
  w->input.canvas_stale = true;
  canvas_refresh(w, kRefreshRequest);
}

void backlight(PictureWindow* w, const MessageRecord* m) {
  SidePanel& p = panel(w);
  const uint32_t v = std::min<uint32_t>(p.backlight.value.position, 255);
  // Multiplying by 0x010101 copies the value into all three colour bytes: 0x80 gives the opaque
  // grey 0xFF808080.
  const uint32_t colour = 0xFF000000u | v * 0x010101u;
  w->paper_colour = colour;
  w->level->strip_binding.fixed_colour = colour;
  // With the shadow box at its third choice the pens and the target are redrawn as well, since
  // they would otherwise keep showing the old backlight.
  if (p.shadow.value.choice == 2) {
    for (PanelButton& pen : p.pens) show(w, &pen.gadget.gadget);
    show(w, &p.target.gadget.gadget);
  }
  // The new colour is already stored in the window and the strip at this point; the return only
  // skips the synchronising and the redraw.
  if ((w->state.flags & 0x2000) && w->panel_page != kPageModelSheet) return;
  level_window_colour_sync(w, (m->flags & kCheckReported) ? 3 : 1);
  canvas_refresh(w, kRefreshRequest);
}

}  // namespace

Status batch_sizes_match(SceneRecord* scene, const uint32_t* pending, int32_t width, int32_t height) {
  if (!pending) return STATUS_OK;
  // The list has no count: entries have their top bit set, and the first without it ends the walk.
  // A null or empty list therefore matches any size.
  for (const uint32_t* id = pending; int32_t(*id) < 0; ++id) {
    const ObjectSlot* slot = scene ? object_slot_find(scene, ObjectId(*id)) : nullptr;
    const AttributeRecord* head = slot ? object_head(slot) : nullptr;
    auto* data = head ? static_cast<const uint8_t*>(attribute_find_simple(head->next, 'H', 0, nullptr)) : nullptr;
    if (!data) return Status(1004);
    // The search answers the attribute's data, so the record with its size and flags is found by
    // stepping back over the header. Four bytes are the least that can hold the two 16-bit sizes.
    const auto* record = reinterpret_cast<const AttributeRecord*>(data - kAttributeHeaderSize);
    if (record->size < 4) return Status(1004);
    // A header with the camera record holds the size 160 bytes in.
    const uint8_t* size = record->size > 163 && (record->flags & 0x40) ? data + 160 : data;
    if (be16_read(size) != width || be16_read(size + 2) != height) return Status(1004);
  }
  return STATUS_OK;
}

void pen_curves_from_panel(PictureWindow* w) {
  SidePanel& p = panel(w);
  // Only the low two bits are taken, so each mode stays within 0..3 whatever else the value holds.
  w->state.pressure_mode = int32_t(p.pressure_check.value.choice & 3);
  w->state.opacity_mode = int32_t(p.opacity.value.choice & 3);
  w->state.thickness_mode = int32_t(p.thickness.value.choice & 3);
}

void tool_option_popups_enable(PictureWindow* w) {
  SidePanel& p = panel(w);
  // These boxes need the menu flags, or option_popup would not receive the requests it waits for.
  for (PanelCheck* c : {&p.shadow, &p.pressure_check, &p.opacity, &p.thickness, &p.constrain})
    c->gadget.check_flags |= CHECK_CONTEXT_MENU | CHECK_TAKE_MENU_CHOICE;
  // The gradient menu is offered exactly while "Gradient:" is set.
  GadgetRecord& menu = p.gradient_menu.gadget.gadget;
  // Sets the flag directly and does not redraw, unlike enable().
  if (p.gradient.value.choice & 1) menu.flags &= ~GADGET_INACTIVE_LOOK;
  else menu.flags |= GADGET_INACTIVE_LOOK;
}

bool tool_page_event(PictureWindow* w, MessageRecord* m, uint32_t code) {
  SidePanel& p = panel(w);
  PictureWindowState& s = w->state;
  // The choice buttons report their entry; they are known by their value record.
  const void* source = payload_pointer(m, 8);
  if (source == &p.fill_whole.value) {
    fill_whole(w, code, m);
    return true;
  }
  if (source == &p.morph.value || code == kPanelMorph) {
    morph_changed(w, source == &p.morph.value ? code : p.morph.value.choice);
    return true;
  }
  switch (code) {
    case kPanelShadow:
      // A plain change of the shadow box answers false and is left to the caller; only its menu
      // request is consumed here.
      return option_popup(w, p.shadow, m, option_items(kShadowItems));
    case kPanelConstrain:
      // Without a menu request this is a changed value, so the choice is copied into the state.
      // The boxes below follow the same pattern.
      if (!option_popup(w, p.constrain, m, option_items(kConstrainItems))) s.morph_constraint = p.constrain.value.choice & 3;
      return true;
    case kPanelPressureCheck:
      if (!option_popup(w, p.pressure_check, m, option_items(kPressureItems))) pen_curves_from_panel(w);
      return true;
    case kPanelOpacity:
    case kPanelThickness: {
      PanelCheck& box = code == kPanelOpacity ? p.opacity : p.thickness;
      // A greyed box still drops its request here, so that it does not linger until the box is
      // enabled again.
      if (box.gadget.check_flags & CHECK_MENU_REQUESTED) {
        if (disabled(&box.gadget.gadget)) {
          box.gadget.check_flags &= ~CHECK_MENU_REQUESTED;
          return true;
        }
        return option_popup(w, box, m, curve_items(w, code == kPanelThickness));
      }
      pen_curves_from_panel(w);
      return true;
    }
    case kPanelPenMode:
      pen_type(w);
      return true;
    case kPanelInvert:
      selection_apply(w, kSelectionInvert);
      return true;
    case kPanelDeselect:
      // An active selection is cleared first; the floating piece is dropped only when there is no
      // selection, so having both takes two clicks.
      if (s.flags & kPictureFlagSelectionActive) selection_apply(w, kSelectionClear);
      else if (s.piece_mask) selection_apply(w, kSelectionDropFloating);
      return true;
    case kPanelFloating:
      if ((s.flags & kPictureFlagSelectionActive) || s.piece_mask) selection_apply(w, kSelectionToFloating);
      return true;
    case kPanelOutlineShape:
      // The choice is limited before it serves as shape and tip offset: the highest, 6, gives tip
      // 9841 + 12 = 9853.
      p.shape = int32_t(std::min<uint32_t>(p.outline_shape.value.choice, 6));
      p.outline_shape.gadget.gadget.tip_text = kShapeTip + 2 * uint32_t(p.shape);
      rows_update(w);
      return true;
    case kPanelAction:
      s.combine_mode = int32_t(std::min<uint32_t>(p.action.value.choice, 3));
      p.action.gadget.gadget.tip_text = kActionTip + 2 * uint32_t(s.combine_mode);
      return true;
    case kPanelUnfocus:
      unfocus_slider_look(w, 1);
      picture_info_line(w);
      return true;
    case kPanelGradient:
      s.gradient_on = uint8_t(p.gradient.value.choice & 1);
      enable(w, &p.gradient_menu.gadget.gadget, s.gradient_on != 0);
      rows_update(w);
      return true;
    case kPanelGradientMenu:
      s.gradient_type = int32_t(std::min<uint32_t>(p.gradient_menu.value.choice, 3));
      p.gradient_menu.gadget.gadget.tip_text = kGradientTip + 2 * uint32_t(s.gradient_type);
      return true;
    case kPanelBacklight:
      backlight(w, m);
      return true;
    case kPanelUseRange:
    case kPanelClonePattern: {
      PanelCheck& self = code == kPanelUseRange ? p.use_range : p.clone_pattern;
      PanelCheck& other = code == kPanelUseRange ? p.clone_pattern : p.use_range;
      // The two boxes exclude each other and the one just switched on wins. The state is read
      // afterwards, so it sees a clone box that was cleared here.
      if ((self.value.choice & 1) && (other.value.choice & 1)) check_set(w, other, 0);
      s.fill_copy_on = uint8_t(p.clone_pattern.value.choice & 1);
      return true;
    }
    case kPanelPatching:
    case kPanelUnderflow:
    case kPanelTolerance:
      fill_value(w, code, m);
      return true;
    case kPanelPattern:
      pattern_changed(w);
      return true;
    case kPanelPatternGet:
      reference_picture_load(&s, kPatternFromSublayer);
      return true;
    case kPanelMove:
      move_changed(w, m);
      return true;
    case kPanelRecolor:
      s.fill_recolour = uint8_t(p.recolor.value.choice & 1);
      reapply(w);
      return true;
    case kPanelHealer:
      healer_changed(w);
      return true;
    case kPanelHealerMenu:
      s.healer_method = uint8_t(std::min<uint32_t>(p.healer_menu.value.choice, 2));
      // The method is remembered in any case, but a kept fill only runs again when the healer is
      // in use.
      if (p.healer.value.choice & 1) reapply(w);
      return true;
    case kPanelRepeat:
      fill_repeat(w);
      return true;
    default:
      break;
  }
  // Choosing another tool gives up the kept fill and its repeat rectangle. The answer stays false,
  // so the caller still handles the tool change itself.
  if (code >= kPanelToolMask && code <= kPanelToolPicker) s.flags &= ~kFillRects;
  return false;
}

bool tool_page_action(PictureWindow* w, uint32_t action, uint32_t) {
  // Action 0 is turned away first, as it would match a name for which the lookup answers 0.
  if (!action) return false;
  SidePanel& p = panel(w);
  if (action == action_by_name("paint_repeat")) {
    // The key is consumed on every page, though it only has an effect on the fill page.
    if (w->state.tool_page == kToolFill) fill_repeat(w);
    return true;
  }
  if (action != action_by_name("paint_step_move_morph")) return false;
  if (w->state.tool_page != kToolMask && w->state.tool_page != kToolFill) return true;
  // Off, Move, Morph, off; the other way round after Morph was switched off by Move.
  const bool reverse = w->input.region_select_mode & kPatternOff;
  const int32_t now = lit(p.move) ? 1 : lit(p.morph) ? 2 : 0;
  // Forward runs 0, 1, 2, 0 and in reverse 0, 2, 1, 0, with 1 for Move and 2 for Morph. From Morph
  // the forward step gives (2 + 1) % 3 = 0, so both go out, while the reverse step gives 1 and
  // lights Move.
  const int32_t next = reverse ? (now == 0 ? 2 : now == 2 ? 1 : 0) : (now + 1) % 3;
  lit_set(w, p.move, next == 1);
  lit_set(w, p.morph, next == 2);
  rows_update(w);
  return true;
}
