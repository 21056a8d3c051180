// Whole-picture pixel conversions with no neighbours: monochrome by one channel, matte
// inversion, alpha rounding, luma into alpha with a saturation level (capture), and
// premultiplying alpha in 8 bits and in the 16-bit form held as a high and a low picture.
// The raw forms over n words split into flat bands; results never depend on the thread count.
#pragma once
#include <cstdint>

// Type 2 red, 3 green, 4 blue: the other two channels become half the kept one; any other type
// makes all three the luma. Alpha stays; words without alpha are left as they are.
void runs_monochrome_channel(uint32_t* picture, int32_t width, int32_t height, int32_t type);
void raw_monochrome_channel(uint32_t* pixels, int64_t n, int32_t type);
// Alpha 255 becomes the transparent word, any other alpha a becomes 255 - a (the transparent
// word becomes opaque, palette references gain alpha 255).
void runs_invert_matte(uint32_t* picture, int32_t width, int32_t height);
// Alpha 128 and above becomes 255.
void runs_opaque_high_alpha(uint32_t* picture, int32_t width, int32_t height);
// Alpha becomes the luma; level 256 keeps the colour, above moves each channel away from the
// luma, below toward it (0 nearly grey). Rows are stride pixels apart.
void raw_luma_alpha_saturation(uint32_t* pixels, int32_t level, int32_t width, int32_t height, int64_t stride);
// Alpha 1 to 254: colour x (a + 1) / 256, or back x 255 / a (at most 255).
void raw_premultiply(uint32_t* pixels, int64_t n);
void raw_unpremultiply(uint32_t* pixels, int64_t n);
// The same in 16 bits a channel: (high byte << 8) | low byte of the same channel of two pictures.
void raw_premultiply_deep(uint32_t* high, uint32_t* low, int64_t n);
void raw_unpremultiply_deep(uint32_t* high, uint32_t* low, int64_t n);
