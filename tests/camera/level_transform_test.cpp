// Level transform composition: the start from the level's 3D position and transpose, movers and
// parents applied in list order, field motion, apply-3D and depth layers, pan and scan, second
// fields, special classes with the camera, and the pegbar alignment of a parent, flipped or not,
// against the picture placement's own peg formula.
#include "camera/level_transform.h"

#include "camera/pegbar.h"
#include "tests/camera/mover_fixture.h"

namespace {

class LevelTransforms : public MoverTest {
 protected:
  // A mover layer of group 1 prepared for frame `offset` of a run of `length`.
  ColumnLayer* mover_layer(MoverItem* item, uint32_t offset = 0, uint32_t length = 1,
                           uint32_t cell = 0) {
    ColumnLayer* m = layer_for(item, offset, length);
    uint32_t groups[4] = {};
    camera_frame_state(m, 0, groups, cell, 1);
    if (last_) last_->next = m;
    else first_ = m;
    last_ = m;
    return m;
  }
  // The level placed: group 1 in its set.
  ColumnLayer* level() {
    ColumnLayer* l = layer_for(nullptr);
    l->groups[0] = 1 | 2;
    return l;
  }
  Status place(ColumnLayer* l, int mode = 0, int second = 0, uint32_t aspect = 0) {
    return level_transform_compute(l, first_, mode, second, aspect, 0, -1, nullptr);
  }
  ColumnLayer* first_ = nullptr;
  ColumnLayer* last_ = nullptr;
};

TEST_F(LevelTransforms, NothingToApplyAnswers8AndWritesNothing) {
  ColumnLayer* l = level();
  l->transform.placement = {7, 7, 7, 7};
  EXPECT_EQ(place(l), STATUS_FAILED);
  EXPECT_EQ(l->transform.placement.tx, 7);
  // With a camera the camera alone places it.
  l->layer_flags |= kLayerCamera;
  l->view_values = {1, 2, 0, 3};
  EXPECT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {1, 2, 0, 3}, 1e-12);
  EXPECT_EQ(std::vector<double>(l->transform.depth_warp, l->transform.depth_warp + 4),
            std::vector<double>({0, 1, 1, 0}));
}

TEST_F(LevelTransforms, FieldMotionPlacesByTheInverse) {
  auto field = path_mover(key_at(1, 0, 0, 2), {}, kMoverFieldMotion);
  mover_layer(field.get());
  ColumnLayer* l = level();
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {-0.5, 0, 0, 0.5}, 1e-9);
}

TEST_F(LevelTransforms, MoversApplyInListOrder) {
  auto move = path_mover(key_at(1, 0), {});
  auto grow = path_mover(key_at(0, 0, 0, 2), {});
  mover_layer(move.get());
  mover_layer(grow.get());
  ColumnLayer* l = level();
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {2, 0, 0, 2}, 1e-9);
}

TEST_F(LevelTransforms, ThreeDPositionDistanceAndApply3d) {
  auto move = path_mover(key_at(1, 0), {}, kMoverApply3d);
  mover_layer(move.get());
  ColumnLayer* l = level();
  l->layer_flags |= kLayerPosition3d;
  double position[4] = {0, 0, 0, 2};
  std::memcpy(l->position3d, position, sizeof position);
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {0.5, 0, 0, 0.5}, 1e-12);
  // The distance is kept away from zero on its own side.
  for (double d : {0.0, -0.0000001}) {
    ColumnLayer* alone = layer_for(nullptr);
    alone->layer_flags |= kLayerPosition3d;
    alone->position3d[3] = d;
    ASSERT_EQ(level_transform_compute(alone, nullptr, 0, 0, 0, 0, -1, nullptr), STATUS_OK);
    EXPECT_NEAR(alone->transform.placement.a, d == 0 ? 1e6 : -1e6, 1e-3) << d;
  }
}

TEST_F(LevelTransforms, DepthLayerMovesTheDistance) {
  auto depth = path_mover(key_at(0, 1), {});
  ColumnLayer* d = mover_layer(depth.get());
  d->layer_flags |= kLayerDepthClass;
  auto move = path_mover(key_at(1, 0), {}, kMoverApply3d);
  mover_layer(move.get());
  ColumnLayer* l = level();
  l->layer_flags |= kLayerPosition3d | kLayerKeepScale;
  l->position3d[3] = 1;
  ASSERT_EQ(place(l), STATUS_OK);
  // Halved by the depth layer, then a translation of 1 at distance 2 moves by 0.5.
  expect_similarity(l->transform.placement, {0.5, 0, 0, 0.5}, 1e-12);
}

TEST_F(LevelTransforms, PanAndScanWeighsByTheFieldAspect) {
  auto item = path_mover(key_at(1, -2, 0.5, 3), {}, kMoverPanScan);
  std::vector<uint8_t> ramp = {0x92, 0x49, 0xAA, 0xAA};  // 37449 then 43690
  item->add('M', kMoverRamp, ramp);
  mover_layer(item.get());
  struct Case {
    uint32_t aspect;
    Similarity want;
  } cases[] = {
      {0, {1, -2, 3 * std::sin(0.5), 3 * std::cos(0.5)}},  // no field aspect: not weighed
      {37449, {0, 0, 0, 1}},
      {30000, {0, 0, 0, 1}},
      {43690, {1, -2, 3 * std::sin(0.5), 3 * std::cos(0.5)}},
      {50000, {1, -2, 3 * std::sin(0.5), 3 * std::cos(0.5)}},
      {(37449 + 43690) / 2, {0.5 * (40569.0 - 37449) / 3120.5 * 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ColumnLayer* l = level();
    ASSERT_EQ(place(l, 0, 0, c.aspect), STATUS_OK);
    if (c.aspect == (37449 + 43690) / 2) {
      double t = (40569.0 - 37449) / (43690 - 37449);
      double m = 1 + 2 * t, theta = 0.5 * t;
      expect_similarity(l->transform.placement, {t, -2 * t, m * std::sin(theta), m * std::cos(theta)},
                        1e-5);
    } else {
      expect_similarity(l->transform.placement, c.want, 1e-5);
    }
  }
  EXPECT_EQ(pan_scan_weight(100, 200, 100), 1);  // a falling range
  EXPECT_EQ(pan_scan_weight(200, 200, 100), 0);
  EXPECT_EQ(pan_scan_weight(150, 200, 100), 0.5);
}

TEST_F(LevelTransforms, SecondFieldOfADirectMoverTakesTheMidpoint) {
  auto item = direct_mover(4, {3});
  ColumnLayer* m = mover_layer(item.get(), 1, 3, mover_cell(0, 1));
  m->layer_flags |= kLayerPerField;
  ColumnLayer* l = level();
  ASSERT_EQ(place(l, 0, 1), STATUS_OK);
  EXPECT_NEAR(l->transform.placement.tx, 1.5, 1e-12);
  m->layer_flags |= kLayerChanged;
  ASSERT_EQ(place(l, 0, 0), STATUS_OK);
  EXPECT_NEAR(l->transform.placement.tx, 1, 1e-12);
}

TEST_F(LevelTransforms, SecondFieldOfAPathMoverIsHalfAFrameLater) {
  auto item = path_mover({}, {line_to(12, 0, kKeyMark)});
  ColumnLayer* m = mover_layer(item.get(), 2, 6, mover_cell(0, 1));
  m->layer_flags |= kLayerPerField;
  ColumnLayer* l = level();
  ASSERT_EQ(place(l, 0, 0), STATUS_OK);
  EXPECT_NEAR(l->transform.placement.tx, 4, 1e-9);
  ASSERT_EQ(place(l, 0, 1), STATUS_OK);
  EXPECT_NEAR(l->transform.placement.tx, 5, 1e-9);
  EXPECT_TRUE(m->layer_flags & kLayerSecondField);
}

TEST_F(LevelTransforms, ZeroScaleFieldMotionStaysFinite) {
  auto item = mover_item(kMoverKindDirect | kMoverFieldMotion);
  item->add('M', kMoverKeyValues, similarity_bytes({{0.5, 0.25, 0, 0}}));
  mover_layer(item.get());
  ColumnLayer* l = level();
  ASSERT_EQ(place(l), STATUS_OK);
  const Similarity& p = l->transform.placement;
  EXPECT_TRUE(std::isfinite(p.tx) && std::isfinite(p.ty) && std::isfinite(p.a) && std::isfinite(p.b));
  EXPECT_NEAR(p.a, 1e6, 1e-3);
}

TEST_F(LevelTransforms, LayersLeftOutByMaskGroupAndPreparation) {
  auto move = path_mover(key_at(1, 0), {});
  ColumnLayer* m = mover_layer(move.get());
  ColumnEntry column{};
  column.flags = 0x10;
  m->level = &column;
  ColumnLayer* l = level();
  EXPECT_EQ(level_transform_compute(l, first_, 0, 0, 0, 0x10, -1, nullptr), STATUS_FAILED);
  EXPECT_EQ(level_transform_compute(l, first_, 0, 0, 0, 0x20, -1, nullptr), STATUS_OK);
  // A group set sharing a group with the mover's set applies it only for group_bit.
  m->groups[0] = 4;
  uint32_t set[4] = {4, 0, 0, 0};
  EXPECT_EQ(level_transform_compute(l, first_, 0, 0, 0, 0, -1, set), STATUS_FAILED);
  EXPECT_EQ(level_transform_compute(l, first_, 0, 0, 0, 0, 2, set), STATUS_OK);
  // Not the placed level's group, or not prepared: left out.
  l->groups[0] = 1;
  EXPECT_EQ(place(l), STATUS_FAILED);
  l->groups[0] = 3;
  m->layer_flags &= ~kLayerEvaluated;
  EXPECT_EQ(place(l), STATUS_FAILED);
}

TEST_F(LevelTransforms, SpecialClassesMarkInModeZeroAndApplyInTheirModes) {
  auto turn = path_mover(key_at(1, 0, M_PI / 2, 1), {});
  ColumnLayer* m = mover_layer(turn.get());
  m->layer_flags |= kLayerClass1;
  ColumnLayer* l = level();
  l->layer_flags |= kLayerCamera;
  l->view_values = {5, 5, 0, -2};  // a half turn and a scale of 2
  ASSERT_EQ(place(l, 0), STATUS_OK);
  EXPECT_TRUE(l->layer_flags & kLayerMarker1);
  expect_similarity(l->transform.placement, l->view_values, 1e-12);
  ASSERT_EQ(place(l, 1), STATUS_OK);
  // The class-1 placement turns with the camera but takes neither its scale nor translation.
  expect_similarity(l->transform.placement_class1, {1, 0, -1, 0}, 1e-5);
  m->layer_flags = (m->layer_flags & ~kLayerClass1) | kLayerClass4;
  ASSERT_EQ(place(l, 7), STATUS_OK);
  expect_similarity(l->transform.placement_class4, {3, 5, -1, 0}, 1e-5);
  m->layer_flags = (m->layer_flags & ~kLayerClass4) | kLayerClass3;
  ASSERT_EQ(place(l, 5), STATUS_OK);
  expect_similarity(l->transform.placement_class3, {1, 0, 1, 0}, 1e-5);
  m->layer_flags = (m->layer_flags & ~kLayerClass3) | kLayerClass2;
  ASSERT_EQ(place(l, 3), STATUS_OK);
  expect_similarity(l->transform.placement_class2, {3, 5, -2, 0}, 1e-5);
}

// A parent picture: its enabled transposes in number order, then its pegbar alignment.
class Parents : public LevelTransforms {
 protected:
  ColumnLayer* parent(MoverItem* picture) {
    ColumnLayer* p = layer_for(picture);
    uint32_t groups[4] = {};
    camera_frame_state_static(p, 0, groups, 1);
    p->group_bit = 1;
    if (last_) last_->next = p;
    else first_ = p;
    last_ = p;
    return p;
  }
};

std::vector<uint8_t> transposes_header(const std::vector<Similarity>& t, uint8_t enabled) {
  std::vector<uint8_t> header(160, 0);
  header[6] = 0x20;
  for (int k = 0; k < 8; ++k) header[24 + k] = (enabled >> k) & 1;
  for (size_t k = 0; k < t.size(); ++k) similarity_write(&header[32 + 16 * k], t[k]);
  return header;
}

TEST_F(Parents, TransposesApplyInNumberOrderWhenEnabledAndSelected) {
  auto picture = mover_item(0);
  picture->head()->tag = 'P';
  picture->add('H', 0, transposes_header({{1, 0, 0, 1}, {0, 0, 0, 2}, {0, 3, 0, 1}}, 0b011));
  ColumnLayer* p = parent(picture.get());
  p->sublayer_mask = 0b111;
  ColumnLayer* l = level();
  ASSERT_EQ(place(l), STATUS_OK);
  // Transpose 0 then 1 (2 is not enabled): a move by 1, then a scale by 2.
  expect_similarity(l->transform.placement, {2, 0, 0, 2}, 1e-9);
  p->sublayer_mask = 0b010;
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {0, 0, 0, 2}, 1e-9);
  p->sublayer_mask = 0;
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, kSimilarityIdentity, 0);
}

// A header holding a peg line and the camera record carries flag 0x80 alone; its 160 bytes say
// that the record is there. A header without either flag has no transposes.
TEST_F(Parents, TheCameraRecordIsReadInEveryHeaderFormThatHoldsIt) {
  const struct {
    uint8_t flags;
    Similarity want;
  } cases[] = {{0x20, {2, 0, 0, 2}}, {0x80, {2, 0, 0, 2}}, {0x90, {2, 0, 0, 2}}, {0x00, kSimilarityIdentity}};
  std::vector<decltype(mover_item(0))> kept;
  for (const auto& c : cases) {
    kept.push_back(mover_item(0));
    auto& picture = kept.back();
    picture->head()->tag = 'P';
    std::vector<uint8_t> header = transposes_header({{1, 0, 0, 1}, {0, 0, 0, 2}}, 0b011);
    header[6] = c.flags;
    picture->add('H', 0, header);
    ColumnLayer* p = parent(picture.get());
    p->sublayer_mask = 0b011;
    ColumnLayer* l = level();
    ASSERT_EQ(place(l), STATUS_OK);
    expect_similarity(l->transform.placement, c.want, 1e-9);
    first_ = last_ = nullptr;
  }
}

// The placement of a pegged picture as the compositor computes its corners (centre, up and
// side half-axes, the flip mirroring left to right), as a 3x3 matrix from picture to field.
struct Affine {
  double m[2][3];
};
Affine placement_of(const double* bar, const double* peg, bool flip) {
  double x0 = bar[0], y0 = bar[1], x1 = bar[2], y1 = bar[3];
  double qx0 = peg[0], qy0 = peg[1], dqx = peg[0] - peg[2], dqy = peg[1] - peg[3];
  double e = x0 - x1, l = y0 - y1, f = dqx * dqx + dqy * dqy;
  double S, R, cx, cy, sx, sy;
  if (!flip) {
    S = f ? (dqy * l + dqx * e) / f : 1;
    R = f ? (e * dqy - l * dqx) / f : 0;
    cx = x0 - S * qx0 - R * qy0;
    cy = y0 - S * qy0 + R * qx0;
    sx = S;
    sy = R;
  } else {
    S = f ? (dqx * e - dqy * l) / f : 1;
    R = f ? -(e * dqy + l * dqx) / f : 0;
    cx = x0 - e + S * qx0 - R * qy0;
    cy = y0 - l - S * qy0 - R * qx0;
    sx = -S;
    sy = -R;
  }
  double ux = R, uy = S;
  // Picture point (X, Y) lands at centre + X * (sx, -sy) + Y * (ux, uy).
  return {{{sx, ux, cx}, {-sy, uy, cy}}};
}

TEST_F(Parents, PegAlignmentAgreesWithThePicturePlacement) {
  const std::vector<std::vector<double>> bars = {
      {-0.75, -1.3125, 0.75, -1.3125}, {0.75, 1.3125, -0.75, 1.3125}, {0, 0, 1, 1},
      {2, -1, -1, 3},                  {0.5, 0.5, 0.5, 0.5}};
  const std::vector<std::vector<double>> pegs = {
      {-0.75, -1.3125, 0.75, -1.3125}, {0.75, -1.3125, 2.25, -1.3125}, {1, 2, 1, -1},
      {-0.3, 0.2, 0.9, 0.7}};
  for (const auto& bar : bars) {
    for (const auto& peg : pegs) {
      for (bool flip : {false, true}) {
        Similarity a = peg_alignment(bar.data(), peg.data(), flip);
        Affine want = placement_of(bar.data(), peg.data(), flip);
        // The placement mirrors the flipped picture; the alignment is its upright half.
        double mirror = flip ? -1 : 1;
        double got[2][3] = {{mirror * a.a, a.b, a.tx}, {-mirror * a.b, a.a, a.ty}};
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want.m[i][j], 1e-9) << flip;
        // Peg points land on the bar: 0 on 0 without the flip, 0 on 1 with it (lines of one
        // length, where the lay is exact).
        double pl = std::hypot(peg[2] - peg[0], peg[3] - peg[1]);
        double bl = std::hypot(bar[2] - bar[0], bar[3] - bar[1]);
        if (std::fabs(pl - bl) > 1e-12 || pl == 0) continue;
        for (int k = 0; k < 2; ++k) {
          double x = want.m[0][0] * peg[2 * k] + want.m[0][1] * peg[2 * k + 1] + want.m[0][2];
          double y = want.m[1][0] * peg[2 * k] + want.m[1][1] * peg[2 * k + 1] + want.m[1][2];
          int on = flip ? 1 - k : k;
          EXPECT_NEAR(x, bar[2 * on], 1e-9);
          EXPECT_NEAR(y, bar[2 * on + 1], 1e-9);
        }
      }
    }
  }
}

TEST_F(Parents, PeggedParentMovesTheLevel) {
  auto picture = mover_item(0);
  picture->head()->tag = 'P';
  ColumnLayer* p = parent(picture.get());
  p->layer_flags |= kLayerPegbar;
  double bar[4] = {0.75, 1.3125, -0.75, 1.3125};  // the top pegs
  std::memcpy(p->pegbar, bar, sizeof bar);
  ColumnLayer* l = level();
  ASSERT_EQ(place(l), STATUS_OK);
  // The bottom peg line laid on the top bar: a half turn.
  expect_similarity(l->transform.placement, {0, 0, 0, -1}, 1e-12);
  // Flipped, the picture is its mirror on the bar, upside down here: its upright half is the
  // same half turn.
  p->peg_position = kPegFlip;
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {0, 0, 0, -1}, 1e-12);
  // One peg spacing along the bottom bar: moved back by a spacing; flipped, the mirror lays
  // peg 0 on bar point 1 and the picture's centre lands a spacing forward.
  double bottom[4] = {-0.75, -1.3125, 0.75, -1.3125};
  std::memcpy(p->pegbar, bottom, sizeof bottom);
  p->peg_position = 1;
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {-1.5, 0, 0, 1}, 1e-12);
  p->peg_position = 1 | kPegFlip;
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, {1.5, 0, 0, 1}, 1e-12);
  p->peg_position = kPegIgnore;
  ASSERT_EQ(place(l), STATUS_OK);
  expect_similarity(l->transform.placement, kSimilarityIdentity, 0);
}

}  // namespace
