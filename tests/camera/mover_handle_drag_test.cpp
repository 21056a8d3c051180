// Dragging mover handles: the geometry one pointer position makes of a key, a rotation handle,
// an arc radius, a spline control point or a frame, with the variants of the drag.
#include "camera/mover_handle_drag.h"

#include "tests/camera/mover_fixture.h"

namespace {

class HandleDrag : public MoverTest {
 protected:
  ColumnLayer* state(MoverItem* item) {
    ColumnLayer* layer = layer_for(item, 0, 1);
    eval_at(layer, mover_cell(0, 1), 0);
    return layer;
  }
  static const uint8_t* path(MoverItem* item) {
    return mover_attribute(item->head(), kMoverPath, nullptr, nullptr);
  }
  static double at(const uint8_t* p, int offset) { return fixed17_read(p + offset); }
};

TEST_F(HandleDrag, RotationHandleStaysOnTheNearestTurn) {
  double a350 = 350 * M_PI / 180;
  auto item = path_mover(key_at(0, 0, a350), {line_to(1, 0)});
  double point[2] = {0.05, 1};
  ASSERT_EQ(mover_handle_drag(state(item.get()), point, 0, 2, 0), STATUS_OK);
  double angle = at(path(item.get()), kKeyAngle);
  EXPECT_NEAR(angle, 2 * M_PI + std::atan2(0.05, 1), 1e-5);
  EXPECT_NEAR(at(path(item.get()), kKeyScale), std::hypot(0.05, 1), 1e-5);
  // The direction only, then the length only.
  double turn_only[2] = {2, 0};
  ASSERT_EQ(mover_handle_drag(state(item.get()), turn_only, 0, 2, kDragTurnOnly), STATUS_OK);
  EXPECT_NEAR(at(path(item.get()), kKeyAngle), 2 * M_PI + M_PI / 2, 1e-5);
  EXPECT_NEAR(at(path(item.get()), kKeyScale), std::hypot(0.05, 1), 1e-5);
  double size_only[2] = {0, 3};
  ASSERT_EQ(mover_handle_drag(state(item.get()), size_only, 0, 2, kDragSizeOnly), STATUS_OK);
  EXPECT_NEAR(at(path(item.get()), kKeyAngle), 2 * M_PI + M_PI / 2, 1e-5);
  EXPECT_NEAR(at(path(item.get()), kKeyScale), 3, 1e-5);
}

TEST_F(HandleDrag, FrameHandlesTurnOrScaleAsAsked) {
  struct Case {
    uint32_t mode;
    double b, a;
  } cases[] = {
      {0, 2, 0},                    // the pair the pointer gives
      {kDragTurnOnly, 1, 0},        // its direction at the old length 1
      {kDragSizeOnly, 0, 2},        // the old direction at the new length 2
  };
  for (const Case& c : cases) {
    auto item = direct_mover(3);
    double point[2] = {1 + 2, 0};  // frame 1 sits at (1, 0) with the pair (0, 1)
    ASSERT_EQ(mover_handle_drag(state(item.get()), point, 1, 0, c.mode), STATUS_OK) << c.mode;
    Similarity s;
    mover_key_value(item->head(), 1, &s);
    expect_similarity(s, {1, 0, c.b, c.a}, 1e-5);
  }
  auto item = direct_mover(3);
  double same[2] = {1, 1};
  EXPECT_EQ(mover_handle_drag(state(item.get()), same, 1, 0, 0), STATUS_REFUSED);
  double zero[2] = {1, 0};
  EXPECT_EQ(mover_handle_drag(state(item.get()), zero, 1, 0, kDragSizeOnly), STATUS_REFUSED);
}

TEST_F(HandleDrag, FramePositionsMoveOneOrAll) {
  auto item = direct_mover(4);
  double offset[2] = {0.5, 0.25};
  ASSERT_EQ(mover_handle_drag(state(item.get()), offset, 0, 3, kDragRelative), STATUS_OK);
  EXPECT_EQ(offset[0], 2.5);
  EXPECT_EQ(offset[1], 0.25);
  Similarity s;
  mover_key_value(item->head(), 2, &s);
  expect_similarity(s, {2.5, 0.25, 0, 1}, 0);
  mover_key_value(item->head(), 1, &s);
  expect_similarity(s, {1, 0, 0, 1}, 0);
  double whole[2] = {0, 1};
  ASSERT_EQ(mover_handle_drag(state(item.get()), whole, 0, 1, kDragWhole), STATUS_OK);
  for (uint32_t n = 0; n < 4; ++n) {
    mover_key_value(item->head(), n, &s);
    EXPECT_EQ(s.ty, n == 2 ? 1.25 : 1) << n;
  }
  double beyond[2] = {0, 0};
  EXPECT_EQ(mover_handle_drag(state(item.get()), beyond, 0, 6, 0), STATUS_REFUSED);
}

TEST_F(HandleDrag, KeyPositionsAndTheKeysThatFollow) {
  // A middle key without an anchor moves alone; a relative drag reports where it went.
  auto item = path_mover(key_at(0, 0), {line_to(1, 0), line_to(2, 0), line_to(3, 0)});
  double offset[2] = {0, 1};
  ASSERT_EQ(mover_handle_drag(state(item.get()), offset, 0, 5 + 1, kDragRelative), STATUS_OK);
  EXPECT_EQ(offset[0], 1);
  EXPECT_EQ(offset[1], 1);
  const uint8_t* p = path(item.get());
  EXPECT_EQ(at(p, 20 + kKeyY), 1);
  EXPECT_EQ(at(p, 40 + kKeyY), 0);

  // The last key of a path without anchors turns and scales the whole path about the head.
  auto whole = path_mover(key_at(0, 0), {line_to(1, 0), arc_to(2, 0, 2), line_to(3, 0)});
  double to[2] = {0, 6};
  ASSERT_EQ(mover_handle_drag(state(whole.get()), to, 0, 5 + 3, 0), STATUS_OK);
  p = path(whole.get());
  EXPECT_NEAR(at(p, 20 + kKeyX), 0, 1e-5);
  EXPECT_NEAR(at(p, 20 + kKeyY), 2, 1e-5);
  EXPECT_NEAR(at(p, 40 + kKeyY), 4, 1e-5);
  EXPECT_NEAR(at(p, 40 + kArcRadius), 4, 1e-5);
  EXPECT_NEAR(at(p, 64 + kKeyY), 6, 1e-5);

  // An anchor between: only the keys up to it follow, the anchor stays.
  auto anchored = path_mover(key_at(0, 0), {line_to(1, 0), line_to(2, 0, kKeyAnchor), line_to(3, 0),
                                         line_to(4, 0)});
  double last[2] = {6, 0};
  ASSERT_EQ(mover_handle_drag(state(anchored.get()), last, 0, 5 + 4, 0), STATUS_OK);
  p = path(anchored.get());
  EXPECT_NEAR(at(p, 20 + kKeyX), 1, 1e-5);
  EXPECT_NEAR(at(p, 40 + kKeyX), 2, 1e-5);
  EXPECT_NEAR(at(p, 60 + kKeyX), 4, 1e-5);
  EXPECT_NEAR(at(p, 80 + kKeyX), 6, 1e-5);

  // The whole move.
  auto shift = path_mover(key_at(0, 0), {line_to(1, 0)});
  double moved[2] = {0.5, 0.5};
  ASSERT_EQ(mover_handle_drag(state(shift.get()), moved, 0, 5, kDragWhole), STATUS_OK);
  p = path(shift.get());
  EXPECT_EQ(at(p, 20 + kKeyX), 1.5);
  EXPECT_EQ(at(p, 20 + kKeyY), 0.5);
  double stay[2] = {1.5, 0.5};
  EXPECT_EQ(mover_handle_drag(state(shift.get()), stay, 0, 6, 0), STATUS_REFUSED);
}

TEST_F(HandleDrag, ArcRadiusAndSplineControls) {
  auto arc = path_mover(key_at(0, 0), {arc_to(2, 0, 1)});
  double p1[2] = {1, 1};
  ASSERT_EQ(mover_handle_drag(state(arc.get()), p1, 0, 0, 0), STATUS_OK);
  EXPECT_NEAR(at(path(arc.get()), 20 + kArcRadius), -std::sqrt(2.0), 1e-5);
  double p2[2] = {1, 1};
  EXPECT_EQ(mover_handle_drag(state(arc.get()), p2, 0, 1, 0), STATUS_REFUSED);

  // The second control point of a spline followed by a line, smooth: on the line's direction.
  auto spline = path_mover(key_at(0, 0), {spline_to(2, 0, 0.5, 0.5, -0.5, 0.5), line_to(3, 1)});
  double c2[2] = {1.5, -0.2};
  ASSERT_EQ(mover_handle_drag(state(spline.get()), c2, 0, 1, kDragSmooth), STATUS_OK);
  const uint8_t* p = path(spline.get());
  double cx = at(p, 20 + kSplineC2), cy = at(p, 20 + kSplineC2 + 4);
  EXPECT_NEAR(cx, cy, 1e-5);  // along (1, 1)
  EXPECT_NEAR(cx, (-0.5 - 0.2) / 2, 1e-5);
  // A spline neighbour takes the opposite direction at its own length.
  auto two = path_mover(key_at(0, 0), {spline_to(2, 0, 0.5, 0, -0.5, 0), spline_to(4, 0, 1, 0, -1, 0)});
  double c[2] = {1, 1};
  ASSERT_EQ(mover_handle_drag(state(two.get()), c, 0, 1, kDragSmooth), STATUS_OK);
  p = path(two.get());
  EXPECT_NEAR(at(p, 56 + kSplineC1), std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(at(p, 56 + kSplineC1 + 4), -std::sqrt(0.5), 1e-5);
  auto line = path_mover(key_at(0, 0), {line_to(1, 0)});
  double any[2] = {0, 0};
  EXPECT_EQ(mover_handle_drag(state(line.get()), any, 0, 0, 0), STATUS_REFUSED);
}

TEST_F(HandleDrag, MoversThatCannotBeDragged) {
  double point[2] = {0, 0};
  auto three_d = mover_item(kMoverKind3d);
  EXPECT_EQ(mover_handle_drag(layer_for(three_d.get()), point, 0, 5, 0), STATUS_REFUSED);
  auto path_only = path_mover(key_at(0, 0), {line_to(1, 0)});
  EXPECT_EQ(mover_handle_drag(layer_for(path_only.get()), point, 0, 5, 0), STATUS_DENIED);
  auto empty = mover_item(0);
  EXPECT_EQ(mover_handle_drag(layer_for(empty.get()), point, 0, 5, 0), STATUS_DENIED);
  auto frames = direct_mover(0);
  EXPECT_EQ(mover_handle_drag(layer_for(frames.get()), point, 0, 1, 0), STATUS_REFUSED);
  EXPECT_EQ(mover_handle_drag(layer_for(path_only.get()), point, 0, -1, 0), STATUS_REFUSED);
}

}  // namespace
