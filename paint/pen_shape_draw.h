// The outline tools' pen shapes drawn into the coverage mask: rectangle, ellipse, polygon,
// freehand, edges, rays and flood, as an outline stroked with the pen, a filled interior painted
// with the pen's texture, both, or (trace mode) the interior painted through the flood region.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "paint/picture_window_state.h"
#include "paint/stroke_segment.h"

enum PenShapeKind : int32_t {
  kShapeRectangle = 0, kShapeEllipse = 1, kShapePolygon = 2, kShapeFreehand = 3, kShapeEdges = 4,
  kShapeRays = 5, kShapeFlood = 6
};
constexpr int32_t kShapeOutlineOnly = 0x80;
constexpr int32_t kShapeTrace = 0x40;

// Draws the shape (kind in the low six bits, with kShapeOutlineOnly or kShapeTrace) into mask
// (stride canvas_width) inside clip. rect holds the rectangle's corners, the vertices' bounding
// box for the vertex-list kinds, and the light point (x1, y1) for Rays. W, H are the pen size in
// quarter pixels, e a second size (callers pass W); flags carry the shape in bits 0-4.
void pen_shape_draw(PictureWindowState* state, int32_t kind, uint8_t* mask, const Rect& clip,
                    const StrokeElement& rect, int32_t W, int32_t H, int32_t e, uint8_t value, int32_t flags);
