// Registration of picture items by their pegbars: a picture item rendered onto the canvas grid so
// that its peg line lands on the canvas's peg line (the reference pictures and the background
// painted on), the test whether such a picture can be copied without resampling, and the pegbar
// of a cropped picture, which keeps the crop where it was in the field.
//
// A pegbar's placement maps a picture point (x, y) to (s x + r y + ox, -r x + s y + oy); a layer
// placement maps it to (s x - r y + ox, r x + s y + oy). The cell code naming a picture carries
// the peg position in bits 8-10 and the left-right mirror in bit 11.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct LayerPlacement;
struct Pegbar;
struct PictureWindowState;
struct PixelMap;
struct ResampleRequest;

// Renders the picture the cell code names into the map, w x h pixels, registered to the target
// pegbar (none: plain, unless a layer placement other than the identity brings in the bottom
// pegbar). colour is the background (0x0000FFFF none); sublayers and mode are the conversion's
// layer options and mask byte. 9 when the code names no object, the object is no picture or the
// map cannot grow; 8 when the object does not exist; else the conversion's answer.
Status picture_register_render(PictureWindowState* window, PixelMap* map, uint32_t cell, uint32_t colour, int32_t w,
                               int32_t h, int32_t fraction, const Pegbar* pegbar, const LayerPlacement* placement,
                               uint32_t sublayers, uint32_t mode);
// 0 when the picture can be copied unchanged onto a canvas of that size and aspect, 41487 when it
// must be resampled; 9 and 8 as for the render.
Status picture_register_check(PictureWindowState* window, uint32_t cell, int32_t w, int32_t h, int32_t fraction,
                              const Pegbar* pegbar, const LayerPlacement* placement);
// The pegbar of the crop {x0, y0, x1, y1} of a w x h picture of the fraction placed by old
// (none: the bottom pegbar at the identity).
void picture_crop_placement(const int32_t* crop, int32_t w, int32_t h, int32_t fraction, const Pegbar* old,
                            Pegbar* out);

// The target pixels of the top-left, top-right and bottom-left corners of the picture whose 'H'
// data of size bytes is given, as the render places it; false for a plain render.
bool picture_register_corners(const uint8_t* header, uint32_t size, uint32_t cell, int32_t w, int32_t h,
                              int32_t fraction, const Pegbar* pegbar, const LayerPlacement* placement,
                              ResampleRequest* corners);

// A field point mapped back through a pegbar's placement (which must be invertible).
void pegbar_unplace(const Pegbar& pegbar, double x, double y, double* out_x, double* out_y);
