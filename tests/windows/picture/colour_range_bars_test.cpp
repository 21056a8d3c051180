// The colour range bars: the range end's 255 colours stretched across the bar and repeated down
// it, a transparent end showing the checker of 2-pixel cells.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "windows/picture/colour_range_bars.h"

namespace {

// The resizing runs on the tables the modules that the fixture starts set up.
class ColourRangeBarsTest : public PictureWindowTest {};

TEST_F(ColourRangeBarsTest, TheStripRunsAcrossTheBar) {
  std::vector<uint32_t> strip(kRangeColours);
  for (int32_t i = 0; i < kRangeColours; ++i)
    strip[i] = 0xFF000000u | uint32_t(254 - i) << 16 | uint32_t(i);  // red to blue
  constexpr int32_t W = 40, H = 3;
  std::vector<uint32_t> bar(W * H, 0);
  colour_range_bar(strip.data(), bar.data(), W, H, false);
  EXPECT_GT(bar[0] >> 16 & 0xFF, 240u) << std::hex << bar[0];
  EXPECT_LT(bar[0] & 0xFF, 16u);
  EXPECT_GT(bar[W - 1] & 0xFF, 240u) << std::hex << bar[W - 1];
  EXPECT_LT(bar[W - 1] >> 16 & 0xFF, 16u);
  for (int32_t x = 1; x < W; ++x) EXPECT_GE(bar[x] & 0xFF, bar[x - 1] & 0xFF) << x;
  for (int32_t y = 1; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) EXPECT_EQ(bar[size_t(y) * W + x], bar[x]) << "row " << y;
}

TEST_F(ColourRangeBarsTest, ATransparentEndShowsTheChecker) {
  const std::vector<uint32_t> strip(kRangeColours, 0);
  constexpr int32_t W = 8, H = 4;
  for (const bool linear : {false, true}) {
    std::vector<uint32_t> bar(W * H, 0);
    colour_range_bar(strip.data(), bar.data(), W, H, linear);
    EXPECT_EQ(bar[0], bar[1]) << "cells of two pixels";
    EXPECT_NE(bar[1], bar[2]);
    EXPECT_EQ(bar[0], bar[size_t(W) + 0]);
    EXPECT_NE(bar[0], bar[size_t(2) * W + 0]) << "the next row of cells starts with the other grey";
    for (uint32_t p : bar) EXPECT_EQ(p >> 24, 0xFFu);
  }
}

}  // namespace
