// Halving by pairs: the pair rules, the raw halvers and the run-coded halvers.
#include "raster/halving.h"

#include <cstring>

#include "image/run_coded_image.h"
#include "image/run_rows.h"
#include "raster/pixel_rules.h"
#include "raster/run_walk.h"
#include "raster/square_root_table.h"

using namespace tamlo::rules;
using tamlo::walk::copy_stored_row;
using tamlo::walk::put_item;

namespace {

// Pair rules: first and second pixel (left and right, or upper and lower) give one pixel.
// `keep` is the word at the output position, whose alpha the raw light-correct opaque forms keep.
struct OpaquePair {
  uint32_t operator()(uint32_t f, uint32_t s, uint32_t) const {
    return map_channels(f, s, 255, [](int a, int b) { return (a >> 1) + (b >> 1) + (a & b & 1); });
  }
};

struct OpaqueGammaPair {
  const uint8_t* table;
  bool keep_alpha;  // raw forms leave the alpha byte of the output position
  uint32_t operator()(uint32_t f, uint32_t s, uint32_t keep) const {
    uint32_t alpha = 255;
    if (keep_alpha) {
      // The byte kept must still make a pixel word: alpha 0 there (a transparent word in an
      // opaque picture) would turn the colour into a palette reference, so it becomes opaque.
      alpha = alpha_of(keep);
      if (alpha == 0) alpha = 255;
    }
    return map_channels(f, s, alpha, [this](int a, int b) { return static_cast<int>(table[(a * a + b * b) >> 1]); });
  }
};

// Pair rules with alpha. `run_weighting` selects the weighting of the run-coded width halvers.
struct AlphaPair {
  const uint8_t* table;  // light-correct when set
  bool run_weighting;
  uint32_t operator()(uint32_t f, uint32_t s, uint32_t) const {
    uint32_t fa = alpha_of(f), sa = alpha_of(s);
    if (fa == 0 && sa == 0) return kPixelTransparent;
    if (fa == 0) return with_alpha(s, (sa >> 1) + 1);
    if (sa == 0) return with_alpha(f, (fa >> 1) + 1);
    if (fa == sa) {
      if (table) {
        return map_channels(f, s, fa, [this](int a, int b) { return static_cast<int>(table[(a * a + b * b) >> 1]); });
      }
      return map_channels(f, s, fa, [](int a, int b) { return (a >> 1) + (b >> 1) + (a & b & 1); });
    }
    uint32_t m = (fa + sa) >> 1;
    if (same_colour(f, s)) return with_alpha(f, m);
    if (!run_weighting) {
      int e = static_cast<int>(sa * 128 / m);
      if (table) {
        return map_channels(f, s, m, [&](int a, int b) {
          int a2 = a * a;
          return static_cast<int>(table[a2 + ((e * (b * b - a2)) >> 8)]);
        });
      }
      return map_channels(f, s, m, [e](int a, int b) { return a + ((e * (b - a)) >> 8); });
    }
    if (table) {
      int g = static_cast<int>(fa * 128 / m);
      return map_channels(f, s, m, [&](int a, int b) {
        int b2 = b * b;
        return static_cast<int>(table[b2 + ((g * (a * a - b2)) >> 8)]);
      });
    }
    // t reaches 257 when the second alpha is 1, which would step one past the first channel
    // (0 from 255 gives -1): the channel is kept within a byte.
    int t = static_cast<int>(fa * 128 / m + 1);
    return map_channels(f, s, m, [t](int a, int b) { return clamp_byte(b + ((t * (a - b)) >> 8)); });
  }
};

// In place: output i lands at or before its inputs 2i and 2i + 1. A block of outputs is built
// in a local buffer and written back once the inputs under it have been read, so the loop that
// builds it reads and writes different memory and is vectorised, also for in-place calls.
template <class Pair>
void halve_words(uint32_t* words, int64_t count, const Pair& pair) {
  constexpr int64_t kBlock = 256;
  uint32_t out[kBlock];
  for (int64_t first = 0; first < count; first += kBlock) {
    const int64_t k = count - first < kBlock ? count - first : kBlock;
    const uint32_t* in = words + 2 * first;
    const uint32_t* keep = words + first;
    for (int64_t j = 0; j < k; ++j) out[j] = pair(in[2 * j], in[2 * j + 1], keep[j]);
    std::memcpy(words + first, out, static_cast<size_t>(k) * sizeof(uint32_t));
  }
}

template <class Pair>
void halve_rows(uint32_t* picture, int32_t width, int32_t rows, const Pair& pair) {
  if (width < 1 || rows < 1) return;
  for (int32_t i = 0; i < rows; ++i) {
    uint32_t* out = picture + static_cast<int64_t>(i) * width;
    const uint32_t* upper = picture + static_cast<int64_t>(2 * i) * width;
    const uint32_t* lower = upper + width;
    for (int32_t x = 0; x < width; ++x) out[x] = pair(upper[x], lower[x], out[x]);
  }
}

// Writes output items of a row being built; items are written only after the input words under
// them have been read, so the output may share the input's buffer.
struct RowWriter {
  uint32_t* row;
  int32_t pos = 0;
  void put(int32_t n, uint32_t v) {
    put_item(row + pos, n, v);
    pos += n;
  }
};

// Width halving of one run-coded row of 2 * width pixels into `out`.
template <class Pair>
void halve_run_row(const uint32_t* in, int32_t in_width, uint32_t* out, const Pair& pair) {
  RowWriter writer{out};
  bool half = false;      // a first pixel waits for its partner from the next item
  uint32_t half_value = 0;
  int32_t x = 0;
  while (x < in_width) {
    uint32_t w = in[x];
    uint32_t v;
    int32_t n;
    if (word_is_count(w)) {
      n = static_cast<int32_t>(w) + 1;
      v = in[x + 1];
    } else {
      n = 1;
      v = w;
    }
    x += n;
    if (half) {
      writer.put(1, pair(half_value, v, v));
      --n;
      half = false;
    }
    if (n >= 2) writer.put(n / 2, v);
    if (n & 1) {
      half = true;
      half_value = v;
    }
  }
}

template <class Pair>
void halve_runs_width(uint32_t* picture, int32_t width, int32_t rows, const Pair& pair) {
  if (width < 1 || rows < 1) return;
  const int32_t in_width = 2 * width;
  // Input row y (at y * 2w) becomes output row y (at y * w); repeat words are kept as they are.
  auto out_row = [&](const uint32_t* in) { return picture + (in - picture) / 2; };
  run_rows_walk(
      picture, in_width, rows,
      [&](uint32_t* in) {
        halve_run_row(in, in_width, out_row(in), pair);
        return true;
      },
      [&](uint32_t* in, int32_t) { *out_row(in) = in[0]; });
}

// Reads a stored row as stretches of equal pixels.
struct RowItems {
  const uint32_t* row;
  int32_t x = 0;
  int32_t left = 0;   // pixels of the current item not yet taken
  uint32_t value = 0;
  void next() {
    uint32_t w = row[x];
    if (word_is_count(w)) {
      left = static_cast<int32_t>(w) + 1;
      value = row[x + 1];
    } else {
      left = 1;
      value = w;
    }
    x += left;
  }
};

// Moves repeat groups so that none splits a pair of rows: afterwards every group starts on the
// second row of a pair and covers an odd number of rows; rows taken out become explicit copies.
void align_repeats_to_pairs(uint32_t* picture, int32_t width, int32_t height) {
  const uint32_t* last = picture;
  int32_t y = 1;
  while (y < height) {
    uint32_t* row = picture + static_cast<int64_t>(y) * width;
    if (!word_is_repeat(row[0])) {
      last = row;
      ++y;
      continue;
    }
    int32_t start = y;
    int32_t k = static_cast<int32_t>(row[0]) - 0x7FFF;
    int32_t end = start + k;
    if (start % 2 == 0) {
      copy_stored_row(last, row, width);
      last = row;
      ++start;
      --k;
    }
    if (k > 0 && k % 2 == 0) {
      copy_stored_row(last, picture + static_cast<int64_t>(end - 1) * width, width);
      --k;
    }
    if (k > 0) picture[static_cast<int64_t>(start) * width] = static_cast<uint32_t>(0x7FFF + k);
    y = end;
  }
}

template <class Pair>
void halve_runs_height(uint32_t* picture, int32_t width, int32_t rows, const Pair& pair) {
  if (width < 1 || rows < 1) return;
  align_repeats_to_pairs(picture, width, 2 * rows);
  int32_t i = 0;
  while (i < rows) {
    const uint32_t* upper = picture + static_cast<int64_t>(2 * i) * width;
    const uint32_t* lower = upper + width;
    uint32_t* out = picture + static_cast<int64_t>(i) * width;
    if (word_is_repeat(lower[0])) {
      int32_t r = static_cast<int32_t>(lower[0]) - 0x7FFF;
      if (out != upper) copy_stored_row(upper, out, width);
      int32_t more = (r - 1) / 2;
      if (more > 0) out[width] = static_cast<uint32_t>(0x7FFF + more);
      i += 1 + more;
      continue;
    }
    RowItems a{upper}, b{lower};
    RowWriter writer{out};
    while (writer.pos < width) {
      if (a.left == 0) a.next();
      if (b.left == 0) b.next();
      int32_t n = a.left < b.left ? a.left : b.left;
      uint32_t v = pair(a.value, b.value, a.value);
      a.left -= n;
      b.left -= n;
      writer.put(n, v);
    }
    ++i;
  }
}

template <class Pair>
void halve_runs_height_raw(uint32_t* picture, int32_t width, int32_t rows, const Pair& pair) {
  if (width < 1 || rows < 1) return;
  expand_runs(picture, width, 2 * rows);
  halve_rows(picture, width, rows, pair);
  if (width > 1) compress_runs(picture, width, rows);
}

}  // namespace

void row_halve_opaque(uint32_t* w, int64_t n) { halve_words(w, n, OpaquePair{}); }
void row_halve_opaque_gamma(uint32_t* w, int64_t n) {
  if (n < 1) return;
  halve_words(w, n, OpaqueGammaPair{sqrt_table(), true});
}
void row_halve_alpha(uint32_t* w, int64_t n) { halve_words(w, n, AlphaPair{nullptr, false}); }
void row_halve_alpha_gamma(uint32_t* w, int64_t n) {
  if (n < 1) return;
  halve_words(w, n, AlphaPair{sqrt_table(), false});
}

void runs_halve_width(uint32_t* p, int32_t w, int32_t r) { halve_runs_width(p, w, r, OpaquePair{}); }
void runs_halve_width_gamma(uint32_t* p, int32_t w, int32_t r) {
  if (w < 1 || r < 1) return;
  halve_runs_width(p, w, r, OpaqueGammaPair{sqrt_table(), false});
}
void runs_halve_width_alpha(uint32_t* p, int32_t w, int32_t r) { halve_runs_width(p, w, r, AlphaPair{nullptr, true}); }
void runs_halve_width_alpha_gamma(uint32_t* p, int32_t w, int32_t r) {
  if (w < 1 || r < 1) return;
  halve_runs_width(p, w, r, AlphaPair{sqrt_table(), true});
}

void rows_halve_opaque(uint32_t* p, int32_t w, int32_t r) { halve_rows(p, w, r, OpaquePair{}); }
void rows_halve_gamma(uint32_t* p, int32_t w, int32_t r) {
  if (w < 1 || r < 1) return;
  halve_rows(p, w, r, OpaqueGammaPair{sqrt_table(), true});
}
void rows_halve_alpha(uint32_t* p, int32_t w, int32_t r) { halve_rows(p, w, r, AlphaPair{nullptr, false}); }
void rows_halve_alpha_gamma(uint32_t* p, int32_t w, int32_t r) {
  if (w < 1 || r < 1) return;
  halve_rows(p, w, r, AlphaPair{sqrt_table(), false});
}

void runs_halve_height(uint32_t* p, int32_t w, int32_t r) { halve_runs_height(p, w, r, OpaquePair{}); }
void runs_halve_height_gamma(uint32_t* p, int32_t w, int32_t r) {
  if (w < 1 || r < 1) return;
  halve_runs_height(p, w, r, OpaqueGammaPair{sqrt_table(), false});
}
void runs_halve_height_alpha(uint32_t* p, int32_t w, int32_t r) {
  halve_runs_height_raw(p, w, r, AlphaPair{nullptr, false});
}
void runs_halve_height_alpha_gamma(uint32_t* p, int32_t w, int32_t r) {
  if (w < 1 || r < 1) return;
  halve_runs_height_raw(p, w, r, AlphaPair{sqrt_table(), false});
}
