// Stroke segments: walks one straight segment of a pen stroke and places a pen stamp at every
// step into the coverage mask, the pen's size and value interpolated from start to end. The
// whole-pixel walker serves ordinary shapes; the sub-pixel walker places the smooth shapes to
// 1/256 pixel in half-pixel steps.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

// One segment or rectangle: whole canvas pixels and 1/256-pixel fractions.
struct StrokeElement {
  int32_t x0, y0, x1, y1;
  int16_t fx0, fy0, fx1, fy1;
};

constexpr int32_t kStrokeSkipFirst = 0x80;  // the first point gets no stamp (later polyline segments)

// Stamps the segment into the mask (row stride mask_stride) inside clip. Sizes are quarter
// pixels, W0 x H0 with value v0 at the start and W1 x H1 with v1 at the end; flags holds the
// shape in bits 0-4 and kStrokeSkipFirst. Stops when no footprint can be had.
void pen_segment_draw(uint8_t* mask, const Rect& clip, const StrokeElement& segment, int32_t mask_stride,
                      int32_t w0, int32_t h0, int32_t w1, int32_t h1, uint8_t v0, uint8_t v1, int32_t flags);
// The sub-pixel walker; shapes that are not smooth go to pen_segment_draw.
void pen_segment_draw_smooth(uint8_t* mask, const Rect& clip, const StrokeElement& segment,
                             int32_t mask_stride, int32_t w0, int32_t h0, int32_t w1, int32_t h1, uint8_t v0,
                             uint8_t v1, int32_t flags);
// Without a segment: forgets the direction and the dab countdown. With one and a direction-aware
// shape: seeds the direction from the segment.
void pen_direction_seed(const StrokeElement* segment, int32_t flags);

// The whole-pixel steps from one point toward another: n = the larger extent; each step moves
// along the major axis, and along both when the error (starting at n / 2) reaches n.
struct PenLineSteps {
  int64_t n, minor, error;
  int32_t sx, sy;
  bool along_x;
  void start(int64_t dx, int64_t dy);
  template <typename T>
  void step(T& x, T& y) {
    error += minor;
    if (error < n) {
      if (along_x) x += sx;
      else y += sy;
    } else {
      error -= n;
      x += sx;
      y += sy;
    }
  }
};

// Steps a quantity from a to b in n equal-as-possible integer steps, ending exactly on b.
struct PenInterpolation {
  int32_t value, big, small, rest, error, n;
  void start(int32_t a, int32_t b, int32_t steps);
  void advance();
};
