// Corners of placed pictures: exact fills of square- and non-square-pixel targets, turned and
// shifted placements against the rotation worked by hand, and aspect fractions that would read
// back as zero or infinite.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/placement.h"

namespace {

Placement filling(int64_t sw, int64_t sh, int64_t sa, int64_t tw, int64_t th, int64_t ta) {
  Placement p{};
  p.axis_p[1] = 1;
  p.axis_q[0] = 1;
  p.source_width = sw, p.source_height = sh, p.source_aspect = sa;
  p.target_width = tw, p.target_height = th, p.target_aspect = ta;
  return p;
}

void expect_corners(const Placement& p, double x0, double y0, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(p.corners[0][0], x0, 1e-6);
  EXPECT_NEAR(p.corners[0][1], y0, 1e-6);
  EXPECT_NEAR(p.corners[1][0], x1, 1e-6);
  EXPECT_NEAR(p.corners[1][1], y1, 1e-6);
  EXPECT_NEAR(p.corners[2][0], x2, 1e-6);
  EXPECT_NEAR(p.corners[2][1], y2, 1e-6);
}

TEST(AspectFraction, KnownSizes) {
  EXPECT_EQ(aspect_fraction(4, 3), 37449);
  EXPECT_EQ(aspect_fraction(640, 480), 37449);
  EXPECT_EQ(aspect_fraction(1, 1), 32767);
  EXPECT_EQ(aspect_fraction(16, 9), 41943);
}

TEST(PlacementCorners, FillingPicturesReachHalfAPixelOutside) {
  struct Case {
    int64_t sw, sh, sa, tw, th, ta;
  };
  // Square pixels; then 720 x 576 frames shown at 4:3, picture and target alike.
  for (const Case& c : {Case{640, 480, 37449, 640, 480, 37449}, Case{720, 576, 37449, 720, 576, 37449},
                        Case{100, 100, 32767, 100, 100, 32767}}) {
    Placement p = filling(c.sw, c.sh, c.sa, c.tw, c.th, c.ta);
    placement_corners(&p);
    SCOPED_TRACE(c.tw);
    expect_corners(p, -512, -512, 1024.0 * c.tw - 512, -512, -512, 1024.0 * c.th - 512);
  }
}

TEST(PlacementCorners, TurnedHalfSizePictureMatchesARotationByHand) {
  // A square picture of half the target height, turned 30 degrees, moved right by 0.25.
  const double angle = M_PI / 6, cs = std::cos(angle), sn = std::sin(angle);
  Placement p = filling(64, 64, 32767, 200, 100, aspect_fraction(200, 100));
  p.centre_x = 0.25;
  p.axis_p[0] = -0.5 * sn, p.axis_p[1] = 0.5 * cs;
  p.axis_q[0] = 0.5 * cs, p.axis_q[1] = -0.5 * sn;  // Q's y is held in the opposite sense
  placement_corners(&p);
  // Picture corner (u, v) in half-heights lands at the target pixel 100 + 50 x, 50 - 50 y.
  auto at = [&](double u, double v, double* x, double* y) {
    const double wx = 0.25 + 0.5 * (u * cs - v * sn), wy = 0.5 * (u * sn + v * cs);
    *x = 1024 * (99.5 + 50 * wx), *y = 1024 * (49.5 - 50 * wy);
  };
  double x0, y0, x1, y1, x2, y2;
  at(-1, 1, &x0, &y0);
  at(1, 1, &x1, &y1);
  at(-1, -1, &x2, &y2);
  expect_corners(p, x0, y0, x1, y1, x2, y2);
}

TEST(PlacementCorners, UnreadableAspectFractionsFallBackToThePixelSize) {
  for (int64_t bad : {int64_t{0}, int64_t{-5}, int64_t{65536}, int64_t{70000}}) {
    Placement p = filling(640, 480, bad, 640, 480, bad);
    placement_corners(&p);
    SCOPED_TRACE(bad);
    expect_corners(p, -512, -512, 1024.0 * 640 - 512, -512, -512, 1024.0 * 480 - 512);
  }
}

}  // namespace
