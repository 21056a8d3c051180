// Stroke element drawing: pen size, aspect correction, pressure response, smoothing, taper, the
// element's rectangle, and the hand-over to the walkers, shapes, gradients or smudge.
#include "paint/stroke_draw.h"

#include <algorithm>
#include <cstdlib>

#include "paint/gradient_fill.h"
#include "paint/pen_kernels.h"
#include "paint/pen_modes.h"
#include "paint/pen_shape_draw.h"
#include "paint/smudge_stroke.h"

namespace {

// Turns one stroke element into marks in the coverage mask and a wider dirty rectangle.
// pen_stroke_draw applies the axis lock, settles a width, height and value for both ends of the
// element, clips the touched rectangle, and then passes the work to the shape, smudge or segment
// code. Freehand elements also depend on state in PictureWindowState, the previous smoothed pen
// and the distance already drawn, so the elements of a stroke must come in order and once each.
// Pen sizes stay in quarter pixels until the rectangle needs whole ones.
constexpr int64_t kLargestPen = 1 << 16;  // quarter pixels

struct PenEnd {
  int32_t w, h, v;
};

// The divisors of the aspect correction; square pixels (or no usable aspect) give none.
struct AspectDivisors {
  bool square;
  int64_t u, v;
};

// The aspect is the width's share of 65536, so 32768 means a picture shown as wide as it is high.
// A 1000 x 1000 canvas with aspect 43690 is shown about twice as wide: u is 500 and v 1999, and a
// pen 40 wide needs 40 * 1000 / 500 = 80 in height to look round.
AspectDivisors aspect_divisors(const PictureWindowState* s) {
  const int64_t a = s->picture_aspect;
  if (a <= 0 || a >= 65536 || s->canvas_width <= 0 || s->canvas_height <= 0) return {true, 1, 1};
  const int64_t u = int64_t(s->canvas_width) * (65536 - a) / a;
  const int64_t v = int64_t(s->canvas_height) * a / (65536 - a);
  return {false, u <= 0 ? 1 : u, v <= 0 ? 1 : v};
}

int32_t clamp_pen(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, kLargestPen)); }

// The pen of width g made to look circular on the displayed picture: it keeps its smaller side
// g (limit 1) or, for the pressure response, at most twice g (limit 2).
void aspect_correct(const PictureWindowState* s, int32_t g, int32_t limit, int32_t& W, int32_t& H) {
  const AspectDivisors d = aspect_divisors(s);
  W = H = g;
  if (d.square) return;
  const int64_t h = (int64_t(g) * s->canvas_height + d.u / 2) / d.u;
  // Past the limit the height is held at limit * g and the width shrinks instead, which keeps the
  // displayed proportions.
  if (h > int64_t(limit) * g) {
    H = clamp_pen(int64_t(limit) * g);
    W = clamp_pen((int64_t(limit) * g * s->canvas_width + d.v / 2) / d.v);
  } else {
    H = clamp_pen(h);
  }
}

void aspect_pen(const PictureWindowState* s, int32_t g, int32_t& W, int32_t& H) {
  const AspectDivisors d = aspect_divisors(s);
  W = H = g;
  if (d.square) return;
  H = clamp_pen((int64_t(g) * s->canvas_height + d.u / 2) / d.u);
  // Neither side may exceed g here: for g 40 and a computed height of 80, H goes back to 40 and W
  // drops to 20.
  if (g < H) {
    H = g;
    W = clamp_pen((int64_t(g) * s->canvas_width + d.v / 2) / d.v);
  }
}

// The speed and stylus-pressure response of a freehand segment: width and value.
void pressure_response(const PictureWindowState* s, int64_t dx, int64_t dy, int32_t g, int32_t& w, int32_t& h) {
  // G grows with the squared length of the segment relative to the canvas area, so fast strokes
  // get a thinner pen. The + 1 prevents a division by zero on small canvases.
  int64_t G = (dx * dx + dy * dy) / (((int64_t(s->canvas_width) * s->canvas_height) >> 13) + 1);
  int64_t P = s->stylus_pressure;
  // Mode 2 halves the shortfall from full pressure, 1000: a pressure of 500 counts as 750 and adds
  // 61 to G instead of 244.
  if (s->pressure_mode == 2) P += (1000 - P) >> 1;
  if (P <= 999) G += ((1000 - P) * (1000 - P)) >> 10;
  if (s->thickness_mode == 0) w = g;
  else if (s->thickness_mode == 1) w = clamp_pen(int64_t(g) * 64 / (G + 64));
  else w = clamp_pen(int64_t(g) * 128 / (G + 128));
  int64_t value;
  if (s->thickness_mode != 0 && s->opacity_mode == 0) {
    value = 255;
  } else {
    // Both quotients give 255 at G 0. The next line lifts the middle of the range and leaves its
    // ends alone: 128 becomes 192, while 0 and 255 stay.
    const int64_t t = s->opacity_mode >= 2 ? 16320 / (G + 64) : 8160 / (G + 32);
    value = t + ((16384 - (t - 128) * (t - 128)) >> 8);
  }
  // 255 is left out because the shift would turn a full value of 255 into 254.
  if (s->pen_pressure <= 254) value = (value * s->pen_pressure) >> 8;
  h = int32_t(std::clamp<int64_t>(value, 0, 255));
}

// Sizes and values of a taper step at x (256 full ... 0 gone).
PenEnd taper_end(const PictureWindowState* s, int32_t W, int32_t H, int32_t p, int64_t x) {
  PenEnd e{W, H, p};
  const bool opacity_odd = s->opacity_mode & 1;
  // When one property has mode 1 and the other mode 2, the second falls only to half by the time x
  // reaches 0. With the doubled rate used for mode 1, that is the same slope it has on its own.
  if (s->thickness_mode == 1 || (s->thickness_mode >= 2 && !opacity_odd)) {
    e.w = int32_t((W * x) >> 8);
    e.h = int32_t((H * x) >> 8);
  } else if (s->thickness_mode >= 2) {
    e.w = int32_t((W * (x + 256)) >> 9);
    e.h = int32_t((H * (x + 256)) >> 9);
  }
  if (s->opacity_mode != 0) {
    if (s->thickness_mode == 1 && s->opacity_mode >= 2) e.v = int32_t((p * (x + 256)) >> 9);
    else e.v = int32_t((p * x) >> 8);
  }
  return e;
}

// One side of the element's rectangle: [lo, hi) from the two coordinates and fractions.
void rect_side(int32_t a, int32_t fa, int32_t b, int32_t fb, int32_t size, int64_t& lo, int64_t& hi) {
  // The fractions travel with their coordinates, since the lower end's fraction decides lo and the
  // upper end's decides hi.
  if (a > b || (a == b && fa > fb)) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  lo = int64_t(a) - (size >> 1);
  hi = int64_t(b) + (size - (size >> 1)) + 2;
  // An odd size depends on the fractions: size 5 from 10 + 0/256 to 20 + 200/256 gives lo 7 and hi
  // 25.
  if (size & 1) {
    if (fa <= 127) lo -= 1;
    hi = int64_t(b) + (size - (size >> 1)) + 1 + (fb > 127 ? 1 : 0);
  }
}

}  // namespace

void dirty_rect_merge(PictureWindowState* s, const Rect& r) {
  Rect& d = s->dirty_rect;
  // A union with an empty rectangle of zeros would stretch the area to the canvas origin, so the
  // new one replaces it.
  if (d.x1 >= d.x2) {
    d = r;
    return;
  }
  d.x1 = std::min(d.x1, r.x1);
  d.y1 = std::min(d.y1, r.y1);
  d.x2 = std::max(d.x2, r.x2);
  d.y2 = std::max(d.y2, r.y2);
}

void pen_stroke_draw(PictureWindowState* s, StrokeElement* el, int32_t kind, int32_t flags) {
  const bool freehand = kind == kStrokeKindFreehand, line = kind == kStrokeKindLine;
  // Bit 0x20 is set in the freehand and line kinds but not in the shape kinds, so shapes are never
  // locked. The shorter extent is flattened, and a tie becomes horizontal. This comes first
  // because the rectangle and the walkers read the changed element.
  if ((s->flags & kPictureFlagAxisLock) && (kind & 0x20)) {
    if (std::abs(int64_t(el->x1) - el->x0) >= std::abs(int64_t(el->y1) - el->y0)) {
      el->y1 = el->y0;
      el->fy1 = el->fy0;
    } else {
      el->x1 = el->x0;
      el->fx1 = el->fx0;
    }
  }
  const Rect clip = (s->flags & kPictureFlagSelectionActive) ? s->selection_rect
                                                             : Rect{0, 0, s->canvas_width, s->canvas_height};
  if (line && (s->line_gradient & 1)) {
    Rect area = clip;
    if (s->coverage_mask) gradient_mask_fill(s, s->coverage_mask, &area, *el, s->gradient_type);
    else area = Rect{clip.x1, clip.y1, clip.x1, clip.y1};
    dirty_rect_merge(s, area);
    return;
  }
  const bool transition = s->pen_colour != 0;
  const int64_t size = transition ? s->transition_size : s->pen_size;
  // The size setting grows faster than linearly: 40 gives 40 + 50 = 90 quarter pixels, a stamp 23
  // pixels wide.
  const int32_t g = clamp_pen(size + ((size * size) >> 5));
  const int32_t p = (transition && !freehand ? s->transition_pressure : s->pen_pressure) & 0xFF;
  const int64_t dx = std::abs(int64_t(el->x1) - el->x0), dy = std::abs(int64_t(el->y1) - el->y0);

  PenEnd a{}, b{};
  if (freehand && s->pressure_mode != 0) {
    int32_t w = 0, h = 0, W = 0, H = 0;
    pressure_response(s, dx, dy, g, w, h);
    aspect_correct(s, w, 2, W, H);
    // A negative width marks the start of a stroke. Later segments start with the pen the last one
    // ended with, so joints show no jump, and end halfway to the new response: 40 followed by 20
    // gives 30.
    if (s->stroke_prev_width < 0) {
      a = b = PenEnd{W, H, h};
    } else {
      a = PenEnd{s->stroke_prev_width, s->stroke_prev_height, s->stroke_prev_pressure};
      b = PenEnd{(W + a.w) >> 1, (H + a.h) >> 1, (h + a.v) >> 1};
    }
    s->stroke_prev_width = b.w;
    s->stroke_prev_height = b.h;
    s->stroke_prev_pressure = uint8_t(b.v);
  } else {
    int32_t W = 0, H = 0;
    aspect_pen(s, g, W, H);
    a = b = PenEnd{W, H, p};
    if (line) {
      if (s->thickness_mode >= 2) b.w = (W + 1) >> 1, b.h = (H + 1) >> 1;
      else if (s->thickness_mode == 1) b.w = b.h = 1;
      if (s->opacity_mode >= 2) b.v = p >> 1;
      else if (s->opacity_mode == 1) b.v = 0;
    } else if (freehand && (s->thickness_mode != 0 || s->opacity_mode != 0) && s->stroke_distance <= 8191) {
      // Taper. A segment in which the stroke ends keeps its whole rectangle: the walker still
      // stamps the whole segment, fading to nothing at its end.
      const int64_t T = s->stroke_distance, len = std::max(dx, dy), J = int64_t(W) + H + 100;
      // At rate 128 the pen is gone after 2 * J, at 64 after 4 * J. With W and H 50, J is 200, so
      // at rate 128 a segment from distance 100 to 200 runs from 192 to 128.
      const int64_t R = ((s->thickness_mode | s->opacity_mode) & 1) ? 128 : 64;
      const int64_t E = 256 - (T * R) / J;
      int64_t F = 256 - ((T + len) * R) / J;
      s->stroke_distance = int32_t(std::min<int64_t>(T + len, INT32_MAX));
      if (E <= 0) return;
      // A negative factor would give negative sizes and values at the segment's end.
      if (F < 0) F = 0;
      a = taper_end(s, W, H, p, E);
      b = taper_end(s, W, H, p, F);
    }
  }

  const int32_t shape_kind = kind & ~0x80;
  Rect area;
  if (!freehand && !line && (shape_kind == kShapeRays || shape_kind == kShapeFlood)) {
    area = Rect{0, 0, s->canvas_width, s->canvas_height};
  } else {
    // The larger end counts, so the rectangle also holds the wide part of a tapering segment.
    const int32_t sw = (std::max(a.w, b.w) >> 2) + 1, sh = (std::max(a.h, b.h) >> 2) + 1;
    int64_t x1, x2, y1, y2;
    rect_side(el->x0, el->fx0, el->x1, el->fx1, sw, x1, x2);
    rect_side(el->y0, el->fy0, el->y1, el->fy1, sh, y1, y2);
    x1 = std::max<int64_t>(x1, clip.x1);
    y1 = std::max<int64_t>(y1, clip.y1);
    x2 = std::min<int64_t>(x2, clip.x2);
    y2 = std::min<int64_t>(y2, clip.y2);
    if (x2 <= x1 || y2 <= y1) return;
    area = Rect{int32_t(x1), int32_t(y1), int32_t(x2), int32_t(y2)};
  }

  // Bits 0-4 of the caller's flags are replaced by the pen shape; the higher bits pass through.
  const int32_t pen_flags = (flags & ~31) | (s->pen_shape & 31);
  if (!(flags & kStrokeRectOnly) && s->coverage_mask) {
    if (!freehand && !line) {
      int32_t k = shape_kind;
      if (!(s->fill_inside & 1)) k |= kShapeOutlineOnly;
      if (s->trace_on & 1) k |= kShapeTrace;
      pen_shape_draw(s, k, s->coverage_mask, clip, *el, a.w, a.h, a.w, uint8_t(p), pen_flags);
    } else {
      pen_direction_seed(el, pen_flags);
      // pen_direction_seed leaves the countdown alone when it gets a segment, so it is restarted
      // here for each element.
      pen_kernel_state().dab_countdown = 0;
      if (s->pen_mode == kPenSmudge)
        smudge_stroke(s, *el, clip, a.w, a.h, b.w, b.h, uint8_t(a.v), uint8_t(b.v), pen_flags);
      else
        pen_segment_draw_smooth(s->coverage_mask, clip, *el, s->canvas_width, a.w, a.h, b.w, b.h, uint8_t(a.v),
                                uint8_t(b.v), pen_flags);
    }
  }
  dirty_rect_merge(s, area);
}
