// The camera view's dimming mask: inside the camera field clear, outside dimmed, checked against
// a point-in-parallelogram model away from the edges for upright, turned and partly outside
// fields; fields without area or beside the view dim everything in one run and one repeat; the
// run-coded and the raw ways of laying the mask over a picture give the same picture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/run_coded_image.h"
#include "windows/camera/dim_mask.h"

namespace {

// Signed distance of point q from the line through a and b, in pixels.
double line_distance(const DimCorner& a, const DimCorner& b, double qx, double qy) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return ((qx - a.x) * dy - (qy - a.y) * dx) / std::hypot(dx, dy);
}

// 1 clearly inside, -1 clearly outside, 0 within two pixels of an edge.
int inside_model(const DimCorner c[4], int x, int y) {
  // The orientation: the winding of p0 -> p1 -> p3 -> p2.
  const double cross = double(c[1].x - c[0].x) * (c[2].y - c[0].y) -
                       double(c[1].y - c[0].y) * (c[2].x - c[0].x);
  const int order[4] = {0, 1, 3, 2};
  double lowest = 1e9;
  for (int i = 0; i < 4; ++i) {
    double d = line_distance(c[order[i]], c[order[(i + 1) % 4]], x + 0.5, y + 0.5);
    if (cross > 0) d = -d;
    lowest = std::min(lowest, d);
  }
  return lowest > 2.0 ? 1 : (lowest < -2.0 ? -1 : 0);
}

TEST(DimMask, ClearInsideTheFieldDimOutside) {
  const int32_t w = 120, h = 90;
  const struct {
    const char* field;
    DimCorner p0, p1, p2;
  } cases[] = {
      {"upright", {20, 10}, {100, 10}, {20, 70}},
      {"turned", {60, 5}, {110, 45}, {20, 50}},
      {"turned the other way", {10, 40}, {60, 0}, {50, 85}},
      {"partly left and above", {-40, -30}, {70, -30}, {-40, 50}},
      {"larger than the view", {-50, -50}, {200, -50}, {-50, 200}},
      {"flipped", {100, 70}, {20, 70}, {100, 10}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> words(size_t(w) * h, 0x12345678);
    dim_mask_build(words.data(), w, h, c.p0, c.p1, c.p2);
    expand_runs(words.data(), w, h);
    const DimCorner corners[4] = {c.p0, c.p1, c.p2,
                                  {c.p1.x + c.p2.x - c.p0.x, c.p1.y + c.p2.y - c.p0.y}};
    int checked = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t word = words[size_t(y) * w + x];
        ASSERT_TRUE(word == kDimPixel || word == kClearPixel) << c.field << " " << x << "," << y;
        const int model = inside_model(corners, x, y);
        if (model == 0) continue;
        ++checked;
        EXPECT_EQ(word, model > 0 ? kClearPixel : kDimPixel) << c.field << " " << x << "," << y;
      }
    }
    EXPECT_GT(checked, w * h / 2) << c.field;
  }
}

TEST(DimMask, AFieldWithoutAreaOrBesideTheViewDimsEverything) {
  const int32_t w = 64, h = 48;
  const struct {
    const char* field;
    DimCorner p0, p1, p2;
  } cases[] = {
      {"no area", {10, 10}, {30, 20}, {50, 30}},
      {"left of the view", {-100, 0}, {-50, 0}, {-100, 40}},
      {"touching the left edge only", {-100, 0}, {0, 0}, {-100, 40}},
      {"right of the view", {64, 0}, {100, 0}, {64, 40}},
      {"below the view", {0, 48}, {40, 48}, {0, 90}},
      {"above the view", {0, -90}, {40, -90}, {0, -1}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> words(size_t(w) * h, 0);
    dim_mask_build(words.data(), w, h, c.p0, c.p1, c.p2);
    // One run and one repeat word for the other rows.
    EXPECT_EQ(words[0], uint32_t(w - 1)) << c.field;
    EXPECT_EQ(words[1], kDimPixel) << c.field;
    EXPECT_EQ(words[size_t(w)], 0x7FFEu + uint32_t(h)) << c.field;
  }
}

TEST(DimMask, RowsEqualToTheRowAboveAreRepeats) {
  const int32_t w = 50, h = 40;
  std::vector<uint32_t> words(size_t(w) * h, 0);
  dim_mask_build(words.data(), w, h, {10, 10}, {40, 10}, {10, 30});
  // Above the field: row 0 and a repeat for rows 1 to 9.
  EXPECT_EQ(words[0], uint32_t(w - 1));
  EXPECT_EQ(words[size_t(w)], 0x7FFFu + 9);  // covers 9 rows
  // Row 10 is stored, rows 11 to 30 repeat it... (an upright field has equal inner rows).
  EXPECT_NE(words[size_t(10) * w], words[0]);
  EXPECT_GE(words[size_t(11) * w], 0x8000u);
  EXPECT_LE(words[size_t(11) * w], 0xFFFDu);
}

TEST(DimMask, RunCodedAndRawPicturesAreDimmedAlike) {
  const int32_t w = 80, h = 60;
  std::vector<uint32_t> picture(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      picture[size_t(y) * w + x] = (x / 8 + y / 8) % 2 ? 0xFFC08040 : 0xFF2060A0;
    }
  }
  std::vector<uint32_t> raw = picture, coded = picture;
  compress_runs(coded.data(), w, h);
  std::vector<uint32_t> mask_a(size_t(w) * h), mask_b(size_t(w) * h);
  dim_mask_build(mask_a.data(), w, h, {30, 5}, {75, 30}, {5, 35});
  mask_b = mask_a;
  dim_mask_apply(raw.data(), false, mask_a.data(), w, h);
  dim_mask_apply(coded.data(), true, mask_b.data(), w, h);
  expand_runs(coded.data(), w, h);
  EXPECT_EQ(raw, coded);
  // Outside the field the picture is darker, inside it is unchanged.
  EXPECT_EQ(raw[size_t(30) * w + 40], picture[size_t(30) * w + 40]);
  EXPECT_NE(raw[0], picture[0]);
  EXPECT_LT(raw[0] & 0xFF, picture[0] & 0xFF);
}

}  // namespace
