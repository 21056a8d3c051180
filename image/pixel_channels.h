// The channels of a pixel word: reading alpha, red, green and blue, packing them again, the
// integer luma, per-channel maps and the guard that keeps a word of alpha 0 transparent. The
// picture conversions and the pixel rules of the two-picture operations (raster/pixel_rules.h)
// share them.
#pragma once
#include <cstdint>

#include "image/pixel_word.h"

namespace tamlo::rules {

inline uint32_t alpha_of(uint32_t p) { return p >> 24; }
inline int red_of(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int green_of(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int blue_of(uint32_t p) { return static_cast<int>(p & 0xFF); }
inline bool same_colour(uint32_t a, uint32_t b) { return ((a ^ b) & 0xFFFFFFu) == 0; }
inline uint32_t with_alpha(uint32_t p, uint32_t a) { return (p & 0xFFFFFFu) | (a << 24); }
inline uint32_t pack(uint32_t a, int r, int g, int b) {
  return (a << 24) | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

// Luma in integers: R/4 + B/8 + (G + G/4)/2, 0 to 253.
inline int luma_of(uint32_t p) {
  const int g = green_of(p);
  return red_of(p) / 4 + blue_of(p) / 8 + (g + g / 4) / 2;
}

// Applies a per-channel function to red, green and blue; alpha comes from the caller.
template <class F>
inline uint32_t map_channels(uint32_t d, uint32_t s, uint32_t alpha, F f) {
  return pack(alpha, f(red_of(d), red_of(s)), f(green_of(d), green_of(s)), f(blue_of(d), blue_of(s)));
}

// Each colour byte c of d moved toward s's byte by c + (((s.c - c) * w) >> 8) (arithmetic shift),
// for w from 0 to 256, the three at once: that is (c * (256 - w) + s.c * w) >> 8, whose sum stays
// below 65,536, so red and blue share one product in two 16-bit lanes. The alpha byte is 0.
inline uint32_t mix_colours(uint32_t d, uint32_t s, uint32_t w) {
  const uint32_t k = 256 - w;
  const uint32_t red_blue = (((d & 0xFF00FFu) * k + (s & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t green = (((d >> 8) & 0xFFu) * k + ((s >> 8) & 0xFFu) * w) & 0xFF00u;
  return red_blue | green;
}

// A word whose alpha came out as 0 must not keep colour bits: it would read as a palette
// reference or a control word. Such results become the transparent word.
inline uint32_t guard_alpha0(uint32_t p) { return (p >> 24) == 0 ? kPixelTransparent : p; }

}  // namespace tamlo::rules
