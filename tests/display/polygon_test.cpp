// The polygon module: worked values of every routine, and random cases against Shapely, exact
// fractions and numpy (polygon_check.py).
#include "display/polygon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "foundation/class_registry.h"
#include "raster/resample.h"
#include "tests/support/source_paths.h"

namespace {

using Points = std::vector<PolygonPoint>;
using Points64 = std::vector<PolygonPoint64>;

// Gives the count followed by the coordinates, as in "2 0 0 10 5", for both point types. An empty
// list is "0". The case file for polygon_check.py is written in this form, so a change here must
// be matched there.
template <typename P>
std::string list(const P* p, int32_t n) {
  std::string s = std::to_string(n);
  for (int32_t i = 0; i < n; ++i) s += " " + std::to_string(p[i].x) + " " + std::to_string(p[i].y);
  return s;
}

TEST(LineIntersect, RoundsHalfAwayFromZeroAndRefusesParallels) {
  PolygonPoint r{-7, -7};
  // The lines (0,0)-(2,1) and (0,1)-(2,0) cross at (1, 0.5), and the half goes up to 1. The
  // mirrored pair below crosses at (-1, -0.5) and must give -1, where cutting off the fraction
  // would give 0.
  const LinePair crossing{0, 0, 2, 1, 0, 1, 2, 0};
  ASSERT_EQ(line_intersect(&crossing, &r), STATUS_OK);
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 1);
  const LinePair negative{0, 0, -2, -1, 0, -1, -2, 0};
  ASSERT_EQ(line_intersect(&negative, &r), STATUS_OK);
  EXPECT_EQ(r.x, -1);
  EXPECT_EQ(r.y, -1);
  // The directions (4,2) and (2,1) are multiples of each other, so there is no single crossing.
  // The point keeps its 9, as a refusal must leave the result alone.
  const LinePair parallel{0, 0, 4, 2, 1, 5, 3, 6};
  r = {9, 9};
  EXPECT_EQ(line_intersect(&parallel, &r), STATUS_DENIED);
  EXPECT_EQ(r.x, 9);
}

TEST(PolygonOffset, TriangleClosesToFourPoints) {
  const Points triangle = {{0, 0}, {10, 0}, {0, 10}};
  // Room for one point more than the input: the open triangle comes back closed, with its first
  // corner repeated at the end.
  Points out(4);
  // The legs move to x = 1 and y = 1 and the slanted side from x + y = 10 to x + y = 8, which
  // gives the corners (7,1) and (1,7). An exact move by 1 would put that side near 8.59; the whole
  // numbers come from edges that start on whole pixels.
  ASSERT_EQ(polygon_offset(triangle.data(), out.data(), 3, 1, 1), 4);
  EXPECT_EQ(out[0].x, 1);
  EXPECT_EQ(out[0].y, 1);
  EXPECT_EQ(out[1].x, 7);
  EXPECT_EQ(out[1].y, 1);
  EXPECT_EQ(out[2].x, 1);
  EXPECT_EQ(out[2].y, 7);
  EXPECT_EQ(out[3].x, out[0].x);
  EXPECT_EQ(out[3].y, out[0].y);
  // The input is left as it was.
  EXPECT_EQ(triangle[2].y, 10);
}

TEST(PolygonOffset, RepeatedPointsCountOnce) {
  const Points plain = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
  const Points repeated = {{0, 0}, {0, 0}, {20, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 20}, {0, 0}};
  // One point more than each input has, as in the triangle test, although the repeated points
  // shrink the second result to 5.
  Points a(6), b(9);
  // The distances differ, 2 across and 3 down, so a mix-up of the two would show: the square from
  // 0 to 20 becomes 2 to 18 wide and 3 to 17 high.
  ASSERT_EQ(polygon_offset(plain.data(), a.data(), 5, 2, 3), 5);
  ASSERT_EQ(polygon_offset(repeated.data(), b.data(), 8, 2, 3), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a[size_t(i)].x, b[size_t(i)].x) << i;
    EXPECT_EQ(a[size_t(i)].y, b[size_t(i)].y) << i;
  }
  EXPECT_EQ(a[0].x, 2);
  EXPECT_EQ(a[0].y, 3);
  EXPECT_EQ(a[2].x, 18);
  EXPECT_EQ(a[2].y, 17);
}

TEST(PolygonOffset, DistancesBelowOneCountAsOne) {
  const Points triangle = {{0, 0}, {10, 0}, {0, 10}};
  Points a(4), b(4);
  // Both 0 and -5 have to act as 1, so the two results must agree.
  polygon_offset(triangle.data(), a.data(), 3, 0, -5);
  polygon_offset(triangle.data(), b.data(), 3, 1, 1);
  EXPECT_EQ(a[1].x, b[1].x);
  EXPECT_EQ(a[1].y, b[1].y);
}

TEST(PointInPolygon, DiamondAndRowRule) {
  const Points diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}};
  // On row 7 the left side of the diamond crosses at x = 2 and the right side at x = 8. One
  // crossing lies at or left of x = 3, an odd count, so the point is inside.
  EXPECT_EQ(point_in_polygon(diamond.data(), 5, 3, 7), STATUS_OK);
  EXPECT_EQ(point_in_polygon(diamond.data(), 5, 5, 4), STATUS_OK);
  EXPECT_EQ(point_in_polygon(diamond.data(), 5, 9, 9), STATUS_FAILED);
  // Rows through the top and bottom corners meet only the edge starting there, so the row
  // counts from the corner rightwards.
  for (int32_t y : {0, 10}) {
    EXPECT_EQ(point_in_polygon(diamond.data(), 5, 20, y), STATUS_OK) << y;
    EXPECT_EQ(point_in_polygon(diamond.data(), 5, 5, y), STATUS_OK) << y;
    EXPECT_EQ(point_in_polygon(diamond.data(), 5, 4, y), STATUS_FAILED) << y;
  }
  EXPECT_EQ(point_in_polygon(diamond.data(), 5, 5, 1), STATUS_OK);
  EXPECT_EQ(point_in_polygon(diamond.data(), 5, 11, 5), STATUS_FAILED);
  EXPECT_EQ(point_in_polygon(diamond.data(), 5, 1, 5), STATUS_OK);
  const Points one = {{5, 5}};
  // A single point has no edge, so even the point itself is outside.
  EXPECT_EQ(point_in_polygon(one.data(), 1, 5, 5), STATUS_FAILED);
  // A star drawn in one stroke: its centre is covered twice, so even-odd leaves it out.
  const Points star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}, {50, 0}};
  // On row 50 two strokes cross left of x = 50, near 23 and 34, and an even count is outside. On
  // row 10 a single stroke does, near 47, so that point is inside.
  EXPECT_EQ(point_in_polygon(star.data(), 6, 50, 50), STATUS_FAILED);
  EXPECT_EQ(point_in_polygon(star.data(), 6, 50, 10), STATUS_OK);
}

TEST(PointInPolygon, EdgesCountFromTheirStartRowToBeforeTheirEndRow) {
  // The square runs down its right side and up its left side: the top row belongs to the right
  // edge, which lies right of the point, the bottom row to the left edge.
  const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  // The same square in the other direction. The left side now runs down and owns the top row
  // instead of the bottom one, which swaps the answers for rows 0 and 10 and leaves the rows
  // between them unchanged.
  const Points reversed = {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  struct Case {
    int32_t x, y;
    bool inside, inside_reversed;
  } const cases[] = {
      {5, 0, false, true},  {5, 10, true, false},  {5, 5, true, true},    {0, 5, true, true},
      {10, 5, false, false}, {-1, 5, false, false}, {0, 0, false, true},   {0, 10, true, false},
      {5, -1, false, false}, {5, 11, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point_in_polygon(square.data(), 5, c.x, c.y) == STATUS_OK, c.inside) << c.x << "," << c.y;
    EXPECT_EQ(point_in_polygon(reversed.data(), 5, c.x, c.y) == STATUS_OK, c.inside_reversed) << c.x << "," << c.y;
  }
}

// The even-odd rule as written: an edge going down takes part on rows y0 <= y < y1, one going up
// on rows y1 < y <= y0, and a taking part edge counts when its crossing with the row lies at or
// left of the point.
bool inside_by_definition(const Points& p, int32_t x, int32_t y) {
  int32_t crossings = 0;
  // The loop pairs neighbouring points and adds no closing edge, so the last point must repeat the
  // first.
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const PolygonPoint a = p[i], b = p[i + 1];
    // A horizontal edge satisfies neither condition and drops out. That also keeps the division
    // below from dividing by zero.
    const bool takes_part = a.y < b.y ? a.y <= y && y < b.y : b.y < y && y <= a.y;
    if (!takes_part) continue;
    const double crossing = a.x + double(b.x - a.x) * double(y - a.y) / double(b.y - a.y);
    crossings += crossing <= double(x);
  }
  return crossings % 2 == 1;
}

TEST(PointInPolygon, AgreesWithTheRuleOnVertexRows) {
  std::mt19937 rng(41487);
  // Draws from a to b, both included. The C++ standard fixes the numbers of mt19937 but not those
  // of its distributions, so taking the remainder gives the same cases with each library.
  auto uni = [&](int32_t a, int32_t b) { return int32_t(rng() % uint32_t(b - a + 1)) + a; };
  for (int c = 0; c < 3000; ++c) {
    // Small random polygons, closed, whose points sit on few rows, so that many test points
    // share a row with a corner.
    Points p;
    const int32_t n = uni(3, 8);
    // The y values are the even numbers from 0 to 12, seven rows in all.
    for (int32_t i = 0; i < n; ++i) p.push_back({uni(0, 12), uni(0, 6) * 2});
    p.push_back(p.front());
    // Drawn from the first n points, which leaves out the closing copy of the first corner.
    const PolygonPoint corner = p[size_t(uni(0, n - 1))];
    // About half of the points are put on a corner's row, where the rules for the ends of edges
    // decide the answer.
    const int32_t x = uni(-1, 13), y = rng() % 2 ? corner.y : uni(-1, 13);
    EXPECT_EQ(point_in_polygon(p.data(), int32_t(p.size()), x, y) == STATUS_OK, inside_by_definition(p, x, y))
        << list(p.data(), int32_t(p.size())) << " at " << x << "," << y;
  }
}

TEST(PointInBox, NormalAndInvertedRectangles) {
  // In both rectangles the first corner belongs to the box and the second does not. So the
  // inverted one holds (10,10) but not (0,0), and the normal one the other way round.
  const Rect inverted{10, 10, 0, 0}, normal{0, 0, 10, 10};
  EXPECT_EQ(point_in_box(&inverted, 5, 5), STATUS_OK);
  EXPECT_EQ(point_in_box(&inverted, 10, 10), STATUS_OK);
  EXPECT_EQ(point_in_box(&inverted, 0, 0), STATUS_FAILED);
  EXPECT_EQ(point_in_box(&normal, 0, 0), STATUS_OK);
  EXPECT_EQ(point_in_box(&normal, 10, 5), STATUS_FAILED);
}

TEST(PolygonBounds, ExclusiveRightAndBottom) {
  const Points p = {{3, 7}, {-2, 9}, {5, 4}};
  Rect r{};
  // The greatest x is 5 and the greatest y is 9, so the exclusive edges are 6 and 10. The answer
  // for three points is 4.
  EXPECT_EQ(polygon_bounds(p.data(), 3, &r), 4);
  EXPECT_EQ(r.x1, -2);
  EXPECT_EQ(r.y1, 4);
  EXPECT_EQ(r.x2, 6);
  EXPECT_EQ(r.y2, 10);
}

TEST(PolygonClip, HalfPlane) {
  Points64 left = {{-10, 0}, {-5, 0}, {-5, 5}, {-10, 5}, {-10, 0}};
  // Clipping works in place and can add points, so the buffer gets more room than the polygon
  // fills.
  left.resize(10);
  EXPECT_EQ(polygon_clip_edge(left.data(), 5), 0);
  Points64 square = {{-4, 0}, {4, 0}, {4, 4}, {-4, 4}, {-4, 0}};
  square.resize(10);
  // The part with x below 0 is cut away. The square from -4 to 4 keeps its right half, 4 by 4,
  // which is the area of 16 checked below.
  const int32_t n = polygon_clip_edge(square.data(), 5);
  ASSERT_EQ(n, 5);
  int32_t on_axis = 0;
  // Stops before the closing point, so that a first corner on the axis is not counted twice.
  for (int32_t i = 0; i + 1 < n; ++i) {
    EXPECT_GE(square[size_t(i)].x, 0);
    on_axis += square[size_t(i)].x == 0;
  }
  EXPECT_EQ(on_axis, 2);
  EXPECT_EQ(square[0].x, square[4].x);
  EXPECT_EQ(square[0].y, square[4].y);
  EXPECT_EQ(polygon_area(square.data(), n), 16);
}

TEST(PolygonClip, RectangleRestoresCoordinates) {
  Points64 p = {{-5, -5}, {20, -5}, {20, 20}, {-5, 20}, {-5, -5}};
  // The four sides are cut one after another in this same buffer, and each cut can add points.
  p.resize(20);
  // Right and bottom are exclusive, so the last column is 11 and the last row 8. The polygon
  // covers the whole rectangle, and the clipped area is (11 - 2) * (8 - 3) = 45.
  const Rect r{2, 3, 12, 9};
  const int32_t n = polygon_clip_rect(p.data(), 5, &r);
  ASSERT_EQ(n, 5);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_GE(p[size_t(i)].x, 2);
    EXPECT_LE(p[size_t(i)].x, 11);
    EXPECT_GE(p[size_t(i)].y, 3);
    EXPECT_LE(p[size_t(i)].y, 8);
  }
  EXPECT_EQ(polygon_area(p.data(), n), 9 * 5);
  // Two points enclose nothing, so no points come back.
  Points64 two = {{0, 0}, {1, 1}};
  EXPECT_EQ(polygon_clip_rect(two.data(), 2, &r), 0);
}

TEST(TriangleAffineMap, MapsIntoTheFrameAndMayOverwriteItsInput) {
  // The frame's corners (0,0), (100,0) and (0,100) stand for the origin, the full width and the
  // full height of a 50 x 50 source. A point at (50,0) is half way along the first side and maps
  // to (25,0).
  ResampleRequest frame{};
  frame.x1 = 100;
  frame.y2 = 100;
  frame.source_width = 50;
  frame.source_height = 50;
  ResampleRequest points{};
  points.x0 = points.y0 = 100;
  points.x1 = 50;
  points.y2 = 100;
  points.source_width = 7;
  points.source_height = 8;
  // Input and output are the same record, so a result must not be stored before the inputs that
  // are still needed have been read.
  triangle_affine_map(&frame, &points, &points);
  EXPECT_EQ(points.x0, 50);
  EXPECT_EQ(points.y0, 50);
  EXPECT_EQ(points.x1, 25);
  EXPECT_EQ(points.y1, 0);
  EXPECT_EQ(points.x2, 0);
  EXPECT_EQ(points.y2, 50);
  // The points keep their own source size, while the destination size is taken from the frame's
  // source.
  EXPECT_EQ(points.source_width, 7);
  EXPECT_EQ(points.dest_width, 50);
  // Copied before frame is used as the output below. With its third corner at (50,0) the three
  // corners lie on one line, the mapping has no solution, and the results must be 0.
  ResampleRequest flat = frame;
  flat.y2 = 0;
  flat.x2 = 50;
  triangle_affine_map(&flat, &frame, &frame);
  EXPECT_EQ(frame.x1, 0);
  EXPECT_EQ(frame.y2, 0);
}

TEST(PolygonModule, AgreesWithShapelyFractionsAndNumpy) {
  // The check script needs both modules; without them the test is skipped, not failed.
  if (std::system("/usr/bin/python3 -c 'import shapely, numpy' 2>/dev/null") != 0) GTEST_SKIP() << "no Shapely";
  std::mt19937 rng(11);
  auto uni = [&](int32_t a, int32_t b) { return int32_t(rng() % uint32_t(b - a + 1)) + a; };
  const char* out_dir = std::getenv("TAMLO_TEST_OUTPUT");
  // The process number keeps test runs at the same time from writing to one file.
  const std::string path = std::string(out_dir ? out_dir : "/tmp") + "/polygon_cases_" + std::to_string(::getpid());
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int c = 0; c < 200; ++c) {
    // A convex polygon running clockwise on the screen (angles grow with y down).
    const int32_t n = uni(3, 9), cx = uni(-50, 50), cy = uni(-50, 50), radius = uni(30, 200);
    std::vector<double> angles;
    for (int32_t i = 0; i < n; ++i) angles.push_back(double(rng() % 10000) / 10000 * 2 * M_PI);
    // Points taken around a circle in the order of their angles form a convex polygon.
    std::sort(angles.begin(), angles.end());
    Points p;
    for (double a : angles) {
      const PolygonPoint q{cx + int32_t(std::lround(radius * std::cos(a))), cy + int32_t(std::lround(radius * std::sin(a)))};
      // Close angles can round to the same pixel, and such a repeat is left out. Fewer than three
      // remaining points make no polygon, and the case is dropped.
      if (p.empty() || q.x != p.back().x || q.y != p.back().y) p.push_back(q);
    }
    if (p.size() < 3) continue;
    p.push_back(p.front());
    const int32_t m = int32_t(p.size());
    Points64 p64;
    for (const PolygonPoint& q : p) p64.push_back({q.x, q.y});
    // Each line of the case file holds the routine's name, its inputs, an equals sign and the
    // module's result, which the script compares with its own.
    std::fprintf(f, "area %s = %lld\n", list(p.data(), m).c_str(), (long long)polygon_area(p64.data(), m));
    // The first corner is at most 50 and the second at least 60 on both axes, so the rectangle is
    // not inverted.
    const Rect r{uni(-100, 50), uni(-100, 50), uni(60, 200), uni(60, 200)};
    Points64 clipped = p64;
    clipped.resize(size_t(m) * 4);
    const int32_t k = polygon_clip_rect(clipped.data(), m, &r);
    std::fprintf(f, "clip %d %d %d %d %s = %s\n", r.x1, r.y1, r.x2, r.y2, list(p.data(), m).c_str(),
                 list(clipped.data(), k).c_str());
    for (int t = 0; t < 5; ++t) {
      // Centre and radius together reach at most 250, so the range covers the polygon and its
      // surroundings.
      const int32_t x = uni(-250, 250), y = uni(-250, 250);
      std::fprintf(f, "inside %s %d %d = %d\n", list(p.data(), m).c_str(), x, y,
                   point_in_polygon(p.data(), m, x, y) == STATUS_OK ? 1 : 0);
    }
    // Offsets of triangles (the outlines the GUI moves) with no corner sharper than about 30
    // degrees, where the whole-pixel edge starts keep the corners within the tolerance.
    Points tri;
    const double a0 = double(rng() % 10000) / 10000 * 2 * M_PI;
    for (int32_t i = 0; i < 3; ++i) {
      // The corners stand 120 degrees apart, moved by up to half a radian. The arc between two of
      // them is at least 2.09 - 1 = 1.09 radians, and the angle opposite is half of that, about 31
      // degrees.
      const double a = a0 + i * 2 * M_PI / 3 + (double(rng() % 1000) / 1000 - 0.5);
      tri.push_back({cx + int32_t(std::lround(radius * std::cos(a))), cy + int32_t(std::lround(radius * std::sin(a)))});
    }
    const int32_t d = uni(1, 6);
    Points out(4);
    const int32_t o = polygon_offset(tri.data(), out.data(), 3, d, d);
    std::fprintf(f, "offset %d %s = %s\n", d, list(tri.data(), 3).c_str(), list(out.data(), o).c_str());
    const LinePair l{uni(-900, 900), uni(-900, 900), uni(-900, 900), uni(-900, 900),
                     uni(-900, 900), uni(-900, 900), uni(-900, 900), uni(-900, 900)};
    PolygonPoint at{};
    // Nearly parallel lines can cross very far away; those crossings and the refused pairs are not
    // written.
    if (line_intersect(&l, &at) == STATUS_OK && std::abs(at.x) < 100000 && std::abs(at.y) < 100000)
      std::fprintf(f, "line %d %d %d %d %d %d %d %d = %d %d\n", l.x0, l.y0, l.x1, l.y1, l.x2, l.y2, l.x3, l.y3, at.x, at.y);
    ResampleRequest frame{}, points{};
    frame.x0 = uni(-500, 500), frame.y0 = uni(-500, 500), frame.x1 = uni(-500, 500), frame.y1 = uni(-500, 500);
    frame.x2 = uni(-500, 500), frame.y2 = uni(-500, 500);
    frame.source_width = uni(10, 2000), frame.source_height = uni(10, 2000);
    points.x0 = uni(-500, 500), points.y0 = uni(-500, 500);
    ResampleRequest result{};
    triangle_affine_map(&frame, &points, &result);
    // Zero when the frame's corners lie on one line, where there is no mapping to compare with.
    const int64_t det = (frame.x1 - frame.x0) * (frame.y2 - frame.y0) - (frame.y1 - frame.y0) * (frame.x2 - frame.x0);
    if (det != 0)
      std::fprintf(f, "affine %lld %lld %lld %lld %lld %lld %d %d %lld %lld = %lld %lld\n", (long long)frame.x0,
                   (long long)frame.y0, (long long)frame.x1, (long long)frame.y1, (long long)frame.x2, (long long)frame.y2,
                   frame.source_width, frame.source_height, (long long)points.x0, (long long)points.y0,
                   (long long)result.x0, (long long)result.y0);
  }
  // Closing writes out what is still buffered, so the script sees the complete file.
  std::fclose(f);
  const std::string command = "/usr/bin/python3 " + test_folder("display") + "/polygon_check.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

// Starts are counted: after two of them the first exit leaves the class registered and the second
// removes it. This needs a count of zero when the test begins.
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
