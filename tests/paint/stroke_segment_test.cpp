// Stroke segments: interpolation, the whole-pixel and sub-pixel walkers, clipping, the direction
// seed, and strokes of every pen shape.
#include "paint/stroke_segment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "paint/pen_kernels.h"
#include "tests/paint/pen_shapes.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<int32_t> interpolate(int32_t a, int32_t b, int32_t n) {
  PenInterpolation q;
  q.start(a, b, n);
  std::vector<int32_t> out = {q.value};
  for (int32_t i = 0; i < n; ++i) {
    q.advance();
    out.push_back(q.value);
  }
  return out;
}

class StrokeSegment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&pen_kernel_state(), 0, sizeof(PenKernelState));
    pen_footprint_reset(false);
  }
};

TEST(PenInterpolation, EndsExactlyOnTheTarget) {
  EXPECT_EQ(interpolate(0, 3, 4), (std::vector<int32_t>{0, 1, 1, 2, 3}));
  EXPECT_EQ(interpolate(4, 12, 4), (std::vector<int32_t>{4, 6, 8, 10, 12}));
  EXPECT_EQ(interpolate(255, 0, 3), (std::vector<int32_t>{255, 170, 85, 0}));
  for (int32_t n : {1, 2, 7, 100})
    for (int32_t a : {0, 3, 250})
      for (int32_t b : {0, 17, 255, 1000}) EXPECT_EQ(interpolate(a, b, n).back(), b) << a << ">" << b << "/" << n;
  EXPECT_EQ(interpolate(5, 9, 0), (std::vector<int32_t>{5}));
}

// The pixels a one-pixel square pen marks along a segment.
std::vector<std::pair<int, int>> marked(const StrokeElement& seg, int32_t flags, int w = 12, int h = 8) {
  Bytes mask(size_t(w * h), 0);
  pen_segment_draw(mask.data(), Rect{0, 0, w, h}, seg, w, 0, 0, 0, 0, 255, 255, flags);
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (mask[y * w + x]) out.emplace_back(x, y);
  return out;
}

TEST_F(StrokeSegment, PointsOfTheWholePixelWalk) {
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(marked({0, 0, 5, 0}, kSquare), (P{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  EXPECT_EQ(marked({0, 0, 5, 0}, kSquare | kStrokeSkipFirst), (P{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
  EXPECT_EQ(marked({0, 0, 4, 2}, kSquare), (P{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
  EXPECT_EQ(marked({3, 5, 3, 1}, kSquare), (P{{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}}));
  EXPECT_EQ(marked({2, 2, 2, 2}, kSquare), (P{{2, 2}}));
  EXPECT_EQ(marked({2, 2, 2, 2}, kSquare | kStrokeSkipFirst), P{});
}

TEST_F(StrokeSegment, SizeAndValueFollowTheSegment) {
  // A square pen growing from 1 to 9 pixels while its value falls from 250 to 10.
  const int w = 60, h = 30;
  Bytes mask(w * h, 0);
  pen_segment_draw(mask.data(), Rect{0, 0, w, h}, {10, 15, 40, 15}, w, 0, 0, 32, 32, 250, 10, kSquare);
  EXPECT_EQ(mask[15 * w + 10], 250);
  EXPECT_EQ(mask[15 * w + 9], 0);    // the first stamp is one pixel
  EXPECT_EQ(mask[19 * w + 40], 10);  // the last is nine: rows 11 ... 19
  EXPECT_EQ(mask[20 * w + 40], 0);
}

TEST_F(StrokeSegment, ClipIsNeverCrossed) {
  const int w = 40, h = 40;
  Bytes mask(w * h, 0);
  const Rect clip{10, 12, 30, 25};
  pen_segment_draw(mask.data(), clip, {0, 0, 39, 39}, w, 40, 40, 40, 40, 255, 255, kSquare);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= clip.x1 && x < clip.x2 && y >= clip.y1 && y < clip.y2;
      if (!inside) ASSERT_EQ(mask[y * w + x], 0) << x << "," << y;
    }
  EXPECT_EQ(mask[20 * w + 20], 255);
}

TEST_F(StrokeSegment, SegmentOutsideTheClipBuildsNoFootprint) {
  const uint8_t* held = pen_footprint_build(8, 8, 200, kSquare);  // 3 x 3
  const int w = 40, h = 40;
  Bytes mask(w * h, 0);
  pen_segment_draw(mask.data(), Rect{0, 0, 10, 10}, {20, 20, 35, 30}, w, 40, 40, 40, 40, 255, 255, kSquare);
  EXPECT_EQ(mask, Bytes(w * h, 0));
  // The 3 x 3 footprint is still the one in hand: its shifted copy is 4 x 4.
  const uint8_t* copy = pen_footprint_shift(held, 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[2], 200);
  EXPECT_EQ(copy[3], 0);
  EXPECT_EQ(copy[12], 0);
}

TEST_F(StrokeSegment, StopsWhenNoFootprintCanBeHad) {
  pen_footprint_reset(true);
  const int w = 100, h = 100;
  Bytes mask(w * h, 0);
  pen_segment_draw(mask.data(), Rect{0, 0, w, h}, {50, 50, 60, 50}, w, 300, 300, 300, 300, 255, 255, kSquare);
  EXPECT_EQ(mask, Bytes(w * h, 0));
  pen_footprint_reset(false);
}

// Stamps of a PENCIL of value 1: inside its disc every stamp adds 1, so the centre pixel counts
// the stamps that cover it.
int stamps_over_centre(int32_t w0, int32_t w1, StrokeElement seg) {
  const int w = 200, h = 200;
  Bytes mask(w * h, 0);
  pen_segment_draw_smooth(mask.data(), Rect{0, 0, w, h}, seg, w, w0, w0, w1, w1, 1, 1, kPencil);
  return mask[100 * w + 102];
}

TEST_F(StrokeSegment, SmoothWalkStepsInHalfPixelsAndLargePensPerPixel) {
  const StrokeElement seg{100, 100, 104, 100, 0, 0, 0, 0};  // 9 half-pixel points
  EXPECT_EQ(stamps_over_centre(252, 252, seg), 9);
  EXPECT_EQ(stamps_over_centre(260, 260, seg), 5);
  EXPECT_EQ(stamps_over_centre(252, 260, seg), 7);  // 252 ... 255 small, then 256, 258, 260
}

TEST_F(StrokeSegment, SmoothPointWithFractionsDrawsOneStampAtTheStart) {
  const int w = 30, h = 30;
  Bytes one(w * h, 0), two(w * h, 0);
  pen_segment_draw_smooth(one.data(), Rect{0, 0, w, h}, {10, 10, 10, 10, 0, 0, 200, 200}, w, 20, 20, 20, 20, 255,
                          255, kSmooth);
  pen_segment_draw_smooth(two.data(), Rect{0, 0, w, h}, {10, 10, 10, 10, 0, 0, 0, 0}, w, 20, 20, 20, 20, 255, 255,
                          kSmooth);
  EXPECT_EQ(one, two);
  EXPECT_NE(one, Bytes(w * h, 0));
}

TEST_F(StrokeSegment, SubPixelPositionMovesTheStamp) {
  const int w = 30, h = 30;
  Bytes left(w * h, 0), right(w * h, 0);
  pen_segment_draw_smooth(left.data(), Rect{0, 0, w, h}, {12, 12, 12, 12, 0, 0, 0, 0}, w, 24, 24, 24, 24, 255, 255,
                          kSmooth);
  pen_segment_draw_smooth(right.data(), Rect{0, 0, w, h}, {12, 12, 12, 12, 128, 0, 0, 0}, w, 24, 24, 24, 24, 255,
                          255, kSmooth);
  int sum_left = 0, sum_right = 0, moment_left = 0, moment_right = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      sum_left += left[y * w + x];
      sum_right += right[y * w + x];
      moment_left += x * left[y * w + x];
      moment_right += x * right[y * w + x];
    }
  // Half a pixel to the right: the centre of mass moves by about 0.5.
  const double shift = double(moment_right) / sum_right - double(moment_left) / sum_left;
  EXPECT_NEAR(shift, 0.5, 0.1);
}

TEST_F(StrokeSegment, DirectionSeed) {
  PenKernelState& st = pen_kernel_state();
  pen_direction_seed(nullptr, kSquare);
  EXPECT_EQ(st.dir_x, kPenNoDirection);
  EXPECT_EQ(st.dab_countdown, 0u);
  StrokeElement seg{10, 20, 30, 25};
  pen_direction_seed(&seg, kGradient);
  EXPECT_EQ(st.dir_x, 32);
  EXPECT_EQ(st.dir_y, 5 * 32 / 20);
  EXPECT_EQ(st.prev_cx, 10);
  EXPECT_EQ(st.prev_cy, 20);
  seg = {0, 0, -3, -9};
  pen_direction_seed(&seg, kSponge);
  EXPECT_EQ(st.dir_y, -32);
  EXPECT_EQ(st.dir_x, -3 * 32 / 9);
  // A short segment keeps a direction in hand; without one it only places the centre.
  seg = {50, 50, 51, 52};
  pen_direction_seed(&seg, kBranch);
  EXPECT_EQ(st.prev_cx, 0);
  st.dir_x = kPenNoDirection;
  pen_direction_seed(&seg, kBranch);
  EXPECT_EQ(st.prev_cx, 50);
  EXPECT_EQ(st.dir_x, kPenNoDirection);
  // Other shapes leave the state alone.
  seg = {0, 0, 100, 0};
  pen_direction_seed(&seg, kSquare);
  EXPECT_EQ(st.prev_cx, 50);
}

// Every shape stamps the mask along a stroke, and never outside the clip; the mask is exactly
// the canvas, so any stray write is caught by the address sanitizer. Strokes repeat exactly for
// the same stream. (Small pens of some textures sample only a footprint corner, which is 0.)
TEST_F(StrokeSegment, EveryShapeStampsAStroke) {
  const int w = 90, h = 70;
  const Rect clip{5, 4, 85, 66};
  const StrokeElement strokes[] = {{-10, 10, 40, 35}, {40, 35, 95, 30}, {60, 75, 20, 50}};
  for (int32_t shape = 0; shape < 32; ++shape)
    for (int32_t size : {2, 20, 72, 300}) {
      Bytes runs[2];
      for (Bytes& mask : runs) {
        mask.assign(w * h, 0);
        std::memset(&pen_kernel_state(), 0, sizeof(PenKernelState));
        pen_direction_seed(nullptr, shape);
        int32_t flags = shape;
        for (const StrokeElement& seg : strokes) {
          pen_direction_seed(&seg, shape);
          pen_segment_draw_smooth(mask.data(), clip, seg, w, size, size, size + 8, size / 2, 255, 180, flags);
          flags |= kStrokeSkipFirst;
        }
      }
      EXPECT_EQ(runs[0], runs[1]) << "shape " << shape << " size " << size;
      int touched = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool inside = x >= clip.x1 && x < clip.x2 && y >= clip.y1 && y < clip.y2;
          if (!inside) ASSERT_EQ(runs[0][y * w + x], 0) << "shape " << shape << " at " << x << "," << y;
          touched += runs[0][y * w + x] != 0;
        }
      if (size >= 72) EXPECT_GT(touched, 0) << "shape " << shape << " size " << size;
    }
}

}  // namespace
