// Drawing states of the side panel: the packed record, its apply, the tablet devices' slots and
// the pen slots.
#include "windows/picture/drawing_state.h"

#include <algorithm>
#include <cstdio>

#include "capture/canvas_load.h"
#include "capture/picture_settings_chunk.h"
#include "capture/sublayers.h"
#include "windows/level/level_window.h"
#include "windows/picture/item_memories.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

// Marks a slider's look word; look_set changes this bit alone and keeps the word's other bits.
constexpr uint32_t kLookMarked = 0x8000;
// This value also lies below 0x1000000, the limit for palette references, so pen_slot_select has
// to test for it separately before it takes a word apart.
constexpr uint32_t kTransparentSlot = 0xFFFF;

// Record words are stored high byte first whatever the machine: the bytes 00 00 01 02 read as
// 0x102. The casts come before the shifts so that a high first byte is not shifted into the sign
// of an int.
uint32_t word_at(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void word_put(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

bool shown(const GadgetRecord* g) { return (g->flags & GADGET_VISIBLE) && (g->flags & GADGET_ACTIVE); }

// Until the panel is attached nothing is sent, so values can be stored into the gadgets
// beforehand.
void show(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && shown(g)) notify_activate(g);
}

// Stores v into a gadget's value word; with notify a change is shown.
void store(PictureWindow* w, GadgetRecord* g, uint32_t* value, int32_t v, bool notify) {
  // An equal value ends here, so writing a whole record notifies just the gadgets whose value
  // differs.
  if (*value == uint32_t(v)) return;
  *value = uint32_t(v);
  if (notify) show(w, g);
}
void store(PictureWindow* w, PanelCheck& c, int32_t v, bool n) { store(w, &c.gadget.gadget, &c.value.choice, v, n); }
void store(PictureWindow* w, PanelButton& b, int32_t v, bool n) { store(w, &b.gadget.gadget, &b.value.choice, v, n); }
// Sliders keep a position instead of a choice and are refreshed through scroller_update, not
// notify_activate.
void store(PictureWindow* w, PanelSlider& s, int32_t v, bool n) {
  if (s.value.position == uint32_t(v)) return;
  s.value.position = uint32_t(v);
  if (n && w->panel.attached && shown(&s.gadget.gadget)) scroller_update(&s.gadget);
}

// The button flag and the value word have to agree, since fields_read looks at the value alone.
// Nothing is redrawn here.
void toggle_set(PanelButton& b, bool on) {
  b.gadget.button_flags = on ? b.gadget.button_flags | BUTTON_ON : b.gadget.button_flags & ~BUTTON_ON;
  b.value.choice = on ? 1 : 0;
}

// Values are taken as the gadgets hold them; cutting them to their bit widths is left to
// drawing_state_encode.
void fields_read(PictureWindow* w, DrawingStateFields* f) {
  const SidePanel* p = &w->panel;
  const PictureWindowState* s = &w->state;
  *f = DrawingStateFields{};
  f->tool = s->tool_page;
  // The record has two bits for the pen slot, so the target colour, slot 4, is recorded as pen 0.
  f->pen_page = w->pen_page & 3;
  f->gradient_on = int32_t(p->gradient.value.choice);
  f->patching = int32_t(p->patching.value.position);
  f->tolerance = int32_t(p->tolerance.value.position);
  f->pen_size = int32_t(p->pensize.value.position);
  f->pen_mode = int32_t(p->pen_mode.value.choice);
  f->pen_shape = pen_shape_of_entry(p->pen_shape.value.choice);
  f->fill_inside = int32_t(p->filled.value.choice);
  f->shape = int32_t(p->outline_shape.value.choice);
  f->to_edges = int32_t(p->to_edges.value.choice);
  f->draw_layer = s->draw_layer;
  f->action = int32_t(p->action.value.choice);
  f->gradient_kind = int32_t(p->gradient_menu.value.choice);
  f->pressure = int32_t(p->pressure_check.value.choice);
  f->opacity = int32_t(p->opacity.value.choice);
  f->thickness = int32_t(p->thickness.value.choice);
  f->trace = int32_t(p->trace.value.choice);
  f->unfocus = int32_t(p->unfocus.value.position);
  f->underflow = int32_t(p->underflow.value.position);
  f->recolor = int32_t(p->recolor.value.choice);
  f->step_palette = int32_t(p->step_palette.value.choice);
  f->closure = int32_t(p->closure.value.choice);
  f->use_range = int32_t(p->use_range.value.choice);
  f->range2 = p->range2.value.choice ? 1 : 0;
  f->pattern = int32_t(p->pattern.value.choice);
  f->pen_pressure = int32_t(p->pressure.value.position);
  f->shadow = int32_t(p->shadow.value.choice);
  f->clone_pattern = int32_t(p->clone_pattern.value.choice);
  f->healer = int32_t(p->healer.value.choice);
  f->healer_mode = int32_t(p->healer_menu.value.choice);
  f->hidden_sublayers = s->sublayer_not_on_mask;
  f->sublayer_mask2 = s->sublayer_not_inactive_mask;
}

// The settings of a record into the gadgets (not the page, the sublayers or the pen slot).
void fields_write(PictureWindow* w, const DrawingStateFields& f, bool notify, bool sliders) {
  SidePanel* p = &w->panel;
  store(w, p->gradient, f.gradient_on, notify);
  // The menu should look inactive exactly when the gradient is off. Equal values here mean the two
  // are out of step (on and inactive, or off and active), so flipping the flag once puts them
  // right.
  if (bool(p->gradient.value.choice) == bool(p->gradient_menu.gadget.gadget.flags & GADGET_INACTIVE_LOOK)) {
    p->gradient_menu.gadget.gadget.flags ^= GADGET_INACTIVE_LOOK;
    if (notify) {
      show(w, &p->gradient_menu.gadget.gadget);
      picture_panel_pen_options_dim(w, 1);
    }
  }
  // The gadget holds a menu entry, not the shape number; pen_shape_of_entry turns it back in
  // fields_read and pen_from_panel.
  store(w, p->pen_shape, int32_t(pen_shape_entry(f.pen_shape)), notify);
  store(w, p->pen_mode, f.pen_mode, notify);
  // Tip numbers go up in steps of two: shape 3 gives 9735, and the last shape, 29, gives 9787,
  // still below the pen modes' first number, 9793.
  p->pen_shape.gadget.gadget.tip_text = 9729 + 2 * uint32_t(f.pen_shape);
  p->pen_mode.gadget.gadget.tip_text = 9793 + 2 * uint32_t(f.pen_mode);
  w->state.pen_mode = f.pen_mode;
  w->state.pen_shape = uint8_t(f.pen_shape);
  store(w, p->outline_shape, f.shape, notify);
  store(w, p->to_edges, f.to_edges, notify);
  store(w, p->filled, f.fill_inside, notify);
  store(w, p->pressure_check, f.pressure, notify);
  store(w, p->opacity, f.opacity, notify);
  store(w, p->thickness, f.thickness, notify);
  store(w, p->trace, f.trace, notify);
  store(w, p->action, f.action, notify);
  store(w, p->gradient_menu, f.gradient_kind, notify);
  store(w, p->recolor, f.recolor, notify);
  store(w, p->step_palette, f.step_palette, notify);
  store(w, p->closure, f.closure, notify);
  store(w, p->healer_menu, f.healer_mode, notify);
  store(w, p->use_range, f.use_range, notify);
  // The clone pattern is forced off while the range is in use, whatever the record says.
  store(w, p->clone_pattern, f.use_range ? 0 : f.clone_pattern, notify);
  // The two range buttons exclude each other. Both are set before range_choice_follow runs, so it
  // finds a settled pair.
  toggle_set(p->range1, !f.range2);
  toggle_set(p->range2, f.range2 != 0);
  range_choice_follow(w);
  // The pattern fill needs a pattern; with one, the healer goes off.
  const int32_t pattern = f.pattern && w->state.pattern ? 1 : 0;
  store(w, p->pattern, pattern, notify);
  store(w, p->healer, pattern ? 0 : f.healer, notify);
  // Without sliders the six positions, and the pen size and pressure in the state, stay as they
  // are; drawing_state_apply asks for this when the current item has brought its own settings.
  if (sliders) {
    store(w, p->patching, f.patching, notify);
    store(w, p->tolerance, f.tolerance, notify);
    store(w, p->pensize, f.pen_size, notify);
    store(w, p->unfocus, f.unfocus, notify);
    store(w, p->underflow, f.underflow, notify);
    store(w, p->pressure, f.pen_pressure, notify);
    w->state.pen_size = int32_t(p->pensize.value.position);
    w->state.pen_pressure = int32_t(p->pressure.value.position);
    // The looks are worked out from the slider positions, so they come after the positions are
    // stored.
    pressure_slider_look(w, notify);
    unfocus_slider_look(w, notify);
  }
}


}  // namespace

void pen_from_panel(PictureWindow* w) {
  const SidePanel& p = w->panel;
  w->state.pen_size = int32_t(p.pensize.value.position);
  w->state.pen_pressure = int32_t(p.pressure.value.position);
  w->state.pen_shape = uint8_t(pen_shape_of_entry(p.pen_shape.value.choice));
}

// The record needs room for kPackedStateBytes. Fields are masked or cut to a byte, not clamped, so
// a slider value of 256 would be stored as 0.
void drawing_state_encode(const DrawingStateFields& f, uint8_t* r) {
  // Bytes 14 and 15 are not written below; clearing first keeps them zero, so equal settings give
  // equal records.
  std::fill(r, r + kPackedStateBytes, 0);
  // Tool 3 with pen 2 and the gradient on gives 0x03 + 0x20 + 0x40 = 0x63. A low nibble of 0 marks
  // an empty slot for drawing_state_apply and tablet_slot_select.
  r[0] = uint8_t((f.tool & 15) | (f.pen_page & 3) << 4 | (f.gradient_on ? 0x40 : 0));
  r[1] = uint8_t(f.patching);
  r[2] = uint8_t(f.tolerance);
  r[3] = uint8_t(f.pen_size);
  // The pen shape needs five bits: the low three go here, the upper two into bits 2 and 3 of byte
  // 9. Shape 13 puts 0x50 here and 0x04 there, and decoding gives 5 + 8 = 13.
  r[4] = uint8_t((f.pen_mode & 15) | (f.pen_shape & 7) << 4 | (f.fill_inside ? 0x80 : 0));
  // The draw layer is written both here and in byte 11; drawing_state_decode reads it from byte
  // 11.
  r[5] = uint8_t((f.shape & 7) | (f.to_edges ? 0x10 : 0) | (f.draw_layer & 7) << 5);
  // Three-state checks are split: 1 sets its bit in byte 6, while the half state 2 is even, leaves
  // that bit clear and sets one in byte 12.
  const auto odd = [](int32_t v) { return (v & 1) != 0; };
  r[6] = uint8_t((f.action & 3) | (f.gradient_kind & 3) << 2 | (odd(f.pressure) ? 0x10 : 0) | (odd(f.opacity) ? 0x20 : 0) |
                 (odd(f.thickness) ? 0x40 : 0) | (f.trace ? 0x80 : 0));
  r[7] = uint8_t(f.unfocus);
  r[8] = uint8_t(f.underflow);
  r[9] = uint8_t((f.recolor ? 1 : 0) | (f.step_palette ? 2 : 0) | (f.pen_shape >> 3 & 3) << 2 | (f.closure ? 0x10 : 0) |
                 (f.use_range ? 0x20 : 0) | (f.range2 ? 0x40 : 0) | (f.pattern ? 0x80 : 0));
  r[10] = uint8_t(f.pen_pressure);
  // Shadow 1 is stored as 0x80 and shadow 2 as 0xC0; 0x40 alone is never written and decodes as 0.
  r[11] = uint8_t((f.draw_layer & 7) | (f.shadow == 1 ? 0x80 : f.shadow == 2 ? 0xC0 : 0));
  r[12] = uint8_t((f.pressure == 2 ? 1 : 0) | (f.opacity == 2 ? 2 : 0) | (f.thickness == 2 ? 4 : 0));
  r[13] = uint8_t((f.clone_pattern ? 1 : 0) | (f.healer ? 2 : 0) | (f.healer_mode & 3) << 2);
  word_put(r + 16, f.hidden_sublayers);
  word_put(r + 20, f.sublayer_mask2);
}

// Any 24 bytes decode without an error: each field is masked to its bits, and the shapes and the
// healer mode are brought into range.
void drawing_state_decode(const uint8_t* r, DrawingStateFields* f) {
  *f = DrawingStateFields{};
  f->tool = r[0] & 15;
  f->pen_page = r[0] >> 4 & 3;
  f->gradient_on = r[0] >> 6 & 1;
  f->patching = r[1];
  f->tolerance = r[2];
  f->pen_size = r[3];
  f->pen_mode = r[4] & 15;
  f->pen_shape = std::min((r[4] >> 4 & 7) | (r[9] >> 2 & 3) << 3, 29);
  f->fill_inside = r[4] >> 7;
  f->shape = std::min(r[5] & 7, 6);
  f->to_edges = r[5] >> 4 & 1;
  f->draw_layer = r[11] & 7;
  f->action = r[6] & 3;
  f->gradient_kind = r[6] >> 2 & 3;
  // The half-state bit in byte 12 wins over the plain bit in byte 6; this holds for opacity and
  // thickness too.
  f->pressure = r[12] & 1 ? 2 : r[6] >> 4 & 1;
  f->opacity = r[12] & 2 ? 2 : r[6] >> 5 & 1;
  f->thickness = r[12] & 4 ? 2 : r[6] >> 6 & 1;
  f->trace = r[6] >> 7;
  f->unfocus = r[7];
  f->underflow = r[8];
  f->recolor = r[9] & 1;
  f->step_palette = r[9] >> 1 & 1;
  f->closure = r[9] >> 4 & 1;
  f->use_range = r[9] >> 5 & 1;
  f->range2 = r[9] >> 6 & 1;
  f->pattern = r[9] >> 7;
  f->pen_pressure = r[10];
  f->shadow = (r[11] & 0xC0) == 0xC0 ? 2 : (r[11] & 0xC0) == 0x80 ? 1 : 0;
  f->clone_pattern = r[13] & 1;
  f->healer = r[13] >> 1 & 1;
  f->healer_mode = (r[13] >> 2 & 3) == 3 ? 0 : r[13] >> 2 & 3;
  f->hidden_sublayers = word_at(r + 16);
  f->sublayer_mask2 = word_at(r + 20);
}

bool pressure_look_marked(int32_t v) { return v >= 251 && v <= 254; }
bool unfocus_look_marked(int32_t v) { return v == 1 || v == 2; }

namespace {
// A redraw is asked for only when the mark flips: moving the pressure from 252 to 253 changes
// nothing here, moving it from 250 to 251 does.
void look_set(PictureWindow* w, uint32_t* look, bool marked, PanelSlider& slider, int32_t notify) {
  const uint32_t next = marked ? *look | kLookMarked : *look & ~kLookMarked;
  if (next == *look) return;
  *look = next;
  if (notify) show(w, &slider.gadget.gadget);
}
}  // namespace

void pressure_slider_look(PictureWindow* w, int32_t notify) {
  look_set(w, &w->pressure_look, pressure_look_marked(int32_t(w->panel.pressure.value.position)), w->panel.pressure, notify);
}
void unfocus_slider_look(PictureWindow* w, int32_t notify) {
  look_set(w, &w->unfocus_look, unfocus_look_marked(int32_t(w->panel.unfocus.value.position)), w->panel.unfocus, notify);
}

// Only the first kPackedStateBytes of a slot are written; what follows them in the slot is left
// alone.
void drawing_state_pack(PictureWindow* w, uint8_t* record) {
  DrawingStateFields f;
  fields_read(w, &f);
  drawing_state_encode(f, record);
}

// The colour sliders, the page and the entry name are brought up to date even when the slot was
// already current; the result tells only whether the slot number changed, and drawing_state_apply
// uses it to decide on a colour update.
bool pen_slot_select(PictureWindow* w, int32_t slot, int32_t quiet) {
  slot = std::clamp(slot, 0, 4);
  SidePanel* p = &w->panel;
  const bool changed = slot != w->pen_page;
  if (changed) {
    // Slots below kPenSlots have a pen button and the one after them is the target button. A
    // negative page falls back to the first pen.
    PanelButton& old_button = w->pen_page < kPenSlots ? p->pens[std::max(w->pen_page, 0)] : p->target;
    PanelButton& new_button = slot < kPenSlots ? p->pens[slot] : p->target;
    old_button.gadget.button_flags &= ~BUTTON_ON;
    new_button.gadget.button_flags |= BUTTON_ON;
    // The swatches draw the current slot's mark from pen_page: it changes before they are drawn.
    w->pen_page = slot;
    if (!quiet) {
      show(w, &old_button.gadget.gadget);
      show(w, &new_button.gadget.gadget);
    }
  }
  w->state.colour_slot_index = slot;
  const uint32_t word = w->state.colour_slots[slot];
  // A palette reference holds the index in its low byte, the palette number above it and the first
  // slider's value above that: 0x800305 is index 5 of palette 3 with 0x80 in the slider.
  if (p->slot_palette[slot] && word != kTransparentSlot && word < 0x1000000) {
    pen_colour_resolve(w, slot, word, 1);
    store(w, p->colour_sliders[0], int32_t(word >> 16 & 0xFF), !quiet);
  } else {
    // The transparent word sets all four sliders to 0 instead of being split into bytes. A direct
    // colour such as 0x80FF2010 gives 128, 255, 32 and 16.
    const uint32_t c = word == kTransparentSlot ? 0 : word;
    const int32_t bytes[4] = {int32_t(c >> 24), int32_t(c >> 16 & 0xFF), int32_t(c >> 8 & 0xFF), int32_t(c & 0xFF)};
    for (int32_t i = 0; i < 4; ++i) store(w, p->colour_sliders[i], bytes[i], !quiet);
    picture_panel_hsv_update(w);
  }
  // Without a model sheet the colour editor shows what the slot holds: palette or direct colours.
  if (!(p->model_sheet.value.choice & 1)) {
    const int32_t page = p->slot_palette[slot] ? kPagePalette : kPageColour;
    if (page != w->panel_page) {
      // The quiet way only records the page and leaves the panel's gadgets alone.
      if (quiet) w->panel_page = page;
      else picture_panel_page_set(w, page);
    }
  }
  if (!quiet) colour_entry_apply(w, 0);
  if (w->panel_page == kPagePalette) {
    const uint32_t index = word & 0xFF;
    // The name is looked up only if the slot refers to the palette now loaded and the index is
    // inside it; otherwise the text is emptied. Names are stored one place up, so index 0 reads
    // names[1].
    const bool shown_palette = p->slot_palette[slot] && w->palette.handle_ref && (word >> 8 & 0xFF) == w->state.palette_page &&
                               int32_t(index) < w->palette.count;
    const char* name = shown_palette ? w->palette.names[index + 1] : nullptr;
    std::snprintf(p->entry_name_text, sizeof p->entry_name_text, "%s", name ? name : "");
    if (!quiet) show(w, &p->entry_name.gadget.gadget);
  }
  return changed;
}

// The differences from the present state are worked out before each value is overwritten, because
// on a slot switch they decide whether the canvas has to be loaded again.
void drawing_state_apply(PictureWindow* w, const uint8_t* record, int32_t full) {
  PictureWindowState* s = &w->state;
  DrawingStateFields f;
  drawing_state_decode(record, &f);
  // An empty slot holds no settings, so the panel keeps the ones it has, for a full apply as well.
  if (f.tool == 0) {
    // The eraser end onto an empty slot takes the first transparent pen.
    if (!full && w->current_device == 2) {
      for (int32_t k = 0; k < kPenSlots; ++k) {
        if (s->colour_slots[k] != kTransparentSlot) continue;
        if (pen_slot_select(w, k, 0)) picture_panel_colour_update(w);
        break;
      }
    }
    return;
  }
  // The tool nibble can hold up to 15; numbers past the picker are taken as the picker.
  const int32_t page = f.tool > kToolPicker ? kToolPicker : f.tool;
  // The item's settings are loaded before the record is written. If that succeeds, the record's
  // sliders are left out so that they don't replace the item's.
  const bool item_settings = s->current_item_id && item_panel_settings_load(w, int32_t(s->current_item_id), full) != 0;
  // Gadgets are notified one by one only when the tool page stays; otherwise they are written
  // silently and tool_page_switch follows.
  const bool same_page = page == s->tool_page && !full;
  fields_write(w, f, same_page, !item_settings);
  tool_page_switch(w, page, full);
  const bool masks = f.hidden_sublayers != s->sublayer_not_on_mask || f.sublayer_mask2 != s->sublayer_not_inactive_mask;
  if (masks) {
    // Both masks have to be in the state before the sublayer list is built, as the build gets
    // nothing but the state.
    s->sublayer_not_on_mask = f.hidden_sublayers;
    s->sublayer_not_inactive_mask = f.sublayer_mask2;
    sublayer_list_build(s);
    sublayer_list_refresh(s, 0);
  }
  SidePanel* p = &w->panel;
  const bool shadow = int32_t(p->shadow.value.choice) != f.shadow;
  store(w, p->shadow, f.shadow, !full);
  if (full) {
    // A whole record: the level window takes the shadow mask and the sublayers as they are.
    shadow_mode_apply(w, 1);
  } else {
    if (shadow) shadow_mode_apply(w, 1);
    const bool layer = f.draw_layer != s->draw_layer;
    if (layer) {
      draw_layer_select(s, f.draw_layer);
      store(w, p->sublayer, f.draw_layer, true);
    }
    // One canvas load serves all three changes. The pen slot is switched first because this branch
    // returns and doesn't reach the last line.
    if (masks || shadow || layer) {
      if (f.pen_page != w->pen_page) pen_slot_select(w, f.pen_page, 0);
      s->sublayer_list_row = 0;
      picture_load_to_canvas(s, kCanvasLoadNoEnsure);
      canvas_refresh(w, kRefreshRequest);
      return;
    }
  }
  // A decoded pen page is 0..3, so a record never selects the target colour. A full apply switches
  // quietly and skips the colour update.
  if (f.pen_page != w->pen_page && pen_slot_select(w, f.pen_page, full) && !full) picture_panel_colour_update(w);
}

// The slot is chosen first, then the old settings are packed away, and only then is the new slot
// applied, since applying overwrites the panel they are read from.
void tablet_slot_select(PictureWindow* w, int32_t slot, int32_t device) {
  if (device < 0 || device >= kTabletDevices) return;
  int32_t* tablet_slots = picture_settings()->slots;
  uint8_t (*slots)[kDrawingStateSize] = w->drawing.states.slots;
  int32_t target = -1;
  // The requested slot counts only for a device that already has one; it must then be below
  // kDrawingStateSlots, as it indexes the slots directly.
  if (tablet_slots[device] >= 0 && slot >= 0) {
    // A device without a slot shares the current one if device 0 was in use. Otherwise it takes
    // the first empty slot, then the first that no device holds, and at last the current one.
    target = slot;
  } else if (w->current_device == 0) {
    target = w->current_slot;
  } else {
    for (int32_t k = 0; k < kDrawingStateSlots && target < 0; ++k)
      if (k != w->current_slot && (slots[k][0] & 15) == 0) target = k;
    for (int32_t k = 0; k < kDrawingStateSlots && target < 0; ++k)
      if (std::find(tablet_slots, tablet_slots + kTabletDevices, k) == tablet_slots + kTabletDevices) target = k;
    if (target < 0) target = w->current_slot;
  }
  tablet_slots[device] = target;
  // This is set before the apply at the end, which looks at the current device when the slot turns
  // out to be empty.
  w->current_device = device;
  // The device now has its slot on record, but with the same slot current there is nothing to pack
  // or apply.
  if (target == w->current_slot) return;
  if (w->state.current_item_id) item_panel_settings_store(w, int32_t(w->state.current_item_id));
  const int32_t old = w->current_slot;
  // With no valid current slot there is nowhere to keep the old settings, so they are not packed.
  if (old >= 0 && old < kDrawingStateSlots) drawing_state_pack(w, slots[old]);
  // The current slot is kept in two places, the window and the drawing states, and both must
  // change together.
  w->current_slot = target;
  w->drawing.states.current = target;
  for (int32_t i = 0; i < kPresets; ++i) {
    ButtonGadget& b = w->panel.presets[i].gadget;
    const bool on = i == target;
    // Buttons already in the right state are skipped, so at most the old and the new preset are
    // redrawn if the flags were in step.
    if (on == bool(b.button_flags & BUTTON_ON)) continue;
    b.button_flags = on ? b.button_flags | BUTTON_ON : b.button_flags & ~BUTTON_ON;
    show(w, &b.gadget);
  }
  // If the new slot is empty, the panel keeps the old settings, and they are packed into this slot
  // when it is left.
  drawing_state_apply(w, slots[target], 0);
}

// A slot outside the range is ignored, so nothing is written past the slot array.
void drawing_state_slot_pack(PictureWindow* w, int32_t slot) {
  if (slot >= 0 && slot < kDrawingStateSlots) drawing_state_pack(w, w->drawing.states.slots[slot]);
}

// The owner's window is a level window, from which the picture window is found; without either,
// nothing happens. The current slot number is not changed, only the panel's settings.
void drawing_states_slot_apply(DrawingStatesOwner* owner, int32_t slot) {
  auto* l = reinterpret_cast<LevelWindow*>(owner->window);
  PictureWindow* w = l ? picture_window_of(l) : nullptr;
  if (w && slot >= 0 && slot < kDrawingStateSlots) drawing_state_apply(w, owner->slots[slot], 1);
}
