// The current palette of the Paint side panel and the pen colours taken from it.
#include "windows/picture/palette_colours.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capture/sublayers.h"
#include "image/palette_chunk.h"
#include "raster/palette_references.h"
#include "raster/square_table.h"
#include "scene/attribute_chain.h"
#include "windows/level/level_window.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

// Keeps the side panel's current palette and turns its entries into pen colours and tool settings.
// palette_select unpacks a record into CurrentPalette, from which the pick, resolve and apply
// routines work. A slot word is either a direct colour, with a nonzero top byte, the no-colour
// word 0xFFFF, or a reference made of strength, palette number and index. A click on a colour goes
// through palette_entry_pick, which writes the slot word, and then colour_entry_apply, which reads
// it back, so that order matters. palette_page links the parts: it is the number searched for, and
// is overwritten with the number of the palette found.
constexpr uint32_t kNoColour = 0xFFFF;

bool is_palette_row(const SublayerEntry* e) { return (e->kind & kRowPalette) != 0; }
// The palette number occupies eight bits of the kind word, so it ranges from 0 to 255.
uint32_t row_palette_number(const SublayerEntry* e) { return e->kind >> kRowOpacityShift & 0xFF; }

SublayerEntry* row_at(PictureWindow* w, int32_t row) {
  SublayerEntry* e = w->state.sublayers;
  for (int32_t i = 0; e && i < row; ++i) e = e->next;
  return e;
}

void redraw(PictureWindow* w, GadgetRecord* g) {
  // Off screen or inactive gadgets are skipped; the value already stored is what counts then.
  if (w->panel.attached && (g->flags & GADGET_VISIBLE) && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

void slot_button_redraw(PictureWindow* w, int32_t slot) {
  SidePanel* p = &w->panel;
  // Slots from kPenSlots up share the target button.
  redraw(w, slot < kPenSlots ? &p->pens[slot].gadget.gadget : &p->target.gadget.gadget);
}

// The entry list shows which palette row is current: the row that was and the row that is are
// drawn again when they differ.
void current_row_set(PictureWindow* w, int32_t row, bool was_current) {
  // handle_ref must already have its new value, as it is compared with was_current. Going from no
  // palette to one at row 0 leaves the row equal but still redraws it.
  CurrentPalette& c = w->palette;
  const int32_t old = c.entry_row;
  c.entry_row = row;
  if (old == row && was_current == (c.handle_ref != nullptr)) return;
  panel_entry_list_redraw(w, old);
  if (row != old) panel_entry_list_redraw(w, row);
}

void no_palette(PictureWindow* w) {
  CurrentPalette& c = w->palette;
  const bool was_current = c.handle_ref != nullptr;
  // Cleared before the row update so that the change of state is noticed. The zero count below
  // then makes the index checks fail.
  c.handle_ref = nullptr;
  current_row_set(w, 0, was_current);
  c.count = 0;
  if (w->panel.palette_list_source) panel_palette_source_set(w, nullptr);
}

// The colour a palette number and index stand for through the level's colour pages.
uint32_t table_colour(PictureWindow* w, uint32_t word) {
  // Full strength is filled in for the lookup: word 0x0203 becomes 0xFF0203, meaning palette 2,
  // index 3. A missing table or page gives opaque black.
  uint32_t pixel = word | 0xFF0000;
  auto* pages = static_cast<const ColourPageTable*>(w->state.palette_tables);
  if (!pages || !pages->pages[word >> 8 & 0xFF]) return kOpaqueBlack;
  raw_resolve_palette(&pixel, pages, 1);
  return pixel;
}

// The colour's palette becomes current (the short list rebuilt first) with index as the
// colour list's row.
void palette_bring_forward(PictureWindow* w, uint32_t number, int32_t index) {
  PictureWindowState* s = &w->state;
  w->panel.colour_list.value.choice = uint32_t(index);
  // palette_select searches by this number, so it has to be set first. If no such palette is
  // listed, the fallback overwrites it, and callers that care compare it again.
  s->palette_page = uint8_t(number);
  if (s->sublayer_short_list) {
    sublayer_list_build(s);
    sublayer_list_refresh(s, 0);
  }
  palette_select(w, nullptr, 0);
}

}  // namespace

// The colour list selects index unless it is selected already, as its value and on screen (a
// caller may have set the value alone before the list was given its rows).
void colour_row_select(PictureWindow* w, int32_t index) {
  SidePanel* p = &w->panel;
  // Checked against the count of the unpacked palette, so a changed record must be read again
  // before its new rows can be selected.
  if (index < 0 || index >= w->palette.count) return;
  const bool shown = p->attached && (p->colour_list.gadget.gadget.flags & GADGET_ACTIVE);
  const uint32_t row = uint32_t(index);
  if (p->colour_list.value.choice == row && (!shown || p->colour_list.gadget.current_row == row)) return;
  p->colour_list.value.choice = row;
  if (shown) list_select_row(&p->colour_list.gadget, row);
}

// Hides the option prefix of a name: "%ab%F1 Skin" shows as "Skin", and a '%' name without a blank
// shows as empty. The result points into the name passed in and lives as long as it does.
const char* palette_display_name(const char* name) {
  if (!name) return "";
  if (name[0] != '%') return name;
  for (const char* s = name; *s; ++s)
    if (*s == ' ' || *s == '\t') return s + 1;
  return name + std::strlen(name);
}

// The low six bits hold usage times 11 plus draw-on, and the top two are ignored: 0x97 leaves 23,
// which is usage 2 and draw-on 1.
int32_t palette_flag_usage(uint8_t flag) { return std::min((flag & 63) / 11, kUsageMax); }
int32_t palette_flag_draw_on(uint8_t flag) { return (flag & 63) % 11; }

uint32_t palette_strength_apply(uint32_t colour, uint32_t strength) {
  strength &= 0xFF;
  // Full strength returns the colour untouched; otherwise the top byte alone is scaled and the
  // lower three stay.
  if (strength == 255) return colour;
  const int32_t alpha = int32_t(colour >> 24);
  const uint32_t scaled = uint32_t(square_product(square_table(), alpha, int32_t(strength)));
  return (colour & 0xFFFFFF) | scaled << 24;
}

// Reads pen settings from a name of the form %text%options, leaving -1 where nothing valid is
// given. "%ab%F1a128n Skin" sets opacity 1, strength 128 and direct, and stops at the space. When
// a letter repeats, its last value in range stands.
void colour_name_options(const char* name, int32_t pressure_max, int32_t size_max, ColourNameOptions* o) {
  *o = ColourNameOptions{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  if (!name || name[0] != '%') return;
  const char* s = name + 1;
  // A blank or the end before the second '%' means the name has no options.
  for (; *s && *s != ' ' && *s != '\t' && *s != '%'; ++s) {}
  if (*s != '%') return;
  ++s;
  while ((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z')) {
    const char letter = *s++;
    int32_t v = 0;
    bool digits = false;
    while (*s >= '0' && *s <= '9') {
      // The cap keeps long digit runs from overflowing, and still lies above the fixed limits
      // below.
      v = std::min(v * 10 + (*s++ - '0'), 100000);
      digits = true;
    }
    const auto within = [v](int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    switch (letter) {
      // A letter without digits counts as 0, so a bare F sets opacity 0 while a bare a is refused
      // by its lower limit of 1.
      case 'F': if (within(0, 2)) o->opacity = v; break;
      case 'P': if (within(0, 2)) o->pressure = v; break;
      case 'T': if (within(0, 2)) o->thickness = v; break;
      case 'a': if (within(1, 255)) o->strength = v; break;
      case 'm': if (within(0, 15)) o->pen_mode = v; break;
      // Takes effect without digits only; n5 is ignored.
      case 'n': if (!digits) o->direct = 1; break;
      case 'p': if (within(0, pressure_max - 1)) o->pen_pressure = v; break;
      case 's': if (within(0, size_max - 1)) o->pen_size = v; break;
      case 't': if (within(0, 29)) o->pen_shape = v; break;
      default: break;
    }
  }
}

// Makes a palette row current, the given one or, with a null entry, the best match for
// palette_page; row is then worked out here. The names kept in CurrentPalette come from the
// record, so it has to be selected again after the record is replaced.
void palette_select(PictureWindow* w, SublayerEntry* entry, int32_t row) {
  CurrentPalette& c = w->palette;
  PictureWindowState* s = &w->state;
  if (!entry) {
    SublayerEntry *fallback = nullptr, *choice = nullptr;
    int32_t fallback_row = 0, choice_row = 0, n = 0;
    bool sublayer_current = false;
    for (SublayerEntry* e = s->sublayers; e; e = e->next, ++n) {
      // Remembers whether the sublayer last passed is the current one; the palette rows below it
      // depend on this.
      if ((e->kind & kRowKindMask) == kRowSublayer) sublayer_current = n == s->sublayer_list_row;
      if (!is_palette_row(e)) continue;
      if (!fallback) {
        fallback = e;
        fallback_row = n;
      }
      // Palettes of other sublayers cannot match by number, though the fallback above may still be
      // one of them.
      if ((e->kind & kRowSublayer) && !sublayer_current) continue;
      if (row_palette_number(e) == s->palette_page) {
        // The loop runs on after a match, so the last one wins: with the same number at rows 2 and
        // 7, row 7 is chosen.
        choice = e;
        choice_row = n;
      }
    }
    entry = choice ? choice : fallback;
    row = choice ? choice_row : fallback_row;
  }
  const auto* ref = entry ? static_cast<const MemHandle*>(entry->stored_data) : nullptr;
  AttributeRecord* r = ref ? attribute_record(*ref) : nullptr;
  // A missing row, an empty link or a record of another tag leaves the panel without a palette.
  if (!r || r->tag != 'P') {
    no_palette(w);
    return;
  }
  if (entry->kind & 0xF) w->state.flags &= ~kDisplayMovieScope;
  else w->state.flags |= kDisplayMovieScope;
  const bool was_current = c.handle_ref != nullptr;
  c.handle_ref = ref;
  c.entry_flags = entry->kind;
  // The record's own number counts, so a fallback changes the page as well.
  s->palette_page = attribute_data(r)[0];
  const int32_t n = palette_chunk_read(reinterpret_cast<const uint8_t*>(r), c.colours, c.flags, c.names);
  c.count = n;
  // Clears what a longer palette left behind. Old colours stay in the array but lie past the
  // count.
  for (int32_t i = n; i < kPaletteColoursMax; ++i) {
    c.flags[i] = 0;
    c.names[i + 1] = nullptr;
  }
  for (int32_t i = 0; i < n; ++i) c.display[i] = palette_display_name(c.names[i + 1]);
  // The null ends the list of display names handed to the panel.
  c.display[n] = nullptr;
  // Has to follow the assignment of handle_ref, whose new state it compares with was_current.
  current_row_set(w, row, was_current);
  panel_palette_source_set(w, c.display);
}

// Puts entry index into the current pen slot. STATUS_NONE means a reference was followed and the
// slot's resolved colour was not updated here; STATUS_OK covers the rest, including a rejected
// index.
Status palette_entry_pick(PictureWindow* w, int32_t index, int32_t follow) {
  CurrentPalette& c = w->palette;
  if (!c.handle_ref || index < 0 || index >= c.count) return STATUS_OK;
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  const int32_t slot = std::clamp(w->pen_page, 0, 4);
  const uint32_t alpha = p->colour_sliders[0].value.position & 0xFF;
  // A slider at 0 gives strength 1, so the strength byte is not zero. Slider 0x80, palette 2 and
  // index 5 make the word 0x800205.
  const uint32_t strength = alpha ? alpha << 16 : 0x10000;
  p->slot_palette[slot] = true;
  s->colour_slots[slot] = uint32_t(index) | uint32_t(s->palette_page) << 8 | strength;
  uint32_t colour = c.colours[index];
  if (word_is_palette_reference(colour)) {
    if (follow) {
      // The slot takes the entry that the reference names but keeps the slider's strength. One
      // step is followed, even if that entry is a reference too.
      s->colour_slots[slot] = strength | (colour & 0xFFFF);
      const uint32_t number = colour >> 8 & 0xFF;
      if (number != s->palette_page) {
        palette_bring_forward(w, number, int32_t(colour & 0xFF));
      } else {
        colour_row_select(w, int32_t(colour & 0xFF));
      }
      return STATUS_NONE;
    }
    // An unfollowed reference is looked up and then weakened by the strength held in the entry
    // itself.
    colour = palette_strength_apply(table_colour(w, colour), colour >> 16 & 0xFF);
  }
  // Words such as 0xFFFF are not colours and resolve to 0.
  s->resolved_colours[slot] = colour < 0x10000 ? 0 : colour;
  slot_button_redraw(w, slot);
  return STATUS_OK;
}

// Turns a slot word into a colour. Mode 0 just resolves, mode 1 also selects the row if its
// palette is current, and modes from 2 up bring the palette forward and update the slot's link.
// Mode 2 prefers the entry's stored colour to the table's.
uint32_t pen_colour_resolve(PictureWindow* w, int32_t slot, uint32_t value, int32_t mode) {
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  const bool linkable = slot >= 0 && slot < 5;
  // A nonzero top byte marks a direct colour, which is returned as it is.
  if (value >= 0x1000000) {
    if (mode == 0) return value;
    palette_select(w, nullptr, 0);
    if (mode >= 2 && linkable) p->slot_palette[slot] = false;
    return value;
  }
  if (value == kNoColour) {
    if (mode >= 2 && linkable) p->slot_palette[slot] = false;
    // The slot's last colour comes back with its top byte cleared, so its lower three bytes are
    // not lost.
    return linkable ? s->resolved_colours[slot] & 0xFFFFFF : 0;
  }
  const int32_t index = int32_t(value & 0xFF);
  const uint32_t number = value >> 8 & 0xFF;
  bool current = w->palette.handle_ref && number == s->palette_page;
  if (mode == 1 && current) colour_row_select(w, index);
  if (mode >= 2) {
    palette_bring_forward(w, number, index);
    // Tested again because the search may have fallen back: if palette 7 is not listed,
    // palette_page now holds another number and the slot is not linked.
    current = w->palette.handle_ref && number == s->palette_page;
    if (current) colour_row_select(w, index);
    if (mode == 2 && current && index < w->palette.count && !word_is_palette_reference(w->palette.colours[index])) {
      if (linkable) p->slot_palette[slot] = true;
      return w->palette.colours[index];
    }
    if (linkable) p->slot_palette[slot] = current;
  }
  // The mask drops the strength byte, so the colour returned does not include it.
  return table_colour(w, value & 0xFFFF);
}

void palette_row_clicked(PictureWindow* w, int32_t row) {
  SublayerEntry* e = row_at(w, row);
  if (!e) return;
  if (is_palette_row(e)) palette_select(w, e, row);
  else if (row_is_sublayer(e)) palette_select(w, nullptr, 0);
}

void palette_colour_clicked(PictureWindow* w, int32_t row) {
  if (!w->palette.handle_ref) return;
  // The slot word must be written before the next call, which takes its index from there and not
  // from the row.
  palette_entry_pick(w, row, 1);
  colour_entry_apply(w, 3);
}

namespace {

// A gadget's value word becomes v; a change is shown.
void value_set(PictureWindow* w, GadgetRecord* g, uint32_t* value, int32_t v) {
  // A negative value means not given and leaves the gadget alone, which lets the options of a
  // colour name be passed in unchecked.
  if (v < 0 || *value == uint32_t(v)) return;
  *value = uint32_t(v);
  redraw(w, g);
}
void check_set(PictureWindow* w, PanelCheck& c, int32_t v) { value_set(w, &c.gadget.gadget, &c.value.choice, v); }
void menu_set(PictureWindow* w, PanelButton& b, int32_t v) { value_set(w, &b.gadget.gadget, &b.value.choice, v); }
void slider_set(PictureWindow* w, PanelSlider& s, int32_t v) {
  // Same rule as value_set, but a slider on screen is moved by scroller_update.
  if (v < 0 || s.value.position == uint32_t(v)) return;
  s.value.position = uint32_t(v);
  if (w->panel.attached && (s.gadget.gadget.flags & GADGET_ACTIVE)) scroller_update(&s.gadget);
}

}  // namespace

// Applies the settings stored with the slot's entry. Bit 0 of mode covers tool and pen, bit 1 the
// draw layer; usage and draw-on are shown in either case. Nothing happens for a slot that is not
// linked to a palette.
void colour_entry_apply(PictureWindow* w, int32_t mode) {
  CurrentPalette& c = w->palette;
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  const int32_t slot = std::clamp(w->pen_page, 0, 4);
  if (!c.handle_ref || !p->slot_palette[slot]) return;
  const int32_t index = int32_t(s->colour_slots[slot] & 0xFF);
  if (index >= c.count) return;
  const uint8_t flag = c.flags[index];
  c.usage = palette_flag_usage(flag);
  c.draw_on = palette_flag_draw_on(flag);
  menu_set(w, p->usage, c.usage);
  menu_set(w, p->draw_on, c.draw_on);
  // Usage 0 expresses no preference, so the tool page stays.
  if ((mode & 1) && c.usage != 0) {
    int32_t page = s->tool_page;
    switch (c.usage) {
      case 1:
        page = kToolFill;
        check_set(w, p->recolor, 0);
        break;
      case 2:
        // Filling with recolor on is kept; usage 2 does not force the outline tool then.
        if (s->tool_page == kToolFill && p->recolor.value.choice) break;
        page = kToolOutline;
        menu_set(w, p->pen_mode, 3);
        check_set(w, p->filled, 1);
        break;
      case 3:
        page = kToolFill;
        break;
      default:
        page = kToolDraw;
        menu_set(w, p->pen_mode, 0);
        break;
    }
    if (page != s->tool_page) tool_page_switch(w, page, 0);
  }
  if (mode & 1) {
    ColourNameOptions o;
    // Runs after the usage step so the name has the last word: usage 2 sets pen mode 3, but an m5
    // in the name ends with 5.
    colour_name_options(c.names[index + 1], int32_t(p->pressure.value.total), int32_t(p->pensize.value.total), &o);
    check_set(w, p->opacity, o.opacity);
    check_set(w, p->pressure_check, o.pressure);
    check_set(w, p->thickness, o.thickness);
    menu_set(w, p->pen_mode, o.pen_mode);
    menu_set(w, p->pen_shape, o.pen_shape >= 0 ? int32_t(pen_shape_entry(o.pen_shape)) : -1);
    slider_set(w, p->pressure, o.pen_pressure);
    slider_set(w, p->pensize, o.pen_size);
    // Copied from the sliders whether or not the name moved them, so state and panel agree.
    s->pen_size = int32_t(p->pensize.value.position);
    s->pen_pressure = int32_t(p->pressure.value.position);
    if (o.pen_shape >= 0) s->pen_shape = uint8_t(o.pen_shape);
    if (o.strength > 0) {
      // Palette number and index are kept: 0x800205 with a64 becomes 0x400205.
      s->colour_slots[slot] = (s->colour_slots[slot] & 0xFFFF) | uint32_t(o.strength) << 16;
      if (p->palette_colours.value.choice) slider_set(w, p->colour_sliders[0], o.strength);
    }
    if (o.direct > 0) {
      // The reference gives way to the resolved colour, and to the no-colour word if that has a
      // zero top byte. Being later, it also replaces a strength set just above.
      s->colour_slots[slot] = s->resolved_colours[slot] >= 0x1000000 ? s->resolved_colours[slot] : 0xFFFF;
      p->slot_palette[slot] = false;
      slot_button_redraw(w, slot);
    }
    if (p->pen_mode.value.choice < 16) s->pen_mode = int32_t(p->pen_mode.value.choice);
  }
  if ((mode & 2) && c.draw_on != 0) {
    const int32_t now = s->draw_layer;
    int32_t layer = -1;
    // Values 1 to 8 name layers 0 to 7. 9 moves to layer 2 from a layer above 2, and 10 moves to
    // layer 3 from layers 0 to 2. From layer 5, a 9 selects layer 2 and a 10 changes nothing.
    if (c.draw_on <= 8) layer = c.draw_on - 1 == now ? -1 : c.draw_on - 1;
    else if (c.draw_on == 9) layer = now <= 2 ? -1 : 2;
    else if (now <= 2) layer = 3;
    // -1 means the present layer already fits.
    if (layer >= 0) {
      draw_layer_select(s, layer);
      s->sublayer_list_row = 0;
      menu_set(w, p->sublayer, layer);
    }
  }
}

// Switches the sliders between the slot's direct colour and its palette entry. quiet suppresses
// the redraw of the check and a direct row selection, but bringing another palette forward still
// draws. Returns 0, with panel_page unchanged, while the model sheet bit is set.
int32_t colour_editor_mode(PictureWindow* w, int32_t to_palette, int32_t follow, int32_t quiet) {
  PictureWindowState* s = &w->state;
  SidePanel* p = &w->panel;
  const int32_t slot = std::clamp(w->pen_page, 0, 4);
  PanelCheck& palette_colours = p->palette_colours;
  if (!to_palette) {
    const uint32_t c = s->resolved_colours[slot];
    p->colour_sliders[4].value.position = p->colour_sliders[5].value.position = 0;
    // Highest byte first: 0xFF102030 sets the sliders to 0xFF, 0x10, 0x20 and 0x30.
    for (int32_t i = 0; i < 4; ++i) p->colour_sliders[i].value.position = c >> (24 - 8 * i) & 0xFF;
    picture_panel_hsv_update(w);
    if (palette_colours.value.choice) {
      palette_colours.value.choice = 0;
      if (!quiet) redraw(w, &palette_colours.gadget.gadget);
    }
    // A colour with a zero top byte is stored as no colour; the slot's button is redrawn only if
    // the word differs.
    const uint32_t word = (c >> 24) ? c : kNoColour;
    if (s->colour_slots[slot] != word) {
      s->colour_slots[slot] = word;
      slot_button_redraw(w, slot);
    }
  } else {
    const uint32_t word = s->colour_slots[slot];
    // A direct colour shows full strength, while a reference shows its own byte, so 0x800205 gives
    // 0x80.
    p->colour_sliders[0].value.position = word >= 0x1000000 ? 255 : word >> 16 & 0xFF;
    s->flags &= ~(kDisplayScopeRow | kDisplayPaletteRow | kDisplaySublayerRow);
    picture_panel_hsv_update(w);
    if (follow) {
      const int32_t index = int32_t(word & 0xFF);
      const uint32_t number = word >> 8 & 0xFF;
      if (w->palette.handle_ref && number == s->palette_page) {
        if (!quiet) colour_row_select(w, index);
        else p->colour_list.value.choice = uint32_t(index);
      } else {
        palette_bring_forward(w, number, index);
      }
      // Read after the palette change above, so the name comes from the palette now current.
      const uint32_t row = p->colour_list.value.choice;
      const char* name = w->palette.handle_ref && int32_t(row) < w->palette.count ? w->palette.names[row + 1] : nullptr;
      std::snprintf(p->entry_name_text, sizeof p->entry_name_text, "%s", name ? name : "");
      redraw(w, &p->entry_name.gadget.gadget);
    }
    if (!palette_colours.value.choice) {
      palette_colours.value.choice = 1;
      if (!quiet) redraw(w, &palette_colours.gadget.gadget);
    }
  }
  if (p->model_sheet.value.choice & 1) return 0;
  w->panel_page = to_palette;
  return 1;
}

// Copies layer and tint settings to the level window. Bit 0 of flags continues even when no tint
// applies, bit 1 redraws the thumbnails and bit 2 leaves out the polling.
void level_window_colour_sync(PictureWindow* w, uint32_t flags) {
  LevelWindow* l = w->level;
  if (!l) return;
  PictureWindowState* s = &w->state;
  ItemListBinding& record = l->strip_binding;
  // Set ahead of the early return, so the hidden layers are current even when nothing else is
  // done.
  record.hidden_layers = s->sublayer_not_on_mask;
  if (w->panel.shadow.value.choice != 0 && w->pen_page >= 0 && w->pen_page < kPenSlots) {
    record.tint_weights[0] = s->colour_slots[w->pen_page];
    record.tint_weights[1] = s->colour_slots[4];
    record.tint_weights[2] = s->palette_page;
    record.tint_layer = s->draw_layer;
  } else if (!(flags & 1)) {
    return;
  }
  if ((flags & 2) && (l->flags & kLevelThumbnails) && (l->item_strip.gadget.flags & GADGET_ACTIVE))
    notify_activate(&l->item_strip.gadget);
  if (flags & 4) return;
  s->flags &= ~kDisplayEnclosePass;
  level_window_poll_start(l);
}

void picture_panel_delete_button_update(PictureWindow* w, const SublayerEntry* entry, uint32_t flags) {
  if (!(w->state.flags & kDisplaySublayerRow)) return;
  LevelWindow* l = w->level;
  if (!entry) entry = row_at(w, w->state.sublayer_list_row);
  // A difference of at least 2 is needed: first 3 with end 5 enables the button, end 4 does not.
  const bool range = l && l->selection_end >= l->selection_first + 2;
  const bool sublayer = entry && (entry->kind & kRowKindMask) == kRowSublayer && entry->stored_data;
  const bool enable = (flags & 2) || range || sublayer;
  GadgetRecord* button = &w->panel.remove.gadget.gadget;
  // Returns if the button already looks right; the toggle below would otherwise turn it the wrong
  // way.
  if (enable == !(button->flags & GADGET_INACTIVE_LOOK)) return;
  button->flags ^= GADGET_INACTIVE_LOOK;
  if (flags & 1) redraw(w, button);
}
