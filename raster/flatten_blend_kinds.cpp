// Blend kinds onto a background colour, run by run.
#include "raster/flatten_blend_kinds.h"

#include "image/run_coded_image.h"
#include "raster/flatten.h"
#include "raster/pixel_rules.h"
#include "raster/square_root_table.h"
#include "raster/stored_row_walk.h"

using namespace tamlo::rules;

namespace {

// Multiply and overlay onto a colour differ from their two-picture forms in the arithmetic.
struct FlattenMultiplyChannel {
  // d is the background's channel and s the layer's. Adding 1 to d makes white neutral: d = 255
  // and s = 200 give (256 * 200) >> 8 = 200, and d = 0 gives 0 for any s.
  int full(int d, int s) const { return ((d + 1) * s) >> 8; }
  // The layer's channel is first weakened toward 255 by its alpha, then multiplied in. A white
  // layer (s = 255) takes away (1 * a) >> 8 = 0, and (255 * (d + 1)) >> 8 is d again, so the
  // background stays as it was.
  int partial(int d, int s, int a) const { return ((255 - (((256 - s) * a) >> 8)) * (d + 1)) >> 8; }
};
struct FlattenOverlayChannel {
  int full(int d, int s) const { return OverlayChannel::lit(d, s); }
  // Moves from the background toward the full result by a / 256. That stops short of the full
  // result, so alpha 255 goes through full() instead.
  int partial(int d, int s, int a) const { return d + (((OverlayChannel::lit(d, s) - d) * a) >> 8); }
};

// Names the backgrounds that flatten_kind answers with one opaque fill, whatever the layer holds.
// For multiply on black both formulas give 0 in each channel, so reading the layer would change
// nothing.
enum class Shortcut { kNone, kWhite, kBlack, kExtremes };

// The alpha byte of b plays no part. For kExtremes the channels are tested one by one, so 0xFF00FF
// passes and 0xFF00FE does not.
bool takes_shortcut(uint32_t b, Shortcut shortcut) {
  auto extreme = [](int c) { return c == 0 || c == 255; };
  switch (shortcut) {
    case Shortcut::kWhite: return (b & 0xFFFFFFu) == 0xFFFFFFu;
    case Shortcut::kBlack: return (b & 0xFFFFFFu) == 0;
    case Shortcut::kExtremes: return extreme(red_of(b)) && extreme(green_of(b)) && extreme(blue_of(b));
    case Shortcut::kNone: break;
  }
  return false;
}

// The channel rule takes the background first and the layer second; swapping them would change the
// kinds that are not symmetric, such as subtract. The lambda's result depends on the pixel word
// alone, and its alpha is 255 in each branch.
template <class Channel>
void flatten_kind(uint32_t* picture, uint32_t b, int32_t width, int32_t height, Shortcut shortcut, Channel ch) {
  if (width <= 0 || height <= 0) return;
  const uint32_t opaque_b = b | 0xFF000000u;
  if (takes_shortcut(b, shortcut)) {
    runs_put_uniform(picture, opaque_b, width, height);
    return;
  }
  const int br = red_of(b), bg = green_of(b), bb = blue_of(b);
  runs_map_pixels(picture, width, height, [&](uint32_t p) {
    int a = static_cast<int>(alpha_of(p));
    if (a == 0) return opaque_b;
    if (a == 255) return pack(255, ch.full(br, red_of(p)), ch.full(bg, green_of(p)), ch.full(bb, blue_of(p)));
    return pack(255, ch.partial(br, red_of(p), a), ch.partial(bg, green_of(p), a), ch.partial(bb, blue_of(p), a));
  });
}

}  // namespace

void runs_flatten_add(uint32_t* p, uint32_t b, int32_t w, int32_t h) { flatten_kind(p, b, w, h, Shortcut::kWhite, AddChannel{}); }
void runs_flatten_subtract(uint32_t* p, uint32_t b, int32_t w, int32_t h) { flatten_kind(p, b, w, h, Shortcut::kBlack, SubtractChannel{}); }
void runs_flatten_multiply(uint32_t* p, uint32_t b, int32_t w, int32_t h) {
  flatten_kind(p, b, w, h, Shortcut::kBlack, FlattenMultiplyChannel{});
}
// With kNone black and white backgrounds go through the pixel rule too.
void runs_flatten_difference(uint32_t* p, uint32_t b, int32_t w, int32_t h) { flatten_kind(p, b, w, h, Shortcut::kNone, DifferenceChannel{}); }
void runs_flatten_screen(uint32_t* p, uint32_t b, int32_t w, int32_t h) { flatten_kind(p, b, w, h, Shortcut::kWhite, ScreenChannel{}); }
void runs_flatten_overlay(uint32_t* p, uint32_t b, int32_t w, int32_t h) {
  flatten_kind(p, b, w, h, Shortcut::kExtremes, FlattenOverlayChannel{});
}
void runs_flatten_add_gamma(uint32_t* p, uint32_t b, int32_t w, int32_t h) {
  // The test is needed here although flatten_kind repeats it, because sqrt_table() is evaluated as
  // an argument before that call.
  if (w <= 0 || h <= 0) return;
  flatten_kind(p, b, w, h, Shortcut::kWhite, AddGammaChannel{sqrt_table()});
}
void runs_flatten_subtract_gamma(uint32_t* p, uint32_t b, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  flatten_kind(p, b, w, h, Shortcut::kBlack, SubtractGammaChannel{sqrt_table()});
}
void runs_flatten_difference_gamma(uint32_t* p, uint32_t b, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  flatten_kind(p, b, w, h, Shortcut::kNone, DifferenceGammaChannel{sqrt_table()});
}

void runs_flatten_kind(uint32_t* picture, uint32_t background, uint32_t kind, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const bool light = (kind & 0x80u) != 0;
  // Bits 0x20 and 0x40 are ignored. Kind 0x94 splits into the light-correct bit and 20, so it runs
  // the light-correct difference.
  const uint32_t k = kind & 0x1Fu;
  // Kind 24 counts as blending when there is no background, but it has no case in the switch and
  // is flattened like an ordinary layer otherwise.
  const bool blending = k == 7 || k == 8 || k == 16 || k == 20 || k == 21 || k == 22 || k == 24;
  // The whole word is compared, so opaque black (0xFF000000) is a real background and goes on to
  // the switch.
  if (background == 0) {
    if (blending) runs_put_uniform(picture, kPixelTransparent, width, height);
    return;
  }
  switch (k) {
    case 7: (light ? runs_flatten_add_gamma : runs_flatten_add)(picture, background, width, height); return;
    case 8: (light ? runs_flatten_subtract_gamma : runs_flatten_subtract)(picture, background, width, height); return;
    // Multiply, screen and overlay have one form each, so the light-correct bit has no effect on
    // them.
    case 16: runs_flatten_multiply(picture, background, width, height); return;
    case 20: (light ? runs_flatten_difference_gamma : runs_flatten_difference)(picture, background, width, height); return;
    case 21: runs_flatten_screen(picture, background, width, height); return;
    case 22: runs_flatten_overlay(picture, background, width, height); return;
    default: break;
  }
  (light ? runs_flatten_on_colour_gamma : runs_flatten_on_colour)(picture, background, width, height);
}
