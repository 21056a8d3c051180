// A picture carried into the frame at a place of its own reaches the right edge of that place:
// every column from its left edge up to, not including, its right edge, mirrored or not, and
// nothing beside it.
#include <gtest/gtest.h>

#include <vector>

#include "compositor/layer_plan.h"
#include "image/run_coded_image.h"
#include "tests/support/pixel_words.h"

namespace {

TEST(LayerPlanTransfer, APlacedPictureCoversItsPlaceUpToItsRightEdge) {
  constexpr int32_t kWidth = 10, kHeight = 2, kLeft = 2, kRight = 6;
  const struct {
    const char* what;
    int64_t x0, x1;
  } cases[] = {{"as drawn", kLeft, kRight}, {"mirrored", kRight, kLeft}};
  for (const auto& c : cases) {
    LayerPlan plan{};
    plan.transfer = kTransferResample;
    plan.picture_width = 4;
    plan.picture_height = 2;
    plan.request.x0 = c.x0;
    plan.request.x1 = c.x1;
    plan.request.x2 = c.x0;
    plan.request.y2 = kHeight;
    std::vector<uint32_t> source = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                    0xFF000011, 0xFF000012, 0xFF000013, 0xFF000014};
    compress_runs(source.data(), 4, 2);
    std::vector<uint32_t> frame(size_t(kWidth) * kHeight, 0);
    layer_plan_transfer(plan, source.data(), frame.data(), kWidth, kHeight);
    expand_runs(frame.data(), kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool inside = x >= kLeft && x < kRight;
        EXPECT_EQ(frame[size_t(y) * kWidth + x] != T, inside) << c.what << ": pixel " << x << ", " << y;
      }
  }
}

}  // namespace
