// The picture view's geometry: window points to canvas pixels and back against an independent
// numpy model and at the edges that matter, the field units, a layer placement dragged as a
// shift or turned about the pivot, and picture flips.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/picture_view_overlays.h"
#include "capture/view_geometry.h"
#include "gui/gadget.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

// A view at (vx0, vy0) with its image area {al, at, ar, ab}, framebuffer offset and size, and
// the visible part of the canvas.
struct ViewSetup {
  // Screen position of the view. A window point loses this and the image area's corner before any
  // scaling: with kZoom4, x = 12 gives 12 - 10 - 2 = 0, the first framebuffer column.
  int32_t vx0, vy0;
  Rect area;
  int32_t fox, foy;
  // Canvas pixels with the right and bottom edges excluded, so {100, 50, 140, 80} is 40 x 30
  // pixels.
  Rect visible;
  // Framebuffer size in screen pixels. Divided by the size of the visible part it gives the scale,
  // here 160 / 40 = 4 across and 120 / 30 = 4 down.
  int32_t fw, fh;
};

// The geometry inputs are split between the capture record (origin, area, offset) and the window
// state (visible part, framebuffer size). Both halves have to be set from the same ViewSetup, or
// the two mapping directions work with a mixed scale.
void view_setup(CaptureWindow& w, const ViewSetup& v) {
  w.capture->view_origin = {v.vx0, v.vy0};
  w.capture->view_rect = v.area;
  w.capture->view_offset = {v.fox, v.foy};
  w.state->visible_rect = v.visible;
  w.state->view_width = v.fw;
  w.state->view_height = v.fh;
}

// Zoom 4: 40 x 30 canvas pixels from (100, 50) fill a 160 x 120 framebuffer at (10, 20) + (2, 3).
constexpr ViewSetup kZoom4{10, 20, {2, 3, 162, 123}, 0, 0, {100, 50, 140, 80}, 160, 120};

// The conversion is x1 + floor((x - 12) * 40 / 160) for kZoom4. Rounding down matters left of the
// area: x = 8 gives -4 / 4 = -1 and canvas 99, while x = 7 gives -5 / 4 rounded down to -2 and
// canvas 98. A division toward zero would fold columns -3 to -1 onto canvas 100. STATUS_NONE only
// reports that the point is outside; the coordinates are replaced all the same.
TEST(ViewToPicture, EdgesAnswerOutsideAndAreStillConverted) {
  CaptureWindow w;
  view_setup(w, kZoom4);
  struct Case {
    int32_t x, y;
    Status status;
    int32_t px, py;
  } cases[] = {
      {12, 23, STATUS_OK, 100, 50},      // the image area's first pixel
      {15, 26, STATUS_OK, 100, 50},      // four screen pixels a canvas pixel
      {16, 27, STATUS_OK, 101, 51},
      {171, 142, STATUS_OK, 139, 79},    // the last pixel inside
      {172, 100, STATUS_NONE, 140, 69},  // the right edge is outside
      {100, 143, STATUS_NONE, 122, 80},  // the bottom edge is outside
      {8, 23, STATUS_NONE, 99, 50},      // framebuffer columns -4 ... -1 are X1 - 1, not X1
      {11, 19, STATUS_NONE, 99, 49},
      {7, 23, STATUS_NONE, 98, 50},
  };
  for (const Case& c : cases) {
    int32_t p[2] = {c.x, c.y};
    EXPECT_EQ(view_to_picture(w.state.get(), p), c.status) << c.x << "," << c.y;
    EXPECT_EQ(p[0], c.px) << c.x << "," << c.y;
    EXPECT_EQ(p[1], c.py) << c.x << "," << c.y;
  }
}

// The way back multiplies first: (100 - 100) * 160 / 40 + 12 = 12. With the centre flag half a
// canvas pixel is added, 160 / 40 / 2 = 2.
TEST(PictureToView, CentreFlagAndAnEmptyVisiblePart) {
  CaptureWindow w;
  view_setup(w, kZoom4);
  int32_t plain[2] = {100, 50}, centred[2] = {100, 50};
  picture_points_to_view(w.state.get(), plain, 1, false);
  picture_points_to_view(w.state.get(), centred, 1, true);
  EXPECT_EQ(plain[0], 12);
  EXPECT_EQ(plain[1], 23);
  EXPECT_EQ(centred[0] - plain[0], 2) << "the middle of a canvas pixel four screen pixels wide";
  EXPECT_EQ(centred[1] - plain[1], 2);

  // Left of the visible part: the quotient goes toward zero, so -1 lands on the first column.
  int32_t rect[4] = {99, 49, 140, 80};
  // All four edges are mapped in place by the same formula: 99 gives 12 - 4 = 8, and the excluded
  // edge 140 gives 12 + 160 = 172, just past the last image column.
  picture_to_view(w.state.get(), rect, false);
  EXPECT_EQ(rect[0], 8);
  EXPECT_EQ(rect[1], 19);
  EXPECT_EQ(rect[2], 172);
  EXPECT_EQ(rect[3], 143);

  // A visible part of zero width and height is treated as one pixel, which avoids a division by
  // zero. Canvas x = 101 is then one whole framebuffer further right: 12 + 160 + 80. In y, 52 is
  // two rows down: 23 + 2 * 120 + 60.
  ViewSetup empty = kZoom4;
  empty.visible = {100, 50, 100, 50};
  view_setup(w, empty);
  int32_t points[4] = {100, 50, 101, 52};
  picture_points_to_view(w.state.get(), points, 2, true);
  EXPECT_EQ(points[0], 12 + 80) << "one column visible: the middle of the whole framebuffer";
  EXPECT_EQ(points[2], 12 + 160 + 80);
  EXPECT_EQ(points[3], 23 + 240 + 60);
}

TEST(ViewGeometryModel, MappingAndFieldUnitsMatchAnIndependentModel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const ViewSetup setups[] = {
      kZoom4,
      {0, 0, {0, 0, 300, 200}, 0, 0, {0, 0, 640, 480}, 300, 200},              // reduced
      {5, 7, {3, 4, 203, 154}, 37, 11, {-20, 10, 53, 71}, 367, 253},            // scrolled, odd scale
      {-30, 12, {0, 0, 99, 77}, 0, 0, {5, 5, 6, 9}, 99, 77},                     // one column
  };
  // Each row holds two separate points: the first pair is a window point for view_to_picture, the
  // second a canvas point for the way back. Negative and far outside values are included because
  // rounding differs there.
  const int32_t points[][4] = {{0, 0, 0, 0}, {13, 29, 101, 52}, {-17, 400, -5, 700},
                               {250, -3, 639, 479}, {171, 142, 57, -40}, {99, 98, 6, 8}};
  std::string json = "{\"view\":[";
  struct Got {
    std::string name;
    int32_t px, py;
    Status status;
    int32_t bx, by;
  };
  std::vector<Got> got;
  int n = 0;
  for (const ViewSetup& v : setups) {
    for (const auto& p : points) {
      for (int centre = 0; centre < 2; ++centre) {
        // A fresh window for each case, so that no geometry is carried over from the previous
        // setup.
        CaptureWindow w;
        view_setup(w, v);
        int32_t a[2] = {p[0], p[1]}, b[2] = {p[2], p[3]};
        const Status status = view_to_picture(w.state.get(), a);
        picture_points_to_view(w.state.get(), b, 1, centre);
        const std::string name = "v" + std::to_string(n);
        got.push_back({name, a[0], a[1], status, b[0], b[1]});
        // Must hold one whole record: snprintf cuts a longer one short, and the JSON would no
        // longer parse.
        char line[400];
        std::snprintf(line, sizeof line,
                      "%s{\"name\":\"%s\",\"origin\":[%d,%d],\"area\":[%d,%d,%d,%d],\"offset\":[%d,%d],"
                      "\"visible\":[%d,%d,%d,%d],\"size\":[%d,%d],\"point\":[%d,%d],\"canvas\":[%d,%d],"
                      "\"centre\":%d}",
                      n ? "," : "", name.c_str(), v.vx0, v.vy0, v.area.x1, v.area.y1, v.area.x2, v.area.y2, v.fox,
                      v.foy, v.visible.x1, v.visible.y1, v.visible.x2, v.visible.y2, v.fw, v.fh, p[0], p[1], p[2],
                      p[3], centre);
        json += line;
        ++n;
      }
    }
  }
  json += "],\"unit\":[";
  const int32_t units[][3] = {{640, 480, 37449}, {640, 480, 41943}, {720, 576, 37449}, {100, 100, 32767},
                              {100, 100, 32768}, {1920, 1080, 41943}, {333, 221, 39000}};
  std::vector<double> unit_got;
  for (size_t i = 0; i < std::size(units); ++i) {
    unit_got.push_back(field_unit_width(units[i][0], units[i][1], units[i][2]));
    json += (i ? "," : "") + std::string("{\"name\":\"u") + std::to_string(i) + "\",\"size\":[" +
            std::to_string(units[i][0]) + "," + std::to_string(units[i][1]) + "," + std::to_string(units[i][2]) +
            "]}";
  }
  json += "]}";
  ModelResults model = run_numpy_models(source_path("tests/capture/view_models.py"), json);
  // Results are matched by position as well as name, so the model has to answer in the order in
  // which the cases were written. The sizes are asserted first because the elements are read by
  // index afterwards.
  for (size_t i = 0; i < got.size(); ++i) {
    const Got& g = got[i];
    const std::vector<double>& view = model["view " + std::to_string(i) + " " + g.name];
    const std::vector<double>& back = model["back " + std::to_string(i) + " " + g.name];
    ASSERT_EQ(view.size(), 3u) << g.name;
    ASSERT_EQ(back.size(), 2u) << g.name;
    // Exact comparison is sound here: every int32_t value is represented exactly as a double.
    EXPECT_EQ(g.px, view[0]) << g.name;
    EXPECT_EQ(g.py, view[1]) << g.name;
    EXPECT_EQ(g.status == STATUS_OK, view[2] == 1) << g.name;
    EXPECT_EQ(g.bx, back[0]) << g.name;
    EXPECT_EQ(g.by, back[1]) << g.name;
  }
  for (size_t i = 0; i < unit_got.size(); ++i) {
    const std::vector<double>& unit = model["unit " + std::to_string(i) + " u" + std::to_string(i)];
    ASSERT_EQ(unit.size(), 1u);
    EXPECT_EQ(unit_got[i], unit[0]) << i;
  }
  // Fixed values that do not depend on the model. At 4:3 the 640 x 480 canvas has square pixels
  // and a unit is half the height, 240. At 16:9 the same canvas is stretched across, so a unit
  // takes fewer pixels: 240 * (4/3) / (16/9) = 180.
  EXPECT_EQ(field_unit_width(640, 480, 37449), 240);
  EXPECT_EQ(field_unit_width(640, 480, 41943), 180);
  EXPECT_EQ(square_pixel_fraction(100, 100), 32767) << "not 32768";
}

class FieldAspectTransformTest : public testing::Test {
 protected:
  void SetUp() override {
    s = w.state.get();
    s->canvas_width = 640;
    s->canvas_height = 480;
    s->picture_aspect = 37449;
    s->window_variant = kPictureWindowLevel;
    view_geometry_init(s);
    gadget_init(&view);
    s->canvas_view_gadget = &view;
    target = kLayerPlacementIdentity;
  }
  // Stores a drag as the state keeps it: the end point plus the vector from the start. The start
  // is recovered as end minus vector, so the four fields must change together.
  void drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    s->drag_x = x1;
    s->drag_y = y1;
    s->drag_vector_x = x1 - x0;
    s->drag_vector_y = y1 - y0;
  }
  // Fills entry 1, the one the fixture's kPictureWindowLevel variant reads, and marks the view as
  // grabbed. A pivot takes effect only with that flag set.
  void pivot(int32_t x, int32_t y) {
    s->pivot_x[1] = x;
    s->pivot_y[1] = y;
    view.flags |= GADGET_GRAB;
  }

  CaptureWindow w;
  // Borrowed from w.state, so it is valid only as long as w.
  PictureWindowState* s = nullptr;
  GadgetRecord view{};
  LayerPlacement target{};
};

// The vector (240, 120) is divided by the unit of 240 pixels: 1.0 across, and 0.5 with its sign
// turned in y. The status tells whether the target changed: STATUS_NONE when a new placement was
// written, STATUS_OK when it was left as it was.
TEST_F(FieldAspectTransformTest, APlainDragShiftsByFieldUnits) {
  drag(100, 100, 340, 220);
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_NONE);
  EXPECT_DOUBLE_EQ(target.x, 1.0) << "240 pixels a unit across at 4:3";
  EXPECT_DOUBLE_EQ(target.y, -0.5) << "y grows upward";
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_OK) << "the same drag again changes nothing";

  s->picture_aspect = 41943;  // 16:9 on the same canvas: 180 pixels a unit across
  // The result is x = 1.0 and not 2.0 although the target already held 1.0: a drag is applied to
  // the placement at its start and does not add to the previous result.
  drag(0, 0, 180, 0);
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_NONE);
  EXPECT_DOUBLE_EQ(target.x, 1.0);
  EXPECT_DOUBLE_EQ(target.y, 0.0);

  s->picture_aspect = 0;
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_OK) << "no field unit, nothing computed";
  s->picture_aspect = 37449;
  s->canvas_height = 0;
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_OK);
}

TEST_F(FieldAspectTransformTest, APivotWithoutAGrabbedViewStillShifts) {
  pivot(320, 240);
  // Has to come after pivot(), which sets the grab flag. The drag below starts on the pivot's row,
  // where a turn would change nothing, so a shift of 1.0 proves that the pivot was ignored.
  view.flags = 0;
  drag(400, 240, 640, 240);
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_NONE);
  EXPECT_DOUBLE_EQ(target.x, 1.0);
  EXPECT_DOUBLE_EQ(target.s, 1.0);
}

TEST_F(FieldAspectTransformTest, ADragStartingOnThePivotRowOrColumnChangesNothing) {
  pivot(320, 240);
  target = {0.25, 0.5, 0.1, 0.9};
  const LayerPlacement before = target;
  for (const auto& d : {std::vector<int32_t>{400, 240, 500, 300}, std::vector<int32_t>{320, 100, 500, 300}}) {
    drag(d[0], d[1], d[2], d[3]);
    EXPECT_EQ(reference_drag_placement(s, &target), STATUS_OK);
    EXPECT_EQ(target.x, before.x);
    EXPECT_EQ(target.s, before.s);
  }
}

// Relative to the pivot the drag runs from (1, 0.5) to (0.5, 0.25) in field units. The direction
// is the same and the length halves, so free scaling gives s = 0.5 and r = 0, and the offset (0.5,
// 0.25) shrinks to (0.25, 0.125).
TEST_F(FieldAspectTransformTest, TurningAboutThePivotKeepsOrFreesTheScale) {
  pivot(320, 240);
  s->drag_start_placement = {0.5, 0.25, 0, 1};
  // From twice the pivot distance to once, in the same direction.
  drag(560, 120, 440, 180);
  target = s->drag_start_placement;
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_OK) << "no turn and no scale without free scaling";

  s->free_scaling[1] = 1;
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_NONE);
  EXPECT_NEAR(target.s, 0.5, 1e-12);
  EXPECT_NEAR(target.r, 0.0, 1e-12);
  EXPECT_NEAR(target.x, 0.25, 1e-12) << "the offset moves halfway to the pivot (the centre)";
  EXPECT_NEAR(target.y, 0.125, 1e-12);

  // A quarter turn: from right of the pivot to above it.
  s->free_scaling[1] = 0;
  // From (240, 10) to (10, -240) in pixels about the pivot is exactly 90 degrees at equal length,
  // so r comes close to 1 and s to 0. The start is moved 10 pixels off the pivot's row because a
  // start on it is refused.
  s->drag_start_placement = {0, 0, 0, 1};
  drag(560, 240, 320, 0);
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_OK) << "starts on the pivot's row";
  drag(560, 250, 330, 0);
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_NONE);
  EXPECT_NEAR(target.s * target.s + target.r * target.r, 1.0, 1e-12) << "unit length without free scaling";
  EXPECT_GT(target.r, 0.9) << "turned anticlockwise in field units";
}

TEST_F(FieldAspectTransformTest, TheCaptureVariantHasItsOwnPivot) {
  // This variant reads another pivot entry than the one pivot() fills. The drag again starts on
  // row 240, so using entry 1 by mistake would answer STATUS_OK and leave x at 0.
  s->window_variant = kPictureWindowPictureOnly;
  pivot(320, 240);  // the other variants' pivot
  drag(400, 240, 640, 240);
  EXPECT_EQ(reference_drag_placement(s, &target), STATUS_NONE);
  EXPECT_DOUBLE_EQ(target.x, 1.0) << "no pivot of its own: a plain shift";
}

// Mode 0 mirrors each row, mode 1 swaps the rows from top to bottom, and mode 2 does both. Mode 7
// stands for a value outside these and acts like mode 2.
TEST(PictureFlip, ModesOnASmallPicture) {
  struct Case {
    int32_t mode;
    std::vector<uint32_t> want;
  } cases[] = {
      {0, {3, 2, 1, 6, 5, 4}},
      {1, {4, 5, 6, 1, 2, 3}},
      {2, {6, 5, 4, 3, 2, 1}},
      {7, {6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> p{1, 2, 3, 4, 5, 6};
    picture_flip(p.data(), 3, 2, c.mode);
    EXPECT_EQ(p, c.want) << c.mode;
  }
  // Mode 2 would turn a column of three into 3, 2, 1 if the width were not checked first. The
  // second call covers a height of 0, where no pixel may be touched.
  std::vector<uint32_t> column{1, 2, 3};
  picture_flip(column.data(), 1, 3, 2);
  EXPECT_EQ(column, (std::vector<uint32_t>{1, 2, 3})) << "a width of 1 is left alone";
  picture_flip(column.data(), 3, 0, 2);
  EXPECT_EQ(column, (std::vector<uint32_t>{1, 2, 3}));
}

}  // namespace
