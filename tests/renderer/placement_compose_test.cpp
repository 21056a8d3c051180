// Placement composition: the level's own placement, the camera, pegbar, matrix and mirror line.
#include "renderer/placement_compose.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Placement composed(const LevelPlacement& s, const PegbarRecord* b, const MirrorLine* m, const CameraRecord* k,
                   uint32_t flags = 0) {
  Placement p{};
  p.source_width = 77;  // untouched
  placement_compose(&s, b, m, &p, k, flags);
  EXPECT_EQ(p.source_width, 77);
  return p;
}

void expect_axes(const Placement& p, double cx, double cy, double px, double py, double qx, double qy) {
  EXPECT_NEAR(p.centre_x, cx, 1e-12);
  EXPECT_NEAR(p.centre_y, cy, 1e-12);
  EXPECT_NEAR(p.axis_p[0], px, 1e-12);
  EXPECT_NEAR(p.axis_p[1], py, 1e-12);
  EXPECT_NEAR(p.axis_q[0], qx, 1e-12);
  EXPECT_NEAR(p.axis_q[1], qy, 1e-12);
}

TEST(PlacementCompose, WithoutRecordsItIsTheLevelPlacement) {
  const LevelPlacement s{0.25, -0.5, 0.3, 0.8, 0, 1, 1, 0};
  expect_axes(composed(s, nullptr, nullptr, nullptr), 0.25, -0.5, 0.3, 0.8, 0.8, 0.3);
  expect_axes(composed(s, nullptr, nullptr, nullptr, kPlacementMirrored), 0.25, -0.5, 0.3, 0.8, -0.8, -0.3);
}

TEST(PlacementCompose, CameraWhosePointsCoincideIsAUnitCamera) {
  const LevelPlacement s{0.1, 0.2, 0, 1, 0, 1, 1, 0};
  const CameraRecord k{{0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5}};
  // G = 1, R = 0: the position moves by -(k4, k5), the axes are the unit ones.
  expect_axes(composed(s, nullptr, nullptr, &k), 0.1 - 0.5, 0.2 - 0.5, 0, 1, 1, 0);
}

TEST(PlacementCompose, MirrorLineAlongPThroughTheCentreReversesQ) {
  const LevelPlacement s{0, 0, 0, 1, 0, 1, 1, 0};
  const MirrorLine m{{0, 0, 0, 1}};
  expect_axes(composed(s, nullptr, &m, nullptr), 0, 0, 0, 1, -1, 0);
  const MirrorLine none{{0.3, 0.3, 0, 0}};
  expect_axes(composed(s, nullptr, &none, nullptr), 0, 0, 0, 1, 1, 0);
}

TEST(PlacementCompose, PegbarScaleStretchesAlongItsDirection) {
  const LevelPlacement s{0, 0, 0, 1, 0, 1, 1, 0};
  // No shear, scale 2 along x: Q (across) doubles, P (along y) keeps.
  const PegbarRecord b{{0, 0, 2, 0}};
  const Placement p = composed(s, &b, nullptr, nullptr);
  EXPECT_NEAR(std::hypot(p.axis_p[0], p.axis_p[1]), 1, 1e-12);
  EXPECT_NEAR(std::hypot(p.axis_q[0], p.axis_q[1]), 2, 1e-12);
  // A unit scale vector leaves only the shear.
  const PegbarRecord shear{{0.5, 0, 1, 0}};
  expect_axes(composed(s, &shear, nullptr, nullptr), 0, 0, -0.5, 1, 1, 0);
}

TEST(PlacementCompose, MatrixActsInTheFrameOfTheDirection) {
  // Identity direction (0, 1): the matrix m = 2 doubles the axes' components across it.
  const LevelPlacement s{0, 0, 0, 1, 0, 1, 2, 0};
  const Placement p = composed(s, nullptr, nullptr, nullptr);
  EXPECT_NEAR(p.axis_q[0], 2, 1e-12);
  EXPECT_NEAR(p.axis_p[1], 1, 1e-12);
}

}  // namespace
