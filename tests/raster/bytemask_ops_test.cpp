// Byte masks of the painting tools: builders from run-coded pictures (runs, repeated rows),
// the whole-mask rules, one step of growth in a rectangle, and the softening passes.
#include "raster/bytemask_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "image/pixel_word.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(BytemaskOp, TypeRules) {
  struct Case {
    uint32_t type;
    Bytes in, out;
  };
  const Case cases[] = {
      {0, {0, 64, 1, 200}, {0, 64, 64, 64}},
      {1, {0, 64, 1}, {64, 0, 0}},
      {2, {0, 65, 0xFF, 3}, {0, 64, 64, 0}},
      {3, {0, 64, 1}, {64, 0, 64}},
      {12, {0, 64, 1}, {64, 0, 64}},
      {4, {9, 64, 255}, {0, 0, 0}},
      {5, {0xFF, 1, 2}, {0xFE, 0, 2}},
      {6, {0xFF, 3, 4}, {0xFC, 0, 4}},
      {7, {0xFF, 0x41, 0x06}, {0x46, 0x40, 0x06}},
      {8, {0, 1, 255}, {64, 64, 64}},
      {9, {0, 64, 1}, {0, 65, 1}},
  };
  for (const Case& c : cases) {
    Bytes m = c.in;
    bytemask_op(m.data(), c.type, int64_t(m.size()));
    EXPECT_EQ(m, c.out) << "type " << c.type;
  }
  // Long masks go through the block loops: every byte still follows the rule.
  Bytes m(1000);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 37);
  Bytes expect = m;
  for (uint8_t& b : expect) b = uint8_t(~b & 64);
  bytemask_op(m.data(), 3, int64_t(m.size()));
  EXPECT_EQ(m, expect);
  Bytes untouched = {5, 6};
  bytemask_op(untouched.data(), 4, 0);
  EXPECT_EQ(untouched, (Bytes{5, 6}));
}

TEST(RunsColourMask, DirectColourTolerance) {
  const uint32_t c = 0xFF102030;
  // Row of literals: equal, one green step away, a palette reference, transparent.
  Words raw = {c, 0xFF102130, 0x00FF0305, kPixelTransparent};
  Bytes m(4, 7);
  runs_colour_mask(raw.data(), m.data(), c, 0, 200, 4, 1);
  EXPECT_EQ(m, (Bytes{7, 200, 200, 200}));
  // Tolerance 1: 3 * 1 = 3 <= 8, so the green step is equal.
  m.assign(4, 7);
  runs_colour_mask(raw.data(), m.data(), c, 1, 200, 4, 1);
  EXPECT_EQ(m, (Bytes{7, 7, 200, 200}));
  // Alpha weighs twice: one alpha step (2) is within tolerance 1, two alpha steps (8) are not
  // above 8 either, three (18) are.
  Words alphas = {0xFE102030, 0xFD102030, 0xFC102030};
  m.assign(3, 0);
  runs_colour_mask(alphas.data(), m.data(), c, 1, 9, 3, 1);
  EXPECT_EQ(m, (Bytes{0, 0, 9}));
}

TEST(RunsColourMask, PaletteAndCoverageModes) {
  Words raw = {0x00FF0305, 0x00400305, 0x00FF0306, 0xFF000000, kPixelTransparent};
  Bytes m(5, 0);
  runs_colour_mask(raw.data(), m.data(), 0x00800305, 0, 1, 5, 1);
  EXPECT_EQ(m, (Bytes{0, 0, 1, 1, 1}));
  m.assign(5, 0);
  // Coverage: palette strength 0xFF and 0x40, 0xFF, 0xFF alpha, transparent 0.
  runs_colour_mask(raw.data(), m.data(), kPixelTransparent, 0x40, 3, 5, 1);
  EXPECT_EQ(m, (Bytes{3, 0, 3, 3, 0}));
}

TEST(RunsColourMask, RunsAndRepeatedRowsWriteEveryRow) {
  const int w = 6, h = 4;
  const uint32_t c = 0xFF00FF00;
  Words raw(w * h, c);
  for (int y = 0; y < 3; ++y)
    for (int x = 2; x < 5; ++x) raw[y * w + x] = 0xFF0000FF;  // a run in row 0, repeated below
  raw[3 * w + 0] = kPixelTransparent;
  Words runs = compressed(raw, w, h);
  ASSERT_TRUE(word_is_repeat(runs[w])) << "the fixture must hold a repeated row";
  Bytes m(w * h, 0);
  runs_colour_mask(runs_scribbled(runs, w, h).data(), m.data(), c, 0, 64, w, h);
  Bytes expect(w * h, 0);
  for (int i = 0; i < w * h; ++i) expect[i] = raw[i] != c ? 64 : 0;
  EXPECT_EQ(m, expect);
}

TEST(RunsCoverageMask, RaisesOnlyAboveToleranceAndBelowCoverage) {
  Words raw = {0x80FFFFFF, 0x00200001, 0x10000000, kPixelTransparent, 0xFF000000};
  Bytes m = {0, 0, 0, 0, 0xFF};
  runs_coverage_mask(raw.data(), m.data(), 0x10, 5, 1);
  EXPECT_EQ(m, (Bytes{0x80, 0x20, 0, 0, 0xFF}));
}

// A tall picture of a few colours in groups of 1 to `longest` equal rows, so that repeat groups
// begin, end and run through the band seams of every thread count.
Words grouped_picture(int w, int h, int longest) {
  const uint32_t colours[] = {0xFF00FF00, 0xFF0000FF, 0x40FF0000, kPixelTransparent, 0x00800305};
  std::mt19937 rng(3);
  Words raw(size_t(w) * h);
  for (int y = 0; y < h;) {
    const int n = std::min(int(rng() % longest) + 1, h - y);
    for (int x = 0; x < w; ++x) raw[size_t(y) * w + x] = colours[(x / (int(rng() % 9) + 1) + y) % 5];
    for (int k = 1; k < n; ++k) std::copy_n(raw.begin() + y * w, w, raw.begin() + (y + k) * w);
    y += n;
  }
  return raw;
}

TEST(RunsColourMask, BigPicturesGiveTheSameMaskOnEveryThreadCount) {
  const int w = 150, h = 2500;
  const uint32_t c = 0xFF00FF00;
  for (int longest : {3, 97}) {
    SCOPED_TRACE("groups of up to " + std::to_string(longest) + " rows");
    const Words raw = grouped_picture(w, h, longest);
    const Words runs = runs_scribbled(compressed(raw, w, h), w, h);
    Bytes colour_expect(raw.size()), coverage_expect(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      colour_expect[i] = raw[i] != c ? 64 : 0;
      const uint32_t p = raw[i], coverage = p >> 24 ? p >> 24 : p == kPixelTransparent ? 0 : p >> 16 & 0xFF;
      coverage_expect[i] = uint8_t(std::max<uint32_t>(coverage > 0x10 ? coverage : 0, 5));
    }
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      Threads scope(threads);
      Bytes m(raw.size(), 0);
      runs_colour_mask(runs.data(), m.data(), c, 0, 64, w, h);
      EXPECT_EQ(m, colour_expect);
      m.assign(raw.size(), 5);
      runs_coverage_mask(runs.data(), m.data(), 0x10, w, h);
      EXPECT_EQ(m, coverage_expect);
    }
  }
}

TEST(BytemaskFillWhereZero, FillsAndAnswersTheEnd) {
  Bytes src = {0, 1, 0, 2};
  Bytes m = {9, 9, 9, 9};
  EXPECT_EQ(bytemask_fill_where_zero(src.data(), m.data(), 0x140, 4), src.data() + 4);
  EXPECT_EQ(m, (Bytes{0x40, 9, 0x40, 9}));
}

TEST(RawEdgeMask, RaisesBothSidesOfDifferingPairs) {
  // 3 x 2: a half-transparent pixel in the middle of the top row.
  Words raw = {0xFF000000, 0x80000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  Bytes m(6, 0);
  raw_edge_mask(raw.data(), m.data(), 3, 2);
  EXPECT_EQ(m, (Bytes{0xFF, 0xFF, 0xFF, 0, 0xFF, 0}));
  Bytes one(3, 0);
  raw_edge_mask(raw.data(), one.data(), 3, 1);
  EXPECT_EQ(one, (Bytes{0, 0, 0}));
}

TEST(BytemaskMarkRect, SpreadMarksNeighboursAndWidens) {
  const int w = 10, h = 10;
  Bytes m(w * h, 0);
  m[5 * w + 5] = 128;
  Rect r{5, 5, 6, 6};
  bytemask_mark_rect(m.data(), w, h, &r, 1);
  EXPECT_EQ(m[5 * w + 5], 129);
  for (int at : {5 * w + 4, 5 * w + 6, 4 * w + 5, 6 * w + 5}) EXPECT_EQ(m[at], 1);
  EXPECT_EQ(r.x1, 4);
  EXPECT_EQ(r.y1, 4);
  EXPECT_EQ(r.x2, 7);
  EXPECT_EQ(r.y2, 7);

  // A barrier neighbour is not marked and does not widen the rectangle.
  Bytes b(w * h, 0);
  b[5 * w + 5] = 128;
  b[5 * w + 4] = 2;
  Rect q{5, 5, 6, 6};
  bytemask_mark_rect(b.data(), w, h, &q, 1);
  EXPECT_EQ(b[5 * w + 4], 2);
  EXPECT_EQ(q.x1, 5);
  EXPECT_EQ(q.x2, 7);

  // Without spread only the byte itself; at the mask's corner nothing outside is written.
  Bytes c(w * h, 0);
  c[0] = 128;
  Rect s{0, 0, 1, 1};
  bytemask_mark_rect(c.data(), w, h, &s, 0);
  EXPECT_EQ(c[0], 129);
  EXPECT_EQ(c[1], 0);
  Rect t{0, 0, 1, 1};
  bytemask_mark_rect(c.data(), w, h, &t, 1);
  EXPECT_EQ(t.x1, 0);
  EXPECT_EQ(t.y1, 0);
  EXPECT_EQ(t.x2, 2);
  EXPECT_EQ(t.y2, 2);
}

TEST(BytemaskSpread, LoneByteAndFullAmount) {
  // Left to right lowers the lone 200 to 100; right to left carries it down into the zeros.
  Bytes lone = {0, 0, 200};
  bytemask_spread(lone.data(), 127, 3, 1);
  EXPECT_EQ(lone, (Bytes{25, 50, 100}));
  // Amount 255 changes nothing.
  Bytes same = {0, 9, 0, 200, 3, 0};
  bytemask_spread(same.data(), 255, 3, 2);
  EXPECT_EQ(same, (Bytes{0, 9, 0, 200, 3, 0}));
}

TEST(BytemaskSpread, DownThenUpOneColumn) {
  // One column: the row passes see lines of one byte; the column passes run down, then up from
  // the last byte, carrying it into the larger ones.
  Bytes col = {200, 0, 0, 0, 0, 0, 0, 0};
  bytemask_spread(col.data(), 127, 1, 8);
  // Down: 200 100 50 25 12 6 3 1. Up from 1: 3 -> 1+((3-1)*128>>8)=2, 6 -> 2+2=4, 12 -> 4+4=8,
  // 25 -> 8+8=16, 50 -> 16+17=33, 100 -> 33+33=66, 200 -> 66+67=133.
  EXPECT_EQ(col, (Bytes{133, 66, 33, 16, 8, 4, 2, 1}));
}

TEST(BytemaskSoften, LimitsAndEffect) {
  Bytes m(64, 0);
  m[27] = 255;
  Bytes same = m;
  bytemask_soften(same.data(), 253, 8, 8);
  EXPECT_EQ(same, m);
  Bytes thin = {0, 255, 0};
  bytemask_soften(thin.data(), 10, 3, 1);
  EXPECT_EQ(thin, (Bytes{0, 255, 0}));
  // 240 to 252 is the spread itself.
  Bytes a = m, b = m;
  bytemask_soften(a.data(), 245, 8, 8);
  bytemask_spread(b.data(), 245, 8, 8);
  EXPECT_EQ(a, b);
  // Below 240 the softening spreads the lone byte to its neighbours, less than the
  // spread with the same amount keeps the core.
  Bytes s = m;
  bytemask_soften(s.data(), 100, 8, 8);
  EXPECT_GT(s[26], 0);
  EXPECT_GT(s[19], 0);
  Bytes zero(64, 0);
  bytemask_soften(zero.data(), 100, 8, 8);
  EXPECT_EQ(zero, Bytes(64, 0));
}

}  // namespace
