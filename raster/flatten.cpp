// Flattening onto a colour, onto the checkerboard, and by threshold.
#include "raster/flatten.h"

#include "raster/flat_band_launch.h"
#include "raster/pixel_rules.h"
#include "raster/square_root_table.h"
#include "raster/stored_row_walk.h"

using namespace tamlo::rules;

namespace {

// The two greys must differ: flatten_on_checker_gamma compares the word it is handed with
// kCheckerDark to choose between its two sets of squares.
constexpr uint32_t kCheckerDark = 0xFF404040u;
constexpr uint32_t kCheckerLight = 0xFFC0C0C0u;

// Mixes a pixel of alpha 1 ... 254 toward the colour bytes of b by 256 - alpha, opaque.
inline uint32_t mix_toward(uint32_t p, uint32_t b) {
  // With 256 rather than 255 the division is a plain shift, and for alpha 1 to 254 k runs from 255
  // down to 2. Channel 200 over 100 at alpha 128: k is 128, and 200 + ((-100 * 128) >> 8) gives
  // 150. Alpha 0 and 255 are settled by the callers before this point.
  int k = 256 - static_cast<int>(alpha_of(p));
  return map_channels(p, b, 255, [k](int c, int bc) { return c + (((bc - c) * k) >> 8); });
}

// The same in squared light; b2 holds the squares of the background's red, green and blue.
struct Squares {
  // Squares reach 65025, so a difference times k (at most 255) still fits an int.
  int r, g, b;
};
inline Squares squares_of(uint32_t p) {
  return Squares{red_of(p) * red_of(p), green_of(p) * green_of(p), blue_of(p) * blue_of(p)};
}
inline uint32_t mix_toward_gamma(uint32_t p, const Squares& b2, const uint8_t* t) {
  int k = 256 - static_cast<int>(alpha_of(p));
  // The index lies between c * c and bc2, so the table must cover 0 to 65025. Channel 0 over 255
  // at alpha 128 gives index 32512, whose root is about 180, where mix_toward would give 127.
  auto one = [&](int c, int bc2) { return static_cast<int>(t[c * c + (((bc2 - c * c) * k) >> 8)]); };
  return pack(255, one(red_of(p), b2.r), one(green_of(p), b2.g), one(blue_of(p), b2.b));
}

// What transparent pixels become in the raw forms: the background word itself, also when its
// alpha byte is 0 (the caller may hand a palette reference that is resolved later). Only a word
// below the transparent word, which is no pixel at all, becomes the transparent word.
inline uint32_t raw_background(uint32_t b) { return b < kPixelTransparent ? kPixelTransparent : b; }

// The word for transparent pixels is held apart from the background because the raw forms keep the
// caller's word, while the run-coded forms need an opaque one.
struct ColourFlatten {
  uint32_t transparent_to;  // what pixels of alpha 0 become
  uint32_t background;
  uint32_t operator()(uint32_t p) const {
    uint32_t a = alpha_of(p);
    if (a == 255) return p;
    if (a == 0) return transparent_to;
    return mix_toward(p, background);
  }
};

// The background is squared once when the rule is built, so the pixel loop squares just the
// pixel's own channels.
struct ColourFlattenGamma {
  uint32_t transparent_to;
  Squares b2;
  const uint8_t* table;
  uint32_t operator()(uint32_t p) const {
    uint32_t a = alpha_of(p);
    if (a == 255) return p;
    if (a == 0) return transparent_to;
    return mix_toward_gamma(p, b2, table);
  }
};

// Alpha 0 and 255 return before the threshold is looked at, so a threshold of 255 or more still
// keeps opaque pixels. With threshold 100, alpha 100 becomes transparent, while alpha 101 has its
// colour mixed with k = 155 and keeps its alpha of 101, unlike the colour forms, which make such
// pixels opaque.
struct ThresholdFlatten {
  uint32_t background;
  uint32_t threshold;
  uint32_t operator()(uint32_t p) const {
    uint32_t a = alpha_of(p);
    if (a == 0 || a == 255) return p;
    if (a <= threshold) return kPixelTransparent;
    int k = 256 - static_cast<int>(a);
    return map_channels(p, background, a, [k](int c, int bc) { return c + (((bc - c) * k) >> 8); });
  }
};

template <class Rule>
void checker_walk(uint32_t* pixels, int32_t width, int32_t height, int32_t cw, int32_t ch, Rule rule) {
  // Cell sizes of 0 must be turned away here, as they are divisors below.
  if (width <= 0 || height <= 0 || cw <= 0 || ch <= 0) return;
  bool row_dark = true;
  for (int32_t y = 0; y < height; ++y) {
    // Row 0 also satisfies the modulo test, so without y > 0 the top-left cell would turn light.
    // With ch = 8, rows 0 to 7 start dark and rows 8 to 15 start light.
    if (y > 0 && y % ch == 0) row_dark = !row_dark;
    uint32_t* row = pixels + static_cast<int64_t>(y) * width;
    bool dark = row_dark;
    for (int32_t x = 0; x < width; ++x) {
      // The flip has to come before the opaque pixel is skipped; otherwise an opaque pixel on a
      // cell edge would shift the pattern for the rest of the row.
      if (x > 0 && x % cw == 0) dark = !dark;
      uint32_t p = row[x];
      uint32_t a = alpha_of(p);
      if (a == 255) continue;
      uint32_t grey = dark ? kCheckerDark : kCheckerLight;
      // The rule sees alpha 1 to 254 only, which is the range the mixing functions expect.
      row[x] = a == 0 ? grey : rule(p, grey);
    }
  }
}

}  // namespace

// The rule reads nothing but the pixel it replaces, so the bands can be worked on in any order.
void flatten_on_colour(uint32_t* pixels, uint32_t background, int64_t count) {
  ColourFlatten rule{raw_background(background), background};
  pixel_bands_run(count, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) pixels[i] = rule(pixels[i]);
  });
}

void flatten_on_colour_gamma(uint32_t* pixels, uint32_t background, int64_t count) {
  // Leaves before sqrt_table() is asked for, since an empty range needs no table.
  if (count <= 0) return;
  ColourFlattenGamma rule{raw_background(background), squares_of(background), sqrt_table()};
  pixel_bands_run(count, [&](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) pixels[i] = rule(pixels[i]);
  });
}

void runs_flatten_on_colour(uint32_t* picture, uint32_t background, int32_t width, int32_t height) {
  // The background is made opaque for transparent pixels because a word with alpha byte 0 could be
  // read as a count in a run-coded row.
  runs_map_pixels(picture, width, height, ColourFlatten{background | 0xFF000000u, background});
}

void runs_flatten_on_colour_gamma(uint32_t* picture, uint32_t background, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  runs_map_pixels(picture, width, height,
                  ColourFlattenGamma{background | 0xFF000000u, squares_of(background), sqrt_table()});
}

void flatten_on_checker(uint32_t* pixels, int32_t width, int32_t height, int32_t cell_width, int32_t cell_height) {
  checker_walk(pixels, width, height, cell_width, cell_height, [](uint32_t p, uint32_t grey) { return mix_toward(p, grey); });
}

void flatten_on_checker_gamma(uint32_t* pixels, int32_t width, int32_t height, int32_t cell_width,
                              int32_t cell_height) {
  if (width <= 0 || height <= 0 || cell_width <= 0 || cell_height <= 0) return;
  const uint8_t* t = sqrt_table();
  const Squares dark = squares_of(kCheckerDark), light = squares_of(kCheckerLight);
  checker_walk(pixels, width, height, cell_width, cell_height, [&](uint32_t p, uint32_t grey) {
    // The grey serves as a key to squares computed once before the walk, rather than being squared
    // again at each pixel.
    return mix_toward_gamma(p, grey == kCheckerDark ? dark : light, t);
  });
}

void flatten_threshold(uint32_t* pixels, uint32_t background, int32_t threshold, int64_t count) {
  // Without the clamp a threshold of -1 would turn into 4294967295 and clear every partly
  // transparent pixel. As 0 it clears none, since alpha is at least 1 when it is compared.
  ThresholdFlatten rule{background, static_cast<uint32_t>(threshold < 0 ? 0 : threshold)};
  for (int64_t i = 0; i < count; ++i) pixels[i] = rule(pixels[i]);
}

void runs_flatten_threshold(uint32_t* picture, uint32_t background, int32_t threshold, int32_t width,
                            int32_t height) {
  runs_map_pixels(picture, width, height,
                  ThresholdFlatten{background, static_cast<uint32_t>(threshold < 0 ? 0 : threshold)});
}

// One stored row is built for each band of cells, and the band's other rows are covered by a
// single repeat word.
void runs_checker_fill(uint32_t* picture, int32_t width, int32_t height, int32_t cell_width, int32_t cell_height) {
  if (width <= 0 || height <= 0 || cell_width <= 0 || cell_height <= 0) return;
  bool band_dark = true;
  for (int32_t y = 0; y < height; y += cell_height) {
    uint32_t* row = picture + static_cast<int64_t>(y) * width;
    bool dark = band_dark;
    for (int32_t x = 0; x < width; x += cell_width) {
      // The last cell is cut at the right edge: width 20 with cells of 8 gives runs of 8, 8 and 4.
      int32_t n = width - x < cell_width ? width - x : cell_width;
      tamlo::walk::put_item(row + x, n, dark ? kCheckerDark : kCheckerLight);
      dark = !dark;
    }
    int32_t rows = height - y < cell_height ? height - y : cell_height;
    // The word goes to the start of the band's second row and counts the rows after the first: a
    // band of 8 rows stores 0x7FFF + 7. A band of one row writes none, because that place belongs
    // to the next band or lies past the picture.
    if (rows > 1) row[width] = static_cast<uint32_t>(0x7FFF + rows - 1);
    band_dark = !band_dark;
  }
}
