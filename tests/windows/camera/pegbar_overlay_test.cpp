// The pegbar overlay of a level row drawn into raw pixels: for a table of level placements the
// peg line's centre, ends and quarter-turned end land as markers where the placement puts them,
// the pegbar symbol and the origin cross are drawn, the values show the line (or with the
// transpose selected, its scale and angle), the panel mode follows the edited placement and the
// level's kind, and a layer without a pegbar draws nothing and publishes no markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/mover_state.h"
#include "foundation/handle_memory.h"
#include "windows/camera/camera_view_geometry.h"
#include "windows/camera/motion_path_overlay.h"

namespace {

constexpr int32_t kPegW = 200, kPegH = 160;
constexpr uint32_t kPegGreen = 0xFF003F00;

class PegbarOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    layer_ = static_cast<ColumnLayer*>(std::calloc(1, sizeof(ColumnLayer)));
    level_ = static_cast<ColumnEntry*>(std::calloc(1, sizeof(ColumnEntry)));
    s_->frame_aspect = kCamFrameAspectDefault;
    s_->view_transform = {0, 0, 0, 1};
    layer_->level = level_;
    layer_->layer_flags = kLayerPegbar;
    const double bottom[4] = {-0.75, -1.3125, 0.75, -1.3125};
    std::memcpy(layer_->pegbar, bottom, sizeof bottom);
    pixels_.assign(size_t(kPegW) * kPegH, 0);
    target_ = {pixels_.data(), kPegW, kPegH, 7, 11, 0, 0, false};
  }
  void TearDown() override {
    std::free(s_->outline_points);
    std::free(s_);
    std::free(layer_);
    std::free(level_);
  }
  // The window position of a level point under the layer's placement {tx, ty, b, a}.
  FbPoint expected(double x, double y) const {
    const Similarity& p = model_;
    const ViewScale sc = camera_view_scale(kPegW, kPegH, kPegW, kPegH);
    const double u = p.tx + p.a * x + p.b * y, v = p.ty - p.b * x + p.a * y;
    return {int32_t(std::floor(kPegW / 2.0 + u * sc.px + 0.5)) + 7,
            int32_t(std::floor(kPegH / 2.0 - v * sc.py + 0.5)) + 11};
  }
  int green_near(FbPoint window, int reach) const {
    int n = 0;
    for (int y = window.y - 11 - reach; y <= window.y - 11 + reach; ++y) {
      for (int x = window.x - 7 - reach; x <= window.x - 7 + reach; ++x) {
        if (x >= 0 && y >= 0 && x < kPegW && y < kPegH && pixels_[size_t(y) * kPegW + x] == kPegGreen) ++n;
      }
    }
    return n;
  }
  CameraWindowState* s_ = nullptr;
  ColumnLayer* layer_ = nullptr;
  ColumnEntry* level_ = nullptr;
  std::vector<uint32_t> pixels_;
  OverlayTarget target_{};
  Similarity model_{0, 0, 0, 1};  // the placement the expectations map through
};

TEST_F(PegbarOverlayTest, MarkersAndDrawingFollowTheLevelPlacement) {
  struct Case {
    const char* name;
    Similarity placement;  // tx, ty, b (sin part), a (cos part)
  } cases[] = {
      {"half size", {0, 0, 0, 0.5}},
      {"shifted", {0.5, -0.25, 0, 0.5}},
      {"quarter turn", {0, 0, 0.5, 0}},
      {"scaled and turned", {-0.2, 0.1, 0.3, 0.4}},
      {"no placement uses the view", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    layer_->transform.placement = c.placement;
    model_ = c.placement;
    if (c.placement.a == 0 && c.placement.b == 0) {
      s_->view_transform = {0.1, 0.2, 0, 0.5};
      model_ = {0.1, 0.2, 0, 0.5};
    }
    const uint32_t mode = pegbar_overlay_draw(s_, layer_, target_);
    EXPECT_EQ(mode, 1u);
    ASSERT_EQ(s_->view.marker_count, 3);
    const FbPoint* m = s_->view.markers;
    const FbPoint e1 = expected(-0.75, -1.3125), e2 = expected(0.75, -1.3125);
    EXPECT_NEAR(m[1].x, e1.x, 1);
    EXPECT_NEAR(m[1].y, e1.y, 1);
    EXPECT_NEAR(m[2].x, e2.x, 1);
    EXPECT_NEAR(m[2].y, e2.y, 1);
    EXPECT_NEAR(m[0].x, (e1.x + e2.x) / 2.0, 1);
    EXPECT_NEAR(m[0].y, (e1.y + e2.y) / 2.0, 1);
    // The quarter-turned end: (x0 + (y1 - y0), y0 - (x1 - x0)).
    const FbPoint e5 = expected(-0.75, -1.3125 - 1.5);
    EXPECT_NEAR(s_->outline_points[5].x, e5.x, 1);
    EXPECT_NEAR(s_->outline_points[5].y, e5.y, 1);
    EXPECT_EQ(s_->outline_points[3].x, kMarkerHidden);
    // The origin cross and the pegbar symbol along the line.
    EXPECT_GT(green_near(expected(0, 0), 2), 0);
    EXPECT_GT(green_near(e1, 3), 0);
    EXPECT_TRUE(s_->flags & kCamLevelRow);
    s_->view_transform = {0, 0, 0, 1};
  }
  // The values show the peg line.
  EXPECT_STREQ(s_->value_text[0], "-0.75");
  EXPECT_STREQ(s_->value_text[1], "-1.3125");
  EXPECT_STREQ(s_->value_text[2], "0.75");
}

TEST_F(PegbarOverlayTest, TheModeFollowsTheEditedPlacementAndTheKind) {
  struct Case {
    uint32_t flags;
    uint8_t kind;
    uint32_t mode;
  } cases[] = {
      {0, 0, 1},
      {0, 9, 4},
      {kCamLevelSubB, 0, 3},
      {kCamLevelSubB, 19, 6},
      {kCamLevelSubA, 0, 2},
      {kCamLevelSubA, 11, 5},
  };
  layer_->transform.placement = {0, 0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " kind " << int(c.kind));
    s_->flags = c.flags;
    level_->settings[6] = c.kind;
    EXPECT_EQ(pegbar_overlay_draw(s_, layer_, target_), c.mode);
  }
}

TEST_F(PegbarOverlayTest, TheTransposeShowsItsScaleAndAngle) {
  layer_->transform.placement = {0, 0, 0, 1};
  layer_->layer_flags |= kLayerTranspose;
  layer_->transpose = {0.5, -2, 2 * std::sin(0.5), 2 * std::cos(0.5)};
  s_->flags = kCamLevelSubB;
  pegbar_overlay_draw(s_, layer_, target_);
  EXPECT_STREQ(s_->value_text[0], "0.5");
  EXPECT_STREQ(s_->value_text[1], "-2");
  EXPECT_STREQ(s_->value_text[2], "2");
  EXPECT_NEAR(std::atof(s_->value_text[3]), 28.648, 0.001);
  // Without a transpose: the identity, scale 1 and angle 0.
  layer_->layer_flags &= ~kLayerTranspose;
  pegbar_overlay_draw(s_, layer_, target_);
  EXPECT_STREQ(s_->value_text[0], "0");
  EXPECT_STREQ(s_->value_text[2], "1");
  EXPECT_STREQ(s_->value_text[3], "0");
}

TEST_F(PegbarOverlayTest, NoPegbarDrawsNothing) {
  layer_->transform.placement = {0, 0, 0, 1};
  pegbar_overlay_draw(s_, layer_, target_);
  ASSERT_EQ(s_->view.marker_count, 3);
  std::fill(pixels_.begin(), pixels_.end(), 0u);
  layer_->layer_flags = 0;
  EXPECT_EQ(pegbar_overlay_draw(s_, layer_, target_), 0u);
  EXPECT_EQ(s_->view.marker_count, 0);
  EXPECT_EQ(s_->view.markers, nullptr);
  EXPECT_FALSE(s_->flags & kCamLevelRow);
  for (uint32_t p : pixels_) ASSERT_EQ(p, 0u);
  EXPECT_EQ(pegbar_overlay_draw(s_, nullptr, target_), 0u);
}

}  // namespace
