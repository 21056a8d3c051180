// Guide lines over a view: parallelogram outlines (corners drawn once, origin and clip), the
// frames of a field guide in both styles, a rectangle of zero width, the style byte of the field
// grid, the grid's top mark and field frame for every kind, and the vector overlay's frames once
// the drawers are installed.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "capture/field_guides.h"
#include "paint/picture_window_state.h"
#include "vector/vx_services.h"

namespace {

constexpr uint32_t kGround = 0xFF000000, kInk = 0xFFFF0000;

struct GuideCanvas {
  int32_t w = 120, h = 120;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(120 * 120), kGround);
  GuideView view{pixels.data(), 120, Rect{0, 0, 120, 120}, 0, 0};
  bool at(int32_t x, int32_t y) const { return pixels[size_t(y * w + x)] == kInk; }
  std::set<std::pair<int32_t, int32_t>> inked() const {
    std::set<std::pair<int32_t, int32_t>> out;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (at(x, y)) out.insert({x, y});
    return out;
  }
};

TEST(OutlineQuad, AxisEdgesDrawTheRectangleBorderOnly) {
  GuideCanvas c;
  const int32_t edges[4] = {10, 0, 0, 6};
  outline_quad_draw(&c.view, nullptr, 20, 30, edges, kInk, 0);
  std::set<std::pair<int32_t, int32_t>> border;
  for (int32_t x = 20; x <= 30; ++x) border.insert({x, 30}), border.insert({x, 36});
  for (int32_t y = 30; y <= 36; ++y) border.insert({20, y}), border.insert({30, y});
  EXPECT_EQ(c.inked(), border);
}

TEST(OutlineQuad, OriginIsSubtractedAndTheClipHolds) {
  GuideCanvas c;
  c.view.origin_x = 100;
  c.view.origin_y = 50;
  c.view.clip = Rect{0, 0, 25, 120};
  const int32_t edges[4] = {10, 0, 0, 4};
  outline_quad_draw(&c.view, nullptr, 120, 60, edges, kInk, 0);
  EXPECT_TRUE(c.at(20, 10));
  EXPECT_TRUE(c.at(24, 14));
  EXPECT_TRUE(c.at(20, 14));
  for (const auto& p : c.inked()) EXPECT_LT(p.first, 25) << "outside the clip";
  EXPECT_FALSE(c.at(30, 10));
}

TEST(OutlineQuad, AnotherPictureTakesTheLinesInsteadOfTheView) {
  GuideCanvas c;
  std::vector<uint32_t> other(size_t(40 * 40), kGround);
  const GuidePicture target{other.data(), 40};
  const int32_t edges[4] = {5, 0, 0, 5};
  outline_quad_draw(&c.view, &target, 2, 2, edges, kInk, 0);
  EXPECT_TRUE(c.inked().empty());
  EXPECT_EQ(other[2 * 40 + 2], kInk);
  EXPECT_EQ(other[7 * 40 + 7], kInk);
}

// A pegbar along the row y = 50 from x = 20 to 80, its height direction toward (20, 10).
TEST(FieldGuide, FramesFollowTheStyle) {
  struct Case {
    int32_t style;
    std::vector<std::pair<int32_t, int32_t>> on, off;
  } cases[] = {
      // Outer frame (10, 52) + (0, -4) + (80, 0); corner marks at (18, 51) and (78, 51), each
      // (0, -2) by (4, 0).
      {1, {{10, 52}, {90, 48}, {50, 48}, {50, 52}, {18, 49}, {22, 51}, {78, 49}, {82, 51}}, {{50, 50}, {20, 50}}},
      // Outer frame (10, 51) + (0, -2) + (80, 0); corner marks are lines (18, 50) to (22, 50) and
      // (78, 50) to (82, 50); the centre mark (50, 50) + (0, -1) + (1, 0).
      {0, {{10, 51}, {90, 49}, {18, 50}, {22, 50}, {82, 50}, {50, 49}, {51, 50}}, {{10, 52}, {90, 48}, {30, 50}}},
      {7, {{10, 51}, {90, 49}, {51, 49}}, {{10, 52}, {18, 48}}},
  };
  for (const Case& k : cases) {
    GuideCanvas c;
    const Rect bar{20, 50, 80, 50};
    field_guide_draw(&c.view, nullptr, &bar, 20, 10, kInk, k.style);
    for (const auto& p : k.on) EXPECT_TRUE(c.at(p.first, p.second)) << k.style << ": " << p.first << "," << p.second;
    for (const auto& p : k.off) EXPECT_FALSE(c.at(p.first, p.second)) << k.style << ": " << p.first << "," << p.second;
  }
}

TEST(FieldGuide, ZeroWidthDrawsVerticalLinesOnly) {
  for (int32_t style : {0, 1}) {
    GuideCanvas c;
    const Rect bar{40, 30, 40, 90};
    field_guide_draw(&c.view, nullptr, &bar, 40, 10, kInk, style);
    const auto inked = c.inked();
    ASSERT_FALSE(inked.empty());
    for (const auto& p : inked) EXPECT_EQ(p.first, 40) << style;
  }
}

TEST(FieldGridStyleByte, SelectsFlagsAndKind) {
  struct Case {
    int32_t style;
    uint32_t flags;
    int32_t kind;
  } cases[] = {
      {1, 0, 1}, {3, 0, 3}, {5, 0, 5},
      {0x24, 4, 4},               // an outline with the double line
      {0x23, 4, 3},
      {64, 0, 4},                 // 64 * 8 leaves no low bits
      {0x80 | 3, 24 | 2, 4},      // 131 * 8 & 0xFF = 24, and 2 from 128 on
      {0x60 | 1, 4 | 8, 4},       // 97: with 0x20 but 65 left
      {0x80 | 0x20 | 7, 4 | 56 | 2, 4},  // 167 * 8 & 0xFF = 56: a dotted pattern
  };
  for (const Case& c : cases) {
    const FieldGridStyle s = field_grid_style(c.style);
    EXPECT_EQ(s.flags, c.flags) << c.style;
    EXPECT_EQ(s.kind, c.kind) << c.style;
  }
}

TEST(FieldGrid, EveryKindDrawsTheTopMarkAndTheFieldFrame) {
  for (int32_t kind = 1; kind <= 5; ++kind) {
    GuideCanvas c;
    c.view.origin_x = 5;
    const FbPoint middles[4] = {{15, 50}, {55, 20}, {95, 50}, {55, 80}};
    field_grid_quad_draw(&c.view, nullptr, middles, kInk, kind);
    for (auto p : std::vector<std::pair<int32_t, int32_t>>{{10, 20}, {90, 20}, {90, 80}, {10, 80}, {10, 50}, {50, 80}})
      EXPECT_TRUE(c.at(p.first, p.second)) << kind << ": " << p.first << "," << p.second;
    // The top mark: an eighth of the field's height (60) down from the top middle.
    for (int32_t y = 20; y <= 27; ++y) EXPECT_TRUE(c.at(50, y)) << kind << ": y " << y;
    for (const auto& p : c.inked()) {
      EXPECT_GE(p.first, 10) << kind;
      EXPECT_LE(p.first, 90) << kind;
      EXPECT_GE(p.second, 20) << kind;
      EXPECT_LE(p.second, 80) << kind;
    }
  }
}

TEST(FieldGuidesInstalled, VectorFramesAreDrawnIntoTheView) {
  field_guides_install();
  std::vector<uint32_t> raster(size_t(40 * 30), kGround);
  PictureWindowState window{};
  window.view_raster = raster.data();
  window.view_row_length = 40;
  window.view_clip = Rect{0, 0, 40, 30};
  const int32_t box[4] = {10, 8, 5, 5};
  ASSERT_NE(vx_services()->outline_quad_draw, nullptr);
  vx_services()->outline_quad_draw(&window, raster.data(), 1, 1, box, kInk, 0);
  EXPECT_EQ(raster[8 * 40 + 10], kInk);
  EXPECT_EQ(raster[12 * 40 + 14], kInk);
  EXPECT_EQ(raster[10 * 40 + 14], kInk);
  EXPECT_EQ(raster[10 * 40 + 12], kGround);
  EXPECT_EQ(raster[13 * 40 + 15], kGround);
  vx_services_reset();
  EXPECT_EQ(vx_services()->outline_quad_draw, nullptr);
}

}  // namespace
