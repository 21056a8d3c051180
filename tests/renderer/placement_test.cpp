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

// A reference placement: centre (cx, cy), axis P, axis Q held with its y in the opposite sense.
Placement frame(double cx, double cy, double px, double py, double qx, double qy) {
  Placement p{};
  p.centre_x = cx, p.centre_y = cy;
  p.axis_p[0] = px, p.axis_p[1] = py;
  p.axis_q[0] = qx, p.axis_q[1] = qy;
  p.source_width = 7;
  return p;
}

// (along Q, along P) taken back to the plain frame: a Q + b P with Q's y in the ordinary sense.
void back(const Placement& a, double q, double p, double* x, double* y) {
  *x = q * a.axis_q[0] + p * a.axis_p[0];
  *y = -q * a.axis_q[1] + p * a.axis_p[1];
}

TEST(PlacementRebase, ItsOwnFrameIsTheUnitPlacement) {
  const Placement a = frame(3, -2, 0.4, 1.5, 2.0, -0.3);
  Placement b = a;
  placement_rebase(&a, &b, nullptr);
  EXPECT_NEAR(b.centre_x, 0, 1e-12);
  EXPECT_NEAR(b.centre_y, 0, 1e-12);
  EXPECT_NEAR(b.axis_p[0], 0, 1e-12);
  EXPECT_NEAR(b.axis_p[1], 1, 1e-12);
  EXPECT_NEAR(b.axis_q[0], 1, 1e-12);
  EXPECT_NEAR(b.axis_q[1], 0, 1e-12);
  EXPECT_EQ(b.source_width, 7) << "the rest of the placement is untouched";
}

TEST(PlacementRebase, CoordinatesTakeTheTargetBackThroughTheReference) {
  const Placement a = frame(3, -2, 0.4, 1.5, 2.0, -0.3);
  const Placement original = frame(-1, 5, 0.7, -0.2, 0.9, 1.1);
  Placement b = original;
  double record[4] = {2.5, 4.0, -1.0, 0.25};
  placement_rebase(&a, &b, record);
  double x, y;
  back(a, b.centre_x, b.centre_y, &x, &y);
  EXPECT_NEAR(x + a.centre_x, original.centre_x, 1e-9);
  EXPECT_NEAR(y + a.centre_y, original.centre_y, 1e-9);
  back(a, b.axis_p[0], b.axis_p[1], &x, &y);
  EXPECT_NEAR(x, original.axis_p[0], 1e-9);
  EXPECT_NEAR(y, original.axis_p[1], 1e-9);
  // Q goes in and out in the record's sense: its y component is negated on both sides.
  back(a, b.axis_q[0], -b.axis_q[1], &x, &y);
  EXPECT_NEAR(x, original.axis_q[0], 1e-9);
  EXPECT_NEAR(y, -original.axis_q[1], 1e-9);
  back(a, record[0], record[1], &x, &y);
  EXPECT_NEAR(x + a.centre_x, 2.5, 1e-9);
  EXPECT_NEAR(y + a.centre_y, 4.0, 1e-9);
  back(a, record[2], record[3], &x, &y);
  EXPECT_NEAR(x, -1.0, 1e-9);
  EXPECT_NEAR(y, 0.25, 1e-9);
}

TEST(PlacementRebase, ASingularReferenceZeroesTheTarget) {
  const Placement a = frame(1, 1, 1, 2, 2, -4);  // P along (1, 2), Q along (2, 4): parallel
  Placement b = frame(5, 6, 1, 1, 1, 1);
  double record[4] = {1, 2, 3, 4};
  placement_rebase(&a, &b, record);
  EXPECT_EQ(b.centre_x, 0);
  EXPECT_EQ(b.centre_y, 0);
  EXPECT_EQ(b.axis_p[0], 0);
  EXPECT_EQ(b.axis_q[1], 0);
  EXPECT_EQ(record[3], 4) << "the record is left as it was";
}

// A generator grid placed in a 64 x 48 frame, reversed: the grid size, the inverse map and the
// frame's corners in the grid.
TEST(PlacementInvert, GridSizeAndInverseMap) {
  struct Case {
    const char* name;
    double cx, cy, p0, p1, q0, q1, a, b;
    int64_t grid;
    double icx, icy, ip0, ip1, iq0, iq1;
  };
  const Case cases[] = {
      {"identity", 0, 0, 0, 1, 1, 0, 1, 0, 48, 0, 0, 0, 1, 1, 0},
      {"twice the size, shifted", 0.5, 0, 0, 2, 2, 0, 2, 0, 48, -0.25, 0, 0, 0.5, 0.5, 0},
      {"half the size", 0, 0, 0, 0.5, 0.5, 0, 0, 0.5, 24, 0, 0, 0, 2, 2, 0},
      {"no extent", 0.3, 0.2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Placement p = filling(16, 16, 32767, 64, 48, aspect_fraction(64, 48));
    p.centre_x = t.cx, p.centre_y = t.cy;
    p.axis_p[0] = t.p0, p.axis_p[1] = t.p1, p.axis_q[0] = t.q0, p.axis_q[1] = t.q1;
    placement_invert(&p, t.a, t.b);
    EXPECT_EQ(p.target_width, t.grid);
    EXPECT_EQ(p.target_height, t.grid);
    EXPECT_EQ(p.target_aspect, 32767) << "the grid takes the source's aspect fraction";
    EXPECT_EQ(p.source_width, 64);
    EXPECT_EQ(p.source_height, 48);
    EXPECT_EQ(p.source_aspect, aspect_fraction(64, 48));
    EXPECT_NEAR(p.centre_x, t.icx, 1e-12);
    EXPECT_NEAR(p.centre_y, t.icy, 1e-12);
    EXPECT_NEAR(p.axis_p[0], t.ip0, 1e-12);
    EXPECT_NEAR(p.axis_p[1], t.ip1, 1e-12);
    EXPECT_NEAR(p.axis_q[0], t.iq0, 1e-12);
    EXPECT_NEAR(p.axis_q[1], t.iq1, 1e-12);
  }
  // Identity: the 64 x 48 frame lies centred in the 48 x 48 grid, 8 pixels out on each side.
  Placement p = filling(16, 16, 32767, 64, 48, aspect_fraction(64, 48));
  placement_invert(&p, 1, 0);
  expect_corners(p, -8 * 1024 - 512, -512, 56 * 1024 - 512, -512, -8 * 1024 - 512, 48 * 1024 - 512);
}

// Reversing a turned, scaled and shifted placement twice gives it back.
TEST(PlacementInvert, TwiceIsTheOriginal) {
  const double t = 0.4, s = 1.7;
  Placement p = filling(16, 16, 32767, 64, 48, aspect_fraction(64, 48));
  p.centre_x = 0.3, p.centre_y = -0.2;
  p.axis_p[0] = s * std::sin(t), p.axis_p[1] = s * std::cos(t);
  p.axis_q[0] = s * std::cos(t), p.axis_q[1] = s * std::sin(t);
  const Placement before = p;
  placement_invert(&p, s * std::cos(t), s * std::sin(t));
  placement_invert(&p, 1 / s, 0);
  EXPECT_NEAR(p.centre_x, before.centre_x, 1e-12);
  EXPECT_NEAR(p.centre_y, before.centre_y, 1e-12);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(p.axis_p[k], before.axis_p[k], 1e-12);
    EXPECT_NEAR(p.axis_q[k], before.axis_q[k], 1e-12);
  }
}

}  // namespace
