// Recursive blur and alpha feathering: worked rows of each state rule, the guards of the entry
// forms, the shape of tails and feathered edges, the light-correct midpoint, and results that do
// not depend on the thread count (launcher and OpenMP band bodies alike).
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>

#include "raster/alpha_feather.h"
#include "raster/recursive_blur.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/frame_aspects.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

TEST(RecursiveBlur, WorkedRowWithTailAndBackwardRun) {
  // Weight 128: red meets blue, a tail spreads over the transparent end, the backward run
  // blends it all back towards red.
  Words row = {0xFFFF0000u, 0xFF0000FFu, T, T};
  blur_rows(row.data(), 4, 1, 127);
  EXPECT_EQ(row, (Words{0xD7D3002Bu, 0xAF7F007Fu, 0x5F7F007Fu, 0x407F007Fu}));
}

TEST(RecursiveBlur, ColumnPassMatchesRowPassOnTheTurnedPicture) {
  const int w = 37, h = 23;
  Words p = blocky_picture(w, h, 8);
  Words turned(p.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) turned[int64_t(x) * h + y] = p[int64_t(y) * w + x];
  blur_columns(p.data(), w, h, w, 90);
  blur_rows(turned.data(), h, w, 90);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(p[int64_t(y) * w + x], turned[int64_t(x) * h + y]) << x << "," << y;
}

TEST(RecursiveBlur, EntryGuards) {
  const int w = 40, h = 30;
  Words raw = blocky_picture(w, h, 2);
  const Words runs = compressed(raw, w, h);
  struct Case {
    const char* name;
    std::function<void(uint32_t*)> op;
  } cases[] = {
      {"amount 0", [&](uint32_t* p) { runs_blur(p, 0x100, w, h, k43, 0, 0); }},
      {"amount 0 raw out", [&](uint32_t* p) { runs_blur_raw(p, 0, w, h, k43, 2, 0); }},
      {"hint says nothing visible", [&](uint32_t* p) { runs_blur_raw(p, 200, w, h, k43, 1, 0); }},
      {"gamma hint says nothing visible", [&](uint32_t* p) { runs_blur_gamma_raw(p, 200, w, h, k43, 1, 0); }},
      {"feather amount 0", [&](uint32_t* p) { runs_feather_raw(p, 0, w, h, k43, 0, 0); }},
      {"feather nothing visible", [&](uint32_t* p) { runs_feather_raw(p, 9, w, h, k43, 1, 0); }},
  };
  for (const Case& c : cases) {
    Words p = runs;
    c.op(p.data());
    EXPECT_EQ(p, runs) << c.name;
  }
  Words one = raw;
  raw_blur(one.data(), 100, 1, h, k43, 0, 0);
  raw_blur(one.data(), 100, w, 1, k43, 0, 0);
  raw_feather(one.data(), 100, w, 1, k43, 0, 0);
  blur_recursive(one.data(), 100, 0, h, k43, 0, 0);
  EXPECT_EQ(one, raw);
}

TEST(RecursiveBlur, PictureWithoutVisiblePixelStaysRunCoded) {
  const int w = 50, h = 20;
  Words raw(size_t(w) * h, T);
  raw[7] = 0x00FF0203u;  // a palette reference counts as transparent
  const Words runs = compressed(raw, w, h);
  Words p = runs;
  runs_blur_raw(p.data(), 200, w, h, k43, 0, 0);
  EXPECT_EQ(p, runs);
  p = runs;
  runs_feather_raw(p.data(), 200, w, h, k43, 0, 0);
  EXPECT_EQ(p, runs);
  EXPECT_EQ(runs_blur_counted(p.data(), 200, w, h, k43, 0, 0), 2);
  EXPECT_EQ(runs_expanded(p, w, h), raw);
}

TEST(RecursiveBlur, OneRowIsExpandedButNotFiltered) {
  const int w = 30;
  Words raw(w, T);
  for (int x = 10; x < 20; ++x) raw[x] = 0xFF123456u;
  Words p = compressed(raw, w, 1);
  ASSERT_NE(p, raw);
  runs_blur_raw(p.data(), 255, w, 1, k43, 0, 0);
  EXPECT_EQ(p, raw);
}

TEST(RecursiveBlur, StrongestAmountDropsFaintEntries) {
  // Weight 2 on entering a shape from transparency: alpha below 128 becomes transparent.
  Words row = {T, 0x7F102030u};
  blur_rows_alpha(row.data(), 2, 1, 1, 0x102030);
  EXPECT_EQ(row[1], T);
  Words kept = {T, 0x80102030u};
  blur_rows_alpha(kept.data(), 2, 1, 1, 0x102030);
  EXPECT_EQ(kept[1], 0x01102030u);
}

TEST(RecursiveBlur, OneColourShapeKeepsColourAndTailsFade) {
  const int w = 160, h = 140;
  Words p(size_t(w) * h, T);
  for (int y = 50; y < 90; ++y)
    for (int x = 60; x < 100; ++x) p[int64_t(y) * w + x] = 0xFF3366CCu;
  raw_blur(p.data(), 230, w, h, k43, 0, 0);
  for (uint32_t v : p)
    if (v != T) ASSERT_EQ(v & 0xFFFFFF, 0x3366CCu);
  // Along the middle row, alpha falls strictly away from the shape on both sides.
  const uint32_t* row = p.data() + int64_t(70) * w;
  for (int x = 100; x + 1 < w && row[x + 1] != T; ++x) ASSERT_LT(alpha(row[x + 1]), alpha(row[x])) << x;
  for (int x = 59; x > 0 && row[x - 1] != T; --x) ASSERT_LT(alpha(row[x - 1]), alpha(row[x])) << x;
  EXPECT_NE(row[100], T);
  EXPECT_NE(row[59], T);
}

TEST(RecursiveBlur, FirstPixelOnlyChangedByBackwardRun) {
  Words row = {0xFF000000u, 0xFFFFFFFFu};
  Words alone = {0xFF000000u};
  blur_rows(alone.data(), 1, 1, 100);
  EXPECT_EQ(alone[0], 0xFF000000u);
  blur_rows(row.data(), 2, 1, 100);
  EXPECT_NE(row[0], 0xFF000000u);  // moved towards white on the way back
}

TEST(RecursiveBlur, LightCorrectMidpointIsLighter) {
  const int w = 8;
  Words plain = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  Words squared = plain;
  blur_rows(plain.data(), w, 1, 127);
  blur_rows_gamma(squared.data(), w, 1, 127);
  for (int x = 1; x < 7; ++x) EXPECT_GT(squared[x] & 0xFF, plain[x] & 0xFF) << x;
}

TEST(RecursiveBlur, CountedFormsAnswerStoredRows) {
  const int w = 64, h = 40;
  Words raw = blocky_picture(w, h, 12);
  Words p = compressed(raw, w, h);
  int32_t rows = runs_blur_counted(p.data(), 120, w, h, k43, 0, 1);
  ASSERT_EQ(runs_form_error(p, w, h), "");
  Words expected = raw;
  raw_blur(expected.data(), 120, w, h, k43, 0, 1);
  EXPECT_EQ(runs_expanded(p, w, h), expected);
  Words again = expected;
  EXPECT_EQ(rows, compress_runs_counted(again.data(), w, h));
}

// Feathering

TEST(AlphaFeather, WorkedRows) {
  Words one_gap = {T, T, 0xC8010203u, 0xC8010203u, 0xC8010203u, T};
  feather_rows(one_gap.data(), 6, 1, 127);
  EXPECT_EQ(one_gap, (Words{T, T, 0x64010203u, 0x96010203u, 0xAF010203u, T}));
  Words two_gaps = {T, T, 0xC8010203u, 0xC8010203u, 0xC8010203u, T, T};
  feather_rows(two_gaps.data(), 7, 1, 127);
  EXPECT_EQ(two_gaps, (Words{T, T, 0x64010203u, 0x76010203u, 0x57010203u, T, T}));
  Words to_border = {T, 0xFF010203u, 0xFF010203u, 0xFF010203u};
  feather_rows(to_border.data(), 4, 1, 127);
  EXPECT_EQ(to_border, (Words{T, 0x7F010203u, 0xBF010203u, 0xDF010203u}));
  Words faint = {T, 0x7F010203u, 0xFF010203u};
  feather_rows(faint.data(), 3, 1, 1);
  EXPECT_EQ(faint[1], T);
}

TEST(AlphaFeather, OpaqueSquareSoftensInwardsOnly) {
  const int w = 150, h = 130;
  Words p(size_t(w) * h, T);
  for (int y = 30; y < 100; ++y)
    for (int x = 40; x < 110; ++x) p[int64_t(y) * w + x] = 0xFF804020u;
  const Words before = p;
  raw_feather(p.data(), 250, w, h, k43, 0, 0);
  for (size_t i = 0; i < p.size(); ++i) {
    if (before[i] == T) {
      ASSERT_EQ(p[i], T);
      continue;
    }
    ASSERT_LE(alpha(p[i]), alpha(before[i]));
    if (p[i] != T) ASSERT_EQ(p[i] & 0xFFFFFF, 0x804020u);
  }
  const uint32_t* mid = p.data() + int64_t(65) * w;
  EXPECT_LT(alpha(mid[40]), alpha(mid[45]));
  EXPECT_LT(alpha(mid[109]), alpha(mid[104]));
  EXPECT_LT(alpha(mid[41]), alpha(mid[42]));

  Words opaque(size_t(w) * h, 0xFF00FF00u);
  const Words full = opaque;
  raw_feather(opaque.data(), 200, w, h, k43, 0, 0);
  EXPECT_EQ(opaque, full);
}

// Thread counts

using Filter = std::function<void(uint32_t*, int, int)>;

TEST(RecursiveFilters, SameForAnyThreadCount) {
  const int w = 700, h = 300;
  const Words in = blocky_picture(w, h, 21);
  Words one_colour = in;
  for (uint32_t& v : one_colour)
    if (v >> 24) v = (v & 0xFF000000u) | 0x445566u;
  struct Case {
    const char* name;
    const Words& input;
    Filter op;
  } cases[] = {
      {"blur", in, [](uint32_t* p, int w, int h) { raw_blur(p, 200, w, h, k43, 0, 0); }},
      {"blur gamma", in, [](uint32_t* p, int w, int h) { raw_blur_gamma(p, 150, w, h, k43, 0, 2); }},
      {"blur one colour", one_colour, [](uint32_t* p, int w, int h) { raw_blur(p, 250, w, h, k43, 0, 0); }},
      {"feather", in, [](uint32_t* p, int w, int h) { raw_feather(p, 220, w, h, k43, 0, 0); }},
  };
  for (const Case& c : cases) {
    Words one = c.input, many = c.input;
    {
      Threads t(1);
      c.op(one.data(), w, h);
    }
    {
      Threads t(4);
      c.op(many.data(), w, h);
    }
    EXPECT_EQ(one, many) << c.name;
    EXPECT_NE(one, c.input) << c.name;
  }
}

TEST(RecursiveFilters, BandBodiesMatchTheLaunchers) {
  const int w = 300, h = 200;
  const Words in = blocky_picture(w, h, 4);
  Words launched = in, banded = in, feathered = in, feather_banded = in;
  raw_blur(launched.data(), 180, w, h, k43, 2, 0);
  raw_feather(feathered.data(), 180, w, h, k43, 2, 0);
  // The coefficients of amount 180 at level 0: s = 75.
  const int32_t kh = int32_t(((37449LL * 8192 / (65536 - 37449)) * 75 >> 4) / w);
  const int32_t kv = int32_t((75LL << 9) / h);
  BlurBand b{banded.data(), w, h, 2, kh, kv};
  FeatherBand f{feather_banded.data(), w, h, kh, kv};
#pragma omp parallel num_threads(3)
  {
    blur_band(&b);
    feather_band(&f);
  }
  EXPECT_EQ(banded, launched);
  EXPECT_EQ(feather_banded, feathered);
}

}  // namespace
