// The motion path overlay drawn into raw pixels: the path of lines, arcs and splines lies where a
// numpy model of the curve puts it (within a pixel, both ways), the markers sit on the path's
// points, the key letters follow their stroke table, the rotation spiral's steps grow with the
// angle, and a mover that cannot be drawn keeps the panel's mode and publishes no markers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "camera/mover_records.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "windows/camera/motion_path_overlay.h"

namespace {

struct OverlayKey {
  double x, y, angle, scale;
  uint8_t flags;
  std::vector<double> extra;
};

std::vector<uint8_t> overlay_path_bytes(const std::vector<OverlayKey>& keys) {
  std::vector<uint8_t> bytes;
  for (const OverlayKey& k : keys) {
    std::vector<uint8_t> b(20 + 4 * k.extra.size());
    fixed17_write(&b[0], k.x);
    fixed17_write(&b[4], k.y);
    fixed17_write(&b[8], k.angle);
    fixed17_write(&b[12], k.scale);
    b[16] = b[17] = b[18] = 128;
    b[19] = k.flags;
    for (size_t i = 0; i < k.extra.size(); ++i) fixed17_write(&b[20 + 4 * i], k.extra[i]);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

class MotionPathOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    s_->frame_aspect = kCamFrameAspectDefault;
    pixels_.assign(size_t(kWidth) * kHeight, 0);
    target_ = {pixels_.data(), kWidth, kHeight, 10, 20, 0, 0, false};
  }
  void TearDown() override {
    mover_state_release(&s_->mover_state);
    std::free(s_->outline_points);
    std::free(s_);
    if (handle_) chain_free(&handle_, 0);
  }
  void mover(uint8_t kind, const std::vector<OverlayKey>& keys) {
    AttributeRecord* head = attribute_add(&handle_, 4);
    head->tag = 'M';
    head->subtag = kind;
    head->size = 0x80001000u;
    const std::vector<uint8_t> bytes = overlay_path_bytes(keys);
    AttributeRecord* path = attribute_add(&head->next, uint32_t(bytes.size()));
    path->tag = 'M';
    path->subtag = kMoverPath;
    std::memcpy(attribute_data(path), bytes.data(), bytes.size());
    slot_.head = handle_;
    s_->mover_state.item = &slot_;
  }
  uint32_t at(int x, int y) const { return pixels_[size_t(y) * kWidth + size_t(x)]; }

  static constexpr int32_t kWidth = 400, kHeight = 300;
  CameraWindowState* s_ = nullptr;
  std::vector<uint32_t> pixels_;
  OverlayTarget target_{};
  MemHandle handle_ = 0;
  ObjectSlot slot_{};
};

TEST_F(MotionPathOverlayTest, ThePathLiesWhereTheModelOfTheCurvePutsIt) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  // A small scale keeps the rotation spiral on the point; a marker unit of 0 keeps the letters
  // on their points.
  const std::vector<OverlayKey> keys = {
      {-0.9, -0.4, 0, 0.01, 0, {}},
      {-0.2, -0.5, 0, 0.01, kSegmentLine | kKeyMark, {}},
      {0.3, 0.1, 0, 0.01, kSegmentArc, {0.45}},
      {0.1, 0.55, 0, 0.01, kSegmentArc | kArcLongWay, {-0.3}},
      {0.8, 0.35, 0, 0.01, uint8_t(kSegmentSpline | kPathLast), {0.2, 0.5, -0.1, 0.4}},
  };
  mover(0, keys);
  const double angle = 0.3, zoom = 0.55;
  s_->view_transform = {0.08, -0.05, zoom * std::sin(angle), zoom * std::cos(angle)};
  s_->current_point = 0;
  EXPECT_EQ(camera_view_draw(s_, target_), kPanelPath);

  std::string json = "{\"cases\":[{\"transform\":[" + std::to_string(s_->view_transform.tx) + "," +
                     std::to_string(s_->view_transform.ty) + "," +
                     std::to_string(s_->view_transform.sin_part) + "," +
                     std::to_string(s_->view_transform.cos_part) +
                     "],\"width\":400,\"height\":300,\"px\":150,\"py\":150,\"start\":[-0.9,-0.4],"
                     "\"segments\":[{\"kind\":1,\"end\":[-0.2,-0.5]},"
                     "{\"kind\":2,\"end\":[0.3,0.1],\"radius\":0.45},"
                     "{\"kind\":2,\"end\":[0.1,0.55],\"radius\":-0.3,\"long\":1},"
                     "{\"kind\":3,\"end\":[0.8,0.35],\"c1\":[0.2,0.5],\"c2\":[-0.1,0.4]}]}]}";
  const ModelResults model = run_numpy_models(source_path("tests/windows/camera/camera_models.py"), json);
  const std::vector<double>& curve = model.at("curve 0 0");
  ASSERT_GT(curve.size(), 100u);
  // The frame ticks of the span stand across the path at its two frames: key A, the path's start,
  // and key P, whose time is the path's end as no later point is a key. They are left out of the
  // reverse comparison, with the letters drawn at the keys.
  auto pixel_of_field = [&](double x, double y) {
    const CameraPoint u = view_units_from_field(s_->view_transform, {x, y});
    return CameraPoint{200 + u.x * 150, 150 - u.y * 150};
  };
  const CameraPoint ticks[2] = {pixel_of_field(-0.9, -0.4), pixel_of_field(0.8, 0.35)};
  // The last point's letter C stands beside it.
  const CameraPoint letter_c = pixel_of_field(0.8, 0.35);
  auto near_tick = [&](int x, int y) {
    for (const CameraPoint& t : ticks) {
      if (std::hypot(x - t.x, y - t.y) < 12) return true;
    }
    return std::hypot(x - letter_c.x, y - letter_c.y) < 3;
  };
  // Every point of the model curve has a path pixel within one pixel.
  int missed = 0;
  for (size_t i = 0; i + 1 < curve.size(); i += 2) {
    const int cx = int(std::floor(curve[i] + 0.5)), cy = int(std::floor(curve[i + 1] + 0.5));
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy) {
      for (int dx = -1; dx <= 1 && !found; ++dx) {
        const int x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
        const uint32_t p = at(x, y);
        found = p == kOverlayPath || p == kOverlayCurrent;
      }
    }
    if (!found) ++missed;
  }
  EXPECT_EQ(missed, 0);
  // Every path pixel away from the ticks lies within a pixel of the model curve.
  int strays = 0, drawn = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (at(x, y) != kOverlayPath || near_tick(x, y)) continue;
      ++drawn;
      double best = 1e9;
      for (size_t i = 0; i + 1 < curve.size(); i += 2) {
        best = std::min(best, std::hypot(curve[i] - x, curve[i + 1] - y));
      }
      if (best > 1.0) ++strays;
    }
  }
  EXPECT_GT(drawn, 200);
  EXPECT_EQ(strays, 0);
  // The markers: point k at 5 + k in window coordinates, the handles hidden.
  ASSERT_EQ(s_->view.marker_count, 10);
  const CameraPoint last = pixel_of_field(0.8, 0.35);
  EXPECT_NEAR(s_->view.markers[9].x, last.x + 10, 1);
  EXPECT_NEAR(s_->view.markers[9].y, last.y + 20, 1);
  EXPECT_EQ(s_->view.markers[0].x, kMarkerHidden);
  EXPECT_EQ(s_->last_point, 4u);
}

TEST_F(MotionPathOverlayTest, TheModesFollowTheSelection) {
  const std::vector<OverlayKey> keys = {
      {0, 0, 0, 1, 0, {}},
      {0.3, 0, 0, 1, kSegmentArc, {0.4}},
      {0.3, 0.3, 0, 1, uint8_t(kSegmentSpline | kPathLast), {0.1, 0.1, -0.1, 0.1}},
  };
  mover(0, keys);
  s_->view_transform = {0, 0, 0, 0.5};
  target_.mu_x = target_.mu_y = 8;
  const struct {
    bool on_segment;
    uint32_t point, handle, mode;
  } cases[] = {
      {false, 1, 0, kPanelPath},  {true, 0, 0, kPanelSegment},     {true, 0, 1, kPanelArcCentre},
      {true, 1, 1, kPanelSplineFirst}, {true, 1, 2, kPanelSplineSecond},
  };
  for (const auto& c : cases) {
    s_->flags = c.on_segment ? kCamOnSegment : 0;
    s_->current_point = c.point;
    s_->current_handle = c.handle;
    EXPECT_EQ(camera_view_draw(s_, target_), c.mode) << c.point << " " << c.handle;
  }
  // A mover of another form cannot be drawn: the previous mode stays and no markers are left.
  attribute_record(handle_)->subtag = 1;
  s_->panel_mode = 7;
  EXPECT_EQ(camera_view_draw(s_, target_), 7u);
  EXPECT_EQ(s_->view.marker_count, 0);
}

TEST_F(MotionPathOverlayTest, KeyLettersFollowTheirStrokes) {
  // 'L' in a box of 32 x 64 pixels about (100, 100): a stem down the left edge and a foot along
  // the bottom; 'I' three strokes; a letter above P draws nothing.
  target_.mu_x = 256;
  target_.mu_y = 128;
  key_letter_draw(target_, 100, 100, 0xFFFFFFFF, 11);
  // Box x 68..132, y 68..132: position 1 of 128 across is 68 + 0.
  for (int y = 70; y <= 130; y += 10) EXPECT_EQ(at(68, y), 0xFFFFFFFFu) << y;
  for (int x = 70; x <= 130; x += 10) EXPECT_EQ(at(x, 131), 0xFFFFFFFFu) << x;
  EXPECT_EQ(at(100, 100), 0u);
  std::fill(pixels_.begin(), pixels_.end(), 0);
  key_letter_draw(target_, 100, 100, 0xFFFFFFFF, 16);
  key_letter_draw(target_, 100, 100, 0xFFFFFFFF, 0x80 | 20);
  for (uint32_t p : pixels_) ASSERT_EQ(p, 0u);
  // 'A' a quarter larger: its bar at 160 (32 from the bottom) spans from 16 to 144 (16 in from
  // the right).
  key_letter_draw(target_, 200, 150, 0xFFFFFFFF, 0x80);
  const int left = int(200 - 5 * 256 / 32.0), right = int(200 + 5 * 256 / 32.0);
  const int bottom = int(150 + 5 * 128 / 16.0);
  const int w = right - left, h = bottom - int(150 - 5 * 128 / 16.0);
  const int bar_y = bottom - 32 * h / 128 - 1;
  EXPECT_EQ(at(left + 16 * w / 128 + 2, bar_y), 0xFFFFFFFFu);
  EXPECT_EQ(at(right - 16 * w / 128 - 1 - 2, bar_y), 0xFFFFFFFFu);
}

TEST_F(MotionPathOverlayTest, TheRotationSpiralHasItsSteps) {
  // With a marker unit of 0 only the spiral and the orientation line leave the point; the
  // spiral ends at 0.3 of the scale in the direction of the angle.
  for (double angle : {0.0, 60.0}) {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    handle_ ? chain_free(&handle_, 0) : void();
    mover(0, {{0, 0, angle, 1, uint8_t(kPathStatic), {}}});
    s_->view_transform = {0, 0, 0, 0.5};
    s_->current_point = 0;
    camera_view_draw(s_, target_);
    const CameraPoint end{200 + 0.3 * std::sin(angle) * 75, 150 - 0.3 * std::cos(angle) * 75};
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        found = found || at(int(std::floor(end.x + 0.5)) + dx, int(std::floor(end.y + 0.5)) + dy) != 0;
      }
    }
    EXPECT_TRUE(found) << angle;
  }
}

TEST_F(MotionPathOverlayTest, PrintingDrawsSquaresAndCentralViewDrawsTheKeyFields) {
  mover(0, {{-0.5, 0, 0, 1, 0, {}}, {0.5, 0, 0, 1, uint8_t(kSegmentLine | kKeyMark), {}},
            {0.5, 0.5, 0, 1, uint8_t(kSegmentLine | kPathLast), {}}});
  s_->view_transform = {0, 0, 0, 0.3};
  target_.mu_x = target_.mu_y = 8;
  // While printing: no marker list, a 4 x 4 square of the current colour at each point.
  target_.printing = true;
  camera_view_draw(s_, target_);
  EXPECT_EQ(s_->view.marker_count, 0);
  const CameraPoint end = view_pixel_from_units(camera_view_scale(kWidth, kHeight, kWidth, kHeight), 0, 0,
                                              kWidth, kHeight,
                                              view_units_from_field(s_->drag_transform, {0.5, 0.5}));
  const int ex = int(std::floor(end.x + 0.5)), ey = int(std::floor(end.y + 0.5));
  EXPECT_EQ(at(ex - 2, ey - 2), kOverlayCurrent);
  EXPECT_EQ(at(ex + 2, ey + 2), kOverlayCurrent);
  // "Central view": the key fields in their colour, and none while it is off.
  target_.printing = false;
  std::fill(pixels_.begin(), pixels_.end(), 0);
  s_->central_view_on = false;
  key_fields_draw(s_, target_);
  for (uint32_t p : pixels_) ASSERT_EQ(p, 0u);
  s_->central_view_on = true;
  s_->current_point = 0;
  camera_view_draw(s_, target_);
  key_fields_draw(s_, target_);
  size_t key_field = 0;
  for (uint32_t p : pixels_) key_field += p == kOverlayKeyField;
  EXPECT_GT(key_field, 100u);
}

// With "Central view" every point of a path gets the camera field it has there: the fields of
// two points that are no keys stand apart, in the colour of fields between keys.
// Fault: the fields were placed at the times of keys 1, 2 ... instead of at the points, so
// every point after a path's last key mark got the field of the path's end.
TEST_F(MotionPathOverlayTest, CentralViewDrawsTheFieldOfEachPointWhereThePointIs) {
  mover(0, {{-0.6, 0, 0, 1, 0, {}}, {-0.2, 0.3, 0, 1, kSegmentLine, {}},
            {0.2, -0.3, 0, 1, kSegmentLine, {}}, {0.6, 0, 0, 1, uint8_t(kSegmentLine | kPathLast), {}}});
  s_->view_transform = {0, 0, 0, 0.3};
  s_->central_view_on = true;
  s_->current_point = 0;
  camera_view_draw(s_, target_);
  std::fill(pixels_.begin(), pixels_.end(), 0);
  key_fields_draw(s_, target_);
  // The outlines of points 1 and 2 are two parallelograms of one size: their pixels split by
  // the line half-way between the points' places, the same number each side.
  const CameraPoint a = view_pixel_from_units(camera_view_scale(kWidth, kHeight, kWidth, kHeight), 0, 0,
                                            kWidth, kHeight, view_units_from_field(s_->drag_transform, {-0.2, 0.3}));
  const CameraPoint b = view_pixel_from_units(camera_view_scale(kWidth, kHeight, kWidth, kHeight), 0, 0,
                                            kWidth, kHeight, view_units_from_field(s_->drag_transform, {0.2, -0.3}));
  size_t near_a = 0, near_b = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (at(x, y) != kOverlayBetween) continue;
      (std::hypot(x - a.x, y - a.y) < std::hypot(x - b.x, y - b.y) ? near_a : near_b) += 1;
    }
  }
  EXPECT_GT(near_a + near_b, 200u);
  EXPECT_NEAR(double(near_a), double(near_b), 0.2 * double(near_a + near_b));
}

TEST_F(MotionPathOverlayTest, OnlyTheFirstSixteenKeysGetLetters) {
  // Twenty key points along a line: letters A to P, then none; counted by the letter pixels
  // drawn beside each point, off the path's own row (A stands below the path, the others above).
  std::vector<OverlayKey> keys = {{-1.0, 0, 0, 0.01, 0, {}}};
  for (int i = 1; i <= 20; ++i) {
    keys.push_back({-1.0 + 0.1 * i, 0, 0, 0.01, uint8_t(kSegmentLine | kKeyMark | (i == 20 ? kPathLast : 0)), {}});
  }
  mover(0, keys);
  s_->view_transform = {0, 0, 0, 0.5};
  target_.mu_x = target_.mu_y = 16;
  s_->flags = kCamOnSegment;  // every letter in the path's colour
  s_->current_point = 19;
  camera_view_draw(s_, target_);
  const ViewScale scale = camera_view_scale(kWidth, kHeight, kWidth, kHeight);
  auto pixel_of_key = [&](int key) {
    return view_pixel_from_units(scale, 0, 0, kWidth, kHeight,
                                 view_units_from_field(s_->view_transform, {-1.0 + 0.1 * key, 0}));
  };
  // The span's second frame stands at key P (the 15th key point): the column of its tick across
  // the path is left out of the count, which would take it for a letter of key 16.
  const int tick_x = int(std::floor(pixel_of_key(15).x + 0.5));
  auto letter_pixels = [&](int key) {
    const CameraPoint p = pixel_of_key(key);
    int n = 0;
    for (int y = int(p.y) - 14; y < int(p.y) + 14; ++y) {
      if (std::abs(y - int(p.y)) <= 2) continue;
      for (int x = int(p.x) - 12; x < int(p.x) - 4; ++x) {
        if (x != tick_x) n += at(x, y) == kOverlayPath;
      }
    }
    return n;
  };
  for (int key = 0; key <= 15; ++key) EXPECT_GT(letter_pixels(key), 0) << key;
  for (int key = 16; key <= 20; ++key) EXPECT_EQ(letter_pixels(key), 0) << key;
}

}  // namespace
