// Palette look-up tables (see palette_cube.h).
#include "image/palette_cube.h"

#include <cstdlib>

namespace {

// Precomputes, for each colour cell or grey level, which palette entry to show, so that drawing
// needs only a table look-up. Both cube builders search the whole palette from the centre of each
// cell with the same weighted distance; the dithered one then looks for a second entry whose mix
// with the first comes closer. The grey ramp compares grey levels instead of colours. Results pass
// through value_of, which turns entry indices into display pixel values.
struct Colour {
  int32_t r, g, b;
};

Colour entry(const uint8_t* colours, int32_t i) {
  const uint8_t* e = colours + 4 * i;
  return Colour{e[2], e[1], e[0]};
}

Colour cell_centre(int32_t cell) {
  // Multiplying by 17 spreads 0 to 15 over 0 to 255 exactly: cell 0xF80 becomes red 255, green
  // 136, blue 0.
  return Colour{(cell >> 8 & 15) * 17, (cell >> 4 & 15) * 17, (cell & 15) * 17};
}

int64_t distance(const Colour& a, const Colour& b) {
  int64_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 4 * dr * dr + 3 * dg * dg + db * db;
}

uint8_t value_of(const uint8_t* pixels, int32_t i) { return pixels ? pixels[i] : uint8_t(i); }

int32_t nearest(const Colour& c, const uint8_t* colours, int32_t count) {
  int32_t best = 0;
  int64_t best_distance = INT64_MAX;
  for (int32_t i = 0; i < count; ++i) {
    int64_t d = distance(c, entry(colours, i));
    // The strict comparison keeps the lowest index among equally near entries.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

void build_inverse_colour_cube(uint8_t* table, const uint8_t* colours, const uint8_t* pixels,
                               int32_t count) {
  if (count < 1) return;
  for (int32_t cell = 0; cell < kPaletteCubeCells; ++cell)
    table[cell] = value_of(pixels, nearest(cell_centre(cell), colours, count));
}

void palette_cube_build_dithered(uint8_t* table, const uint8_t* colours, const uint8_t* pixels,
                                 int32_t count) {
  if (count < 1) return;
  for (int32_t cell = 0; cell < kPaletteCubeCells; ++cell) {
    Colour c = cell_centre(cell);
    int32_t a = nearest(c, colours, count);
    Colour ca = entry(colours, a);
    // Mixes are compared four times enlarged: the cell 4c, the nearest entry alone 4a, a quarter
    // of the second 3a + b, half of it 2a + 2b.
    Colour target{4 * c.r, 4 * c.g, 4 * c.b};
    int64_t best = distance(target, Colour{4 * ca.r, 4 * ca.g, 4 * ca.b});
    // Without a better mix the second table repeats the nearest entry at level 0.
    int32_t second = a;
    uint8_t level = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (i == a) continue;
      Colour cb = entry(colours, i);
      int64_t quarter =
          distance(target, Colour{3 * ca.r + cb.r, 3 * ca.g + cb.g, 3 * ca.b + cb.b});
      int64_t half = distance(target, Colour{2 * (ca.r + cb.r), 2 * (ca.g + cb.g),
                                             2 * (ca.b + cb.b)});
      // For grey 68 with only black and white, the target is 272 a channel: black alone misses by
      // 272, a quarter of white (255) by 17, half (510) by 238, so level 1 wins. Ties keep the
      // earlier choice.
      if (quarter < best) {
        best = quarter;
        second = i;
        level = 1;
      }
      if (half < best) {
        best = half;
        second = i;
        level = 2;
      }
    }
    table[cell] = value_of(pixels, a);
    table[kPaletteCubeCells + cell] = value_of(pixels, second);
    table[2 * kPaletteCubeCells + cell] = level;
  }
}

void palette_grey_ramp_build(uint8_t* table, const uint8_t* colours, const uint8_t* pixels,
                             int32_t count) {
  if (count < 1) return;
  for (int32_t level = 0; level < 256; ++level) {
    int32_t best = 0;
    int32_t best_distance = INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* e = colours + 4 * i;
      // White itself has grey level 253, so levels 254 and 255 take the closest entry rather than
      // an exact match.
      uint32_t own = grey_level(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
      int32_t d = std::abs(int32_t(own) - level);
      if (d < best_distance) {
        best_distance = d;
        best = i;
      }
    }
    table[level] = value_of(pixels, best);
  }
}
