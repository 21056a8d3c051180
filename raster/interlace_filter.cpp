// Comb and flicker filter with the previous frame's history.
#include "raster/interlace_filter.h"

#include <cstdlib>

#include "foundation/handle_memory.h"
#include "image/run_coded_image.h"

namespace {

// Measures how far each pixel departs from the rows above and below, once within this frame and
// once against the previous frame's rows, and pulls it towards its neighbours when both departures
// are large and close to each other. A single pass down the picture filters in place while storing
// this frame's unfiltered rows in the history, so the caller must hand the same buffer back
// unchanged for the next frame.
int channel(uint32_t w, int shift) { return int((w >> shift) & 0xFF); }

// The sum over red, green and blue of above + below - 2 x middle.
int64_t curvature(uint32_t above, uint32_t below, uint32_t middle) {
  int64_t sum = 0;
  for (int shift = 0; shift < 24; shift += 8)
    sum += channel(above, shift) + channel(below, shift) - 2 * channel(middle, shift);
  return sum;
}

}  // namespace

void interlace_filter(uint32_t* picture, uint32_t* history, int32_t width, int32_t height, int32_t strength,
                      uint32_t flags) {
  if (width < 1 || height < 3) return;
  const int64_t w = width;
  const int64_t s = strength;
  const int64_t m = ((256 - s) >> 3) + 4;
  const bool keep_alpha = flags & kInterlaceKeepAlpha;
  auto hist = [&](int64_t row) { return history + row * w; };
  // Runs before the picture is expanded, because the copy takes run-coded rows. With the history
  // equal to this frame, k equals l and d is 0.
  if (flags & kInterlaceAfresh) {
    runs_copy(picture, hist(1), width, height);
    expand_runs(hist(1), width, height);
  }
  expand_runs(picture, width, height);
  // The previous frame's row 0 must reach the lag row before this frame's row 0 overwrites it.
  mem_copy_words(hist(1), hist(0), uint64_t(w));
  mem_copy_words(picture, hist(1), uint64_t(w));
  uint32_t* lag = hist(0);
  for (int64_t y = 1; y <= height - 2; ++y) {
    uint32_t* cur = picture + y * w;
    const uint32_t* above = hist(y);        // this frame's row y - 1, unfiltered
    const uint32_t* below = cur + w;        // this frame's row y + 1
    uint32_t* prev = hist(y + 1);           // the previous frame's row y
    const uint32_t* prev_below = hist(y + 2);
    for (int64_t x = 0; x < w; ++x) {
      const uint32_t c = cur[x];
      const int64_t k = curvature(above[x], below[x], c);
      const int64_t l = curvature(lag[x], prev_below[x], c);
      const int64_t d = k - l;
      const uint32_t prev_above = lag[x];
      // Both stores precede the skips below, so pixels left unfiltered enter the history too.
      lag[x] = prev[x];
      prev[x] = c;
      if (std::llabs(d) >= s || std::llabs(k) <= m || std::llabs(l) <= m) continue;
      if (keep_alpha && ((c >> 24) < 128 || (above[x] >> 24) < 128 || (below[x] >> 24) < 128 ||
                         (prev_above >> 24) < 128)) {
        continue;
      }
      const int64_t energy = k * k + l * l;
      // At strength 128 m is 20, and k = l = -300 give f = 180000 * 256 / (185000 * 20) = 12: a
      // channel of 200 between two of 150 becomes 200 + (12 * -100 >> 8) = 195. For strengths 1 to
      // 255 m is at least 4, so f stays within 64 and the result needs no clamp.
      const int64_t f = energy * (keep_alpha ? int64_t(c >> 24) : 256) / ((energy + 5000 + d * d) * m);
      uint32_t out = c & 0xFF000000;
      for (int shift = 0; shift < 24; shift += 8) {
        const int64_t v = channel(c, shift);
        const int64_t second = channel(above[x], shift) + channel(below[x], shift) - 2 * v;
        out |= uint32_t(v + ((f * second) >> 8)) << shift;
      }
      cur[x] = out;
    }
  }
  mem_copy_words(picture + (height - 1) * w, hist(height), uint64_t(w));
  compress_runs(picture, width, height);
}
