// The colour range bars: the strip resized to the bar, repeated down it and flattened.
#include "windows/picture/colour_range_bars.h"

#include <algorithm>
#include <vector>

#include "compositor/display_views.h"
#include "raster/flatten.h"
#include "raster/resize.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_window.h"

namespace {

// Paints one end of the pen's colour range on each of two toggles. colour_range_looks_install
// binds a look to each button; when painted, the look reads its end's gradient table from the
// window's state, turns the words into direct colours and passes the strip through
// picture_display_fill to bar_fill, which renders it with colour_range_bar. The functions at the
// end keep gradient_choice in step with the first toggle and clear tint_key whenever that choice
// changes.
constexpr uint32_t kTransparent = 0xFFFF;
constexpr int32_t kCheckerCell = 2;

ColourRangeLook* look_of(FaceDrawer* d) { return reinterpret_cast<ColourRangeLook*>(d); }

struct BarFill {
  const uint32_t* strip;
  bool linear;
};

uint32_t bar_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data) {
  const auto* f = static_cast<const BarFill*>(data);
  colour_range_bar(f->strip, pixels, width, height, f->linear);
  return 0;
}

int bar_measure(FaceDrawer*) { return 0; }

int colour_range_look(FaceDrawer* d) {
  ColourRangeLook* look = look_of(d);
  const auto* button = static_cast<const ButtonGadget*>(d->owner);
  PictureWindow* w = look->window;
  if (!w || !button) return 0;
  const Rect inner{d->face.x1 + d->frame, d->face.y1 + d->frame_scaled, d->face.x2 - d->frame,
                   d->face.y2 - d->frame_scaled};
  if (inner.x2 - inner.x1 < 2 || inner.y2 <= inner.y1) return 0;
  // The range end's colours, palette colours resolved with their strength.
  uint32_t strip[kRangeColours];
  const uint32_t* words = w->state.gradient_tables[look->end] + 1;
  for (int32_t i = 0; i < kRangeColours; ++i) {
    const uint32_t c = words[i];
    // Zero has no alpha, so the checker shows through there. A palette word carries its strength
    // in bits 16..23: 0x400203 is resolved and then takes strength 0x40.
    if (c == kTransparent) strip[i] = 0;
    else if (c >= 0x10000 && c <= 0xFFFFFF)
      strip[i] = palette_strength_apply(pen_colour_resolve(w, -1, c, 0), c >> 16 & 0xFF);
    else strip[i] = c;
  }
  // The fill only points at the local strip, so it must be used before this function returns.
  const BarFill fill{strip, w->state.linear_colour_space != 0};
  picture_display_fill(button->gadget.window, inner.x1, inner.y1, inner.x2 - inner.x1, inner.y2 - inner.y1, bar_fill,
                       &fill);
  return 0;
}

}  // namespace

void colour_range_bar(const uint32_t* strip, uint32_t* pixels, int32_t w, int32_t h, bool linear) {
  if (w <= 0 || h <= 0) return;
  std::vector<uint32_t> source(strip, strip + kRangeColours);
  image_resize(source.data(), pixels, kRangeColours, 1, w, 1);
  // Flattening comes after the copying because the checker changes from row to row; a flattened
  // first row copied down would give vertical stripes.
  for (int32_t y = 1; y < h; ++y) std::copy(pixels, pixels + w, pixels + int64_t(y) * w);
  if (linear) flatten_on_checker_gamma(pixels, w, h, kCheckerCell, kCheckerCell);
  else flatten_on_checker(pixels, w, h, kCheckerCell, kCheckerCell);
}

void colour_range_looks_install(PictureWindow* w) {
  SidePanel& p = w->panel;
  PanelButton* ends[2] = {&p.range1, &p.range2};
  for (int32_t i = 0; i < 2; ++i) {
    ColourRangeLook& look = w->range_looks[i];
    look = ColourRangeLook{};
    look.drawer.measure = bar_measure;
    look.drawer.paint = colour_range_look;
    look.window = w;
    look.end = i;
    ends[i]->gadget.face_drawer = &look.drawer;
  }
}

void range_edit_mark_clear(PictureWindow* w) { w->state.tint_key = 0; }

void range_choice_follow(PictureWindow* w) {
  const uint8_t choice = (w->panel.range1.gadget.button_flags & BUTTON_ON) ? 0 : 1;
  // An unchanged choice leaves tint_key alone, so the tinted copy stays valid.
  if (w->state.gradient_choice == choice) return;
  w->state.gradient_choice = choice;
  range_edit_mark_clear(w);
}
