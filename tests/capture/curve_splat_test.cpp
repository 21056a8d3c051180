// The curve splat: without splines every curve is the pixel itself, so a picture splats onto
// its own cells and resolves to itself (alpha through the weight scaling); sampling every
// second pixel leaves the others empty; a zero weight resolves to the transparent word.
#include <gtest/gtest.h>

#include <vector>

#include "capture/curve_splat.h"
#include "paint/spline_items.h"

namespace {

TEST(CurveSplat, WithoutSplinesAPictureResolvesToItself) {
  const int32_t w = 6, h = 4;
  std::vector<uint32_t> picture(size_t(w) * h, 0xFFFF);
  picture[7] = 0xFF102030;
  picture[13] = 0x40A0B0C0;
  SplineList none{};
  std::vector<uint32_t> cells(size_t(w) * h * 4, 7), out(size_t(w) * h);
  curve_splat_accumulate(picture.data(), cells.data(), &none, w, h, -1);
  EXPECT_EQ(cells[7 * 4], 255u * 256);  // weight: alpha x 256 over a length of 1
  accumulator_resolve(cells.data(), out.data(), int64_t(w) * h, 0);
  EXPECT_EQ(out[7], 0xFF102030u);       // 65280 >> 8 = 255
  EXPECT_EQ(out[13], 0x40A0B0C0u);
  EXPECT_EQ(out[0], 0xFFFFu);
  // Every second pixel only: (1, 1) is not sampled, (2, 2) is.
  picture[size_t(2) * w + 2] = 0xFF0000FF;
  curve_splat_accumulate(picture.data(), cells.data(), &none, w, h, 1);
  accumulator_resolve(cells.data(), out.data(), int64_t(w) * h, 1);
  EXPECT_EQ(out[7], 0xFFFFu);
  EXPECT_EQ(out[size_t(2) * w + 2], 0xFF0000FFu);  // the weight 65280 >> 6, held to 255
}

}  // namespace
