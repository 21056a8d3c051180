// The segment walkers and the direction seed.
#include "paint/stroke_segment.h"

#include <algorithm>
#include <cstdlib>

#include "paint/pen_kernels.h"

// Walks a segment and sets pen stamps into the coverage mask. PenLineSteps supplies whole-pixel
// positions and PenInterpolation spreads a change of size, value or sub-pixel position over the
// steps, both with integer error terms. At each point place_stamp clips the stamp, fetches a
// footprint only if some of it is visible, and runs the shape's kernel on that part. A Footprint
// kept for the walk saves rebuilding while the pen stays the same. Direction-aware shapes also use
// the shared kernel state, which pen_direction_seed prepares before a walk.
void PenLineSteps::start(int64_t dx, int64_t dy) {
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  along_x = adx >= ady;
  n = std::max(adx, ady);
  minor = std::min(adx, ady);
  sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
  sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
  // Starting at half of n centres the minor moves: for dx 4 and dy 1 the single y move falls on
  // the second of four steps.
  error = n >> 1;
}

// The difference is split into rest steps of big and n - rest steps of small. From 10 to 17 in 3
// steps, small is 2, big is 3 and rest is 1, and the values run 12, 15, 17.
void PenInterpolation::start(int32_t a, int32_t b, int32_t steps) {
  value = a;
  n = steps;
  const int32_t d = std::abs(b - a), sign = b > a ? 1 : b < a ? -1 : 0;
  // Without steps the value stays at a; this test also keeps n = 0 away from the division below.
  if (n <= 0) {
    big = small = rest = 0;
  } else if (d <= n) {
    big = sign;
    small = 0;
    rest = d;
  } else {
    big = sign * (d / n + 1);
    small = sign * (d / n);
    rest = d % n;
  }
  error = n >> 1;
}

void PenInterpolation::advance() {
  // The error falls by rest on a small step and rises by n - rest on a big one, so it is back at
  // its starting value after n steps and the big steps are evenly spread.
  if (rest > error) {
    error += n - rest;
    value += big;
  } else {
    error -= rest;
    value += small;
  }
}

namespace {

// The footprint in hand and what it was built for.
struct Footprint {
  const uint8_t* stamp = nullptr;
  const uint8_t* shifted = nullptr;
  // No pen size, value or fraction is -1, so the first comparison cannot match by accident.
  int32_t w = -1, h = -1, v = -1, fx = -1, fy = -1;
};

// The interpolated pen along a walk.
struct PenSteps {
  PenInterpolation w, h, v;
  void start(int32_t n, int32_t w0, int32_t h0, int32_t w1, int32_t h1, uint8_t v0, uint8_t v1) {
    w.start(w0, w1, n);
    h.start(h0, h1, n);
    v.start(v0, v1, n);
  }
  void advance() {
    w.advance();
    h.advance();
    v.advance();
  }
};

// Places a stamp sw by sh with top-left (left, top); get_stamp answers the footprint (built only
// once the stamp is visible) or null. Answers false when no footprint could be had.
template <typename GetStamp>
bool place_stamp(uint8_t* mask, const Rect& clip, int32_t mask_stride, int32_t left, int32_t top, int32_t sw,
                 int32_t sh, uint8_t v, pen_stamp_kernel kernel, GetStamp&& get_stamp) {
  // Columns and rows are counted within the stamp: a stamp 8 wide at left -3 with the clip
  // starting at 0 shows columns 3 to 7.
  const int32_t c0 = std::max(0, clip.x1 - left), c1 = std::min(sw, clip.x2 - left);
  const int32_t r0 = std::max(0, clip.y1 - top), r1 = std::min(sh, clip.y2 - top);
  // An invisible stamp counts as success, because the walk may still enter the clip later.
  if (c1 <= c0 || r1 <= r0) return true;
  const uint8_t* stamp = get_stamp();
  if (!stamp) return false;
  // Both pointers are moved to the first visible pixel, but left and top stay those of the whole
  // stamp. The 64-bit products keep large offsets from overflowing.
  kernel(stamp + int64_t(r0) * sw + c0, mask + int64_t(top + r0) * mask_stride + left + c0, c1 - c0, r1 - r0,
         sw, mask_stride, v, left, top);
  return true;
}

// The ordinary stamp of the pen at (px, py).
bool whole_stamp(uint8_t* mask, const Rect& clip, int32_t mask_stride, int32_t px, int32_t py, const PenSteps& pen,
                 int32_t shape, pen_stamp_kernel kernel, Footprint& fp) {
  // Quarter pixels become whole ones, at least 1: a width of 8 gives 3 pixels, placed from px - 1
  // to px + 1.
  const int32_t sw = (pen.w.value >> 2) + 1, sh = (pen.h.value >> 2) + 1;
  return place_stamp(mask, clip, mask_stride, px - (sw >> 1), py - (sh >> 1), sw, sh, uint8_t(pen.v.value), kernel,
                     [&]() {
                       if (!fp.stamp || fp.w != pen.w.value || fp.h != pen.h.value || fp.v != pen.v.value) {
                         fp.stamp = pen_footprint_build(pen.w.value, pen.h.value, uint8_t(pen.v.value), shape);
                         // The shifted copy was made from the old stamp and must not outlive it.
                         fp.shifted = nullptr;
                         fp.w = pen.w.value;
                         fp.h = pen.h.value;
                         fp.v = pen.v.value;
                       }
                       return fp.stamp;
                     });
}

// Offset that centres a small stamp of n pixels on a sub-pixel position.
int32_t small_offset(int32_t n) { return n == 2 ? 128 : (n & 1) ? -64 : 64; }

}  // namespace

void pen_segment_draw(uint8_t* mask, const Rect& clip, const StrokeElement& seg, int32_t mask_stride, int32_t w0,
                      int32_t h0, int32_t w1, int32_t h1, uint8_t v0, uint8_t v1, int32_t flags) {
  const int32_t shape = flags & 31;
  const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
  PenLineSteps line;
  line.start(int64_t(seg.x1) - seg.x0, int64_t(seg.y1) - seg.y0);
  const int32_t n = int32_t(line.n);
  PenSteps pen;
  pen.start(n, w0, h0, w1, h1, v0, v1);
  Footprint fp;
  int32_t px = seg.x0, py = seg.y0;
  // Both ends are stamped, so n steps give n + 1 stamps and a segment of length zero gives one.
  // kStrokeSkipFirst drops the first, which the previous segment of a polyline has already set.
  for (int32_t i = 0; i <= n; ++i) {
    if (i > 0 || !(flags & kStrokeSkipFirst))
      if (!whole_stamp(mask, clip, mask_stride, px, py, pen, shape, kernel, fp)) return;
    if (i == n) break;
    pen.advance();
    line.step(px, py);
  }
}

void pen_segment_draw_smooth(uint8_t* mask, const Rect& clip, const StrokeElement& seg, int32_t mask_stride,
                             int32_t w0, int32_t h0, int32_t w1, int32_t h1, uint8_t v0, uint8_t v1, int32_t flags) {
  const int32_t shape = flags & 31;
  // The range test must come first, as it guards the index into the flag table.
  if (shape >= kPenShapeCount || !(pen_shape_flags[shape] & kPenShapeSmooth)) {
    pen_segment_draw(mask, clip, seg, mask_stride, w0, h0, w1, h1, v0, v1, flags);
    return;
  }
  const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
  // Two steps per pixel of the longer side. Only whole coordinates count, so a segment that
  // differs just in its fractions gets a single stamp at its start.
  const int32_t q = 2 * std::max(std::abs(seg.x1 - seg.x0), std::abs(seg.y1 - seg.y0));
  PenSteps pen;
  pen.start(q, w0, h0, w1, h1, v0, v1);
  PenInterpolation x, y;
  x.start(seg.x0 * 256 + seg.fx0, seg.x1 * 256 + seg.fx1, q);
  y.start(seg.y0 * 256 + seg.fy0, seg.y1 * 256 + seg.fy1, q);
  Footprint fp;
  int32_t i = 0;
  auto advance = [&]() {
    if (i == q) return false;
    pen.advance();
    x.advance();
    y.advance();
    ++i;
    return true;
  };
  if ((flags & kStrokeSkipFirst) && !advance()) return;
  for (;;) {
    const int32_t w = pen.w.value, h = pen.h.value;
    // Pens above 255 quarter pixels are placed on whole pixels, and the two advances make up one
    // full pixel.
    if (w > 255 || h > 255) {
      if (!whole_stamp(mask, clip, mask_stride, x.value >> 8, y.value >> 8, pen, shape, kernel, fp)) return;
      if (!advance() || !advance()) return;
      continue;
    }
    // One column and one row more than the ordinary stamp leave room for the sub-pixel shift.
    const int32_t sw = (w >> 2) + 2, sh = (h >> 2) + 2;
    // The high bits choose the pixel and the low 8 bits the shift: for a stamp 6 wide at x 10.0,
    // xs is 2624, which gives left edge 10 - 3 = 7 and shift 64.
    const int32_t xs = x.value + small_offset(sw), ys = y.value + small_offset(sh);
    const bool ok = place_stamp(mask, clip, mask_stride, (xs >> 8) - (sw >> 1), (ys >> 8) - (sh >> 1), sw, sh,
                                uint8_t(pen.v.value), kernel, [&]() -> const uint8_t* {
                                  if (!fp.stamp || fp.w != w || fp.h != h || fp.v != pen.v.value) {
                                    fp.stamp = pen_footprint_build(w, h, uint8_t(pen.v.value), shape);
                                    fp.shifted = nullptr;
                                    fp.w = w;
                                    fp.h = h;
                                    fp.v = pen.v.value;
                                    if (!fp.stamp) return nullptr;
                                  }
                                  // A new shift is made only when the stamp or a fraction has
                                  // changed.
                                  if (!fp.shifted || fp.fx != (xs & 255) || fp.fy != (ys & 255)) {
                                    fp.fx = xs & 255;
                                    fp.fy = ys & 255;
                                    fp.shifted = pen_footprint_shift(fp.stamp, uint8_t(fp.fx), uint8_t(fp.fy));
                                  }
                                  return fp.shifted;
                                });
    if (!ok || !advance()) return;
  }
}

void pen_direction_seed(const StrokeElement* seg, int32_t flags) {
  PenKernelState& st = pen_kernel_state();
  if (!seg) {
    st.dir_x = kPenNoDirection;
    st.dab_countdown = 0;
    return;
  }
  const int32_t shape = flags & 31;
  // The bit mask lets shapes 8, 18, 26 and 27 through; for others the state stays untouched.
  if (shape >= 28 || !((0x0C040100u >> shape) & 1)) return;
  const int32_t dx = seg->x1 - seg->x0, dy = seg->y1 - seg->y0;
  const int32_t adx = std::abs(dx), ady = std::abs(dy);
  // The direction is scaled to 32 along the longer axis, so dx 10 and dy 5 give 32 and 16. A
  // segment of at most 2 pixels each way is too short to tell a direction: a known one is kept,
  // along with the stored position.
  if (adx > 2 || ady > 2) {
    if (adx > ady) {
      st.dir_x = dx > 0 ? 32 : -32;
      st.dir_y = dy * 32 / adx;
    } else {
      st.dir_y = dy > 0 ? 32 : -32;
      st.dir_x = dx * 32 / ady;
    }
  } else if (st.dir_x != kPenNoDirection) {
    return;
  }
  st.prev_cx = seg->x0;
  st.prev_cy = seg->y0;
}
