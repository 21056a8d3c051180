// The Paint variant's edit keys, its notices from the level window, the selection outline timer
// and the idle pass.
#include "windows/picture/panel_events.h"

#include <algorithm>

#include "capture/picture_item_render.h"
#include "capture/canvas_load.h"
#include "capture/item_switch.h"
#include "capture/picture_references.h"
#include "capture/picture_view_overlays.h"
#include "capture/selection_masks.h"
#include "capture/sublayers.h"
#include "display/draw_target.h"
#include "files/message_request.h"
#include "foundation/key_map.h"
#include "foundation/number_text.h"
#include "gui/framebuffer_view.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_load_steps.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picker.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr uint32_t kFillRects = kInputFillKept | kInputRepeatRect;
constexpr uint32_t kFlashShown = 0x2000, kFlashFirstTick = 0x4000;  // the canvas view's store flash
constexpr int64_t kOutlinePeriod = 256;
constexpr uint32_t kMorphLookBoth = 0xF6, kMorphLookPicture = 0xFE;
constexpr uint32_t kCheckReported = 0x10000;  // a check box's value report (not a redraw request)
constexpr int32_t kPickSlot = kPickToolPress, kPickTarget = kPickTargetColour;
constexpr uint32_t kNoPictureText = 0x100060;
constexpr int32_t kPolledList = 2;  // the window list of the windows asking for idle polls

PictureWindowState& state_of(PictureWindow* w) { return w->state; }

bool pressed_without_pan(const PictureWindow* w) {
  return (w->state.flags & (kInputPressed | kInputPan)) == kInputPressed;
}

void show(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

void poll(PictureWindow* w) {
  w->state.flags &= ~kDisplayEnclosePass;
  if (w->level) level_window_poll_start(w->level);
}

// The outline's canvas drawing: the canvas composed again at the next idle pass.
void canvas_redraw(PictureWindow* w) {
  canvas_stale_whole(w->input);
  canvas_refresh(w, kRefreshRequest);
}

// "Select": the chosen way (or the alternate click of the plain button) becomes the mask
// builder mode kept for the select-and-fill codes, and the selection is made with it.
void select_by_choice(PictureWindow* w, const MessageRecord* m, uint32_t entry) {
  static const int32_t kPlain[6] = {0, 0, 1, 9, 17, 4};
  static const int32_t kAlternate[6] = {0, 2, 3, 3, 19, 4};
  const uint32_t choice = std::min<uint32_t>(entry, 5);
  const uint32_t bound = keymap_lookup_buttons(m->flags, 0);
  int32_t alternate = 0;
  for (int32_t i = 1; i <= 3 && !alternate; ++i) {
    const char* names[3] = {"alt_menu1", "alt_menu2", "alt_menu3"};
    if (bound && bound == action_by_name(names[i - 1])) alternate = i;
  }
  const int32_t mode = choice == 0 ? alternate : alternate ? kAlternate[choice] : kPlain[choice];
  PictureWindowState& s = state_of(w);
  w->input.region_select_mode = uint8_t((w->input.region_select_mode & 0x80u) | (uint32_t(mode) & 0x1Fu));
  const SelectSettings settings{0, int32_t(w->panel.unfocus.value.position), (w->panel.hard_edge.value.choice & 1) != 0};
  if (fill_mask_prepare(&s, uint32_t(mode) & 0x1Fu, settings) != STATUS_OK) return;
  selection_operation(&s, s.combine_mode);
  canvas_ensure(&s);
  canvas_redraw(w);
}

// "Fill": the chosen region operation, or fill (erase with the alternate click) for the button.
void region_fill_by_choice(PictureWindow* w, const MessageRecord* m, uint32_t entry) {
  PictureWindowState& s = state_of(w);
  if (!s.current_item_id && !s.item_record) {
    message_show_once(kNoPictureText, &s.messages, w->level ? &w->level->window : nullptr);
    return;
  }
  if (s.flags & kPictureFlagBatch) return;
  const uint32_t choice = std::min<uint32_t>(entry, 6);
  int32_t code = kOpFillRepeat + int32_t(choice);  // choices 1..6 are the codes 17..22
  if (choice == 0)
    code = keymap_lookup_buttons(m->flags, 0) == action_by_name("alt_menu1") ? kOpRegionErase : kOpRegionFill;
  w->input.operation_code = code;
  picture_operation_start(w);
}

// A floating selection (the selection mask in effect) or a lifted piece.
bool selection_exists(const PictureWindowState& s) {
  return (s.flags & kPictureFlagSelectionActive) || s.piece_mask;
}

void timer_halt(PictureWindow* w) {
  timer_stop(&w->outline_timer);
  w->state.flags &= ~kDisplayTimerRuns;
}

bool flash_shown(const PictureWindow* w) { return w->canvas_view.device.flags & kFlashShown; }

// Undo: takes back the item's last step, or runs the undo over a pending batch.
void undo(PictureWindow* w) {
  PictureWindowState& s = state_of(w);
  if (s.flags & kInputPressed) return;
  picture_flip_end(w);
  if (s.flags & kPictureFlagBatch) return;
  if (!picture_batch_pending(w)) {
    s.flags &= ~kFillRects;
    morph_button_look_set(w);
  }
  w->input.operation_code = kOpUndo;
  picture_operation_start(w);
}

// The selection part of clear: a floating selection is dropped, else a lifted piece.
void selection_clear(PictureWindow* w) {
  PictureWindowState& s = state_of(w);
  if (s.flags & kPictureFlagSelectionActive) selection_operation(&s, kSelectionClear);
  else if (s.piece_mask) selection_operation(&s, kSelectionDropFloating);
  else return;
  canvas_redraw(w);
}

void toggle_off(PictureWindow* w, PanelButton& b) {
  if (!(b.gadget.button_flags & BUTTON_ON) && !b.value.choice) return;
  b.gadget.button_flags &= ~BUTTON_ON;
  b.value.choice = 0;
  show(w, &b.gadget.gadget);
}

void clear(PictureWindow* w) {
  PictureWindowState& s = state_of(w);
  SidePanel* p = &w->panel;
  s.flags &= ~kInputRepeatRect;
  if (s.tool_page == kToolMask || s.tool_page == kToolFill) {
    toggle_off(w, p->move);
    toggle_off(w, p->morph);
    morph_button_look_set(w);
    if (s.tool_page == kToolFill && (p->closure.gadget.gadget.flags & GADGET_INACTIVE_LOOK)) {
      p->closure.gadget.gadget.flags &= ~GADGET_INACTIVE_LOOK;
      show(w, &p->closure.gadget.gadget);
    }
  }
  std::fill(s.seed_colours, s.seed_colours + 8, 0xFFFFu);
  selection_clear(w);
}

void invert(PictureWindow* w) {
  if (pressed_without_pan(w)) return;
  selection_operation(&w->state, kSelectionInvert);
  canvas_redraw(w);
}

// The pointer of a key message in picture pixels: false when it is outside the canvas.
bool pointer_on_canvas(PictureWindow* w, const MessageRecord* m, int32_t* point) {
  ViewPoint v{};
  v.x = m->x;
  v.y = m->y;
  const Status status = view_to_picture_fine(&w->state, &v);
  point[0] = v.picture_x;
  point[1] = v.picture_y;
  return (m->flags & MESSAGE_POSITION) && status == STATUS_OK;
}

// set_pivot and set_alt_pivot move the pivot to the pointer; outside the canvas they remove it.
void pivot_set(PictureWindow* w, const MessageRecord* m, bool alternative) {
  if (pressed_without_pan(w)) return;
  PictureWindowState& s = state_of(w);
  int32_t point[2];
  if (pointer_on_canvas(w, m, point)) {
    if (s.pivot_x[1] == point[0] && s.pivot_y[1] == point[1]) return;
    s.pivot_x[1] = point[0];
    s.pivot_y[1] = point[1];
    s.free_scaling[1] = alternative ? 1 : 0;
  } else {
    if (s.pivot_x[1] < 0) return;
    s.pivot_x[1] = -1;
  }
  poll(w);
}

void pivot_clear(PictureWindow* w) {
  if (w->state.pivot_x[1] < 0) return;
  w->state.pivot_x[1] = -1;
  poll(w);
}

bool inside_window(const PictureWindow* w, const MessageRecord* m) {
  const WindowRecord& win = w->level->window;
  return (m->flags & MESSAGE_POSITION) && m->x >= 0 && m->y >= 0 && m->x < win.width && m->y < win.height;
}

// The colour under the pointer into the current slot or the target: over the model sheet view
// on its page (picked from the sheet as rendered), else from the picture or the gadget under it.
void pick(PictureWindow* w, const MessageRecord* m, int32_t mode) {
  if (pressed_without_pan(w) || !inside_window(w, m)) return;
  w->picker.pointer[0] = m->x;
  w->picker.pointer[1] = m->y;
  int32_t point[2];
  if (w->panel_page == kPageModelSheet && w->model_sheet.sheet && model_sheet_point(w, m->x, m->y, point)) {
    picker_pick_at(w, point[0], point[1], mode == kPickSlot ? kPickRendered : mode, true);
    return;
  }
  if (!pointer_on_canvas(w, m, point)) point[0] = point[1] = -1;
  picker_pick_at(w, point[0], point[1], mode, false);
}

// The common part of following the strip: the new item is loaded at the next idle pass.
void strip_follow(PictureWindow* w, bool released) {
  PictureWindowState& s = state_of(w);
  s.flags &= ~kFillRects;
  morph_button_look_set(w);
  if (w->panel_page == kPageModelSheet && (!(s.flags & kDisplayRefreshDue) || released))
    model_sheet_resolve(w, 3);
  // The onion skin and the references named relative to the drawing follow the item the strip
  // now shows; the canvas takes that item only at the next idle pass, so the item is taken from
  // the level window here (the references' base is the level window's item name).
  s.level_item_id = w->level->current_item;
  picture_references_resolve(&s, kResolveRelative);
  s.flags |= kDisplayRefreshDue;
  level_window_colour_sync(w, 3);
}

// The scene's palettes changed: the lists and the slots' palette colours are read again.
void palettes_changed(PictureWindow* w) {
  PictureWindowState& s = state_of(w);
  SidePanel* p = &w->panel;
  sublayer_list_build(&s);
  sublayer_list_refresh(&s, 0);
  if (w->panel_page == kPageModelSheet) model_sheet_render(w);
  // The colour tables were made from the palettes as they were.
  palette_tables_drop(&s);
  palette_tables_ensure(&s);
  w->shader_view.palette_colours = static_cast<const ColourPageTable*>(s.palette_tables);
  // During a coupled pick's own palette write the target slot holds the picked colour for it.
  const int32_t slots = (w->level->flags & kLevelCouplingWrite) ? kPenSlots : 5;
  for (int32_t slot = 0; slot < slots; ++slot) {
    const uint32_t word = s.colour_slots[slot];
    // Only palette references are read again: a direct colour bound by coupling keeps its bond.
    const bool reference = word >= 0x10000 && word <= 0xFFFFFF;
    const bool linked = slot < kPenSlots ? p->slot_palette[slot] && reference : reference;
    if (!linked) continue;
    if (!s.palette_tables) break;
    s.resolved_colours[slot] = pen_colour_resolve(w, slot, word, slot == w->pen_page ? 2 : 0);
    show(w, slot < kPenSlots ? &p->pens[slot].gadget.gadget : &p->target.gadget.gadget);
  }
}

// "Checkered background": the backlight can only be set over paper.
void checkerboard_changed(PictureWindow* w) {
  const bool checkered = w->top.checkerboard_value.choice & 1;
  for (GadgetRecord* g : {&w->panel.backlight.gadget.gadget, &w->panel.backlight_label.gadget.gadget}) {
    if (bool(g->flags & GADGET_INACTIVE_LOOK) == checkered) continue;
    g->flags ^= GADGET_INACTIVE_LOOK;
    show(w, g);
  }
}

// The name field's number goes one up and the field is redrawn. In exposure-sheet mode the
// renumbering steps it while it moves the following items of the container up to make room, so
// the name is stepped once and never lands on a moved item.
void name_number_step(PictureWindow* w) {
  LevelWindow* l = w->level;
  if (w->top.sheet_mode_value.choice & 1) {
    sheet_items_renumber(l);
  } else {
    text_number_step(l->item_name, 1, int32_t(kLevelTextBytes), 0, 0, 0);
    input_update(&l->item_input);
  }
}

// The name field entered or confirmed: the canvas is stored into the named item.
void name_store(PictureWindow* w) {
  if (w->state.flags & kPictureFlagBatch) return;
  w->input.operation_code = kOpStoreReload;
  w->input.store_mode = 0;
  w->input.store_argument = -1;
  const bool batch = picture_batch_pending(w);
  picture_operation_start(w);
  if (!batch) picture_item_switch(&w->state, 2);
}

// A batch's next picture, or the end of the batch when its list is used up.
bool batch_step(PictureWindow* w) {
  PictureWindowState& s = state_of(w);
  LevelWindow* l = w->level;
  if (level_window_next_pending_item(l) == STATUS_OK) {
    panel_coupling_off(w);
    s.flags &= ~kDisplayEnclosePass;
    picture_item_switch(&s, 1);
    if (w->panel_page == kPageModelSheet) model_sheet_resolve(w, 2);
    picture_references_resolve(&s, kResolveRelative);
    picture_load_to_canvas(&s, kCanvasLoadNoEnsure);
    palette_select(w, nullptr, 0);
    s.flags |= kDisplayEnclosePass;
    picture_operation_finish(w);
    return true;
  }
  if (level_window_selection_collapse(l) != STATUS_OK) show(w, &l->item_strip.gadget);
  // The level window goes on from the last picture the batch processed.
  l->current_item = ObjectId(s.current_item_id);
  l->anchor_item = l->current_item;
  w->input.marker_press = -1;
  if (w->progress_window) message_window_close(w->progress_window, 0);
  w->progress_window = nullptr;
  display_bell();
  picture_handle_list_free(&s);
  s.flags &= ~kPictureFlagBatch;
  picture_batch_buttons_dim(w, false);
  if (w->input.operation_code == kOpStoreReload) picture_item_switch(&s, 2);
  else s.flags |= kDisplayEnclosePass;
  return false;
}

// The item the level window shows, for the item switch.
uint32_t level_item(PictureWindowState* s) {
  auto* l = static_cast<LevelWindow*>(s->level_window);
  if (!l) return 0;
  return (s->flags & kPictureFlagBatch) ? l->anchor_item : l->current_item;
}

void outline_restart(PictureWindowState* s) {
  auto* l = static_cast<LevelWindow*>(s->level_window);
  if (PictureWindow* w = l ? picture_window_of(l) : nullptr) outline_timer_start(w);
}

}  // namespace

void panel_coupling_off(PictureWindow* w) {
  if (!(w->state.flags & kDisplayCoupling)) return;
  w->state.flags &= ~kDisplayCoupling;
  w->panel.coupling.value.choice = 0;
  show(w, &w->panel.coupling.gadget.gadget);
}


void picture_flip_end(PictureWindow* w) {
  if (!w->flip_item) return;
  picture_flip_end(&w->state);
  w->flip_item = 0;
  picture_info_line(w);
  poll(w);
}

void morph_button_look_set(PictureWindow* w) {
  const bool both = w->state.current_item_id && (w->state.flags & kPictureFlagSelectionActive);
  w->panel.morph.gadget.disabled_entries = both ? kMorphLookBoth : kMorphLookPicture;
}

void outline_timer_start(PictureWindow* w) {
  timer_stop(&w->outline_timer);
  timer_init(&w->outline_timer, &w->level->window, nullptr, kOutlinePeriod);
  timer_start(&w->outline_timer);
  w->state.flags |= kDisplayTimerRuns;
}

void shadow_mode_apply(PictureWindow* w, uint32_t sync) {
  SidePanel* p = &w->panel;
  const uint32_t mode = p->shadow.value.choice;
  for (PanelButton& pen : p->pens) show(w, &pen.gadget.gadget);
  show(w, &p->target.gadget.gadget);
  ItemListBinding& record = w->level->strip_binding;
  if (mode & 1) record.flags |= kBindingTintLayer;
  else record.flags &= ~kBindingTintLayer;
  // Signal colours show where the pen colours are used, fake colours the palette positions.
  w->state.layer_view_mode = mode == 1 ? 1 : mode == 2 ? 2 : 0;
  level_window_colour_sync(w, sync);
}

bool panel_edit_action(PictureWindow* w, MessageRecord* m, uint32_t action) {
  if (!action) return false;
  if (action == action_by_name("undo")) undo(w);
  else if (action == action_by_name("clear")) clear(w);
  else if (action == action_by_name("paint_region_clear")) selection_clear(w);
  else if (action == action_by_name("invert") || action == action_by_name("paint_region_invert")) invert(w);
  else if (action == action_by_name("set_pivot")) pivot_set(w, m, false);
  else if (action == action_by_name("set_alt_pivot")) pivot_set(w, m, true);
  else if (action == action_by_name("clear_pivot")) pivot_clear(w);
  else if (action == action_by_name("paint_pick_color")) pick(w, m, kPickSlot);
  else if (action == action_by_name("paint_pick_target")) pick(w, m, kPickTarget);
  else return false;
  return true;
}

bool panel_notice(PictureWindow* w, MessageRecord* m, uint32_t code) {
  PictureWindowState& s = state_of(w);
  // The choice buttons answer the entry chosen (0 for a plain click) instead of their code.
  const void* source = payload_pointer(m, 8);
  if (source == &w->panel.select.value) {
    select_by_choice(w, m, code);
    return true;
  }
  if (source == &w->panel.region_fill.value) {
    region_fill_by_choice(w, m, code);
    return true;
  }
  switch (code) {
    case kLevelItemChanged:
      if (!(s.flags & kPictureFlagBatch) && !picture_batch_pending(w)) panel_coupling_off(w);
      strip_follow(w, m->flags & MESSAGE_RELEASE);
      return true;
    case kLevelPalettesChanged:
      palettes_changed(w);
      strip_follow(w, m->flags & MESSAGE_RELEASE);
      return true;
    case kLevelNameConfirmed:
      // A new name typed over the current picture's own name stores under the next number.
      if (!w->level->pending_list && int32_t(s.current_item_id) < 0 &&
          name_field_picture_id(w->level) == s.current_item_id)
        name_number_step(w);
      name_store(w);
      return true;
    case kLevelItemOpened:
      name_store(w);
      return true;
    case kLevelNameEntered:
      if (w->panel_page == kPageModelSheet) model_sheet_resolve(w, 3);
      if (picture_references_resolve(&s, kResolveRelative) != STATUS_OK) canvas_refresh(w, kRefreshRequest);
      return true;
    case kTopCheckerboard:
      checkerboard_changed(w);
      return false;
    case kPanelUndo:
      undo(w);
      return true;
    case kPanelShadow:
      shadow_mode_apply(w, (m->flags & kCheckReported) ? 3 : 1);
      return true;
    default:
      return false;
  }
}

void panel_timer_tick(PictureWindow* w, bool last) {
  PictureWindowState& s = state_of(w);
  uint32_t& view_flags = w->canvas_view.device.flags;
  if (view_flags & kFlashShown) {
    if (view_flags & kFlashFirstTick) {
      view_flags &= ~kFlashFirstTick;
    } else {
      view_flags &= ~kFlashShown;
      timer_halt(w);
      if (selection_exists(s)) outline_timer_start(w);
    }
    view_refresh(&w->canvas_view);
    return;
  }
  if (!selection_exists(s)) {
    timer_halt(w);
    return;
  }
  if (last || pressed_without_pan(w)) return;
  // A polled window redraws the outline on the idle pass the tick stands in for.
  if (w->level && w->level->window.list_kind == kPolledList) {
    panel_idle_pass(w);
    return;
  }
  timer_stop(&w->outline_timer);
  canvas_redraw(w);
  timer_start(&w->outline_timer);
}

void panel_idle_pass(PictureWindow* w) {
  PictureWindowState& s = state_of(w);
  LevelWindow* l = w->level;
  if (l->content_busy || canvas_load_steps_running(w)) return;
  // A batch goes on with its next picture once a save of the scene has ended.
  if ((s.flags & kPictureFlagBatch) && (picture_scene_being_saved(w) || batch_step(w))) return;
  if ((s.flags & kDisplayTimerRuns) && !flash_shown(w) && !selection_exists(s)) timer_halt(w);
  // A morph drag (its step on the idle poll is the morph pointer's) leaves the canvas to it.
  const bool morphing = (s.flags & kInputHandedOff) != 0;
  if (w->model_sheet.stale) {
    if (w->panel_page == kPageModelSheet) {
      model_sheet_render(w);
      view_refresh(&w->panel.model_view);
    }
    w->model_sheet.stale = false;
  }
  if (s.flags & kDisplayEnclosePass) {
    if (!morphing) painting_idle(w);
    canvas_refresh(w, kRefreshPoll);
  } else {
    const bool switched = s.flags & kDisplayRefreshDue;
    if (switched) {
      s.flags &= ~kDisplayRefreshDue;
      picture_item_switch(&s, 0);
    }
    // The first load of another item waits for its big sublayers, decoded in steps; once they are
    // done, the load takes them.
    if (s.current_item_id != w->canvas_item && !w->load_steps && canvas_load_steps_begin(w)) return;
    const bool decoded_ahead = w->load_steps != nullptr;
    const bool other_item = s.current_item_id != w->canvas_item;
    const Rect& rows = w->input.stroke_damage;
    if (!switched && pressed_without_pan(w) && w->input.canvas_stale && rows.y1 < rows.y2) {
      // A stroke runs: only its rows are composed again.
      painting_idle(w);
      picture_info_line(w);
    } else {
      w->input.canvas_stale = false;
      w->input.stroke_damage = {0, 0, 0, 0};
      if (decoded_ahead) canvas_load_steps_place(w);
      picture_load_to_canvas(&s, kCanvasLoadNoEnsure | (pressed_without_pan(w) ? kCanvasLoadInfoLine : 0));
      w->canvas_item = s.current_item_id;
      canvas_load_steps_taken(w);
      canvas_refresh(w, kRefreshRequest);
    }
    // After a load from decodes made in steps the view is composed on the next poll, so that
    // input is answered in between.
    if (!decoded_ahead) canvas_refresh(w, kRefreshPoll);
    // Another item lists other palettes: the current one is chosen again among them.
    if (switched || other_item) palette_select(w, nullptr, 0);
    s.flags |= kDisplayEnclosePass;
  }
  if (pressed_without_pan(w) && !morphing) shape_rubber_band_step(w, 0, nullptr);
  if (!flash_shown(w) && (s.flags & kPictureFlagSelectionActive) && !(s.flags & kDisplayTimerRuns))
    outline_timer_start(w);
}

void panel_events_install() {
  selection_hooks()->timer_restart = outline_restart;
  ItemSwitchHooks* h = item_switch_hooks();
  h->cell_object = level_item;
}
