// Bend and taper: the line rules (bend, resample into a length), the per-line lengths of the
// tapers, and the order of the passes.
#include "raster/bend_taper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"

namespace {

// The bend of one line of n pixels `stride` words apart, walked from p[0]: the step through the
// source starts near (1024 + m) / 1024 pixels and falls linearly to near (1024 - m) / 1024, so
// the far pixel stays and the source never falls behind the destination.
void bend_line(uint32_t* p, int64_t stride, int32_t n, int32_t m) {
  int64_t r = 1024 + m, e = -512, s = 0;
  const int32_t q = 2 * m / n, rem = 2 * m % n;
  int32_t t = n >> 1;
  for (int32_t i = 0; i < n - 1; ++i) {
    p[i * stride] = p[std::min<int64_t>(s, n - 1) * stride];
    if (rem <= t) {
      t -= rem;
      r -= q;
    } else {
      t += n - rem;
      r -= q + 1;
    }
    e += r;
    if (e > 0) {
      const int64_t k = int64_t(uint64_t(e - 1) >> 10) + 1;
      s += k;
      e -= 1024 * k;
    }
  }
}

// Resamples a line of n pixels into its first `length` pixels (nearest pixel, steps of n /
// length with the remainder spread evenly); the rest becomes transparent.
void taper_line(uint32_t* p, int64_t stride, int32_t n, int32_t length) {
  length = std::clamp(length, 0, n);
  if (length > 0) {
    const int32_t step = n / length, extra = n % length;
    int32_t v = length >> 1;
    int64_t r = 0;
    for (int32_t j = 0; j < length; ++j) {
      p[j * stride] = p[std::min<int64_t>(r, n - 1) * stride];
      r += step;
      if (v < extra) {
        r += 1;
        v += length - extra;
      } else {
        v -= extra;
      }
    }
  }
  for (int32_t j = length; j < n; ++j) p[j * stride] = kPixelTransparent;
}

// The length of line i of `lines` whose lengths start from `start` and change (down when
// shrinking) by `change` in all, spread evenly and applied before each line: the i + 1 steps of
// an error counter starting at lines / 2, in closed form.
int32_t line_length(int32_t i, int32_t lines, int64_t start, int64_t change, bool shrink) {
  const int64_t steps = int64_t(i) + 1, q = change / lines, rem = change % lines;
  const int64_t over = steps * rem - (lines >> 1);
  const int64_t extra = over > 0 ? (over + lines - 1) / lines : 0;
  const int64_t d = steps * q + extra;
  return int32_t(std::clamp<int64_t>(shrink ? start - d : start + d, 0, INT32_MAX));
}

struct Picture {
  uint32_t* p;
  int32_t width, height;
};

// Runs line(first word, stride, length, index) over every row, in bands of rows.
template <class Line>
void each_row(const Picture& pic, Line&& line) {
  row_bands_run(loop_thread_count(pic.height >> 6), pic.height, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) line(pic.p + int64_t(y) * pic.width, int64_t(1), pic.width, y);
  });
}

// The same over every column, in bands of columns.
template <class Line>
void each_column(const Picture& pic, Line&& line) {
  flat_bands_run(
      loop_thread_count(pic.width >> 6), pic.width,
      [&](int64_t first, int64_t end) {
        for (int64_t x = first; x < end; ++x) line(pic.p + x, int64_t(pic.width), pic.height, int32_t(x));
      },
      16);
}

// A taper over the lines that `each` visits: line i resampled into line_length(i, ...).
template <class Each>
void taper(const Picture& pic, int32_t lines, int64_t start, int64_t change, bool shrink, Each&& each) {
  each(pic, [&](uint32_t* p, int64_t stride, int32_t n, int32_t i) {
    taper_line(p, stride, n, line_length(i, lines, start, change, shrink));
  });
}

// The rounded length n / (1 + |f|) of a taper with factor f.
int64_t tapered(int32_t n, double f) { return int64_t(std::floor(n / (1 + std::fabs(f)) + 0.5)); }

}  // namespace

void bend_and_taper(uint32_t* pixels, int32_t width, int32_t height, const TransformParams* params) {
  if (width < 2 || height < 2 || !params) return;
  const double a = params->a, b = params->b, c = params->c, d = params->d;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return;
  const Picture pic{pixels, width, height};

  // Bend.
  const int64_t amount = c != 0 ? int64_t(std::floor(1023 * c / std::hypot(c, d) + 0.5)) : 0;
  if (amount != 0) {
    int64_t k = 0;
    if (a != 0) k = b == 0 ? amount : int64_t(std::floor(amount * a / std::hypot(a, b) + 0.5));
    if (k != 0) {
      const int32_t m = int32_t(std::min<int64_t>(std::llabs(k), 1023));
      const bool from_left = c * a < 0;
      each_row(pic, [&](uint32_t* row, int64_t, int32_t n, int32_t) {
        if (from_left) {
          bend_line(row, 1, n, m);
        } else {
          bend_line(row + n - 1, -1, n, m);
        }
      });
    }
    int64_t columns_share = 0;
    if (k == 0) {
      columns_share = amount;
    } else if (b != 0) {
      columns_share = int64_t(std::floor(std::sqrt(double(amount * amount - k * k)) + 0.5));
    }
    if (columns_share != 0) {
      const int32_t m = int32_t(std::min<int64_t>(std::llabs(columns_share), 1023));
      const bool from_bottom = b != 0 ? c * b >= 0 : c >= 0;
      each_column(pic, [&](uint32_t* column, int64_t stride, int32_t n, int32_t) {
        if (from_bottom) {
          bend_line(column + (n - 1) * stride, -stride, n, m);
        } else {
          bend_line(column, stride, n, m);
        }
      });
    }
  }

  // Tapers: the vertical one (columns), when both are asked for split around the horizontal one
  // (rows) by the taper split.
  auto columns = [](const Picture& p, auto&& line) { each_column(p, line); };
  auto rows = [](const Picture& p, auto&& line) { each_row(p, line); };
  const double split = c != 0 ? std::hypot(c, d) : d;
  int64_t vertical_kept = 0, vertical_shrink = 0, first_part = 0;
  if (a != 0) {
    vertical_kept = tapered(height, a);
    vertical_shrink = height - vertical_kept;
    bool now = b == 0;
    if (b == 0) {
      first_part = vertical_shrink;
    } else {
      const double t = std::floor(double(vertical_shrink) * split + 0.5);
      if (t >= 1) {
        first_part = t < double(vertical_shrink) ? int64_t(t) : vertical_shrink;
        now = true;
      }
    }
    if (now) taper(pic, width, a > 0 ? height : height - first_part, first_part, a > 0, columns);
  }
  if (b == 0) return;
  const int64_t horizontal_kept = tapered(width, b);
  taper(pic, height, b > 0 ? width : horizontal_kept, width - horizontal_kept, b > 0, rows);
  if (a != 0) {
    taper(pic, width, a > 0 ? height : vertical_kept + first_part, vertical_shrink - first_part, a > 0, columns);
  }
}

void runs_bend_and_taper(uint32_t* picture, int32_t width, int32_t height, const TransformParams* params) {
  if (width < 2 || height < 2) return;
  expand_runs(picture, width, height);
  bend_and_taper(picture, width, height, params);
  compress_runs(picture, width, height);
}
