// Resizing: the choice of road, the step-table roads for raw and run-coded pictures (which
// agree with each other), and the area reductions.
#include <gtest/gtest.h>

#include "raster/resample.h"
#include "raster/resize.h"
#include "raster/square_root_table.h"
#include "tests/raster/picture_fixture.h"

namespace {

Words numbered(int w, int h) {
  Words s(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) s[i] = 0xFF000000u | uint32_t(i);
  return s;
}

TEST(Resize, ReducingTenToFourTakesStepPositions) {
  Words src = numbered(10, 1), dst(4);
  image_resize(src.data(), dst.data(), 10, 1, 4, 1);
  EXPECT_EQ(dst, (Words{src[0], src[2], src[5], src[7]}));
}

TEST(Resize, SameSizeCopiesWordForWord) {
  Words src = blocky_picture(37, 11, 4), dst(37 * 11);
  image_resize(src.data(), dst.data(), 37, 11, 37, 11);
  EXPECT_EQ(dst, src);
}

TEST(Resize, EmptySourceGivesTransparentDestination) {
  Words dst(6 * 4, 1u);
  image_resize(nullptr, dst.data(), 0, 0, 6, 4);
  EXPECT_EQ(dst, Words(24, 0x0000FFFFu));
  Words runs(6 * 4, 1u);
  resize_runs(nullptr, runs.data(), 0, 0, 6, 4);
  EXPECT_EQ(runs[0], 5u);
  EXPECT_EQ(runs[1], 0x0000FFFFu);
  EXPECT_EQ(runs[6], uint32_t(0x7FFE + 4));
  Words untouched(4, 9u);
  image_resize(untouched.data(), untouched.data(), 2, 2, 0, 3);
  EXPECT_EQ(untouched, Words(4, 9u));
}

TEST(Resize, RunDoublesToOneRun) {
  Words src = {99, 0xFF112233u};
  src.resize(100, 0u);
  Words dst(200, 0u);
  resize_runs(src.data(), dst.data(), 100, 1, 200, 1);
  EXPECT_EQ(dst[0], 199u);
  EXPECT_EQ(dst[1], 0xFF112233u);
}

// Step tables and the resampler's road give the pictures the raw and run-coded forms agree on;
// the run-coded road never expands its source and keeps runs and repeats.
TEST(Resize, RawAndRunCodedRoadsAgree) {
  const int sizes[][4] = {{40, 30, 80, 90}, {40, 30, 13, 7}, {40, 30, 40, 75}, {40, 30, 40, 12}, {90, 5, 31, 5},
                          {7, 3, 1000, 4}, {255, 2, 1, 9}, {256, 2, 1, 9}, {3, 40, 3, 1000}, {9000, 2, 40, 3}};
  for (auto [sw, sh, dw, dh] : sizes) {
    Words src = blocky_picture(sw, sh, uint32_t(sw * 7 + dh));
    Words raw_out(size_t(dw) * dh);
    image_resize(src.data(), raw_out.data(), sw, sh, dw, dh);
    Words runs_src = compressed(src, sw, sh);
    Words keep = runs_src;
    Words runs_out(size_t(dw) * dh, 0xABCDu);
    resize_runs(runs_src.data(), runs_out.data(), sw, sh, dw, dh);
    ASSERT_EQ(runs_form_error(runs_out, dw, dh), "") << sw << "x" << sh << " to " << dw << "x" << dh;
    ASSERT_EQ(runs_expanded(runs_out, dw, dh), raw_out) << sw << "x" << sh << " to " << dw << "x" << dh;
    bool resampled = std::min(sw, dw) * 255 < std::max(sw, dw) || std::min(sw, dw) > 8190;
    if (!resampled) EXPECT_EQ(runs_src, keep) << "the step-table road leaves its source";
    else EXPECT_EQ(runs_src, src) << "the resampler's road leaves its source expanded";
  }
}

TEST(Resize, RoadsChosenByWidthsOnly) {
  // The two roads spread rows differently (3 rows to 4: the step tables give source rows
  // 0, 1, 1, 2, the resampler 0, 0, 1, 1), which shows the road taken: 255 to 1 still uses the
  // step tables, 256 to 1 the resampler.
  for (int sw : {255, 256}) {
    Words src = numbered(sw, 3), dst(4);
    image_resize(src.data(), dst.data(), sw, 3, 1, 4);
    const int want[2][4] = {{0, 1, 1, 2}, {0, 0, 1, 1}};
    for (int y = 0; y < 4; ++y) EXPECT_EQ(dst[y], src[want[sw - 255][y] * sw]) << sw << " row " << y;
  }
  // A height ratio of 1,000 to 1 keeps the step tables; a source row's copies are one repeat.
  Words src = compressed(numbered(300, 10), 300, 10), dst(size_t(300) * 10000);
  resize_runs(src.data(), dst.data(), 300, 10, 300, 10000);
  EXPECT_EQ(dst[300], uint32_t(0x7FFF + 999));
  EXPECT_EQ(runs_form_error(dst, 300, 10000), "");
}

TEST(Resize, SampledFormsUseTheResampler) {
  Words src = blocky_picture(30, 20, 8), a(45 * 17), b(45 * 17);
  image_resize_sampled(src.data(), a.data(), 30, 20, 45, 17);
  ResampleRequest r{src.data(), b.data(), 30, 20, 45, 17, 0, 0, 46, 0, 0, 18};
  resample_raw(&r, 0x0000FFFFu);
  EXPECT_EQ(a, b);
  Words rs = compressed(src, 30, 20), c(45 * 17);
  resize_runs_sampled(rs.data(), c.data(), 30, 20, 45, 17);
  EXPECT_EQ(runs_expanded(c, 45, 17), a);
}

TEST(Stretch, AveragesInSquaredLightByArea) {
  // Two source pixels per destination pixel: 0 and 255 average in squared light.
  Words row = {0xFF000000u, 0xFFFFFFFFu, 0xFF101010u, 0xFF101010u};
  stretch_rows(row.data(), 4, 1, 2);
  EXPECT_EQ(row[0], 0xFFB4B4B4u);  // T[65025 / 2]
  EXPECT_EQ(row[1], 0xFF101010u);
  // Transparent words count by weight only: one opaque pixel and one transparent give alpha 127.
  Words half = {0xFF204060u, 0x0000FFFFu};
  stretch_rows(half.data(), 2, 1, 1);
  EXPECT_EQ(half[0], 0x7F204060u);
  Words clear = {0x0000FFFFu, 0x0000FFFFu, 0x0000FFFFu};
  stretch_rows(clear.data(), 3, 1, 1);
  EXPECT_EQ(clear[0], 0x0000FFFFu);
  // A palette reference meeting a colour: the first pixel breaking the state, unchanged.
  Words mixed = {0xFF102030u, 0x00FF0305u, 0xFF102030u};
  stretch_rows(mixed.data(), 3, 1, 1);
  EXPECT_EQ(mixed[0], 0x00FF0305u);
  // References of one colour average their strength.
  Words refs = {0x00FF0305u, 0x00410305u};
  stretch_rows(refs.data(), 2, 1, 1);
  EXPECT_EQ(refs[0], 0x00A00305u);
}

TEST(Stretch, WeightsFollowTheArea) {
  // 10 pixels into 4: every destination pixel covers 2.5 source pixels of alpha 255 and one grey.
  Words row(10, 0xFF808080u);
  stretch_rows(row.data(), 10, 1, 4);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(row[j], 0xFF808080u) << j;
  // Columns: rows packed to the new height; a two-row picture of equal pixels stays the same.
  Words pic(size_t(3) * 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 3; ++x) pic[y * 3 + x] = 0xFF000000u | uint32_t(x * 40 + 10);
  stretch_columns(pic.data(), 3, 10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pic[y * 3 + x], 0xFF000000u | uint32_t(x * 40 + 10));
  // A long bright opaque row does not overflow the sums.
  Words wide(40000, 0xFFFFFFFFu);
  stretch_rows(wide.data(), 40000, 1, 1);
  EXPECT_EQ(wide[0], 0xFFFFFFFFu);
}

TEST(Stretch, AreaOfEachSourcePixel) {
  // 10 into 4: destination 0 takes pixels 0, 1 and half of 2 (weights 32, 32, 16).
  Words row(10, 0x0000FFFFu);
  row[0] = 0xFFFFFFFFu;
  row[2] = 0xFFFFFFFFu;
  stretch_rows(row.data(), 10, 1, 4);
  // Alpha (255 * 48) / 80 = 153.
  EXPECT_EQ(row[0] >> 24, 153u);
  EXPECT_EQ(row[1] >> 24, 0x33u);  // half of pixel 2: (255 * 16) / 80 = 51
}

}  // namespace
