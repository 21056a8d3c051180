// Rectangle intersection, union, subtraction, clipped fills and segment clipping.
#include "gui/rect_ops.h"

#include <algorithm>

#include "display/draw_target.h"

// Combines rectangles by taking the min and max of their edges and builds the fills on that:
// rect_fill_clipped intersects a copy first, and rect_fill_around draws the pieces rect_subtract
// leaves. line_clip stands apart and pulls segment ends onto the edges, guided by outcode.
Status rect_intersect(const Rect* a, Rect* b) {
  b->x1 = std::max(a->x1, b->x1);
  b->y1 = std::max(a->y1, b->y1);
  b->x2 = std::min(a->x2, b->x2);
  b->y2 = std::min(a->y2, b->y2);
  return rect_empty(*b) ? STATUS_NONE : STATUS_OK;
}

Status rect_union(const Rect* a, Rect* b) {
  b->x1 = std::min(a->x1, b->x1);
  b->y1 = std::min(a->y1, b->y1);
  b->x2 = std::max(a->x2, b->x2);
  b->y2 = std::max(a->y2, b->y2);
  return rect_empty(*b) ? STATUS_NONE : STATUS_OK;
}

// The bands above and below take the full width of r and the side pieces only the shared rows, so
// pieces around a non-empty hole do not overlap. r {0,0,10,10} with hole {2,3,6,7} gives
// {0,0,10,3}, {0,7,10,10}, {0,3,2,7} and {6,3,10,7}.
int32_t rect_subtract(const Rect* hole, const Rect* r, Rect* out) {
  if (rect_empty(*r)) return 0;
  int32_t top = std::max(r->y1, hole->y1), bottom = std::min(r->y2, hole->y2);
  if (top >= bottom) {
    out[0] = *r;
    return 1;
  }
  int32_t n = 0;
  if (r->y1 < hole->y1) out[n++] = {r->x1, r->y1, r->x2, hole->y1};
  if (r->y2 > hole->y2) out[n++] = {r->x1, hole->y2, r->x2, r->y2};
  // The min here and the max below keep a side piece inside r when the hole lies wholly beside it:
  // r spanning 0..10 and a hole at 20..30 give one piece, 0..10.
  if (r->x1 < hole->x1) out[n++] = {r->x1, top, std::min(r->x2, hole->x1), bottom};
  if (r->x2 > hole->x2) out[n++] = {std::max(r->x1, hole->x2), top, r->x2, bottom};
  return n;
}

void rect_fill_around(const Rect* r, const Rect* hole) {
  Rect parts[4];
  int32_t n = rect_subtract(hole, r, parts);
  for (int32_t i = 0; i < n; ++i) draw_fill_rect(&parts[i]);
}

void rect_fill_clipped(const Rect* clip, const Rect* r) {
  Rect area = *r;
  if (clip && rect_intersect(clip, &area) != STATUS_OK) return;
  if (rect_empty(area)) return;
  draw_fill_rect(&area);
}

namespace {

enum : uint32_t { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

uint32_t outcode(int64_t x, int64_t y, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  uint32_t code = 0;
  if (x < left) code |= kLeft;
  else if (x > right) code |= kRight;
  if (y < top) code |= kTop;
  else if (y > bottom) code |= kBottom;
  return code;
}

}  // namespace

Status line_clip(const Rect* r, int32_t* line) {
  int64_t left = r->x1, top = r->y1, right = int64_t(r->x2) - 1, bottom = int64_t(r->y2) - 1;
  if (left > right || top > bottom) return STATUS_NONE;
  int64_t x0 = line[0], y0 = line[1], x1 = line[2], y1 = line[3];
  uint32_t c0 = outcode(x0, y0, left, top, right, bottom);
  uint32_t c1 = outcode(x1, y1, left, top, right, bottom);
  while (c0 | c1) {
    // Both ends lie beyond the same edge, so no point between them can be inside.
    if (c0 & c1) return STATUS_NONE;
    uint32_t c = c0 ? c0 : c1;
    int64_t x, y;
    // Move the outside end along the segment to the edge it crosses.
    if (c & kTop) {
      y = top;
      // y1 - y0 cannot be 0 here: only one end is above the top, or the shared-bit test would have
      // returned.
      x = x0 + (x1 - x0) * (top - y0) / (y1 - y0);
    } else if (c & kBottom) {
      y = bottom;
      x = x0 + (x1 - x0) * (bottom - y0) / (y1 - y0);
    } else if (c & kLeft) {
      x = left;
      y = y0 + (y1 - y0) * (left - x0) / (x1 - x0);
    } else {
      x = right;
      y = y0 + (y1 - y0) * (right - x0) / (x1 - x0);
    }
    // c equals c0 only when the first end was chosen; otherwise c0 is 0 and c is not.
    if (c == c0) {
      x0 = x;
      y0 = y;
      c0 = outcode(x0, y0, left, top, right, bottom);
    } else {
      x1 = x;
      y1 = y;
      c1 = outcode(x1, y1, left, top, right, bottom);
    }
  }
  line[0] = int32_t(x0);
  line[1] = int32_t(y0);
  line[2] = int32_t(x1);
  line[3] = int32_t(y1);
  return STATUS_OK;
}
