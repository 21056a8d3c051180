// Spline and arc segments against the numpy model of tables/curve_model.py: lengths, and
// positions at fractions of the length. The spline keeps the length of sixteen chords; that
// length and the point it maps a length fraction to agree with the model within 1e-9, and stay
// within 1% of the true curve's length and 2% of its length from the true point.
#include "tests/camera/mover_fixture.h"
#include "tests/camera/tables/curve_cases.h"

#include "camera/path_cache.h"

namespace {
using Curves = MoverTest;

Similarity point_at(ColumnLayer* layer, AttributeRecord* head, double u) {
  layer->step_offset = 0;
  layer->path_param = u;
  mover_path_eval(head, layer, 2);
  return layer->result;
}

TEST_F(Curves, SplinesMatchTheModel) {
  for (const SplineCase& c : kSplineCases) {
    KeySpec start;
    start.x = c.start[0];
    start.y = c.start[1];
    auto item = path_mover(start, {spline_to(c.end[0], c.end[1], c.c1[0], c.c1[1], c.c2[0], c.c2[1])});
    ColumnLayer* layer = layer_for(item.get(), 0, 1);
    uint32_t groups[4] = {};
    camera_frame_state(layer, 0, groups, 0, 0);
    ASSERT_NE(layer->path_cache, nullptr);
    double length = layer->path_cache[kPathCacheHead + kSegLength];
    EXPECT_NEAR(length, c.chord_length, 1e-9);
    EXPECT_NEAR(length, c.true_length, 0.01 * c.true_length);
    for (const CurvePoint& p : c.points) {
      Similarity s = point_at(layer, item->head(), p.u);
      EXPECT_NEAR(s.tx, p.x, 1e-9) << "u " << p.u;
      EXPECT_NEAR(s.ty, p.y, 1e-9) << "u " << p.u;
      EXPECT_LT(std::hypot(s.tx - p.true_x, s.ty - p.true_y), 0.02 * c.true_length) << "u " << p.u;
    }
  }
}

TEST_F(Curves, ArcsMatchTheModel) {
  for (const ArcCase& c : kArcCases) {
    KeySpec start;
    start.x = c.start[0];
    start.y = c.start[1];
    auto item = path_mover(start, {arc_to(c.end[0], c.end[1], c.radius, c.long_way ? kArcLongWay : 0)});
    ColumnLayer* layer = layer_for(item.get(), 0, 1);
    uint32_t groups[4] = {};
    camera_frame_state(layer, 0, groups, 0, 0);
    ASSERT_NE(layer->path_cache, nullptr);
    std::string what = "radius " + std::to_string(c.radius) + (c.long_way ? " long" : "");
    EXPECT_NEAR(layer->path_cache[kPathCacheHead + kSegLength], c.length, 1e-9) << what;
    for (const CurvePoint& p : c.points) {
      Similarity s = point_at(layer, item->head(), p.u);
      EXPECT_NEAR(s.tx, p.x, 1e-9) << what << " u " << p.u;
      EXPECT_NEAR(s.ty, p.y, 1e-9) << what << " u " << p.u;
    }
  }
}

TEST_F(Curves, AnArcWhoseEndsMeetStaysOnThePoint) {
  KeySpec start;
  start.x = 0.5;
  auto item = path_mover(start, {arc_to(0.5, 0, 1.0, kArcLongWay)});
  ColumnLayer* layer = layer_for(item.get(), 0, 1);
  uint32_t groups[4] = {};
  camera_frame_state(layer, 0, groups, 0, 0);
  for (double u : {0.0, 0.5, 1.0}) {
    Similarity s = point_at(layer, item->head(), u);
    EXPECT_EQ(s.tx, 0.5);
    EXPECT_EQ(s.ty, 0);
  }
}

}  // namespace
