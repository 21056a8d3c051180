// What a framebuffer view draws around and over its picture with the window's drawing
// primitives: the surroundings, clipped lines, rubber-band outlines and ellipses, and markers.
#include <algorithm>

#include "gui/framebuffer_view.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/window_paint.h"

namespace {

// Draws what lies around and on top of a view's picture: the surroundings, rubber-band shapes and
// markers. Erasing goes through view_draw_border, which repaints a clipped area and has the device
// put back the picture's share of it, so overlays and markers vanish when what lies beneath them
// is repainted. Areas to put are gathered in dirty_rect, relative to the picture's corner, and
// stay pending while the device is flagged as not drawn. Marker hit testing changes hover_marker
// before it redraws, because the drawing reads that field to choose a marker's look.
constexpr Rect kEmptyDirty = {9999, 9999, -9999, -9999};

// 32768 x (1 - sin(pi x i / 32)) for i = 0 ... 16.
constexpr uint16_t kEllipse[17] = {32767, 29556, 26375, 23256, 20228, 17321, 14563, 11980, 9598,
                                   7438,  5523,  3870,  2495,  1411,  630,   158,   0};

uint32_t view_code(const FramebufferView* view) { return view->gadget.box.theme_code; }

// Overlays are erased by repainting the picture under them, so a view without a drawn picture of
// sufficient size gets none.
bool overlays_allowed(const FramebufferView* view) {
  return (view->gadget.flags & kViewShown) && !(view->gadget.flags & kViewTooSmall) &&
         !(view->device.flags & (kFbNotDrawn | kFbEmptyArea));
}

// Draws between draw_push and draw_pop on the view's window.
template <typename Body>
void on_window(FramebufferView* view, Body&& body) {
  // Without a window the body is skipped. Bodies are lambdas, so a return inside one leaves just
  // the body and draw_pop still runs.
  if (!view->gadget.window) return;
  DrawStackEntry entry;
  draw_push(&entry, &view->gadget.window->target);
  body();
  draw_pop();
}

// marker_half counts eighths of a pixel and the division drops the remainder: 28 gives 3, so a
// marker at x 50 covers 47 up to, but not including, 54.
Rect marker_box(const FramebufferView* view, const FbPoint& p) {
  const int32_t hx = view->marker_half[0] / 8, hy = view->marker_half[1] / 8;
  return {p.x - hx, p.y - hy, p.x + hx + 1, p.y + hy + 1};
}

// Cuts the segment to the clip by x, then by y; false when nothing is left.
bool segment_clip(const Rect& clip, int32_t s[4]) {
  // Order by x.
  if (s[0] > s[2]) std::swap(s[0], s[2]), std::swap(s[1], s[3]);
  if (s[0] >= clip.x2 || s[2] < clip.x1) return false;
  // With a non-empty clip, the rejection tests leave the far point on the inner side of the edge,
  // so the divisor is not zero. The product is taken in 64 bits so that it cannot overflow.
  // Cutting (-10, 0)-(10, 20) at x = 0 gives y = 20 - 20 * 10 / 20 = 10.
  auto cut = [](int32_t& near_a, int32_t& near_b, int32_t far_a, int32_t far_b, int32_t edge) {
    // Moves the near point along the segment to a = edge.
    near_b = far_b - int32_t(int64_t(far_b - near_b) * (far_a - edge) / (far_a - near_a));
    near_a = edge;
  };
  if (s[0] < clip.x1) cut(s[0], s[1], s[2], s[3], clip.x1);
  // x2 is exclusive, so the last column that may be drawn is x2 - 1.
  if (s[2] >= clip.x2) cut(s[2], s[3], s[0], s[1], clip.x2 - 1);
  // The y test must use the segment as shortened by x: a diagonal may cross the clip's rows only
  // where it is outside its columns.
  if (s[1] > s[3]) std::swap(s[0], s[2]), std::swap(s[1], s[3]);
  if (s[1] >= clip.y2 || s[3] < clip.y1) return false;
  if (s[1] < clip.y1) cut(s[1], s[0], s[3], s[2], clip.y1);
  if (s[3] >= clip.y2) cut(s[3], s[2], s[1], s[0], clip.y2 - 1);
  return true;
}

void clipped_line(const Rect& clip, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t s[4] = {x1, y1, x2, y2};
  if (segment_clip(clip, s)) draw_line_twin(s[0], s[1], s[2], s[3]);
}

void ellipse_draw(const Rect& shape, const Rect& clip) {
  const int32_t x1 = shape.x1, y1 = shape.y1, x2 = shape.x2, y2 = shape.y2;
  const int64_t w = x2 - x1, h = y2 - y1;
  // A shape without width or height collapses to a single line.
  if (w == 0 || h == 0) {
    clipped_line(clip, x1, y1, x2, y2);
    return;
  }
  const int64_t m = std::max(w, h);
  // Larger shapes get more chords: a step of 1 gives 16 per quarter above 80 pixels, a step of 8
  // gives 2 per quarter up to 20.
  const int32_t s = m > 80 ? 1 : m > 40 ? 2 : m > 20 ? 4 : 8;
  // The table reaches about half of 65536, so the shift yields a distance from the side towards
  // the middle: for w = 100, kx(0) is 49 and kx(16) is 0.
  auto kx = [&](int i) { return int32_t((kEllipse[i] * w) >> 16); };
  auto ky = [&](int i) { return int32_t((kEllipse[i] * h) >> 16); };
  int32_t px = x1, py = (y1 + y2) / 2;
  auto to = [&](int32_t x, int32_t y) {
    clipped_line(clip, px, py, x, y);
    px = x;
    py = y;
  };
  // The pen starts at the middle of the left side and runs over the top, the right and the bottom
  // back to its start. This quarter skips i = 0 because the pen is already there.
  for (int i = s; i < 16; i += s) to(x1 + kx(16 - i), y1 + ky(i));
  for (int i = 0; i < 16; i += s) to(x2 - kx(i), y1 + ky(16 - i));
  for (int i = 0; i < 16; i += s) to(x2 - kx(16 - i), y2 - ky(i));
  for (int i = 0; i < 16; i += s) to(x1 + kx(i), y2 - ky(16 - i));
  to(x1, (y1 + y2) / 2);
}

void dirty_put(FramebufferView* view, const Rect& p) {
  FramebufferDevice& d = view->device;
  // The offset added here is subtracted again in output_origin, so their sum is a window position:
  // dirty x 10, offset 3 and picture x 100 give 13 + 97 = 110.
  d.update_rect = {view->dirty_rect.x1 + view->output_offset.x,
                   view->dirty_rect.y1 + view->output_offset.y,
                   view->dirty_rect.x2 + view->output_offset.x,
                   view->dirty_rect.y2 + view->output_offset.y};
  d.output_origin = {p.x1 - view->output_offset.x, p.y1 - view->output_offset.y};
  d.head.control(d.head.target, kFbPut, 0);
  view->dirty_rect = kEmptyDirty;
  d.flags &= ~kFbDirty;
}

}  // namespace

// A null clip repaints the whole gadget; a clip that misses the gadget returns before any flag
// changes.
void view_draw_border(FramebufferView* view, const Rect* clip) {
  if (!(view->gadget.flags & kViewShown) || !view->gadget.window) return;
  FramebufferDevice& d = view->device;
  const Rect& G = view->gadget.box.rect;
  Rect g = G;
  Rect p = view_picture_rect(view);
  if (clip) {
    if (rect_intersect(clip, &g) != STATUS_OK) return;
    Rect cut = p;
    if (rect_intersect(clip, &cut) != STATUS_OK) {
      // The picture lies outside the clip: an empty rectangle at the clip's edge.
      const int32_t x = p.x2 <= clip->x1 ? clip->x1 : clip->x2;
      const int32_t y = p.y2 <= clip->y1 ? clip->y1 : clip->y2;
      p = {x, y, x, y};
    }
  }
  d.flags &= ~kFbRedrawAll;
  const uint32_t c = view_code(view);
  on_window(view, [&] {
    // With no picture to leave free, the surroundings' colour covers the whole clipped gadget.
    if ((view->gadget.flags & kViewTooSmall) || !(d.flags & kFbOpenedWindowed)) {
      draw_set_colour(c);
      draw_fill_rect(&g);
      return;
    }
    Rect picture = p;
    if (clip) rect_intersect(clip, &picture);
    if (!(d.flags & kFbThemedFrame)) {
      draw_set_colour(c);
      rect_fill_around(&g, &picture);
    } else {
      // The frame gets the full gadget and picture rectangles, with the clip passed separately.
      theme_frame_draw(&G, &p, clip ? &g : nullptr, nullptr, c, view->gadget.window->style);
    }
    if (rect_empty(picture)) return;
    if (d.flags & kFbEmptyArea) {
      draw_set_colour((d.flags & kFbFillVariant) ? c : c + 1);
      draw_fill_rect(&picture);
      return;
    }
    const Rect whole = view_picture_rect(view);
    Rect relative = {picture.x1 - whole.x1, picture.y1 - whole.y1, picture.x2 - whole.x1,
                     picture.y2 - whole.y1};
    // The area joins whatever is still pending. If the device is flagged as not drawn, it stays in
    // dirty_rect with kFbDirty set, for a later put.
    rect_union(&relative, &view->dirty_rect);
    d.flags |= kFbDirty;
    if (!(d.flags & kFbNotDrawn)) dirty_put(view, whole);
  });
}

void view_draw_clipped_line(FramebufferView*, const Rect* clip, const Rect* segment) {
  clipped_line(*clip, segment->x1, segment->y1, segment->x2, segment->y2);
}

// Mode 0 draws a two-coloured double line and mode 1 a single line in c | 1. Any other mode keeps
// the colour already set, so the caller must have chosen it.
void view_draw_lines(FramebufferView* view, const Rect* clip, const Rect* segment, int32_t mode) {
  const uint32_t c = view_code(view);
  if (mode == 1) draw_set_colour(c | 1);
  if (mode == 0) draw_set_colour(c);
  view_draw_clipped_line(view, clip, segment);
  if (mode != 0) return;
  Rect shifted = *segment;
  const int32_t dx = std::abs(segment->x2 - segment->x1), dy = std::abs(segment->y2 - segment->y1);
  // The second line moves across the main direction so that it lies beside the first: (0, 0)-(10,
  // 3) is mostly horizontal and moves down by one.
  if (dy >= dx) {
    ++shifted.x1, ++shifted.x2;
  } else {
    ++shifted.y1, ++shifted.y2;
  }
  draw_set_colour(c | 1);
  view_draw_clipped_line(view, clip, &shifted);
}

Status view_draw_line_overlay(FramebufferView* view, const Rect* segment) {
  if (!overlays_allowed(view)) return STATUS_OK;
  const Rect p = view_picture_rect(view);
  on_window(view, [&] { view_draw_lines(view, &p, segment, 0); });
  return STATUS_OK;
}

void view_draw_double_rect(uint32_t colour, const Rect* r) {
  const int32_t l = r->x1, t = r->y1, rr = r->x2, b = r->y2;
  if (rr - 1 < l || b - 1 < t) return;
  draw_set_colour(colour);
  if (rr - l == 1) {
    draw_line(l, t, l, b - 1);
    return;
  }
  if (b - t == 1) {
    draw_line(l, t, rr - 1, t);
    return;
  }
  // Each side leaves one corner to its neighbour, so no pixel is drawn twice: a 5 x 5 rectangle
  // takes four runs of 4 pixels.
  draw_line(l, t, rr - 2, t);
  draw_line(l + 1, b - 1, rr - 1, b - 1);
  draw_line(l, t + 1, l, b - 1);
  draw_line(rr - 1, t, rr - 1, b - 2);
  // The inner ring needs at least 4 pixels in both directions.
  if (l + 1 < rr - 2 && t + 1 < b - 2) {
    draw_set_colour(colour | 1);
    draw_line(l + 1, t + 1, rr - 3, t + 1);
    draw_line(l + 2, b - 2, rr - 2, b - 2);
    draw_line(l + 1, t + 2, l + 1, b - 2);
    draw_line(rr - 2, t + 1, rr - 2, b - 3);
  }
}

// shown carries the clipped bounds of the last overlay from call to call, and the old outline is
// erased by repainting that area. Bit 0x2 skips the erasing and the comparison; bit 0x1 selects an
// ellipse instead of a rectangle.
Status view_draw_overlay(FramebufferView* view, Rect* shown, const Rect* new_rect,
                         const Rect* inner, uint32_t flags) {
  if (!overlays_allowed(view)) return STATUS_OK;
  const Rect p = view_picture_rect(view);
  Rect n = new_rect ? *new_rect : Rect{0, 0, 0, 0};
  const bool none = !new_rect || rect_intersect(&p, &n) != STATUS_OK;
  if (none) {
    if (!rect_empty(*shown) && !(flags & 0x2)) view_draw_border(view, shown);
    return STATUS_OK;
  }
  if (!(flags & 0x2)) {
    // An ellipse is excluded because its clipped bounds can stay equal while its shape changes:
    // with the picture ending at x 100, right edges of 120 and 140 both clip to 100.
    if (!(flags & 0x1) && shown->x1 == n.x1 && shown->y1 == n.y1 && shown->x2 == n.x2 &&
        shown->y2 == n.y2)
      return STATUS_OK;
    if (!rect_empty(*shown)) view_draw_border(view, shown);
  }
  *shown = n;
  const uint32_t c = view_code(view);
  on_window(view, [&] {
    Rect shape = *new_rect;
    if (inner) {
      view_draw_double_rect(c, &n);
      shape = *inner;
      Rect cut = shape;
      if (rect_intersect(&p, &cut) != STATUS_OK) return;
    }
    if (!(flags & 0x1)) {
      Rect cut = shape;
      if (rect_intersect(&p, &cut) == STATUS_OK) view_draw_double_rect(c, &cut);
      return;
    }
    if (shape.x1 > shape.x2 || shape.y1 > shape.y2) return;
    draw_set_colour(c);
    // The ellipse keeps its unclipped shape, so its curve stays true at the picture's edge; n only
    // limits what is drawn.
    ellipse_draw(shape, n);
    // The second ellipse lies one pixel further in, on each axis only where some extent remains:
    // 10 to 13 becomes 11 to 12, while 10 to 12 stays.
    if (shape.x1 + 2 < shape.x2) ++shape.x1, --shape.x2;
    if (shape.y1 + 2 < shape.y2) ++shape.y1, --shape.y2;
    draw_set_colour(c | 1);
    ellipse_draw(shape, n);
  });
  return STATUS_OK;
}

// Zero means hovered, so view_draw_markers can pass hover_marker - i; a hover_marker of -1 matches
// no index.
void view_draw_frame(FramebufferView* view, const Rect* r, int32_t not_hovered) {
  const uint32_t q = view->marker_code;
  if (theme_complexity(q) < 2) {
    view_draw_double_rect(view_code(view), r);
    return;
  }
  const int32_t fx = theme_frame(q), fy = theme_frame_scaled(q);
  const Rect inner = {r->x1 + fx, r->y1 + fy, r->x2 - fx, r->y2 - fy};
  if (inner.x1 > inner.x2 || inner.y1 > inner.y2) return;
  const bool hovered = not_hovered == 0;
  const uint32_t fill = hovered ? q | 8 : q;
  const uint32_t style_code = hovered && (view->gadget.flags & kViewDragging) ? q | 8 : fill;
  const uint32_t s = theme_style(style_code);
  box_fill_framed(r, &inner, s == 0 ? fill | 3 : fill, s & ~0x10u, q);
}

// An index from 0 up draws one marker, a negative one draws them all. -2 also skips repainting the
// clip, for a caller that has done so already.
void view_draw_markers(FramebufferView* view, const Rect* clip, int32_t index) {
  if (view->device.flags & (kFbNotDrawn | kFbEmptyArea)) return;
  if (!view->markers) {
    if (index < 0 && view->marker_draw) view->marker_draw(view, clip);
    return;
  }
  if (clip && index != -2) view_draw_border(view, clip);
  if (index < 0 && view->marker_draw) view->marker_draw(view, clip);
  if (index >= view->marker_count) return;
  const Rect p = view_picture_rect(view);
  on_window(view, [&] {
    const int32_t first = index < 0 ? 0 : index, last = index < 0 ? view->marker_count : index + 1;
    for (int32_t i = first; i < last; ++i) {
      Rect box = marker_box(view, view->markers[i]);
      if (rect_intersect(&p, &box) == STATUS_OK) view_draw_frame(view, &box, view->hover_marker - i);
    }
  });
}

Status view_marker_hit(FramebufferView* view, int32_t x, int32_t y, bool press) {
  const int32_t old = view->hover_marker;
  view->hover_marker = -1;
  if (!view->markers) return STATUS_OK;
  const int32_t hx = view->marker_half[0] / 8, hy = view->marker_half[1] / 8;
  auto hit = [&](const FbPoint& m) {
    return x - hx <= m.x && m.x <= x + hx && y - hy <= m.y && m.y <= y + hy;
  };
  const int32_t selected = view->selected_marker;
  if (selected >= 0 && selected < view->marker_count && hit(view->markers[selected])) {
    view->hover_marker = selected;
  } else {
    // The scan does not stop at the first hit: among overlapping markers the last wins, which is
    // also the one drawn on top.
    for (int32_t i = 0; i < view->marker_count; ++i)
      if (hit(view->markers[i])) {
        view->hover_marker = i;
        view->grab_offset = {view->markers[i].x - x, view->markers[i].y - y};
      }
  }
  const int32_t now = view->hover_marker;
  const Status answer = now >= 0 ? STATUS_NONE : STATUS_OK;
  if (now != old) {
    // hover_marker already holds the new index, so the old marker is redrawn in its plain look.
    // The range check covers a marker count that has shrunk since.
    if (old >= 0 && old < view->marker_count) {
      Rect box = marker_box(view, view->markers[old]);
      view_draw_markers(view, &box, old);
    }
    if (now >= 0) view_draw_markers(view, nullptr, now);
    return answer;
  }
  if (press && now >= 0) view_draw_markers(view, nullptr, now);
  return answer;
}

// points must hold marker_count entries. STATUS_NONE reports that something moved; with STATUS_OK,
// out is left untouched.
Status view_markers_set(FramebufferView* view, const FbPoint* points, Rect* out) {
  Rect moved = {0, 0, 0, 0};
  bool any = false;
  for (int32_t i = 0; i < view->marker_count; ++i) {
    const FbPoint was = view->markers[i], now = points[i];
    if (was.x == now.x && was.y == now.y) continue;
    const Rect span = {std::min(was.x, now.x), std::min(was.y, now.y), std::max(was.x, now.x),
                       std::max(was.y, now.y)};
    if (!any) {
      moved = span;
      any = true;
    } else {
      moved = {std::min(moved.x1, span.x1), std::min(moved.y1, span.y1),
               std::max(moved.x2, span.x2), std::max(moved.y2, span.y2)};
    }
    view->markers[i] = now;
  }
  if (!any) return STATUS_OK;
  // The area covers the old and new boxes: with a half size of 3 pixels, a move from (10, 10) to
  // (14, 8) gives {7, 5, 18, 14}.
  if (out) {
    const int32_t hx = view->marker_half[0] / 8, hy = view->marker_half[1] / 8;
    *out = {moved.x1 - hx, moved.y1 - hy, moved.x2 + hx + 1, moved.y2 + hy + 1};
  }
  return STATUS_NONE;
}
