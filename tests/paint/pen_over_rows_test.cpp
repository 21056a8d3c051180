// The vector forms of the plain OVER kernel (SSE2, and AVX2 where present) give the words of
// the one-pixel rule, plain and light-correct: a table of edge cases in every lane and in the
// row tail, every canvas opacity against every coverage value for colours of several alphas,
// spans of one coverage value, and random canvases (some opaque) and masks with ragged row
// ends, row skips and mostly empty masks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "paint/paint_rules.h"
#include "paint/pen_over_rows.h"
#include "raster/square_root_table.h"

namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

std::vector<const PenOverRows*> over_forms() {
  std::vector<const PenOverRows*> all{&pen_over_rows_sse2()};
  if (pen_over_rows_avx2()) all.push_back(pen_over_rows_avx2());
  return all;
}

// The one-pixel rule over a job, as the scalar kernel ran it.
void scalar_over(const PenRowJob& job, bool light) {
  const uint8_t* root = sqrt_table();
  const int32_t o1 = paint_rules::opacity_of(job.colour) + 1;
  for (int32_t j = 0; j < job.rows; ++j) {
    uint32_t* p = job.canvas + int64_t(j) * (job.cols + job.skip);
    const uint8_t* m = job.mask + int64_t(j) * (job.cols + job.skip);
    for (int32_t i = 0; i < job.cols; ++i) {
      const int32_t k = (o1 * m[i]) >> 8;
      if (k == 0) continue;
      if (light) paint_rules::over<true>(root, p[i], job.colour, k);
      else paint_rules::over<false>(root, p[i], job.colour, k);
    }
  }
}

// Runs every form and the one-pixel rule over the same canvas and mask and compares the
// whole canvas, skipped words included.
void expect_same_as_rule(const Words& canvas, const Bytes& mask, int64_t first, int32_t cols, int32_t rows,
                         int32_t skip, uint32_t colour) {
  for (bool light : {false, true}) {
    Words expect = canvas;
    PenRowJob job{};
    job.mask = mask.data() + first;
    job.colour = colour;
    job.cols = cols;
    job.rows = rows;
    job.skip = skip;
    job.canvas = expect.data() + first;
    scalar_over(job, light);
    for (const PenOverRows* f : over_forms()) {
      Words got = canvas;
      job.canvas = got.data() + first;
      (light ? f->light : f->plain)(job);
      ASSERT_EQ(got.size(), expect.size());
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expect[i]) << f->name << (light ? " light" : " plain") << std::hex << " colour " << colour
                                     << " pixel " << canvas[i] << std::dec << " coverage " << int(mask[i])
                                     << " at " << i << " of " << cols << " x " << rows << " skip " << skip;
    }
  }
}

TEST(PenOverRows, TableOfCasesInEveryLaneAndTheTail) {
  struct Case {
    uint32_t colour, pixel;
    uint8_t m;
  } cases[] = {
      {0x800000FF, 0xC8FF0000, 255},  // onto alpha 200: alpha 228, w 144
      {0x800000FF, 0x0000FFFF, 255},  // onto the empty word
      {0x800000FF, 0x00000000, 1},    // weight 0: the pixel stays
      {0xFF123456, 0x80ABCDEF, 255},  // full weight puts the colour
      {0xFF123456, 0x01ABCDEF, 254},
      {0xFF123456, 0xFF123456, 200},  // equal channels keep their bytes
      {0xFF123456, 0x80123457, 17},
      {0x01FFFFFF, 0xFF000000, 255},  // the smallest alpha: weight 1
      {0x01FFFFFF, 0xFF000000, 127},  // weight 0
      {0xC0D04020, 0x00FF0102, 128},  // onto a palette reference of strength 255
      {0xC0D04020, 0x00010203, 255},  // strength 1
      {0xC0D04020, 0x00000203, 255},  // strength 0, index bits set
      {0xC0D04020, 0xFFFFFFFF, 255},
      {0xC0D04020, 0x01000000, 255},
      {0xFF000000, 0xFFFFFFFF, 128},
      {0xFFFFFFFF, 0xFF000000, 128},
      {0x02FF00FF, 0x0100FF00, 255},
  };
  constexpr int32_t kCols = 21;  // two blocks of eight (five of four) and a tail
  for (const Case& c : cases)
    for (int32_t at = 0; at < kCols; ++at) {
      Words canvas(kCols, 0xFF204060);
      Bytes mask(kCols, 0);
      canvas[size_t(at)] = c.pixel;
      mask[size_t(at)] = c.m;
      mask[size_t((at + 5) % kCols)] = 90;
      expect_same_as_rule(canvas, mask, 0, kCols, 1, 0, c.colour);
    }
}

// Rows 0 ... 255: direct pixels of that alpha (alpha 0: the empty word or a palette reference
// of strength 0); rows 256 ... 511: palette references of that strength. Column: coverage.
TEST(PenOverRows, EveryOpacityAgainstEveryCoverage) {
  std::mt19937 rng(11);
  Words canvas(256 * 512);
  Bytes mask(canvas.size());
  for (uint32_t row = 0; row < 512; ++row)
    for (uint32_t col = 0; col < 256; ++col) {
      const uint32_t level = row & 255, random = rng();
      uint32_t& p = canvas[row * 256 + col];
      if (row < 256) p = level != 0 ? level << 24 | (random & 0xFFFFFF) : random % 2 ? 0xFFFF : random & 0xFFFF;
      else p = level << 16 | (random & 0xFFFF);
      mask[row * 256 + col] = uint8_t(col);
    }
  for (uint32_t alpha : {1u, 2u, 3u, 127u, 128u, 129u, 192u, 254u, 255u}) {
    const uint32_t colour = alpha << 24 | (rng() & 0xFFFFFF);
    // One direct pixel in four, at random, with the colour's channels.
    Words with_equal = canvas;
    for (uint32_t& p : with_equal)
      if (p >> 24 && rng() % 4 == 0) p = (p & 0xFF000000u) | (colour & 0xFFFFFF);
    expect_same_as_rule(with_equal, mask, 0, 256, 512, 0, colour);
  }
}

// Spans of 32 coverage bytes of one value, whole and with one byte changed at each place, for
// an opaque colour (whose full coverage puts the colour on any pixel), a translucent one, and
// the faintest (whose low coverage weighs 0); over opaque canvases, opaque ones with a pixel of
// another kind now and then, and canvases of every kind.
TEST(PenOverRows, SpansOfOneCoverageValue) {
  std::mt19937 rng(31);
  constexpr int32_t kCols = 75;  // two spans, then blocks and a tail
  auto any_kind = [&rng] {
    const uint32_t kind = rng() % 4, r = rng();
    return kind == 0 ? r & 0xFFFF : kind == 1 ? (r & 0xFFFFFF) | 0x10000 : kind == 2 ? r | 0x1000000 : r | 0xFF000000u;
  };
  for (uint32_t colour : {0xFF123456u, 0xC0D04020u, 0x01FFFFFFu})
    for (int value : {1, 127, 128, 200, 254, 255})
      for (int canvas_kind = 0; canvas_kind < 3; ++canvas_kind)
        for (int32_t changed = -1; changed < 32; ++changed) {
          Words canvas(2 * kCols);
          for (size_t i = 0; i < canvas.size(); ++i)
            canvas[i] = canvas_kind == 2 || (canvas_kind == 1 && i % 13 == 5) ? any_kind() : rng() | 0xFF000000u;
          Bytes mask(canvas.size(), uint8_t(value));
          if (changed >= 0) {
            mask[size_t(changed)] = uint8_t(value ^ 1);
            mask[size_t(kCols + 32 + changed)] = 0;
          }
          expect_same_as_rule(canvas, mask, 0, kCols, 2, 0, colour);
        }
}

TEST(PenOverRows, RandomCanvasesWithRaggedRowsAndMostlyEmptyMasks) {
  std::mt19937 rng(23);
  for (int round = 0; round < 300; ++round) {
    const int32_t cols = 1 + int32_t(rng() % 40), rows = 1 + int32_t(rng() % 6), skip = int32_t(rng() % 9);
    const int64_t first = rng() % 5;
    const size_t size = size_t(first + int64_t(rows) * (cols + skip));
    Words canvas(size);
    Bytes mask(size, 0);
    // One canvas in three opaque, with a few pixels of other kinds.
    const bool opaque = round % 3 == 0;
    for (uint32_t& p : canvas) {
      const uint32_t kind = opaque && rng() % 16 != 0 ? 4 : rng() % 4, r = rng();
      p = kind == 0 ? r & 0xFFFF : kind == 1 ? (r & 0xFFFFFF) | 0x10000 : kind == 4 ? r | 0xFF000000u : r | 0x1000000;
    }
    // Runs of coverage among empty stretches; some runs of 255 and of single values.
    for (size_t i = 0; i < size;) {
      const size_t run = 1 + rng() % 12;
      const uint32_t kind = rng() % 4;
      for (size_t t = i; t < i + run && t < size; ++t)
        mask[t] = kind == 0 ? 255 : kind == 1 ? uint8_t(rng()) : 0;
      i += run + rng() % 20;
    }
    const uint32_t colour = (1 + rng() % 255) << 24 | (rng() & 0xFFFFFF);
    expect_same_as_rule(canvas, mask, first, cols, rows, skip, colour);
  }
}

}  // namespace
