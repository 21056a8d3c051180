// Frame aspect fractions to and from the pixel resolutions of picture files.
#include "image/pixel_aspect.h"

namespace {

uint64_t square_fraction(int64_t w, int64_t h) {
  return uint64_t((h + 65537 * w - 1) / (w + h) - 1);
}

}  // namespace

uint32_t resolution_aspect(int64_t width, int64_t height, uint64_t x, uint64_t y) {
  int64_t w = width, h = height;
  if (x != 0 && y != 0 && x != y) {
    while (x > 0xFFFF || y > 0xFFFF) {
      x = (x + 1) / 2;
      y = (y + 1) / 2;
    }
    // Shown width and height in units of 1 / (x y).
    w = width * int64_t(y);
    h = height * int64_t(x);
    while (w > 0x7FFF || h > 0x7FFF) {
      w /= 2;
      h /= 2;
    }
  }
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  return uint32_t(square_fraction(w, h));
}

uint64_t resolution_ratio(uint32_t aspect, int64_t width, int64_t height) {
  constexpr uint64_t kOne = uint64_t(1) << 24;
  if (aspect == 0 || aspect >= 65536 || width <= 0 || height <= 0 ||
      aspect == square_fraction(width, height))
    return kOne;
  // Shown height per shown width, times width / height.
  const uint64_t high = (65536 - uint64_t(aspect)) * uint64_t(width) / aspect;
  return ((high << 16) / uint64_t(height)) * 256 + 1;
}
