// Span fills, edge walks, pen shapes, gradients, the smudge stroke and stroke element drawing:
// tables of cases over the mask bytes and the dirty rectangle, and the gradients against a numpy
// model of their formulas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mask_check.h"
#include "paint/gradient_fill.h"
#include "paint/pen_kernels.h"
#include "paint/pen_shape_draw.h"
#include "paint/smudge_stroke.h"
#include "paint/span_fill.h"
#include "paint/stroke_draw.h"
#include "tests/paint/pen_shapes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A small picture window for the tests. The state holds raw pointers into the two vectors, so a
// Canvas must not be copied and its vectors must not be resized while a test draws. Building one
// also resets the pen kernel state shared by the whole process, so a seed has to be set after the
// last Canvas is made.
class Canvas {
 public:
  Canvas(int32_t w, int32_t h) : mask(size_t(w) * h, 0), smudge(size_t(w) * h, 0xFF000000u) {
    // Fields not set below stay zero or null: a test that needs an edge mask, an outline or a pen
    // mode sets it itself.
    std::memset(&state, 0, sizeof(state));
    state.canvas_width = w;
    state.canvas_height = h;
    state.coverage_mask = mask.data();
    state.smudge_picture = smudge.data();
    state.pen_pressure = 255;
    // -1 marks that no segment has come before. The first segment in pressure mode then keeps its
    // own width instead of being averaged with an old one.
    state.stroke_prev_width = -1;
    state.dirty_rect = Rect{0, 0, 0, 0};
    std::memset(&pen_kernel_state(), 0, sizeof(PenKernelState));
    pen_footprint_reset(false);
  }
  uint8_t at(int32_t x, int32_t y) const { return mask[size_t(y) * state.canvas_width + x]; }
  // The bounding box of the non-zero bytes, right and bottom exclusive.
  Rect inked() const {
    // With no byte set the rectangle stays inverted, from INT32_MAX to INT32_MIN. The table cases
    // that draw nothing expect just this value.
    Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < state.canvas_height; ++y)
      for (int32_t x = 0; x < state.canvas_width; ++x)
        if (at(x, y)) r = Rect{std::min(r.x1, x), std::min(r.y1, y), std::max(r.x2, x + 1), std::max(r.y2, y + 1)};
    return r;
  }
  int64_t count() const {
    int64_t n = 0;
    for (uint8_t b : mask) n += b != 0;
    return n;
  }
  Bytes mask;
  std::vector<uint32_t> smudge;
  PictureWindowState state;
};

// Shared edges count as inside. The inverted rectangle of an empty mask passes against any outer
// one, so a test that must see ink has to check the count as well.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

TEST(SpanFill, PlainShadeAndSpeckle) {
  Canvas c(20, 3);
  const Rect clip{0, 0, 20, 3};
  std::fill(c.mask.begin(), c.mask.end(), 100);
  // The numbers after the clip are x, y, length and row stride, then pen width, pen height, value
  // and shape. Ten pixels from x = 2 are columns 2 to 11, so column 1 keeps its 100.
  pen_span_fill(c.mask.data(), nullptr, clip, 2, 1, 10, 20, 0, 0, 40, kRound);
  for (int32_t x = 2; x < 12; ++x) EXPECT_EQ(c.at(x, 1), 40);  // overwrites
  EXPECT_EQ(c.at(1, 1), 100);
  pen_span_fill(c.mask.data(), nullptr, clip, 0, 0, 20, 20, 0, 0, 150, kShade);
  for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(c.at(x, 0), 150);
  // A second, weaker pass of 50 over the 150 must change nothing, where the plain span above
  // replaced 100 with 40.
  pen_span_fill(c.mask.data(), nullptr, clip, 0, 0, 20, 20, 0, 0, 50, kShade);
  for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(c.at(x, 0), 150);  // only raises
  // A fixed seed makes the speckle repeatable. The fill has to move it on, or the next span would
  // get the same dots.
  pen_kernel_state().seed = 12345;
  pen_span_fill(c.mask.data(), nullptr, clip, 0, 2, 20, 20, 0, 0, 255, kAirbrush);
  // The row held 100 before the call, so a zero can only come from the fill writing the gaps.
  int zeros = 0;
  for (int32_t x = 0; x < 20; ++x) zeros += c.at(x, 2) == 0;
  EXPECT_GT(zeros, 0);  // the gaps between the dots are cleared
  EXPECT_NE(pen_kernel_state().seed, 12345u);
}

TEST(SpanFill, GridRowsFollowThePenHeight) {
  struct Case {
    int32_t H, shape;
    std::vector<int32_t> rows_with_stamps;  // of y = 0 ... 5
  } cases[] = {{28, kChalk, {0, 1, 2, 3, 4, 5}}, {28, kSpots, {0, 1, 2, 3, 4, 5}}, {400, kSpots, {0, 2, 4}}};
  for (const Case& k : cases) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < 6; ++y) {
      // A fresh canvas for each row lets the count tell whether that single span placed a stamp.
      Canvas c(300, 300);
      pen_span_fill(c.mask.data(), nullptr, Rect{0, 0, 300, 300}, 100, 150 + y, 40, 300, 28, k.H, 255, k.shape);
      if (c.count() > 0) rows.push_back(y);
    }
    // Rows 150 + y: y mod Z with Z = 4 for H = 400 (150 mod 4 = 2).
    std::vector<int32_t> expect;
    // For H = 400 the list 0, 2, 4 becomes 2, 4, 0 and is the same set again once sorted. These
    // are rows 150, 152 and 154, whose remainders by 4 are 2, 0 and 2.
    for (int32_t y : k.rows_with_stamps) expect.push_back(k.H == 400 ? (y + 2) % 6 : y);
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(rows, expect) << "H " << k.H << " shape " << k.shape;
  }
}

TEST(SpanFill, GridStampIsCutToTheClipOnBothSides) {
  Canvas c(60, 60);
  // The clip is four columns wide, 28 to 31, while a pen of 80 quarter pixels is about 20 pixels
  // wide. A stamp at x = 30 would therefore stick out on the left and on the right.
  const Rect clip{28, 0, 32, 60};
  pen_span_fill(c.mask.data(), nullptr, clip, 30, 30, 1, 60, 80, 28, 255, kChalk);
  const Rect r = c.inked();
  if (c.count() > 0) EXPECT_TRUE(inside(r, clip));
}

TEST(SpanFill, FactorPlaneScalesEachStamp) {
  Canvas c(40, 40);
  Bytes factor(40 * 40, 0);
  // Pixels with factor 0 place no stamp, so the two set here are the only centres on the row.
  // Factor 255 keeps the width of 32 quarter pixels, which is 32 / 4 + 1 = 9 pixels. Factor 128
  // gives 32 * 128 / 255 = 16, which is 5 pixels, columns 28 to 32, and leaves column 27 empty.
  factor[20 * 40 + 10] = 255;
  factor[20 * 40 + 30] = 128;
  pen_span_fill(c.mask.data(), factor.data(), Rect{0, 0, 40, 40}, 0, 20, 40, 40, 32, 32, 200, kSquare);
  EXPECT_EQ(c.at(10, 20), 200);
  EXPECT_EQ(c.at(6, 20), 200);   // a 9-pixel stamp around x = 10
  EXPECT_EQ(c.at(30, 20), 200);  // a 5-pixel stamp around x = 30
  EXPECT_EQ(c.at(27, 20), 0);
  Canvas v(40, 40);
  // With this flag the factor scales the value and no longer the size, so the stamp at x = 30
  // spans columns 26 to 34.
  pen_span_fill(v.mask.data(), factor.data(), Rect{0, 0, 40, 40}, 0, 20, 40, 40, 32, 32, 200, kSquare | kSpanScaleValue);
  EXPECT_EQ(v.at(30, 20), 100);  // 200 * 128 / 255
  EXPECT_EQ(v.at(27, 20), 100);  // full size
}

TEST(RowStrokeMasked, StampLimitedToTheConnectedRegion) {
  Canvas c(30, 30);
  Bytes factor(30 * 30, 0), region(30 * 30, 0);
  // A single centre at (15, 15) with a 9-pixel pen would cover columns and rows 11 to 19.
  factor[15 * 30 + 15] = 255;
  for (int32_t y = 10; y < 20; ++y)
    for (int32_t x = 10; x < 20; ++x) region[size_t(y) * 30 + x] = (x == 17) ? 0 : 0x40;  // a wall at x = 17
  pen_row_stroke_masked(c.mask.data(), factor.data(), region.data(), Rect{0, 0, 30, 30}, 0, 15, 30, 30, 32, 32, 255,
                        kSquare);
  EXPECT_EQ(c.at(15, 15), 255);
  EXPECT_EQ(c.at(11, 11), 255);
  // Column 18 is under the stamp and is set in the region too. It stays empty only because the
  // wall at x = 17 cuts it off from the centre.
  EXPECT_EQ(c.at(18, 15), 0);  // beyond the wall
  EXPECT_EQ(region[15 * 30 + 15], 0x40);  // the region mask itself is not marked
  Canvas d(30, 30);
  region[15 * 30 + 15] = 0;  // centre not set: no stamp
  pen_row_stroke_masked(d.mask.data(), factor.data(), region.data(), Rect{0, 0, 30, 30}, 0, 15, 30, 30, 32, 32, 255,
                        kSquare);
  EXPECT_EQ(d.count(), 0);
}

TEST(EdgeWalk, Cases) {
  struct Case {
    StrokeElement seg;
    int32_t flags;
    // The marks must be listed row by row and from left to right, the order in which the loop
    // below collects them.
    std::vector<std::pair<int32_t, int32_t>> marks;
  } cases[] = {
      {{3, 5, 9, 5, 0, 0, 0, 0}, 0, {{3, 5}}},
      {{3, 5, 9, 5, 0, 0, 0, 0}, kEdgeSkipFirstRow, {{9, 5}}},
      {{2, 1, 2, 4, 0, 0, 0, 0}, 0, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
      {{2, 1, 2, 4, 0, 0, 0, 0}, kEdgeSkipFirstRow, {{2, 2}, {2, 3}, {2, 4}}},
      {{-5, 2, -9, 4, 0, 0, 0, 0}, 0, {{1, 2}, {1, 3}, {1, 4}}},  // left of the clip: column clip.left
      {{0, 0, 6, 3, 0, 0, 0, 0}, 0, {{1, 0}, {2, 1}, {4, 2}, {6, 3}}},  // clamped at x = 1 on row 0
  };
  for (const Case& k : cases) {
    Bytes plane(12 * 8, 0);
    // The walk leaves one mark per row: a level segment marks its start, or its end when the first
    // row is skipped. From (0, 0) to (6, 3) x grows by 2 a row, giving 0, 2, 4, 6, and the clip
    // lifts the first to 1.
    pen_edge_walk(plane.data(), Rect{1, 0, 12, 8}, k.seg, 12, k.flags);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 12; ++x)
        if (plane[size_t(y) * 12 + x] & 1) got.push_back({x, y});
    EXPECT_EQ(got, k.marks) << k.seg.x0 << "," << k.seg.y0 << " -> " << k.seg.x1 << "," << k.seg.y1;
  }
  // Word cells take two bytes each, hence the doubled plane and the doubled index below. Both
  // walks cross row 2 in opposite directions and the cell reads 2, so crossings add up whatever
  // their direction.
  Bytes words(12 * 8 * 2, 0);
  pen_edge_walk(words.data(), Rect{0, 0, 12, 8}, StrokeElement{4, 2, 4, 3, 0, 0, 0, 0}, 12, kEdgeWordCells);
  pen_edge_walk(words.data(), Rect{0, 0, 12, 8}, StrokeElement{4, 3, 4, 2, 0, 0, 0, 0}, 12, kEdgeWordCells);
  EXPECT_EQ(words[(2 * 12 + 4) * 2], 2);
  Bytes none(12 * 8, 0);
  // The clip has equal left and right edges. Clamping to its left column would still mark column
  // 5, so an empty clip has to be turned away before the walk.
  pen_edge_walk_clipped(none.data(), Rect{5, 0, 5, 8}, StrokeElement{2, 1, 2, 4, 0, 0, 0, 0}, 12, 0);
  EXPECT_EQ(none, Bytes(12 * 8, 0));
}

struct ShapeCase {
  const char* name;
  int32_t kind;
  StrokeElement rect;
  int32_t W, shape;
  int64_t pixels;  // non-zero bytes expected, -1: not checked
  // For a case that draws nothing this is the inverted rectangle that inked() returns on an empty
  // mask.
  Rect ink;        // bounding box of the non-zero bytes
};

TEST(PenShapeDraw, Cases) {
  // Both corners belong to the shape: 5 to 14 by 5 to 9 is 10 by 5 = 50 pixels, and its outline is
  // 26. A W of 16 is a 5-pixel pen that reaches 2 pixels past each edge, so 10 to 20 grows to 8 to
  // 22, which is 15 by 15. The trace case with the same W still gives 50, so the pen size plays no
  // part in it.
  const ShapeCase cases[] = {
      {"vertical degenerate rectangle is a line", kShapeRectangle, {10, 10, 10, 30, 0, 0, 0, 0}, 0, kSquare, 21,
       {10, 10, 11, 31}},
      {"outline rectangle, 1-pixel pen", kShapeRectangle | kShapeOutlineOnly, {5, 5, 14, 9, 0, 0, 0, 0}, 0, kSquare,
       2 * 10 + 2 * 3, {5, 5, 15, 10}},
      {"filled rectangle, SQARE size 0: outline and every pixel", kShapeRectangle, {5, 5, 14, 9, 0, 0, 0, 0}, 0,
       kSquare, 50, {5, 5, 15, 10}},
      {"filled rectangle with a wide pen", kShapeRectangle, {10, 10, 20, 20, 0, 0, 0, 0}, 16, kSquare, 15 * 15,
       {8, 8, 23, 23}},
      {"filled ellipse stays inside its box", kShapeEllipse, {10, 10, 30, 24, 0, 0, 0, 0}, 0, kRound, -1,
       {10, 11, 31, 24}},
      {"trace rectangle without flood mask is a plain fill", kShapeRectangle | kShapeTrace, {5, 5, 14, 9, 0, 0, 0, 0},
       16, kSquare, 50, {5, 5, 15, 10}},
      {"trace degenerate rectangle draws nothing", kShapeRectangle | kShapeTrace, {5, 5, 5, 9, 0, 0, 0, 0}, 0,
       kSquare, 0, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
      {"kind 7 draws nothing", 7, {5, 5, 14, 9, 0, 0, 0, 0}, 0, kSquare, 0, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}},
  };
  for (const ShapeCase& k : cases) {
    Canvas c(40, 40);
    pen_shape_draw(&c.state, k.kind, c.mask.data(), Rect{0, 0, 40, 40}, k.rect, k.W, k.W, k.W, 200, k.shape);
    if (k.pixels >= 0) EXPECT_EQ(c.count(), k.pixels) << k.name;
    const Rect r = c.inked();
    EXPECT_EQ(r.x1, k.ink.x1) << k.name;
    EXPECT_EQ(r.y1, k.ink.y1) << k.name;
    EXPECT_EQ(r.x2, k.ink.x2) << k.name;
    EXPECT_EQ(r.y2, k.ink.y2) << k.name;
  }
}

// The interior spans of a SOFT pen overwrite like every plain span (only its outline stamps
// add), so the centre row that an even y0 + y1 fills twice comes out like the others.
TEST(PenShapeDraw, FilledEllipseSpansOverwriteTheOutline) {
  Canvas c(40, 40);
  pen_shape_draw(&c.state, kShapeEllipse, c.mask.data(), Rect{0, 0, 40, 40}, StrokeElement{10, 10, 30, 20, 0, 0, 0, 0},
                 0, 0, 0, 60, kSoft);
  // Adding on the centre row, (10 + 20) / 2 = 15, would give 120 here. Columns 12 to 28 keep clear
  // of the rim, where outline stamps may lie.
  for (int32_t x = 12; x < 29; ++x) EXPECT_EQ(c.at(x, 15), 60) << x;
  EXPECT_EQ(c.at(20, 14), 60);
  EXPECT_GT(c.at(10, 15), 0);  // the rim, left of the first span
}

std::vector<OutlineVertex> g_vertices;
// The window state keeps only a pointer to the block, so it lives at file level and outlasts the
// drawing. Each call of set_polygon overwrites it, so only one polygon exists at a time.
OutlineBlock g_block;

// The point count goes into the block and into the state, and the two must agree. The points have
// to fit the block's vertex array, as nothing here grows it.
void set_polygon(PictureWindowState& s, const std::vector<std::pair<int32_t, int32_t>>& points) {
  g_block.next = nullptr;
  g_block.count = int32_t(points.size());
  for (size_t i = 0; i < points.size(); ++i) g_block.vertices[i] = OutlineVertex{points[i].first, points[i].second, 0, 0};
  s.outline = &g_block;
  s.outline_count = int32_t(points.size());
}

// A vertex where both edges lie on the same side of its row is where a crossing count easily goes
// wrong, and one crossing too many or too few swaps inside and outside for the rest of the row.
// The point (20, 10) lies in the notch between the chevron's arms, and (5, 20) beside it on the
// row of the first vertex.
TEST(PenShapeDraw, PolygonFillsWithTheRightParity) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> points;
    std::vector<std::pair<int32_t, int32_t>> in, out;
  } cases[] = {
      // A triangle whose first vertex is its top.
      {{{20, 5}, {30, 25}, {10, 25}}, {{20, 6}, {20, 15}, {15, 24}}, {{5, 15}, {35, 15}, {20, 30}}},
      // A chevron whose first vertex is a local bottom in the middle.
      {{{20, 20}, {30, 5}, {30, 30}, {10, 30}, {10, 5}}, {{12, 10}, {28, 10}, {20, 25}}, {{20, 10}, {5, 20}}},
  };
  for (const Case& k : cases) {
    Canvas c(40, 40);
    set_polygon(c.state, k.points);
    // The vertices come from the outline in the state. The element given here only spans the
    // canvas.
    pen_shape_draw(&c.state, kShapePolygon, c.mask.data(), Rect{0, 0, 40, 40}, StrokeElement{0, 0, 39, 39, 0, 0, 0, 0},
                   0, 0, 0, 201, kSquare);
    for (auto [x, y] : k.in) EXPECT_EQ(c.at(x, y), 201) << x << "," << y;
    for (auto [x, y] : k.out) EXPECT_EQ(c.at(x, y), 0) << x << "," << y;
  }
}

TEST(PenShapeDraw, RaysFromInsideAnOpaqueRegionShadowEverything) {
  Canvas c(30, 20);
  // The edge mask is opaque at each pixel, so the rays begin inside the region whichever end of
  // the element they start from, and the whole mask must come out at 255.
  Bytes flood(30 * 20, 255);
  c.state.edge_mask = flood.data();
  pen_shape_draw(&c.state, kShapeRays, c.mask.data(), Rect{0, 0, 30, 20}, StrokeElement{0, 0, 15, 10, 0, 0, 0, 0}, 0,
                 0, 0, 255, kSquare);
  for (uint8_t b : c.mask) ASSERT_EQ(b, 255);
}

TEST(GradientFill, AgreesWithANumpyModel) {
  if (!scipy_available()) GTEST_SKIP() << "python3-numpy and python3-scipy are not installed";
  // The fixed seed and the plain remainders give the same cases on each platform, which the
  // standard distributions would not promise. Adding or moving a draw changes all the cases after
  // it.
  std::mt19937 rng(5);
  const int32_t aspects[] = {37449, 32768, 43690, 0};
  for (int32_t type = 0; type < 4; ++type)
    for (int round = 0; round < 3; ++round) {
      const int32_t w = 64 + int32_t(rng() % 100), h = 48 + int32_t(rng() % 80);
      Canvas c(w, h);
      // Shifting the index by the type gives each type three of the four aspects over its three
      // rounds. Type 0 sees the first three, type 3 sees 0, 37449 and 32768.
      c.state.picture_aspect = aspects[(round + type) % 4];
      StrokeElement e{int32_t(rng() % w), int32_t(rng() % h), int32_t(rng() % w), int32_t(rng() % h), 0, 0, 0, 0};
      // Both differences must be non-zero: a flat radial ellipse draws nothing, and a line of no
      // length has no direction.
      if (e.x0 == e.x1) ++e.x1;
      if (e.y0 == e.y1) ++e.y1;
      Rect r{int32_t(rng() % 10), int32_t(rng() % 10), w - int32_t(rng() % 10), h - int32_t(rng() % 10)};
      const Bytes before = c.mask;
      // The rectangle is passed by pointer and may come back smaller. The model below is given the
      // returned one, with the mask as it was before the call.
      gradient_mask_fill(&c.state, c.mask.data(), &r, e, type);
      EXPECT_EQ(mask_check("gradient", w, h, before, c.mask,
                           {type, c.state.picture_aspect, e.x0, e.y0, e.x1, e.y1, r.x1, r.y1, r.x2, r.y2}),
                0)
          << "type " << type << " round " << round;
    }
}

TEST(GradientFill, EdgeCases) {
  {  // Radial with a horizontal line: empty rectangle, mask untouched.
    Canvas c(50, 50);
    Rect r{0, 0, 50, 50};
    gradient_mask_fill(&c.state, c.mask.data(), &r, StrokeElement{20, 20, 30, 20, 0, 0, 0, 0}, kGradientRadial);
    EXPECT_EQ(r.x2, r.x1);
    EXPECT_EQ(c.count(), 0);
  }
  {  // Radial over the whole canvas: the ellipse's box clipped; bytes outside the ellipse kept.
    Canvas c(50, 50);
    std::fill(c.mask.begin(), c.mask.end(), 7);
    Rect r{0, 0, 50, 50};
    // The first point is the centre and the differences are the half axes, 20 and 10. The box is
    // then -10 to 30 by 10 to 30, and the clip cuts its left side to 0.
    gradient_mask_fill(&c.state, c.mask.data(), &r, StrokeElement{10, 20, 30, 30, 0, 0, 0, 0}, kGradientRadial);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 10);
    EXPECT_EQ(r.x2, 30);
    EXPECT_EQ(r.y2, 30);
    EXPECT_EQ(c.at(10, 20), 255);
    // Inside the box but just outside the ellipse: (9 / 20)^2 + (9 / 10)^2 = 1.0125, so the old
    // byte stays.
    EXPECT_EQ(c.at(1, 11), 7);
    EXPECT_EQ(c.at(40, 20), 7);
  }
  {  // Linear: behind the second point unchanged, beyond the first 255.
    Canvas c(50, 10);
    std::fill(c.mask.begin(), c.mask.end(), 9);
    Rect r{0, 0, 50, 10};
    // The shade falls from 255 at x = 30 to 0 at x = 10. Halfway, at x = 20, it is 127.5, cut to
    // 127.
    gradient_mask_fill(&c.state, c.mask.data(), &r, StrokeElement{30, 5, 10, 5, 0, 0, 0, 0}, kGradientLinear);
    EXPECT_EQ(c.at(5, 5), 9);
    EXPECT_EQ(c.at(40, 5), 255);
    EXPECT_EQ(c.at(20, 5), 127);
  }
  {  // Conical gives 0 at the first point, Spiral 255 / length; type 4 is the Spiral.
    Canvas a(50, 50), b(50, 50), d(50, 50);
    // Each fill gets its own rectangle because the call may change it.
    Rect r1{0, 0, 50, 50}, r2 = r1, r3 = r1;
    const StrokeElement e{25, 25, 35, 25, 0, 0, 0, 0};
    gradient_mask_fill(&a.state, a.mask.data(), &r1, e, kGradientConical);
    gradient_mask_fill(&b.state, b.mask.data(), &r2, e, kGradientSpiral);
    gradient_mask_fill(&d.state, d.mask.data(), &r3, e, 4);
    EXPECT_EQ(a.at(25, 25), 0);
    // The line is 10 pixels long, and 255 / 10 = 25.5 is cut to 25.
    EXPECT_EQ(b.at(25, 25), 25);
    EXPECT_EQ(b.mask, d.mask);
  }
  {  // Zero length, a one-pixel rise on wide pixels, and aspects that cannot divide draw nothing
     // or count as square.
    for (int32_t aspect : {0, 65536, -5, 70000}) {
      Canvas c(40, 30), sq(40, 30);
      c.state.picture_aspect = aspect;
      // Aspect 0 is the reference for square pixels. The other values must give the same mask byte
      // for byte.
      sq.state.picture_aspect = 0;
      Rect r{0, 0, 40, 30}, r2 = r;
      gradient_mask_fill(&c.state, c.mask.data(), &r, StrokeElement{10, 10, 20, 18, 0, 0, 0, 0}, kGradientSpiral);
      gradient_mask_fill(&sq.state, sq.mask.data(), &r2, StrokeElement{10, 10, 20, 18, 0, 0, 0, 0}, kGradientSpiral);
      EXPECT_EQ(c.mask, sq.mask) << aspect;
    }
    Canvas c(400, 10);
    // The height scale is 536 * 400 / 65000 = 3 over a canvas height of 10, so a rise of 1 becomes
    // 1 * 3 / 10 = 0 in whole numbers. As the line has no width either, no direction is left.
    c.state.picture_aspect = 65000;  // pixels much wider than tall: a one-pixel rise scales to 0
    Rect r{0, 0, 400, 10};
    for (int32_t type : {kGradientLinear, kGradientConical, kGradientSpiral}) {
      // The call before has emptied the rectangle, so it must be set again or the next type would
      // have nothing to fill.
      r = Rect{0, 0, 400, 10};
      gradient_mask_fill(&c.state, c.mask.data(), &r, StrokeElement{5, 5, 5, 4, 0, 0, 0, 0}, type);
      EXPECT_EQ(r.x2, r.x1) << type;
    }
    EXPECT_EQ(c.count(), 0);
  }
}

// Radial and Spiral written straight from their rules, pixel by pixel: Radial's running sum as
// its closed form r = c0 + Y + 1 + k d + s k (k - 1) / 2 over whole-number column terms, Spiral
// from exact integer projections p and q.
uint8_t radial_by_rule(int32_t left, int32_t x, int32_t y, int32_t x0, int32_t y0, int64_t dx, int64_t dy,
                       uint8_t before) {
  // Neither dx nor dy may be zero here. The caller skips such lines.
  const double cx = 1069547520.0 / double(dx * dx), cy = 1069547520.0 / double(dy * dy);
  auto c = [&](int64_t k) { return int64_t(double((x0 - left - k) * (x0 - left - k)) * cx); };
  // The column terms are cut to whole numbers before their differences are taken, so small errors
  // grow along the row just as in a running sum. That is why left must be the left edge of the
  // filled rectangle. At k = 2 the form gives c(0) + 2d + s = c(2).
  const int64_t k = x - left, d = c(1) - c(0), s = (c(2) - c(1)) - (c(1) - c(0));
  const int64_t r = c(0) + int64_t(double(int64_t(y0 - y) * (y0 - y)) * cy) + 1 + k * d + s * k * (k - 1) / 2;
  // The summed whole-number steps can fall to zero or below near the centre, where no root may be
  // taken.
  if (r <= 0) return 255;
  // At the limit the root is 32640, and 32640 >> 7 = 255, so the shade has just reached 0. Past it
  // the pixel keeps its old byte.
  if (r > 1065369600) return before;
  return uint8_t(255 - (int64_t(std::sqrt(double(r))) >> 7));
}

uint8_t spiral_by_rule(int32_t x, int32_t y, int32_t x0, int32_t y0, int64_t dx, int64_t dy, int64_t big_b,
                       int64_t height) {
  // The height is scaled by big_b / height so that it counts like the width. Then p is the
  // projection along the line and q the one across it. The order of the whole-number divisions
  // matters, as each one drops its remainder.
  const int64_t d = dy * big_b / height, e = big_b * d / height, f = -dx * big_b / height;
  const int64_t p = dx * (x - x0) + e * (y - y0), q = d * (x - x0) + f * (y - y0);
  const double n = (double(big_b) / double(height)) * (double(big_b) / double(height));
  const double g = 65025.0 / double(dx * dx + d * d);
  // The added 1 keeps the radius above zero at the first point, where it is 255 / length: 25 for a
  // line of 10 pixels.
  const double k = double(int64_t(x0 - x) * (x0 - x)) + double(int64_t(double(int64_t(y0 - y) * (y0 - y)) * n)) + 1;
  const double radius = std::sqrt(k * g);
  // At the first point there is no angle, so the byte is the radius alone and not 128 less the
  // radius.
  if (p == 0 && q == 0) return uint8_t(int64_t(radius) & 0xFF);
  // The factor 40.58 is 127.5 / pi, so a full turn spans 255 levels. The sum is cut to a whole
  // number before it is subtracted, and the mask with 0xFF wraps it, which gives the spiral its
  // repeated arms.
  return uint8_t((128 - int64_t(40.5845105346 * std::atan2(double(q), double(p)) + radius)) & 0xFF);
}

TEST(GradientFill, RadialAndSpiralFollowTheirRulesExactly) {
  std::mt19937 rng(800);
  const int32_t aspects[] = {37449, 32768, 43690, 30000};
  for (int round = 0; round < 60; ++round) {
    const int32_t w = 40 + int32_t(rng() % 60), h = 30 + int32_t(rng() % 50);
    StrokeElement e{int32_t(rng() % w), int32_t(rng() % h), int32_t(rng() % w), int32_t(rng() % h), 0, 0, 0, 0};
    // Every fourth line runs level or upright, where q is zero along a whole ray.
    if (round % 4 == 1) e.y1 = e.y0;
    if (round % 4 == 3) e.x1 = e.x0;
    const int64_t dx = int64_t(e.x0) - e.x1, dy = int64_t(e.y0) - e.y1;
    const int32_t aspect = aspects[round % 4];
    // This divides by the aspect, so the list above holds no 0. An aspect of 32768 gives big_b =
    // w, a square picture.
    const int64_t big_b = int64_t(65536 - aspect) * w / aspect;
    for (int32_t type : {kGradientRadial, kGradientSpiral}) {
      Canvas c(w, h);
      // The background of 3 shows which bytes the radial fill left alone, and it is the value
      // handed to radial_by_rule as the old byte.
      std::fill(c.mask.begin(), c.mask.end(), 3);
      c.state.picture_aspect = aspect;
      Rect r{0, 0, w, h};
      gradient_mask_fill(&c.state, c.mask.data(), &r, e, type);
      // Lines without a usable direction are still drawn, but there is no rule to compare them
      // with. Radial needs both differences, while Spiral needs only one that is non-zero after
      // scaling.
      if (type == kGradientRadial ? dx == 0 || dy == 0 : (dx == 0 && dy * big_b / h == 0)) continue;
      for (int32_t y = r.y1; y < r.y2; ++y)
        for (int32_t x = r.x1; x < r.x2; ++x) {
          const uint8_t want = type == kGradientRadial ? radial_by_rule(r.x1, x, y, e.x0, e.y0, dx, dy, 3)
                                                       : spiral_by_rule(x, y, e.x0, e.y0, dx, dy, big_b, h);
          ASSERT_EQ(int(c.at(x, y)), int(want)) << "type " << type << " line " << e.x0 << "," << e.y0 << " "
                                                << e.x1 << "," << e.y1 << " at " << x << "," << y;
        }
    }
  }
}

TEST(GradientFill, SpiralBackwardRayOfALevelLine) {
  // A level line from (25, 25) to (15, 25): on the ray behind the first point the angle is +pi,
  // so the byte is 128 - trunc(127.5 + radius).
  Canvas c(50, 50);
  // On a square canvas this aspect scales the height by 50 / 50 = 1, so distances need no
  // correction.
  c.state.picture_aspect = 32768;
  Rect r{0, 0, 50, 50};
  gradient_mask_fill(&c.state, c.mask.data(), &r, StrokeElement{25, 25, 15, 25, 0, 0, 0, 0}, kGradientSpiral);
  // For these columns p = 10 * (x - 25) is negative and q is a whole-number zero, which turns into
  // +0.0, so atan2 gives +pi and not -pi. At x = 24 the radius is about 36.06, the sum 163.56 is
  // cut to 163, and 128 - 163 = -35 wraps to 221.
  for (int32_t x : {10, 20, 24}) {
    const double radius = std::sqrt(double((25 - x) * (25 - x) + 1) * 65025.0 / 100.0);
    EXPECT_EQ(int(c.at(x, 25)), int((128 - int64_t(40.5845105346 * M_PI + radius)) & 0xFF)) << x;
  }
}

TEST(SmudgeMix, Rules) {
  // Strength moves by the coverage: from 0x40 toward 0xFF at 127 it gains 191 * 127 / 255 = 95 and
  // ends at 0x9F. When the opacity drops to zero the whole word must become 0x0000FFFF, since
  // colour bits left under a zero top byte would read as a palette entry.
  struct Case {
    uint32_t d, s;
    int32_t a;
    uint32_t out;
  } cases[] = {
      {0x80112233u, 0x0000FFFFu, 128, 0x40112233u},   // empty source: opacity falls
      {0x01112233u, 0x0000FFFFu, 255, 0x0000FFFFu},   // down to nothing: transparent
      {0x0000FFFFu, 0x0000FFFFu, 100, 0x0000FFFFu},   // empty stays
      {0x12345678u, 0xFFABCDEFu, 255, 0xFFABCDEFu},   // full coverage copies
      {0x00804455u, 0x00FF0102u, 127, 0x00BF0102u},   // palette toward palette
      {0x0000FFFFu, 0x00FF0102u, 127, 0x007F0102u},   // palette onto empty
      {0x0000FFFFu, 0x80FF0000u, 255, 0x80FF0000u},   // direct onto empty, full
      {0x0000FFFFu, 0xFFFF0000u, 127, 0x7FFF0000u},   // direct onto empty
      {0x00404455u, 0xFFFF0000u, 127, 0x9FFF0000u},   // direct onto palette
      {0xFF000000u, 0xFFFFFFFFu, 127, 0xFF7F7F7Fu},   // colour mix at full alpha
  };
  for (const Case& k : cases)
    EXPECT_EQ(smudge_mix(k.d, k.s, k.a, false), k.out) << std::hex << k.d << " " << k.s << " " << std::dec << k.a;
}

TEST(SmudgeStroke, FirstPointKeepsThePictureAndClearsCoverage) {
  Canvas c(20, 20);
  // Giving each pixel its own colour makes even a shift by one pixel show up.
  for (size_t i = 0; i < c.smudge.size(); ++i) c.smudge[i] = 0xFF000000u | uint32_t(i);
  const std::vector<uint32_t> before = c.smudge;
  // An element of no length only starts the smudge: nothing has been dragged yet, so the picture
  // must stay as it is.
  smudge_stroke(&c.state, StrokeElement{10, 10, 10, 10, 0, 0, 0, 0}, Rect{0, 0, 20, 20}, 16, 16, 16, 16, 255, 255,
                kSquare);
  EXPECT_EQ(c.smudge, before);
  EXPECT_EQ(c.count(), 0);
}

TEST(SmudgeStroke, DragsThePictureAlong) {
  Canvas c(20, 5);
  for (int32_t x = 0; x < 20; ++x)
    for (int32_t y = 0; y < 5; ++y) c.smudge[size_t(y) * 20 + x] = x < 5 ? 0xFFFF0000u : 0xFF0000FFu;
  // A one-pixel pen at full value moving right copies the red of x = 4 along the row.
  smudge_stroke(&c.state, StrokeElement{4, 2, 10, 2, 0, 0, 0, 0}, Rect{0, 0, 20, 5}, 0, 0, 0, 0, 255, 255, kSquare);
  for (int32_t x = 4; x <= 10; ++x) EXPECT_EQ(c.smudge[2 * 20 + x], 0xFFFF0000u) << x;
  // The pen stops at x = 10 and is one pixel high, so the next column and the row above keep their
  // blue.
  EXPECT_EQ(c.smudge[2 * 20 + 11], 0xFF0000FFu);
  EXPECT_EQ(c.smudge[1 * 20 + 8], 0xFF0000FFu);
  EXPECT_EQ(c.count(), 0);
}

struct StrokeCase {
  const char* name;
  int32_t kind;
  StrokeElement el;
  int32_t pen_size, thickness, opacity, pressure_mode;
  uint32_t window_flags;
  Rect dirty;  // expected dirty rectangle
  StrokeElement drawn;  // the element after the axis lock
};

// The dirty rectangle is the box of the element, grown by half the pen and one pixel more, then
// clipped, with right and bottom exclusive. A 9-pixel pen from 10 to 20 gives 10 - 4 - 1 = 5 and
// 20 + 4 + 1 + 1 = 26. The axis lock keeps the longer direction: a move of 5 by 3 becomes 5 by 0.
TEST(PenStrokeDraw, DirtyRectangleAndAxisLock) {
  const StrokeCase cases[] = {
      {"line, 1-pixel pen", kStrokeKindLine, {5, 5, 15, 9, 0, 0, 0, 0}, 0, 0, 0, 0, 0, {4, 4, 17, 11},
       {5, 5, 15, 9, 0, 0, 0, 0}},
      {"axis lock makes it horizontal", kStrokeKindFreehand, {0, 0, 5, 3, 0, 0, 0, 0}, 0, 0, 0, 0,
       kPictureFlagAxisLock, {0, 0, 7, 2}, {0, 0, 5, 0, 0, 0, 0, 0}},
      {"axis lock makes it vertical", kStrokeKindFreehand, {0, 0, 3, 5, 0, 0, 0, 0}, 0, 0, 0, 0,
       kPictureFlagAxisLock, {0, 0, 2, 7}, {0, 0, 0, 5, 0, 0, 0, 0}},
      {"rectangle with a 9-pixel pen", kShapeRectangle, {10, 10, 20, 20, 0, 0, 0, 0}, 20, 0, 0, 0, 0, {5, 5, 26, 26},
       {10, 10, 20, 20, 0, 0, 0, 0}},
      {"flood marks the whole canvas", kShapeFlood, {10, 10, 20, 20, 0, 0, 0, 0}, 0, 0, 0, 0, 0, {0, 0, 40, 40},
       {10, 10, 20, 20, 0, 0, 0, 0}},
  };
  for (const StrokeCase& k : cases) {
    Canvas c(40, 40);
    Bytes flood(40 * 40, 0);
    c.state.edge_mask = flood.data();
    c.state.flags = k.window_flags;
    c.state.pen_size = k.pen_size;
    c.state.thickness_mode = k.thickness;
    c.state.opacity_mode = k.opacity;
    c.state.pressure_mode = k.pressure_mode;
    c.state.fill_inside = 1;
    // The draw call writes the locked end point back into the element, so it works on a copy of
    // the table entry.
    StrokeElement el = k.el;
    pen_stroke_draw(&c.state, &el, k.kind, 0);
    // The state starts with an empty rectangle at (0, 0). The results show that it is replaced and
    // does not pull the origin in.
    const Rect d = c.state.dirty_rect;
    EXPECT_EQ(d.x1, k.dirty.x1) << k.name;
    EXPECT_EQ(d.y1, k.dirty.y1) << k.name;
    EXPECT_EQ(d.x2, k.dirty.x2) << k.name;
    EXPECT_EQ(d.y2, k.dirty.y2) << k.name;
    EXPECT_EQ(el.x1, k.drawn.x1) << k.name;
    EXPECT_EQ(el.y1, k.drawn.y1) << k.name;
    EXPECT_TRUE(c.count() == 0 || inside(c.inked(), d)) << k.name;
  }
}

// The pen keeps its smaller side and grows the other so that it looks round on the displayed
// picture; aspects that cannot divide count as square pixels.
TEST(PenStrokeDraw, AspectCorrection) {
  // The sizes are the pen plus one pixel on each side: 9 + 2 = 11, and half of 32 quarter pixels
  // is 16, a 5-pixel side, so 5 + 2 = 7. The displayed height over width is (65536 - aspect) /
  // aspect, which is 0.75 for 37449.
  struct Case {
    int32_t w, h, aspect, dirty_w, dirty_h;
  } cases[] = {
      {320, 240, 37449, 11, 11},  // 4:3 on 320 x 240: square pixels
      {640, 240, 37449, 11, 7},   // pixels half as wide as tall: a pen half as high
      {320, 480, 37449, 7, 11},   // pixels twice as wide: a pen half as wide
      {640, 240, 0, 11, 11},      {640, 240, 65536, 11, 11}, {640, 240, -3, 11, 11},
  };
  for (const Case& k : cases) {
    Canvas c(k.w, k.h);
    c.state.picture_aspect = k.aspect;
    c.state.pen_size = 20;  // g = 32 quarter pixels: a 9-pixel pen
    StrokeElement el{100, 100, 100, 100, 0, 0, 0, 0};
    pen_stroke_draw(&c.state, &el, kStrokeKindLine, 0);
    const Rect d = c.state.dirty_rect;
    EXPECT_EQ(d.x2 - d.x1, k.dirty_w) << k.w << "x" << k.h << " aspect " << k.aspect;
    EXPECT_EQ(d.y2 - d.y1, k.dirty_h) << k.w << "x" << k.h << " aspect " << k.aspect;
    EXPECT_TRUE(inside(c.inked(), d));
  }
}

TEST(PenStrokeDraw, RaysAndFloodMarkTheWholeCanvasInsideASelection) {
  Canvas c(40, 30);
  Bytes flood(40 * 30, 0);
  c.state.edge_mask = flood.data();
  c.state.flags = kPictureFlagSelectionActive;
  // The selection is much smaller than the canvas, and the dirty rectangle must still reach the
  // far edges, 40 and 30.
  c.state.selection_rect = Rect{5, 5, 10, 10};
  StrokeElement el{1, 1, 20, 20, 0, 0, 0, 0};
  pen_stroke_draw(&c.state, &el, kShapeRays, 0);
  EXPECT_EQ(c.state.dirty_rect.x2, 40);
  EXPECT_EQ(c.state.dirty_rect.y2, 30);
}

TEST(PenStrokeDraw, RectangleOnlyLeavesTheMaskButAdvancesTheStroke) {
  Canvas c(40, 40);
  c.state.pen_size = 8;
  c.state.thickness_mode = 1;
  StrokeElement el{5, 5, 15, 5, 0, 0, 0, 0};
  pen_stroke_draw(&c.state, &el, kStrokeKindFreehand, kStrokeRectOnly);
  EXPECT_EQ(c.count(), 0);
  // The distance grows by the segment's length, 15 - 5 = 10, even when nothing is drawn. The taper
  // depends on it, so skipping it would change the width of later segments.
  EXPECT_EQ(c.state.stroke_distance, 10);
  EXPECT_LT(c.state.dirty_rect.x1, c.state.dirty_rect.x2);
}

TEST(PenStrokeDraw, LineThinsAndFadesToItsEnd) {
  Canvas c(60, 20);
  c.state.pen_size = 8;  // g = 10 quarter pixels: a 3-pixel pen
  c.state.thickness_mode = 1;
  c.state.opacity_mode = 1;
  StrokeElement el{5, 10, 50, 10, 0, 0, 0, 0};
  pen_stroke_draw(&c.state, &el, kStrokeKindLine, 0);
  EXPECT_EQ(c.at(5, 10), 255);
  // Row 9 is one above the line. The 3-pixel pen covers it at the start, and the one-pixel pen at
  // the end does not.
  EXPECT_GT(c.at(5, 9), 0);   // full pen at the start
  EXPECT_EQ(c.at(50, 9), 0);  // one-pixel pen at the end
  // One pixel before the end of a 45-pixel line, an even fade leaves about 255 / 45, between 5 and
  // 6.
  EXPECT_LT(c.at(49, 10), 20);
}

TEST(PenStrokeDraw, TaperEndsTheStrokeAndKeepsEveryStampInsideTheDirtyRectangle) {
  Canvas c(400, 40);
  c.state.pen_size = 8;  // W = H = 10, J = 120: the stroke ends after 2J = 240 pixels
  c.state.thickness_mode = 1;
  int32_t x = 5;
  bool ended = false;
  for (int i = 0; i < 40 && !ended; ++i) {
    std::fill(c.mask.begin(), c.mask.end(), 0);
    // An empty dirty rectangle after the call is the sign that the stroke has ended, so the one
    // from the last segment must be cleared first. The mask is cleared as well, so that the ink
    // compared is that of this segment alone.
    c.state.dirty_rect = Rect{0, 0, 0, 0};
    StrokeElement el{x, 20, x + 30, 20, 0, 0, 0, 0};
    pen_stroke_draw(&c.state, &el, kStrokeKindFreehand, 0);
    if (c.state.dirty_rect.x1 >= c.state.dirty_rect.x2) ended = true;
    else if (c.count()) EXPECT_TRUE(inside(c.inked(), c.state.dirty_rect)) << "segment " << i;
    x += 30;
  }
  EXPECT_TRUE(ended);
  // Eight segments of 30 pixels reach 240. The upper bound allows for one more segment being
  // counted before the end shows.
  EXPECT_GE(c.state.stroke_distance, 240);
  EXPECT_LE(c.state.stroke_distance, 270);
}

TEST(PenStrokeDraw, PressureModeSmoothsBetweenSegments) {
  Canvas c(200, 200);
  c.state.pen_size = 16;
  c.state.pressure_mode = 1;
  c.state.thickness_mode = 2;
  c.state.stylus_pressure = 1000;
  StrokeElement still{50, 50, 50, 50, 0, 0, 0, 0};
  pen_stroke_draw(&c.state, &still, kStrokeKindFreehand, 0);
  // There is no earlier width to average with, so the full 24 is stored.
  EXPECT_EQ(c.state.stroke_prev_width, 16 + 8);  // G = 0: the whole pen
  EXPECT_EQ(c.state.stroke_prev_pressure, 255);
  c.state.stylus_pressure = 0;  // G grows by 1000^2 >> 10 = 976: width 24 * 128 / 1104 = 2
  StrokeElement next{50, 50, 60, 50, 0, 0, 0, 0};
  pen_stroke_draw(&c.state, &next, kStrokeKindFreehand, 0);
  // The new width of 2 is averaged with the stored 24 to give 13, so a sudden change of pressure
  // does not make a step in the line.
  EXPECT_EQ(c.state.stroke_prev_width, (24 + 2) >> 1);
}

TEST(PenStrokeDraw, GradientLineFillsTheClip) {
  Canvas c(30, 20);
  c.state.line_gradient = 1;
  c.state.gradient_type = kGradientLinear;
  StrokeElement el{25, 10, 5, 10, 0, 0, 0, 0};
  // The gradient is written into the mask even with the flag that keeps other strokes out of it.
  // The pixel (28, 3) lies beyond the first point at x = 25 and so gets 255.
  pen_stroke_draw(&c.state, &el, kStrokeKindLine, kStrokeRectOnly);
  EXPECT_EQ(c.at(28, 3), 255);
  EXPECT_EQ(c.state.dirty_rect.x2, 30);
  Canvas z(30, 20);
  z.state.line_gradient = 1;
  StrokeElement point{5, 5, 5, 5, 0, 0, 0, 0};
  pen_stroke_draw(&z.state, &point, kStrokeKindLine, 0);
  EXPECT_EQ(z.count(), 0);
}

TEST(PenStrokeDraw, SmudgeModeConsumesTheCoverage) {
  Canvas c(30, 30);
  // Mode 14 sends the stroke to the smudge code, which changes the picture itself and leaves the
  // coverage mask empty.
  c.state.pen_mode = 14;
  c.state.pen_size = 8;
  for (size_t i = 0; i < c.smudge.size(); ++i) c.smudge[i] = (i % 30) < 15 ? 0xFFFF0000u : 0xFF00FF00u;
  StrokeElement el{10, 15, 20, 15, 0, 0, 0, 0};
  pen_stroke_draw(&c.state, &el, kStrokeKindFreehand, 0);
  EXPECT_EQ(c.count(), 0);
  // The stroke runs from red into green, which begins at x = 15, so red must have been dragged
  // into column 16.
  EXPECT_NE(c.smudge[15 * 30 + 16], 0xFF00FF00u);
}

}  // namespace
