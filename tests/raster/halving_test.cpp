// Halving: the pair rules, raw and run-coded forms agreeing, run and repeat structure kept.
#include <gtest/gtest.h>

#include "raster/halving.h"
#include "tests/raster/picture_fixture.h"

namespace {

using RowHalver = void (*)(uint32_t*, int64_t);
using PictureHalver = void (*)(uint32_t*, int32_t, int32_t);

uint32_t pair_by(RowHalver f, uint32_t a, uint32_t b) {
  Words w = {a, b};
  f(w.data(), 1);
  return w[0];
}

TEST(Halving, PairRules) {
  EXPECT_EQ(pair_by(row_halve_opaque, 0xFFFF0000u, 0xFF0000FFu), 0xFF7F007Fu);
  EXPECT_EQ(pair_by(row_halve_alpha, 0xFF123456u, 0x0000FFFFu), 0x80123456u);
  EXPECT_EQ(pair_by(row_halve_alpha, 0x0000FFFFu, 0xFF123456u), 0x80123456u);
  EXPECT_EQ(pair_by(row_halve_alpha, 0x0000FFFFu, 0x0000FFFFu), 0x0000FFFFu);
  EXPECT_EQ(pair_by(row_halve_alpha, 0x0000FFFFu, 0x00FF0102u), 0x0000FFFFu);
  EXPECT_EQ(pair_by(row_halve_alpha, 0xC8102030u, 0xC8405060u) >> 24, 200u);
  EXPECT_EQ(pair_by(row_halve_alpha, 0xFF102030u, 0x37405060u) >> 24, 155u);
  EXPECT_EQ(pair_by(row_halve_alpha_gamma, 0xFF102030u, 0x37405060u) >> 24, 155u);
  EXPECT_EQ(pair_by(row_halve_alpha_gamma, 0xFF000000u, 0x0000FFFFu), 0x80000000u);
  // Light-correct opaque: 0 and 255 give T[65025 / 2], the alpha byte of the output place kept.
  EXPECT_EQ(pair_by(row_halve_opaque_gamma, 0xFF000000u, 0xFFFFFFFFu), 0xFFB4B4B4u);
  // A transparent word at the output place does not turn the result into a palette reference.
  EXPECT_EQ(pair_by(row_halve_opaque_gamma, 0x0000FFFFu, 0xFF000000u) >> 24, 255u);
}

struct Forms {
  const char* name;
  PictureHalver runs;
  RowHalver raw_row;          // raw width halving over a whole picture
  PictureHalver raw_rows;     // raw height halving
  bool width;
};

// Raw and run-coded forms give the same pixels (with alpha: the run-coded width halvers weight
// differently, so they are compared on opaque pictures and on pairs of equal alpha).
TEST(Halving, RunCodedEqualsRaw) {
  const Forms forms[] = {
      {"width", runs_halve_width, row_halve_opaque, nullptr, true},
      {"width_gamma", runs_halve_width_gamma, nullptr, nullptr, true},
      {"height", runs_halve_height, nullptr, rows_halve_opaque, false},
      {"height_gamma", runs_halve_height_gamma, nullptr, nullptr, false},
      {"height_alpha", runs_halve_height_alpha, nullptr, rows_halve_alpha, false},
      {"height_alpha_gamma", runs_halve_height_alpha_gamma, nullptr, rows_halve_alpha_gamma, false},
  };
  const int sizes[][2] = {{1, 1}, {2, 3}, {9, 8}, {50, 31}, {131, 70}};
  for (const Forms& f : forms) {
    for (auto [w, h] : sizes) {
      for (uint32_t seed = 1; seed <= 5; ++seed) {
        const int iw = f.width ? 2 * w : w, ih = f.width ? h : 2 * h;
        bool alpha = f.runs == runs_halve_height_alpha || f.runs == runs_halve_height_alpha_gamma;
        Words raw = blocky_picture(iw, ih, seed * 13 + w, alpha);
        Words expected = raw;
        if (f.raw_row) {
          f.raw_row(expected.data(), int64_t(w) * h);
        } else if (f.raw_rows) {
          f.raw_rows(expected.data(), w, h);
        } else {
          // The light-correct run-coded forms: opaque pairs, compared against the raw
          // light-correct forms on an opaque picture.
          if (f.width) row_halve_opaque_gamma(expected.data(), int64_t(w) * h);
          else rows_halve_gamma(expected.data(), w, h);
        }
        expected.resize(size_t(w) * h);
        Words runs = iw > 1 ? compressed(raw, iw, ih) : raw;
        f.runs(runs.data(), w, h);
        runs.resize(size_t(w) * h);
        ASSERT_EQ(runs_form_error(runs, w, h), "") << f.name << " " << w << "x" << h;
        // Run-coded pairs of one run keep the pixel as it is; raw opaque pairs turn it opaque:
        // equal for opaque inputs.
        ASSERT_EQ(runs_expanded(runs, w, h), expected) << f.name << " " << w << "x" << h << " seed " << seed;
      }
    }
  }
}

TEST(Halving, RunCodedWidthAlphaWeighting) {
  // Alphas 64 and 192: the raw rule weights the second by e = 192 * 128 / 128 = 192, the
  // run-coded rule the first by t = 64 * 128 / 128 + 1 = 65, so they round differently.
  Words row = {2, 0x40102030u, 0u, 0xC0405060u};  // a run of 3 of the first pixel, then the second
  Words raw = {0x40102030u, 0xC0405060u};
  row_halve_alpha(raw.data(), 1);
  EXPECT_EQ(raw[0], 0x80344454u);
  runs_halve_width_alpha(row.data(), 2, 1);
  EXPECT_EQ(row[0], 0x40102030u);  // the first pair lies inside the run
  EXPECT_EQ(row[1], 0x80334353u);
  // Second alpha 1 makes the run-coded weight 257; the channels stay bytes.
  Words edge = {0xFE000000u, 0x01FFFFFFu};
  runs_halve_width_alpha(edge.data(), 1, 1);
  EXPECT_EQ(edge[0], 0x7F000000u);
}

TEST(Halving, StructureKept) {
  // One transparent run per row stays so, repeats included.
  const int w = 8, h = 6;
  Words pic(size_t(2 * w) * h);
  runs_put_uniform(pic.data(), 0x0000FFFFu, 2 * w, h);
  runs_halve_width(pic.data(), w, h);
  EXPECT_EQ(pic[0], uint32_t(w - 1));
  EXPECT_EQ(pic[1], 0x0000FFFFu);
  EXPECT_EQ(pic[w], uint32_t(0x7FFE + h));
  // Six rows all repeating row 0 halve to row 0 and a repeat of 2 rows.
  Words tall(size_t(5) * 6);
  runs_put_uniform(tall.data(), 0xFF336699u, 5, 6);
  runs_halve_height(tall.data(), 5, 3);
  EXPECT_EQ(tall[0], 4u);
  EXPECT_EQ(tall[1], 0xFF336699u);
  EXPECT_EQ(tall[5], 0x8001u);
  // Width halving keeps a repeat: input rows 3 to 9 repeating row 2.
  Words rep(size_t(8) * 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 8; ++x) rep[y * 8 + x] = 0xFF000000u | uint32_t((y < 3 ? y : 2) * 8 + x / 2);
  rep = compressed(rep, 8, 10);
  runs_halve_width(rep.data(), 4, 10);
  EXPECT_EQ(rep[3 * 4], uint32_t(0x7FFF + 7));
  // A one-pixel-wide picture stays raw through the alpha height halver.
  Words thin = {0xFF000000u, 0x0000FFFFu, 0xFF102030u, 0xFF102030u};
  runs_halve_height_alpha(thin.data(), 1, 2);
  EXPECT_EQ(thin[0], 0x80000000u);
  EXPECT_EQ(thin[1], 0xFF102030u);
}

}  // namespace
