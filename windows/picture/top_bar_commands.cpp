// The top bar's dispatcher, shared by both variants' hooks: the exposure-sheet mode, the Over and
// Under references with their names, the onion skin with its menus, the placement toggles and
// the view's own controls. Its answer tells the hook whether the canvas is to be composed again.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "capture/display_panels.h"
#include "capture/item_switch.h"
#include "capture/picture_panel.h"
#include "capture/picture_references.h"
#include "scene/object_paths.h"
#include "foundation/key_map.h"
#include "gui/check_box.h"
#include "gui/gadget_services.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/sheet_link.h"
#include "windows/picture/top_bar.h"
#include "windows/picture/value_popup.h"

namespace {

constexpr Status kCompose = 41487;
// "Warning! Both the name of the cursor's level and the name of its content are used ..."
constexpr uint32_t kTextLevelNameNotUnique = 0x1001D2;

uint32_t mode_of(const GadgetValue& v) { return v.choice & 3; }

// The name of an empty reference that was switched on: the level window's name, or outside the
// Record variant the current item's name.
void current_name_fill(PictureWindow* w, char* name) {
  LevelWindow* l = w->level;
  if (l->item_name[0]) {
    std::strncpy(name, l->item_name, kReferenceNameBytes - 1);
  } else if (w->picture_window_variant != kVariantRecord && l->scene && l->current_item) {
    if (ObjectSlot* slot = object_slot_find(l->scene, l->current_item); slot && slot->node.name)
      std::strncpy(name, slot->node.name, kReferenceNameBytes - 1);
  }
  name[kReferenceNameBytes - 1] = 0;
}

// The reference gadgets' enabled state from the modes; a changed gadget is drawn again.
void references_dim(PictureWindow* w) {
  TopBar* b = &w->top;
  GadgetRecord* all[] = {&b->over_name.gadget,     &b->plus[0].gadget,      &b->under_name.gadget,
                         &b->plus[1].gadget,       &b->mix_level.gadget,    &b->plus[2].gadget,
                         &b->onion_before.gadget,  &b->onion_current.gadget, &b->onion_after.gadget,
                         &b->plus[3].gadget,       &b->onion_level.gadget};
  uint64_t before[std::size(all)];
  for (size_t i = 0; i < std::size(all); ++i) before[i] = all[i]->flags;
  top_bar_dim(b);
  for (size_t i = 0; i < std::size(all); ++i)
    if (all[i]->flags != before[i] && all[i]->window && (all[i]->flags & GADGET_ACTIVE)) gadget_draw(all[i]);
}

// A menu request of a reference box opens its modes, once; true when the message was one.
bool box_menu(PictureWindow* w, CheckBoxGadget* box, MessageRecord* m) {
  if (!(box->check_flags & CHECK_MENU_REQUESTED)) return false;
  box->check_flags &= ~CHECK_MENU_REQUESTED;
  if (!(box->check_flags & CHECK_MENU_SERVED) && m && value_popup_open(w, m) == STATUS_OK)
    box->check_flags |= CHECK_MENU_SERVED;
  return true;
}

Status reference_mode(PictureWindow* w, int32_t which) {
  PictureReference& ref = w->state.references[which];
  const uint32_t mode = mode_of(which == 0 ? w->top.over_value : w->top.under_value);
  Status result = STATUS_OK;
  if (!ref.name[0] && mode != 0) {
    current_name_fill(w, ref.name);
    InputGadget* field = which == 0 ? &w->top.over_name : &w->top.under_name;
    if (field->gadget.window) input_update(field);
    result = picture_references_resolve(&w->state, which == 0 ? kResolveOver : kResolveUnder);
  }
  if (ref.id) result = kCompose;
  references_dim(w);
  return result;
}

void onion_state(PictureWindow* w) {
  TopBar* b = &w->top;
  PictureWindowState* s = &w->state;
  s->onion_switch = uint8_t(mode_of(b->onion_value));
  s->onion_before = uint8_t(std::min<uint32_t>(b->before_value.choice, 3));
  s->onion_after = uint8_t(std::min<uint32_t>(b->after_value.choice, 3));
  s->onion_current = (b->onion_current.button_flags & BUTTON_ON) ? 1 : 0;
}

bool onion_layers_on(const PictureWindow* w) {
  const PictureWindowState& s = w->state;
  return s.onion_before || s.onion_after || s.onion_current;
}

// A menu toggle lit exactly while its count is not 0.
void count_toggle(ButtonGadget* b, uint32_t count) {
  const uint64_t before = b->button_flags;
  if (count) b->button_flags |= BUTTON_ON;
  else b->button_flags &= ~BUTTON_ON;
  if (before != b->button_flags && b->gadget.window) button_update(b);
}

// The placement toggles' mouse buttons are read in the contexts of "drag_only" and
// "pic_clear_offset".
constexpr uint32_t kPlacementButtons = 0x102000;

// Every placement toggle but `keep` goes out.
void placement_others_unlight(PictureWindow* w, int32_t keep) {
  ButtonGadget* plus = w->top.plus;
  for (int32_t i = 0; i < kPlusButtons; ++i) {
    if (i == keep || !(plus[i].button_flags & BUTTON_ON)) continue;
    plus[i].button_flags &= ~BUTTON_ON;
    if (plus[i].gadget.window) button_update(&plus[i]);
  }
}

// A press on placement toggle `index` (Over, Under, onion before, onion after). The button
// bound to "drag_only" only puts out the other toggles, the one bound to "pic_clear_offset"
// puts the reference back in its place; any other button switches the toggle, at most one
// being lit.
Status placement_press(PictureWindow* w, int32_t index, const MessageRecord* m) {
  TopBar* b = &w->top;
  PictureWindowState* s = &w->state;
  const GadgetValue& mode = index == 0 ? b->over_value : index == 1 ? b->under_value : b->onion_value;
  const bool on = mode_of(mode) != 0;
  const uint32_t button = m ? keymap_lookup_buttons(m->flags, kPlacementButtons) : 0;
  if (button && button == action_by_name("drag_only")) {
    if (on) placement_others_unlight(w, index);
    return STATUS_OK;
  }
  if (button && button == action_by_name("pic_clear_offset")) {
    LayerPlacement& p = s->layer_placements[index];
    const LayerPlacement& n = kLayerPlacementIdentity;
    if (!on || (p.x == n.x && p.y == n.y && p.r == n.r && p.s == n.s)) return STATUS_OK;
    p = n;
    if (index < 2) {
      if (s->references[index].id && s->stereo_mode == index + 1) {
        s->flags &= ~kDisplayEnclosePass;
        level_window_poll_start(w->level);
      }
    } else if ((index == 2 ? s->onion_before : s->onion_after) != 0) {
      w->onion_cache.built = false;
    }
    return kCompose;
  }
  ButtonGadget& toggle = b->plus[index];
  toggle.button_flags ^= BUTTON_ON;
  if (toggle.button_flags & BUTTON_ON) placement_others_unlight(w, index);
  if (toggle.gadget.window) button_update(&toggle);
  return STATUS_OK;
}

Status sheet_mode(PictureWindow* w) {
  LevelWindow* l = w->level;
  PictureWindowState* s = &w->state;
  s->xsheet_mode = w->top.sheet_mode_value.choice & 1;
  w->xsheet_cursor_seen = -2;
  Status result = xsheet_cursor_follow(w);
  if (picture_references_resolve(s, kResolveOnion) != STATUS_OK) result = kCompose;
  if (w->picture_window_variant == kVariantRecord && result != STATUS_OK && (s->flags & kDisplayItemSource)) {
    canvas_refresh(w, kRefreshFrameSize);
    if (!(s->flags & kDisplayCapturePending)) s->flags &= ~kDisplayRedrawPending;
  }
  if (w->picture_window_variant == kVariantNone) return result;
  l->flags |= kLevelKeepPanel;
  level_window_layout(l);
  l->flags &= ~kLevelKeepPanel;
  return STATUS_OK;
}

// "Remove rule": a rule becomes the plain path it names. A link rule ("////" and a level) takes
// the item under the exposure-sheet cursor, or nothing; any other rule is resolved against the
// name field's name, or the current item's.
void rule_remove(PictureWindow* w, char* name) {
  LevelWindow* l = w->level;
  char out[kReferenceNameBytes] = {};
  if (std::strncmp(name, "////", 4) == 0) {
    SheetPaneQueries* pane = sheet_pane_queries();
    int32_t row = 0;
    const uint32_t item = pane->cursor_item && l->scene ? pane->cursor_item(l, &row) : 0;
    ObjectSlot* slot = item ? object_slot_find(l->scene, item) : nullptr;
    if (slot) {
      PathContext context = path_context_root(l->scene);
      char path[1024] = {};
      if (object_path_build(&context, slot, path) == STATUS_OK) std::strncpy(out, path, kReferenceNameBytes - 1);
    }
  } else {
    char base[kReferenceNameBytes] = {};
    current_name_fill(w, base);
    char resolved[1024] = {};
    path_resolve_relative(base, name, resolved, &w->live.rate.timelapse_counter);
    std::strncpy(out, resolved, kReferenceNameBytes - 1);
  }
  std::memcpy(name, out, kReferenceNameBytes);
}

// "Encode to a rule": the name rewritten relative to the level window's name (or, outside the
// Record variant and without one, the current item's full path).
void rule_encode(PictureWindow* w, char* name) {
  LevelWindow* l = w->level;
  if (!l->scene) return;
  PathContext context = path_context_root(l->scene);
  char base[1024] = {};
  std::strncpy(base, l->item_name, kLevelTextBytes - 1);
  if (!base[0] && w->picture_window_variant != kVariantRecord && l->current_item) {
    if (ObjectSlot* slot = object_slot_find(l->scene, l->current_item)) {
      if (object_path_build(&context, slot, base) != STATUS_OK && slot->node.name)
        std::strncpy(base, slot->node.name, sizeof base - 1);
    }
  }
  char path[1024] = {};
  std::strncpy(path, name, kReferenceNameBytes - 1);
  path_make_relative(path, base, &context);
  std::strncpy(name, path, kReferenceNameBytes - 1);
  name[kReferenceNameBytes - 1] = 0;
}

// A chosen entry of a name field's menu (5 and on; the edit entries are the field's own).
Status name_menu(PictureWindow* w, int32_t which, uint32_t index) {
  LevelWindow* l = w->level;
  PictureReference& ref = w->state.references[which];
  char* name = ref.name;
  switch (index) {
    case 5:
      name[0] = 0;
      current_name_fill(w, name);
      break;
    case 7: {
      name[0] = 0;
      SheetPaneQueries* pane = sheet_pane_queries();
      ColumnEntry* level = pane->cursor_level ? pane->cursor_level(l) : nullptr;
      if (level && !reference_follow_rule(level, name)) record_notice_id(w, kTextLevelNameNotUnique);
      recent_name_add(&w->state, name);
      break;
    }
    case 6:
      if (std::strncmp(name, "//", 2) == 0) return STATUS_OK;
      rule_encode(w, name);
      break;
    case 8:
      if (std::strncmp(name, "//", 2) != 0) return STATUS_OK;
      rule_remove(w, name);
      recent_name_add(&w->state, name);
      break;
    case 9:
      // "Add to mask" (Record) or "Set as fill pattern" (Paint), for a resolved reference only.
      if (int32_t(ref.id) >= 0) return STATUS_OK;
      if (w->picture_window_variant == kVariantRecord) {
        reference_to_mask(w, which + 1);
      } else {
        ref.sublayer = which == 0 ? w->over_sublayers : w->under_sublayers;
        reference_picture_load(&w->state, which == 0 ? kPatternFromOver : kPatternFromUnder);
        canvas_refresh(w, kRefreshRequest);
      }
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
  InputGadget* field = which == 0 ? &w->top.over_name : &w->top.under_name;
  if (field->gadget.window) input_update(field);
  return picture_references_resolve(&w->state, which == 0 ? kResolveOver : kResolveUnder);
}

Status name_field(PictureWindow* w, int32_t which) {
  InputGadget* field = which == 0 ? &w->top.over_name : &w->top.under_name;
  if (field->input_flags & INPUT_OWNER_ITEM) {
    field->input_flags &= ~INPUT_OWNER_ITEM;
    GadgetRecord* popup = w->level->window.popup_menu;
    const auto* value = popup ? static_cast<const GadgetValue*>(popup->value) : nullptr;
    return value ? name_menu(w, which, value->choice) : STATUS_OK;
  }
  return picture_references_resolve(&w->state, which == 0 ? kResolveOver : kResolveUnder);
}

DisplayPanels* panels_of(PictureWindow* w) {
  return w->picture_window_variant == kVariantPaint ? w->paint_panels : w->record.panels;
}

bool settings_open(PictureWindow* w) {
  DisplayPanels* o = panels_of(w);
  return o && o->display.built;
}

void lit_set(ButtonGadget* b, bool on) {
  const uint64_t before = b->button_flags;
  if (on) b->button_flags |= BUTTON_LIT;
  else b->button_flags &= ~BUTTON_LIT;
  if (before != b->button_flags && b->gadget.window && (b->gadget.flags & GADGET_ACTIVE)) button_update(b);
}

// The display settings take the window's present values before they are shown.
void settings_values_fill(PictureWindow* w, DisplayPanels* o) {
  const PictureWindowState& s = w->state;
  o->view.choice = w->view_mode;
  o->quality.choice = w->visual_quality;
  o->stereo.choice = uint32_t(std::clamp(s.stereo_mode, 0, 3));
  o->stereo_mode.choice = w->stereo_method;
  o->onion[0].choice = s.key_pictures_only ? 1 : 0;
  o->onion[1].choice = s.type_marked_only ? 1 : 0;
  o->onion[2].choice = w->onion_behind ? 1 : 0;
  o->onion[3].choice = mode_of(w->top.onion_value) != 2 ? 1 : 0;
  o->onion_switch = 2;
  for (uint32_t i = 0; i < 8; ++i) o->sublayers[i].choice = (w->onion_sublayers >> i) & 1;
  for (int32_t i = 0; i < kTintCount; ++i) o->tint_strength[i].position = w->tints.rows[i].hue.position;
  o->tints = &w->tints;
}

// The tint rows of the open window (label, toggle and slider of each, and the tint strip) are
// enabled exactly while "Tinted onion skin layers" is on.
void tint_rows_follow(PictureWindow* w) {
  DisplayPanels* o = panels_of(w);
  if (!settings_open(w)) return;
  DisplaySettingsPanel& d = o->display;
  const bool off = o->onion[3].choice == 0;
  GadgetRecord* rows[] = {&d.tint_labels[0].gadget,  &d.tint_labels[1].gadget,  &d.tint_labels[2].gadget,
                          &d.tint_labels[3].gadget,  &d.tint_toggles[0].gadget, &d.tint_toggles[1].gadget,
                          &d.tint_toggles[2].gadget, &d.tint_toggles[3].gadget, &d.tint_sliders[0].gadget,
                          &d.tint_sliders[1].gadget, &d.tint_sliders[2].gadget, &d.tint_sliders[3].gadget,
                          &d.tint_ramp.gadget};
  for (GadgetRecord* g : rows) {
    if (((g->flags & kPanelInactive) != 0) == off) continue;
    if (off) g->flags = (g->flags | kPanelInactive) & ~GADGET_TAKES_MESSAGES;
    else g->flags = (g->flags & ~kPanelInactive) | GADGET_TAKES_MESSAGES;
    if (g->window && (d.window.flags & WINDOW_OPEN)) gadget_draw(g);
  }
}

// "Tinted onion skin layers" follows the onion mode chosen on the top bar (1 on, 2 off).
void tinted_follow_mode(PictureWindow* w) {
  DisplayPanels* o = panels_of(w);
  const uint32_t mode = mode_of(w->top.onion_value);
  if (!settings_open(w) || (mode != 1 && mode != 2)) return;
  const uint32_t tinted = mode == 1 ? 1 : 0;
  if (o->onion[3].choice == tinted) return;
  o->onion[3].choice = tinted;
  CheckBoxGadget& box = o->display.onion_boxes[3];
  if (box.gadget.window) control_update(&box);
  tint_rows_follow(w);
}

// The tint rows of the display settings (ramp 132, swatches 133-136, hue sliders 137-140): the
// panel's sliders hold the hues the window keeps, the tint controls apply the click, and the
// colours go to the onion positions. 41487 when a tint changed while the onion is tinted.
Status tint_setting(PictureWindow* w, DisplayPanels* o, MessageRecord* m) {
  if (!m) return STATUS_OK;
  TintControls& t = w->tints;
  DisplaySettingsPanel& d = o->display;
  for (int32_t i = 0; i < kTintCount; ++i) t.rows[i].hue.position = std::min<uint32_t>(o->tint_strength[i].position, 255);
  // The message comes in the level window's coordinates.
  Rect ramp = d.tint_ramp.gadget.box.rect;
  if (w->level) {
    const int32_t dx = d.window.x - w->level->window.x, dy = d.window.y - w->level->window.y;
    ramp = Rect{ramp.x1 + dx, ramp.y1 + dy, ramp.x2 + dx, ramp.y2 + dy};
  }
  t.ramp.box.rect = ramp;
  t.frame_code = d.tint_ramp.face_code;
  t.onion_colours = int32_t(mode_of(w->top.onion_value));
  uint32_t before[kTintCount];
  for (int32_t i = 0; i < kTintCount; ++i) before[i] = t.colours[i][0];
  const Status answer = Status(tint_controls_event(&w->state, m));
  const bool shown = settings_open(w);
  for (int32_t i = 0; i < kTintCount; ++i) {
    RangeValue& v = o->tint_strength[i];
    if (v.position != t.rows[i].hue.position) {
      v.position = t.rows[i].hue.position;
      if (shown && d.tint_sliders[i].gadget.window) scroller_update(&d.tint_sliders[i]);
    }
    if (shown && before[i] != t.colours[i][0] && d.tint_toggles[i].gadget.window) gadget_draw(&d.tint_toggles[i].gadget);
  }
  onion_tints_update(w);
  if (answer) w->onion_cache.built = false;
  return answer;
}

// The codes of the "Display settings" window.
Status display_setting(PictureWindow* w, uint32_t code, MessageRecord* m) {
  DisplayPanels* o = panels_of(w);
  if (!o) return STATUS_OK;
  PictureWindowState* s = &w->state;
  TopBar* b = &w->top;
  const bool onion_on = mode_of(b->onion_value) != 0;
  switch (code) {
    case kDisplayView:
      w->view_mode = uint8_t(std::min<uint32_t>(o->view.choice, 6));
      w->capture.display_mode = w->view_mode;
      return kCompose;
    case kDisplayQuality:
      w->visual_quality = uint8_t(std::min<uint32_t>(o->quality.choice, 2));
      return kCompose;
    case kDisplayStereo: {
      s->stereo_mode = int32_t(std::min<uint32_t>(o->stereo.choice, 3));
      const bool on = s->stereo_mode != 0;
      lit_set(&b->display_settings, on);
      lit_set(&o->display.stereo_toggle, on);
      GadgetRecord& method = o->display.stereo_mode_menu.gadget;
      const bool was_enabled = !(method.flags & kPanelInactive);
      if (on) method.flags &= ~kPanelInactive;
      else method.flags |= kPanelInactive;
      if (was_enabled != on && method.window && (method.flags & GADGET_ACTIVE)) gadget_draw(&method);
      const bool eye_missing = (s->stereo_mode == 1 && !s->references[0].id) ||
                               (s->stereo_mode == 2 && !s->references[1].id);
      if (on && !was_enabled && eye_missing) return STATUS_OK;
      return kCompose;
    }
    case kDisplayStereoMode:
      w->stereo_method = uint8_t(std::min<uint32_t>(o->stereo_mode.choice, 6));
      return (s->stereo_mode == 3 || (s->stereo_mode == 1 && s->references[0].id) ||
              (s->stereo_mode == 2 && s->references[1].id))
                 ? kCompose
                 : STATUS_OK;
    case kDisplayKeysOnly:
    case kDisplayMarkedOnly:
      s->key_pictures_only = o->onion[0].choice ? 1 : 0;
      s->type_marked_only = o->onion[1].choice ? 1 : 0;
      return onion_on ? picture_references_resolve(s, kResolveOnion) : STATUS_OK;
    case kDisplayBehind:
      w->onion_behind = o->onion[2].choice ? 1 : 0;
      if (!onion_on || !onion_layers_on(w)) return STATUS_OK;
      w->onion_cache.built = false;
      return kCompose;
    case kDisplayTinted: {
      Status result = STATUS_OK;
      const uint32_t mode = mode_of(b->onion_value);
      const uint32_t wanted = o->onion[3].choice ? (mode == 2 ? 1 : mode) : (mode == 1 ? 2 : mode);
      if (onion_on && wanted != mode) {
        b->onion_value.choice = (b->onion_value.choice & ~3u) | wanted;
        if (b->onion.gadget.window) control_update(&b->onion);
        onion_state(w);
        if (onion_layers_on(w)) {
          w->onion_cache.built = false;
          result = kCompose;
        }
      }
      tint_rows_follow(w);
      return result;
    }
    default:
      break;
  }
  if (code >= kDisplayTintRamp && code < kDisplaySublayer) return tint_setting(w, o, m);
  if (code >= kDisplaySublayer && code < kDisplaySublayer + 8) {
    const uint32_t bit = 1u << (code - kDisplaySublayer);
    if (o->sublayers[code - kDisplaySublayer].choice) w->onion_sublayers |= uint8_t(bit);
    else w->onion_sublayers &= uint8_t(~bit);
    return onion_on ? kCompose : STATUS_OK;
  }
  return STATUS_OK;
}

// "Display settings": the window closed when open (its place remembered) and opened again.
void display_settings_toggle(PictureWindow* w) {
  DisplayPanels* o = panels_of(w);
  TopBar* b = &w->top;
  if (!o) {
    // No record to show them from (no memory when the variant was built).
    b->settings_value.choice = 0;
    b->display_settings.button_flags &= ~BUTTON_ON;
    button_update(&b->display_settings);
    return;
  }
  if (o->display.built) display_settings_release(&o->display, 0);
  settings_values_fill(w, o);
  display_settings_panel(o, 0);
}

}  // namespace

void onion_tints_update(PictureWindow* w) {
  tint_colours_update(&w->state, 0x0F);
  static constexpr int32_t kPositions[kTintCount][3] = {{2, 1, 0}, {10, 9, 8}, {4, 5, 6}, {12, 13, 14}};
  for (int32_t i = 0; i < kTintCount; ++i)
    for (int32_t k = 0; k < 3; ++k) w->onion_tints[kPositions[i][k]] = int32_t(w->tints.colours[i][k]);
}

bool reference_follow_rule(ColumnEntry* level, char* name) {
  char display[kFollowNameBytes];
  const bool unique = level_display_name(level, display, kFollowNameBytes) == STATUS_OK;
  std::memcpy(name, "////", 4);
  const size_t n = strnlen(display, kFollowNameBytes - 1);
  std::memcpy(name + 4, display, n);
  std::memcpy(name + 4 + n, "/0", 3);
  return unique;
}

Status top_bar_command(LevelWindow* l, uint32_t code, MessageRecord* m) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return 8;
  TopBar* b = &w->top;
  PictureWindowState* s = &w->state;
  switch (code) {
    case kTopSheetMode:
      return sheet_mode(w);
    case kTopOver:
      return box_menu(w, &b->over, m) ? STATUS_OK : reference_mode(w, 0);
    case kTopUnder:
      return box_menu(w, &b->under, m) ? STATUS_OK : reference_mode(w, 1);
    case kTopOverName:
      return name_field(w, 0);
    case kTopUnderName:
      return name_field(w, 1);
    case kTopOnion: {
      if (box_menu(w, &b->onion, m)) return STATUS_OK;
      onion_state(w);
      Status result = picture_references_resolve(s, kResolveOnion);
      if (onion_layers_on(w)) {
        w->onion_cache.built = false;
        result = kCompose;
      }
      tinted_follow_mode(w);
      references_dim(w);
      return result;
    }
    case kTopRecord:
      return picture_variant_switch(l, kVariantRecord);
    case kTopPaint:
      return picture_variant_switch(l, kVariantPaint);
    case kTopCheckerboard:
      if (b->checkerboard_value.choice & 1) s->flags |= 0x2000;
      else s->flags &= ~0x2000u;
      return kCompose;
    case kTopZoom:
      canvas_zoom_set(w, int32_t(b->zoom_value.position), nullptr);
      return STATUS_OK;
    case kTopAlignPixels:
      canvas_refresh(w, kRefreshScroll | kRefreshRequest);
      return STATUS_OK;
    case kTopViewScroller:
      // The scroller moved the visible part both ways: the scroll bars follow it.
      l->hscroll_value.position = b->scroller_value.x;
      l->vscroll_value.position = b->scroller_value.y;
      scroller_update(&l->content_hscroll);
      scroller_update(&l->content_vscroll);
      canvas_scroll_bars_changed(w);
      return STATUS_OK;
    case kTopOverPlus:
    case kTopUnderPlus:
    case kTopOnionPlus:
    case kTopOnionAfterPlus:
      return placement_press(w, code == kTopOverPlus ? 0 : code == kTopUnderPlus ? 1 : code == kTopOnionPlus ? 2 : 3, m);
    case kTopMixLevel:
      return ((mode_of(b->over_value) && s->references[0].id && s->stereo_mode != 1) ||
              (mode_of(b->under_value) && s->references[1].id && s->stereo_mode != 2))
                 ? kCompose
                 : STATUS_OK;
    case kTopOnionBefore:
    case kTopOnionAfter:
      onion_state(w);
      count_toggle(code == kTopOnionBefore ? &b->onion_before : &b->onion_after,
                   code == kTopOnionBefore ? b->before_value.choice : b->after_value.choice);
      return picture_references_resolve(s, kResolveOnion);
    case kTopOnionCurrent:
      b->onion_current.button_flags ^= BUTTON_ON;
      b->current_value.choice = (b->onion_current.button_flags & BUTTON_ON) ? 1 : 0;
      if (b->onion_current.gadget.window) button_update(&b->onion_current);
      onion_state(w);
      return picture_references_resolve(s, kResolveOnion);
    case kTopOnionLevel:
      if (mode_of(b->onion_value)) {
        w->onion_cache.built = false;
        level_window_poll_start(l);
        canvas_refresh(w, kRefreshRequest);
      }
      return STATUS_OK;
    case kTopDisplaySettings:
      display_settings_toggle(w);
      return STATUS_OK;
    default:
      return display_setting(w, code, m);
  }
}

namespace {

// Owner requests that move the exposure-sheet cursor: next and previous picture, next and
// previous frame.
constexpr uint8_t kOwnerNext = 32, kOwnerPrevious = 96, kOwnerNextFrame = 1, kOwnerPreviousFrame = 65;

// A check box of the bar switched by a key: its value set, the box drawn, its code dispatched.
Status box_key(LevelWindow* l, MessageRecord* m, CheckBoxGadget* box, GadgetValue* value, uint32_t choice,
               uint32_t code) {
  value->choice = choice;
  if (box->gadget.window) control_update(box);
  return top_bar_command(l, code, m);
}

}  // namespace

int32_t top_bar_key_action(LevelWindow* l, MessageRecord* m, uint32_t action) {
  PictureWindow* w = picture_window_of(l);
  if (!w || !action) return -1;
  TopBar* b = &w->top;
  const uint32_t step_actions[] = {action_by_name("pic_next"), action_by_name("pic_prev"),
                                   action_by_name("pic_next_frame"), action_by_name("pic_prev_frame"),
                                   action_by_name("pic_list_next"), action_by_name("pic_list_prev")};
  for (int32_t i = 0; i < 6; ++i) {
    if (action != step_actions[i]) continue;
    const uint8_t requests[] = {kOwnerNext, kOwnerPrevious, kOwnerNextFrame, kOwnerPreviousFrame};
    if (i < 4 && (b->sheet_mode_value.choice & 1) && l->xsheet_callback) {
      l->xsheet_callback(l, 0, requests[i]);
      m->code = 0;
      return STATUS_OK;
    }
    // Without the exposure sheet the picture steps go through the item list.
    level_strip_item_step(l, m, (i & 1) ? -1 : 1);
    return STATUS_OK;
  }
  CheckBoxGadget* boxes[] = {&b->over, &b->under, &b->onion};
  GadgetValue* values[] = {&b->over_value, &b->under_value, &b->onion_value};
  const uint32_t codes[] = {kTopOver, kTopUnder, kTopOnion};
  const uint32_t toggles[] = {action_by_name("pic_over_toggle"), action_by_name("pic_under_toggle"),
                              action_by_name("pic_onion_toggle")};
  for (int32_t i = 0; i < 3; ++i) {
    if (action != toggles[i]) continue;
    // Off keeps the mode it had; on brings back the one kept (each reference its own).
    uint32_t choice = mode_of(*values[i]);
    if (choice) {
      w->reference_memory[i] = uint8_t(choice);
      choice = 0;
    } else {
      choice = w->reference_memory[i] ? w->reference_memory[i] : 1;
    }
    m->code = 0;
    return box_key(l, m, boxes[i], values[i], choice, codes[i]);
  }
  if (action == action_by_name("xsheet_mode")) {
    m->code = 0;
    return box_key(l, m, &b->sheet_mode, &b->sheet_mode_value, (b->sheet_mode_value.choice & 1) ^ 1, kTopSheetMode);
  }
  if (action == action_by_name("align_pixel")) {
    m->code = 0;
    return box_key(l, m, &b->align_pixels, &b->align_value, (b->align_value.choice & 1) ^ 1, kTopAlignPixels);
  }
  return -1;
}
