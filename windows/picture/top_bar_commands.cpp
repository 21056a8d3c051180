// The top bar's dispatcher, shared by both variants' hooks: the exposure-sheet mode, the Over and
// Under references with their names, the onion skin with its menus, the placement toggles and
// the view's own controls. Its answer tells the hook whether the canvas is to be composed again.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "capture/picture_panel.h"
#include "capture/picture_references.h"
#include "scene/object_paths.h"
#include "gui/gadget_services.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/top_bar.h"
#include "windows/unavailable_notice.h"

namespace {

constexpr Status kCompose = 41487;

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

// At most one placement toggle is lit: the one pressed, when it was lit now.
void placement_toggle(PictureWindow* w, int32_t index) {
  ButtonGadget* plus = w->top.plus;
  if (!(plus[index].button_flags & BUTTON_ON)) return;
  for (int32_t i = 0; i < kPlusButtons; ++i) {
    if (i == index || !(plus[i].button_flags & BUTTON_ON)) continue;
    plus[i].button_flags &= ~BUTTON_ON;
    if (plus[i].gadget.window) button_update(&plus[i]);
  }
}

Status sheet_mode(PictureWindow* w) {
  LevelWindow* l = w->level;
  PictureWindowState* s = &w->state;
  s->xsheet_mode = w->top.sheet_mode_value.choice & 1;
  w->xsheet_cursor_seen = -2;
  Status result = s->xsheet_mode ? picture_follow_frame(s) : STATUS_OK;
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
      if (level && !reference_follow_rule(level, name)) record_notice(w, "The name of the level is not unique.");
      recent_name_add(&w->state, name);
      break;
    }
    case 8:
      if (std::strncmp(name, "//", 2) != 0) return STATUS_OK;
      rule_remove(w, name);
      recent_name_add(&w->state, name);
      break;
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

}  // namespace

bool reference_follow_rule(ColumnEntry* level, char* name) {
  char display[kFollowNameBytes];
  const bool unique = level_display_name(level, display, kFollowNameBytes) == STATUS_OK;
  std::memcpy(name, "////", 4);
  const size_t n = strnlen(display, kFollowNameBytes - 1);
  std::memcpy(name + 4, display, n);
  std::memcpy(name + 4 + n, "/0", 3);
  return unique;
}

Status top_bar_command(LevelWindow* l, uint32_t code, MessageRecord*) {
  PictureWindow* w = picture_window_of(l);
  if (!w) return 8;
  TopBar* b = &w->top;
  PictureWindowState* s = &w->state;
  switch (code) {
    case kTopSheetMode:
      return sheet_mode(w);
    case kTopOver:
      return reference_mode(w, 0);
    case kTopUnder:
      return reference_mode(w, 1);
    case kTopOverName:
      return name_field(w, 0);
    case kTopUnderName:
      return name_field(w, 1);
    case kTopOnion: {
      onion_state(w);
      Status result = picture_references_resolve(s, kResolveOnion);
      if (onion_layers_on(w)) {
        w->onion_cache.built = false;
        result = kCompose;
      }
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
      placement_toggle(w, code == kTopOverPlus ? 0 : code == kTopUnderPlus ? 1 : code == kTopOnionPlus ? 2 : 3);
      return STATUS_OK;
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
      b->settings_value.choice = 0;
      b->display_settings.button_flags &= ~BUTTON_ON;
      button_update(&b->display_settings);
      unavailable_notice("The display settings of the picture window are not available yet.");
      return STATUS_OK;
    default:
      return STATUS_OK;
  }
}
