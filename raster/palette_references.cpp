// Palette references: one rule resolves a word through its page entry; the run-coded form hands
// it to the stored-row walk, the raw form to flat bands.
#include "raster/palette_references.h"

#include "image/run_rows.h"
#include "raster/flat_band_launch.h"
#include "raster/pixel_rules.h"
#include "raster/stored_row_walk.h"

using namespace tamlo::rules;

namespace {

// The page entry a reference names. Callers pass every page their pictures use; a missing page
// reads as opaque black, as a link to a missing page does when pages are resolved.
uint32_t page_colour(const ColourPageTable* pages, uint32_t w) {
  const uint32_t* page = pages->pages[(w >> 8) & 0xFF];
  return page ? page[w & 0xFF] : kOpaqueBlack;
}

// The resolved word: strength 0 leaves the word, 255 takes the colour, between scales its alpha.
// A result of alpha 0 is the transparent pixel: written as computed it could read as another
// reference, a run count or a repeat word.
uint32_t resolved(const ColourPageTable* pages, uint32_t w) {
  if (w > 0xFFFFFF) return w;
  const uint32_t s = (w >> 16) & 0xFF;
  if (s == 0) return w;
  uint32_t c = page_colour(pages, w);
  if (s != 255) c = with_alpha(c, ((s + 1) * alpha_of(c)) >> 8);
  return guard_alpha0(c);
}

}  // namespace

void runs_resolve_palette(uint32_t* picture, const ColourPageTable* pages, int32_t width, int32_t height) {
  runs_map_pixels(picture, width, height, [pages](uint32_t w) { return resolved(pages, w); });
}

void raw_resolve_palette(uint32_t* pixels, const ColourPageTable* pages, int64_t n) {
  pixel_bands_run(n, [=](int64_t begin, int64_t end) {
    for (int64_t i = begin; i < end; ++i) pixels[i] = resolved(pages, pixels[i]);
  });
}

Status runs_has_palette_refs(const uint32_t* picture, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  bool found = false;
  run_rows_walk(
      picture, width, height,
      [&](const uint32_t* row) {
        int32_t x = 0;
        while (x < width) {
          uint32_t w = row[x];
          int32_t step = 1;
          if (word_is_count(w)) {
            step = int32_t(w) + 1;
            w = row[x + 1];
          }
          if (word_is_palette_reference(w)) {
            found = true;
            return false;
          }
          x += step;
        }
        return true;
      },
      [](const uint32_t*, int32_t) {});
  return found ? STATUS_NONE : 0;
}

void raw_clear_invisible(uint32_t* pixels, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (alpha_of(pixels[i]) == 0) pixels[i] = kPixelTransparent;
}

void raw_clear_low_words(uint32_t* pixels, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (pixels[i] <= 0xFFFE) pixels[i] = kPixelTransparent;
}
