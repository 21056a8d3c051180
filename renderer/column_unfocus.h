// What mask columns do to the picture they act on, apart from placing: a matte multiplies its
// alpha, and an unfocus map blurs it with a strength that follows the map pixel by pixel (outline
// peel, quick smear or Gaussian scatter, optionally in squared light). Also the unfocus of one
// picture by a single strength, which the picture-level passes share.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "renderer/effect_chain.h"
#include "renderer/pixel16.h"

// Focus mode bits: bits 0-1 the range exponent g ("Fine unfocus" grade), 4 outline peel, 8 in
// squared light.
constexpr uint32_t kFocusGradeMask = 3;
constexpr uint32_t kFocusPeel = 4;
constexpr uint32_t kFocusSquared = 8;

// Alpha a under matte value m: 0 for m = 0, a for m = 65535, else ((m >> 1) x a) >> 15. Colour
// words stay. Split over threads by the count.
void matte_alpha_apply(Pixel16* target, const uint16_t* matte, int64_t n);

// Rates and shifts of the exponential unfocus map methods for a target of width x height and
// a layer picture of aspect fraction `aspect`, with s = 512 << (mode & 3).
struct UnfocusRates {
  int64_t row_rate, row_shift, column_rate, column_shift;
};
UnfocusRates unfocus_map_rates(uint32_t mode, int64_t aspect, int64_t width, int64_t height);

// The kernel keys of the Gaussian method: vertical, and horizontal (equal to the vertical key
// when the pixels are square for the target size).
struct UnfocusKeys {
  int64_t vertical, horizontal;
  bool square;
};
UnfocusKeys unfocus_map_keys(uint32_t mode, int64_t aspect, int64_t width, int64_t height);

// Blurs the width x height target by its unfocus map (one word per target pixel). `quick`
// chooses the smear over the Gaussian scatter; mode bit 4 the peel. The peel and the smear need
// width and height above 1. The Gaussian method builds its kernels in the shared tables and
// answers 1000 (target unblurred) when a kernel or the accumulators cannot be allocated.
Status unfocus_map_blur(Pixel16* target, const uint16_t* map, int64_t width, int64_t height, int64_t aspect,
                        uint32_t mode, bool quick);

// Unfocus of one picture with strength u (65535: none) and focus mode bits: the feather with
// peel, else in squared light with mode bit 8, the spreading blur when `quick`, otherwise the
// Gaussian blur with shift 16 - g. The feather and the spreading blur need width and height of 2
// or more; the Gaussian blur runs at any size.
void picture_unfocus(Pixel16* picture, int64_t width, int64_t height, int64_t aspect, uint32_t u, uint32_t mode,
                     bool quick);

// The blur of a directional focus layer: the picture softened per pixel and direction by the
// focus picture (same size), with s = 512 << g; the feather with peel, else the spreading blur,
// in squared light when `squared`. Nothing for a picture narrower or lower than 2.
void directional_focus_blur(Pixel16* picture, const Pixel16* focus, int64_t width, int64_t height, int64_t aspect,
                            uint32_t grade, bool peel, bool squared);

// A directional focus layer on a picture in the layer's grid, given its decoded focus picture
// (same size): the focus picture is unfocused with the layer's Unfocus value and focus mode,
// run through the layer's effect chain (left out when neutral), and then softens the picture per
// pixel and direction. An opacity of 0 leaves the picture as it is.
struct FocusLayer {
  uint32_t opacity;    // the "Fade" value
  uint32_t unfocus;    // the "Unfocus" value, 65535 none
  uint32_t mode;       // focus mode bits of the unfocus (grade, peel, squared light)
  bool quick;          // "Quick unfocus"
  bool linear;         // "Linear space unfocus": the softening in squared light
  EffectsJob effects;  // values of the chain; pixels, count and opacity are set here
};
void directional_focus_apply(Pixel16* picture, Pixel16* focus, int64_t width, int64_t height, int64_t aspect,
                             const FocusLayer& layer);
