// The colour editor's events and its colour model: the sliders and fields edit the current
// slot's direct colour (or its palette strength), the ramps set a component at the pointer or mix
// the colour in their fields, the slot buttons choose, toggle and copy colours.
#include "windows/picture/colour_editor.h"

#include <algorithm>

#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_paint.h"
#include "windows/level/level_window.h"
#include "windows/picture/colour_change.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"
#include "windows/picture/value_popup.h"
#include "files/message_texts.h"
#include "windows/picture/picture_texts.h"

namespace {

// Turns the messages of the colour section into edits of the slots' colours. colour_editor_event
// sorts them by value code; slider, field and ramp edits go into the slider positions, which serve
// as the working copy, and commit packs these into the current slot's word and its resolved
// colour. Toggles, menu entries and named actions work the other way round: they write the slot
// word first and then make a pen slot current so that the editor shows it. Both ways end in
// picture_colour_changed with request bits for what must follow. The toggles share one colour
// memory, and the two-axis ramp drags start from a snapshot, not from the sliders they move.
constexpr uint32_t kTransparent = 0xFFFF;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kPendingEntry = 0x600000;   // display_flags: a new entry or a new name waits
constexpr uint32_t kTargetCopyStale = 0x2000000;  // display_flags: the level window's target copy
constexpr uint32_t kPaintContext = 0x583500;
constexpr uint32_t kContextMenuMask = 0x100, kContextMenuAction = 0x109;
constexpr uint32_t kAltMenuAction = 25;
constexpr int32_t kTargetSlot = 4;

// Shared by the picture windows, so a colour copied in one can be pasted in another. 0 means that
// nothing has been copied, which disables the paste entry.
uint32_t g_copied_colour = 0;

// The order is fixed by slot_menu_open and slot_menu_answer, which address the entries by number:
// 0 transparent, 1 black, 2 selection, 3 copy, 4 paste.
const TextId kSlotMenuTexts[kSlotMenuEntries] = {kTextPaintColorTransparent, kTextPaintColorBlack,
                                                 kTextPaintColorSetSel, kTextPaintColorCopy, kTextPaintColorPaste};

SidePanel& panel(PictureWindow* w) { return w->panel; }
// Gives an index that is valid for the slot arrays whatever the page: a negative page reads as
// slot 0, one past the target as the target slot.
int32_t slot_of(const PictureWindow* w) { return std::clamp(w->pen_page, 0, kTargetSlot); }
bool memory_empty(uint32_t c) { return c == 0 || c == kTransparent; }
// A slot word has three forms: 0xFFFF for transparent, this range for a palette reference with its
// strength in bits 16 to 23, and a direct colour with a non-zero alpha above it. 0x800005 is a
// reference of strength 0x80.
bool is_reference(uint32_t c) { return c >= 0x10000 && c <= 0xFFFFFF; }

// The redraw helpers ask this first, so slider and field values may be changed while the panel is
// detached or a gadget is hidden.
bool shown(const PictureWindow* w, const GadgetRecord& g) {
  return w->panel.attached && (g.flags & (GADGET_ACTIVE | GADGET_VISIBLE)) == (GADGET_ACTIVE | GADGET_VISIBLE);
}

uint32_t get(PictureWindow* w, int32_t row) { return panel(w).colour_sliders[row].value.position; }

void slider_redraw(PictureWindow* w, int32_t row) {
  PanelSlider& s = panel(w).colour_sliders[row];
  if (shown(w, s.gadget.gadget)) scroller_update(&s.gadget);
}

// The field takes the slider's value even when it is not drawn, so the two agree once it is shown.
// Rows from kColourInputs on have no field.
void field_redraw(PictureWindow* w, int32_t row) {
  if (row >= kColourInputs) return;
  PanelNumber& n = panel(w).colour_inputs[row];
  n.value.magnitude = get(w, row);
  if (shown(w, n.gadget.gadget)) input_update(&n.gadget);
}

// Sets a slider (and its field); answers whether it changed. redraw shows a change.
bool put(PictureWindow* w, int32_t row, uint32_t v, bool redraw) {
  PanelSlider& s = panel(w).colour_sliders[row];
  // An unchanged value draws nothing, and callers use the answer to decide which ramps need
  // drawing.
  if (s.value.position == v) return false;
  s.value.position = v;
  if (row < kColourInputs) panel(w).colour_inputs[row].value.magnitude = v;
  if (redraw) {
    slider_redraw(w, row);
    field_redraw(w, row);
  }
  return true;
}

uint32_t sliders_argb(PictureWindow* w) {
  return (get(w, kRowAlpha) & 0xFF) << 24 | (get(w, kRowRed) & 0xFF) << 16 | (get(w, kRowGreen) & 0xFF) << 8 |
         (get(w, kRowBlue) & 0xFF);
}

// The slot takes the sliders' colour: transparent at alpha 0; it is no longer a palette colour.
void commit(PictureWindow* w) {
  const int32_t slot = slot_of(w);
  const uint32_t direct = sliders_argb(w);
  w->state.resolved_colours[slot] = direct;
  // With alpha 0 a direct word such as 0x00FF0000 would fall into the range of palette references,
  // so the slot takes the transparent code instead. The resolved colour above still keeps the red,
  // green and blue.
  w->state.colour_slots[slot] = direct >> 24 ? direct : kTransparent;
  panel(w).slot_palette[slot] = false;
}

void rgb_redraw(PictureWindow* w) {
  for (int32_t row = kRowRed; row <= kRowBlue; ++row) {
    slider_redraw(w, row);
    field_redraw(w, row);
  }
}

void changed(PictureWindow* w, uint32_t request) { picture_colour_changed(w, request); }

// Makes a slot current; the editor shows its colour. Answers the change bits.
uint32_t slot_select(PictureWindow* w, int32_t slot) {
  pen_slot_select(w, slot, 0);
  colour_editor_show(w);
  // The colour section is laid out again only while bit 0 of the model sheet's choice is clear.
  return (panel(w).model_sheet.value.choice & 1) ? kColourShadow : kColourShadow | kColourRelayout;
}

ButtonGadget& slot_button(PictureWindow* w, int32_t slot) {
  return slot < kPenSlots ? panel(w).pens[slot].gadget : panel(w).target.gadget;
}

void slot_redraw(PictureWindow* w, int32_t slot) {
  GadgetRecord& g = slot_button(w, slot).gadget;
  if (w->panel.attached && (g.flags & GADGET_ACTIVE)) notify_value(&g);
}


// A row other than red or green counts as blue, so pass one of the three channel rows.
uint32_t channel_bits(int32_t row) { return row == kRowRed ? kRampBitRed : row == kRowGreen ? kRampBitGreen : kRampBitBlue; }

// An edit of alpha (from the slider or its field); false when only a palette strength changed.
bool alpha_edit(PictureWindow* w) {
  SidePanel& p = panel(w);
  const int32_t slot = slot_of(w);
  if (p.palette_colours.value.choice & 1) {
    // Palette colours: the alpha is the strength of a palette reference, never 0.
    if (get(w, kRowAlpha) == 0) put(w, kRowAlpha, 1, true);
    uint32_t& word = w->state.colour_slots[slot];
    // Only the strength byte is replaced: 0x800005 at alpha 0x40 becomes 0x400005. A strength of 0
    // would drop the word below 0x10000, where it no longer counts as a reference, hence the raise
    // to 1 above.
    if (p.slot_palette[slot] && is_reference(word)) word = (word & 0xFFFF) | (get(w, kRowAlpha) & 0xFF) << 16;
    field_redraw(w, kRowAlpha);
    return false;
  }
  commit(w);
  field_redraw(w, kRowAlpha);
  return true;
}

// The common end of a channel edit from a slider or a field. The grey gesture counts for the
// slider alone; otherwise hue, saturation and value are worked out again and the ramps that depend
// on the change are drawn. The slot is committed after that, and the change is announced last.
void channel_edit(PictureWindow* w, MessageRecord* m, int32_t row, bool from_field) {
  if (!from_field && m && keymap_lookup_buttons(m->flags, 0) == kAltMenuAction) {
    colour_set_grey(w, int32_t(get(w, row)));
  } else {
    colour_ramps_redraw(w, colour_hsv_refresh(w) | channel_bits(row));
  }
  commit(w);
  // The entered value was put without drawing, so the slider has yet to show it.
  if (from_field) slider_redraw(w, row);
  field_redraw(w, row);
  changed(w, kColourEdited);
}

// A field reports an entered value once (its flag is cleared); answers the value or -1.
int32_t field_entered(PictureWindow* w, int32_t row) {
  PanelNumber& n = panel(w).colour_inputs[row];
  if (!(n.gadget.input_flags & INPUT_ENDED)) return -1;
  n.gadget.input_flags &= ~INPUT_ENDED;
  // The field may hold more than a channel can: 300 is taken as 255. This also keeps the answer
  // clear of -1, which means that nothing was entered.
  return int32_t(std::min<uint32_t>(n.value.magnitude, 255));
}

// The ramp of row: the value word of its button, the pointer's value, the drag.
void ramp_event(PictureWindow* w, MessageRecord* m, int32_t row) {
  SidePanel& p = panel(w);
  ColourEditor& e = w->colour_editor;
  PanelButton& ramp = p.ramps[row];
  const uint32_t raw = ramp.value.choice;
  const bool drag = raw != 0 && (ramp.gadget.button_flags & BUTTON_PAD);
  const uint32_t word = drag ? ramp_drag_word(raw) : 0;
  // A non-zero choice on a pad button is what marks a drag, so the word is used up here; left in
  // place, it could be taken for a drag at the next plain click.
  ramp.value.choice = 0;
  const Rect& r = ramp.gadget.gadget.box.rect;
  const int32_t frame = theme_frame(ramp.gadget.gadget.box.theme_code);
  const int32_t x = m ? m->x : r.x1;
  switch (row) {
    case kRowAlpha:
      if (drag) {
        // The first pad axis has 12 bits, and dropping the lowest four gives 0 to 255: 0x800
        // becomes 0x80. No commit follows in this branch because colour_ramp_mix makes its own.
        put(w, kRowAlpha, (word & 0xFFF) >> 4, true);
        colour_ramp_mix(w, 0, word);
      } else {
        put(w, kRowAlpha, uint32_t(ramp_value_at(0, frame, r.x1, r.x2 - r.x1, x)), true);
        commit(w);
      }
      break;
    case kRowRed:
    case kRowGreen:
    case kRowBlue:
      if (drag) {
        put(w, row, (word >> 4) & 0xFF, true);
        // The code 4, 2 or 1 names the channel the mix must leave alone, which is the one just set
        // from the pointer.
        colour_ramp_mix(w, row == kRowRed ? 4 : row == kRowGreen ? 2 : 1, word);
      } else {
        put(w, row, uint32_t(ramp_value_at(0, frame, r.x1, r.x2 - r.x1, x)), true);
        colour_ramps_redraw(w, colour_hsv_refresh(w) | channel_bits(row));
        commit(w);
      }
      break;
    case kRowHue: {
      const int32_t h = ramp_value_at_max(frame, r.x1, r.x2 - r.x1, x, 359, word);
      // A drag comes back complemented and therefore negative, even for hue 0, which arrives as
      // -1. A click gives 0 or more.
      if (h < 0) {
        put(w, kRowHue, uint32_t(~h), true);
        const uint32_t snap = e.ramp_snapshot;
        const int32_t sr = int32_t(snap >> 16 & 0xFF), sg = int32_t(snap >> 8 & 0xFF), sb = int32_t(snap & 0xFF);
        const int32_t mx = std::max({sr, sg, sb}), mn = std::min({sr, sg, sb});
        // The second pad axis blends the snapshot towards a full colour. At 255, c is 1 and the
        // snapshot nearly stays; at 0, c is 256 and saturation and value both reach 100. In
        // between, a snapshot of 200, 100, 50 at 128 gives c 128 and top 227, so saturation 89 and
        // value 89.
        const int32_t c = 256 - int32_t(word >> 16 & 0xFF);
        const int32_t top = mx + (((255 - mx) * c) >> 8);
        // A black snapshot at the far end of the axis gives a top of 0. Saturation would then
        // divide by zero, so it stays as it is and only the value is set.
        if (top == 0) {
          put(w, kRowValue, 0, true);
        } else {
          put(w, kRowSaturation, uint32_t(((top - mn + ((c * mn) >> 8)) * 100 + top / 2) / top), true);
          put(w, kRowValue, uint32_t((top * 100 + 127) / 255), true);
        }
      } else {
        put(w, kRowHue, uint32_t(h), true);
      }
      colour_from_hsv(w);
      break;
    }
    case kRowSaturation:
    case kRowValue: {
      const int32_t h = ramp_value_at_max(frame, r.x1, r.x2 - r.x1, x, 100, word);
      const int32_t other = row == kRowSaturation ? kRowValue : kRowSaturation;
      if (h < 0) {
        put(w, row, uint32_t(~h), true);
        // The snapshot holds H << 16 | S << 8 | V.
        const uint32_t kept = row == kRowSaturation ? (e.ramp_snapshot & 0xFF) : (e.ramp_snapshot >> 8 & 0xFF);
        // The second axis scales the other component from its value in the snapshot: 80 at
        // position 127 gives 40, and at 255 the full 80. Starting from the snapshot keeps the
        // scaling from piling up during the drag.
        put(w, other, (((word >> 16 & 0xFF) + 1) * kept) >> 8, true);
      } else {
        put(w, row, uint32_t(h), true);
      }
      colour_from_hsv(w);
      break;
    }
    default:
      break;
  }
  // Each branch has committed the slot by now, so the change is announced once for all rows.
  changed(w, kColourEdited);
}

// The colour a toggle action gives the slot, before the toggle back to the memory.
uint32_t action_colour(uint32_t action, uint32_t now, bool target, uint32_t memory) {
  if (action == action_by_name("paint_color_black")) return kBlack;
  if (action == action_by_name("paint_color_transparent")) return kTransparent;
  // The alpha is 0x80 like the channels, so this grey is half transparent.
  if (action == action_by_name("paint_color_gray")) return 0x80808080u;
  // paint_color_swap: colour, black, transparent, colour again.
  if (target) return now == kBlack ? kTransparent : kBlack;
  if (now == kBlack) return kTransparent;
  if (now == kTransparent) return memory_empty(memory) ? kBlack : memory;
  return kBlack;
}

// Action 0 does not count, whatever number a name yields.
bool is_colour_action(uint32_t action) {
  for (const char* name : {"paint_color_black", "paint_color_transparent", "paint_color_gray", "paint_color_swap"})
    if (action && action == action_by_name(name)) return true;
  return false;
}

// A colour action on pen slot n.
void pen_colour_action(PictureWindow* w, int32_t n, uint32_t action) {
  PictureWindowState& s = w->state;
  ColourEditor& e = w->colour_editor;
  // Three swaps on a red slot show how the memory works. Red goes into the memory and the slot
  // turns black; then the slot turns transparent while the memory still holds red; then red comes
  // back from the memory. Without the step below, the second swap would store black and lose the
  // red.
  const uint32_t now = s.colour_slots[n];
  uint32_t wanted = action_colour(action, now, false, e.colour_memory);
  const bool swap = action == action_by_name("paint_color_swap");
  if (swap && now == kBlack && !memory_empty(e.colour_memory)) {
    // From black to transparent the memory keeps its colour: the slot takes it first.
    s.colour_slots[n] = e.colour_memory;
  }
  bool restored = false;
  // The slot already has the colour asked for, so the action works as a toggle and brings back the
  // remembered one.
  if (now == wanted) {
    wanted = e.colour_memory;
    restored = true;
  }
  // An empty memory has nothing to bring back. The test on restored matters because a transparent
  // colour asked for outright also counts as empty.
  if (memory_empty(wanted) && restored) wanted = now;
  // With no colour to change, the action still makes another slot current.
  if (wanted == now) {
    if (n != w->pen_page) changed(w, slot_select(w, n));
    return;
  }
  // Bringing a colour back leaves the memory alone; otherwise it would take the black or
  // transparent word that is being replaced.
  if (!restored && !(swap && now == kTransparent)) e.colour_memory = s.colour_slots[n];
  s.colour_slots[n] = wanted;
  s.resolved_colours[n] = pen_colour_resolve(w, n, wanted, 2);
  changed(w, slot_select(w, n) | kColourSlotRedraw);
}

void target_colour_action(PictureWindow* w, uint32_t action) {
  PictureWindowState& s = w->state;
  const uint32_t now = s.colour_slots[kTargetSlot];
  uint32_t wanted = action_colour(action, now, true, w->colour_editor.colour_memory);
  // The target has no memory of its own: repeating an action on it takes the current pen's colour
  // instead. The target is not made current by this.
  if (wanted == now) wanted = s.colour_slots[std::clamp(w->pen_page, 0, kPenSlots - 1)];
  if (wanted == now) return;
  picture_target_set(w, wanted, pen_colour_resolve(w, kTargetSlot, wanted, 0));
  changed(w, kColourShadow);
}

// The context menu of slot n at the pointer.
void slot_menu_open(PictureWindow* w, MessageRecord* m, int32_t n) {
  ColourEditor& e = w->colour_editor;
  const uint32_t c = w->state.colour_slots[n];
  for (int32_t i = 0; i < kSlotMenuEntries; ++i) e.slot_menu[i] = message_text_shown(kSlotMenuTexts[i]);
  // selection_basis holds the slot number plus one, with 0 for none, so the slot that is already
  // the basis is offered the clearing entry.
  if (e.selection_basis == n + 1) e.slot_menu[2] = message_text_shown(kTextPaintColorClearSel);
  // The list ends with a null, so the array needs one element more than there are entries.
  e.slot_menu[kSlotMenuEntries] = nullptr;
  // Bit i disables entry i: paste while nothing is copied, and transparent or black when the slot
  // has that colour already.
  uint32_t disabled = 0;
  if (g_copied_colour == 0) disabled |= 1u << 4;
  if (c == kTransparent) disabled |= 1u << 0;
  if (c == kBlack) disabled |= 1u << 1;
  if (n < kPenSlots && n != w->pen_page) changed(w, slot_select(w, n));
  value_popup_bind(w, e.slot_menu);
  // The choice starts at 0xFFFFFFFF, which matches none of the entries slot_menu_answer handles.
  w->popup_value = GadgetValue{kSlotMenuCode, 0xFFFFFFFFu, VALUE_ARRAY_RAW, e.slot_menu};
  w->popup.disabled_entries = disabled;
  // The slot is marked as waiting only once the menu has opened, so a failure leaves nothing
  // pending. It is stored plus one, since 0 means no menu.
  if (choice_button_reinit(&w->popup, m ? m->x : 0, m ? m->y : 0) == STATUS_OK) e.slot_menu_pending = uint8_t(n + 1);
}

void slot_menu_answer(PictureWindow* w, MessageRecord* m) {
  ColourEditor& e = w->colour_editor;
  const int32_t n = e.slot_menu_pending - 1;
  // The slot number is taken before the mark is cleared; afterwards the answer can no longer be
  // matched to a slot.
  e.slot_menu_pending = 0;
  if (w->level && (w->level->window.flags & WINDOW_OPEN)) window_redraw_rect(&w->level->window, nullptr);
  m->code = 0;
  const uint32_t entry = w->popup_value.choice;
  PictureWindowState& s = w->state;
  if (entry == 0 || entry == 1 || entry == 4) {
    const uint32_t c = entry == 0 ? kTransparent : entry == 1 ? kBlack : g_copied_colour;
    // 0 stands for an empty copy, and a colour the slot already has needs no work.
    if (c == 0 || s.colour_slots[n] == c) return;
    if (n == kTargetSlot) {
      picture_target_set(w, c, pen_colour_resolve(w, kTargetSlot, c, 0));
      changed(w, kColourShadow);
      return;
    }
    s.colour_slots[n] = c;
    s.resolved_colours[n] = pen_colour_resolve(w, n, c, 0);
    panel(w).slot_palette[n] = false;
    changed(w, slot_select(w, n) | kColourSlotRedraw);
  } else if (entry == 2) {
    // Choosing the entry on the slot that is already the basis clears it. On another slot the mark
    // moves, and both buttons are redrawn, the old one to lose it and the new one to show it.
    const int32_t before = e.selection_basis - 1;
    if (before == n) {
      e.selection_basis = 0;
    } else {
      e.selection_basis = uint8_t(n + 1);
      if (before >= 0) slot_redraw(w, before);
    }
    slot_redraw(w, n);
  } else if (entry == 3) {
    // The slot word itself is copied, not the resolved colour, so a palette reference or the
    // transparent code is pasted as such.
    g_copied_colour = s.colour_slots[n];
  }
}

void slot_event(PictureWindow* w, MessageRecord* m, int32_t n) {
  const uint32_t flags = m ? m->flags : 0;
  if (keymap_lookup_buttons(flags, kContextMenuMask) == kContextMenuAction) {
    slot_menu_open(w, m, n);
    return;
  }
  // Colour actions are looked up after the context menu and before the plain click, so the
  // gestures that carry one do not select the slot as a click would.
  const uint32_t action = keymap_lookup_buttons(flags, kPaintContext);
  if (is_colour_action(action)) {
    colour_slot_action(w, n, action);
    return;
  }
  if (n < kPenSlots) {
    changed(w, slot_select(w, n));
    return;
  }
  // A plain click on the target colour copies the current pen's colour into it.
  PictureWindowState& s = w->state;
  const int32_t pen_slot = std::clamp(w->pen_page, 0, kPenSlots - 1);
  const uint32_t pen = s.colour_slots[pen_slot];
  const uint32_t old = s.colour_slots[kTargetSlot];
  if (pen == old) return;
  picture_target_set(w, pen, s.resolved_colours[pen_slot]);
  if (old != kTransparent) changed(w, kColourShadow);
}

void palette_colours_event(PictureWindow* w) {
  SidePanel& p = panel(w);
  if (p.palette_colours.value.choice & 1) {
    if (w->palette.handle_ref) {
      // Switching the palette colours on drops a new entry or name that was still waiting.
      w->state.flags &= ~kPendingEntry;
      if (colour_editor_mode(w, 1, 1, 0)) changed(w, kColourShadow | kColourRelayout);
      return;
    }
    // Without a current palette the box cannot stay ticked: it is cleared, redrawn, and handled as
    // switched off below.
    p.palette_colours.value.choice = 0;
    if (shown(w, p.palette_colours.gadget.gadget)) notify_activate(&p.palette_colours.gadget.gadget);
  }
  // The answer serves directly as a request bit, since 1 is kColourRelayout.
  changed(w, uint32_t(colour_editor_mode(w, 0, 0, 0)) | kColourShadow);
}

void linear_event(PictureWindow* w) {
  if (w->state.flags & kPictureFlagBatch) return;
  SidePanel& p = panel(w);
  if (p.ramps_built) {
    for (PanelButton* b : {&p.range1, &p.range2})
      if (shown(w, b->gadget.gadget)) notify_activate(&b->gadget.gadget);
  }
  // The code must be in place before the start, because picture_operation_start is given nothing
  // but the window.
  w->input.operation_code = (p.linear.value.choice & 1) ? kOpColourSpaceLinear : kOpColourSpaceNormal;
  picture_operation_start(w);
}

// One step function serves the four sliders and tells alpha apart by the gadget's address. The
// stops for a channel include its own value, which does no harm: colour_slider_stops compares
// strictly and so passes over it.
uint32_t stop_step(ScrollerGadget* s, uint32_t mode, uint32_t proposed, uint32_t, uint32_t) {
  auto* w = static_cast<PictureWindow*>(s->step_data);
  const uint32_t c = static_cast<RangeValue*>(s->gadget.value)->position;
  if (s == &w->panel.colour_sliders[kRowAlpha].gadget) return alpha_slider_stops(c, mode, proposed);
  const uint32_t stops[3] = {get(w, kRowRed), get(w, kRowGreen), get(w, kRowBlue)};
  return colour_slider_stops(c, mode, proposed, stops);
}

// The slot buttons' handler. The key, pointer and release messages of the slot whose context
// menu is open go to the menu; once the menu has closed, the window is drawn again without it,
// the slot shows its colour again and, unless the menu reported a choice, nothing waits for one
// any more. Everything else goes to the button kind.
int colour_slot_handler(MessageRecord* m, GadgetRecord* g) {
  WindowRecord* window = g->window;
  PictureWindow* w = window ? picture_window_of(reinterpret_cast<LevelWindow*>(window)) : nullptr;
  ColourEditor* e = w ? &w->colour_editor : nullptr;
  const auto* value = static_cast<const GadgetValue*>(g->value);
  const bool menu_slot = e && e->slot_menu_pending && w->popup_made && value &&
                         value->value == uint32_t(kPanelPen1) + e->slot_menu_pending - 1;
  const uint32_t code = m->code;
  if (!menu_slot || (code != MSG_KEY && code != MSG_MOTION && code != MSG_RELEASE_KEPT && code != MSG_GRAB))
    return button_handler(m, g);
  // The message itself may close the menu, so whether it is open is asked after forwarding.
  const int answer = popup_forward_if_open(&w->popup.gadget, m, g);
  if (popup_is_open(&w->popup.gadget)) return answer;
  if (window->flags & WINDOW_OPEN) window_redraw_rect(window, nullptr);
  notify_activate(g);
  // A reported choice must keep the mark, because colour_editor_event passes the menu's code to
  // slot_menu_answer only while a slot is pending.
  if (m->code != MSG_CHANGED) e->slot_menu_pending = 0;
  return answer;
}

}  // namespace

void colour_editor_show(PictureWindow* w) {
  for (int32_t row = kRowAlpha; row <= kRowBlue; ++row) {
    slider_redraw(w, row);
    field_redraw(w, row);
  }
  for (int32_t row = kRowHue; row <= kRowValue; ++row) slider_redraw(w, row);
  // These bits cover all the ramps.
  colour_ramps_redraw(w, 0x77);
}

// Sets the slot word and its resolved colour together and hands the word to the level window's
// strip. That window's copy is then current, so the stale flag is cleared. Announcing the change
// is left to the caller.
void picture_target_set(PictureWindow* w, uint32_t c, uint32_t direct) {
  PictureWindowState& s = w->state;
  s.colour_slots[kTargetSlot] = c;
  s.resolved_colours[kTargetSlot] = direct;
  if (w->level) w->level->strip_binding.tint_weights[1] = c;
  slot_redraw(w, kTargetSlot);
  s.flags &= ~kTargetCopyStale;
}

uint32_t copied_colour() { return g_copied_colour; }
void copied_colour_set(uint32_t colour) { g_copied_colour = colour; }

uint32_t colour_hsv_refresh(PictureWindow* w) {
  // The old positions must be read first, because the update overwrites them. The answer collects
  // the ramp bits for colour_ramps_redraw: a changed saturation gives 0x60, a changed value 0x50,
  // and both together 0x70.
  const uint32_t hue = get(w, kRowHue), saturation = get(w, kRowSaturation), value = get(w, kRowValue);
  picture_panel_hsv_update(w);
  uint32_t bits = 0;
  if (get(w, kRowHue) != hue) {
    slider_redraw(w, kRowHue);
    bits |= 0x70;
  }
  if (get(w, kRowSaturation) != saturation) {
    slider_redraw(w, kRowSaturation);
    bits |= 0x60;
  }
  if (get(w, kRowValue) != value) {
    slider_redraw(w, kRowValue);
    bits |= 0x50;
  }
  return bits;
}

// Starts from the pure colour of the hue, fades it towards white by the saturation and then
// towards black by the value. Out-of-range input is clamped, not wrapped, so hue 360 is taken as
// 359.
void hsv_to_panel_rgb(int32_t hue, int32_t saturation, int32_t value, int32_t* r, int32_t* g, int32_t* b) {
  // The pure colour of the hue: in each 60-degree sector one channel moves between 0 and 255,
  // rounded on the 255 scale (a 256-step hue position would overshoot it by up to 3/4).
  const int32_t h = std::clamp(hue, 0, 359), k = ((h % 60) * 255 + 30) / 60;
  int32_t c0[3];
  switch (h / 60) {
    case 0: c0[0] = 255, c0[1] = k, c0[2] = 0; break;
    case 1: c0[0] = 255 - k, c0[1] = 255, c0[2] = 0; break;
    case 2: c0[0] = 0, c0[1] = 255, c0[2] = k; break;
    case 3: c0[0] = 0, c0[1] = 255 - k, c0[2] = 255; break;
    case 4: c0[0] = k, c0[1] = 0, c0[2] = 255; break;
    default: c0[0] = 255, c0[1] = 0, c0[2] = 255 - k; break;
  }
  const int32_t s = std::clamp(saturation, 0, 100), v = std::clamp(value, 0, 100);
  int32_t out[3];
  // Hue 30 gives the pure colour 255, 128, 0. Saturation 50 lifts it to 255, 191, 127, and value
  // 100 leaves that unchanged.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t c1 = 255 - ((255 - c0[i]) * s + 50) / 100;
    out[i] = (c1 * v + 50) / 100;
  }
  *r = out[0];
  *g = out[1];
  *b = out[2];
}

// Sets the channel sliders from hue, saturation and value and commits the result. The three source
// sliders are not worked out again from the rounded channels, so hue and saturation survive a
// value of 0, where black no longer holds them.
void colour_from_hsv(PictureWindow* w) {
  int32_t rgb[3];
  hsv_to_panel_rgb(int32_t(get(w, kRowHue)), int32_t(get(w, kRowSaturation)), int32_t(get(w, kRowValue)), &rgb[0],
                   &rgb[1], &rgb[2]);
  // Two of the three hue, saturation and value ramps are drawn in any case; the channel bits are
  // added only for channels that changed.
  uint32_t bits = 0x30;
  for (int32_t i = 0; i < 3; ++i)
    if (put(w, kRowRed + i, uint32_t(rgb[i]), true)) bits |= channel_bits(kRowRed + i);
  w->state.resolved_colours[slot_of(w)] = sliders_argb(w);
  colour_ramps_redraw(w, bits);
  commit(w);
}

void colour_ramps_redraw(PictureWindow* w, uint32_t bits) {
  SidePanel& p = panel(w);
  if (!p.ramps_built) return;
  // The entries follow the row order. A channel's ramp depends on the other two channels, so a
  // change of red alone redraws green and blue but not red. Alpha is drawn at every call.
  const bool redraw[kColourRows] = {true,
                                    (bits & (kRampBitGreen | kRampBitBlue)) != 0,
                                    (bits & (kRampBitRed | kRampBitBlue)) != 0,
                                    (bits & (kRampBitRed | kRampBitGreen)) != 0,
                                    (bits & 0x40) != 0,
                                    (bits & 0x10) != 0,
                                    (bits & 0x20) != 0};
  for (int32_t i = 0; i < kColourRows; ++i) {
    GadgetRecord& g = p.ramps[i].gadget.gadget;
    if (redraw[i] && shown(w, g)) notify_activate(&g);
  }
}

// Sets the three channels and the resolved colour but not the slot word; channel_edit commits that
// afterwards.
void colour_set_grey(PictureWindow* w, int32_t v) {
  for (int32_t row = kRowRed; row <= kRowBlue; ++row) put(w, row, uint32_t(v), true);
  w->state.resolved_colours[slot_of(w)] = sliders_argb(w);
  colour_ramps_redraw(w, colour_hsv_refresh(w) | 7);
}

// Works out the channels of a two-axis drag from the snapshot, not from the sliders, so repeated
// moves do not add up. They are put without drawing and shown together by rgb_redraw once the slot
// is committed.
void colour_ramp_mix(PictureWindow* w, int32_t fixed, uint32_t word) {
  const uint32_t snap = w->colour_editor.ramp_snapshot;
  const int32_t e = int32_t(word >> 16 & 0xFF), p = int32_t((word & 0xFFF) >> 4);
  const int32_t s[3] = {int32_t(snap >> 16 & 0xFF), int32_t(snap >> 8 & 0xFF), int32_t(snap & 0xFF)};
  if (fixed == 0) {
    // On the alpha ramp the second axis darkens the whole colour: 200 at position 127 becomes 100.
    const int32_t k = e + 1;
    int32_t mx = 0;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t c = (s[i] * k) >> 8;
      put(w, kRowRed + i, uint32_t(c), false);
      mx = std::max(mx, c);
    }
    uint32_t bits = 7;
    // Scaling the channels alike changes the value but, apart from rounding, neither hue nor
    // saturation, so only the value is worked out again: a maximum of 100 gives 39.
    if (put(w, kRowValue, uint32_t((mx * 100 + 127) / 255), false)) {
      slider_redraw(w, kRowValue);
      bits |= 0x50;
    }
    colour_ramps_redraw(w, bits);
  } else {
    const int32_t kept = fixed == 4 ? 0 : fixed == 2 ? 1 : 2;
    for (int32_t i = 0; i < 3; ++i) {
      if (i == kept) continue;
      // The other two channels move from the snapshot towards the level p of the dragged one,
      // which makes the colour greyer. 200 with p 100 at position 128 gives 150, and at position 0
      // it reaches 100.
      put(w, kRowRed + i, uint32_t(std::clamp(s[i] + (((p - s[i]) * (256 - e)) >> 8), 0, 255)), false);
    }
    colour_ramps_redraw(w, colour_hsv_refresh(w) | 7);
  }
  commit(w);
  rgb_redraw(w);
}

// 0 is given only at or before the inner left edge, and one step inside already gives at least 1.
// With an inner width of 510, distance 1 gives 1, distance 255 gives 128, and the right end is
// held at 255. A ramp too narrow for its frame gives 0.
int32_t ramp_value_at(int32_t margin, int32_t frame, int32_t left, int32_t width, int32_t x) {
  const int32_t m = frame + margin, w = width - 2 * m, d = x - left - m;
  if (d <= 0 || w <= 0) return 0;
  return std::min(255, d * 255 / w + 1);
}

int32_t ramp_value_at_max(int32_t frame, int32_t left, int32_t width, int32_t x, int32_t max, uint32_t word) {
  // Complementing keeps a dragged 0 apart from a clicked 0. The far end 0xFFF with a maximum of
  // 359 gives -360, which the caller turns back into 359.
  if (word) return ~int32_t(int64_t(word & 0xFFF) * max / 0xFFF);
  const int32_t w = width - 2 * frame, d = x - left - frame;
  if (d <= 0 || w <= 0) return 0;
  return std::min(max, d * max / w + 1);
}

// Keeps the first axis at 12 bits and brings the second down to 8, so 2048 becomes 127. The mark
// tells a drag at position 0, 0 from a word of 0, which means no drag.
uint32_t ramp_drag_word(uint32_t pad_position) {
  const uint32_t px = pad_position & 0xFFF, py = pad_position >> 12 & 0xFFF;
  return kRampDragMark | (py * 255 / 4095) << 16 | px;
}

// Answers true for each code that belongs to the editor, even when nothing changed, for instance
// when a field reports no finished entry.
bool colour_editor_event(PictureWindow* w, MessageRecord* m, uint32_t code) {
  SidePanel& p = panel(w);
  if (code == kSlotMenuCode && w->colour_editor.slot_menu_pending) {
    slot_menu_answer(w, m);
    return true;
  }
  switch (code) {
    case kPanelAlpha:
      if (alpha_edit(w)) changed(w, kColourEdited);
      return true;
    case kPanelAlphaInput: {
      const int32_t v = field_entered(w, kRowAlpha);
      if (v < 0) return true;
      if ((p.palette_colours.value.choice & 1) && v == 0) field_redraw(w, kRowAlpha);
      put(w, kRowAlpha, uint32_t(v), true);
      if (alpha_edit(w)) changed(w, kColourEdited);
      return true;
    }
    case kPanelRed:
    case kPanelGreen:
    case kPanelBlue:
      // The row comes from the code's distance to kPanelRed, which relies on each channel having
      // its slider code followed by its field code: a distance of 2 is green, row 2.
      channel_edit(w, m, 1 + int32_t(code - kPanelRed) / 2, false);
      return true;
    case kPanelRed + 1:
    case kPanelGreen + 1:
    case kPanelBlue + 1: {
      const int32_t row = 1 + int32_t(code - kPanelRed - 1) / 2;
      const int32_t v = field_entered(w, row);
      if (v < 0) return true;
      // Put without drawing, since channel_edit redraws both slider and field.
      put(w, row, uint32_t(v), false);
      channel_edit(w, m, row, true);
      return true;
    }
    case kPanelHue:
      colour_from_hsv(w);
      changed(w, kColourEdited);
      return true;
    case kPanelSaturation:
    case kPanelValue:
      colour_from_hsv(w);
      // colour_from_hsv does not ask for this ramp. A saturation edit at value 0 can skip it,
      // because the colour stays black.
      if (code == kPanelValue || get(w, kRowValue) != 0) colour_ramps_redraw(w, 0x40);
      changed(w, kColourEdited);
      return true;
    case kPanelLinear:
      linear_event(w);
      return true;
    case kPanelPaletteColours:
      palette_colours_event(w);
      return true;
    default:
      break;
  }
  if (code >= kPanelRampFirst && code < kPanelRampFirst + kColourRows) {
    // The code is consumed even while the ramps are not built.
    if (p.ramps_built) ramp_event(w, m, int32_t(code - kPanelRampFirst));
    return true;
  }
  if (code >= kPanelPen1 && code <= kPanelTarget) {
    // The distance from kPanelPen1 is the slot number, with the target after the pens.
    slot_event(w, m, int32_t(code - kPanelPen1));
    return true;
  }
  return false;
}

void colour_slot_action(PictureWindow* w, int32_t slot, uint32_t action) {
  // An unknown action or a slot outside the range is ignored, so the slot arrays are indexed
  // safely below.
  if (!is_colour_action(action) || slot < 0 || slot > kTargetSlot) return;
  if (slot == kTargetSlot) target_colour_action(w, action);
  else pen_colour_action(w, slot, action);
}

bool colour_editor_action(PictureWindow* w, uint32_t action) {
  if (!action) return false;
  const uint32_t pen = action_by_name("paint_pen1");
  // The pen actions are taken as consecutive numbers from paint_pen1 on; a 0 for that name rules
  // the whole range out.
  if (pen && action >= pen && action < pen + kPenSlots) {
    changed(w, slot_select(w, int32_t(action - pen)));
    return true;
  }
  const bool opaque = action == action_by_name("paint_opaque");
  const bool transparent = action == action_by_name("paint_transparent");
  if (!opaque && !transparent) return false;
  PictureWindowState& s = w->state;
  ColourEditor& e = w->colour_editor;
  const int32_t slot = slot_of(w);
  const uint32_t now = s.colour_slots[slot];
  uint32_t wanted = now;
  // Transparent works as a toggle: the colour goes into the memory and comes back at the next
  // press. With an empty memory the slot stays transparent.
  if (transparent) {
    if (now != kTransparent) {
      e.colour_memory = now;
      wanted = kTransparent;
    } else if (!memory_empty(e.colour_memory)) {
      wanted = e.colour_memory;
    }
  } else if (now == kTransparent) {
    // The transparent code holds no colour to make opaque, so black is used.
    wanted = kBlack;
  } else if (is_reference(now)) {
    // A reference gets full strength and stays a reference: 0x400005 becomes 0xFF0005. With the
    // mask for direct colours below it would turn into one.
    wanted = now | 0xFF0000;
  } else {
    wanted = now | 0xFF000000u;
  }
  if (wanted == now) return true;
  s.colour_slots[slot] = wanted;
  s.resolved_colours[slot] = pen_colour_resolve(w, slot, wanted, 2);
  changed(w, slot_select(w, slot) | kColourSlotRedraw);
  return true;
}

// Mode 0 steps down through 255, 128 and 0 and then starts again at 255; mode 3 steps up and wraps
// from 255 to 0. Other modes keep the proposed position.
uint32_t alpha_slider_stops(uint32_t c, uint32_t mode, uint32_t proposed) {
  if (mode == 0) return c == 0 ? 255 : c <= 128 ? 0 : 128;
  if (mode == 3) return c == 255 ? 0 : c < 128 ? 128 : 255;
  return proposed;
}

// Stops at the nearest channel value on the way to 0, 128 or 255, so one channel can be matched to
// another. From 200 with stops 200, 150 and 40, mode 0 goes to 150; from 100 with a stop at 120,
// mode 3 goes to 120 instead of 128. The ends wrap as for alpha.
uint32_t colour_slider_stops(uint32_t c, uint32_t mode, uint32_t proposed, const uint32_t stops[3]) {
  if (mode == 0) {
    if (c == 0) return 255;
    uint32_t best = c > 128 ? 128 : 0;
    for (int32_t i = 0; i < 3; ++i)
      if (stops[i] > best && stops[i] < c) best = stops[i];
    return best;
  }
  if (mode == 3) {
    if (c == 255) return 0;
    uint32_t best = c >= 128 ? 255 : 128;
    for (int32_t i = 0; i < 3; ++i)
      if (stops[i] > c && stops[i] < best) best = stops[i];
    return best;
  }
  return proposed;
}

// Gives the alpha and channel sliders their step function and the slot buttons the handler that
// serves their menu. stop_step casts step_data back to the picture window, so the two must be set
// as a pair.
void colour_editor_gadgets_install(PictureWindow* w) {
  SidePanel& p = panel(w);
  for (int32_t row = kRowAlpha; row <= kRowBlue; ++row) {
    ScrollerGadget& s = p.colour_sliders[row].gadget;
    s.step_fn = stop_step;
    s.step_data = w;
  }
  for (PanelButton& b : p.pens) b.gadget.gadget.handler = colour_slot_handler;
  p.target.gadget.gadget.handler = colour_slot_handler;
  slot_swatch_looks_install(w);
}
