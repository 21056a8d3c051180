// Pointer operations and the overlay of the vector tool, on a 400 x 300 picture shown 1:1 in a
// 400 x 300 view: pointer mapping, add, find, press, drag, clearing the selection, and the
// overlay's lines and marks in the view's raster.
#include "vector/vx_pointer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vector/vx_commands.h"
#include "vector/vx_item.h"
#include "vx_fixture.h"

namespace {

constexpr double kUnit = 131072.0 / 150;  // item units per picture pixel

struct Frame {
  int32_t x, y, w, h;
  uint32_t colour;
};
std::vector<Frame> g_frames;

void frame_double(PictureWindowState*, uint32_t*, int32_t, int32_t, const int32_t f[4], uint32_t colour, int32_t) {
  g_frames.push_back({f[0], f[1], f[2], f[3], colour});
}

class VxPointer : public VxFixture {
 public:
  std::vector<uint32_t> raster = std::vector<uint32_t>(400 * 300, 0xFF000000);
  void SetUp() override {
    VxFixture::SetUp();
    vx_services()->outline_quad_draw = frame_double;
    g_frames.clear();
    window.visible_rect = {0, 0, 400, 300};
    window.view_width = 400;
    window.view_height = 300;
    window.view_raster = raster.data();
    window.view_row_length = 400;
    window.view_clip = {0, 0, 400, 300};
    window.vector_mark_size = 8;
  }
  void pointer(double px, double py) {
    window.pointer_x = int32_t(std::lround(px * 256));
    window.pointer_y = int32_t(std::lround(py * 256));
  }
  static int32_t item(double pixels) { return int32_t(std::lround(pixels * kUnit)); }
  uint32_t pixel(int32_t x, int32_t y) const { return raster[size_t(y) * 400 + size_t(x)]; }
};

TEST_F(VxPointer, PointerMappingTreatsAspectZeroAsSquare) {
  struct Case {
    int32_t aspect;
    double px, x;
  } cases[] = {{0, 350, 150 * kUnit}, {37449, 350, 150 * kUnit}, {32768, 350, 150 * 131072.0 / 200}};
  for (const Case& c : cases) {
    window.picture_aspect_fraction = c.aspect;
    pointer(c.px, 0);
    double x, y;
    vx_pointer_to_item(&window, &x, &y);
    EXPECT_NEAR(x, c.x, 1e-6) << c.aspect;
    EXPECT_NEAR(y, -131072, 1e-6) << c.aspect;
  }
}

TEST_F(VxPointer, AddWithoutSelectionMakesAnEdgeAndDragMovesItsFirstPoint) {
  VxPayload empty;
  ASSERT_EQ(load(empty.bytes()), STATUS_OK);
  pointer(230, 150);
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_add(&window); }), STATUS_OK);
  EXPECT_EQ(set.points.blocks, nullptr);
  ASSERT_EQ(vx_add(&window), STATUS_OK);
  VxPoint* p = set.current_point;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->word, 1024u | kVxShown | kVxSelected);
  EXPECT_EQ(p->x, item(30));
  EXPECT_EQ(point(1)->word, 1025u | kVxShown);
  EXPECT_EQ(edge(0)->start, p);
  EXPECT_EQ(edge(0)->end, point(1));
  EXPECT_EQ(set.flags & kVxDragMask, kVxDragSelected);
  EXPECT_EQ(vx_point_drag(&window), STATUS_REFUSED);  // not moved
  pointer(250, 160);
  EXPECT_EQ(vx_point_drag(&window), STATUS_OK);
  EXPECT_EQ(p->x, vx_round(50 * kUnit));
  EXPECT_EQ(p->y, vx_round(10 * kUnit));
  EXPECT_EQ(point(1)->x, item(30));
}

TEST_F(VxPointer, AddFromASelectedEndContinuesItsCurve) {
  VxPayload p;
  p.points = {{0, 0}, {item(20), 0}};
  p.edges.push_back({0, 1, item(5), item(5), item(15), item(-5)});  // end handle at point 1: (-5, -5) px
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  point(1)->word |= kVxSelected;
  edge(0)->word |= kVxShown;
  pointer(200 + 20, 150 + 20);  // 20 px below point 1
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_add(&window); }), STATUS_OK);
  ASSERT_EQ(vx_add(&window), STATUS_OK);
  VxEdge* e = edge(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->start, set.current_point);
  EXPECT_EQ(e->end, point(1));
  // The end handle points against the old edge's handle, a third of the chord long.
  const double third = item(20) / 3.0;
  EXPECT_NEAR(e->dx2, third / std::sqrt(2.0), 1);
  EXPECT_NEAR(e->dy2, third / std::sqrt(2.0), 1);
  // The start handle mirrors it across the chord's normal (the chord runs along y).
  EXPECT_NEAR(e->dx1, third / std::sqrt(2.0), 1);
  EXPECT_NEAR(e->dy1, -third / std::sqrt(2.0), 1);
  EXPECT_EQ(point(1)->word & kVxSelected, 0u);
  EXPECT_EQ(edge(0)->word & kVxShown, 0u);
}

// A horizontal edge from (100, 100) to (300, 100) px and a second one from (100, 104) to (300, 104).
VxPayload two_rails() {
  VxPayload p;
  auto px = [](double x, double y) { return std::pair<int32_t, int32_t>{VxPointer::item(x - 200), VxPointer::item(y - 150)}; };
  p.points = {px(100, 100), px(300, 100), px(100, 104), px(300, 104), px(100, 200)};
  p.line(0, 1).line(2, 3).line(0, 4);
  return p;
}

TEST_F(VxPointer, FindPicksTheNearestEdgeAndALaterOneOnATie) {
  ASSERT_EQ(load(two_rails().bytes()), STATUS_OK);
  pointer(150, 60);
  EXPECT_EQ(vx_edge_find(&window), STATUS_FAILED);
  window.view_height = 0;
  EXPECT_EQ(vx_edge_find(&window), STATUS_REFUSED);
  window.view_height = 300;
  pointer(150, 101);
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_edge_find(&window); },
                          [&] {
                            EXPECT_EQ(set.current_edge, edge(0));
                            // A straight edge runs 3t^2 - 2t^3 of the way at t.
                            const double t = set.split_t;
                            EXPECT_NEAR(3 * t * t - 2 * t * t * t, 0.25, 0.01);
                            EXPECT_EQ(set.flags & kVxDragMask, kVxDragCurve);
                            EXPECT_EQ(edge(0)->word & (kVxShown | kVxSelected), kVxShown | kVxSelected);
                            EXPECT_EQ(edge(2)->word & kVxShown, kVxShown);  // at the hit edge's start
                            EXPECT_EQ(point(0)->word & kVxShown, kVxShown);  // on the path
                            EXPECT_EQ(point(2)->word & kVxShown, 0u);
                          }),
            STATUS_OK);
  // Two edges at the same distance: the later one wins.
  VxPayload twice = two_rails();
  twice.line(0, 1);
  ASSERT_EQ(load(twice.bytes(), 2), STATUS_OK);
  pointer(150, 101);
  ASSERT_EQ(vx_edge_find(&window), STATUS_OK);
  EXPECT_EQ(set.current_edge, edge(3));
}

TEST_F(VxPointer, CurveDragTable) {
  struct Case {
    double t;
    Status status;
    bool first, second;
  } cases[] = {{0.1, STATUS_OK, true, false}, {0.5, STATUS_OK, true, true}, {0.9, STATUS_OK, false, true},
               {0.02, STATUS_DENIED, false, false}};
  uint32_t id = 1;
  for (const Case& c : cases) {
    ASSERT_EQ(load(two_rails().bytes(), ++id), STATUS_OK);
    set.current_edge = edge(0);
    set.drag_edges[0] = edge(0);
    set.drag_edges[1] = set.drag_edges[2] = nullptr;
    set.split_t = c.t;
    set.flags = kVxDragCurve;
    const VxVec on = vx_bezier_point(vx_bezier_coefficients(edge(0)), c.t);
    pointer(on.x / kUnit + 200, 90);
    EXPECT_EQ(vx_point_drag(&window), c.status) << c.t;
    EXPECT_EQ(edge(0)->dy1 != 0, c.first) << c.t;
    EXPECT_EQ(edge(0)->dy2 != 0, c.second) << c.t;
    if (c.status == STATUS_OK) {
      const VxVec m = vx_bezier_point(vx_bezier_coefficients(edge(0)), c.t);
      EXPECT_NEAR(m.y, item(90 - 150), 2) << c.t;  // the curve now passes the pointer
    }
  }
}

TEST_F(VxPointer, CurveDragToThePointOnTheCurveChangesNothing) {
  VxPayload p;
  p.points = {{-1000, 0}, {1000, 0}};
  p.line(0, 1);
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  set.drag_edges[0] = edge(0);
  set.split_t = 0.5;
  set.flags = kVxDragCurve;
  pointer(200, 150);
  EXPECT_EQ(vx_point_drag(&window), STATUS_REFUSED);
  set.flags = 0;
  EXPECT_EQ(vx_point_drag(&window), kVxNothingToDo);
}

TEST_F(VxPointer, PressOnNodesAndHandles) {
  ASSERT_EQ(load(two_rails().bytes()), STATUS_OK);
  point(1)->word |= kVxShown;
  point(3)->word |= kVxShown;
  edge(1)->word |= kVxShown;
  set.shown_points = -1;
  // Type 2 toggles the node's selection and drags nothing.
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_point_press(&window, 1, 2); },
                          [&] {
                            EXPECT_EQ(point(3)->word & kVxSelected, kVxSelected);
                            EXPECT_EQ(set.flags & kVxDragMask, kVxDragHandled);
                          }),
            STATUS_OK);
  // Type 0: a node drag of point 1; dragging to the same spot answers 9.
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_point_press(&window, 0, 0); },
                          [&] {
                            EXPECT_EQ(set.current_point, point(1));
                            EXPECT_EQ(set.flags & kVxDragMask, kVxDragSelected);
                            EXPECT_EQ(edge(1)->word & kVxShown, 0u);  // not at the node
                          }),
            STATUS_OK);
  ASSERT_EQ(vx_point_press(&window, 0, 0), STATUS_OK);
  pointer(300, 100);
  EXPECT_EQ(vx_point_drag(&window), STATUS_REFUSED);
  pointer(300, 120);
  EXPECT_EQ(vx_point_drag(&window), STATUS_OK);
  EXPECT_EQ(point(1)->y, item(120 - 150));
  // The straight edge at the node stays straight.
  EXPECT_EQ(edge(0)->dx1 | edge(0)->dy1 | edge(0)->dx2 | edge(0)->dy2, 0);
  // A handle end of a straight edge (its start point) starts a handle drag from zero length.
  point(1)->word |= kVxShown;
  edge(1)->word |= kVxShown;
  set.shown_points = -1;
  set.current_edge = nullptr;
  // Entries: shown points 1 and 3, then edge 1's start and end handle ends.
  EXPECT_EQ(vx_point_press(&window, 2, 1), STATUS_OK);
  EXPECT_EQ(set.flags & kVxDragMask, kVxDragStartHandle);
  EXPECT_EQ(set.drag_edges[0], edge(1));
  pointer(110, 130);
  EXPECT_EQ(vx_point_drag(&window), STATUS_OK);
  EXPECT_NEAR(edge(1)->dx1, 10 * kUnit, 1);
  EXPECT_NEAR(edge(1)->dy1, 26 * kUnit, 1);
}

TEST_F(VxPointer, SelectionClear) {
  VxPayload p = two_rails();
  p.regions.push_back({5, {0xFFFF, 0, 0, 0, 0}, {}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  EXPECT_EQ(vx_selection_clear(&window, kVxClearPoints | kVxClearEdges | kVxClearRegions), kVxNothingToDo);
  point(0)->word |= kVxSelected | kVxShown;
  edge(1)->word |= kVxShown;
  vx_region_at(&set, 0)->kind |= 0x80;
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_selection_clear(&window, kVxClearPoints | kVxClearEdges | kVxClearRegions); },
                          [&] {
                            EXPECT_EQ(point(0)->word, 1024u | kVxShown);
                            EXPECT_EQ(edge(1)->word, 1025u);
                            EXPECT_EQ(vx_region_at(&set, 0)->kind, 5);
                          }),
            STATUS_OK);
  point(0)->word &= ~kVxSelected;
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_selection_clear(&window, kVxClearPoints | kVxClearShown); },
                          [&] { EXPECT_EQ(point(0)->word, 1024u); }),
            STATUS_OK);
}

TEST_F(VxPointer, HandlesFollowARotatedEnd) {
  VxPoint a{1024, 100, 0}, b{1025, 0, 0};
  VxEdge straight{1024, 0, 0, 0, 0, &a, &b};
  vx_edge_handles_follow(&straight, 0, 100, 0);
  EXPECT_EQ(straight.dx1 | straight.dy1 | straight.dx2 | straight.dy2, 0);
  // Start moves from (100, 0) to (0, 100) about B: a quarter turn. The end handle turns with it.
  VxEdge e{1024, 10, 0, 0, 20, &a, &b};
  vx_edge_handles_follow(&e, -100, 100, 0);
  EXPECT_EQ(e.dx2, -20);
  EXPECT_EQ(e.dy2, 0);
  EXPECT_EQ(e.dx1, 0);
  EXPECT_EQ(e.dy1, 10);
  // Keeping the end handle's direction: only its length follows (unchanged under a rotation).
  VxEdge k{1024, 10, 0, 0, 20, &a, &b};
  vx_edge_handles_follow(&k, -100, 100, 2);
  EXPECT_EQ(k.dx2, 0);
  EXPECT_EQ(k.dy2, 20);
}

TEST_F(VxPointer, OverlayDrawsEdgesHandlesAndMarks) {
  VxPayload p = two_rails();
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  edge(1)->word |= kVxSelected;
  point(0)->word |= kVxShown | kVxSelected;
  point(4)->word |= kVxShown;
  set.current_point = point(4);
  edge(2)->word |= kVxShown;
  set.shown_points = -1;
  ASSERT_EQ(vx_overlay_draw(&window), STATUS_OK);
  EXPECT_EQ(set.shown_points, 2);
  EXPECT_EQ(set.shown_edges, 1);
  // Unselected edge 0 along y = 100; selected edge 1 along y = 104 and 105.
  EXPECT_EQ(pixel(200, 100), 0xFF3F0000u);
  EXPECT_EQ(pixel(200, 101), 0xFF000000u);
  EXPECT_EQ(pixel(200, 104), 0xFF003F00u);
  EXPECT_EQ(pixel(200, 105), 0xFF003F00u);
  // Positions: shown points, then the shown edge's two handle ends (its own end points).
  const int32_t* pos = window.vector_positions;
  EXPECT_EQ(pos[0], 100);
  EXPECT_EQ(pos[1], 100);
  EXPECT_EQ(pos[2], 100);
  EXPECT_EQ(pos[3], 200);
  EXPECT_EQ(pos[4], 100);
  EXPECT_EQ(pos[5], 100);
  EXPECT_EQ(pos[6], 100);
  EXPECT_EQ(pos[7], 200);
  // A half-size frame on the selected node, a larger one on the current node.
  ASSERT_EQ(g_frames.size(), 2u);
  EXPECT_EQ(g_frames[0].x, 96);
  EXPECT_EQ(g_frames[0].w, 9);
  EXPECT_EQ(g_frames[1].x, 94);
  EXPECT_EQ(g_frames[1].y, 194);
}

TEST_F(VxPointer, OverlayBarAtTheSplitPosition) {
  ASSERT_EQ(load(two_rails().bytes()), STATUS_OK);
  set.current_edge = edge(2);  // vertical, x = 100 from y 100 to 200
  set.split_t = 0.5;
  ASSERT_EQ(vx_overlay_draw(&window), STATUS_OK);
  // Half-length (300 + 260) x 0.0125 = 7 pixels across the curve at (100, 150).
  EXPECT_EQ(pixel(107, 150), 0xFF003F00u);
  EXPECT_EQ(pixel(93, 150), 0xFF003F00u);
  EXPECT_EQ(pixel(109, 150), 0xFF000000u);
}

}  // namespace

namespace {

TEST_F(VxPointer, PressTypesOneAndThree) {
  ASSERT_EQ(load(two_rails().bytes()), STATUS_OK);
  point(0)->word |= kVxShown;
  point(3)->word |= kVxShown;
  set.shown_points = -1;
  // Type 3 selects the node and shows the edges at it; pressing again hides them.
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_point_press(&window, 0, 3); },
                          [&] {
                            EXPECT_EQ(point(0)->word & kVxSelected, kVxSelected);
                            EXPECT_EQ(edge(0)->word & kVxShown, kVxShown);
                            EXPECT_EQ(edge(2)->word & kVxShown, kVxShown);
                            EXPECT_EQ(edge(1)->word & kVxShown, 0u);
                          }),
            STATUS_OK);
  // Type 1 drags every shown point by the pointer's move.
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_point_press(&window, 1, 1); }), STATUS_OK);
  ASSERT_EQ(vx_point_press(&window, 1, 1), STATUS_OK);
  EXPECT_EQ(set.flags & kVxDragMask, kVxDragShown);
  set.current_point = point(3);
  const int32_t x0 = point(0)->x, x2 = point(2)->x;
  pointer(310, 104);
  ASSERT_EQ(vx_point_drag(&window), STATUS_OK);
  const int32_t moved = point(3)->x - item(100);
  EXPECT_NEAR(moved, item(10), 1);
  EXPECT_EQ(point(0)->x, x0 + moved);
  EXPECT_EQ(point(2)->x, x2);  // not shown
}

}  // namespace

namespace {

TEST_F(VxPointer, FindWithThePathOptionTogglesTheHitEdge) {
  ASSERT_EQ(load(two_rails().bytes()), STATUS_OK);
  window.vector_options = kVxPathOption;
  point(2)->word |= kVxShown | kVxSelected;
  edge(1)->word |= kVxShown;
  pointer(150, 101);
  EXPECT_EQ(vx_round_trip(this, [&] { return vx_edge_find(&window); },
                          [&] {
                            EXPECT_EQ(set.flags & kVxDragMask, kVxDragHandled);
                            EXPECT_EQ(edge(0)->word & (kVxShown | kVxSelected), kVxSelected);
                            EXPECT_EQ(edge(1)->word & kVxShown, 0u);
                            EXPECT_EQ(point(2)->word, 1026u | kVxShown);  // kept shown, unselected
                            EXPECT_EQ(point(4)->word & kVxShown, kVxShown);  // on the hit edge's path
                          }),
            STATUS_OK);
}

TEST_F(VxPointer, AddWithoutIdsLeftChangesNothing) {
  ASSERT_EQ(load(VxPayload{}.bytes()), STATUS_OK);
  set.points.next_base = kVxPointBaseMask + kVxPointBlockSlots;
  pointer(100, 100);
  EXPECT_EQ(vx_add(&window), STATUS_NO_MEMORY);
  EXPECT_EQ(set.points.blocks, nullptr);
  EXPECT_TRUE(steps.empty());
  set.points.next_base = 1024;
  undo_fails = true;
  EXPECT_EQ(vx_add(&window), STATUS_NO_MEMORY);
  EXPECT_EQ(set.points.blocks, nullptr);
  EXPECT_EQ(set.edges.blocks, nullptr);
}

}  // namespace
