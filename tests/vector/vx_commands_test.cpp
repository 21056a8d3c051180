// The vector page's commands: each one's effect on a small set, its status, and that its undo
// step was counted exactly and gives back the set byte for byte.
#include "vector/vx_commands.h"

#include <gtest/gtest.h>

#include "../support/numpy_models.h"
#include "../support/source_paths.h"
#include "vx_fixture.h"

namespace {

using VxCommands = VxFixture;

// Points 0 (0,0), 1 (1000,0), 2 (1000,1000), 3 (0,1000), 4 (2000,0); edges 0-1, 1-2, 2-3, 1-4.
VxPayload square() {
  VxPayload p;
  p.points = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {2000, 0}};
  // The points must be in place before any line() call, since line() reads them to lay each
  // control point on its own end, which makes the edge straight.
  p.line(0, 1).line(1, 2).line(2, 3).line(1, 4);
  return p;
}

// Point 0 is selected so that a code with a wrongly attached action would have something to work
// on. The empty step list shows that none of these codes even asked for an undo buffer.
TEST_F(VxCommands, CodesWithoutActionAnswer8AndChangeNothing) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  select(point(0));
  for (int32_t code : {393, 399, 400, 401, 402, 391, 403}) {
    EXPECT_EQ(vx_command(&window, code), STATUS_FAILED) << code;
  }
  EXPECT_TRUE(steps.empty());
}

// Points 0, 3 and 4 are selected and no current point is set, so point 0 is the hub and two edges
// appear, 3-0 and 4-0. The loaded edges are 0 to 3, so the new ones are found as edges 4 and 5.
// Each runs from the other point to the hub, never the other way.
TEST_F(VxCommands, ConnectMakesTheFirstSelectedPointTheHub) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  select(point(0));
  select(point(3));
  select(point(4));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxConnect); },
                          [&] {
                            ASSERT_NE(edge(4), nullptr);
                            EXPECT_EQ(edge(4)->start, point(3));
                            EXPECT_EQ(edge(4)->end, point(0));
                            EXPECT_EQ(edge(5)->start, point(4));
                            // Masking out the id leaves the mark bits of the word, and all of them
                            // must be zero on a new edge.
                            EXPECT_EQ(edge(5)->word & ~kVxIdMask, 0u);  // not selected, no mark left
                          }),
            STATUS_OK);
  // vx_round_trip has already replayed the undo step when it returns, so the new edge must be gone
  // here. What the command produced can only be looked at in the check callback.
  EXPECT_EQ(edge(4), nullptr);
}

// A current point takes over as the hub, ahead of the first selected one.
TEST_F(VxCommands, ConnectToTheCurrentPoint) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  set.current_point = point(2);
  select(point(2));
  // The only selected point is the hub itself, so there is no pair to join. Point 2 stays selected
  // for the next call, where point 4 gives the single edge 4-2.
  EXPECT_EQ(vx_command(&window, kVxConnect), kVxNothingToDo);
  select(point(4));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxConnect); },
                          [&] { EXPECT_EQ(edge(4)->end, point(2)); }),
            STATUS_OK);
}

// Here the undo store answers null. Connect must then leave no edge behind, because a change
// without an undo step could not be taken back.
TEST_F(VxCommands, ConnectWithoutUndoBufferGivesItsEdgesBack) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  select(point(0));
  select(point(3));
  undo_fails = true;
  EXPECT_EQ(vx_command(&window, kVxConnect), STATUS_NO_MEMORY);
  EXPECT_EQ(edge(4), nullptr);
  // Without a words argument vx_canonical compares only the payload form, so marks are not covered
  // here. The lookup of edge 4 above covers the new edge itself.
  EXPECT_EQ(vx_canonical(&set), square().bytes());
}

// Points 2 and 4 are merged into point 0, which is selected too but survives as the target. Edge
// 1-2 becomes 1-0, 2-3 becomes 0-3 and 1-4 becomes 1-0, so an edge is changed at whichever end
// held a merged point, and two edges may end up joining the same pair.
TEST_F(VxCommands, UnifyMovesEdgesToTheCurrentPoint) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  set.current_point = point(0);
  select(point(0));
  select(point(2));
  select(point(4));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxUnify); },
                          [&] {
                            EXPECT_EQ(point(2), nullptr);
                            EXPECT_EQ(point(4), nullptr);
                            EXPECT_EQ(edge(1)->end, point(0));
                            EXPECT_EQ(edge(2)->start, point(0));
                            EXPECT_EQ(edge(3)->end, point(0));
                            // The target keeps its own position; the merged points are not
                            // averaged into it.
                            EXPECT_EQ(point(0)->x, 0);
                          }),
            STATUS_OK);
  // The undo brings point 2 back under its old id as well as at its old place, since point() looks
  // it up by id.
  EXPECT_EQ(point(2)->x, 1000);
}

// The current point 3 is not selected here and is still the target. Edge 0-1 loses both its ends
// to it and stays in the set as a loop 3-3 instead of being deleted.
TEST_F(VxCommands, UnifyEdgeBetweenTwoMergedPoints) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  set.current_point = point(3);
  select(point(0));
  select(point(1));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxUnify); },
                          [&] {
                            EXPECT_EQ(edge(0)->start, point(3));
                            EXPECT_EQ(edge(0)->end, point(3));
                          }),
            STATUS_OK);
  // Without a current point there is no target, so unify stops before it changes anything.
  set.current_point = nullptr;
  EXPECT_EQ(vx_command(&window, kVxUnify), kVxNothingToDo);
}

// The control points in the payload are absolute while a loaded edge holds offsets from its ends.
// Edge 0 ends at (1000, 0), so c2y = 40 becomes dy2 = 40 and the other three offsets are zero.
TEST_F(VxCommands, StraightenWritesOnlyTheNonZeroOffsets) {
  VxPayload p = square();
  p.edges[0].c2y = 40;  // only dy2
  // Edge 1 runs from (1000, 0) to (1000, 1000), so these two lines give dx1 = 1100 - 1000 = 100
  // and dy2 = 900 - 1000 = -100: one offset at each end, one of them negative.
  p.edges[1].c1x = 1100;
  p.edges[1].c2y = 900;
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(edge(0));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxStraighten); },
                          [&] {
                            EXPECT_EQ(edge(0)->dy2, 0);
                            // One changed offset costs ten bytes: the record's first byte, four
                            // more, the old value 40 in bytes 5 to 8, and the closing zero that
                            // undo() expects last. A step that also stored the zero offsets would
                            // be longer.
                            ASSERT_EQ(steps.back().size(), 10u);
                            EXPECT_EQ(steps.back()[0], 0xC4);
                            EXPECT_EQ(be32_read(steps.back().data() + 5), 40u);
                          }),
            STATUS_OK);
  select(edge(1));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxStraighten); }), STATUS_OK);
  // With both marks cleared the edges are still bent, because the undo restored their offsets, so
  // the answer depends on the selection and not on the shape.
  edge(0)->word &= ~kVxSelected;
  edge(1)->word &= ~kVxSelected;
  EXPECT_EQ(vx_command(&window, kVxStraighten), kVxNothingToDo);
}

TEST_F(VxCommands, SplitOfAStraightEdgeAtTheMiddle) {
  VxPayload p = square();
  p.points[1] = {1001, 0};
  // The edges are built again because square() laid their control points on the old position of
  // point 1. Left as they were, edge 0 would carry an offset of 1000 - 1001 = -1 and not be
  // straight.
  p.edges = {};
  p.line(0, 1).line(1, 2);
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  // No current edge has been set at this stage, and the command is refused with its own status,
  // not with kVxNothingToDo.
  EXPECT_EQ(vx_command(&window, kVxSplit), STATUS_DENIED);
  set.current_edge = edge(0);
  set.split_t = 0.5;
  // Point 4 is marked selected and edge 1 shown beforehand, so that the check can tell whether the
  // split moves these marks to the new point.
  select(point(4));
  edge(1)->word |= kVxShown;
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_edge_split(&window); },
                          [&] {
                            VxPoint* mid = point(5);
                            ASSERT_NE(mid, nullptr);
                            EXPECT_EQ(mid->x, 501);  // 500.5 goes up
                            EXPECT_EQ(mid->y, 0);
                            EXPECT_EQ(mid->word & (kVxShown | kVxSelected), kVxShown | kVxSelected);
                            EXPECT_EQ(set.current_point, mid);
                            EXPECT_EQ(set.current_edge, nullptr);
                            // The old edge keeps its id and its start and now ends at the new
                            // point; the new edge 2 takes over the rest up to the old end.
                            EXPECT_EQ(edge(0)->end, mid);
                            EXPECT_EQ(edge(2)->start, mid);
                            EXPECT_EQ(edge(2)->end, point(1));
                            // The offsets are joined with a bitwise or, which is zero only if each
                            // one of them is zero.
                            EXPECT_EQ(edge(2)->dx1 | edge(2)->dy1 | edge(2)->dx2 | edge(2)->dy2, 0);
                            EXPECT_EQ(edge(0)->dx2 | edge(0)->dy2, 0);
                            EXPECT_EQ(point(4)->word & kVxSelected, 0u);
                            EXPECT_EQ(edge(1)->word & kVxShown, 0u);
                          }),
            STATUS_OK);
}

// Each reference to the split edge becomes two neighbours in the chain, and the ramps are cut
// where the edge is. The first region's chain of edges 0, 1, 0 becomes 0, 4, 1, 0, 4, while the
// second refers only to edge 3 and must stay as it is.
TEST_F(VxCommands, SplitCarriesRampsAndReferences) {
  VxPayload p = square();
  p.regions.push_back({1, {0xFFFF, 1, 0, 0, 0}, {{0, 10, 255, 10, 0}, {0, 0, 9, 0, 1}, {200, 0, 100, 7, 0}}, {}});
  p.regions.push_back({2, {0xFFFF, 2, 0, 0, 0}, {{5, 5, 5, 5, 3}}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  set.current_edge = edge(0);
  set.split_t = 0.5;
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_edge_split(&window); },
                          [&] {
                            VxRegion* r = vx_region_at(&set, 0);
                            VxLink* a = r->first;
                            ASSERT_NE(a->next, nullptr);
                            VxLink* n = a->next;
                            // 0 + floor(255 x 128 / 256) = 127, where 128 is t = 0.5 in 256ths.
                            // Both halves hold the same value at the cut, so the ramp has no jump
                            // there.
                            EXPECT_EQ(a->ramp_a_end, 127);
                            EXPECT_EQ(n->ramp_a_start, 127);
                            EXPECT_EQ(n->ramp_a_end, 255);
                            EXPECT_EQ(n->ramp_b_start, 10);
                            EXPECT_EQ(n->edge, edge(4));
                            EXPECT_EQ(n->next->edge, edge(1));
                            VxLink* c = n->next->next;
                            EXPECT_EQ(c->ramp_a_end, 150);  // 200 + floor(-100 x 128 / 256)
                            EXPECT_EQ(c->ramp_b_end, 3);    // 0 + floor(7 x 128 / 256)
                            EXPECT_EQ(c->next->ramp_a_start, 150);
                            EXPECT_EQ(c->next->next, nullptr);
                          }),
            STATUS_OK);
}

TEST_F(VxCommands, SplitEqualsDeCasteljau) {
  if (!numpy_available()) GTEST_SKIP() << "no numpy";
  struct Curve {
    int32_t ax, ay, c1x, c1y, c2x, c2y, bx, by;
    double t;
  } curves[] = {{0, 0, 30000, 90000, 120000, -50000, 150000, 20000, 0.5},
                {-70000, 12345, -10000, 80000, 40000, 80000, 65536, -131072, 0.3},
                {5, 5, 400000, 5, 5, 400000, 400000, 400000, 0.875},
                {1000, 1000, 1000, 1000, 2000000, -300000, 50000, 9000, 0.123}};
  std::string json = "[";
  for (const Curve& c : curves) {
    // std::to_string writes six decimals, which is enough for the t values above. A t with more
    // digits would reach the model rounded and be compared with a slightly different split.
    json += std::string(json.size() > 1 ? "," : "") + "{\"points\":" +
            json_list(std::vector<int32_t>{c.ax, c.ay, c.c1x, c.c1y, c.c2x, c.c2y, c.bx, c.by}) +
            ",\"t\":" + std::to_string(c.t) + "}";
  }
  json += "]";
  const ModelResults expected = run_numpy_models(test_folder("vector") + "/vx_split_model.py", json);
  int n = 0;
  for (const Curve& c : curves) {
    VxPayload p;
    p.points = {{c.ax, c.ay}, {c.bx, c.by}};
    p.edges.push_back({0, 1, c.c1x, c.c1y, c.c2x, c.c2y});
    ASSERT_EQ(load(p.bytes(), uint32_t(100 + n)), STATUS_OK);
    set.current_edge = edge(0);
    set.split_t = c.t;
    // This pass checks the undo step, and it leaves the set unsplit again.
    ASSERT_EQ(vx_round_trip(this, [&] { return vx_edge_split(&window); }), STATUS_OK);
    // Split again for the result to look at.
    set.current_edge = edge(0);
    // A split sets current_edge to null, so both inputs are given again before the next call.
    set.split_t = c.t;
    ASSERT_EQ(vx_edge_split(&window), STATUS_OK);
    const VxEdge* s = edge(0);
    const VxEdge* e = edge(1);
    const VxPoint* m = s->end;
    // The set stores whole numbers while the model answers in doubles, hence a tolerance of just
    // over one unit. Handles are stored as offsets, so the callers add the end point each handle
    // belongs to.
    auto near = [&](const char* name, double x, double y) {
      const std::vector<double>& v = expected.at("split " + std::to_string(n) + " " + name);
      EXPECT_NEAR(x, v[0], 1.01) << n << " " << name;
      EXPECT_NEAR(y, v[1], 1.01) << n << " " << name;
    };
    near("point", m->x, m->y);
    near("first_c1", s->start->x + s->dx1, s->start->y + s->dy1);
    near("first_c2", m->x + s->dx2, m->y + s->dy2);
    near("second_c1", m->x + e->dx1, m->y + e->dy1);
    near("second_c2", e->end->x + e->dx2, e->end->y + e->dy2);
    ++n;
  }
}

TEST_F(VxCommands, SeparateGivesTheSelectedEdgeItsOwnPoint) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  EXPECT_EQ(vx_command(&window, kVxSeparate), kVxNothingToDo);
  select(edge(1));  // 1-2; point 1 is shared with edges 0 and 3
  point(1)->word |= kVxShown;
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxSeparate); },
                          [&] {
                            VxPoint* fresh = edge(1)->start;
                            EXPECT_NE(fresh, point(1));
                            EXPECT_EQ(fresh->x, 1000);
                            // The new point takes over the shown mark of point 1 but is not
                            // selected.
                            EXPECT_EQ(fresh->word & (kVxShown | kVxSelected), kVxShown);
                            EXPECT_EQ(edge(0)->end, point(1));
                            EXPECT_EQ(edge(3)->start, point(1));
                            EXPECT_NE(edge(1)->end, point(2));  // edge 2-3 keeps point 2
                            EXPECT_EQ(edge(2)->start, point(2));
                          }),
            STATUS_OK);
}

// Point 0 is the start of edges 0, 1 and 3 and the end of edge 2, so the selected edges meet it
// from both sides. They move to one common new point and stay joined, while the unselected edge 3
// keeps the old one.
TEST_F(VxCommands, SeparateMovesEverySelectedEdgeAtASharedPointTogether) {
  VxPayload p;
  p.points = {{0, 0}, {100, 0}, {0, 100}, {-100, 0}, {0, -100}};
  p.line(0, 1).line(0, 2).line(3, 0).line(0, 4);
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  select(edge(0));
  select(edge(1));
  select(edge(2));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxSeparate); },
                          [&] {
                            VxPoint* fresh = edge(0)->start;
                            EXPECT_NE(fresh, point(0));
                            EXPECT_EQ(edge(1)->start, fresh);
                            EXPECT_EQ(edge(2)->end, fresh);
                            EXPECT_EQ(edge(3)->start, point(0));
                            // The five loaded points are 0 to 4, so the new one is point 5. The
                            // outer points have one edge each and need no copy.
                            EXPECT_EQ(point(6), nullptr);  // one new point only
                          }),
            STATUS_OK);
}

// Selecting the shared point as well turns the rule round: the selected edge stays, and so does
// the first unselected one, edge 0-1. Edge 1-4 comes later and gets a point of its own, which does
// not inherit the selection.
TEST_F(VxCommands, SeparateAtASelectedPointGivesLaterUnselectedEdgesNewPoints) {
  ASSERT_EQ(load(square().bytes()), STATUS_OK);
  select(point(1));
  select(edge(1));
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_command(&window, kVxSeparate); },
                          [&] {
                            EXPECT_EQ(edge(0)->end, point(1));    // the first unselected edge keeps it
                            EXPECT_EQ(edge(1)->start, point(1));  // the selected edge keeps it
                            EXPECT_NE(edge(3)->start, point(1));
                            EXPECT_EQ(edge(3)->start->word & kVxSelected, 0u);
                          }),
            STATUS_OK);
}

}  // namespace
