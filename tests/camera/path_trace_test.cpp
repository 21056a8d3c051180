// Drawing, picking and locating on a path mover: polyline batches per segment, the hit test
// with its shrinking tolerance, and the frame's segment and fraction.
#include "camera/path_trace.h"

#include "tests/camera/mover_fixture.h"

namespace {
using PathTrace = MoverTest;

// Runs camera_frame_state on the layer, which the path iterator and the hit test need first:
// without it mover_path_iter_begin answers STATUS_NO_MEMORY and mover_path_hit STATUS_FAILED. It
// hands back the same layer, so the call can be nested.
ColumnLayer* prepared(MoverTest* t, ColumnLayer* layer) {
  uint32_t groups[4] = {};
  camera_frame_state(layer, 0, groups, 0, 0);
  (void)t;
  return layer;
}

// An iterator over the prepared layer's path, with room for 50 points a batch, after its first
// batch.
struct Batches {
  MoverPathIter iter{};
  // Room for 49 x, y pairs. A batch of 50 counts its start point too, which is kept in start_x and
  // start_y and not in this array.
  double points[2 * 49];
  // Takes the first batch already, so a test's own first call of mover_path_iter_next moves on to
  // the second segment. The iterator points into this object's array, so a copy of a Batches would
  // still write into the original.
  explicit Batches(ColumnLayer* layer) {
    iter.points = points;
    EXPECT_EQ(mover_path_iter_begin(layer, &iter), STATUS_OK);
    EXPECT_EQ(mover_path_iter_next(&iter, 50), STATUS_OK);
  }
};

TEST_F(PathTrace, StaticPathIsOnePoint) {
  KeySpec head;
  head.x = 0.25;
  auto item = path_mover(head, {});
  Batches batches(prepared(this, layer_for(item.get())));
  MoverPathIter& iter = batches.iter;
  // The one point counted is the start point, so nothing in the points array may be read here.
  EXPECT_EQ(iter.count, 1u);
  EXPECT_EQ(iter.start_x, 0.25);
  EXPECT_EQ(mover_path_iter_next(&iter, 50), STATUS_NONE);
}

TEST_F(PathTrace, BatchesPerSegment) {
  auto item = path_mover({}, {line_to(1, 0), arc_to(3, 0, 1), spline_to(4, 1, 0.5, 0, 0, -0.5)});
  Batches batches(prepared(this, layer_for(item.get())));
  MoverPathIter& iter = batches.iter;
  const double* points = batches.points;
  // A line needs only its two ends, whatever the room: the start in start_x and the end as the
  // first stored pair.
  EXPECT_EQ(iter.count, 2u);
  EXPECT_EQ(iter.start_x, 0);
  EXPECT_EQ(points[0], 1);
  ASSERT_EQ(mover_path_iter_next(&iter, 50), STATUS_OK);
  EXPECT_EQ(iter.count, 50u);
  EXPECT_EQ(iter.segments, 1u);
  EXPECT_EQ(iter.start_x, 1);
  EXPECT_EQ(iter.start_y, 0);
  // Every arc point lies on the circle of radius 1 about (2, 0), the last at the arc's end.
  for (int i = 0; i < 49; ++i) EXPECT_NEAR(std::hypot(points[2 * i] - 2, points[2 * i + 1]), 1, 1e-9);
  // With 50 points counted, the 49th stored pair, at index 48, is the last and must land on the
  // segment's end.
  EXPECT_NEAR(points[2 * 48], 3, 1e-12);
  ASSERT_EQ(mover_path_iter_next(&iter, 2), STATUS_OK);
  EXPECT_EQ(iter.count, 3u);  // fewer than three count as three
  // Three points counted are the start and two stored pairs, so the spline's end (4, 1) is the
  // second pair, at indexes 2 and 3.
  EXPECT_NEAR(points[2], 4, 1e-12);
  EXPECT_NEAR(points[3], 1, 1e-12);
  EXPECT_EQ(mover_path_iter_next(&iter, 50), STATUS_NONE);
}

TEST_F(PathTrace, BeginRefusals) {
  // Three separate refusals: a mover of the wrong kind, a path mover without a path record, and a
  // sound path on a layer that never went through camera_frame_state.
  auto direct = direct_mover(2);
  MoverPathIter iter{};
  EXPECT_EQ(mover_path_iter_begin(layer_for(direct.get()), &iter), STATUS_DENIED);
  auto bare = mover_item(0);
  EXPECT_EQ(mover_path_iter_begin(layer_for(bare.get()), &iter), STATUS_DAMAGED);
  auto item = path_mover({}, {line_to(1, 0)});
  EXPECT_EQ(mover_path_iter_begin(layer_for(item.get()), &iter), STATUS_NO_MEMORY);
}

TEST_F(PathTrace, HitTest) {
  auto item = path_mover({}, {line_to(2, 0), line_to(4, 2), arc_to(4, 4, 1)});
  ColumnLayer* layer = prepared(this, layer_for(item.get()));
  // The third case traced: the second line runs from (2, 0) by (2, 2), so (3, 1.05) projects to (1
  // * 2 + 1.05 * 2) / 8 = 2.05 / 4 of it. In the second case the point is 0.03 off the first
  // line's extension but about 0.057 off the second line, so the first wins and its fraction stops
  // at 1.
  struct Case {
    double x, y;
    Status status;
    uint32_t segment;
    double fraction;
  } cases[] = {
      {1, 0.05, STATUS_OK, 0, 0.5},
      {2.05, -0.03, STATUS_OK, 0, 1},  // on the line's extension, nearer than the next line
      {3, 1.05, STATUS_OK, 1, 2.05 / 4},
      {5.02, 3, STATUS_OK, 2, 0.5},  // the half circle's far point
      {1, 1, STATUS_FAILED, 0, 0},
  };
  for (const Case& c : cases) {
    // The hit test shrinks the tolerance as it finds nearer segments, so it has to be set again
    // before every call.
    layer->hit_tolerance = 0.1;
    // No segment of this path has number 99, so a match below, even with segment 0, shows that the
    // hit wrote its result.
    layer->run_offset = 99;
    layer->path_param = 0;
    EXPECT_EQ(mover_path_hit(layer, c.x, c.y), c.status) << c.x << "," << c.y;
    if (c.status != STATUS_OK) continue;
    EXPECT_EQ(layer->run_offset, c.segment) << c.x << "," << c.y;
    EXPECT_NEAR(layer->path_param, c.fraction, 1e-9) << c.x << "," << c.y;
  }
  // Where two segments meet, the later one wins.
  layer->hit_tolerance = 0.1;
  ASSERT_EQ(mover_path_hit(layer, 2, 0.0), STATUS_OK);
  // The point is at distance 0 from both lines, so the answer is the start of segment 1 and not
  // the end of segment 0.
  EXPECT_EQ(layer->run_offset, 1u);
  EXPECT_EQ(layer->path_param, 0);
}

TEST_F(PathTrace, SplineHitFindsTheFractionOfItsLength) {
  // A round trip: the path is evaluated at a known fraction, and the hit test must find that
  // fraction again from the point alone.
  auto item = path_mover({}, {spline_to(3, 0, 1, 2, -1, 2)});
  ColumnLayer* layer = prepared(this, layer_for(item.get()));
  for (double u : {0.1, 0.4, 0.77}) {
    layer->step_offset = 0;
    // The same field is the input of mover_path_eval and the output of mover_path_hit, so each
    // pass sets it anew.
    layer->path_param = u;
    mover_path_eval(item->head(), layer, 2);
    double x = layer->result.tx, y = layer->result.ty;
    layer->hit_tolerance = 0.05;
    ASSERT_EQ(mover_path_hit(layer, x, y), STATUS_OK) << u;
    EXPECT_EQ(layer->run_offset, 0u);
    // The bound is much wider than the 1e-9 that lines and arcs are held to.
    EXPECT_NEAR(layer->path_param, u, 2e-3) << u;
  }
  layer->hit_tolerance = 0.05;
  EXPECT_EQ(mover_path_hit(layer, 1.5, -1), STATUS_FAILED);
}

TEST_F(PathTrace, StaticOrUncachedPathsAreNotHit) {
  auto still = path_mover({}, {});
  ColumnLayer* layer = prepared(this, layer_for(still.get()));
  // The point asked for is the path's own start and the tolerance is wide, so distance cannot be
  // the reason for either failure in this test.
  layer->hit_tolerance = 10;
  EXPECT_EQ(mover_path_hit(layer, 0, 0), STATUS_FAILED);
  auto item = path_mover({}, {line_to(1, 0)});
  ColumnLayer* bare = layer_for(item.get());
  bare->hit_tolerance = 10;
  EXPECT_EQ(mover_path_hit(bare, 0, 0), STATUS_FAILED);
}

TEST_F(PathTrace, LocateTheFrame) {
  auto item = path_mover({}, {line_to(4, 0), line_to(4, 4, kKeyMark)});
  ColumnLayer* layer = layer_for(item.get(), 6, 8);
  uint32_t groups[4] = {};
  camera_frame_state(layer, 0, groups, mover_cell(0, 1, 2), 0);
  ASSERT_EQ(mover_path_locate(layer), STATUS_OK);
  // Unstepped offset 6 of 8 frames over a mover time of 8: time 6, halfway up the second line.
  EXPECT_EQ(layer->step_offset, 1u);
  // Each line is 4 long and the second takes the times 4 to 8, so time 6 gives (6 - 4) / 4 = 0.5.
  EXPECT_NEAR(layer->path_param, 0.5, 1e-12);

  auto still = path_mover({}, {});
  ColumnLayer* fixed = layer_for(still.get());
  camera_frame_state(fixed, 0, groups, 0, 0);
  ASSERT_EQ(mover_path_locate(fixed), STATUS_OK);
  EXPECT_EQ(fixed->step_offset, 0u);
  // A path without segments answers segment 0 at its end, fraction 1 and not 0.
  EXPECT_EQ(fixed->path_param, 1);

  for (uint8_t kind : {kMoverKindDirect, kMoverKind3d}) {
    auto other = mover_item(kind);
    ColumnLayer* o = layer_for(other.get());
    // Values that a successful locate would replace, to show that a refusal leaves the layer as it
    // was.
    o->step_offset = 7;
    o->path_param = 0.25;
    EXPECT_EQ(mover_path_locate(o), STATUS_DENIED);
    EXPECT_EQ(o->step_offset, 7u);
    EXPECT_EQ(o->path_param, 0.25);
  }
}

}  // namespace
