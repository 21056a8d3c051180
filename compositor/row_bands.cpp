// The stored-row split of run-coded pictures, its launchers and the two-picture dispatchers.
#include "compositor/row_bands.h"

#include "foundation/loop_threads.h"
#include "image/check_recolour.h"
#include "image/pixel_word.h"
#include "raster/flatten.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"

namespace {

// Cuts run-coded pictures into bands at stored rows and runs the raster kernels over them. The
// parallel passes wrap a serial kernel in a lambda and give it to row_bands_launch, which asks
// row_bands_split for the bands. The split and the stored-row count walk the picture the same way,
// jumping from one row start to the next over repeat groups. The merges run serially and answer a
// fresh count, which a later pass can take as stored_rows to save the counting walk.
constexpr int32_t kSplitLeastWidth = 64;
constexpr int32_t kSplitLeastHeight = 128;
// Used as a shift: 127 stored rows give one unit, 128 give two.
constexpr int32_t kStoredRowsPerUnit = 6;  // one unit of work per 64 stored rows

// The walk over row starts: the repeat group at row y covers this many rows (0: a stored row).
int32_t repeat_rows_at(const uint32_t* picture, int32_t width, int32_t y) {
  // The first word of a row decides for the whole row, so y must be below height and a row start
  // the walk has reached, not a row inside a repeat group.
  const uint32_t w = picture[int64_t(y) * width];
  return word_is_repeat(w) ? int32_t(w - kRepeatWordBase) : 0;
}

}  // namespace

int32_t runs_stored_rows(const uint32_t* picture, int32_t width, int32_t height) {
  if (width <= 0) return 0;
  int32_t stored = 0;
  int32_t y = 0;
  while (y < height) {
    // Row 0 has nothing above it to repeat, so it counts as stored without a look at its word.
    // With 10 rows and a repeat of 4 at row 1, y goes 0, 1, 5 and on to 10, and the answer is 6.
    if (y > 0) {
      if (const int32_t k = repeat_rows_at(picture, width, y); k > 0) {
        y += k;
        continue;
      }
    }
    stored += 1;
    y += 1;
  }
  return stored;
}

BandRecord* row_bands_split(uint32_t* picture, int32_t width, int32_t height, int32_t* band_count,
                            int32_t stored_rows) {
  if (width < kSplitLeastWidth || height < kSplitLeastHeight) return nullptr;
  if (stored_rows <= 0) stored_rows = runs_stored_rows(picture, width, height);
  const int32_t n = loop_thread_count(stored_rows >> kStoredRowsPerUnit);
  if (n <= 1) return nullptr;
  BandRecord* records = band_records_get(n);
  if (!records) return nullptr;
  *band_count = n;
  records[0] = BandRecord{picture, nullptr, 0, 0, 0};
  int32_t taken = 0;  // stored rows taken so far
  int32_t y = 0;
  for (int32_t k = 0; k < n - 1; ++k) {
    // Targets are running totals, so rounding does not add up from band to band: 200 stored rows
    // in 3 bands give targets 66 and 133, and the last band takes the remaining 67. The product is
    // formed in 64 bits to keep it from overflowing.
    const int32_t target = int32_t(int64_t(k + 1) * stored_rows / n);
    while (y < height) {
      if (y > 0) {
        if (const int32_t repeat = repeat_rows_at(picture, width, y); repeat > 0) {
          // A repeat reaching past the bottom is cut to height; comparing with the rows left
          // avoids overflowing y + repeat.
          y = repeat < height - y ? y + repeat : height;
          continue;
        }
      }
      // Tested only after repeats are skipped, so the rows repeating the last stored row stay in
      // this band. Breaking earlier would start the next band on a repeat word with no stored row
      // above it.
      if (taken >= target) break;
      taken += 1;
      y += 1;
    }
    records[k].row_count = y - records[k].first_row;
    records[k + 1] = BandRecord{picture + int64_t(y) * width, nullptr, 0, y, 0};
  }
  records[n - 1].row_count = height - records[n - 1].first_row;
  return records;
}

void runcoded_colour_parallel(uint32_t* picture, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                              uint32_t e, uint32_t f, uint32_t g, uint32_t h, int32_t width,
                              int32_t height, int32_t stored_rows) {
  const TintHighlight colours{a, b, c, d, e, f, g, h};
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    runs_tint_highlight(first, colours, width, rows);
  });
}

void runcoded_coverage_parallel(uint32_t* picture, uint32_t a, uint32_t b, uint32_t threshold,
                                int32_t width, int32_t height, int32_t stored_rows) {
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    runs_tint_two_tone(first, a, b, threshold, width, rows);
  });
}

void runcoded_flatten_parallel(uint32_t* picture, uint32_t background, int32_t width, int32_t height,
                               int32_t stored_rows) {
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    runs_flatten_on_colour(first, background, width, rows);
  });
}

void runcoded_tagged_parallel(uint32_t* picture, const ColourPageTable* pages, uint32_t key,
                              int32_t width, int32_t height, int32_t stored_rows) {
  index_tag_table(key);
  row_bands_launch(picture, width, height, stored_rows, [&](uint32_t* first, int32_t rows) {
    runs_resolve_palette_tagged(first, pages, key, width, rows);
  });
}

int32_t runcoded_merge(uint32_t* destination, const uint32_t* source, int32_t width, int32_t height,
                       uint32_t blend_kind) {
  // Only the low byte chooses: 0x101 takes the gamma form, 0x100 the plain one.
  if ((blend_kind & 0xFF) == 1) {
    runs_over_gamma(destination, source, width, height);
  } else {
    runs_over(destination, source, width, height);
  }
  // Counted after the blend because the blend rewrites the destination; a count taken earlier may
  // no longer hold.
  return runs_stored_rows(destination, width, height);
}

int32_t runcoded_merge_flatten(uint32_t* destination, const uint32_t* source, int32_t width,
                               int32_t height, uint32_t blend_kind) {
  if ((blend_kind & 0xFF) == 1) {
    runs_over_flatten_gamma(destination, source, width, height);
  } else {
    runs_over_flatten(destination, source, width, height);
  }
  return runs_stored_rows(destination, width, height);
}
