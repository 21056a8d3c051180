// Guide lines drawn over a view's picture: the outline of a parallelogram, the nested frames of a
// field guide around a rectangle, and the guide of a quadrilateral field through the middles of
// its four sides. The picture view, the camera window and the vector overlay draw their frames
// and field guides with them. Every line goes through the raw line drawer into the view's
// pixels (or another picture given as target), clipped to the view's clip rectangle; the view's
// origin is subtracted from every coordinate given. Divisions truncate toward zero.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "image/image_descriptor.h"

struct PictureWindowState;

// The view lines are drawn into: its pixels with their row length, the clip rectangle in pixel
// coordinates and the origin subtracted from the coordinates given.
struct GuideView {
  uint32_t* pixels;
  int32_t row_length;
  Rect clip;
  int32_t origin_x, origin_y;
};
// Another picture to draw into instead of the view's pixels.
struct GuidePicture {
  uint32_t* pixels;
  int32_t row_length;
};

// The sides (x, y) -> +u -> +u+v -> +v -> back, edges {ux, uy, vx, vy}, each drawn with the
// line flags plus kLineSkipFirst so that every corner is drawn once.
void outline_quad_draw(const GuideView* view, const GuidePicture* target, int32_t x, int32_t y,
                       const int32_t edges[4], uint32_t colour, uint32_t flags);
// The frames of a field guide around the rectangle {x0, y0, x1, y1}, turned toward the direction
// point (px, py); style 1 the outer frame with two corner marks, any other style a narrower
// outer frame, two corner marks and a centre mark.
void field_guide_draw(const GuideView* view, const GuidePicture* target, const Rect* rect, int32_t px,
                      int32_t py, uint32_t colour, int32_t style);
// The guide of a quadrilateral field through the middles of its sides A (left), B (top),
// C (right) and D (bottom).
void field_grid_quad_draw(const GuideView* view, const GuidePicture* target, const FbPoint corners[4],
                          uint32_t colour, int32_t style);

// What a style byte of field_grid_quad_draw selects: the line flags and the guide kind.
struct FieldGridStyle {
  uint32_t flags;
  int32_t kind;
};
FieldGridStyle field_grid_style(int32_t style);

// The picture window's view as a guide view: its raster, row length and clip, origin 0.
GuideView picture_guide_view(const PictureWindowState* state);
// Connects the vector overlay's frames and the capture overlays' field grid to these drawers.
void field_guides_install();
