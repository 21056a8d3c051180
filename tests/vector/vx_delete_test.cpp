// Delete: what goes, how the kept edge of a path is stretched over a removed run, references and
// regions leaving, and that each undo step gives back the set byte for byte.
#include "vector/vx_delete.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vector/vx_commands.h"
#include "vx_fixture.h"

namespace {

using VxDelete = VxFixture;

// The round trip ends with the undo, so the set is whole again on return. A test that wants to see
// the result must run the command once more.
Status run_delete(VxFixture* f) {
  return vx_round_trip(f, [f] { return vx_command(&f->window, kVxDelete); });
}

// F (0,0) - S (1000,500) - T (2000,0) - U (3000,500), curved edges with handles of 300 at S and T.
VxPayload path() {
  VxPayload p;
  p.points = {{0, 0}, {1000, 500}, {2000, 0}, {3000, 500}};
  // Control points are absolute. At S the handles are 700 - 1000 = -300 and, from the next edge,
  // 1300 - 1000 = 300, both level, so the path runs smoothly through S and the two handles are
  // equally long.
  p.edges.push_back({0, 1, 300, 300, 700, 500});
  p.edges.push_back({1, 2, 1300, 500, 1700, 0});
  p.edges.push_back({2, 3, 2300, 0, 2700, 500});
  return p;
}

// Evaluates the edge as it is stored now, from its end points and offsets, so it also works on an
// edge that was just stretched.
VxVec at(const VxEdge* e, double t) { return vx_bezier_point(vx_bezier_coefficients(e), t); }

// An empty selection answers STATUS_OK here, unlike connect, unify, straighten and separate, which
// answer kVxNothingToDo.
TEST_F(VxDelete, NothingSelectedWritesNoStep) {
  ASSERT_EQ(load(path().bytes()), STATUS_OK);
  EXPECT_EQ(vx_command(&window, kVxDelete), STATUS_OK);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(vx_canonical(&set), path().bytes());
}

// Deleting S does not open the path. Edge 0 survives with its id and is stretched to T, and edge
// 1, the other edge at S, goes.
TEST_F(VxDelete, KeptEdgeStretchesOverADeletedPoint) {
  ASSERT_EQ(load(path().bytes()), STATUS_OK);
  select(point(1));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            EXPECT_EQ(point(1), nullptr);
                            EXPECT_EQ(edge(1), nullptr);
                            ASSERT_NE(edge(0), nullptr);
                            EXPECT_EQ(edge(0)->start, point(0));
                            EXPECT_EQ(edge(0)->end, point(2));
                            // Handles 300 and 300 at S: r = 0.5, and the curve passes S there.
                            const VxVec m = at(edge(0), 0.5);
                            // The stretched handles are stored as whole numbers, so the curve may
                            // miss S by a small amount.
                            EXPECT_NEAR(m.x, 1000, 2);
                            EXPECT_NEAR(m.y, 500, 2);
                            EXPECT_EQ(edge(2)->start, point(2));
                          }),
            STATUS_OK);
}

// S and T form one run, so edge 0 is stretched twice and ends at U, the first point that stays.
// Only the topology is checked here, not the shape.
TEST_F(VxDelete, StretchOverTwoDeletedPoints) {
  ASSERT_EQ(load(path().bytes()), STATUS_OK);
  select(point(1));
  select(point(2));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            EXPECT_EQ(point(1), nullptr);
                            EXPECT_EQ(point(2), nullptr);
                            EXPECT_EQ(edge(1), nullptr);
                            EXPECT_EQ(edge(2), nullptr);
                            EXPECT_EQ(edge(0)->end, point(3));
                            EXPECT_EQ(edge(0)->start, point(0));
                          }),
            STATUS_OK);
}

TEST_F(VxDelete, StretchFromTheEdgesStartSide) {
  // The kept edge runs T -> S (its start is the deleted point): its start point is replaced.
  VxPayload p;
  p.points = {{0, 0}, {1000, 0}, {2000, 0}};
  // Both edges start at the deleted point 1, so the kept edge has to be joined at its start,
  // against its own direction.
  p.edges.push_back({1, 0, 1000, 300, 300, 0});
  p.edges.push_back({1, 2, 1300, 0, 1700, 200});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(point(1));
  EXPECT_EQ(run_delete(this), STATUS_OK);
  // The undo inside run_delete must have given point 1 its selection back, or this second delete
  // would find nothing to do and the checks below would fail.
  vx_command(&window, kVxDelete);
  ASSERT_NE(edge(0), nullptr);
  EXPECT_EQ(edge(0)->start, point(2));
  EXPECT_EQ(edge(0)->end, point(0));
  EXPECT_EQ(edge(1), nullptr);
}

// Straight edges have no handles, so a ratio of their lengths would be 0 / 0; the join is put at t
// = 0.5 instead. The spans differ, about 1077 and 2040 units, which shows that the distance
// between the points plays no part.
TEST_F(VxDelete, ZeroHandlesJoinAtTheMiddle) {
  VxPayload p;
  p.points = {{0, 0}, {1000, 400}, {3000, 0}};
  p.line(0, 1).line(1, 2);
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(point(1));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            const VxVec m = at(edge(0), 0.5);
                            EXPECT_NEAR(m.x, 1000, 2);
                            EXPECT_NEAR(m.y, 400, 2);
                          }),
            STATUS_OK);
}

// Both edges at point 1 lead back to point 0, so a stretch would give an edge from point 0 to
// itself. Both edges are deleted instead, and point 0 goes with them because nothing uses it any
// more.
TEST_F(VxDelete, ClosedLoopIsNotStretched) {
  VxPayload p;
  p.points = {{0, 0}, {1000, 0}, {5000, 5000}};
  p.edges.push_back({0, 1, 0, 300, 1000, 300});
  p.edges.push_back({1, 0, 1000, -300, 0, -300});
  // The edge from point 2 to itself keeps that point in use, so it shows that the clean-up takes
  // only points left without an edge.
  p.line(2, 2);
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(point(1));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            EXPECT_EQ(edge(0), nullptr);
                            EXPECT_EQ(edge(1), nullptr);
                            EXPECT_EQ(point(0), nullptr);  // no other edge
                            EXPECT_EQ(point(1), nullptr);
                            EXPECT_NE(point(2), nullptr);
                          }),
            STATUS_OK);
}

// Only the edge is selected; points 4 and 5 go because it was their last edge.
TEST_F(VxDelete, SelectedEdgeTakesItsLonePoints) {
  VxPayload p = path();
  p.points.push_back({9, 9});
  p.points.push_back({19, 19});
  p.line(4, 5);
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(edge(3));
  // The current edge and point are aimed at what is about to be deleted. Delete has to clear them,
  // or they would point to freed entries.
  set.current_edge = edge(3);
  set.current_point = point(4);
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            EXPECT_EQ(edge(3), nullptr);
                            EXPECT_EQ(point(4), nullptr);
                            EXPECT_EQ(point(5), nullptr);
                            EXPECT_EQ(set.current_edge, nullptr);
                            EXPECT_EQ(set.current_point, nullptr);
                            EXPECT_NE(edge(2), nullptr);
                          }),
            STATUS_OK);
}

TEST_F(VxDelete, ReferencesAndRegionsLeaveAndComeBack) {
  VxPayload p = path();
  p.points.push_back({9, 9});
  p.points.push_back({19, 19});
  p.line(4, 5);  // edge 3, to be deleted
  // The ramps depend on the edge: edge 0 gives 0, 1, 200, 3 and edge 3 gives 3, 1, 197, 3. A
  // reference that came back with another edge's ramps would show in the comparison.
  auto ref = [](uint32_t edge) { return VxRef{uint8_t(edge), 1, uint8_t(200 - edge), 3, edge}; };
  p.regions.push_back({1, {0xFFFF, 0x01, 0, 0, 0}, {ref(3)}, {}});                          // removed
  p.regions.push_back({2, {0x1234, 0x00030000, 7, 0x80000000, 0}, {ref(3)}, {}});          // removed, 0x7E
  p.regions.push_back({1, {0xFFFF, 0x02, 0, 0, 0}, {ref(3), ref(3), ref(0)}, {}});          // run at the start
  p.regions.push_back({2, {0xFFFF, 0x04, 0, 0, 0}, {ref(0), ref(3), ref(2), ref(3)}, {}});  // inner and last
  p.regions.push_back({1, {0xFFFF, 0x08, 0, 0, 0}, {ref(3), ref(3), ref(3)}, {}});          // all of them
  // This kind holds four values and no references, so deleting an edge cannot empty it and it
  // stays.
  p.regions.push_back({3, {0xFFFF, 0x10, 0, 0, 0}, {}, {1, 2, 3, 4}});
  p.regions.push_back({1, {0xFFFF, 0x20, 0, 0, 0}, {ref(0), ref(1)}, {}});  // untouched
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(edge(3));
  // The canonical payload masks the kind with 0x3F, so this high bit is compared only through the
  // words list, which takes the kind whole.
  vx_region_at(&set, 1)->kind |= 0x80;
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            // Regions 0, 1 and 4 refer to nothing but edge 3 and are removed. Of
                            // the seven, 2, 3, 5 and 6 remain and close up in that order, so
                            // region 3 is found at index 1 below.
                            ASSERT_EQ(vx_region_count(&set), 4u);
                            EXPECT_EQ(vx_region_at(&set, 0)->words[1], 0x02u);
                            VxLink* a = vx_region_at(&set, 0)->first;
                            EXPECT_EQ(a->edge, edge(0));
                            EXPECT_EQ(a->next, nullptr);
                            VxLink* b = vx_region_at(&set, 1)->first;
                            EXPECT_EQ(b->edge, edge(0));
                            EXPECT_EQ(b->next->edge, edge(2));
                            EXPECT_EQ(b->next->next, nullptr);
                            EXPECT_EQ((vx_region_at(&set, 2)->kind & 7), 3);
                          }),
            STATUS_OK);
  // 0x80 | 2: the removed region is back at its old index with its high bit.
  EXPECT_EQ(vx_region_at(&set, 1)->kind, 0x82);
}

// Every point is selected, so no end is left to stretch an edge to and the whole path goes, with
// both regions after it.
TEST_F(VxDelete, RegionsOfAWholeDeletedPath) {
  VxPayload p = path();
  p.regions.push_back({1, {0xFFFF, 0x01, 0, 0, 0}, {{0, 0, 255, 255, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}}, {}});
  p.regions.push_back({2, {0xFFFF, 0x02, 0, 0, 0}, {{0, 0, 255, 255, 2}}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  for (uint32_t k = 0; k < 4; ++k) select(point(k));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxDelete); },
                          [&] {
                            // An emptied pool holds no block at all, so the undo has to rebuild
                            // points, edges and references from nothing.
                            EXPECT_EQ(set.points.blocks, nullptr);
                            EXPECT_EQ(set.edges.blocks, nullptr);
                            EXPECT_EQ(set.links.blocks, nullptr);
                            EXPECT_EQ(vx_region_count(&set), 0u);
                          }),
            STATUS_OK);
}

// The same delete as above, but the undo store answers null: the stretch of edge 0 must not be
// visible afterwards, nor may S be missing.
TEST_F(VxDelete, WithoutUndoBufferNothingChanges) {
  ASSERT_EQ(load(path().bytes()), STATUS_OK);
  select(point(1));
  undo_fails = true;
  EXPECT_EQ(vx_command(&window, kVxDelete), STATUS_NO_MEMORY);
  EXPECT_EQ(vx_canonical(&set), path().bytes());
}

TEST(VxCurveMerge, ThroughTheJunctionAtTheHandleRatio) {
  // A curve ending at J with a last handle of 100, merged with an edge whose near handle is 300:
  // r = 0.25, and the merged curve passes J at r.
  VxPoint j{1024, 1000, 0}, r{1025, 2000, 500};
  VxEdge e{1024, 300, 0, 0, -200, &j, &r};
  // The handle before J is 1000 - 900 = 100 long and the edge brings 300 after it, so r = 100 /
  // (100 + 300) = 0.25.
  VxCurve c{{0, 0}, {1000, 0}, {0, 100}, {900, 0}};
  vx_curve_merge(&c, &e, 0);
  EXPECT_EQ(c.p3.x, 2000);
  EXPECT_EQ(c.p3.y, 500);
  // The cubic is written out here rather than taken from the vx_bezier helpers, so an error in
  // them cannot hide one in the merge. Nothing is stored in a set, hence the much tighter
  // tolerance.
  const double t = 0.25, u = 1 - t;
  const double x = u * u * u * c.p0.x + 3 * u * u * t * c.c1.x + 3 * u * t * t * c.c2.x + t * t * t * c.p3.x;
  const double y = u * u * u * c.p0.y + 3 * u * u * t * c.c1.y + 3 * u * t * t * c.c2.y + t * t * t * c.p3.y;
  EXPECT_NEAR(x, 1000, 1e-6);
  EXPECT_NEAR(y, 0, 1e-6);
}

}  // namespace
