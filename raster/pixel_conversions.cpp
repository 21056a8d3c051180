// Monochrome, matte, alpha rounding, luma-into-alpha and premultiplying conversions.
#include "raster/pixel_conversions.h"

#include <algorithm>

#include "image/run_rows.h"
#include "raster/flat_band_launch.h"
#include "raster/pixel_rules.h"

using namespace tamlo::rules;

namespace {

// The kept channel stays whole and the other two get half of it, rounded down, so type 2 turns red
// 201 into (201, 100, 100). Types other than 2, 3 and 4 give luma grey. Alpha is kept.
uint32_t monochrome(uint32_t p, int32_t type) {
  if (!pixel_is_visible(p)) return p;
  const uint32_t a = alpha_of(p);
  switch (type) {
    case 2: return pack(a, red_of(p), red_of(p) / 2, red_of(p) / 2);
    case 3: return pack(a, green_of(p) / 2, green_of(p), green_of(p) / 2);
    case 4: return pack(a, blue_of(p) / 2, blue_of(p) / 2, blue_of(p));
    default: {
      const int l = luma_of(p);
      return pack(a, l, l, l);
    }
  }
}

// Runs rule over every word of a flat picture in bands.
template <class Rule>
void raw_map(uint32_t* pixels, int64_t n, Rule rule) {
  pixel_bands_run(n, [&](int64_t first, int64_t end) {
    for (int64_t i = first; i < end; ++i) pixels[i] = rule(pixels[i]);
  });
}

// Runs rule(high word, low word) over two flat pictures in bands.
template <class Rule>
void deep_map(uint32_t* high, uint32_t* low, int64_t n, Rule rule) {
  // The rule gets both words by reference and writes its results through them, since a deep pixel
  // is split over the two pictures.
  pixel_bands_run(n, [&](int64_t first, int64_t end) {
    for (int64_t i = first; i < end; ++i) rule(high[i], low[i]);
  });
}

uint32_t byte_of(uint32_t w, int shift) { return (w >> shift) & 0xFF; }
// b must fit in 8 bits, or it would spill into the bytes above the cleared one.
uint32_t put_byte(uint32_t w, int shift, uint32_t b) { return (w & ~(0xFFu << shift)) | (b << shift); }

}  // namespace

void runs_monochrome_channel(uint32_t* picture, int32_t width, int32_t height, int32_t type) {
  run_pixels_rewrite(picture, width, height, [type](uint32_t p) { return monochrome(p, type); });
}

void raw_monochrome_channel(uint32_t* pixels, int64_t n, int32_t type) {
  raw_map(pixels, n, [type](uint32_t p) { return monochrome(p, type); });
}

void runs_invert_matte(uint32_t* picture, int32_t width, int32_t height) {
  run_pixels_rewrite(picture, width, height, [](uint32_t p) {
    const uint32_t a = alpha_of(p);
    // Opaque pixels take the transparent word instead of keeping their colour under alpha 0, as
    // such a word could read as a run count or a palette reference.
    return a == 255 ? kPixelTransparent : with_alpha(p, 255 - a);
  });
}

void runs_opaque_high_alpha(uint32_t* picture, int32_t width, int32_t height) {
  run_pixels_rewrite(picture, width, height, [](uint32_t p) { return alpha_of(p) >= 128 ? with_alpha(p, 255) : p; });
}

void raw_luma_alpha_saturation(uint32_t* pixels, int32_t level, int32_t width, int32_t height, int64_t stride) {
  if (width < 1 || height < 1) return;
  const int64_t v = level;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = pixels + y * stride;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      const int64_t l = luma_of(p);
      auto channel = [&](int64_t c) -> int {
        int64_t r;
        if (v > 256) {
          // Pushes the channel away from luma: with l = 100, c = 200 and level 511 this gives 300,
          // which the clamp cuts to 255.
          r = c + (((c - l) * (v - 255)) >> 8);
        } else {
          // Pulls the channel toward luma: with l = 100, c = 200 and level 127 this gives 150.
          // Level 255 gives c back.
          r = l + (((c - l) * (v + 1)) >> 8);
        }
        return int(std::clamp<int64_t>(r, 0, 255));
      };
      // Luma replaces the old alpha. Level 256 bypasses the formula, whose factor of 257/256 would
      // shift some channels by one.
      row[x] = v == 256 ? with_alpha(p, uint32_t(l))
                        : pack(uint32_t(l), channel(red_of(p)), channel(green_of(p)), channel(blue_of(p)));
    }
  }
}

void raw_premultiply(uint32_t* pixels, int64_t n) {
  raw_map(pixels, n, [](uint32_t p) {
    const int a = int(alpha_of(p));
    if (a == 0 || a == 255) return p;
    // Alpha 128 takes 200 to 129 * 200 >> 8 = 100.
    return map_channels(p, p, uint32_t(a), [a](int c, int) { return ((a + 1) * c) >> 8; });
  });
}

void raw_unpremultiply(uint32_t* pixels, int64_t n) {
  raw_map(pixels, n, [](uint32_t p) {
    const int a = int(alpha_of(p));
    // Alpha 0 must leave here, before the division by a.
    if (a == 0 || a == 255) return p;
    // A channel above its alpha would pass 255, hence the minimum. Rounding down loses a little:
    // at alpha 128, 100 returns as 199, not the 200 it came from.
    return map_channels(p, p, uint32_t(a), [a](int c, int) { return std::min(255, 255 * c / a); });
  });
}

void raw_premultiply_deep(uint32_t* high, uint32_t* low, int64_t n) {
  deep_map(high, low, n, [](uint32_t& h, uint32_t& l) {
    const uint32_t ah = h >> 24, al = l >> 24;
    const uint32_t a = ah << 8 | al;
    // Full alpha is skipped because a factor of 0x10000 would give x back.
    if (ah != 0 && a != 0xFFFF) {
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t x = byte_of(h, shift) << 8 | byte_of(l, shift);
        // With a = 0x8000, x = 0xFFFF becomes 0x8000, stored as 0x80 in the high word and 0x00 in
        // the low.
        const uint32_t r = uint32_t((uint64_t(a + 1) * x) >> 16);
        h = put_byte(h, shift, r >> 8);
        l = put_byte(l, shift, r & 0xFF);
      }
    } else if (ah == 0 && al != 0) {
      l &= 0xFF000000;
    }
  });
}

void raw_unpremultiply_deep(uint32_t* high, uint32_t* low, int64_t n) {
  deep_map(high, low, n, [](uint32_t& h, uint32_t& l) {
    const uint32_t ah = h >> 24, al = l >> 24;
    const uint32_t a = ah << 8 | al;
    // A nonzero high byte makes a at least 0x100, so it can divide.
    if (ah != 0) {
      for (int shift = 0; shift < 24; shift += 8) {
        const uint64_t x = byte_of(h, shift) << 8 | byte_of(l, shift);
        // With a = 0x8000, x = 0x4000 becomes 0x7FFF; an x above a stops at 0xFFFF.
        const uint32_t r = uint32_t(std::min<uint64_t>(x * 0xFFFF / a, 0xFFFF));
        h = put_byte(h, shift, r >> 8);
        l = put_byte(l, shift, r & 0xFF);
      }
    } else if (al != 0) {
      for (int shift = 0; shift < 24; shift += 8) {
        const uint64_t y = uint64_t(byte_of(l, shift)) * 0xFFFF * 257 / al;
        l = put_byte(l, shift, y > 0xFFFF ? 255 : uint32_t(y >> 8));
      }
    }
  });
}
