// The picture view's point mapping and overlays: picture points to view points (at pixel
// corners or centres), a pointer position to picture coordinates with a sub-pixel fraction, the
// marching-ants outline of a selection byte mask drawn into the view's pixels, the field guide
// of the whole picture and the outline of a mask shape while it is dragged.
//
// The mapping: with the visible part (x0, y0)-(x1, y1) of the picture (PictureWindowState's
// visible_rect), vw = x1 - x0 and vh = y1 - y0 (1 when not positive), the view's size Vw x Vh
// (view_width, view_height), its rectangle, origin and scroll offset (CaptureState), a picture
// point lies at bx + (px - x0) Vw / vw with bx = left + origin.x - offset.x, and likewise in y;
// the pixel centre adds Vw / (2 vw). Products are 64-bit, divisions truncate.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"
#include "image/image_descriptor.h"

struct PictureWindowState;

// A window point and the picture point it shows, with fractions in 1/256 picture pixel.
struct ViewPoint {
  int32_t x, y;                  // window coordinates (in)
  int32_t picture_x, picture_y;  // out
  int16_t fraction_x, fraction_y;
};

// A picture point in the view; centre adds half a picture pixel.
FbPoint picture_point_to_view(const PictureWindowState* state, int64_t px, int64_t py, bool centre);
// Converts always; answers 0 when the point lies in the view's rectangle, else 41487.
Status view_to_picture_fine(const PictureWindowState* state, ViewPoint* point);

// A window point {x, y} converted in place into canvas pixels, rounded toward minus infinity:
// 0 when it lies inside the view's image area (right and bottom edges outside), else 41487.
Status view_to_picture(const PictureWindowState* state, int32_t* point);
// count canvas points ({x, y} pairs) converted in place into window points, products in 64 bits
// and quotients truncated; with centre each lands on the middle of its canvas pixel. An empty
// visible part counts as one pixel wide.
void picture_points_to_view(const PictureWindowState* state, int32_t* points, int32_t count, bool centre);
// Both corners of {x0, y0, x1, y1} converted in place by the rule of picture_points_to_view.
void picture_to_view(const PictureWindowState* state, int32_t* rect, bool centre);
// Draws the outline of the selected area (bit 7) of a picture-size byte mask into the view's
// pixels, advancing the dash phase. vw and vh are the visible part's size in picture pixels.
// While flag 0x4000000 is set an edge is drawn only where the selected pixel beside it is 0 in
// the window's second byte map (piece_mask2).
void view_mask_outline_draw(PictureWindowState* state, int32_t vw, int32_t vh, const uint8_t* mask, uint32_t colour);
// The field guide through the picture's four edge middles.
void picture_field_guide_draw(PictureWindowState* state);
// The view's overlay while a mask shape is dragged (flag 0x10000000).
void mask_shape_outline_draw(PictureWindowState* state);
