// The swatches of the colour slots: placement, pixels, the disabled outline and the tip.
#include "windows/picture/colour_slot_looks.h"

#include <algorithm>

#include "compositor/display_views.h"
#include "display/draw_target.h"
#include "gui/input_task.h"
#include "gui/theme.h"
#include "image/check_recolour.h"
#include "raster/flatten.h"
#include "windows/picture/picture_window.h"
#include "files/message_texts.h"
#include "foundation/text_format.h"
#include "foundation/text_string.h"
#include "windows/picture/picture_texts.h"

namespace {

// Draws the pen slots and the target as swatches on their buttons and words their tips.
// slot_swatch_looks_install hangs a drawer on each button; at paint time the drawer reads the
// slot's word from the window's state, and swatch_draw sizes the swatch by that word and either
// outlines it or fills it through swatch_fill. The word's form decides much of this: 0xFFFF is
// transparent, 0x10000 to 0xFFFFFF a palette colour, anything above a direct colour.
// key_swatch_draw shares the same path for a colour that belongs to no slot.
constexpr uint32_t kTransparent = 0xFFFF;
constexpr uint32_t kDashBlack = 0xFF000000u, kDashWhite = 0xFFFFFFFFu;
constexpr int32_t kDash = 4;
constexpr uint32_t kNoTip = 0xFFFFFFFFu;

bool is_reference(uint32_t c) { return c >= 0x10000 && c <= 0xFFFFFF; }

SlotSwatchLook* look_of(FaceDrawer* d) { return reinterpret_cast<SlotSwatchLook*>(d); }

// The colour a slot's swatch shows: a palette colour by its resolved colour, tagged by its
// palette position while the canvas shows them.
uint32_t shown_colour(const PictureWindow* w, int32_t slot) {
  const uint32_t word = w->state.colour_slots[slot];
  if (word == kTransparent) return 0;
  // The tag is laid on by exclusive or, so a tag of 0 leaves the colour as it is. It is looked up
  // from the slot's word, not from the resolved colour, as the palette position is gone after
  // resolving.
  return (is_reference(word) ? w->state.resolved_colours[slot] : word) ^ slot_view_tag(&w->state, word);
}

Rect inner_of(const FaceDrawer* d) {
  return {d->face.x1 + d->frame, d->face.y1 + d->frame_scaled, d->face.x2 - d->frame, d->face.y2 - d->frame_scaled};
}

int swatch_measure(FaceDrawer*) { return 0; }

struct SwatchFill {
  uint32_t colour;
  bool current, basis;
};

uint32_t swatch_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const auto* f = static_cast<const SwatchFill*>(data);
  slot_swatch_pixels(pixels, width, height, f->colour, f->current);
  // This must follow slot_swatch_pixels, which writes the whole swatch and would cover the corner.
  if (f->basis) {
    // The selection basis: a white corner with a black edge at the top left.
    const int32_t n = std::min({width, height, 6});
    // With n = 6 the top row gets five white pixels and a black one, and the sixth row a single
    // black one, so the edge runs diagonally.
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x + y < n; ++x) pixels[int64_t(y) * width + x] = x + y == n - 1 ? kDashBlack : kDashWhite;
  }
  return 0;
}

// Disabled: only the outline of the swatch.
void outline_draw(const FaceDrawer* d, const Rect& r) {
  const uint32_t c = d->face_code;
  auto frame = [](const Rect& q) {
    // The right and bottom of a Rect lie just outside it, hence the - 1; the first point is
    // repeated to close the outline.
    const DrawPoint p[5] = {{q.x1, q.y1}, {q.x2 - 1, q.y1}, {q.x2 - 1, q.y2 - 1}, {q.x1, q.y2 - 1}, {q.x1, q.y1}};
    draw_polyline(p, 5);
  };
  if (theme_complexity(d->look) > 3) {
    draw_set_colour(d->look);
    frame(r);
    return;
  }
  // One pixel is given up at the right and bottom so that the second outline, shifted by one,
  // still ends inside r. The shifted one is drawn first and the main outline goes over it.
  const Rect smaller{r.x1, r.y1, r.x2 - 1, r.y2 - 1};
  if (theme_complexity(d->look) > 0) {
    draw_set_colour((c & 0x10) | 0x84);
    frame(Rect{smaller.x1 + 1, smaller.y1 + 1, smaller.x2 + 1, smaller.y2 + 1});
    draw_set_colour((c & 0x10) | 0x87);
  } else {
    draw_set_colour(c);
  }
  frame(smaller);
}

// The swatch of a colour word in the drawer's face: the outline while disabled, else the colour
// over the checker.
void swatch_draw(FaceDrawer* d, uint32_t word, const SwatchFill& fill) {
  const auto* button = static_cast<const ButtonGadget*>(d->owner);
  WindowRecord* window = button ? button->gadget.window : nullptr;
  if (!window) return;
  const Rect inner = inner_of(d);
  if (inner.x2 - inner.x1 < 2 || inner.y2 <= inner.y1) return;
  // The word sets only the size here; the colour painted comes from fill.
  Rect r = slot_swatch_rect(inner, word);
  if (d->mode & FACE_PRESSED) ++r.y1, ++r.y2;
  if (d->mode & FACE_INACTIVE) {
    outline_draw(d, r);
    return;
  }
  picture_display_fill(window, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, swatch_fill, &fill);
}

int target_swatch_look(FaceDrawer* d) {
  SlotSwatchLook* look = look_of(d);
  PictureWindow* w = look->window;
  if (!w) return 0;
  // selection_basis counts from 1 because 0 means none: slot 2 is marked when it holds 3.
  const SwatchFill fill{shown_colour(w, look->slot), look->slot == w->pen_page,
                        w->colour_editor.selection_basis == look->slot + 1};
  swatch_draw(d, w->state.colour_slots[look->slot], fill);
  return 0;
}

int target_swatch_look_tip(FaceDrawer* d) {
  SlotSwatchLook* look = look_of(d);
  const auto* button = static_cast<const ButtonGadget*>(d->owner);
  if (!look->window || !button) return 0;
  slot_colour_tip_text(look->window->state.colour_slots[look->slot], look->tip, sizeof look->tip);
  show_tip(button->gadget.window, nullptr, look->tip, nullptr, button->gadget.action, d->x, d->y);
  return 0;
}

}  // namespace

uint32_t palette_view_tag(const PictureWindowState* s, uint32_t v) {
  constexpr int32_t kPalettePositions = 2;
  if (s->layer_view_mode != kPalettePositions || v == kTransparent) return 0;
  const uint32_t* tags = index_tag_table(s->tint_colour & 0xFF);
  if (!tags) return 0;
  // The table has two halves. Palette positions index the first 512 tags; direct colours use the
  // low three bits of red, green and blue in the second, so 0xFF010203 reads tag 512 + 64 + 16 + 3
  // = 595.
  if (v <= 0xFFFFFF) return tags[v & 511];
  return tags[512 + (v >> 16 & 7) * 64 + (v >> 8 & 7) * 8 + (v & 7)];
}

uint32_t slot_view_tag(const PictureWindowState* s, uint32_t word) {
  // Page and index are added to one position and the strength is dropped: 0x400203 gives 2 + 3 =
  // 5. The sum is at most 510, so it stays within the first half of the tags.
  if (is_reference(word)) return palette_view_tag(s, (word >> 8 & 0xFF) + (word & 0xFF));
  return palette_view_tag(s, word);
}

void key_swatch_draw(FaceDrawer* d, uint32_t colour, bool current) {
  // Full alpha puts the word above 0xFFFFFF, so it counts as a direct colour and gets the larger
  // swatch.
  swatch_draw(d, colour | 0xFF000000u, SwatchFill{colour | 0xFF000000u, current, false});
}

Rect slot_swatch_rect(const Rect& inner, uint32_t word) {
  const int32_t w = inner.x2 - inner.x1, h = inner.y2 - inner.y1;
  const bool half = is_reference(word);
  // A palette colour takes half of each side and any other word three quarters, but at least 4
  // pixels. In a 40 x 20 face a direct colour gets 30 x 15 and a palette colour 20 x 10, both
  // centred.
  const int32_t sw = std::max(4, half ? w - w / 2 : w - w / 4), sh = std::max(4, half ? h - h / 2 : h - h / 4);
  const int32_t x = inner.x1 + (w - sw) / 2, y = inner.y1 + (h - sh) / 2;
  return {x, y, x + sw, y + sh};
}

void slot_colour_tip_text(uint32_t c, char* out, uint32_t capacity) {
  if (capacity == 0) return;
  out[0] = 0;
  if (c == kTransparent) {
    text_copy_chars(message_text_shown(kTextPaintTransparent), out, capacity);
    return;
  }
  // A colour by its red, green, blue and alpha bytes; a palette colour by its page, index and
  // strength.
  const bool direct = c > 0xFFFFFF;
  const FormatItem rgba[] = {format_int(int32_t(c >> 16 & 0xFF)), format_int(int32_t(c >> 8 & 0xFF)),
                             format_int(int32_t(c & 0xFF)), format_int(int32_t(c >> 24), true)};
  const FormatItem palette[] = {format_int(int32_t(c >> 8 & 0xFF)), format_int(int32_t(c & 0xFF)),
                                format_int(int32_t(c >> 16), true)};
  // The text and its items are chosen by the same test and must stay paired, since the two texts
  // take different values in a different order.
  text_format(message_text_shown(direct ? kTextPaintRgbaPosition : kTextPaintPalettePosition),
              direct ? rgba : palette, out, capacity, 0);
}

void slot_swatch_pixels(uint32_t* pixels, int32_t w, int32_t h, uint32_t colour, bool current) {
  if (w <= 0 || h <= 0) return;
  std::fill(pixels, pixels + int64_t(w) * h, colour);
  flatten_on_checker(pixels, w, h, 4, 4);
  if (!current) return;
  // The dashes run once round the edge, clockwise from the top left.
  int32_t k = 0;
  // k runs on across the corners, so the dashes don't restart on each side: pixels 0..3 are black,
  // 4..7 white, and so on.
  auto dash = [&](int32_t x, int32_t y) { pixels[int64_t(y) * w + x] = (k++ / kDash) % 2 ? kDashWhite : kDashBlack; };
  for (int32_t x = 0; x < w; ++x) dash(x, 0);
  for (int32_t y = 1; y < h; ++y) dash(w - 1, y);
  // Each side starts after the corner already drawn, and the h > 1 and w > 1 tests keep a swatch
  // one pixel thick from being dashed twice. An 8 x 8 swatch gets 8 + 7 + 7 + 6 = 28 pixels.
  for (int32_t x = w - 2; x >= 0 && h > 1; --x) dash(x, h - 1);
  for (int32_t y = h - 2; y > 0 && w > 1; --y) dash(0, y);
}

void slot_swatch_looks_install(PictureWindow* w) {
  SidePanel& p = w->panel;
  // Plain toggles at the poorer looks; swatches where the slot look is fancy.
  const uint32_t slot_look = (p.pens[0].gadget.face_code & ~0x1Fu) | 2;
  const bool fancy = theme_complexity(slot_look) > 1;
  // The loop includes kPenSlots itself, which stands for the target.
  for (int32_t slot = 0; slot <= kPenSlots; ++slot) {
    ButtonGadget& b = slot < kPenSlots ? p.pens[slot].gadget : p.target.gadget;
    SlotSwatchLook& look = w->colour_editor.swatches[slot];
    if (!fancy) {
      // Only this look's own drawer is taken off; a drawer set by other code stays.
      if (b.face_drawer == &look.drawer) b.face_drawer = nullptr;
      continue;
    }
    look = SlotSwatchLook{};
    look.drawer.measure = swatch_measure;
    look.drawer.paint = target_swatch_look;
    look.drawer.tip = target_swatch_look_tip;
    look.window = w;
    look.slot = slot;
    // The button keeps a pointer into the window's swatches, so these must stay in place as long
    // as the button can be drawn.
    b.face_drawer = &look.drawer;
    b.gadget.tip_text = kNoTip;  // the drawer tells the colour
  }
}
