// Grey and capture conversions.
#include "image/grey_conversions.h"

#include <algorithm>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/pixel_channels.h"
#include "image/pixel_word.h"

using namespace tamlo::rules;

namespace {

// Rewrites 32-bit pixel words in place, between grey levels, luma and colour, and derives a byte
// mask from a picture. A grey level is read from bits 8-15 of a word. The conversions work on a
// plain run of words, while the tint and the mask take rows of width words without padding. Where
// a result would have zero alpha, the grey and colour conversions mostly write kPixelTransparent
// instead.
uint32_t grey_of(uint32_t w) { return (w >> 8) & 0xFF; }

uint32_t grey_word(uint32_t alpha, uint32_t g) {
  return alpha == 0 ? kPixelTransparent : (alpha << 24) | (g << 16) | (g << 8) | g;
}

// The inverse of the luma's green share: 0 below 0, x * 409 / 256 up to 160, 255 above.
int luma_inverse(int x) { return x < 0 ? 0 : (x > 160 ? 255 : (x * 409) >> 8); }

// The stride is in bytes, and bits count from the low end: x = 37 is bit 5 of word 1. Without a
// mask or buffer nothing is protected.
bool protected_pixel(const Bitmask* protect, int32_t x, int32_t y) {
  if (!protect || !protect->buffer) return false;
  const uint32_t* row = protect->buffer + int64_t(y) * (protect->row_stride / 4);
  return (row[x >> 5] >> (x & 31)) & 1;
}

}  // namespace

void grey_row_convert(uint32_t* row, int64_t n, int32_t mode, uint32_t a, const uint32_t* table) {
  if (n < 1) return;
  // The table modes leave the row untouched when there is no table.
  if (mode >= 4 && mode <= 10 && !table) return;
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t g = grey_of(row[i]);
    uint32_t out;
    switch (mode) {
      case 0: out = grey_word(a >> 24, g); break;
      case 1:
        if (g == 255) {
          out = kPixelTransparent;
        } else if (a > 0xFFFFFF) {
          out = ((255 - g) << 24) | (a & 0xFFFFFF);
        } else if (a > kPixelTransparent) {
          out = ((255 - g) << 16) | (a & 0xFFFF);
        } else {
          out = kPixelTransparent;
        }
        break;
      case 2: out = grey_word(a >> 24, uint32_t(luma_of(row[i]))); break;
      case 3: out = g < 128 ? kPixelTransparent : a; break;
      case 11: out = a + g; break;
      default:
        if (mode >= 4 && mode <= 10) {
          // The top mode - 3 bits of the grey pick the entry, so mode 4 needs 2 entries and mode
          // 10 needs 128.
          out = table[g >> (11 - mode)];
        } else {
          out = row[i];
        }
        break;
    }
    row[i] = out;
  }
}

void raw_luma_low_bytes(uint32_t* pixels, int64_t n) {
  // Multiplying by 257 puts the luma in both low bytes and clears the upper two: 200 becomes
  // 0xC8C8.
  for (int64_t i = 0; i < n; ++i) pixels[i] = 257u * uint32_t(luma_of(pixels[i]));
}

void raw_colour_from_grey(uint32_t* pixels, int64_t n, uint32_t a) {
  for (int64_t i = 0; i < n; ++i) {
    const uint32_t w = pixels[i];
    const int g = int(grey_of(w));
    // Red and blue are stored as differences from the grey, modulo 256: grey 100 with a red byte
    // of 236 gives 80.
    const int r = (int((w >> 16) & 0xFF) + g) & 0xFF;
    const int b = (int(w >> 24) + g) & 0xFF;
    // Takes the red and blue shares out of the grey and scales up the rest: grey 100, red 80, blue
    // 120 leave 65, which gives green 103.
    const int green = luma_inverse(g - (r >> 2) - (b >> 3));
    if (a >= 0x01000000) {
      pixels[i] = pack(a >> 24, r, green, b);
    } else {
      pixels[i] = g == 255 ? kPixelTransparent : pack(uint32_t(255 - g), r, green, b);
    }
  }
}

void raw_tint_visible(uint32_t* pixels, uint32_t colour, int32_t first, int32_t width, int32_t rows) {
  if (first >= width || width <= 0 || rows <= 0) return;
  first = std::max(first, 0);
  const uint32_t rgb = colour & 0xFFFFFF;
  auto band = [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) {
      uint32_t* row = pixels + int64_t(y) * width;
      for (int32_t x = first; x < width; ++x) {
        const uint32_t alpha = row[x] >> 24;
        if (alpha == 0) continue;
        // Partial alpha is halved and raised by 32, so 1 becomes 32 and 254 becomes 159; a visible
        // pixel never vanishes.
        row[x] = (alpha == 255 ? 0xFF000000u : ((alpha >> 1) + 32) << 24) | rgb;
      }
    }
  };
  // Bands share no rows, so they can run side by side. Fewer than 64 tinted columns ask for no
  // threads.
  const int32_t threads = width - first > 63 ? loop_thread_count(rows >> 6) : 0;
  row_bands_run(threads, rows, band);
}

void bytemask_dark_pixels(const uint32_t* pixels, uint8_t* mask, const Bitmask* protect, int32_t width,
                          int32_t rows, int32_t type) {
  if (width < 1 || rows < 1) return;
  if (type == 6) {
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int64_t i = int64_t(y) * width + x;
        mask[i] = grey_of(pixels[i]) != 0 || protected_pixel(protect, x, y) ? 64 : 0;
      }
    return;
  }
  int64_t sum = 0, count = 0;
  int32_t least = 254;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int64_t i = int64_t(y) * width + x;
      const uint32_t p = pixels[i];
      if (type != 7 && protected_pixel(protect, x, y)) {
        // 255 can never lie below the threshold, so protected pixels end as 0; they also stay out
        // of the mean and the minimum.
        mask[i] = 255;
        continue;
      }
      const int32_t grey = type == 4 || type == 5 ? int32_t(grey_of(p)) : type == 7 ? 255 - int32_t(p >> 24) : luma_of(p);
      // The mask holds the greys until the threshold is known.
      mask[i] = uint8_t(grey);
      sum += grey;
      ++count;
      least = std::min(least, grey);
    }
  }
  int32_t threshold = least;
  if (count > 0) {
    const int64_t mean = std::max<int64_t>(sum / count, least);
    // Three quarters of the way from the darkest grey to the mean: 20 and 100 give 80. An even
    // picture gives its own grey, so nothing is marked.
    threshold = least + int32_t(((mean - least) * 3) >> 2);
  }
  const int64_t n = int64_t(width) * rows;
  for (int64_t i = 0; i < n; ++i) mask[i] = mask[i] < threshold ? 64 : 0;
}
