// The side panel's store, model sheet, shader, colour range, spline, vector and sublayer choice
// gadgets, and the capture and next keys of the Paint variant.
#include "windows/picture/panel_store_events.h"

#include <algorithm>
#include <cstring>

#include "capture/colour_range.h"
#include "capture/canvas_load.h"
#include "capture/item_switch.h"
#include "capture/picture_view_overlays.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "gui/message_routing.h"
#include "paint/pen_modes.h"
#include "raster/turns_mirrors.h"
#include "scene/object_store.h"
#include "vector/vx_commands.h"
#include "windows/level/level_window.h"
#include "windows/level/pen_transition_dialog.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/model_sheet_row.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picker.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/tool_page_events.h"

namespace {

constexpr uint32_t kPaintContext = 0x583500;
constexpr uint32_t kNoPictureText = 0x100060;
constexpr uint32_t kIgnoredKey = 0x20000;
constexpr uint32_t kLevelFollowFlag = 0x1;
constexpr uint32_t kReloadMark = 0x20000000;
constexpr int32_t kStoreKinds = 20;  // store kinds 1 ... 20; beyond, the plain store
constexpr int32_t kVectorFirst = 392, kVectorLast = 402;
constexpr int32_t kSplineWhole = 1, kSplineEnd = 2, kSplineEditMode = 4;

enum StoreKey { kKeyCapture, kKeyNext, kKeyCaptureClear, kKeyNextClear, kKeyNoStore };

SidePanel& panel(PictureWindow* w) { return w->panel; }
bool batch_runs(const PictureWindow* w) { return w->state.flags & kPictureFlagBatch; }
bool sheet_mode(const PictureWindow* w) { return w->top.sheet_mode_value.choice & 1; }
bool picture_current(const PictureWindow* w) { return int32_t(w->state.current_item_id) < 0; }

bool alt_click(const MessageRecord* m) {
  const uint32_t alt = action_by_name("alt_menu1");
  return alt && keymap_lookup_buttons(m->flags, 0) == alt;
}

void show(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

void no_picture(PictureWindow* w) {
  message_show_once(kNoPictureText, &w->state.messages, w->level ? &w->level->window : nullptr);
}

// The current item's own name (at most the field's bytes), empty without one.
void item_name(PictureWindow* w, char* out) {
  out[0] = 0;
  LevelWindow* l = w->level;
  const ObjectSlot* slot =
      l && l->scene && w->state.current_item_id ? object_slot_find(l->scene, ObjectId(w->state.current_item_id)) : nullptr;
  if (slot && slot->node.name) text_copy_chars(slot->node.name, out, kLevelTextBytes);
}

// The name field takes the current item's name when it is empty.
void name_field_fill(PictureWindow* w) {
  LevelWindow* l = w->level;
  if (l->item_name[0] || !w->state.item_record) return;
  item_name(w, l->item_name);
  if (l->item_input.gadget.flags & GADGET_ACTIVE) input_update(&l->item_input);
}

// The name field's number one up; in exposure-sheet mode the renumbering makes room first and
// steps the field itself.
void number_step(PictureWindow* w) {
  LevelWindow* l = w->level;
  if (sheet_mode(w)) {
    sheet_items_renumber(l);
    return;
  }
  text_number_step(l->item_name, 1, int32_t(kLevelTextBytes), 0, 0, 0);
  if (l->item_input.gadget.flags & GADGET_ACTIVE) input_update(&l->item_input);
}

// After a store in exposure-sheet mode: the strip, the canvas and the sheet pane follow the
// level window's current item.
void sheet_follow_up(PictureWindow* w) {
  LevelWindow* l = w->level;
  l->flags &= ~kLevelFollowFlag;
  if (level_window_strip_refresh(l) != STATUS_OK) list_select_row(&l->item_strip, l->selection_first);
  picture_item_switch(&w->state, 2);
  sheet_pane_item_select(l, l->current_item);
}

void store_start(PictureWindow* w, int32_t mode) {
  w->input.operation_code = kOpStoreReload;
  w->input.store_mode = mode;
  w->input.store_argument = -1;
}

// "Capture": c 0 a plain store (the alternate click: as c 2), 1 the same, 2 the next numbered
// picture in exposure-sheet mode, 3 and on the store kinds.
void capture_choice(PictureWindow* w, uint32_t entry, const MessageRecord* m) {
  if (batch_runs(w)) return;
  store_start(w, 0);
  name_field_fill(w);
  int32_t c = int32_t(entry);
  if (c == 0 && alt_click(m)) c = 2;
  LevelWindow* l = w->level;
  if (c == 2) {
    if (sheet_mode(w) && !l->pending_list) {
      number_step(w);
      store_start(w, 0);
      picture_operation_run(w, 4);
      sheet_follow_up(w);
      return;
    }
    w->input.store_mode = 1;
  } else if (c >= 3) {
    const int32_t kind = c - 1;
    w->input.store_mode = kind > kStoreKinds ? 0 : kind | (alt_click(m) ? 0x20 : 0);
  }
  w->input.store_argument = -1;
  if (picture_batch_pending(w)) {
    picture_operation_finish(w);
    return;
  }
  picture_operation_run(w, 4);
  if (sheet_mode(w) && picture_current(w) && c <= 2) sheet_follow_up(w);
  else picture_item_switch(&w->state, 2);
}

// The clear keys erase the selected area instead of storing when there is a selection.
bool erase_selection(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const bool floating = s.flags & kPictureFlagSelectionActive;
  if (floating ? !s.selection_mask : !s.piece_mask) return false;
  // The floating selection's area when there is one, though a selection exists beside it.
  region_compose(w, floating ? s.selection_rect : s.piece_rect, kPenClearSelection);
  return true;
}

// paint_capture and paint_capture_clear (and the next keys that end up storing the same way).
void store_key(PictureWindow* w, bool clear) {
  if (batch_runs(w)) return;
  if (clear && erase_selection(w)) return;
  store_start(w, clear ? 2 : 0);
  name_field_fill(w);
  if (picture_batch_pending(w)) {
    picture_operation_finish(w);
    return;
  }
  picture_operation_run(w, 4);
  const bool same = picture_current(w) && name_field_picture_id(w->level) == w->state.current_item_id;
  if (!sheet_mode(w) || (clear && same)) picture_item_switch(&w->state, 2);
  else sheet_follow_up(w);
}

// paint_next and paint_next_clear: the name field's number steps when it names the current
// picture, so the canvas goes under the next number.
void next_key(PictureWindow* w, bool clear, uint32_t flags) {
  LevelWindow* l = w->level;
  const bool strip_focus = l->window.focus_gadget == &l->item_strip.gadget;
  if (!(flags & (kInputShift | kInputControl)) && !strip_focus) return;
  name_field_fill(w);
  if (!l->pending_list && picture_current(w) && name_field_picture_id(l) == w->state.current_item_id) {
    if (batch_runs(w)) return;
    number_step(w);
    store_start(w, clear ? 2 : 0);
    picture_operation_run(w, 4);
    l->flags &= ~kLevelFollowFlag;
    if (level_window_strip_refresh(l) != STATUS_OK) list_select_row(&l->item_strip, l->selection_first);
    picture_item_switch(&w->state, 2);
    if (sheet_mode(w)) sheet_pane_item_select(l, l->current_item);
    return;
  }
  store_key(w, clear);
}

// "Change to..." and "Duplicate as...": a chosen entry (1 ... 8) becomes the target layer.
void sublayer_choice(PictureWindow* w, bool duplicate, uint32_t entry) {
  PictureWindowState& s = w->state;
  if (entry >= 1 && entry <= 8) {
    (duplicate ? s.duplicate_as_value : s.change_to_value) = int32_t(entry);
    (duplicate ? s.duplicate_as_bits : s.change_to_bits) = 1u << entry;
  }
  if (batch_runs(w)) return;
  const bool batch = picture_batch_pending(w);
  w->input.operation_code = duplicate ? (batch ? kOpDuplicateAsNext : kOpDuplicateAs) : (batch ? kOpChangeToNext : kOpChangeTo);
  if (batch) picture_operation_finish(w);
  else picture_operation_start(w);
}

// The outline over the whole picture, once or over the strip's selection.
void outline_whole(PictureWindow* w) {
  shader_compile(&w->shader_view, &w->state, kShaderFree);
  w->input.operation_code = kOpToolWhole;
  const bool batch = picture_batch_pending(w);
  picture_operation_start(w);
  if (!batch) shader_compile(&w->shader_view, &w->state, kShaderFree);
}

// The strip's selection spans two or more items.
bool strip_spans_several(const PictureWindow* w) {
  const LevelWindow* l = w->level;
  return int64_t(l->selection_end) >= int64_t(l->selection_first) + 2;
}

// An open pen transition dialog is closed and the dialog opened anew.
Status pen_transition_reopen(PictureWindow* w) {
  auto* open = static_cast<PenTransitionDialog*>(w->state.pen_transition_dialog);
  if (open) pen_transition_dialog_close(open, 0);
  return pen_transition_dialog(&w->level->window, &w->state, 0);
}

void whole_choice(PictureWindow* w, uint32_t entry, const MessageRecord* m) {
  if (batch_runs(w)) return;
  if (!w->state.item_record) {
    no_picture(w);
    return;
  }
  const bool alt = entry == 0 && alt_click(m);
  if (entry != 2 && !alt) {
    outline_whole(w);
    return;
  }
  if (!strip_spans_several(w)) {
    if (alt) outline_whole(w);
    return;
  }
  if (pen_transition_reopen(w) != STATUS_OK) outline_whole(w);
}

// "Draw" of the pen transition dialog: the transition over the strip's selection.
void pen_transition_run(PictureWindow* w) {
  if (batch_runs(w)) return;
  w->input.operation_code = kOpPenTransition;
  const bool batch = picture_batch_pending(w);
  picture_operation_start(w);
  if (!batch) shader_compile(&w->shader_view, &w->state, kShaderFree);
}

// "Shader": the chosen script is compiled and run over the picture or the strip's selection.
void shader_choice(PictureWindow* w, uint32_t entry) {
  if (entry == 0) return;
  PictureWindowState& s = w->state;
  if (!s.item_record) {
    no_picture(w);
    return;
  }
  if (shader_compile(&w->shader_view, &s, int32_t(entry)) != STATUS_OK) return;
  if (batch_runs(w)) return;
  w->input.operation_code = kOpShader;
  const bool batch = picture_batch_pending(w);
  picture_operation_start(w);
  if (!batch) shader_compile(&w->shader_view, &s, kShaderFree);
}

uint32_t* active_range(PictureWindow* w) {
  return w->state.gradient_tables[(panel(w).range1.gadget.button_flags & BUTTON_ON) ? 0 : 1];
}

PanelButton& active_range_button(PictureWindow* w) {
  return (panel(w).range1.gadget.button_flags & BUTTON_ON) ? panel(w).range1 : panel(w).range2;
}

// A click on a range toggle: an unlit one becomes the active range; on the lit one the picker
// reads the range at the pointer (sets a point with the alternate click).
void range_toggle(PictureWindow* w, bool first, const MessageRecord* m) {
  SidePanel& p = panel(w);
  PanelButton& self = first ? p.range1 : p.range2;
  PanelButton& other = first ? p.range2 : p.range1;
  // A toggle button leaves its state to its owner.
  if (!(self.gadget.button_flags & BUTTON_ON)) {
    other.gadget.button_flags &= ~BUTTON_ON;
    other.value.choice = 0;
    self.gadget.button_flags |= BUTTON_ON;
    self.value.choice = 1;
    range_edit_mark_clear(w);
    range_choice_follow(w);
    show(w, &other.gadget.gadget);
    show(w, &self.gadget.gadget);
    return;
  }
  if (!(m->flags & MESSAGE_POSITION)) return;
  const bool set = alt_click(m);
  // The range as it was before a point is set is kept for undo (a repeat of the click is part
  // of the same change).
  if (set && !(m->flags & MESSAGE_REPEAT)) colour_range_undo_store(&w->state, first ? 0 : 1);
  // A range pick reads the strip at the pointer's place in the window.
  picker_pick_at(w, m->x, m->y, (set ? kPickRange | kPickRangeSet : kPickRange) | (first ? 0 : kPickSecondRange),
                 false);
}

void spline_reload(PictureWindow* w) {
  w->state.flags &= ~kReloadMark;
  level_window_poll_start(w->level);
}

int32_t selected_spline(const PictureWindow* w) { return w->spline_pick - 1; }

void spline_event(PictureWindow* w, uint32_t code, const MessageRecord* m) {
  SidePanel& p = panel(w);
  PictureWindowState& s = w->state;
  const MemHandle item = s.item_record;
  const int32_t width = s.picture_width, height = s.picture_height, aspect = s.picture_aspect_fraction;
  const int32_t n = selected_spline(w);
  switch (code) {
    case kPanelSplineDelete:
      if (n < 0) return;
      spline_delete(nullptr, &w->splines, item, width, height, aspect, n);
      w->spline_pick = 0;
      spline_reload(w);
      return;
    case kPanelSplineClear:
      if (w->splines.count <= 0) return;
      spline_delete(nullptr, &w->splines, item, width, height, aspect, -1);
      w->spline_pick = 0;
      spline_reload(w);
      return;
    case kPanelStraighten:
    case kPanelToPoint:
      if (n < 0) return;
      if (spline_edit(&w->splines, item, 5 * n + (code == kPanelStraighten ? kSplineEnd : kSplineWhole), 0, 0, width,
                      height, aspect, kSplineEditMode) == STATUS_OK)
        spline_reload(w);
      return;
    case kPanelSplineOperation:
      spline_reload(w);
      return;
    default:
      break;
  }
  // The weight: slider and field show the same value.
  const bool slider = code == kPanelSplineWeight;
  const uint32_t v = std::min<uint32_t>(slider ? p.spline_weight.value.position : p.spline_weight_input.value.magnitude, 255);
  if (slider && p.spline_weight_input.value.magnitude != v) {
    p.spline_weight_input.value.magnitude = v;
    if (p.spline_weight_input.gadget.gadget.flags & GADGET_ACTIVE) input_update(&p.spline_weight_input.gadget);
  } else if (!slider && p.spline_weight.value.position != v) {
    p.spline_weight.value.position = v;
    if (p.spline_weight.gadget.gadget.flags & GADGET_ACTIVE) scroller_update(&p.spline_weight.gadget);
  }
  if (n < 0) return;
  const bool changed = spline_set_weight(&w->splines, item, n, uint8_t(v)) == STATUS_OK;
  const bool blur = p.spline_operation.value.choice != 0;
  const bool released = (m->flags & MESSAGE_RELEASE) && (p.fast_preview.value.choice & 1);
  if (blur && (changed || (slider && released))) spline_reload(w);
}

void ranges_event(PictureWindow* w, uint32_t code, const MessageRecord* m) {
  switch (code) {
    case kPanelRange1:
    case kPanelRange2:
      range_toggle(w, code == kPanelRange1, m);
      return;
    case kPanelGetRange:
      colour_ramp_build(&w->state, active_range(w), nullptr, 0);
      break;
    default:
      // Entry 0 stays; the 255 entries after it turn round.
      reverse_pixels(active_range(w) + 1, 255);
      break;
  }
  range_edit_mark_clear(w);
  if (w->panel.ramps_built) show(w, &active_range_button(w).gadget.gadget);
}

}  // namespace

bool panel_store_event(PictureWindow* w, MessageRecord* m, uint32_t code) {
  SidePanel& p = panel(w);
  const void* source = payload_pointer(m, 8);
  if (source == &p.capture.value) {
    capture_choice(w, code, m);
    return true;
  }
  if (source == &p.sub_change.value || source == &p.sub_duplicate.value) {
    sublayer_choice(w, source == &p.sub_duplicate.value, code);
    return true;
  }
  if (source == &p.whole.value) {
    whole_choice(w, code, m);
    return true;
  }
  if (p.shader_exists && source == &p.shader.value) {
    shader_choice(w, code);
    return true;
  }
  switch (code) {
    case kPanelModelSheet:
      model_sheet_check(w);
      return true;
    case kPanelModelPath:
      model_sheet_path_event(w, m);
      return true;
    case kPenTransitionCommand:
      pen_transition_run(w);
      return true;
    case kPanelRange1:
    case kPanelRange2:
    case kPanelGetRange:
    case kPanelMirrorRange:
      ranges_event(w, code, m);
      return true;
    case kPanelSplineDelete:
    case kPanelSplineClear:
    case kPanelStraighten:
    case kPanelToPoint:
    case kPanelSplineOperation:
    case kPanelSplineWeight:
    case kPanelSplineWeightInput:
      if (code == kPanelSplineWeightInput && !(p.spline_weight_input.gadget.input_flags & INPUT_ENDED)) return true;
      p.spline_weight_input.gadget.input_flags &= ~INPUT_ENDED;
      spline_event(w, code, m);
      return true;
    case kPanelTracker:
      if (!(p.tracker.value.choice & 1)) item_view_memory_free(w);
      return true;
    case kPanelUsage:
      // Usages read from palette data reach 5; the menu has the five of 0 ... 4.
      w->palette.usage = std::min(int32_t(p.usage.value.choice), kUsageMax);
      p.usage.value.choice = uint32_t(w->palette.usage);
      return true;
    default:
      break;
  }
  if (int32_t(code) >= kVectorFirst && int32_t(code) <= kVectorLast) {
    if (vx_command(&w->state, int32_t(code)) != STATUS_OK) display_bell();
    else spline_reload(w);
    return true;
  }
  return false;
}

void outline_whole_key(PictureWindow* w, uint32_t flags) {
  if (flags & kInputShift) {
    if (strip_spans_several(w)) pen_transition_reopen(w);
    return;
  }
  if (batch_runs(w)) return;
  outline_whole(w);
}

bool panel_store_key(PictureWindow* w, MessageRecord* m) {
  if (m->code != MESSAGE_INPUT || (m->flags & MESSAGE_RELEASE)) return false;
  KeyPayload* k = key_payload(m);
  if (k->key_code == kKeyNone || k->key_code == kKeyMouseButton || k->key_code == kKeyWheel) return false;
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  const uint32_t action = keymap_lookup(input, kPaintContext);
  if (!action) return false;
  if (tool_page_action(w, action, m->flags)) {
    k->key_code = kKeyNone;
    return true;
  }
  const char* const names[] = {"paint_capture", "paint_next", "paint_capture_clear", "paint_next_clear"};
  int32_t which = kKeyNoStore;
  for (int32_t i = 0; i < 4; ++i)
    if (action == action_by_name(names[i])) which = i;
  if (which == kKeyNoStore) return false;
  k->key_code = kKeyNone;
  if (m->flags & kIgnoredKey) return true;
  if (which == kKeyCapture || which == kKeyCaptureClear) store_key(w, which == kKeyCaptureClear);
  else next_key(w, which == kKeyNextClear, m->flags);
  return true;
}
