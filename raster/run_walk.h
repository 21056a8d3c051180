// The run walk: lays a second run-coded picture onto a first one, in place, without expanding
// either. Every run-coded two-picture operation (over, the colour and light-correct blends, the
// alpha masks, run-coded blend copy) is this walk with its own pixel rule (pixel_rules.h).
//
// Pass 1 keeps a first-picture row repeat only where the second picture repeats as well; pass 2
// merges the remaining rows item by item, so a run pair is blended once and stays a run.
//
// Finding where a first-picture row's items lie means following them one by one: each item's
// first word gives the position of the next. Under a second-picture run that leaves the first
// pixels alone (or replaces them outright) only the item at the run's far end matters, so pass
// 2 first marks the item starts of a few rows at once (item_starts.h), their item chains
// followed side by side so that the loads of one row overlap with those of the others, and then
// finds each such far end from the marks in a step. A caller that lays layer after layer onto
// one picture keeps the marks from walk to walk, so that each row's chain is followed once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "image/pixel_word.h"
#include "image/stored_row.h"
#include "raster/flat_band_launch.h"
#include "raster/flat_row_merge.h"
#include "raster/item_starts.h"
#include "raster/lines_ahead.h"
#include "raster/pixel_blocks.h"
#include "raster/reciprocal_table.h"

namespace tamlo::walk {

// Writes n pixels of value v at p as one item: a literal for one pixel, else a run item. A
// stretch longer than one run can hold (rows wider than the run-coded limit) becomes several.
inline void put_item(uint32_t* p, int n, uint32_t v) {
  while (n > static_cast<int>(kRunCountMax) + 1) [[unlikely]] {
    p[0] = kRunCountMax;
    p[1] = v;
    p += kRunCountMax + 1;
    n -= static_cast<int>(kRunCountMax) + 1;
  }
  if (n == 1) {
    p[0] = v;
  } else {
    p[0] = static_cast<uint32_t>(n - 1);
    p[1] = v;
  }
}

using ::copy_stored_row;

// Rows whose item chains are followed together when their starts are marked.
constexpr int kMarkedRows = 4;

// The position after the item at x of a row.
inline int item_end(const uint32_t* row, int x) {
  uint32_t w = row[x];
  return x + 1 + (word_is_count(w) ? static_cast<int>(w) : 0);
}

// Asks for the lines from half a line before column x of a row to half a line after it: an
// edge of a shape moves a few columns from row to row, either way.
inline void ask_around(const uint32_t* row, int x) {
  __builtin_prefetch(row + x - 8);
  __builtin_prefetch(row + x + 8);
}

// One step along a row's item chain: the item at *x is marked and *x moves to the next item.
// The bits of the 64 columns around *x are gathered in *acc and stored whole at each step, so
// that no step waits for the read of a bits word the step before has just written.
inline void mark_step(const uint32_t* row, uint64_t* bits, int* x, uint64_t* acc) {
  const int at = *x;
  const int next = item_end(row, at);
  bits[at >> 6] = *acc;
  *acc = ((next ^ at) < 64 ? *acc : 0) | (uint64_t(1) << (next & 63));
  *x = next;
}

// Marks the item starts of kMarkedRows rows into their bits. The rows' chains are followed in
// step while all four last, in locals of their own so that they stay in registers: the loads of
// one step do not depend on each other, so they overlap. Each step also asks for lines ahead,
// which costs nothing while the chains wait for their loads (ahead is a copy of the caller's, so
// that the stores into the bits cannot be taken to change it).
static_assert(kMarkedRows == 4);
inline void mark_item_starts(uint32_t* const* rows, int width, uint64_t* const* bits, LinesAhead ahead) {
  for (int k = 0; k < kMarkedRows; ++k) std::memset(bits[k], 0, size_t(start_words(width)) * sizeof(uint64_t));
  const uint32_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
  uint64_t *b0 = bits[0], *b1 = bits[1], *b2 = bits[2], *b3 = bits[3];
  int x0 = 0, x1 = 0, x2 = 0, x3 = 0;
  uint64_t a0 = 1, a1 = 1, a2 = 1, a3 = 1;
  while (x0 < width && x1 < width && x2 < width && x3 < width) {
    mark_step(r0, b0, &x0, &a0);
    mark_step(r1, b1, &x1, &a1);
    mark_step(r2, b2, &x2, &a2);
    mark_step(r3, b3, &x3, &a3);
    ahead.step();
  }
  int left[kMarkedRows] = {x0, x1, x2, x3};
  uint64_t acc[kMarkedRows] = {a0, a1, a2, a3};
  for (int k = 0; k < kMarkedRows; ++k) {
    while (left[k] < width) mark_step(rows[k], bits[k], &left[k], &acc[k]);
    bits[k][width >> 6] = acc[k];  // the row's end, the last start the chain reached
  }
}

// Whether the item walk takes at least limit steps over each of n second rows (at most
// kMarkedRows), whatever the first rows hold: each run is a step, and each stretch of literals
// at least one step for every four. Their chains are followed in step, so that the loads of one
// row overlap with those of the others; each step asks for the lines around its item in the row
// kMarkedRows below, which the next group's rows mostly are, and for lines ahead.
inline void least_steps_reach(const uint32_t* const* rows, int n, int width, int limit, bool* reach,
                              LinesAhead* ahead) {
  int x[kMarkedRows] = {}, steps[kMarkedRows] = {}, literals[kMarkedRows] = {};
  for (int k = n; k < kMarkedRows; ++k) x[k] = width;
  bool going = true;
  while (going) {
    ahead->step();
    going = false;
    for (int k = 0; k < kMarkedRows; ++k) {
      if (x[k] >= width || steps[k] >= limit) continue;
      ask_around(rows[k] + kMarkedRows * width, x[k]);
      const uint32_t w = rows[k][x[k]];
      const bool run = word_is_count(w);
      steps[k] += run || (literals[k] & 3) == 0;
      literals[k] = run ? 0 : literals[k] + 1;
      x[k] += run ? static_cast<int>(w) + 1 : 1;
      going = true;
    }
  }
  for (int k = 0; k < n; ++k) reach[k] = steps[k] >= limit;
}

// Passes over the first-picture items of r > 0 pixels from *pos (an item start), leaving them as
// they are. A run reaching past the span is split: the rest beyond the span becomes the open
// run (*m pixels of *f); the part inside keeps a count word of its own when keep_inside is set
// (else the caller overwrites it). The marks are those of the row as it was before the merge;
// the merge writes only into items it has reached, so they hold for every item from *pos on.
// Whether the span's far end falls inside a run follows the pictures' content, so it is no
// branch: where the end is an item start, the span's last word is read and written back as it
// is instead (the end may be the row's end).
inline void pass_over(uint32_t* a, const uint64_t* marks, int r, bool keep_inside, int* pos, int* m,
                      uint32_t* f) {
  const int end = *pos + r;
  const int s = start_at_or_before(marks, end);
  *pos = end;
  const bool inside = s != end;
  // Inside, the item at s is a run reaching past the span (a literal there would end at or
  // before it), and its pixel follows it.
  const int at = std::min(s, end - 1);
  const uint32_t w = a[at];
  const uint32_t v = a[at + (inside ? 1 : 0)];
  *m = inside ? s + static_cast<int>(w) + 1 - end : 0;
  *f = inside ? v : *f;
  if (keep_inside) a[at] = inside ? (end - s == 1 ? v : static_cast<uint32_t>(end - s - 1)) : w;
}

// Stretches of literals from this length on go through a rule's block form.
constexpr int kBlockStretch = 16;

// The number of positions from the start (at most limit) where both rows hold literals.
inline int literal_stretch(const uint32_t* a, const uint32_t* b, int limit) {
  int k = 0;
  while (k < limit && !word_is_count(a[k]) && !word_is_count(b[k])) ++k;
  return k;
}

// Merges one second-picture row into one first-picture row with the rule; marks are the first
// row's item starts. With kept (the same bits as marks, kept from walk to walk) the merge brings
// them up to date as it goes: it ends an item at every second-picture item's end and leaves one
// literal under each second-picture literal and one run under a run it fixes; under a run that
// leaves the first pixels alone it keeps the first row's items, only cut at the run's ends; under
// the other runs it marks each item it writes. A span's bits change only once the merge has
// passed it, and every later look-up in the marks starts from an item start of the row as it was
// at or beyond that point, so the changed bits are never read as old ones.
//
// With raw_after (rules with a block form only), a row whose merge takes that many steps before
// its end is written out raw there and its rest merged raw (flat_row_merge.h), so that this
// layer and the later ones lay their many items on it without finding the first row's items;
// true then (the kept starts, when any, are to be made those of a raw row). The steps follow
// the two rows alone, so that the result is the same for any split into bands.
template <class Rule>
inline bool merge_row(uint32_t* a, const uint32_t* b, const uint64_t* marks, int width, const Rule& rule,
                      uint64_t* kept = nullptr, int raw_after = 0) {
  [[maybe_unused]] int steps = 0;
  int pos = 0;       // output position in the first row
  int m = 0;         // pixels of the open first-picture run from pos on (0: none)
  uint32_t f = 0;    // its pixel value
  int x = 0;         // position in the second row (always pos at the top of the loop)
  using Span = blocks::SpanBlock<Rule>;
  using Lanes = blocks::Block<4>;
  [[maybe_unused]] bool span_blocks = false;
  [[maybe_unused]] const float* reciprocals = nullptr;
  if constexpr (Span::kExists) {
    span_blocks = Span::in_effect(rule);
    reciprocals = reciprocal_table();
  }
  while (x < width) {
    uint32_t sw = b[x];
    if constexpr (Span::kExists) {
      if (++steps == raw_after) [[unlikely]] {
        if (raw_rest(a, b, width, pos, m, f, rule)) return true;
      }
      // Second-picture literals, four columns at a time with the rule's block form and no
      // branch per pixel: the literals from x on (at most four) are blended as far as the
      // first-picture literals there reach, or as far as the first-picture run there (the open
      // run, or one beginning at pos, which is opened), and written as literals. Lanes past
      // them meet a transparent second pixel, or take back their words: those of the open run
      // are free, the others stay. The four words lie inside the row, which no other band
      // writes.
      if (span_blocks && x + 4 <= width && !word_is_count(sw)) {
        Lanes::U s4 = Lanes::load(b + x);
        const Lanes::U d4 = Lanes::load(a + pos);
        int k = blocks::pixel_lanes(s4);
        if (m == 0 && word_is_count(d4[0])) {
          f = d4[1];
          m = static_cast<int>(d4[0]) + 1;
        }
        Lanes::U r;
        if (m == 0) {
          k = std::min(k, blocks::pixel_lanes(d4));
          s4 &= Lanes::U(Lanes::S{0, 1, 2, 3} < k);
          r = Span::apply(d4, s4, reciprocals);
        } else {
          k = std::min(k, m);
          const Lanes::U inside = Lanes::U(Lanes::S{0, 1, 2, 3} < k);
          s4 &= inside;
          const Lanes::U run = Lanes::splat(f);
          r = Span::apply(run, s4, reciprocals);
          if constexpr (Rule::kOpaqueRunLiterals) r |= Lanes::U(r != run) & 0xFF000000u;
          r = (r & inside) | (d4 & ~inside);
          m -= k;
        }
        Lanes::store(a + pos, r);
        if (kept) starts_fill(kept, pos, pos + k);
        pos += k;
        x += k;
        continue;
      }
    }
    if constexpr (requires { rule.rows(a, b, 1); }) {
      // Literals facing literals: a stretch long enough for blocks goes through the rule's
      // block form at once, a short one pixel by pixel.
      if (m == 0 && !word_is_count(sw) && !word_is_count(a[pos])) {
        int k = literal_stretch(a + pos, b + x, width - x);
        if (k >= kBlockStretch) {
          rule.rows(a + pos, b + x, k);
        } else {
          for (int i = 0; i < k; ++i)
            if (!rule.neutral(b[x + i])) a[pos + i] = rule.pixel(a[pos + i], b[x + i]);
        }
        if (kept) starts_fill(kept, pos, pos + k);
        pos += k;
        x += k;
        continue;
      }
    }
    if (!word_is_count(sw)) {
      // Second-picture literal: take the first pixel at pos.
      uint32_t d;
      bool from_run;
      if (m > 0) {
        d = f;
        from_run = true;
        --m;
      } else {
        uint32_t aw = a[pos];
        if (word_is_count(aw)) {
          f = a[pos + 1];
          m = static_cast<int>(aw);
          d = f;
          from_run = true;
        } else {
          d = aw;
          from_run = false;
        }
      }
      uint32_t r;
      if (rule.neutral(sw)) {
        r = d;
      } else if (rule.fixing(sw)) {
        r = rule.fixed(sw);
      } else {
        r = rule.apply(d, sw);
        if constexpr (Rule::kOpaqueRunLiterals) {
          if (from_run && r != d) r |= 0xFF000000u;
        }
      }
      a[pos] = r;
      if (kept) start_set(kept, pos);
      ++pos;
      x += 1;
      continue;
    }

    // Second-picture run of len pixels of s.
    int len = static_cast<int>(sw) + 1;
    uint32_t s = b[x + 1];
    const int start = pos;
    // Shapes go on from row to row, so the next row has its items near the columns where this
    // row has them: asking now for the lines of both pictures around both ends of the run in
    // the next row hides most of that row's misses (the first picture's items there are read
    // and written at the run's ends, and the walk along the second picture's items waits for
    // the item at each run's far end).
    x += len;
    ask_around(a + width, x);
    ask_around(b + width, x);
    if (rule.neutral(s)) {
      if (x >= width) {
        if (m > 0) put_item(a + pos, m, f);
        if (kept) start_set(kept, start);
        return false;
      }
      if (m >= len) {
        put_item(a + pos, len, f);
        pos += len;
        m -= len;
      } else {
        // The open run's rest (none when m is 0) becomes an item of its own; its words are
        // written back as they are where it has none, so that no branch follows the content.
        const uint32_t w0 = a[pos], w1 = a[pos + 1];
        a[pos] = m == 0 ? w0 : (m == 1 ? f : static_cast<uint32_t>(m - 1));
        a[pos + 1] = m >= 2 ? f : w1;
        pos += m;
        const int r = len - m;
        pass_over(a, marks, r, true, &pos, &m, &f);
      }
      if (kept) start_set(kept, start);
      continue;
    }

    if (rule.fixing(s)) {
      const int used = std::min(m, len);
      m -= used;
      pos += used;
      if (len > used) pass_over(a, marks, len - used, false, &pos, &m, &f);
      a[start] = static_cast<uint32_t>(len - 1);
      a[start + 1] = rule.fixed(s);
      if (kept) {
        starts_clear(kept, start + 1, start + len);
        start_set(kept, start);
      }
      continue;
    }

    if (kept) starts_clear(kept, start, start + len);
    if (m >= len) {
      put_item(a + pos, len, rule.apply(f, s));
      if (kept) start_set(kept, pos);
      pos += len;
      m -= len;
      continue;
    }
    int r = len;
    if (m > 0) {
      put_item(a + pos, m, rule.apply(f, s));
      if (kept) start_set(kept, pos);
      pos += m;
      r -= m;
      m = 0;
    }
    while (r > 0) {
      uint32_t aw = a[pos];
      if (kept) start_set(kept, pos);
      if (!word_is_count(aw)) {
        a[pos] = rule.apply(aw, s);
        pos += 1;
        r -= 1;
        continue;
      }
      int k = static_cast<int>(aw) + 1;
      uint32_t old = a[pos + 1];
      if (k <= r) {
        a[pos + 1] = rule.apply(old, s);
        pos += k;
        r -= k;
      } else {
        put_item(a + pos, r, rule.apply(old, s));
        pos += r;
        m = k - r;
        f = old;
        r = 0;
      }
    }
  }
  return false;
}

// True when a second-picture row is one run across the whole row whose pixel is neutral.
template <class Rule>
inline bool neutral_row(const uint32_t* b, int width, const Rule& rule) {
  return width > 1 && b[0] == static_cast<uint32_t>(width - 1) && rule.neutral(b[1]);
}

// Pass 1: keeps first-picture repeats only over rows the second picture repeats too.
// Returns the number of stored first-picture rows afterwards. A repeated row that becomes
// stored takes the kept item starts of the row it copies, when starts are kept, and the starts
// learn which rows stay repeated.
inline int reconcile_repeats(uint32_t* a, const uint32_t* b, int width, int height, ItemStarts* starts) {
  int stored = 0;
  int c2 = 0;                       // second-picture repeated rows from the current row on
  const uint32_t* last = a;         // the first picture's last stored row
  int last_row = 0;
  int i = 0;
  while (i < height) {
    uint32_t* ra = a + static_cast<int64_t>(i) * width;
    const uint32_t* rb = b + static_cast<int64_t>(i) * width;
    if (i == 0 || !word_is_repeat(ra[0])) {
      if (c2 > 0) {
        --c2;
      } else if (i > 0 && word_is_repeat(rb[0])) {
        c2 = static_cast<int>(rb[0] - kRepeatWordFirst);
      }
      last = ra;
      last_row = i;
      if (starts) starts->repeated[i] = 0;
      ++stored;
      ++i;
      continue;
    }
    int k = static_cast<int>(ra[0]) - 0x7FFF;
    while (k > 0) {
      ra = a + static_cast<int64_t>(i) * width;
      rb = b + static_cast<int64_t>(i) * width;
      if (c2 == 0 && word_is_repeat(rb[0])) c2 = static_cast<int>(rb[0]) - 0x7FFF;
      if (c2 > 0) {
        int n = c2 < k ? c2 : k;
        ra[0] = static_cast<uint32_t>(0x7FFF + n);
        if (starts) std::memset(starts->repeated + i, 1, size_t(n));
        i += n;
        c2 -= n;
        k -= n;
      } else {
        copy_stored_row(last, ra, width);
        if (starts) {
          starts->known[i] = starts->known[last_row];
          std::memcpy(item_starts_row(starts, i), item_starts_row(starts, last_row),
                      size_t(starts->row_words) * sizeof(uint64_t));
          starts->repeated[i] = 0;
        }
        ++stored;
        ++i;
        --k;
      }
    }
  }
  if (starts) starts->rows_known = true;
  return stored;
}

// The rows of pass 2 that need merging. A row whose item starts are kept and known is merged at
// once; the others are gathered kMarkedRows at a time. Those of a group that the item walk would
// write out raw whatever their first rows hold are written out raw and merged raw at once; the
// item starts of the rest are marked together (into the kept starts when there are any, else
// into the group's own bits), then each is merged. Rows are independent in pass 2, so the order
// of the merges does not change the result. Each merge brings the kept starts of its row up to
// date.
//
// A group's rows are costly cache misses in both pictures when nothing asked for them before:
// the first picture's items are far apart in memory, the second picture's even more. While a
// group is walked, the rows from kAheadRows below its last rows on are asked for, which are the
// rows of the group after next wherever the pictures are stored row for row.
template <class Rule>
class MergeGroup {
 public:
  MergeGroup(uint32_t* a, const uint32_t* b, int width, int height, const Rule& rule, ItemStarts* starts)
      : a_picture_(a), b_picture_(b), words_(int64_t(width) * height), width_(width), rule_(rule),
        starts_(starts) {
    if constexpr (blocks::SpanBlock<Rule>::kExists)
      if (blocks::SpanBlock<Rule>::in_effect(rule)) raw_after_ = raw_row_steps(width);
  }

  void add(uint32_t* a, const uint32_t* b) {
    const int y = starts_ ? static_cast<int>((a - a_picture_) / width_) : 0;
    if constexpr (blocks::SpanBlock<Rule>::kExists) {
      if (raw_after_ && merge_raw(a, b, y)) return;
    }
    if (starts_) {
      if (starts_->known[y]) {
        starts_->known[y] = 1;  // the item walk may write runs into it
        merge(a, b, item_starts_row(starts_, y));
        return;
      }
    }
    a_[count_] = a;
    b_[count_] = b;
    if (++count_ == kMarkedRows) flush();
  }

  // Merges the rows gathered so far; a partial group repeats its first row in the free places
  // when it marks them.
  void flush() {
    LinesAhead ahead = lines_ahead();
    if constexpr (blocks::SpanBlock<Rule>::kExists) {
      if (raw_after_ && count_) dense_rows_raw(&ahead);
    }
    if (count_ == 0) {
      ahead.finish();
      return;
    }
    uint64_t* bits[kMarkedRows];
    for (int k = 0; k < kMarkedRows; ++k) {
      if (k >= count_) {
        a_[k] = a_[0];
        bits[k] = own_ + k * kStartWordsMax;
      } else if (starts_) {
        const int y = static_cast<int>((a_[k] - a_picture_) / width_);
        bits[k] = item_starts_row(starts_, y);
        starts_->known[y] = 1;
      } else {
        bits[k] = own_ + k * kStartWordsMax;
      }
    }
    mark_item_starts(a_, width_, bits, ahead);
    for (int k = 0; k < count_; ++k) merge(a_[k], b_[k], bits[k]);
    count_ = 0;
  }

 private:
  static constexpr int kAheadRows = kMarkedRows + 1;

  // Merges a raw row (row y when starts are kept) raw (see flat_row_merge.h); false when the
  // row is not raw.
  bool merge_raw(uint32_t* a, const uint32_t* b, int y) {
    const bool known_raw = starts_ && starts_->known[y] == kStartsRawRow;
    if (!known_raw && !row_is_raw(a, width_)) return false;
    // The same rows of both pictures one row on, wherever the pictures are stored row for row.
    LinesAhead ahead;
    ahead.words = std::min(int64_t(width_), words_ - ((a - a_picture_) + width_));
    if (ahead.words > 0) {
      ahead.first = a + width_;
      ahead.second = b + width_;
    }
    merge_raw_row(a, b, width_, rule_, ahead);
    if (starts_ && !known_raw) raw_starts(y);
    return true;
  }

  // The rows from kAheadRows below the group's last rows on, for the group's walks to ask for.
  LinesAhead lines_ahead() const {
    LinesAhead ahead;
    if (count_ == 0) return ahead;
    const int64_t a_at = (a_[count_ - 1] - a_picture_) + int64_t(kAheadRows) * width_;
    const int64_t b_at = (b_[count_ - 1] - b_picture_) + int64_t(kAheadRows) * width_;
    ahead.words = std::min(int64_t(kMarkedRows) * width_, words_ - std::max(a_at, b_at));
    if (ahead.words > 0) {
      ahead.first = a_picture_ + a_at;
      ahead.second = b_picture_ + b_at;
    }
    return ahead;
  }

  // Writes out raw, and merges raw, the gathered rows over which the item walk would take at
  // least raw_after_ steps whatever their first rows hold, and leaves the others gathered: the
  // walk would write those rows out raw part way, with the same words, as a raw row holds its
  // pixels. Their first rows are expanded side by side, for the same reason as the marks are
  // made so.
  void dense_rows_raw(LinesAhead* ahead) {
    bool dense_row[kMarkedRows];
    least_steps_reach(b_, count_, width_, raw_after_, dense_row, ahead);
    int n = 0;
    for (int k = 0; k < count_; ++k) {
      dense_row[k] = dense_row[k] && (!Rule::kOpaqueRunLiterals || row_words_opaque(a_[k], width_));
      n += dense_row[k];
    }
    int stride;
    uint32_t* space = n ? expanded_rows_space(width_, &stride) : nullptr;
    if (!space) return;
    uint32_t* dense[kMarkedRows] = {};
    const uint32_t* dense_b[kMarkedRows] = {};
    uint32_t* outs[kMarkedRows] = {};
    n = 0;
    int kept = 0;
    for (int k = 0; k < count_; ++k) {
      if (dense_row[k]) {
        outs[n] = space + n * stride;
        dense[n] = a_[k];
        dense_b[n++] = b_[k];
        continue;
      }
      a_[kept] = a_[k];
      b_[kept++] = b_[k];
    }
    count_ = kept;
    rows_expand(dense, n, width_, outs);
    for (int k = 0; k < n; ++k) {
      std::memcpy(dense[k], outs[k], size_t(width_) * sizeof(uint32_t));
      merge_raw_row(dense[k], dense_b[k], width_, rule_, LinesAhead{});
      if (starts_) raw_starts(static_cast<int>((dense[k] - a_picture_) / width_));
    }
  }

  // Rows the second picture covers densely go raw part way (see merge_row).
  void merge(uint32_t* a, const uint32_t* b, uint64_t* bits) {
    if (merge_row(a, b, bits, width_, rule_, starts_ ? bits : nullptr, raw_after_) && starts_)
      raw_starts(static_cast<int>((a - a_picture_) / width_));
  }

  // The kept starts of raw row y: every column.
  void raw_starts(int y) {
    uint64_t* bits = item_starts_row(starts_, y);
    starts_fill(bits, 0, width_);
    start_set(bits, width_);
    starts_->known[y] = kStartsRawRow;
  }

  const uint32_t* a_picture_;
  const uint32_t* b_picture_;
  int64_t words_;
  int width_;
  const Rule& rule_;
  ItemStarts* starts_;
  int raw_after_ = 0;  // steps after which a merge writes its row out raw; 0: never
  int count_ = 0;
  uint32_t* a_[kMarkedRows];
  const uint32_t* b_[kMarkedRows];
  uint64_t own_[kMarkedRows * kStartWordsMax];
};

// Calls merge(first_row, second_row) for every row that pass 2 merges, with the second-picture
// row that serves it: rows repeated in both pictures and rows under a neutral second row are
// left out.
template <class Rule, class Merge>
inline void merged_rows(uint32_t* a, const uint32_t* b, int width, int height, const Rule& rule, Merge&& merge) {
  const uint32_t* source = b;   // the second picture's row that serves the current row
  bool source_neutral = Rule::kRowShortcut && neutral_row(b, width, rule);
  int block_left = 0;           // rows of the second picture's repeat block after the current one
  int y = 0;
  while (y < height) {
    uint32_t* ra = a + static_cast<int64_t>(y) * width;
    if (y > 0) {
      if (block_left > 0) {
        --block_left;
      } else {
        const uint32_t* rb = b + static_cast<int64_t>(y) * width;
        if (word_is_repeat(rb[0])) {
          block_left = static_cast<int>(rb[0]) - 0x7FFF - 1;
        } else {
          source = rb;
          source_neutral = Rule::kRowShortcut && neutral_row(rb, width, rule);
        }
      }
      if (word_is_repeat(ra[0])) {
        // Repeated in both pictures: the result rows equal the result row above.
        int k = static_cast<int>(ra[0]) - 0x7FFF;
        block_left -= k - 1;
        y += k;
        continue;
      }
    }
    if (!source_neutral) merge(ra, source);
    ++y;
  }
}

// A row of pass 2 and the second-picture row that serves it.
struct MergedRow {
  uint32_t* first;
  const uint32_t* second;
};

// Items (runs and single words) of one stored row.
inline int64_t row_items(const uint32_t* row, int width) {
  int64_t items = 0;
  for (int i = 0; i < width; ++items) i += row[i] > kRunCountMax ? 1 : static_cast<int>(row[i]) + 1;
  return items;
}

// The list of merged rows for a picture of height rows, kept by each thread from call to call
// and grown when a taller picture comes; null when it cannot grow.
inline MergedRow* merged_row_list(int height) {
  thread_local std::unique_ptr<MergedRow[]> list;
  thread_local int capacity = 0;
  if (height > capacity) {
    list.reset(new (std::nothrow) MergedRow[static_cast<size_t>(height)]);
    capacity = list ? height : 0;
  }
  return list.get();
}

// Threads for pass 2: its work is the items of the merged rows of both pictures, not the size of
// the pictures, so a layer of a few outlines over a sparse frame is merged on the calling thread
// instead of waking every worker for a few microseconds each. The items are estimated from every
// 16th merged row (counting them all would cost as much as merging sparse rows), and counting
// stops once the work is known to be large enough for all threads.
constexpr int kMergeItemsPerUnit = 14;  // log2 of the items in one unit of merge work
constexpr int kMergeSampleStep = 4;     // log2 of the merged rows per sampled row
inline int32_t merge_threads(const MergedRow* rows, int32_t count, int width) {
  const int64_t enough = int64_t(loop_thread_count(INT32_MAX)) << (kMergeItemsPerUnit - kMergeSampleStep);
  int64_t sampled = 0;
  for (int32_t i = 0; i < count && sampled < enough; i += 1 << kMergeSampleStep)
    sampled += row_items(rows[i].first, width) + row_items(rows[i].second, width);
  const int64_t units = sampled >> (kMergeItemsPerUnit - kMergeSampleStep);
  return loop_thread_count(static_cast<int32_t>(std::min<int64_t>(units, INT32_MAX)));
}

// The whole walk. Returns the stored-row count of the first picture after pass 1. Pass 2 runs
// in bands of merged rows when the pictures are large and the merged rows hold enough items
// (else, or when the list of those rows finds no memory, on the calling thread); each row is
// merged alone, so the result is the same for any split. With starts (kept from earlier walks
// over the same first picture, see item_starts.h) the walk uses and keeps them; without, or
// when they find no memory, it marks the item starts of each merged row anew.
template <class Rule>
inline int runs_walk(uint32_t* a, const uint32_t* b, int width, int height, const Rule& rule,
                     ItemStarts* starts = nullptr) {
  if (width <= 0 || height <= 0) return 0;
  if (starts && !item_starts_bind(starts, a, width, height)) starts = nullptr;
  int stored = reconcile_repeats(a, b, width, height, starts);
  const int32_t threads = pixel_words_threads(int64_t(width) * height);
  MergedRow* rows = threads >= 2 ? merged_row_list(height) : nullptr;
  if (!rows) {
    MergeGroup<Rule> group(a, b, width, height, rule, starts);
    merged_rows(a, b, width, height, rule, [&](uint32_t* ra, const uint32_t* rb) { group.add(ra, rb); });
    group.flush();
    return stored;
  }
  int32_t count = 0;
  merged_rows(a, b, width, height, rule, [&](uint32_t* ra, const uint32_t* rb) { rows[count++] = {ra, rb}; });
  row_bands_run(merge_threads(rows, count, width), count, [&](int32_t first, int32_t end) {
    MergeGroup<Rule> group(a, b, width, height, rule, starts);
    for (int32_t i = first; i < end; ++i) group.add(rows[i].first, rows[i].second);
    group.flush();
  });
  return stored;
}

}  // namespace tamlo::walk
