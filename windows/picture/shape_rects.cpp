// Shape rectangles of the Rectangle and Ellipse drags.
#include "windows/picture/shape_rects.h"

#include <algorithm>
#include <cstdlib>

#include "windows/level/new_picture_dialog.h"
#include "windows/picture/picture_window.h"

namespace {

// Bits tested in modifier_keys. Shift asks for a square, while Control centres the rectangle on
// the pressed point, and both can be held together.
constexpr uint32_t kShiftHeld = 0x1, kControlHeld = 0x4;
// A width share in 65536ths, just under one half, so that the rounding up in shape_rect_constrain
// lands exactly: a height of 100 gives 100 * 32767 / 32769 = 99, and the 1 added there makes it
// 100.
constexpr int64_t kSquareRatio = 32767;

// The picture's width in square pixels: its own width when its pixels are square, else the
// width its height asks for at the field aspect a (width / (width + height) in 1/65536).
int64_t square_width(const PictureWindowState& s) {
  const int64_t w = s.canvas_width, h = s.canvas_height, a = s.picture_aspect;
  // The left side is the aspect this size has with square pixels: 100 x 100 gives 32768 - 1 =
  // 32767. The sum is tested first because it is the divisor.
  if (w + h > 0 && (w * 65537 + h - 1) / (w + h) - 1 == a) return w;
  // An aspect outside 1 to 65535 has no usable width, and 65536 would divide by zero below.
  if (a <= 0 || a >= 65536) return w;
  // For a 320 x 200 canvas with aspect 37449 this gives 200 * 37449 / 28087 = 266.
  return h * a / (65536 - a);
}

}  // namespace

uint32_t shape_rect_from_drag(const PictureWindow* w, Rect* out) {
  const int32_t ax = w->input.last_point.x, ay = w->input.last_point.y;
  const int32_t px = w->input.pointer.x, py = w->input.pointer.y;
  const bool shift = w->modifier_keys & kShiftHeld;
  uint32_t ratio = shift ? kShapeRectSquare | kShapeRectRatio : 0;
  // Shift goes before the dialog's fixed shape, which is asked for only without it.
  if (!shift && new_picture_fixed_shape(const_cast<PictureWindowState*>(&w->state)) != 0) ratio = kShapeRectRatio;
  if (w->modifier_keys & kControlHeld) {
    // From 10 to a pointer at 14 the edges are 6 and 15. The y values are filled in below.
    if (px > ax) *out = {2 * ax - px, 0, px + 1, 0};
    else *out = {px, 0, 2 * ax - px, 0};
    if (py > ay) out->y1 = 2 * ay - py, out->y2 = py + 1;
    else out->y1 = py, out->y2 = 2 * ay - py;
    return ratio | kShapeRectCentred;
  }
  *out = {std::min(ax, px), std::min(ay, py), std::max(ax, px), std::max(ay, py)};
  // A pointer level with the pressed point counts as left of it, so the anchor is then the right
  // edge.
  if (ax >= px) ratio |= kShapeRectAnchorRight;
  if (ay >= py) ratio |= kShapeRectAnchorBottom;
  return ratio;
}

void shape_rect_constrain(const PictureWindow* w, Rect* rect, uint32_t bits) {
  const PictureWindowState& s = w->state;
  const int64_t width = s.canvas_width, o = square_width(s);
  const int64_t r = (bits & kShapeRectSquare)
                        ? kSquareRatio
                        : int64_t(new_picture_fixed_shape(const_cast<PictureWindowState*>(&s)));
  const int64_t sr = 65536 - r;
  // Each of these is a divisor below, so the rectangle stays as dragged when one is not positive.
  if (width <= 0 || o <= 0 || r <= 0 || sr <= 0) return;
  const int64_t dx = int64_t(rect->x2) - rect->x1, dy = int64_t(rect->y2) - rect->y1;
  // The height that the dragged width asks for. A square 100 wide on the 320 canvas with square
  // width 266 gives 100 * 266 / 320 = 83. The longer side is then cut to suit the shorter, so the
  // result never outgrows the drag.
  const int64_t e = std::llabs(dx) * sr / r * o / width;
  if (std::llabs(dy) < e) {
    const int64_t m = width * (std::llabs(dy) * r / sr) / o;
    const int64_t t = m != 0 ? m + 1 : 0;
    // Start of the narrowed span about the old middle: edges 0 and 100 with a height of 50 and
    // square pixels give m = 49, t = 50 and u = 25, hence 25 to 75.
    const int64_t u = (int64_t(rect->x1) + rect->x2 - m - (m != 0 ? 1 : 0)) >> 1;
    if (bits & kShapeRectCentred) {
      // A rectangle that came in with its edges reversed keeps them reversed.
      if (dx < 0) rect->x1 = int32_t(u + t), rect->x2 = int32_t(u);
      else rect->x1 = int32_t(u), rect->x2 = int32_t(u + t);
    } else if (bits & kShapeRectAnchorRight) {
      rect->x1 = int32_t(rect->x2 - t);
    } else {
      rect->x2 = int32_t(rect->x1 + t);
    }
    return;
  }
  const int64_t t = (int64_t(rect->y1) + rect->y2 - e) >> 1;
  if (bits & kShapeRectCentred) {
    if (dy < 0) rect->y1 = int32_t(t + e), rect->y2 = int32_t(t);
    else rect->y1 = int32_t(t), rect->y2 = int32_t(t + e);
  } else if (bits & kShapeRectAnchorBottom) {
    // The bottom edge is the pressed point and stays; the top edge moves.
    rect->y1 = int32_t(rect->y2 - e);
  } else {
    rect->y2 = int32_t(rect->y1 + e);
  }
}

Rect shape_drag_rect(const PictureWindow* w) {
  Rect r{};
  const uint32_t bits = shape_rect_from_drag(w, &r);
  if (bits & kShapeRectRatio) shape_rect_constrain(w, &r, bits);
  return r;
}
