// Turns, mirrors and rectangle copies: each in-place operation asks for threads by its own work
// measure and runs the same leaf loop on every band that the serial path runs on the whole job.
#include "raster/turns_mirrors.h"

#include <algorithm>
#include <utility>

#include "foundation/band_loop.h"
#include "foundation/handle_memory.h"
#include "foundation/loop_threads.h"

namespace {

// Threads for a job that splits only when `splits`, over `units` work units.
int32_t job_threads(bool splits, int64_t units) {
  if (!splits) return 1;
  return loop_thread_count(units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units));
}

}  // namespace

void reverse_pixels(uint32_t* pixels, int64_t n) {
  if (n < 2) return;
  flat_bands_run(job_threads(true, n >> 13), n / 2, [pixels, n](int64_t first, int64_t end) {
    for (int64_t i = first; i < end; ++i) std::swap(pixels[i], pixels[n - 1 - i]);
  });
}

void rotate_quarter(const uint32_t* source, uint32_t* destination, int32_t w, int32_t h, bool clockwise) {
  if (w < 1 || h < 1) return;
  // Source row y becomes destination column h - 1 - y (clockwise) or y (anticlockwise); the
  // column is walked downwards for clockwise, upwards for anticlockwise.
  row_bands_run(job_threads(w > 63, h >> 6), h, [=](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      const uint32_t* row = source + int64_t(y) * w;
      if (clockwise) {
        uint32_t* out = destination + (h - 1 - y);
        for (int32_t x = 0; x < w; ++x) out[int64_t(x) * h] = row[x];
      } else {
        uint32_t* out = destination + int64_t(w - 1) * h + y;
        for (int32_t x = 0; x < w; ++x) out[-int64_t(x) * h] = row[x];
      }
    }
  });
}

void mirror_rows(uint32_t* pixels, int32_t width, int32_t rows) {
  if (width < 2 || rows < 1) return;
  row_bands_run(job_threads(width > 63, rows >> 6), rows, [=](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) {
      uint32_t* row = pixels + int64_t(y) * width;
      std::reverse(row, row + width);
    }
  });
}

void flip_rows(uint32_t* pixels, int32_t width, int32_t rows) {
  if (width < 1 || rows < 2) return;
  // Bands are columns: each swaps its stretch of every upper row with the matching lower row.
  row_bands_run(job_threads(rows > 63, width >> 6), width, [=](int32_t first, int32_t end) {
    for (int32_t y = 0; y < rows / 2; ++y) {
      uint32_t* upper = pixels + int64_t(y) * width;
      uint32_t* lower = pixels + int64_t(rows - 1 - y) * width;
      std::swap_ranges(upper + first, upper + end, lower + first);
    }
  });
}

void copy_rect_rows(const uint32_t* source, uint32_t* destination, int32_t w, int32_t rows,
                    int64_t source_stride, int64_t destination_stride) {
  if (w < 1 || rows < 1) return;
  if (source_stride == w && destination_stride == w) {
    mem_copy_words(source, destination, uint64_t(w) * uint64_t(rows));
    return;
  }
  for (int32_t y = 0; y < rows; ++y)
    mem_copy_words(source + y * source_stride, destination + y * destination_stride, uint64_t(w));
}
