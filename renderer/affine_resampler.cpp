// The affine resampler. Each row meets the parallelogram in one span of columns; the source
// position steps along the span by integer quotient and remainder (no drift, no division per
// pixel), and each kind has its own inner loop (the kind is a template argument).
#include "renderer/affine_resampler.h"

#include <algorithm>
#include <array>
#include <utility>
#include <cstdlib>
#include <type_traits>

#include "renderer/parallel_parts.h"

namespace {

using I = int64_t;

// Doubles become integers only inside this range: a near-singular map or a point far away must
// not reach an out-of-range cast. Clamped values only make spans or neighbours fall outside.
constexpr double kCoordinateLimit = 1e15;

// Rounds towards zero, so 2.9 and -0.9 become 2 and 0; callers that need a floor mask or shift the
// result afterwards.
I to_integer(double x) {
  // NaN fails every comparison, so the clamp would pass it on to the cast; it becomes 0 here.
  if (!(x == x)) return 0;
  return static_cast<I>(std::clamp(x, -kCoordinateLimit, kCoordinateLimit));
}

// Inclusive at both ends and indifferent to their order, because an edge may run up or down the
// target.
bool between(double d, double a, double b) { return a <= b ? d >= a && d <= b : d >= b && d <= a; }

// The columns [xl, xr] where target row y meets the parallelogram; false when it meets it in
// fewer than two edges or within one column.
bool row_span(const ResampleGeometry& g, double s1, double s2, I y, I* xl, I* xr) {
  // Target positions are in 1024ths of a pixel, so d is the row's distance below the origin corner
  // in that unit, directly comparable with the edge vectors.
  const double d = 1024.0 * static_cast<double>(y) - g.oy;
  I lo = 0, hi = 0;
  int found = 0;
  auto take = [&](double x) {
    // Masking off the low ten bits floors to a whole column, for negative x too: 2500 becomes
    // 2048, column 2, and -1 becomes -1024, column -1.
    const I xi = to_integer(x) & ~I{1023};
    lo = found ? std::min(lo, xi) : xi;
    hi = found ? std::max(hi, xi) : xi;
    ++found;
  };
  // The two edges parallel to e1, one from the origin corner and one from the far end of e2. A
  // level edge has no slope to follow and is skipped; the other pair then supplies the ends of the
  // row. The e2 pair below works the same way.
  if (g.e1y != 0) {
    if (between(d, 0, g.e1y)) take(g.ox + d * s1);
    if (between(d, g.e2y, g.e3y)) take(g.ox + g.e2x + (d - g.e2y) * s1);
  }
  if (g.e2y != 0) {
    if (between(d, 0, g.e2y)) take(g.ox + d * s2);
    if (between(d, g.e1y, g.e3y)) take(g.ox + g.e1x + (d - g.e1y) * s2);
  }
  // A row through a corner can count the same x twice, so two hits do not prove any width; the
  // column test below catches that case.
  if (found < 2) return false;
  *xl = lo >> 10;
  *xr = hi >> 10;
  // At least one column of distance is also what Stepper relies on, since it divides by xr - xl.
  return *xr - *xl >= 1;
}

// Steps a coordinate over n pixels from one value to another without drift.
struct Stepper {
  // value is the current position, q the whole part of a step and r the remainder. acc collects
  // remainders and moves value by one more unit in the direction of sign whenever it reaches n;
  // between steps it stays in 0 to n - 1.
  I value, q, r, sign, acc, n;
  // Steps must be at least 1. Starting acc at half of n rounds each position to the nearest unit:
  // from 0 to 10 in 4 steps gives q = 2, r = 2, acc = 2 and the positions 3, 5, 8, 10 for the
  // exact 2.5, 5, 7.5, 10.
  Stepper(I from, I to, I steps) : value(from), n(steps) {
    const I d = to - from;
    q = d / n;
    r = std::llabs(d) % n;
    sign = d >= 0 ? 1 : -1;
    acc = n >> 1;
  }
  // Lands on the same value and acc as k calls of step(), so a clipped row samples as the
  // unclipped one would. In the example above skip(3) gives t = 8, value 2 * 3 + 8 / 4 = 8 and acc
  // 0.
  void skip(I k) {
    // For a hugely magnified map both r and k can run to about 10^12, and their product would not
    // fit 64 bits.
    const __int128 t = static_cast<__int128>(r) * k + acc;
    value += q * k + sign * static_cast<I>(t / n);
    acc = static_cast<I>(t % n);
  }
  void step() {
    acc += r;
    value += q;
    if (acc >= n) {
      value += sign;
      acc -= n;
    }
  }
};

// A bilinear sample: coverage s and colour words c (kinds that read colour).
struct Sample {
  I s;
  I c[3];
};

// ---- Pixel16 sources (kinds 0 to 23) ----

struct RowSum {
  // The colour sums are weighted by the same alpha shares that add up here, so sum / weight is an
  // average in which a faint neighbour counts little and a clear one not at all.
  I weight;
  I sum[3];
};

template <bool Colour>
inline void add_neighbour(const Pixel16& p, I w, RowSum& row) {
  row.weight += w;
  if constexpr (Colour) {
    row.sum[0] += w * p.r;
    row.sum[1] += w * p.g;
    row.sum[2] += w * p.b;
  }
}

// Splits each neighbour's alpha by the horizontal weight; pixels outside the source or with alpha
// 0 add nothing. The left share is alpha minus the right share's formula rather than a second
// product, so equal neighbours lose nothing to rounding: two alphas of 1000 at wx = 256 give 750 +
// 250 = 1000. Two opaque ones therefore give exactly 65535, the value the combining rules test
// for.
template <bool Colour>
inline RowSum row_of(const Pixel16* row, I width, I i, I wx) {
  RowSum out{};
  if (i >= 0 && i < width && row[i].a) add_neighbour<Colour>(row[i], row[i].a - ((wx * row[i].a) >> 10), out);
  if (i + 1 >= 0 && i + 1 < width && row[i + 1].a) add_neighbour<Colour>(row[i + 1], (wx * row[i + 1].a) >> 10, out);
  return out;
}

// Average rounded up; the weight must not be 0. An even colour comes back unchanged: weight 10 and
// colour 7 give (9 + 70) / 10 = 7.
inline I row_colour(const RowSum& row, int k) { return (row.weight - 1 + row.sum[k]) / row.weight; }

// Samples the four pixels around (u, v), positions in 1024ths of a source pixel. Rows are averaged
// first, then blended by their remaining weights. If one row has no weight, the other's colour is
// taken as it is and just its coverage fades, so edges do not darken towards black.
template <bool Colour>
inline Sample sample16(const Pixel16* source, I width, I height, I u, I v, const I* weights) {
  // Shift and mask agree below zero: u = -1 gives column -1 with fraction 1023, so nearly the
  // whole weight falls on column 0.
  const I i = u >> 10, j = v >> 10, wx = weights[u & 1023], wy = weights[v & 1023];
  RowSum up{}, low{};
  if (j >= 0 && j < height) up = row_of<Colour>(source + j * width, width, i, wx);
  if (j + 1 >= 0 && j + 1 < height) low = row_of<Colour>(source + (j + 1) * width, width, i, wx);
  Sample out{};
  if constexpr (!Colour) {
    out.s = (up.weight - ((wy * up.weight) >> 10)) + ((wy * low.weight) >> 10);
  } else if (up.weight && low.weight) {
    const I au = up.weight - ((up.weight * wy) >> 10), al = (low.weight * wy) >> 10;
    out.s = au + al;
    if (out.s == 0) return out;
    for (int k = 0; k < 3; ++k) out.c[k] = (out.s - 1 + row_colour(up, k) * au + row_colour(low, k) * al) / out.s;
  } else if (up.weight) {
    out.s = up.weight - ((up.weight * wy) >> 10);
    for (int k = 0; k < 3; ++k) out.c[k] = row_colour(up, k);
  } else if (low.weight) {
    out.s = (low.weight * wy) >> 10;
    for (int k = 0; k < 3; ++k) out.c[k] = row_colour(low, k);
  }
  return out;
}

// Mask rules of kinds 1, 4 and 5 (also the alpha of kinds 6 and 7).
inline I union_rule(I m, I s) {
  // Full coverage needs its own case because the halved product falls short: m = 0 and s = 65535
  // would give 65533. In between, m = s = 32768 gives 32768 + 16383 = 49151.
  if (s == 0) return m;
  if (s == 65535) return 65535;
  if (m == 0) return s;
  return m + (((s >> 1) * (65535 - m)) >> 15);
}
inline I eraser_rule(I m, I s) {
  // Scales m by s, with both ends exact: s = 32768 halves m, while 65535 returns it untouched
  // instead of slightly reduced.
  if (s == 0) return 0;
  if (s == 65535) return m;
  return ((s >> 1) * m) >> 15;
}

// Keeps the low 16 bits without clamping, so the rule that feeds it must already deliver 0 to
// 65535.
inline uint16_t w16(I v) { return static_cast<uint16_t>(v); }

// Colour rules of kinds 12 to 18 and 20 to 23: c the target word, s the coverage, v the sampled
// word (squared, premultiplied or inverted as the kind's source is prepared), T the root table.
template <int K>
inline I colour_rule(I c, I s, I v, const uint8_t* T) {
  // The partial formulas use s / 2 over 32768, or s over 65536, and never quite reach 1; full
  // coverage therefore has exact forms of its own.
  const bool full = s == 65535;
  if constexpr (K == kResampleAdd) {
    return std::min<I>(65535, full ? c + v : c + ((s * v) >> 16));
  } else if constexpr (K == kResampleSubtract) {
    // v arrives inverted here, so adding it and taking off 65535 subtracts the original: c = 30000
    // less 10000, stored as 55535, gives 85535 - 65535 = 20000. Below zero the result stops at 0.
    if (full) return c + v > 65535 ? c + v - 65535 : 0;
    const I k = ((65535 - v) * s) >> 16;
    return c > k ? c - k : 0;
  } else if constexpr (K == kResampleMultiply) {
    // Partial coverage moves the factor towards 1 instead of blending afterwards: v = 0 at s =
    // 32768 gives the factor 65535 - 32767 = 32768, which halves c.
    return full ? (c * (v + 1)) >> 16 : (c * (65535 - (((65535 - v) * s) >> 16))) >> 16;
  } else if constexpr (K == kResampleDifference) {
    return full ? std::llabs(v - c) : c + (((std::llabs(v - c) - c) * (s >> 1)) >> 15);
  } else if constexpr (K == kResampleScreen) {
    // The inverses are multiplied; v = 0 leaves c as it was, and partial coverage simply scales v
    // down before the same formula.
    return full ? 65535 - (((65536 - v) * (65535 - c)) >> 16)
                : 65535 - (((65535 - c) * (65536 - ((s * v) >> 16))) >> 16);
  } else if constexpr (K == kResampleOverlay) {
    // Works out as c * (c + 2v(1 - c)) with 65536 standing for 1. A middle v of 32768 makes the
    // bracket 65536 and leaves c unchanged; lower values darken and higher ones lighten.
    const I n = (c * ((((65536 - c) * v) >> 15) + c)) >> 16;
    return full ? n : c + (((n - c) * (s >> 1)) >> 15);
  } else if constexpr (K == kResampleRecolour) {
    return full ? v : c + (((v - c) * (s >> 1)) >> 15);
  } else {
    // The target word is squared to match the source's squared light; the arithmetic happens there
    // and root16 brings the result back to a stored word.
    const I d = (c * c) >> 16;
    if constexpr (K == kResampleAddSquared) return d + v < 65536 ? root16(T, d + v) : 65535;
    if constexpr (K == kResampleSubtractSquared) return d > v ? root16(T, d - v) : 0;
    if constexpr (K == kResampleDifferenceSquared)
      return full ? root16(T, std::llabs(v - d)) : root16(T, d + (((std::llabs(v - d) - d) * (s >> 1)) >> 15));
    if constexpr (K == kResampleRecolourSquared) return full ? root16(T, v) : root16(T, d + (((v - d) * (s >> 1)) >> 15));
    return c;
  }
}

// "Over" of kinds 11 and 19 (colour words in squared light for 19).
template <bool Squared>
inline void over_rule(Pixel16& t, const Sample& x, const uint8_t* T) {
  // Target words hold plain colour even for the squared kind, so a sample taken over whole must
  // pass through the root first.
  auto stored = [&](I v) { return Squared ? static_cast<I>(root16(T, v)) : v; };
  if (x.s == 65535 || t.a == 0) {
    t = {w16(x.s), w16(stored(x.c[0])), w16(stored(x.c[1])), w16(stored(x.c[2]))};
    return;
  }
  // alpha is the union of both coverages and f the sample's part of it, in 32768ths. With t.a and
  // s both 32768, alpha is 49151 and f = 16384 * 65535 / 49152 = 21845, two thirds: the sample
  // keeps its whole coverage while the target shows through half of its own.
  const I h = x.s >> 1;
  const I alpha = t.a + (((65535 - I{t.a}) * h) >> 15);
  const I f = (h * 65535) / (alpha + 1);
  uint16_t* words[3] = {&t.r, &t.g, &t.b};
  for (int k = 0; k < 3; ++k) {
    const I c = *words[k];
    if constexpr (Squared) {
      const I d = (c * c) >> 16;
      *words[k] = root16(T, d + (((x.c[k] - d) * f) >> 15));
    } else {
      *words[k] = w16(c + (((x.c[k] - c) * f) >> 15));
    }
  }
  t.a = w16(alpha);
}

// Applies one sample to one target pixel, with the rule chosen at compile time. Kinds up to 5
// write a plain 16-bit mask, the positive, negative and separation masks change just the alpha of
// a pixel, and the kinds in the last branch change colour but leave alpha alone.
template <int K>
inline void combine16(std::conditional_t<(K <= 5), uint16_t, Pixel16>& t, const Sample& x, const uint8_t* T) {
  if constexpr (K == kResampleAlphaMap) {
    t = w16(x.s);
  } else if constexpr (K == kResampleUnion) {
    t = w16(union_rule(t, x.s));
  } else if constexpr (K == kResampleNegativeUnion) {
    t = w16(union_rule(t, 65535 - x.s));
  } else if constexpr (K == kResampleExclusion) {
    t = w16(std::llabs(I{t} - x.s));
  } else if constexpr (K == kResampleEraserUnion) {
    t = w16(eraser_rule(t, x.s));
  } else if constexpr (K == kResampleNegativeEraser) {
    t = w16(eraser_rule(t, 65535 - x.s));
  } else if constexpr (K == kResamplePositiveMask) {
    t.a = w16(eraser_rule(t.a, x.s));
  } else if constexpr (K == kResampleNegativeMask) {
    t.a = w16(eraser_rule(t.a, 65535 - x.s));
  } else if constexpr (K == kResampleSeparationMask) {
    // Undoes a union: finds the alpha which, united with k, gives the old one. An alpha of 49152
    // with k = 32768 gives 16384 * 65536 / 32768 = 32768. Being above x.s keeps k at 65534 or
    // less, so the divisor is at least 2 and the result fits 16 bits.
    if (t.a > x.s) {
      const I k = x.s & ~I{1};
      t.a = w16(((I{t.a} - k) << 16) / (65536 - k));
    } else {
      t.a = 0;
    }
  } else if constexpr (K == kResampleCopy) {
    t = x.s ? Pixel16{w16(x.s), w16(x.c[0]), w16(x.c[1]), w16(x.c[2])} : Pixel16{0, 0, 0, 0};
  } else if constexpr (K == kResampleCopySquared) {
    // With no coverage just the alpha is cleared and the colour words stay, unlike kResampleCopy,
    // which clears all four.
    t.a = w16(x.s);
    if (x.s) t = {w16(x.s), root16(T, x.c[0]), root16(T, x.c[1]), root16(T, x.c[2])};
  } else if constexpr (K == kResampleOver || K == kResampleOverSquared) {
    if (x.s) over_rule<K == kResampleOverSquared>(t, x, T);
  } else {
    // Nothing to do without coverage, and a clear target pixel has no visible colour to change.
    if (x.s == 0 || t.a == 0) return;
    t.r = w16(colour_rule<K>(t.r, x.s, x.c[0], T));
    t.g = w16(colour_rule<K>(t.g, x.s, x.c[1], T));
    t.b = w16(colour_rule<K>(t.b, x.s, x.c[2], T));
  }
}

// ---- 32-bit sources (kinds 24 to 26); word layout A << 24 | R << 16 | G << 8 | B ----

constexpr uint32_t kTransparent = 0x0000FFFF;

inline I byte_of(uint32_t p, int k) { return (p >> (8 * k)) & 255; }  // 0 blue, 1 green, 2 red
inline I square_byte(uint32_t p, int k) { return byte_of(p, k) * byte_of(p, k); }

// Averages the squares of the colour bytes and takes the root from T: halfway between 0 and 255
// the square is 32512, whose root is about 180, where averaging the bytes would give 127.
// Neighbours outside the source count as the fill colour, so the edge blends into the background,
// and the top byte is copied from the fill rather than sampled.
uint32_t opaque32(const uint32_t* source, I width, I height, I u, I v, uint32_t fill, const uint8_t* T) {
  const I i = u >> 10, j = v >> 10, fx = u & 1023, fy = v & 1023;
  auto at = [&](I x, I y) { return x >= 0 && x < width && y >= 0 && y < height ? source[y * width + x] : fill; };
  const uint32_t n00 = at(i, j), n10 = at(i + 1, j), n01 = at(i, j + 1), n11 = at(i + 1, j + 1);
  uint32_t out = fill & 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    const I lu = square_byte(n00, k), ru = square_byte(n10, k), ll = square_byte(n01, k), rl = square_byte(n11, k);
    const I cu = lu + (((ru - lu) * fx) >> 10), cl = ll + (((rl - ll) * fx) >> 10);
    const I c = cu + (((cl - cu) * fy) >> 10);
    out |= uint32_t{T[c]} << (8 * k);
  }
  return out;
}

// One row of a 32-bit sample: colour weight and squared sums, and the palette reference met.
struct Row32 {
  I weight;
  I sum[3];
  uint32_t reference;
  bool has_reference;
};

// Adds one neighbour of a 32-bit sample to its row: a colour by its alpha byte, a palette
// reference by its strength byte (and as the row's reference when the choice rule takes it).
// The upper row keeps its left reference unless the right one lies nearer; the lower row, which
// starts from the upper row's choice, replaces it likewise.
template <bool References>
inline void neighbour32(uint32_t p, I fx, bool right, bool lower, Row32& row) {
  // Same split as for the 16-bit rows: the left share is what the right one leaves over, so equal
  // neighbours add up to their full weight.
  auto share = [&](I w) { return right ? (fx * w) >> 10 : w - ((fx * w) >> 10); };
  // A nonzero top byte marks a colour; a word with a zero top byte is a palette reference if its
  // red byte, the strength, is nonzero, and otherwise counts as clear.
  if (const I alpha = p >> 24) {
    const I w = share(alpha);
    row.weight += w;
    for (int k = 0; k < 3; ++k) row.sum[k] += w * square_byte(p, k);
    return;
  }
  const I strength = byte_of(p, 2);
  if (!References || !strength) return;
  row.weight += share(strength);
  // Needs the left neighbour to be offered before the right one. At fx = 512 the left one wins.
  if (!row.has_reference || (right ? fx > 512 : lower && fx <= 512)) {
    row.reference = p;
    row.has_reference = true;
  }
}

inline I row_colour32(const Row32& row, int k) { return (row.weight - 1 + row.sum[k]) / row.weight; }

// Yields a colour with its alpha, a palette reference carrying the blended strength, or the clear
// word. One reference among the four neighbours is enough to make the result a reference, since
// palette entries cannot be averaged like colours.
template <bool References>
uint32_t sample32(const uint32_t* source, I width, I height, I u, I v, const uint8_t* T) {
  const I i = u >> 10, j = v >> 10, fx = u & 1023, fy = v & 1023;
  Row32 up{}, low{};
  auto fill_row = [&](Row32& row, I y, bool lower) {
    if (y < 0 || y >= height) return;
    const uint32_t* r = source + y * width;
    if (i >= 0 && i < width) neighbour32<References>(r[i], fx, false, lower, row);
    if (i + 1 >= 0 && i + 1 < width) neighbour32<References>(r[i + 1], fx, true, lower, row);
  };
  fill_row(up, j, false);
  // Handing the upper choice down makes low.has_reference true if either row met a reference, so
  // one test below covers both rows.
  low.reference = up.reference;
  low.has_reference = up.has_reference;
  fill_row(low, j + 1, true);
  I s = 0, au = 0, al = 0;
  if (up.weight) au = up.weight - ((up.weight * fy) >> 10);
  if (low.weight) al = (low.weight * fy) >> 10;
  s = au + al;
  // Must come before the colour path: references add to the weights but not to the colour sums, so
  // an average over them would come out too dark.
  if (References && low.has_reference) {
    if (s == 0) return kTransparent;
    // If the lower row met none of its own, low.reference is still the upper row's, so either
    // choice yields a reference that was really met.
    const uint32_t chosen = (fy > 512 || !up.has_reference) ? low.reference : up.reference;
    return (chosen & 0xFF00FFFFu) | (static_cast<uint32_t>(s & 255) << 16);
  }
  // A small share can round away: just a lower weight of 3 at fy = 300 gives 900 >> 10 = 0.
  // Returning here avoids dividing by 0, and avoids a word with zero alpha and a red byte that
  // would read as a palette reference.
  if (s == 0) return kTransparent;
  uint32_t out = static_cast<uint32_t>(s) << 24;
  for (int k = 0; k < 3; ++k) {
    I c;
    if (up.weight && low.weight)
      c = (s - 1 + row_colour32(up, k) * au + row_colour32(low, k) * al) / s;
    else
      c = row_colour32(up.weight ? up : low, k);
    out |= uint32_t{T[c]} << (8 * k);
  }
  return out;
}

// ---- the row walk shared by every kind ----

template <int K>
using TargetOf = std::conditional_t<(K <= 5), uint16_t, std::conditional_t<(K <= 23), Pixel16, uint32_t>>;

// Writes what a sample without coverage means for each kind, without sampling: zero for kinds that
// scale by or copy the coverage, 65535 for the negative union, the fill word for the 32-bit kinds.
// The remaining kinds leave the target untouched, so their gaps cost nothing. A new kind whose
// rule changes the target at zero coverage needs a branch here as well.
template <int K>
void write_gap(TargetOf<K>* t, I count, uint32_t fill) {
  if (count <= 0) return;
  if constexpr (K == kResampleAlphaMap || K == kResampleEraserUnion) {
    std::fill(t, t + count, uint16_t{0});
  } else if constexpr (K == kResampleNegativeUnion) {
    std::fill(t, t + count, uint16_t{65535});
  } else if constexpr (K == kResamplePositiveMask || K == kResampleCopy || K == kResampleCopySquared) {
    std::fill(t, t + count, Pixel16{0, 0, 0, 0});
  } else if constexpr (K >= kResampleOpaque32) {
    std::fill(t, t + count, fill);
  }
}

// Walks rows r0 to r1 - 1 and touches each target pixel once, either as a sample or as part of a
// gap. Gaps are not written at once but counted over row ends, so many missed rows become one
// fill.
template <int K>
void resample_kind(const Placement* p, const I* weights, I r0, I r1, I lead, const ResampleGeometry& g, I trail,
                   uint32_t fill) {
  auto* target = static_cast<TargetOf<K>*>(p->target_pixels);
  const I tw = p->target_width, width = p->source_width, height = p->source_height;
  const uint8_t* T = sqrt_table();
  const double det = g.e1x * g.e2y - g.e1y * g.e2x;
  const double s1 = g.e1y != 0 ? g.e1x / g.e1y : 0, s2 = g.e2y != 0 ? g.e2x / g.e2y : 0;
  // The source is treated as one pixel wider and higher than it is. u then runs from -1024 at one
  // edge to 1024 * width at the other, and coverage climbs from nothing to full over the first
  // source pixel and falls off likewise at the end.
  const double du = det / (1024.0 * static_cast<double>(width + 1));
  const double dv = det / (1024.0 * static_cast<double>(height + 1));
  // pos is the next unwritten target pixel and gap the pixels owed from there on. With lead = r0
  // this starts at pixel 0 and owes all rows above; with lead = 0 it starts at row r0 and owes
  // nothing.
  I pos = (r0 - lead) * tw, gap = lead * tw;
  for (I y = r0; y < r1; ++y) {
    I xl, xr;
    // A flat parallelogram would divide by zero below. xl and xr are set just when row_span
    // returns true, so nothing after this may use them for a missed row.
    if (det == 0 || du == 0 || dv == 0 || !row_span(g, s1, s2, y, &xl, &xr)) {
      gap += tw;
      continue;
    }
    // xr is an inclusive column; adding 1 after clipping makes xe exclusive.
    const I xs = std::max<I>(xl, 0), xe = std::min<I>(xr, tw - 1) + 1;
    if (xs >= xe) {
      gap += tw;
      continue;
    }
    // Settles the owed pixels together with the xs pixels left of the span, in one stretch that
    // ends where sampling starts.
    write_gap<K>(target + pos, gap + xs, fill);
    pos += gap + xs;
    const double d = 1024.0 * static_cast<double>(y) - g.oy;
    // The inverse map by cross products with the edge vectors, evaluated directly at the two ends
    // of the span and stepped in between. The final -1024 shifts the range to begin one source
    // pixel before column 0.
    auto u_at = [&](I x) { return to_integer((g.e2y * (1024.0 * x - g.ox) - g.e2x * d) / du) - 1024; };
    auto v_at = [&](I x) { return to_integer((g.e1x * d - g.e1y * (1024.0 * x - g.ox)) / dv) - 1024; };
    const I n = xr - xl;
    // Built on the unclipped ends and then skipped forward, so the part hanging off the left of
    // the target does not alter the positions of the visible pixels.
    Stepper u(u_at(xl), u_at(xr), n), v(v_at(xl), v_at(xr), n);
    if (xs > xl) {
      u.skip(xs - xl);
      v.skip(xs - xl);
    }
    for (I x = xs; x < xe; ++x, ++pos) {
      if constexpr (K <= kResampleSeparationMask) {
        combine16<K>(target[pos], sample16<false>(static_cast<const Pixel16*>(p->source_pixels), width, height,
                                                  u.value, v.value, weights), T);
      } else if constexpr (K <= kResampleRecolourSquared) {
        combine16<K>(target[pos], sample16<true>(static_cast<const Pixel16*>(p->source_pixels), width, height,
                                                 u.value, v.value, weights), T);
      } else if constexpr (K == kResampleOpaque32) {
        target[pos] = opaque32(static_cast<const uint32_t*>(p->source_pixels), width, height, u.value, v.value,
                               fill, T);
      } else {
        target[pos] = sample32<K == kResamplePalette32>(static_cast<const uint32_t*>(p->source_pixels), width,
                                                        height, u.value, v.value, T);
      }
      u.step();
      v.step();
    }
    // The pixels right of the span are owed to the next write: for a width of 100 and a span of 20
    // to 79, xe is 80 and 20 pixels carry over.
    gap = tw - xe;
  }
  write_gap<K>(target + pos, gap + trail * tw, fill);
}

using KindFn = void (*)(const Placement*, const I*, I, I, I, const ResampleGeometry&, I, uint32_t);

// The position in the array is the kind number, so the sequence has to run from 0 without holes.
template <int... Ks>
constexpr auto kind_table(std::integer_sequence<int, Ks...>) {
  return std::array<KindFn, sizeof...(Ks)>{resample_kind<Ks>...};
}

void resample_rows(const Placement* p, const I* weights, int32_t kind, I r0, I r1, I lead,
                   const ResampleGeometry& g, I trail, uint32_t fill) {
  static constexpr auto kKinds = kind_table(std::make_integer_sequence<int, 27>{});
  if (kind < 0 || kind > 26 || p->target_width < 1) return;
  kKinds[static_cast<size_t>(kind)](p, weights, r0, r1, lead, g, trail, fill);
}

template <int... Ks>
constexpr auto gap_table(std::integer_sequence<int, Ks...>) {
  return std::array<void (*)(void*, I, uint32_t), sizeof...(Ks)>{
      [](void* t, I count, uint32_t fill) { write_gap<Ks>(static_cast<TargetOf<Ks>*>(t), count, fill); }...};
}

// The fill of the 32-bit kinds is the target's own first pixel. It must be read before the first
// write, because that pixel may be overwritten, and the target must hold at least one word for
// these kinds.
uint32_t first_word(const Placement* p, int32_t kind) {
  return kind >= kResampleOpaque32 ? *static_cast<const uint32_t*>(p->target_pixels) : 0;
}

}  // namespace

// Weights equal to the fraction itself, which makes the 16-bit kinds plain bilinear. The table is
// built once on first use and is never freed, so the pointer stays good for the whole run.
const int64_t* identity_weights() {
  static const auto* table = [] {
    auto* t = new int64_t[1024];
    for (int64_t f = 0; f < 1024; ++f) t[f] = f;
    return t;
  }();
  return table;
}

void resample_gap_fill(void* target, int64_t count, int32_t kind, uint32_t fill) {
  static constexpr auto kGaps = gap_table(std::make_integer_sequence<int, 27>{});
  if (kind < 0 || kind > 26) return;
  kGaps[static_cast<size_t>(kind)](target, count, fill);
}

// Does the whole job on the calling thread. lead and trail count the full rows before r0 and after
// r1 that are to be treated as gap; passing 0 leaves those rows alone.
void picture_resample_affine(const Placement* placement, const int64_t* weights, int32_t kind, int64_t r0,
                             int64_t r1, int64_t lead, double ox, double oy, double e1x, double e1y, double e2x,
                             double e2y, double e3y, int64_t trail) {
  const ResampleGeometry g{ox, oy, e1x, e1y, e2x, e2y, e3y};
  resample_rows(placement, weights, kind, r0, r1, lead, g, trail, first_word(placement, kind));
}

void picture_resample_band(const ResampleJob* job, int32_t thread, int32_t threads) {
  const int64_t rows = job->end_row - job->first_row;
  // Each band's end uses the same formula as the next band's start, so bands meet without overlap:
  // 130 rows over 4 threads split at 0, 32, 65, 97 and 130.
  const int64_t first = job->first_row + rows * thread / threads;
  const int64_t end = job->first_row + rows * (thread + 1) / threads;
  // Rows above the job belong to the first band and rows below it to the last, so no two threads
  // write the same gap.
  const int64_t lead = thread == 0 ? job->first_row : 0;
  const int64_t trail = thread == threads - 1 ? job->placement->target_height - job->end_row : 0;
  resample_rows(job->placement, job->weights, job->kind, first, end, lead, job->geometry, trail, job->fill);
}

void resample_rows_run(const Placement* placement, const int64_t* weights, int32_t kind,
                       const ResampleGeometry& geometry, int64_t r0, int64_t r1) {
  // One unit of work per 64 rows, and narrow targets stay on the calling thread: 200 rows ask for
  // 3 units.
  const int32_t threads = placement->target_width > 63 ? renderer_threads((r1 - r0) >> 6) : 0;
  if (threads < 2) {
    picture_resample_affine(placement, weights, kind, r0, r1, r0, geometry.ox, geometry.oy, geometry.e1x,
                            geometry.e1y, geometry.e2x, geometry.e2y, geometry.e3y,
                            placement->target_height - r1);
    return;
  }
  // The fill word is read here, before any band starts, since the first band may overwrite that
  // pixel while others still need its value.
  const ResampleJob job{placement, weights, geometry, r0, r1, r1 - r0, kind, threads, first_word(placement, kind)};
  parts_run(threads, picture_resample_band, &job);
}
