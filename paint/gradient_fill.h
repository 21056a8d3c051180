// Gradient lines: the coverage mask inside a rectangle is overwritten with a gradient of coverage
// values defined by a line's two end points, Linear, Radial, Conical or Spiral, so that the pen
// mode then shades between the untouched picture and the pen colour.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "paint/picture_window_state.h"
#include "paint/stroke_segment.h"

enum GradientType : int32_t { kGradientLinear = 0, kGradientRadial = 1, kGradientConical = 2, kGradientSpiral = 3 };

// Fills mask (stride canvas_width) inside rect, which is clipped to the canvas and passed back as
// the area filled (empty when the line draws nothing). Only whole-pixel end points are used. Types
// above 3 draw the Spiral.
void gradient_mask_fill(const PictureWindowState* state, uint8_t* mask, Rect* rect, const StrokeElement& element,
                        int32_t type);

// The height of a canvas pixel in pixel widths is B / canvas_height. A picture aspect outside
// (0, 65536), an empty canvas or a B that comes out not positive counts as square pixels.
struct PixelAspect {
  bool square;
  int64_t B, height;
  // v * B / height, truncated (v itself for square pixels); saturated to 64 bits.
  int64_t scale(int64_t v) const;
  // B / height in floating point.
  double ratio() const { return square ? 1.0 : double(B) / double(height); }
};
PixelAspect pixel_aspect(int64_t picture_aspect, int32_t canvas_width, int32_t canvas_height);
