// The picker: a colour from the picture, the model sheet, a side panel gadget or a colour range
// into the current pen slot or the target colour.
#include "windows/picture/picker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/canvas_load.h"
#include "capture/colour_range.h"
#include "capture/picture_view_overlays.h"
#include "capture/sublayers.h"
#include "gui/list_view.h"
#include "gui/theme.h"
#include "image/palette_chunk.h"
#include "image/pixel_word.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/palette_attach.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

// A pick runs in two halves: picker_step first finds a colour word, then hands it to a writer. The
// word comes from a colour range, from the hovered panel gadget when the point lies outside the
// picture, or from stored layers rendered alone. The writer is target_rule for the target colour,
// coupling_pick while coupling is on, and ordinary_pick otherwise. A pick that lands on another
// sublayer also moves the drawing layer, and the canvas is then reloaded after the colour is
// written. Rendered layers live in w->picker between the steps of a drag, until picker_release or
// a refill that needs other buffers frees them.
constexpr uint32_t kAllLayers = 0x7F8;
// The palette entry editor's pending states.
constexpr uint32_t kPendingEntryStates = kDisplayScopeRow | kDisplayPaletteRow;
// Index of the target colour in colour_slots, resolved_colours and slot_palette, and the highest
// slot that pen_page is clamped to.
constexpr int32_t kTargetSlot = 4;
constexpr uint8_t kLinearSpace = 1;

// What a pick found: the colour word, its sublayer, colour space and entry list row.
struct Picked {
  // Stays transparent when no layer has a pixel at the point, so such a pick can still write
  // transparent into a slot.
  uint32_t colour = kPixelTransparent;
  uint32_t resolved = 0;
  // Layer and space stay at -1 and row at 0 when the colour came from a gadget or a range; the
  // callers then leave the drawing layer and the colour space alone.
  int32_t layer = -1;
  int32_t space = -1;
  int32_t row = 0;
  // Set when resolved was filled during the search. coupling_pick falls back to the plain colour
  // word without it.
  bool have_resolved = false;
};

void redraw(PictureWindow* w, GadgetRecord* g) {
  if (w->panel.attached && (g->flags & GADGET_VISIBLE) && (g->flags & GADGET_ACTIVE)) notify_activate(g);
}

GadgetRecord* slot_button(PictureWindow* w, int32_t slot) {
  return slot < kPenSlots ? &w->panel.pens[slot].gadget.gadget : &w->panel.target.gadget.gadget;
}

bool hovered(const GadgetRecord& g) {
  return (g.flags & GADGET_ACTIVE) && (g.flags & GADGET_HOVER);
}

// The 'F' records of an item in chain order.
AttributeRecord* layer_after(MemHandle handle) {
  // The record behind handle itself is tested first, so a caller moving on must pass the next
  // handle of the layer it has, or it would get the same layer again.
  for (AttributeRecord* r = attribute_record(handle); r; r = attribute_record(r->next))
    if (r->tag == 'F') return r;
  return nullptr;
}
AttributeRecord* first_layer(AttributeRecord* item) {
  // The layers hang behind the item's 'H' record. A null item or one without that record has no
  // layers, and the walk in picture_pick then ends at once.
  void* header = item ? attribute_find_simple(item->next, 'H', 0, nullptr) : nullptr;
  return header ? layer_after(attribute_header(header)->next) : nullptr;
}

// One stored layer rendered alone, raw, into out (width x height words): palette references
// stay references, as the slots hold them.
bool layer_render(AttributeRecord* item, AttributeRecord* layer, uint32_t* out, int32_t width, int32_t height) {
  PictureIoContext c;
  std::memset(&c, 0, sizeof c);
  pixmap_init(&c.pixmap);
  c.flags = kPictureIoStep;
  c.saved_layer = layer;
  // Bits 3 to 5 of the subtag hold the layer index, and the option bits start at bit 3 as in
  // kAllLayers: index 2 gives 8 << 2 = 0x20.
  c.layer_options = 8u << (layer->subtag >> 3 & 7);
  // The rendering goes straight into the caller's buffer, which must hold width x height words.
  c.destination = out;
  c.width = width;
  c.height = height;
  const Status status = picture_to_pixmap(&c, nullptr, item, nullptr, kPictureIoNoBackground, kPictureIoNoMask, nullptr);
  // Released before the status is looked at, so a failed rendering frees the pixmap too.
  pixmap_release(&c.pixmap);
  return status == STATUS_OK;
}

bool reserve(PixelMap* work, int64_t words) {
  // At least one word is requested, so an empty picture does not ask for a zero-sized buffer.
  work->requested = std::max<int64_t>(words, 1);
  return pixmap_reserve(work) != nullptr;
}

// Vector sublayers and rows without stored data are left out. cache_fill counts, compares and
// renders by this same test, which keeps its cache indices in step with the list.
bool raster_row(const SublayerEntry* e) {
  return row_is_sublayer(e) && e->stored_data && !(e->kind & kSublayerVector);
}

// A digest of a layer's stored data: an edit in place changes it.
uint64_t stored_digest(const AttributeRecord* f) {
  const uint8_t* d = attribute_data(const_cast<AttributeRecord*>(f));
  uint64_t h = 1469598103934665603ull;
  uint32_t word = 0;
  // The digest runs over whole 32-bit words, copied out with memcpy so that the data needs no
  // particular alignment.
  const uint32_t n = f->size / 4;
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(&word, d + size_t(i) * 4, 4);
    // The multiplication after each exclusive-or makes the result depend on the order of the
    // words, not just on which words occur.
    h = (h ^ word) * 1099511628211ull;
  }
  return h;
}

void layers_free(PickerCache& cache) {
  // Runs to capacity rather than count, because a fill that stopped early has allocated more
  // buffers than it counted. Entries never allocated are null from calloc, which free accepts.
  for (int32_t i = 0; i < cache.capacity; ++i) std::free(cache.layers[i].pixels);
  std::free(cache.layers);
  cache.layers = nullptr;
  cache.count = cache.capacity = 0;
  cache.valid = false;
  cache.item = nullptr;
}

// The entry list's raster sublayers rendered alone, kept for the rest of the drag while the
// item, its size and its layers stay the same.
bool cache_fill(PictureWindow* w, AttributeRecord* item, int32_t width, int32_t height, bool press) {
  PickerCache& cache = w->picker;
  int32_t rows = 0, n = 0;
  for (const SublayerEntry* e = w->state.sublayers; e; e = e->next) rows += raster_row(e) ? 1 : 0;
  // A press always renders anew; later steps of the drag may reuse the layers. The equal row count
  // also keeps k below within the cached entries.
  bool same = !press && cache.valid && cache.item == item && cache.width == width && cache.height == height &&
              cache.count == rows;
  int32_t k = 0;
  // n counts the rows of the whole list while k counts raster rows only. With a vector row between
  // two raster rows, the cached rows are 0 and 2 at k = 0 and 1.
  for (const SublayerEntry* e = w->state.sublayers; same && e; e = e->next, ++n) {
    if (!raster_row(e)) continue;
    const auto* f = static_cast<const AttributeRecord*>(e->stored_data);
    const PickedLayer& l = cache.layers[k++];
    // The digest comes last, so the stored data is read only when the cheaper comparisons have
    // matched. It catches an edit that leaves the record, its size and its subtag unchanged.
    same = l.layer == f && l.size == f->size && l.subtag == f->subtag && l.row == n && l.digest == stored_digest(f);
  }
  if (same) return true;
  const int64_t words = int64_t(width) * height;
  // Buffers are kept when the size matches and there are enough of them; fewer rows than before
  // simply leave some unused.
  if (cache.capacity < rows || cache.width != width || cache.height != height) {
    layers_free(cache);
    if (rows > 0) {
      cache.layers = static_cast<PickedLayer*>(std::calloc(size_t(rows), sizeof(PickedLayer)));
      if (!cache.layers) return false;
      // Set before the pixel buffers are allocated, so that layers_free reaches those already made
      // if a later one fails.
      cache.capacity = rows;
      for (int32_t i = 0; i < rows; ++i) {
        cache.layers[i].pixels = static_cast<uint32_t*>(std::malloc(size_t(words) * 4));
        if (!cache.layers[i].pixels) {
          layers_free(cache);
          return false;
        }
      }
    }
  }
  // Invalid until the last layer is rendered. A failure on the way then forces a new fill at the
  // next step instead of serving half-filled layers.
  cache.valid = false;
  cache.item = item;
  cache.width = width;
  cache.height = height;
  cache.count = 0;
  n = 0;
  for (const SublayerEntry* e = w->state.sublayers; e; e = e->next, ++n) {
    if (!raster_row(e)) continue;
    auto* f = static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data));
    PickedLayer& l = cache.layers[cache.count];
    l.layer = f;
    l.size = f->size;
    l.subtag = f->subtag;
    l.row = n;
    l.digest = stored_digest(f);
    if (!layer_render(item, f, l.pixels, width, height)) return false;
    ++cache.count;
  }
  cache.valid = true;
  return true;
}

// The drawing layer becomes layer, with no entry list row current.
void layer_take(PictureWindow* w, int32_t layer) {
  draw_layer_select(&w->state, layer);
  // Clears the current row, so a caller that knows the picked row must call entry_row_select after
  // this, not before.
  w->state.sublayer_list_row = 0;
}

void canvas_reload(PictureWindow* w) {
  if (w->level) level_window_poll_stop(w->level);
  picture_load_to_canvas(&w->state, kCanvasLoadNoEnsure);
  canvas_refresh(w, kRefreshRequest);
}

void entry_row_select(PictureWindow* w, int32_t row) {
  w->state.sublayer_list_row = row;
  SidePanel& p = w->panel;
  // The state and the gadget's value are set even with the panel detached; the list itself is
  // touched only while it is attached and active.
  p.entry_list.value.choice = uint32_t(row);
  if (p.attached && (p.entry_list.gadget.gadget.flags & GADGET_ACTIVE)) list_select_row(&p.entry_list.gadget, uint32_t(row));
}

void ranges_redraw(PictureWindow* w) {
  redraw(w, &w->panel.range1.gadget.gadget);
  redraw(w, &w->panel.range2.gadget.gadget);
}

// "Linear color space" follows the picked pixel's colour space.
void colour_space_follow(PictureWindow* w, int32_t space) {
  // A negative space means that no layer gave the colour, so the setting stays as it is.
  if (space < 0) return;
  const uint8_t linear = space == kLinearSpace ? 1 : 0;
  PictureWindowState& s = w->state;
  // Nothing to do only when both the state and the check button agree; if one of them differs,
  // both are written.
  if (s.linear_colour_space == linear && (w->panel.linear.value.choice & 1) == linear) return;
  s.linear_colour_space = linear;
  w->panel.linear.value.choice = linear;
  redraw(w, &w->panel.linear.gadget.gadget);
  ranges_redraw(w);
}

// The gadget under the pointer: false when it gives no colour.
bool gadget_pick(PictureWindow* w, int32_t mode, Picked* out) {
  SidePanel& p = w->panel;
  PictureWindowState& s = w->state;
  const ListGadget& list = p.colour_list.gadget;
  if (hovered(list.gadget)) {
    const int32_t row = list.hover_row;
    // Without a palette, or over a row past its last entry, the list gives no colour and the pick
    // ends without a change.
    if (!w->palette.handle_ref || row < 0 || row >= w->palette.count) return false;
    // Builds a palette reference, not a colour: the page goes into bits 8 to 15 and the row into
    // the low byte. Page 2, row 5 gives 0xFF0205. editor_follow reads the page back from the same
    // bits.
    out->colour = 0xFF0000u | uint32_t(s.palette_page) << 8 | uint32_t(row);
    out->resolved = pen_colour_resolve(w, kTargetSlot, out->colour, 0);
    out->have_resolved = true;
    return true;
  }
  for (int32_t i = 0; i < kPenSlots; ++i) {
    if (!hovered(p.pens[i].gadget.gadget)) continue;
    out->colour = s.colour_slots[i];
    out->resolved = s.resolved_colours[i];
    out->have_resolved = true;
    return true;
  }
  if (hovered(p.target.gadget.gadget)) {
    // Picking the target colour from its own button would change nothing, so it counts as no pick.
    if (mode == kPickTargetColour) return false;
    out->colour = s.colour_slots[kTargetSlot];
    out->resolved = s.resolved_colours[kTargetSlot];
    out->have_resolved = true;
    return true;
  }
  for (int32_t r = 0; r < 2; ++r) {
    const GadgetRecord& strip = (r ? p.range2 : p.range1).gadget.gadget;
    if (!hovered(strip)) continue;
    const int32_t frame = theme_frame((r ? p.range2 : p.range1).gadget.face_code);
    const int32_t i = colour_range_index(w->picker.pointer[0], strip.box.rect.x1, strip.box.rect.x2 - strip.box.rect.x1, frame, false);
    out->colour = s.gradient_tables[r][i];
    out->resolved = pen_colour_resolve(w, kTargetSlot, out->colour, 0);
    out->have_resolved = true;
    return true;
  }
  return false;
}

// The colour under (x, y) of the picture: the last non-transparent layer in the order asked.
bool picture_pick(PictureWindow* w, uint32_t selector, int32_t width, int32_t height, int32_t x, int32_t y,
                  AttributeRecord* item, PixelMap* work, int32_t mode, Picked* out) {
  PictureWindowState& s = w->state;
  // Requires a point inside the picture; picker_step has sent points outside to the gadgets before
  // this is reached.
  const size_t at = size_t(y) * size_t(width) + size_t(x);
  // Compared as a whole value and before the test of bit 2, so this mode never falls into the
  // layer searches below. It reads just the current list row, and a transparent pixel there is
  // taken as it is.
  if (mode == kPickTargetColour) {
    const SublayerEntry* e = sublayer_row_at(&s, s.sublayer_list_row);
    if (!e || !raster_row(e) || !reserve(work, int64_t(width) * height)) return false;
    auto* f = static_cast<AttributeRecord*>(const_cast<void*>(e->stored_data));
    if (!layer_render(item, f, work->buffer, width, height)) return false;
    out->colour = work->buffer[at];
    out->space = f->subtag & 3;
    return true;
  }
  if (!(mode & 2)) {
    if (!reserve(work, int64_t(width) * height)) return false;
    // A negative selector or one without layer bits searches all eight layers. Otherwise bit 3 +
    // index admits a layer: 0x18 admits layers 0 and 1.
    if (int32_t(selector) < 0 || !(selector & kAllLayers)) selector = kAllLayers;
    for (AttributeRecord* f = first_layer(item); f; f = layer_after(f->next)) {
      const int32_t index = f->subtag >> 3 & 7;
      if (!(selector >> (3 + index) & 1)) continue;
      // A layer that cannot be rendered is passed over, and the others can still give the colour.
      if (!layer_render(item, f, work->buffer, width, height)) continue;
      const uint32_t word = work->buffer[at];
      // Transparent pixels keep what an earlier layer gave, and any other pixel replaces it, so
      // the last match in chain order wins.
      if (word == kPixelTransparent) continue;
      out->colour = word;
      out->layer = index;
      out->space = f->subtag & 3;
    }
    return true;
  }
  // With bit 2 of the mode the entry list decides instead of the selector, and the row found is
  // passed on so that it can become current.
  if (!cache_fill(w, item, width, height, mode == kPickToolPress)) return false;
  for (int32_t i = 0; i < w->picker.count; ++i) {
    const PickedLayer& l = w->picker.layers[i];
    const uint32_t word = l.pixels[at];
    if (word == kPixelTransparent) continue;
    out->colour = word;
    out->layer = l.subtag >> 3 & 7;
    out->space = l.subtag & 3;
    out->row = l.row;
  }
  return true;
}

void target_rule(PictureWindow* w, const Picked& c) {
  PictureWindowState& s = w->state;
  // An unchanged target word ends here, which spares the colour sync while a drag stays on one
  // colour.
  if (c.colour == s.colour_slots[kTargetSlot]) return;
  picture_target_set(w, c.colour, pen_colour_resolve(w, kTargetSlot, c.colour, 0));
  level_window_colour_sync(w, 2);
}

bool check_on(const PanelCheck& c) { return c.value.choice & 1; }

// The colour editor follows the slot's new colour.
void editor_follow(PictureWindow* w, int32_t slot, uint32_t colour) {
  PictureWindowState& s = w->state;
  SidePanel& p = w->panel;
  picture_info_line(w);
  const bool bound = p.slot_palette[slot];
  const bool setup = check_on(p.palette_setup);
  const bool setup_direct = setup && p.setup_menu.value.choice == 1;
  // A slot linked to a palette is edited on the palette page, unless palette setup is on with menu
  // choice 1.
  const int32_t to_palette = bound && !setup_direct ? 1 : 0;
  // Page and mode are noted before colour_editor_mode, so that the comparison after it can tell
  // whether the panel needs a new layout.
  const int32_t page_before = w->panel_page;
  const bool mode_before = check_on(p.palette_colours);
  if (to_palette) s.flags &= ~kPendingEntryStates;
  colour_editor_mode(w, to_palette, 0, 0);
  const bool changed = check_on(p.palette_colours) != mode_before || (to_palette && page_before != w->panel_page);
  if (setup && !(s.flags & kDisplayMovieScope) && !(s.flags & kDisplayCoupling)) {
    p.coupling.value.choice = 1;
    s.flags |= kDisplayCoupling;
    if (changed) redraw(w, &p.coupling.gadget.gadget);
  }
  if (changed && (!setup || setup_direct) && p.attached) {
    // to_palette doubles as the page number here: if that page was already showing it is only laid
    // out again, otherwise the panel switches to it.
    if (page_before == to_palette) picture_panel_layout(w->level, 1);
    else picture_panel_page_set(w, to_palette);
  } else {
    // The panel stays as it is laid out: the editor shows the slot's new colour in place.
    colour_editor_show(w);
  }
  if (!bound) return;
  const int32_t row = int32_t(p.colour_list.value.choice);
  // The entry name is shown only if the picked word names the palette page now displayed and a row
  // within it; otherwise the field is emptied.
  const bool ours = w->palette.handle_ref && (colour >> 8 & 0xFF) == s.palette_page && row >= 0 && row < w->palette.count;
  const char* name = ours ? w->palette.names[row + 1] : nullptr;
  std::snprintf(p.entry_name_text, sizeof p.entry_name_text, "%s", name ? name : "");
  redraw(w, &p.entry_name.gadget.gadget);
}

void ordinary_pick(PictureWindow* w, const Picked& c, bool layer_changed) {
  PictureWindowState& s = w->state;
  const int32_t slot = std::clamp(w->pen_page, 0, kTargetSlot);
  const int32_t kept_row = s.sublayer_list_row;
  // When no list row is current, the picked row is lent to the state for the resolve alone and
  // taken back right after. An existing row is not disturbed.
  if (kept_row == 0) s.sublayer_list_row = c.row;
  const uint32_t resolved = pen_colour_resolve(w, slot, c.colour, 2);
  if (kept_row == 0) s.sublayer_list_row = kept_row;
  if (s.colour_slots[slot] == c.colour) {
    // The same colour again normally needs no work beyond reloading for a changed layer. On the
    // palette page with a pending entry state it goes on, so that the editor still follows.
    if (!(w->panel_page == kPagePalette && (s.flags & kPendingEntryStates))) {
      if (layer_changed) canvas_reload(w);
      return;
    }
  } else {
    s.colour_slots[slot] = c.colour;
    level_window_colour_sync(w, 2);
    if (layer_changed) canvas_reload(w);
  }
  s.resolved_colours[slot] = resolved;
  redraw(w, slot_button(w, slot));
  editor_follow(w, slot, c.colour);
}

// Coupling: the picked colour goes into the selected entry of the current palette; the pen
// slots stay as they were (the target slot stands in for the coupling slot during the write).
void coupling_pick(PictureWindow* w, const Picked& c, bool layer_changed) {
  PictureWindowState& s = w->state;
  SidePanel& p = w->panel;
  const int32_t page = w->pen_page;
  const uint32_t word = s.colour_slots[kTargetSlot], rgba = s.resolved_colours[kTargetSlot];
  const bool link = p.slot_palette[kTargetSlot];
  // The attach below works on the current pen slot, so the target slot is made current with the
  // picked colour in it. Its word, resolved colour, palette link and the pen page are saved above
  // and must be put back afterwards.
  w->pen_page = kTargetSlot;
  s.colour_slots[kTargetSlot] = c.colour;
  s.resolved_colours[kTargetSlot] = c.have_resolved ? c.resolved : c.colour;
  picture_info_line(w);
  LevelWindow* l = w->level;
  const uint32_t level_flags = l->flags;
  l->flags |= kLevelCouplingWrite;
  palette_attach(w, int32_t(p.colour_list.value.choice), kAttachSlotWord);
  // Puts back this one bit as it was before; other level flags changed during the attach are kept.
  l->flags = (l->flags & ~kLevelCouplingWrite) | (level_flags & kLevelCouplingWrite);
  s.colour_slots[kTargetSlot] = word;
  s.resolved_colours[kTargetSlot] = rgba;
  p.slot_palette[kTargetSlot] = link;
  w->pen_page = page;
  // The target itself may name the entry just written.
  if (word_is_palette_reference(word)) {
    // The resolved colour saved before the write may be out of date if the target refers to the
    // entry just changed, so it is worked out again.
    s.resolved_colours[kTargetSlot] = pen_colour_resolve(w, kTargetSlot, word, 0);
    redraw(w, &p.target.gadget.gadget);
  }
  if (layer_changed) {
    canvas_reload(w);
    palette_select(w, nullptr, 0);
  }
}

void range_point_set(PictureWindow* w, int32_t range, int32_t i) {
  PictureWindowState& s = w->state;
  // Stores the current slot's word as it is, so a palette reference stays a reference in the
  // range.
  colour_range_point_set(s.gradient_tables[range], s.colour_slots[std::clamp(w->pen_page, 0, kTargetSlot)], i);
  range_edit_mark_clear(w);
  redraw(w, &(range ? w->panel.range2 : w->panel.range1).gadget.gadget);
}

}  // namespace

int32_t colour_range_index(int32_t x, int32_t strip_left, int32_t strip_width, int32_t frame, bool setting) {
  // At least 1, so a strip no wider than its frames cannot cause a division by zero.
  const int32_t inner = std::max(strip_width - 2 * frame, 1);
  // At or left of the inner edge lies index 0, which can be picked but not set; setting starts at
  // 1.
  if (x - strip_left - frame <= 0) return setting ? 1 : 0;
  // With left edge 10, width 104 and frame 2 the inner width is 100: x = 62 gives 50 * 255 / 100 +
  // 1 = 128, and x = 112 gives 256, which is cut to 255.
  const int64_t i = int64_t(x - strip_left - frame) * 255 / inner + 1;
  return int32_t(std::min<int64_t>(i, 255));
}

void picker_step(PictureWindow* w, uint32_t selector, int32_t width, int32_t height, int32_t x, int32_t y,
                 AttributeRecord* item, PixelMap* work, int32_t mode) {
  PictureWindowState& s = w->state;
  Picked c;
  bool layer_changed = false;
  // Tested before the picture bounds, because x is then a position along the strip and the picture
  // size, y and item play no part.
  if (mode & kPickRange) {
    const int32_t range = (mode & kPickSecondRange) ? 1 : 0;
    const PanelButton& strip = range ? w->panel.range2 : w->panel.range1;
    const Rect& r = strip.gadget.gadget.box.rect;
    const int32_t i = colour_range_index(x, r.x1, r.x2 - r.x1, theme_frame(strip.gadget.face_code), mode & kPickRangeSet);
    if (mode & kPickRangeSet) {
      range_point_set(w, range, i);
      return;
    }
    c.colour = s.gradient_tables[range][i];
    c.resolved = pen_colour_resolve(w, kTargetSlot, c.colour, 0);
    c.have_resolved = true;
  } else if (x < 0 || y < 0 || x >= width || y >= height) {
    // No colour under the pointer ends the step with slots, layer and panel untouched.
    if (!gadget_pick(w, mode, &c)) return;
    if (mode == kPickTargetColour) return target_rule(w, c);
  } else {
    if (!item || !picture_pick(w, selector, width, height, x, y, item, work, mode, &c)) return;
    if (mode == kPickTargetColour) {
      colour_space_follow(w, c.space);
      return target_rule(w, c);
    }
    if (mode & 2) {
      if (c.layer >= 0 && c.layer == s.draw_layer) {
        // Within the drawing layer a change is needed only when the pixel came from another row of
        // the list; this avoids a canvas reload at each step of a drag.
        if (c.row != 0 && c.row != s.sublayer_list_row) {
          layer_take(w, c.layer);
          entry_row_select(w, c.row);
          layer_changed = true;
        }
      } else if (c.layer >= 0) {
        layer_take(w, c.layer);
        // Must follow layer_take, which has just cleared the current row.
        if (c.row != 0) entry_row_select(w, c.row);
        layer_changed = true;
      }
      if (c.colour != kPixelTransparent) picture_panel_delete_button_update(w, nullptr, 2);
    } else if (c.layer >= 0 && c.layer != s.draw_layer) {
      layer_take(w, c.layer);
      layer_changed = true;
    }
    colour_space_follow(w, c.space);
  }
  // The writers run last, when layer, row and colour space already match the pick, and they do the
  // reload that layer_changed asks for.
  if (s.flags & kDisplayCoupling) coupling_pick(w, c, layer_changed);
  else ordinary_pick(w, c, layer_changed);
}

void picker_tool_step(PictureWindow* w, int32_t mode) {
  PictureWindowState& s = w->state;
  SidePanel& p = w->panel;
  // In palette setup with the model sheet shown or menu choice 1, coupling goes off before the
  // pick, so picker_step takes the ordinary path. Button value and display flag are cleared
  // together to stay in step.
  if (check_on(p.palette_setup) && (s.flags & kDisplayCoupling) &&
      (check_on(p.model_sheet) || p.setup_menu.value.choice == 1)) {
    p.coupling.value.choice = 0;
    s.flags &= ~kDisplayCoupling;
    redraw(w, &p.coupling.gadget.gadget);
  }
  const PaintingInput& in = w->input;
  w->picker.pointer[0] = -1;
  w->picker.pointer[1] = -1;
  picker_step(w, s.current_item_id, s.canvas_width, s.canvas_height, in.pointer.x, in.pointer.y,
              sublayer_item_head(&s), &s.work_map, mode);
}

void picker_pick_at(PictureWindow* w, int32_t x, int32_t y, int32_t mode, bool sheet) {
  if (sheet) {
    const ModelSheetView& v = w->model_sheet;
    AttributeRecord* head = model_sheet_item(w);
    if (!head) return;
    // The sheet's layer value is a bit set moved up to the selector's layer bits: 2 becomes 0x10,
    // which admits layer index 1. Zero leaves no layer bit, and picture_pick then searches all
    // layers.
    const uint32_t selector = v.sheet == kModelSheetFromFile ? kAllLayers : uint32_t(v.layer) << 3;
    // The sheet is rendered into the same work map as the canvas picks, so its contents do not
    // outlast the next pick that reserves it.
    picker_step(w, selector, v.width, v.height, x, y, head, &w->state.work_map, mode);
    return;
  }
  PictureWindowState& s = w->state;
  picker_step(w, s.current_item_id, s.canvas_width, s.canvas_height, x, y, sublayer_item_head(&s), &s.work_map, mode);
}

// Leaves an empty, invalid cache, so calling it twice does no harm and a later pick can fill it
// again.
void picker_release(PictureWindow* w) { layers_free(w->picker); }
