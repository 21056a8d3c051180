// The hue strip of 1536 steps.
#include "capture/colour_ramp.h"

#include <cstring>

namespace {

// Hue step h (0 ... 1535) at full saturation.
uint32_t hue_colour(int32_t h) {
  // The high bits pick one of six sectors and the low eight the place inside it. Step 300 is
  // sector 1 with f 44, so red has fallen to 211 while green stays at 255.
  const int32_t s = h >> 8, f = h & 255;
  int32_t r = 0, g = 0, b = 0;
  switch (s) {
    case 0: r = 255, g = f; break;
    case 1: r = 255 - f, g = 255; break;
    case 2: g = 255, b = f; break;
    case 3: g = 255 - f, b = 255; break;
    case 4: r = f, b = 255; break;
    default: r = 255, b = 255 - f; break;
  }
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

}  // namespace

void colour_ramp_draw(uint32_t* pixels, uint32_t colour, int32_t width, int32_t height, int32_t kind) {
  if (width <= 0 || height <= 0) return;
  for (int32_t x = 0; x < width; ++x)
    pixels[x] = kind == kColourRampHue ? hue_colour(int32_t(int64_t(x) * 1536 / width)) : colour;
  // The rows are all alike, so the first is copied down; the buffer has no padding between rows.
  for (int32_t y = 1; y < height; ++y) std::memcpy(pixels + int64_t(y) * width, pixels, size_t(width) * 4);
}
