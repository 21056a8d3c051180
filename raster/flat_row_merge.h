// Merging a second run-coded row onto a first row that holds only literals (a raw row, itself a
// valid run coding), for the rules with a block form (pixel_blocks.h): the first pixel under
// every second item lies at the item's own column, so the merge follows the second row's items
// alone, blends its literals four columns at a time, passes over its transparent runs, fills
// its opaque ones and blends the others with one source pixel. The row stays raw.
//
// A row the second picture covers with many items costs the item walk far more than this
// (each item there also finds its place among the first row's items), so once the item walk has
// taken many steps over such a row it writes the row out raw (or before it begins, where the
// second row alone shows that it would), lays the rest of the second row on here, and every
// later layer laid onto that row comes here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "image/pixel_word.h"
#include "raster/lines_ahead.h"
#include "raster/pixel_blocks.h"
#include "raster/reciprocal_table.h"

namespace tamlo::walk {

// Steps of the item walk over a row after which it is written out raw: one for this many
// columns, and never fewer than the least (a short row stays item by item).
constexpr int kRawRowColumnsPerStep = 32;
constexpr int kRawRowStepsLeast = 48;

inline int raw_row_steps(int width) { return std::max(kRawRowStepsLeast, width / kRawRowColumnsPerStep); }

// True when a row holds no count word.
inline bool row_is_raw(const uint32_t* row, int width) {
  using Lanes = blocks::Block<4>;
  int x = 0;
  for (; x + 4 <= width; x += 4)
    if (!Lanes::none(Lanes::U(Lanes::load(row + x) <= kRunCountMax))) return false;
  for (; x < width; ++x)
    if (word_is_count(row[x])) return false;
  return true;
}

// Fills n words from p with v.
inline void words_fill(uint32_t* p, int n, uint32_t v) {
  using Lanes = blocks::Block<4>;
  const Lanes::U v4 = Lanes::splat(v);
  int i = 0;
  for (; i + 4 <= n; i += 4) Lanes::store(p + i, v4);
  for (; i < n; ++i) p[i] = v;
}

// Columns the expansion of a row may write past its end.
constexpr int kExpandedSlack = 16;

// Room for the expansion of kExpandedRows rows of the given width, kept by each thread from
// call to call and grown when a wider row comes; null when it cannot grow. Row k begins at
// k * *stride.
constexpr int kExpandedRows = 4;
inline uint32_t* expanded_rows_space(int width, int* stride) {
  thread_local std::unique_ptr<uint32_t[]> space;
  thread_local int capacity = 0;
  if (width > capacity) {
    space.reset(new (std::nothrow) uint32_t[size_t(kExpandedRows) * size_t(width + kExpandedSlack)]);
    capacity = space ? width : 0;
  }
  *stride = capacity + kExpandedSlack;
  return space.get();
}

// One step of a row's expansion into out: the item at *x is written as sixteen words of its
// pixel, which the next item overwrites from its own column on, so that only a run longer than
// that takes a branch of its own.
inline void expand_step(const uint32_t* row, int width, uint32_t* out, int* x) {
  using Lanes = blocks::Block<4>;
  const int at = *x;
  const uint32_t w = row[at];
  const bool run = word_is_count(w);
  const uint32_t v = run ? row[at + 1] : w;
  const int n = run ? static_cast<int>(w) + 1 : 1;
  const Lanes::U v4 = Lanes::splat(v);
  Lanes::store(out + at, v4);
  Lanes::store(out + at + 4, v4);
  Lanes::store(out + at + 8, v4);
  Lanes::store(out + at + 12, v4);
  if (n > kExpandedSlack) [[unlikely]] words_fill(out + at + kExpandedSlack, std::min(n, width - at) - kExpandedSlack, v);
  *x = at + n;
}

// Writes a row's pixels into out (width + kExpandedSlack words).
inline void row_expand(const uint32_t* row, int width, uint32_t* out) {
  int x = 0;
  while (x < width) expand_step(row, width, out, &x);
}

// Expands n rows (at most kExpandedRows) into outs; while all of them last their item chains
// are followed in step, so that the loads of one row overlap with those of the others.
inline void rows_expand(uint32_t* const* rows, int n, int width, uint32_t* const* outs) {
  static_assert(kExpandedRows == 4);
  int x[kExpandedRows] = {};
  if (n == kExpandedRows) {
    int x0 = 0, x1 = 0, x2 = 0, x3 = 0;
    while (x0 < width && x1 < width && x2 < width && x3 < width) {
      expand_step(rows[0], width, outs[0], &x0);
      expand_step(rows[1], width, outs[1], &x1);
      expand_step(rows[2], width, outs[2], &x2);
      expand_step(rows[3], width, outs[3], &x3);
    }
    x[0] = x0, x[1] = x1, x[2] = x2, x[3] = x3;
  }
  for (int k = 0; k < n; ++k)
    while (x[k] < width) expand_step(rows[k], width, outs[k], &x[k]);
}

// True when every word of a row is a count word or an opaque pixel: then every pixel of the row
// is opaque (the words a run covers may hold anything, so a row can be opaque and fail).
inline bool row_words_opaque(const uint32_t* row, int width) {
  using Lanes = blocks::Block<4>;
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const Lanes::U w = Lanes::load(row + x);
    if (!Lanes::none(Lanes::U(w > kRunCountMax) & Lanes::U(w < 0xFF000000u))) return false;
  }
  for (; x < width; ++x)
    if (!word_is_count(row[x]) && row[x] < 0xFF000000u) return false;
  return true;
}

// Merges one second-picture row onto a raw first row with the rule (one whose block form is in
// effect): literals four columns at a time with the block form, runs passed over, filled or
// blended with their one pixel. The four words of a block lie inside the row, which no other
// band writes. The first words of a block are read one by one: a block a few columns after the
// last one overlaps the words just stored, and a four-word read of them would wait until those
// are written, where single words are taken from the store at once.
template <class Rule>
inline void merge_raw_row(uint32_t* a, const uint32_t* b, int width, const Rule& rule, LinesAhead ahead) {
  using Span = blocks::SpanBlock<Rule>;
  using Lanes = blocks::Block<4>;
  const float* reciprocals = reciprocal_table();
  int x = 0;
  while (x < width) {
    ahead.step();
    const uint32_t w = b[x];
    if (!word_is_count(w)) {
      if (x + 4 > width) {
        a[x] = rule.pixel(a[x], w);
        ++x;
        continue;
      }
      Lanes::U s4 = Lanes::load(b + x);
      const int k = blocks::pixel_lanes(s4);
      s4 &= Lanes::U(Lanes::S{0, 1, 2, 3} < k);
      const Lanes::U d4 = {a[x], a[x + 1], a[x + 2], a[x + 3]};
      Lanes::store(a + x, Span::apply(d4, s4, reciprocals));
      x += k;
      continue;
    }
    const int n = std::min(static_cast<int>(w) + 1, width - x);
    const uint32_t s = b[x + 1];
    if (rule.neutral(s)) {
      x += n;
      continue;
    }
    if (rule.fixing(s)) {
      words_fill(a + x, n, rule.fixed(s));
      x += n;
      continue;
    }
    const Lanes::U s4 = Lanes::splat(s);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      uint32_t* p = a + x + i;
      Lanes::store(p, Span::apply(Lanes::U{p[0], p[1], p[2], p[3]}, s4, reciprocals));
    }
    for (; i < n; ++i) a[x + i] = rule.apply(a[x + i], s);
    x += n;
  }
}

// Writes a row out raw part way through the item walk's merge and merges the rest of the second
// row onto it: the walk has merged the columns before pos into whole items, the open first run
// covers m pixels of f from pos on, and the first row's own items follow. Over onto an opaque
// picture turns the pixels of first runs opaque where second literals change them, which a raw
// row would not: only an opaque row, on which that changes nothing, is written out. False, and
// the row left as it was, when it is not, or when there is no room for the expansion. Once a
// row at most, so kept out of the walk's loop.
template <class Rule>
[[gnu::noinline, gnu::cold]] bool raw_rest(uint32_t* a, const uint32_t* b, int width, int pos, int m, uint32_t f, const Rule& rule) {
  if (Rule::kOpaqueRunLiterals && !row_words_opaque(a, width)) return false;
  int stride;
  uint32_t* expanded = expanded_rows_space(width, &stride);
  if (!expanded) return false;
  row_expand(a, pos, expanded);
  words_fill(expanded + pos, m, f);
  row_expand(a + pos + m, width - pos - m, expanded + pos + m);
  std::memcpy(a, expanded, size_t(width) * sizeof(uint32_t));
  merge_raw_row(a + pos, b + pos, width - pos, rule, LinesAhead{});
  return true;
}

}  // namespace tamlo::walk
