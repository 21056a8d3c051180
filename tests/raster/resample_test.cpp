// Resampling under a parallelogram map: the worked examples, empty and missing placements,
// clipping, run-coded output and its repeats, and independence from the thread count.
#include <gtest/gtest.h>

#include "raster/resample.h"
#include "tests/raster/picture_fixture.h"

namespace {

Words numbered_source(int w, int h) {
  Words s(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s[y * w + x] = 0xFF000000u | uint32_t(y << 8 | x);
  return s;
}

ResampleRequest request(const Words& src, int sw, int sh, Words& dst, int dw, int dh, int64_t x0, int64_t y0,
                        int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return ResampleRequest{src.data(), dst.data(), sw, sh, dw, dh, x0, y0, x1, y1, x2, y2};
}

constexpr uint32_t kFill = 0xFFEEEEEEu;

uint32_t src_px(int col, int row) { return 0xFF000000u | uint32_t(row << 8 | col); }

TEST(Resample, WholeDestinationCornersSampleEveryPixel) {
  Words src = numbered_source(4, 3), dst(30);
  ResampleRequest r = request(src, 4, 3, dst, 6, 5, 0, 0, 7, 0, 0, 6);
  resample_raw(&r, kFill);
  const int cols[] = {0, 0, 0, 1, 2, 2}, rows[] = {0, 0, 1, 1, 2};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst[y * 6 + x], src_px(cols[x], rows[y])) << x << "," << y;

  Words runs(30, 0xDEADu);
  r.dest = runs.data();
  EXPECT_EQ(resample_runs_counted(&r), 3);
  EXPECT_EQ(runs[0], 2u);
  EXPECT_EQ(runs[1], src_px(0, 0));
  EXPECT_EQ(runs[3], src_px(1, 0));
  EXPECT_EQ(runs[4], 1u);
  EXPECT_EQ(runs[5], src_px(2, 0));
  EXPECT_EQ(runs[6], 0x8000u);
  EXPECT_EQ(runs[18], 0x8000u);
  EXPECT_EQ(runs_form_error(runs, 6, 5), "");
  EXPECT_EQ(runs_expanded(runs, 6, 5), dst);
}

TEST(Resample, Diamond) {
  Words src = numbered_source(4, 4), dst(100);
  ResampleRequest r = request(src, 4, 4, dst, 10, 10, 4, 0, 8, 4, 0, 4);
  resample_raw(&r, kFill);
  auto row_drawn = [&](int y) {
    std::vector<int> xs;
    for (int x = 0; x < 10; ++x)
      if (dst[y * 10 + x] != kFill) xs.push_back(x);
    return xs;
  };
  EXPECT_TRUE(row_drawn(0).empty());
  EXPECT_TRUE(row_drawn(8).empty());
  EXPECT_TRUE(row_drawn(9).empty());
  EXPECT_EQ(row_drawn(1), std::vector<int>{3});
  EXPECT_EQ(dst[13], src_px(0, 1));
  EXPECT_EQ(row_drawn(2), (std::vector<int>{2, 3, 4}));
  for (int x = 2; x <= 4; ++x) EXPECT_EQ(dst[20 + x], src_px(0, 2));
  EXPECT_EQ(row_drawn(4), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(dst[40], src_px(0, 3));
}

TEST(Resample, EmptySourceAndMissesGiveEmptyDestination) {
  Words src = numbered_source(4, 4);
  struct Case {
    int sw, sh;
    int64_t x0, y0, x1, y1, x2, y2;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 5, 0, 0, 5},        // empty source
      {4, 4, -20, 0, -1, 0, -20, 5},   // left
      {4, 4, 12, 0, 30, 0, 12, 5},     // right
      {4, 4, 0, -30, 5, -30, 0, -1},   // above
      {4, 4, 0, 9, 5, 9, 0, 20},       // below
  };
  for (const Case& c : cases) {
    Words dst(9 * 7, 1u);
    ResampleRequest r = request(src, c.sw, c.sh, dst, 9, 7, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2);
    resample_raw(&r, kFill);
    EXPECT_EQ(dst, Words(9 * 7, kFill));
    Words runs(9 * 7, 1u);
    r.dest = runs.data();
    EXPECT_EQ(resample_runs_counted(&r), 1);
    EXPECT_EQ(runs[0], 8u);
    EXPECT_EQ(runs[1], 0x0000FFFFu);
    EXPECT_EQ(runs[9], uint32_t(0x7FFE + 7));
  }
  // All corners on one row: degenerate, every row is fill.
  Words dst(9 * 7, 1u);
  ResampleRequest r = request(src, 4, 4, dst, 9, 7, 1, 3, 6, 3, 2, 3);
  resample_raw(&r, kFill);
  EXPECT_EQ(dst, Words(9 * 7, kFill));
  // Sizes below 1 write nothing.
  Words untouched(4, 7u);
  ResampleRequest z = request(src, 4, 4, untouched, 0, 4, 0, 0, 1, 0, 0, 1);
  resample_raw(&z, kFill);
  EXPECT_EQ(resample_runs_counted(&z), 0);
  EXPECT_EQ(untouched, Words(4, 7u));
}

// A picture placed partly left of the destination shows the pixels that the unclipped
// placement shows at the same places.
TEST(Resample, ClippingLeftMatchesShiftedPlacement) {
  Words src = numbered_source(13, 9);
  const int shift = 37;
  Words wide(size_t(80 + shift) * 40), clipped(80 * 40);
  ResampleRequest a = request(src, 13, 9, wide, 80 + shift, 40, 5, 2, 70, 20, -3, 35);
  resample_raw(&a, kFill);
  ResampleRequest b = request(src, 13, 9, clipped, 80, 40, 5 - shift, 2, 70 - shift, 20, -3 - shift, 35);
  resample_raw(&b, kFill);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x)
      ASSERT_EQ(clipped[y * 80 + x], wide[y * (80 + shift) + x + shift]) << x << "," << y;
}

// Random parallelograms (rotations, flips, shears, zooms) stay inside the source (checked by
// the address sanitizer), give the same raw and run-coded pictures, and do not depend on the
// thread count, across band seams included.
TEST(Resample, RandomPlacementsAgreeAcrossFormsAndThreads) {
  std::mt19937 rng(12);
  for (int i = 0; i < 60; ++i) {
    int sw = 1 + int(rng() % 40), sh = 1 + int(rng() % 40);
    int dw = 64 + int(rng() % 100), dh = 130 + int(rng() % 300);
    Words src = blocky_picture(sw, sh, rng());
    auto coord = [&](int range) { return int64_t(int(rng() % (3 * range)) - range); };
    int64_t x0 = coord(dw), y0 = coord(dh), x1 = coord(dw), y1 = coord(dh), x2 = coord(dw), y2 = coord(dh);
    if (i % 3 == 0) {  // a shape covering most of the destination, with row repeats
      x0 = -3; y0 = -5; x1 = dw + 9; y1 = -5 + int64_t(i % 2); x2 = -3; y2 = dh + 4;
    }
    Words raw1(size_t(dw) * dh), raw8(size_t(dw) * dh), runs1(size_t(dw) * dh), runs8(size_t(dw) * dh);
    int32_t count1, count8;
    {
      ThreadScope one(1);
      ResampleRequest r = request(src, sw, sh, raw1, dw, dh, x0, y0, x1, y1, x2, y2);
      resample_raw(&r, 0x0000FFFFu);
      r.dest = runs1.data();
      count1 = resample_runs_counted(&r);
    }
    {
      ThreadScope many(8);
      ResampleRequest r = request(src, sw, sh, raw8, dw, dh, x0, y0, x1, y1, x2, y2);
      resample_raw(&r, 0x0000FFFFu);
      r.dest = runs8.data();
      count8 = resample_runs_counted(&r);
    }
    ASSERT_EQ(raw1, raw8) << i;
    ASSERT_EQ(runs_form_error(runs1, dw, dh), "") << i;
    ASSERT_EQ(runs_form_error(runs8, dw, dh), "") << i;
    ASSERT_EQ(runs_expanded(runs1, dw, dh), raw1) << i;
    ASSERT_EQ(runs_expanded(runs8, dw, dh), raw1) << i;
    ASSERT_EQ(count1, count8) << i;
    // Rows equal to the row above are repeats, across band seams too.
    Words again = raw1;
    ASSERT_EQ(compress_runs_counted(again.data(), dw, dh), count1) << i;
  }
}

TEST(Resample, WidthOneGivesSingleWordRows) {
  // Source rows 0, 0, 1, 1, 2 in five rows one pixel wide: rows 1 and 3 repeat the row above.
  Words src = numbered_source(3, 3), runs(5, 0u);
  ResampleRequest r = request(src, 3, 3, runs, 1, 5, 0, 0, 2, 0, 0, 6);
  EXPECT_EQ(resample_runs_counted(&r), 3);
  EXPECT_EQ(runs, (Words{src_px(0, 0), 0x8000u, src_px(0, 1), 0x8000u, src_px(0, 2)}));
  expand_runs(runs.data(), 1, 5);
  EXPECT_EQ(runs, (Words{src_px(0, 0), src_px(0, 0), src_px(0, 1), src_px(0, 1), src_px(0, 2)}));
}

}  // namespace

namespace {

// Positions far beyond 19,999 (widths up to the run-coded limit) are crossings like any other.
TEST(Resample, WideDestinations) {
  const int dw = 32768, dh = 4;
  Words src = numbered_source(4, 2), raw(size_t(dw) * dh), runs(size_t(dw) * dh);
  ResampleRequest r = request(src, 4, 2, raw, dw, dh, 25000, 0, 30001, 0, 25000, 4);
  resample_raw(&r, kFill);
  EXPECT_EQ(raw[25000], src_px(0, 0));
  EXPECT_EQ(raw[29999], src_px(3, 0));
  EXPECT_EQ(raw[24999], kFill);
  EXPECT_EQ(raw[30000], kFill);
  r.dest = runs.data();
  resample_runs(&r);
  EXPECT_EQ(runs_form_error(runs, dw, dh), "");
  EXPECT_EQ(runs_expanded(runs, dw, dh)[25000], src_px(0, 0));
  // Wider than one run can hold: the transparent stretches are split into several runs.
  const int wider = 40000;
  Words big(size_t(wider) * 2);
  ResampleRequest far = request(src, 4, 2, big, wider, 2, 39000, 0, 39005, 0, 39000, 1);
  resample_runs(&far);
  Words expanded = runs_expanded(big, wider, 2);
  EXPECT_EQ(expanded[0], 0x0000FFFFu);
  EXPECT_EQ(expanded[38999], 0x0000FFFFu);
  EXPECT_EQ(expanded[39000], src_px(0, 0));
}

}  // namespace
