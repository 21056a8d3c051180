// The two-way recursive line filters shared by the blur, the feathering and their forms steered
// by a strength picture. A filter is a small state rule (the blur with colour, the alpha-only
// blur of one-colour pictures, the light-correct blur, the feathering) walked along every row,
// forward then back, and afterwards along every column, down then up. The weight of a step
// comes from a weight source: one constant per direction, or a table looked up per pixel from
// the strength picture's word at the pixel being written. Every line is filtered on its own, so
// the rows (and then the columns) can be split into bands in any way without changing a bit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "raster/pixel_rules.h"

namespace tamlo::filters {

using rules::alpha_of;
using rules::with_alpha;

// ---------------------------------------------------------------------------------------------
// State rules. start() takes the line's first pixel, step() each next pixel with its weight,
// turn() is called between the forward and the backward run.

// The blur and the feathering keep their running state with 8 bits below the byte. A step of
// weight w moves it by w / 256 of the distance to the pixel, which in whole bytes rounds away
// once the distance is below 256 / w: a state of bytes stops that far short of a shape's alpha
// (halfway at weight 2, the strongest amount), and the blur's tails, falling by a whole step a
// pixel, are dropped again on the way back, so that strong blurs and feathers shrink a shape or
// delete it. Values written to pixels are the state rounded to bytes.
constexpr int kFineBits = 8;
constexpr int kFineHalf = 1 << (kFineBits - 1);
constexpr int kFineAlphaMost = 255 << kFineBits;
inline int fine_of(int byte) { return byte << kFineBits; }
inline int byte_of(int fine) { return (fine + kFineHalf) >> kFineBits; }

// A visible pixel's new alpha byte: a state that rounds to no alpha writes the transparent word.
inline void alpha_put(uint32_t& p, int a) {
  const int byte = byte_of(a);
  p = byte == 0 ? kPixelTransparent : with_alpha(p, uint32_t(byte));
}

// Colour values of the blur in the state's precision: bytes for the plain form, squares of
// bytes for the light-correct form (never re-squared from a written byte; written through the
// square-root table).
struct PlainLight {
  using Value = int32_t;
  static constexpr Value kMost = kFineAlphaMost;
  Value in(int c) const { return fine_of(c); }
  int out(Value v) const { return byte_of(v); }
};
struct SquaredLight {
  using Value = int64_t;
  static constexpr Value kMost = int64_t(255 * 255) << kFineBits;
  const uint8_t* root;
  Value in(int c) const { return Value(c * c) << kFineBits; }
  int out(Value v) const { return root[(v + kFineHalf) >> kFineBits]; }
};

// The blur with colour: alpha and colour move towards each visible pixel by the weight, colour
// weighted by the alphas; past a shape's edge a fading tail of the state's colour spreads out.
template <class Light>
struct BlurRule {
  using V = typename Light::Value;
  Light light;
  int a = 0;  // in the state's precision; 0: idle
  V c[3] = {0, 0, 0};
  uint32_t rgb = 0;  // the state's colour as last written, for its tail

  void seed(uint32_t p) {
    c[0] = light.in(rules::red_of(p));
    c[1] = light.in(rules::green_of(p));
    c[2] = light.in(rules::blue_of(p));
    rgb = p & 0xFFFFFF;
  }
  void start(uint32_t p) {
    a = fine_of(int(alpha_of(p)));
    if (a) seed(p);
  }
  void turn() {}
  void step(uint32_t& p, int w) {
    const int A = fine_of(int(alpha_of(p)));
    if (a == 0) {
      if (A == 0) return;
      a = (A * w) >> 8;
      seed(p);
      alpha_put(p, a);
      return;
    }
    if (A == 0) {
      // Fading tail: the state's colour with alpha falling by at least one unit of the state a
      // pixel, until it no longer shows.
      a -= (a * w) >> 8;
      const int byte = byte_of(a);
      if (byte == 0) {
        a = 0;
        return;
      }
      p = uint32_t(byte) << 24 | rgb;
      a -= 1;
      return;
    }
    const V C[3] = {light.in(rules::red_of(p)), light.in(rules::green_of(p)), light.in(rules::blue_of(p))};
    if (A == a) {
      for (int i = 0; i < 3; ++i) c[i] += ((C[i] - c[i]) * w) >> 8;
    } else if (A < a) {
      const int u = A * 255 / a + 1;
      a += ((A - a) * w) >> 8;
      for (int i = 0; i < 3; ++i) c[i] += ((((C[i] - c[i]) * w) >> 8) * u) >> 8;
    } else {
      const int u = a * 255 / A + 1;
      a += ((A - a) * w) >> 8;
      for (int i = 0; i < 3; ++i) {
        const V d = C[i] - c[i];
        c[i] = C[i] + ((((d * w) >> 8) - d) * u >> 8);
      }
    }
    for (V& v : c) v = std::clamp<V>(v, 0, Light::kMost);
    a = std::clamp(a, 1, kFineAlphaMost);
    rgb = rules::pack(0, light.out(c[0]), light.out(c[1]), light.out(c[2]));
    const int byte = byte_of(a);
    p = byte == 0 ? kPixelTransparent : uint32_t(byte) << 24 | rgb;
  }
};

// The blur of a one-colour picture: alpha alone, in the state's precision; tails take the
// picture's one colour.
struct BlurAlphaRule {
  uint32_t colour;  // low 24 bits
  int a = 0;

  void start(uint32_t p) { a = fine_of(int(alpha_of(p))); }
  void turn() {}
  void step(uint32_t& p, int w) {
    const int A = fine_of(int(alpha_of(p)));
    if (a == 0) {
      if (A == 0) return;
      a = (A * w) >> 8;
      alpha_put(p, a);
      return;
    }
    if (A == 0) {
      const int faded = a - ((a * w) >> 8);
      const int byte = byte_of(faded);
      if (byte == 0) {
        a = 0;
        return;
      }
      p = uint32_t(byte) << 24 | (colour & 0xFFFFFF);
      a = faded - 1;
      return;
    }
    a = std::clamp(a + (((A - a) * w) >> 8), 1, kFineAlphaMost);
    alpha_put(p, a);
  }
};

// Feathering: the running alpha b, in the state's precision, rises inwards from every edge with
// transparency and never above a pixel's own alpha; colours stay, nothing spreads outwards. An
// entry that rounds to no alpha writes the transparent word but still counts in b.
struct FeatherRule {
  int b = 0;
  bool active = false;

  void start(uint32_t p) {
    b = fine_of(int(alpha_of(p)));
    active = b != 0;
  }
  // The backward run starts active whenever b is not 0, even after the forward run went idle.
  void turn() { active = b != 0; }
  void step(uint32_t& p, int w) {
    const int A = fine_of(int(alpha_of(p)));
    if (!active) {
      if (A == 0) return;
      b = (A * w) >> 8;
      alpha_put(p, b);
      active = true;
      return;
    }
    if (A == 0) {
      active = false;
      return;
    }
    if (b >= A) {
      b = A;
      return;
    }
    b += ((A - b) * w) >> 8;
    alpha_put(p, b);
  }
};

// ---------------------------------------------------------------------------------------------
// Weight sources. For one line, forward(s, stride) and backward(s, stride) give an object whose
// at(i) is the weight of the step that writes the line's pixel i; s is the strength picture's
// word at the line's first pixel (null for constant weights).

// One weight for every step of a direction: k + 1 for a coefficient k.
struct FixedWeight {
  int w;
  int at(int32_t) const { return w; }
};
struct FixedWeights {
  int w;
  FixedWeight forward(const uint32_t*, int64_t) const { return {w}; }
  FixedWeight backward(const uint32_t*, int64_t) const { return {w}; }
};

// The strength index of a strength word: its alpha (Channel < 0), or one colour byte scaled by
// the alpha ((C + 1) * A >> 8) for the byte at bit Channel.
template <int Channel>
inline int strength_index(uint32_t s) {
  const int a = int(s >> 24);
  if constexpr (Channel < 0) {
    return a;
  } else {
    return ((int((s >> Channel) & 0xFF) + 1) * a) >> 8;
  }
}

template <int Channel>
struct TableWeight {
  const uint8_t* table;
  const uint32_t* s;
  int64_t stride;
  int at(int32_t i) const { return table[strength_index<Channel>(s[i * stride])]; }
};

// Weights from the strength picture: Forward and Backward name the byte each direction reads.
template <int Forward, int Backward>
struct StrengthWeights {
  const uint8_t* table;
  TableWeight<Forward> forward(const uint32_t* s, int64_t stride) const { return {table, s, stride}; }
  TableWeight<Backward> backward(const uint32_t* s, int64_t stride) const { return {table, s, stride}; }
};

constexpr int kAlphaIndex = -1;
constexpr int kRedIndex = 16;
constexpr int kGreenIndex = 8;
constexpr int kBlueIndex = 0;
// Mapped: the strength picture's alpha steers all four directions.
using MappedWeights = StrengthWeights<kAlphaIndex, kAlphaIndex>;
// Directed: left to right by alpha, right to left by red, down by green, up by blue.
using DirectedRowWeights = StrengthWeights<kAlphaIndex, kRedIndex>;
using DirectedColumnWeights = StrengthWeights<kGreenIndex, kBlueIndex>;

// ---------------------------------------------------------------------------------------------
// Walks

// One line of n pixels `stride` words apart: forward from the first pixel, then back from the
// pixel before the last.
template <class Rule, class Weights>
inline void filter_line(uint32_t* p, const uint32_t* s, int32_t n, int64_t stride, Rule rule, const Weights& weights) {
  if (n < 1) return;
  const auto forward = weights.forward(s, stride);
  const auto backward = weights.backward(s, stride);
  rule.start(p[0]);
  for (int32_t i = 1; i < n; ++i) rule.step(p[i * stride], forward.at(i));
  rule.turn();
  for (int32_t i = n - 2; i >= 0; --i) rule.step(p[i * stride], backward.at(i));
}

// `rows` rows of width pixels from first; s the strength picture at the same place, or null.
template <class Rule, class Weights>
inline void filter_rows(uint32_t* first, const uint32_t* s, int32_t width, int32_t rows, const Rule& rule,
                        const Weights& weights) {
  for (int32_t y = 0; y < rows; ++y) {
    const int64_t at = int64_t(y) * width;
    filter_line(first + at, s ? s + at : nullptr, width, 1, rule, weights);
  }
}

// `columns` columns of length pixels from first, their pixels stride words apart.
template <class Rule, class Weights>
inline void filter_columns(uint32_t* first, const uint32_t* s, int32_t columns, int32_t length, int64_t stride,
                           const Rule& rule, const Weights& weights) {
  for (int32_t x = 0; x < columns; ++x) filter_line(first + x, s ? s + x : nullptr, length, stride, rule, weights);
}

// Threads of a two-pass filter: one work unit per 64 pixels of the shorter side.
inline int32_t filter_threads(int32_t width, int32_t height) { return loop_thread_count(std::min(width, height) >> 6); }

// Columns a band of the column passes gets at the least: neighbouring bands then share at most
// the cache lines at their seams.
constexpr int64_t kBandColumnsLeast = 16;

// The whole picture: all row passes (in bands of rows), then all column passes (in bands of
// columns), so every row is done before any column is read.
template <class Rule, class RowWeights, class ColumnWeights>
void filter_picture(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, const Rule& rule,
                    const RowWeights& row_weights, const ColumnWeights& column_weights) {
  const int32_t threads = filter_threads(width, height);
  row_bands_run(threads, height, [&](int32_t first, int32_t end) {
    const int64_t at = int64_t(first) * width;
    filter_rows(p + at, s ? s + at : nullptr, width, end - first, rule, row_weights);
  });
  flat_bands_run(
      threads, width,
      [&](int64_t first, int64_t end) {
        filter_columns(p + first, s ? s + first : nullptr, int32_t(end - first), height, width, rule, column_weights);
      },
      kBandColumnsLeast);
}

// The band body of an OpenMP region over the picture: this thread's rows, the barrier, then its
// columns. Every thread of the region must call it (an empty band still meets the barrier).
template <class Rule, class RowWeights, class ColumnWeights>
void filter_band(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, const Rule& rule,
                 const RowWeights& row_weights, const ColumnWeights& column_weights, int32_t t, int32_t n) {
  int32_t first, end;
  row_band(height, t, n, &first, &end);
  if (end > first) {
    const int64_t at = int64_t(first) * width;
    filter_rows(p + at, s ? s + at : nullptr, width, end - first, rule, row_weights);
  }
#pragma omp barrier
  row_band(width, t, n, &first, &end);
  if (end > first) filter_columns(p + first, s ? s + first : nullptr, end - first, height, width, rule, column_weights);
}

// ---------------------------------------------------------------------------------------------
// Coefficients

// The aspect's horizontal factor, about 8192 x the display aspect; an aspect outside 0..65535
// is taken at the nearest end.
inline int64_t aspect_factor(int64_t aspect) {
  aspect = std::clamp<int64_t>(aspect, 0, 65535);
  return aspect * 8192 / (65536 - aspect);
}
inline int32_t level_of(int32_t level) { return std::clamp(level, 0, 3); }

// The row and column reach of a complemented amount s (0 to 255) before any clamp.
inline int64_t row_reach(int64_t s, int64_t aspect, int32_t width, int32_t level) {
  return ((aspect_factor(aspect) * s) >> (4 - level_of(level))) / width;
}
inline int64_t column_reach(int64_t s, int32_t height, int32_t level) { return (s << (level_of(level) + 9)) / height; }

// The coefficients of an amount: each clamped to 1..254; a step's weight is coefficient + 1.
struct Coefficients {
  int32_t row, column;
};
inline Coefficients coefficients(uint32_t amount, int32_t width, int32_t height, int64_t aspect, int32_t level) {
  const int64_t s = 255 - (amount & 0xFF);
  auto clamp = [](int64_t k) { return int32_t(std::clamp<int64_t>(k, 1, 254)); };
  return {clamp(row_reach(s, aspect, width, level)), clamp(column_reach(s, height, level))};
}

// A weight table of the steered filters from a reach e: entry i is about e (256 - i) / 256 + 1,
// from 8 to 255.
inline void weight_table(uint8_t* table, int64_t e) {
  int64_t v = e * 256 + 256;
  for (int i = 0; i < 256; ++i) {
    table[i] = uint8_t(v > 65535 ? 255 : v > 2047 ? v >> 8 : 8);
    v -= e;
  }
}

// The row table (first 256 bytes) and the column table (next 256).
inline void weight_tables(uint8_t* tables, int32_t width, int32_t height, int64_t aspect, int32_t level) {
  weight_table(tables, row_reach(255, aspect, width, level));
  weight_table(tables + 256, column_reach(255, height, level));
}

}  // namespace tamlo::filters

namespace tamlo::filters {

// The blur of a whole picture by its uniform hint: the colour rule for pictures of several
// colours (hint 2), else the alpha-only rule with the one colour.
template <class Light, class RowWeights, class ColumnWeights>
void blur_picture(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, uint32_t hint, Light light,
                  const RowWeights& row_weights, const ColumnWeights& column_weights) {
  if (hint == 2) {
    filter_picture(p, s, width, height, BlurRule<Light>{light}, row_weights, column_weights);
  } else {
    filter_picture(p, s, width, height, BlurAlphaRule{hint}, row_weights, column_weights);
  }
}

template <class Light, class RowWeights, class ColumnWeights>
void blur_band_of(uint32_t* p, const uint32_t* s, int32_t width, int32_t height, uint32_t hint, Light light,
                  const RowWeights& row_weights, const ColumnWeights& column_weights, int32_t t, int32_t n) {
  if (hint == 2) {
    filter_band(p, s, width, height, BlurRule<Light>{light}, row_weights, column_weights, t, n);
  } else {
    filter_band(p, s, width, height, BlurAlphaRule{hint}, row_weights, column_weights, t, n);
  }
}

}  // namespace tamlo::filters
