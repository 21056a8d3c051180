// Guide lines over a view's picture: parallelogram outlines, field guide frames and the guide of
// a quadrilateral field.
#include "capture/field_guides.h"

#include "capture/capture_services.h"
#include "paint/picture_window_state.h"
#include "raster/line_drawing.h"
#include "vector/vx_services.h"

namespace {

struct Pen {
  const GuideView* view;
  const GuidePicture* target;
  uint32_t colour;
  // A segment between two points in the view's coordinates (the origin already subtracted).
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t flags) const {
    uint32_t* pixels = target ? target->pixels : view->pixels;
    const int32_t row_length = target ? target->row_length : view->row_length;
    if (!pixels) return;
    const Rect segment{x1, y1, x2, y2};
    raw_draw_line(pixels, &view->clip, &segment, colour, 255, row_length, 0, 0, flags);
  }
  // The four sides of a parallelogram, corner (x, y) in the view's coordinates.
  void quad(int32_t x, int32_t y, int32_t ux, int32_t uy, int32_t vx, int32_t vy, uint32_t flags) const {
    flags |= kLineSkipFirst;
    line(x, y, x + ux, y + uy, flags);
    line(x + ux, y + uy, x + ux + vx, y + uy + vy, flags);
    line(x + ux + vx, y + uy + vy, x + vx, y + vy, flags);
    line(x + vx, y + vy, x, y, flags);
  }
};

struct Vec {
  int32_t x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec part(Vec a, int32_t num, int32_t den) {
  return {int32_t(int64_t(a.x) * num / den), int32_t(int64_t(a.y) * num / den)};
}

// The marks of the guide kinds, drawn over the field whose left, top, right and bottom middles
// are a, b, c and d: e1 runs across the field, e2 down it.
void grid_marks(const Pen& pen, Vec a, Vec b, Vec c, Vec d, int32_t kind, uint32_t flags) {
  const Vec e1 = c - a, e2 = d - b;
  const Vec top_left = a - part(e2, 1, 2);
  const Vec centre = part(a + c, 1, 2);
  const Vec eighth = part(e2, 1, 8);
  auto seg = [&](Vec p, Vec q, uint32_t f) { pen.line(p.x, p.y, q.x, q.y, f); };
  // Every kind: the top mark, from the top middle an eighth of the way down.
  seg(b, b + eighth, flags);
  if (kind == 1 || kind == 3) {
    // The centre cross at the halves and ticks at the thirds of the two sides.
    seg(centre - part(e1, 1, 16), centre + part(e1, 1, 16), flags);
    seg(centre - part(e2, 1, 16), centre + part(e2, 1, 16), flags | kLineSkipFirst);
    for (int32_t k = 1; k <= 2; ++k) {
      const Vec left = top_left + part(e2, k, 3), right = left + e1;
      seg(left, left + part(e1, 1, 16), flags);
      seg(right, right - part(e1, 1, 16), flags);
    }
    if (kind == 3) {
      const Vec inset = top_left + part(e1, 1, 10) + part(e2, 1, 10);
      const Vec u = e1 - part(e1, 1, 5), v = e2 - part(e2, 1, 5);
      pen.quad(inset.x, inset.y, u.x, u.y, v.x, v.y, flags);
    }
  } else if (kind == 2 || kind == 4) {
    // Ticks at the eighths of the top and bottom sides, a sixteenth of the field long.
    for (int32_t k = 1; k < 8; ++k) {
      const Vec top = top_left + part(e1, k, 8), bottom = top + e2;
      seg(top, top + part(e2, 1, 16), flags | kLineSkipFirst);
      seg(bottom, bottom - part(e2, 1, 16), flags | kLineSkipFirst);
    }
    // And a centre mark of a fifth of the field.
    seg(centre - part(e1, 1, 10), centre + part(e1, 1, 10), flags);
    seg(centre - part(e2, 1, 10), centre + part(e2, 1, 10), flags | kLineSkipFirst);
  } else if (kind == 5) {
    // Subdivisions: lines through the quarters of the field in both directions.
    for (int32_t k = 1; k < 4; ++k) {
      const Vec across = top_left + part(e2, k, 4), down = top_left + part(e1, k, 4);
      seg(across, across + e1, flags | kLineSkipFirst);
      seg(down, down + e2, flags | kLineSkipFirst);
    }
  }
  pen.quad(top_left.x, top_left.y, e1.x, e1.y, e2.x, e2.y, flags);
}

// The vector overlay's frame {x, y, width, height}: a rectangle of that many pixels.
void vector_frame(PictureWindowState* window, uint32_t* raster, int32_t, int32_t, const int32_t frame[4],
                  uint32_t colour, int32_t flags) {
  GuideView view = picture_guide_view(window);
  const GuidePicture target{raster, window->view_row_length};
  const int32_t edges[4] = {frame[2] - 1, 0, 0, frame[3] - 1};
  outline_quad_draw(&view, &target, frame[0], frame[1], edges, colour, uint32_t(flags));
}

void capture_grid(PictureWindowState* state, const FbPoint* points, uint32_t colour, int32_t style) {
  GuideView view = picture_guide_view(state);
  field_grid_quad_draw(&view, nullptr, points, colour, style);
}

}  // namespace

void outline_quad_draw(const GuideView* view, const GuidePicture* target, int32_t x, int32_t y,
                       const int32_t edges[4], uint32_t colour, uint32_t flags) {
  const Pen pen{view, target, colour};
  pen.quad(x - view->origin_x, y - view->origin_y, edges[0], edges[1], edges[2], edges[3], flags);
}

void field_guide_draw(const GuideView* view, const GuidePicture* target, const Rect* rect, int32_t px,
                      int32_t py, uint32_t colour, int32_t style) {
  const int32_t d = rect->x2 - rect->x1, f = rect->y2 - rect->y1;
  const int32_t g = px - rect->x1, h = py - rect->y1;
  const int32_t x0 = rect->x1, y0 = rect->y1, x1 = rect->x2, y1 = rect->y2;
  auto frame = [&](int32_t x, int32_t y, int32_t ux, int32_t uy, int32_t vx, int32_t vy) {
    const int32_t edges[4] = {ux, uy, vx, vy};
    outline_quad_draw(view, target, x, y, edges, colour, 0);
  };
  if (style == 1) {
    frame(x0 - d / 6 - g / 20, y0 - f / 6 - h / 20, g / 10, h / 10, d + d / 3, f + f / 3);
    const int32_t mx = d / 28 + g / 28, my = f / 28 + h / 28;
    frame(x0 - mx, y0 - my, g / 14, h / 14, d / 14, f / 14);
    frame(x1 - mx, y1 - my, g / 14, h / 14, d / 14, f / 14);
    return;
  }
  frame(x0 - d / 6 - g / 32, y0 - f / 6 - h / 32, g / 16, h / 16, d + d / 3, f + f / 3);
  const int32_t mx = d / 28 + g / 120, my = f / 28 + h / 120;
  frame(x0 - mx, y0 - my, g / 60, h / 60, d / 14, f / 14);
  frame(x1 - mx, y1 - my, g / 60, h / 60, d / 14, f / 14);
  frame(x0 + d / 2 - (g + d) / 64, y0 + f / 2 - (h + f) / 64, g / 32, h / 32, d / 32, f / 32);
}

FieldGridStyle field_grid_style(int32_t style) {
  if (style < 64 && !(style & 0x20)) return {0, style};
  const uint32_t base = (style & 0x20) ? 4u : 0u;
  const int32_t rest = style & ~0x20;
  if ((style & 0x20) && rest < 63) return {4, rest};
  uint32_t flags = base | (uint32_t(style * 8) & 0xFF);
  if (style >= 128) flags |= 2;
  return {flags, 4};
}

void field_grid_quad_draw(const GuideView* view, const GuidePicture* target, const FbPoint corners[4],
                          uint32_t colour, int32_t style) {
  const FieldGridStyle s = field_grid_style(style);
  const Pen pen{view, target, colour};
  auto at = [&](int i) { return Vec{corners[i].x - view->origin_x, corners[i].y - view->origin_y}; };
  grid_marks(pen, at(0), at(1), at(2), at(3), s.kind, s.flags);
}

GuideView picture_guide_view(const PictureWindowState* state) {
  return GuideView{state->view_raster, state->view_row_length, state->view_clip, 0, 0};
}

void field_guides_install() {
  vx_services()->outline_quad_draw = vector_frame;
  capture_services()->field_grid_quad_draw = capture_grid;
}
