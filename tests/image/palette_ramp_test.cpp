// Palette ramps: end points, grey steps and the even spread of remainders.
#include "image/palette_ramp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> ramp(void (*fill)(uint8_t*, int32_t), int32_t n) {
  std::vector<uint8_t> entries(size_t(n) * 4 + 4, 0xAB);
  fill(entries.data(), n);
  return entries;
}

}  // namespace

TEST(PaletteRamp, GreyEndsAndSteps) {
  auto two = ramp(palette_ramp_grey, 2);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[4], 255);
  EXPECT_EQ(two[5], 255);
  EXPECT_EQ(two[6], 255);
  auto full = ramp(palette_ramp_grey, 256);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(full[4 * i], i);
    ASSERT_EQ(full[4 * i + 1], i);
    ASSERT_EQ(full[4 * i + 2], i);
    ASSERT_EQ(full[4 * i + 3], 0xAB);  // the fourth byte is left alone
  }
  // Over more entries than levels every step is 0 or 1 and the end is still white.
  for (int n : {3, 17, 100, 300, 1000}) {
    auto g = ramp(palette_ramp_grey, n);
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[4 * (n - 1)], 255) << n;
    int total = 255, m = n - 1;
    for (int i = 1; i < n; ++i) {
      int step = g[4 * i] - g[4 * (i - 1)];
      EXPECT_TRUE(step == total / m || step == total / m + 1) << n << " " << i;
    }
  }
}

TEST(PaletteRamp, FillRunsBlackToWhite) {
  auto two = ramp(palette_ramp_fill, 2);
  EXPECT_EQ(two[0] | two[1] | two[2], 0);
  EXPECT_EQ(two[4], 255);
  EXPECT_EQ(two[5], 255);
  EXPECT_EQ(two[6], 255);
  // Larger ramps start black and turn through colours (chroma moves) on the way.
  auto big = ramp(palette_ramp_fill, 256);
  EXPECT_EQ(big[0] | big[1] | big[2], 0);
  bool coloured = false;
  for (int i = 0; i < 256; ++i)
    if (big[4 * i] != big[4 * i + 2]) coloured = true;
  EXPECT_TRUE(coloured);
  EXPECT_EQ(big[3], 0xAB);
}

TEST(PaletteRamp, WarmStartsBlackAndReddens) {
  auto warm = ramp(palette_ramp_warm, 64);
  EXPECT_EQ(warm[0] | warm[1] | warm[2], 0);
  EXPECT_EQ(warm[4 * 63 + 2], 255);  // red reaches its total
  // m = 63: green total 1279 = 4 x 256 + 255 wraps to 255 at the end; blue 4351 to 255.
  EXPECT_EQ(warm[4 * 63 + 1], 1279 % 256);
  EXPECT_EQ(warm[4 * 63 + 0], 4351 % 256);
}

TEST(PaletteRamp, ShortRampsWriteNothing) {
  for (auto fill : {palette_ramp_fill, palette_ramp_warm, palette_ramp_grey}) {
    auto one = ramp(fill, 1);
    EXPECT_EQ(one[0], 0xAB);
  }
}
