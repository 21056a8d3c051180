// The picture view's field geometry: field units (origin at the canvas centre, y upward, half
// the canvas height a unit, x scaled by the canvas's frame aspect), the square-pixel fraction
// every stored fraction is compared with, a layer placement moved by a pointer drag (shifted, or
// turned about the pivot), and a raw picture flipped in place.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PictureWindowState;
struct LayerPlacement;

// A new window's view geometry: identity placements, no pivots, no drag.
void view_geometry_init(PictureWindowState* state);

// Which of the two pivots the window's variant uses: 0 for the one-picture variant, 1 shared by
// the others.
int32_t view_pivot_pair(const PictureWindowState* state);

// The largest integer below 65536 w / (w + h): 37449 for 4:3, 32767 for a square.
int32_t square_pixel_fraction(int32_t width, int32_t height);
// A picture's displayed width-to-height ratio: w / h when the fraction is the square-pixel
// fraction of w x h, else fraction / (65536 - fraction).
double frame_aspect_of(int32_t width, int32_t height, int32_t fraction);
// Canvas pixels per field unit across: H / 2 for the square-pixel fraction, else
// floor((65536 - F) W / F) / 2; 0 when it cannot be computed.
double field_unit_width(int32_t width, int32_t height, int32_t fraction);

// Writes the placement dragged from the drag-start placement into target: 41487 when it wrote
// new values, 0 when nothing changed or nothing could be computed.
Status reference_drag_placement(PictureWindowState* state, LayerPlacement* target);

// Mode 0 mirrors every row, 1 turns the picture upside down, any other turns it by 180 degrees.
void picture_flip(uint32_t* pixels, int32_t width, int32_t height, int32_t mode);
