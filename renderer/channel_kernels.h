// Colour-effect kernels of the effect chains on Pixel16 runs: hue, saturation, channel lift,
// gain and inversion, and channel to alpha. Transparent pixels are left untouched.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Rotates hue by a / 65536 of a turn; b (1..65535) limits the rotation to a stretch of hues.
void pixel16_hue_shift(Pixel16* run, uint32_t a, uint32_t b, int64_t n);
// Moves colour toward (s below 0x8080) or away from (above) the luma; 0x8080 changes nothing.
void pixel16_saturation(Pixel16* run, uint32_t s, int64_t n);
void pixel16_channel_lift(Pixel16* run, uint32_t red, uint32_t green, uint32_t blue, int64_t n);
void pixel16_channel_gain(Pixel16* run, uint32_t red, uint32_t green, uint32_t blue, int64_t n);
// Flags 4 red, 2 green, 1 blue.
void pixel16_channel_invert(Pixel16* run, uint32_t flags, int64_t n);
// Flags 8 luma, 4 red, 2 green, 1 blue: alpha is multiplied by each selected value in turn.
void pixel16_channel_to_alpha(Pixel16* run, uint32_t flags, int64_t n);

// Luma of a pixel, weights 10485, 16384 and 5899 out of 32768.
inline int64_t pixel16_luma(const Pixel16& p) {
  return (10485 * int64_t{p.r} + 16384 * int64_t{p.g} + 5899 * int64_t{p.b}) >> 15;
}
