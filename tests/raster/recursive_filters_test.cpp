// Recursive blur and alpha feathering: worked rows of each state rule, the guards of the entry
// forms, the shape of tails and feathered edges, the light-correct midpoint, and results that do
// not depend on the thread count (launcher and OpenMP band bodies alike).
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "raster/alpha_feather.h"
#include "raster/recursive_blur.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/frame_aspects.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

TEST(RecursiveBlur, WorkedRowWithTailAndBackwardRun) {
  // Weight 128: red meets blue, a tail spreads over the transparent end, the backward run
  // blends it all back towards red. In real numbers the pixels come to (alpha, red, blue)
  // (215.2, 211.1, 43.9), (175.3, 127.5, 127.5), (95.6, 127.5, 127.5), (63.8, 127.5, 127.5).
  Words row = {0xFFFF0000u, 0xFF0000FFu, T, T};
  blur_rows(row.data(), 4, 1, 127);
  EXPECT_EQ(row, (Words{0xD7D3002Cu, 0xAF800080u, 0x60800080u, 0x40800080u}));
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

TEST(RecursiveBlur, StrongestAmountKeepsFaintEntriesInItsState) {
  // Weight 2 on entering a shape from transparency: an entry below half a step of alpha is
  // written transparent, one of half a step shows as alpha 1.
  struct Case {
    Words row, expected;
  } cases[] = {
      {{T, 0x3F102030u}, {T, T}},
      {{T, 0x40102030u}, {T, 0x01102030u}},
      // The faint entry still counts: with the opaque pixel after it the row holds 2.5 of
      // alpha and its tail spreads back over the entry and the row's start.
      {{T, 0x3F102030u, 0xFF102030u}, {0x02102030u, 0x02102030u, 0x02102030u}},
  };
  for (Case& c : cases) {
    blur_rows_alpha(c.row.data(), int32_t(c.row.size()), 1, 1, 0x102030);
    EXPECT_EQ(c.row, c.expected);
  }
}

// A 200-pixel opaque disc in the middle of a 552 x 414 picture (4:3), symmetric about the
// point between pixels 275 and 276 across and 206 and 207 down.
Words disc_picture(uint32_t colour) {
  const int w = 552, h = 414;
  Words p(size_t(w) * h, T);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = x + 0.5 - 276, dy = y + 0.5 - 207;
      if (dx * dx + dy * dy <= 100.0 * 100.0) p[int64_t(y) * w + x] = colour;
    }
  return p;
}

// The weights of an amount at level 0 on the 4:3 disc picture: the coefficient of
// s = 255 - amount, at least 1, plus 1.
struct Weights {
  int row, column;
};
Weights level0_weights(uint32_t amount, int w, int h) {
  const int s = int(255 - amount);
  return {std::max<int>(int(((37449LL * 8192 / (65536 - 37449)) * s >> 4) / w), 1) + 1,
          std::max<int>(int((int64_t(s) << 9) / h), 1) + 1};
}

// A two-way line filter on alpha in real numbers: a, the line's first index, its length, the
// stride of its pixels and the share w / 256 of a step.
using RealLine = void (*)(std::vector<double>& a, int64_t first, int n, int64_t stride, double share);

// The picture's alpha in real numbers through a line filter, rows first, then columns.
std::vector<double> filtered_alpha(const Words& picture, int w, int h, Weights weights, RealLine line) {
  std::vector<double> a(picture.size());
  for (size_t i = 0; i < a.size(); ++i) a[i] = alpha(picture[i]);
  for (int y = 0; y < h; ++y) line(a, int64_t(y) * w, w, 1, weights.row / 256.0);
  for (int x = 0; x < w; ++x) line(a, x, h, w, weights.column / 256.0);
  return a;
}

// The two-way exponential filter of the blur: every step moves the running value by w / 256 of
// the way to the pixel.
void exponential_line(std::vector<double>& a, int64_t first, int n, int64_t stride, double share) {
  double v = a[first];
  for (int i = 1; i < n; ++i) a[first + i * stride] = v += (a[first + i * stride] - v) * share;
  for (int i = n - 2; i >= 0; --i) a[first + i * stride] = v += (a[first + i * stride] - v) * share;
}

// The feathering: after transparency the running alpha enters at w / 256 of the pixel's alpha,
// then moves by w / 256 of the way to each pixel above it and drops to any pixel below it;
// transparency stops it, and the backward run starts with the value the forward run ended on.
void feather_line(std::vector<double>& a, int64_t first, int n, int64_t stride, double share) {
  double b = a[first];
  bool active = b != 0;
  auto step = [&](int i) {
    double& A = a[first + i * stride];
    if (A == 0) {
      active = false;
    } else if (!active) {
      A = b = A * share;
      active = true;
    } else if (b >= A) {
      b = A;
    } else {
      A = b += (A - b) * share;
    }
  };
  for (int i = 1; i < n; ++i) step(i);
  active = b != 0;
  for (int i = n - 2; i >= 0; --i) step(i);
}

// Fault: at the strongest amounts (weights 2 to 7) the state of whole bytes stopped rising far
// short of a shape's alpha, and its tails, falling by a step a pixel, were dropped again on the
// way back: a disc shrank to a small blob and at amounts 253 to 255 vanished. Each form now
// spreads it as the exponential filter does: close to the filter in real numbers everywhere,
// symmetric through its centre, with its colour and its mass of alpha kept.
TEST(RecursiveBlur, StrongestAmountsSpreadADiscWithoutLosingIt) {
  const int w = 552, h = 414;
  const Words disc = disc_picture(0xFFE02010u);
  double mass = 0;
  for (uint32_t v : disc) mass += alpha(v);
  struct Form {
    const char* name;
    uint32_t hint;
    bool squared;
  } forms[] = {{"one colour", 0, false}, {"colour", 2, false}, {"light-correct colour", 2, true}};
  for (const Form& form : forms) {
    for (uint32_t amount = 250; amount <= 255; ++amount) {
      SCOPED_TRACE(testing::Message() << form.name << ", amount " << amount);
      Words p = disc;
      (form.squared ? raw_blur_gamma : raw_blur)(p.data(), amount, w, h, k43, form.hint, 0);
      const std::vector<double> expected =
          filtered_alpha(disc, w, h, level0_weights(amount, w, h), exponential_line);
      double kept = 0;
      for (size_t i = 0; i < p.size(); ++i) {
        kept += alpha(p[i]);
        ASSERT_NEAR(alpha(p[i]), expected[i], 3.0) << "pixel " << i % w << "," << i / w;
        if (p[i] != T) ASSERT_EQ(p[i] & 0xFFFFFF, 0xE02010u) << "pixel " << i % w << "," << i / w;
      }
      // What leaves the picture through its edges is gone: the mass is that of the filter.
      double filtered = 0;
      for (double v : expected) filtered += v;
      EXPECT_NEAR(kept / mass, filtered / mass, 0.03);
      EXPECT_GT(kept / mass, 0.6);
      const int64_t centre = int64_t(207) * w + 276;
      EXPECT_NEAR(alpha(p[centre]), expected[centre], 2.0);
      EXPECT_GT(alpha(p[centre]), 40u);
      // Through the centre the profiles are as symmetric as the filter's: the backward run
      // begins where the forward run left the picture's edge, which weighs a little more.
      auto symmetric = [&](int64_t at, int64_t mirror) {
        const double own = double(alpha(p[at])) - alpha(p[mirror]);
        return std::abs(own - (expected[at] - expected[mirror])) <= 2.0;
      };
      for (int d = 0; d < 276; ++d)
        ASSERT_TRUE(symmetric(int64_t(207) * w + 276 + d, int64_t(207) * w + 275 - d)) << "across " << d;
      for (int d = 0; d < 207; ++d)
        ASSERT_TRUE(symmetric(int64_t(207 + d) * w + 276, int64_t(206 - d) * w + 276)) << "down " << d;
    }
  }
}

TEST(RecursiveBlur, OneColourShapeKeepsColourAndTailsFade) {
  const int w = 160, h = 140;
  Words p(size_t(w) * h, T);
  for (int y = 50; y < 90; ++y)
    for (int x = 60; x < 100; ++x) p[int64_t(y) * w + x] = 0xFF3366CCu;
  raw_blur(p.data(), 230, w, h, k43, 0, 0);
  for (uint32_t v : p)
    if (v != T) ASSERT_EQ(v & 0xFFFFFF, 0x3366CCu);
  // Along the middle row, alpha falls away from the shape on both sides, and the tails end
  // before the picture's edges.
  const uint32_t* row = p.data() + int64_t(70) * w;
  int right = 100, left = 59;
  for (; right + 1 < w && row[right + 1] != T; ++right) ASSERT_LE(alpha(row[right + 1]), alpha(row[right])) << right;
  for (; left > 0 && row[left - 1] != T; --left) ASSERT_LE(alpha(row[left - 1]), alpha(row[left])) << left;
  EXPECT_LT(right + 1, w);
  EXPECT_GT(left, 0);
  EXPECT_LT(alpha(row[right]), alpha(row[100]));
  EXPECT_LT(alpha(row[left]), alpha(row[59]));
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
  // Weight 128. With one transparent pixel at the end the backward run comes back active and
  // leaves the forward run's 100, 150, 175; with two it enters again at 87.5 and rises to 118.75.
  // Entering the opaque run that reaches the border gives 127.5.
  Words one_gap = {T, T, 0xC8010203u, 0xC8010203u, 0xC8010203u, T};
  feather_rows(one_gap.data(), 6, 1, 127);
  EXPECT_EQ(one_gap, (Words{T, T, 0x64010203u, 0x96010203u, 0xAF010203u, T}));
  Words two_gaps = {T, T, 0xC8010203u, 0xC8010203u, 0xC8010203u, T, T};
  feather_rows(two_gaps.data(), 7, 1, 127);
  EXPECT_EQ(two_gaps, (Words{T, T, 0x64010203u, 0x77010203u, 0x58010203u, T, T}));
  Words to_border = {T, 0xFF010203u, 0xFF010203u, 0xFF010203u};
  feather_rows(to_border.data(), 4, 1, 127);
  EXPECT_EQ(to_border, (Words{T, 0x80010203u, 0xBF010203u, 0xDF010203u}));
}

TEST(AlphaFeather, StrongestAmountKeepsFaintEntriesInItsState) {
  // Weight 2 on entering a shape from transparency: an entry below half a step of alpha is
  // written transparent, one of half a step shows as alpha 1; the faint entry still counts, so
  // the opaque pixel after it rises from 0.49 to 2.48.
  struct Case {
    Words row, expected;
  } cases[] = {
      {{T, 0x3F010203u}, {T, T}},
      {{T, 0x40010203u}, {T, 0x01010203u}},
      {{T, 0x3F010203u, 0xFF010203u}, {T, T, 0x02010203u}},
  };
  for (Case& c : cases) {
    feather_rows(c.row.data(), int32_t(c.row.size()), 1, 1);
    EXPECT_EQ(c.row, c.expected);
  }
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

// Fault: the feathering's running alpha, kept in whole bytes, stopped rising 256 / w short of a
// pixel's alpha and dropped every entry below 256 / w to transparency, so that at the strongest
// amounts a disc kept only part of what the filter leaves of it and from amount 252 on vanished
// (the column passes entered rows whose alpha was all below 128). It now feathers as the filter
// in real numbers does: close to it everywhere, with its centre and its mass of alpha, inwards
// only and in its own colour.
TEST(AlphaFeather, StrongestAmountsKeepADisc) {
  const int w = 552, h = 414;
  const Words disc = disc_picture(0xFFE02010u);
  for (uint32_t amount = 247; amount <= 255; ++amount) {
    SCOPED_TRACE(testing::Message() << "amount " << amount);
    Words p = disc;
    raw_feather(p.data(), amount, w, h, k43, 0, 0);
    const std::vector<double> expected = filtered_alpha(disc, w, h, level0_weights(amount, w, h), feather_line);
    double kept = 0, filtered = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      kept += alpha(p[i]);
      filtered += expected[i];
      ASSERT_NEAR(alpha(p[i]), expected[i], 2.0) << "pixel " << i % w << "," << i / w;
      ASSERT_LE(alpha(p[i]), alpha(disc[i])) << "pixel " << i % w << "," << i / w;
      if (p[i] != T) ASSERT_EQ(p[i] & 0xFFFFFF, 0xE02010u) << "pixel " << i % w << "," << i / w;
    }
    EXPECT_NEAR(kept / filtered, 1.0, 0.02);
    const int64_t centre = int64_t(207) * w + 276;
    EXPECT_NEAR(alpha(p[centre]), expected[centre], 1.0);
    EXPECT_GT(alpha(p[centre]), 20u);
  }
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
      {"blur strongest", in, [](uint32_t* p, int w, int h) { raw_blur(p, 255, w, h, k43, 0, 0); }},
      {"blur gamma", in, [](uint32_t* p, int w, int h) { raw_blur_gamma(p, 150, w, h, k43, 0, 2); }},
      {"blur one colour", one_colour, [](uint32_t* p, int w, int h) { raw_blur(p, 250, w, h, k43, 0, 0); }},
      {"feather", in, [](uint32_t* p, int w, int h) { raw_feather(p, 220, w, h, k43, 0, 0); }},
      {"feather strongest", in, [](uint32_t* p, int w, int h) { raw_feather(p, 255, w, h, k43, 0, 0); }},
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
