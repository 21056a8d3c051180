// The picture view's point mapping with fractions, the marching-ants outline of a selection mask,
// the field guide and the mask shape's outline while it is dragged.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "capture/capture_services.h"
#include "capture/picture_view_overlays.h"
#include "capture_fixture.h"

namespace {

// A window showing picture columns 10-29 and rows 20-34 at the zoom given, the view at (5, 5)
// inside a window whose view origin is (100, 50).
void zoomed_view(CaptureWindow& w, int32_t zoom) {
  w.state->visible_rect = Rect{10, 20, 30, 35};
  w.state->view_width = 20 * zoom;
  w.state->view_height = 15 * zoom;
  w.capture->view_rect = Rect{5, 5, 5 + 20 * zoom, 5 + 15 * zoom};
  w.capture->view_origin = FbPoint{100, 50};
}

TEST(ViewToPicture, FractionsFollowTheZoom) {
  struct Case {
    int32_t zoom, x, y;
    Status status;
    int32_t px, py, fx, fy;
  } cases[] = {
      {1, 105, 55, STATUS_OK, 10, 20, 0, 0},
      {1, 117, 60, STATUS_OK, 22, 25, 0, 0},
      {4, 105, 55, STATUS_OK, 10, 20, 0, 0},
      {4, 106, 57, STATUS_OK, 10, 20, 64, 128},
      {4, 109, 58, STATUS_OK, 11, 20, 0, 192},
      // Left of and above the view: still converted, below the first visible pixel.
      {4, 104, 55, STATUS_NONE, 9, 20, 192, 0},
      {1, 100, 54, STATUS_NONE, 5, 19, 0, 0},
      {4, 185, 55, STATUS_NONE, 30, 20, 0, 0},  // right edge is exclusive
  };
  for (const Case& c : cases) {
    CaptureWindow w(64, 48);
    zoomed_view(w, c.zoom);
    ViewPoint p{c.x, c.y, 0, 0, 0, 0};
    EXPECT_EQ(view_to_picture_fine(w.state.get(), &p), c.status) << c.zoom << " " << c.x << "," << c.y;
    EXPECT_EQ(p.picture_x, c.px) << c.zoom << " " << c.x;
    EXPECT_EQ(p.picture_y, c.py) << c.zoom << " " << c.y;
    EXPECT_EQ(p.fraction_x, c.fx) << c.zoom << " " << c.x;
    EXPECT_EQ(p.fraction_y, c.fy) << c.zoom << " " << c.y;
    // The view point of the picture pixel found holds the pointer again.
    const FbPoint back = picture_point_to_view(w.state.get(), p.picture_x, p.picture_y, false);
    EXPECT_LE(back.x, c.x);
    EXPECT_GT(back.x + c.zoom, c.x);
  }
}

struct Outline {
  CaptureWindow w{12, 10};
  std::vector<uint8_t> mask = std::vector<uint8_t>(120, 0);
  std::vector<uint32_t> view = std::vector<uint32_t>(120, 0);
  Outline() {
    w.state->visible_rect = Rect{0, 0, 12, 10};
    w.state->view_width = 12;
    w.state->view_height = 10;
    w.state->view_raster = view.data();
  }
  std::vector<int> drawn(uint32_t colour) {
    std::fill(view.begin(), view.end(), 0u);
    view_mask_outline_draw(w.state.get(), 12, 10, mask.data(), colour);
    std::vector<int> at;
    for (int i = 0; i < 120; ++i) {
      if (view[size_t(i)]) at.push_back(i);
    }
    return at;
  }
};

TEST(MaskOutline, UniformMasksDrawNothing) {
  Outline o;
  EXPECT_TRUE(o.drawn(0xFFFFFFFF).empty());
  std::fill(o.mask.begin(), o.mask.end(), uint8_t(0xC0));
  EXPECT_TRUE(o.drawn(0xFFFFFFFF).empty());
  view_mask_outline_draw(o.w.state.get(), 12, 10, nullptr, 0xFFFFFFFF);
}

TEST(MaskOutline, OnePixelDrawsItsLeftAndTopEdgesAndItsRightAndLowerNeighbours) {
  Outline o;
  o.mask[4 * 12 + 5] = 0x80;
  EXPECT_EQ(o.drawn(0xFFFFFFFF), (std::vector<int>{4 * 12 + 5, 4 * 12 + 6, 5 * 12 + 5}));
  // A second byte map limits the edges to those whose selected pixel is free in it.
  std::vector<uint8_t> second(120, 0);
  second[4 * 12 + 5] = 1;
  o.w.state->piece_mask2 = second.data();
  o.w.state->flags = kPictureFlagSecondMask;
  EXPECT_TRUE(o.drawn(0xFFFFFFFF).empty());
}

TEST(MaskOutline, DashesMoveByOnePixelEachDrawing) {
  Outline o;
  for (int x = 0; x < 12; ++x) {
    for (int y = 5; y < 10; ++y) o.mask[size_t(y * 12 + x)] = 0x80;
  }
  auto row = [&o]() { return std::vector<uint32_t>(o.view.begin() + 60, o.view.begin() + 72); };
  o.drawn(0xFFFFFFFF);
  const std::vector<uint32_t> first = row();
  // Four in the colour, four black, along the edge.
  for (int x = 0; x + 4 < 12; ++x) EXPECT_NE(first[size_t(x)] == 0xFFFFFFFF, first[size_t(x + 4)] == 0xFFFFFFFF);
  o.drawn(0xFFFFFFFF);
  const std::vector<uint32_t> second = row();
  for (int x = 0; x + 1 < 12; ++x) EXPECT_EQ(second[size_t(x)], first[size_t(x + 1)]) << x;
  // An even colour paints every second pixel only.
  const std::vector<int> even = o.drawn(0xFFFF8080);
  EXPECT_EQ(even.size(), 6u);
}

std::vector<FbPoint> g_grid;
uint32_t g_grid_colour;
int32_t g_style;
int g_polygons;
void grid_capture(PictureWindowState*, const FbPoint* points, uint32_t colour, int32_t style) {
  g_grid.assign(points, points + 4);
  g_grid_colour = colour;
  g_style = style;
}
Rect g_overlay;
void overlay_capture(PictureWindowState*, const Rect* rect, int32_t style) {
  g_overlay = *rect;
  g_style = style;
}
void polygon_capture(PictureWindowState*, void*) { ++g_polygons; }

TEST(ViewOverlays, FieldGuideAndShapeOutline) {
  CaptureWindow w(64, 48);
  zoomed_view(w, 2);
  w.state->visible_rect = Rect{0, 0, 64, 48};
  w.state->view_width = 128;
  w.state->view_height = 96;
  CaptureServices* s = capture_services();
  s->field_grid_quad_draw = grid_capture;
  s->view_draw_overlay = overlay_capture;
  s->polygon_outline_draw = polygon_capture;

  picture_field_guide_draw(w.state.get());
  ASSERT_EQ(g_grid.size(), 4u);
  EXPECT_EQ(g_grid_colour, 0xFF00003Fu);
  EXPECT_EQ(g_style, 3);
  // The left edge's middle at the pixel centre: x 0 -> 105 + 1, y 24 -> 55 + 48 + 1.
  EXPECT_EQ(g_grid[0].x, 106);
  EXPECT_EQ(g_grid[0].y, 104);
  EXPECT_EQ(g_grid[2].x, 106 + 128);

  g_style = 0;
  w.capture->mask_shape = MaskShape{kMaskShapeEllipse, Rect{4, 6, 10, 12}, 0, nullptr};
  mask_shape_outline_draw(w.state.get());
  EXPECT_EQ(g_style, 0) << "nothing while no shape is dragged";
  w.state->flags = kPictureFlagMaskDrag;
  mask_shape_outline_draw(w.state.get());
  EXPECT_EQ(g_style, 3);
  EXPECT_EQ(g_overlay.x1, 105 + 8);
  EXPECT_EQ(g_overlay.y2, 55 + 24);
  w.state->flags |= kPictureFlagCropOverField;
  mask_shape_outline_draw(w.state.get());
  EXPECT_EQ(g_style, 2) << "the crop edit draws rectangles";
  w.capture->mask_shape.kind = kMaskShapePolygon;
  mask_shape_outline_draw(w.state.get());
  EXPECT_EQ(g_polygons, 1);
  capture_services_reset();
}

}  // namespace
