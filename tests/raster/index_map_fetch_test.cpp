// Index-map fetches: the three chains, strengths (uniform and per pixel), positions outside the
// source, the power-of-two fast positions against division, and bands against one thread.
#include "raster/index_map_fetch.h"

#include <gtest/gtest.h>

#include <random>

#include "image/pixel_word.h"
#include "tests/raster/picture_fixture.h"

namespace {

// A source whose word r is 0xFF000000 | r, so a fetched word names its position.
Words numbered(int64_t n) {
  Words s(n);
  for (int64_t i = 0; i < n; ++i) s[i] = 0xFF000000u | uint32_t(i);
  return s;
}

TEST(IndexMap, WholeChainSteps) {
  const Words src = numbered(16);
  Words map = {0x01000001, 0x01000001, kPixelTransparent, 0x01000001, 0x05000000, 0x01000003};
  EXPECT_EQ(indexmap_fetch(src.data(), 16, map.data(), 6), 6u);
  EXPECT_EQ(map, (Words{0xFF000001, 0xFF000002, kPixelTransparent, 0xFF000003, 0xFF000003, 0xFF000006}));
  // A first step of 0 fetches position 0.
  Words first = {0x01000000};
  indexmap_fetch(src.data(), 16, first.data(), 1);
  EXPECT_EQ(first[0], 0xFF000000u);
}

TEST(IndexMap, PositionsOutsideTheSourceGiveTransparent) {
  const Words src = numbered(8);
  Words map = {0x01000007, 0x01000001, 0x01FFFFFF};  // 7, 8 (outside), 7 again (wrapped by 2^24)
  indexmap_fetch(src.data(), 8, map.data(), 3);
  EXPECT_EQ(map, (Words{0xFF000007, kPixelTransparent, 0xFF000007}));
  Words rows = {0x01000005, 0x01000009, 0x80000001, 0x80000001};
  indexmap_fetch_rows(src.data(), 8, rows.data(), 2, 2);
  EXPECT_EQ(rows[0], 0xFF000005u);
  EXPECT_EQ(rows[1], kPixelTransparent);  // 5 + 9 = 14
  // A map taller than the source: the own place of a zero strength lies outside it too.
  Words own = {0x01000000, 0x01000000, 0x01000000, 0x01000000};
  indexmap_fetch_rows_strength(src.data(), 2, own.data(), 2, 2, 0);
  EXPECT_EQ(own, (Words{0xFF000000, 0xFF000001, kPixelTransparent, kPixelTransparent}));
}

TEST(IndexMap, RowChains) {
  const Words src = numbered(64);
  // Kind 1, width 3: row 0 starts with step 4; row 1's first word is unmarked, so it goes on
  // from 4; row 2 starts with step 10 (R = 14).
  Words map = {0x01000004, 0x01000001, 0x01000001,
               kPixelTransparent, 0x01000002, 0x01000001,
               0x0100000A, kPixelTransparent, 0x01000003};
  indexmap_fetch_rows(src.data(), 64, map.data(), 3, 3);
  EXPECT_EQ(map, (Words{0xFF000004, 0xFF000005, 0xFF000006,
                        kPixelTransparent, 0xFF000006, 0xFF000007,
                        0xFF00000E, kPixelTransparent, 0xFF000011}));
  // Kind 2: 0x7FFFFFFF is not marked; 0x80000001 steps by 1.
  Words wide = {0x80000002, 0x7FFFFFFF, 0x80000001, 0x80000001, 0x40000000, 0x80000000};
  indexmap_fetch_rows31(src.data(), 64, wide.data(), 3, 2);
  EXPECT_EQ(wide, (Words{0xFF000002, 0x7FFFFFFF, 0xFF000003, 0xFF000003, 0x40000000, 0xFF000003}));
}

TEST(IndexMap, Strengths) {
  const int w = 4, h = 4;
  const Words src = numbered(w * h);
  // Every word points at position 15 (row 3, column 3) by a first step of 15, then 0 steps.
  Words map(w * h, 0x01000000);
  map[0] = 0x0100000F;
  Words zero = map;
  indexmap_fetch_strength(src.data(), w * h, zero.data(), w, h, 0);
  for (int i = 0; i < w * h; ++i) EXPECT_EQ(zero[i], src[i]) << "strength 0 copies the own place";
  Words half = map;
  indexmap_fetch_strength(src.data(), w * h, half.data(), w, h, 128);
  // (0, 0) pulled halfway toward (3, 3): row 0 + (3 * 128 >> 8) = 1, column 1.
  EXPECT_EQ(half[0], src[1 * w + 1]);
  EXPECT_EQ(half[3 * w + 3], src[15]);
  // Per pixel: alpha 255 exact, 0 own place, 128 halfway.
  Words strengths(w * h, 0xFF000000);
  strengths[1] = 0x00FFFFFF;
  strengths[2] = 0x80000000;
  Words pix = map;
  indexmap_fetch_pixel_strength(src.data(), w * h, pix.data(), strengths.data(), w, h);
  EXPECT_EQ(pix[0], src[15]);
  EXPECT_EQ(pix[1], src[1]);
  EXPECT_EQ(pix[2], src[1 * w + 2]);  // (2, 0) toward (3, 3): column 2 + 0, row 0 + 1
  Words rows = map;
  indexmap_fetch_rows_pixel_strength(src.data(), w * h, rows.data(), strengths.data(), w, h);
  EXPECT_EQ(rows[0], src[15]);
  EXPECT_EQ(rows[1], src[1]);
}

TEST(IndexMap, AbsolutePositions) {
  Words map = {0x01000002, kPixelTransparent, 0x02000003};
  indexmap_absolute(map.data(), 3);
  EXPECT_EQ(map, (Words{0x01000002, kPixelTransparent, 0x02000005}));
  Words rows = {0x80000002, 0x80000001, 0x7FFFFFFF, 0x80000001};
  indexmap_absolute_rows31(rows.data(), 2, 2);
  EXPECT_EQ(rows, (Words{0x80000002, 0x80000003, 0x7FFFFFFF, 0x80000003}));
}

TEST(IndexMap, TableSizes) {
  EXPECT_EQ(log2_of_table_size(256), 8);
  EXPECT_EQ(log2_of_table_size(4096), 12);
  EXPECT_EQ(log2_of_table_size(768), 0);
  EXPECT_EQ(log2_of_table_size(128), 0);
}

// Random maps of every kind and strength form: the power-of-two width (shifts) and bands of
// many threads give what one thread gives.
TEST(IndexMap, BandsAndFastPositionsMatchOneThread) {
  for (int width : {256, 300}) {
    const int height = 520;
    const int64_t n = int64_t(width) * height;
    std::mt19937 rng(width);
    const Words src = numbered(n);
    Words map(n), strengths(n);
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t r = rng();
      map[i] = r % 5 == 0 ? kPixelTransparent : (0x80000000u | (r % 3));
      strengths[i] = rng();
    }
    auto run = [&](int threads) {
      ThreadScope scope(threads);
      std::vector<Words> out;
      for (int form = 0; form < 3; ++form) {
        Words a = map, b = map;
        for (auto& w : a) w = w == kPixelTransparent ? w : (0x01000000u | (w & 3));
        if (form == 0) {
          indexmap_fetch_rows(src.data(), n, a.data(), width, height);
          indexmap_fetch_rows31(src.data(), n, b.data(), width, height);
        } else if (form == 1) {
          indexmap_fetch_rows_strength(src.data(), n, a.data(), width, height, 77);
          indexmap_fetch_rows31_strength(src.data(), n, b.data(), width, height, 200);
        } else {
          indexmap_fetch_rows_pixel_strength(src.data(), n, a.data(), strengths.data(), width, height);
          indexmap_fetch_rows31_pixel_strength(src.data(), n, b.data(), strengths.data(), width, height);
        }
        out.push_back(a);
        out.push_back(b);
      }
      return out;
    };
    EXPECT_EQ(run(1), run(4)) << width;
  }
}

}  // namespace
