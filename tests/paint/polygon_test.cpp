// Point-in-polygon and inward polygon offsets.
#include "paint/polygon.h"

#include <gtest/gtest.h>

#include "foundation/class_registry.h"

namespace {

// The hypotenuse is the line x + y = 20, so (9, 9) with sum 18 is inside and (15, 15) with sum 30
// is out, though it lies within the bounding box.
TEST(PointInPolygon, EvenOddInsideAndOutside) {
  const PolyPoint triangle[3] = {{0, 0}, {20, 0}, {0, 20}};
  struct Case {
    int32_t x, y;
    Status expected;
  } cases[] = {{2, 2, STATUS_OK},      {9, 9, STATUS_OK},      {15, 15, STATUS_FAILED},
               {-1, 5, STATUS_FAILED}, {5, -1, STATUS_FAILED}, {30, 2, STATUS_FAILED}};
  for (const Case& c : cases)
    EXPECT_EQ(point_in_polygon(triangle, 3, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(PointInPolygon, SelfCrossingShapeHasAHole) {
  // A star drawn in one stroke: its centre is covered twice, so even-odd leaves it out.
  const PolyPoint star[5] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  EXPECT_EQ(point_in_polygon(star, 5, 50, 50), STATUS_FAILED);
  // Near the top tip the row y = 10 runs only from about x = 47 to 53, and it is covered once.
  EXPECT_EQ(point_in_polygon(star, 5, 50, 10), STATUS_OK);
}

TEST(PointInPolygon, OnePointIsNeverHit) {
  const PolyPoint one[1] = {{5, 5}};
  EXPECT_EQ(point_in_polygon(one, 1, 5, 5), STATUS_FAILED);
}

TEST(PolygonOffset, SquareShrinksByTheOffsetOnEverySide) {
  const PolyPoint square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  PolyPoint out[4];
  // Unequal offsets show which one goes with which axis: x moves in by 2 to 2 and 18, y by 3 to 3
  // and 17.
  ASSERT_EQ(polygon_offset(square, out, 4, 2, 3), 4);
  EXPECT_EQ(out[0].x, 2);
  EXPECT_EQ(out[0].y, 3);
  EXPECT_EQ(out[2].x, 18);
  EXPECT_EQ(out[2].y, 17);
}

TEST(PolygonOffset, OrientationDoesNotMatterAndRepeatsAreDropped) {
  // The winding is the reverse of the square above and the first corner comes twice, so five
  // points go in and four come out.
  const PolyPoint clockwise[5] = {{0, 0}, {0, 0}, {0, 20}, {20, 20}, {20, 0}};
  PolyPoint out[5];
  ASSERT_EQ(polygon_offset(clockwise, out, 5, 1, 1), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(out[i].x, 1);
    EXPECT_LE(out[i].x, 19);
    EXPECT_GE(out[i].y, 1);
    EXPECT_LE(out[i].y, 19);
  }
}

TEST(PolygonOffset, TriangleStaysInsideItsOutline) {
  const PolyPoint triangle[3] = {{0, 0}, {30, 15}, {0, 30}};
  PolyPoint out[4];
  ASSERT_EQ(polygon_offset(triangle, out, 3, 2, 2), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(point_in_polygon(triangle, 3, out[i].x, out[i].y), STATUS_OK) << i;
  // The left edge lies on x = 0, so an x offset of 2 moves its corners to x = 2.
  EXPECT_EQ(out[0].x, 2);
}

// Starts are counted: the handler found under POLY and BASE outlives the first exit and goes with
// the second, so each init_poly needs its own exit_poly.
TEST(PolyModule, StartsAndEndsByCount) {
  ASSERT_EQ(init_poly(), STATUS_OK);
  ASSERT_EQ(init_poly(), STATUS_OK);
  EXPECT_NE(class_handler_find(make_tag("POLY"), make_tag("BASE"), nullptr), nullptr);
  exit_poly();
  EXPECT_NE(class_handler_find(make_tag("POLY"), make_tag("BASE"), nullptr), nullptr);
  exit_poly();
  EXPECT_EQ(class_handler_find(make_tag("POLY"), make_tag("BASE"), nullptr), nullptr);
}

}  // namespace
