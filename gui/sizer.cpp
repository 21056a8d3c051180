// The sizer kind: limits, cursor shape, drag with rubber band or live moves, and drawing.
#include "gui/sizer.h"

#include <algorithm>
#include <cstring>

#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"

namespace {

// Lets the user drag a handle within limits and tells the owner where its corner should go. A grab
// stores the pointer's offset in the handle, and each motion turns the pointer position into a
// clamped corner in the value. From complexity 2 that move is announced at once; below it an
// overlay band follows the pointer and the announcement waits for the release. The handler never
// changes the gadget's rect itself, so moving the handle is left to whoever acts on the notice or
// moved_fn, which starts as a function that does nothing and can be called untested.
void moved_nothing(SizerGadget*) {}

SizerValue* value_of(SizerGadget* s) { return static_cast<SizerValue*>(s->gadget.value); }
bool pressed(const SizerGadget* s) { return s->gadget.flags & GADGET_GRAB; }
uint32_t complexity(const SizerGadget* s) { return theme_complexity(widget_look(&s->gadget)); }

void fill_points(const DrawPoint* points, int32_t n, uint32_t code) {
  draw_set_colour(code);
  draw_fill_polygon(points, n);
}

// The corner grip: ribs parallel to the hypotenuse of the bottom-right triangle.
void draw_grip(const Rect& r, uint32_t c, uint32_t style, int32_t f, int32_t fv) {
  int32_t w = r.x2 - r.x1 - 1, h = r.y2 - r.y1 - 1;
  if (w <= 0 || h <= 0) return;
  // Shortens the longer leg so that both legs match once display scaling is counted. Where scaling
  // changes nothing, a 20 by 12 area gives legs of 12 and 12.
  if (gui_scale(w) < h) h = gui_scale(w);
  else w = std::min(w, gui_unscale(h));
  int32_t cx = r.x2 - 1, cy = r.y2 - 1;  // the corner
  if ((style & STYLE_BASE_MASK) == 0) {
    DrawPoint tri[3] = {{cx, cy - h}, {cx, cy}, {cx - w, cy}};
    fill_points(tri, 3, c);
    return;
  }
  // Rib k stands at fraction k/3 of the way from the hypotenuse to the corner.
  int ribs[3] = {0, 2, 1};
  // The order 0, 2, 1 makes the middle rib the one dropped in a small grip. At 12 by 12 the legs
  // are 12, 4 and 8; at 11 by 11 they are just 11 and 4.
  int count = (w > 11 && h > 11) ? 3 : 2;
  uint32_t light = theme_role(c, 5), dark = theme_role(c, 7);
  for (int i = 0; i < count; ++i) {
    int32_t rw = w - w * ribs[i] / 3, rh = h - h * ribs[i] / 3;
    if (rw <= 0 || rh <= 0) continue;
    if (f > 1 && fv > 1) {
      DrawPoint band[4] = {{cx - rw, cy}, {cx, cy - rh}, {cx, cy - rh + fv}, {cx - rw + f, cy}};
      fill_points(band, 4, c);
    } else {
      draw_set_colour(c);
      draw_line(cx - rw, cy, cx, cy - rh);
    }
    draw_set_colour(light);
    draw_line(cx - rw, cy - 1, cx - 1, cy - rh);
    draw_set_colour(dark);
    draw_line(cx - rw, cy, cx, cy);
    draw_line(cx, cy - rh, cx, cy);
    if (style & (STYLE_OUTLINE | STYLE_SHADOW)) draw_line(cx - rw + 1, cy, cx, cy - rh + 1);
  }
}

void sizer_draw(SizerGadget* s, const Rect* clip) {
  GadgetRecord* g = &s->gadget;
  if (!(g->flags & GADGET_ACTIVE) || !g->window) return;
  Rect area = g->box.rect;
  if (clip) rect_intersect(clip, &area);
  if (rect_empty(area)) return;
  DrawStackEntry entry;
  draw_push(&entry, &g->window->target);
  uint32_t bg = widget_background(g);
  if (g->flags & GADGET_TOO_SMALL) {
    draw_set_colour(bg);
    draw_fill_rect(&area);
    draw_pop();
    return;
  }
  uint32_t look = widget_look(g);
  uint32_t c = look;
  // The pressed look wins over hover, and hover shows only from complexity 2.
  if (complexity(s) < 2) {
    if (pressed(s)) c = theme_code_on(look) | 8;
  } else if (pressed(s)) {
    c = theme_code_on(look) | 8;
  } else if (g->flags & GADGET_HOVER) {
    c = look | 8;
  }
  int32_t f = theme_frame(c), fv = theme_frame_scaled(c);
  uint32_t style = theme_style(c);
  // A sizer without a value is drawn as a framed box. Look 0 also ends there below complexity 2,
  // where no grip is drawn.
  int32_t kind = value_of(s) ? value_of(s)->look : 1;
  const Rect& r = g->box.rect;
  if (kind == 0 && complexity(s) >= 2) {
    draw_set_colour(bg);
    draw_fill_rect(&r);
    draw_grip(r, c, style, f, fv);
  } else if (kind == 2) {
    draw_set_colour(c);
    draw_fill_rect(&r);
  } else {
    // Base styles 4 and 5 consist of two nested bands, so they need twice the thickness. Outline
    // and shadow then take one pixel each: a frame of 2 in style 4 with an outline insets the
    // interior by 5.
    if ((style & STYLE_BASE_MASK) == 4 || (style & STYLE_BASE_MASK) == 5) {
      f *= 2;
      fv *= 2;
    }
    int32_t grow = ((style & STYLE_OUTLINE) ? 1 : 0) + ((style & STYLE_SHADOW) ? 1 : 0);
    Rect inner = {r.x1 + f + grow, r.y1 + fv + grow, r.x2 - f - grow, r.y2 - fv - grow};
    if (rect_empty(inner)) inner = {r.x1, r.y1, r.x1, r.y1};
    box_fill_framed(&r, &inner, c, style, bg);
  }
  draw_pop();
}

void draw_and_refresh(SizerGadget* s) {
  sizer_draw(s, nullptr);
  if (s->gadget.window) window_overlay_refresh(s->gadget.window, &s->gadget.box.rect);
}

void notice_and_move(SizerGadget* s, MessageRecord* m) {
  // Both receivers may read the new position, so the value must be stored before this is called.
  change_notice(m, &s->gadget);
  s->moved_fn(s);
}

}  // namespace

void sizer_band_draw(const Rect* rect, uint32_t look, uint32_t background) {
  if (theme_complexity(look) == 0) {
    draw_set_colour(look | 3);
    draw_fill_rect(rect);
    return;
  }
  uint32_t code = look | 8;
  Rect inner = {rect->x1 + theme_frame(code), rect->y1 + theme_frame_scaled(code),
                rect->x2 - theme_frame(code), rect->y2 - theme_frame_scaled(code)};
  if (rect_empty(inner)) inner = {rect->x1, rect->y1, rect->x1, rect->y1};
  // Bit 0x20 stops the frame code from painting background into the gaps beside the shadow, as the
  // band lies over other window content.
  box_fill_framed(rect, &inner, code, theme_style(code) | 0x20, background);
}

int sizer_band_paint(WindowRecord* window) {
  auto* s = static_cast<SizerGadget*>(window->overlay_data);
  if (!s || !(window->flags & WINDOW_OVERLAY)) return 0;
  DrawStackEntry entry;
  draw_push(&entry, &window->target);
  sizer_band_draw(&window->overlay_rect, widget_look(&s->gadget), widget_background(&s->gadget));
  draw_pop();
  return 0;
}

SizerGadget* sizer_init(SizerGadget* s, SizerValue* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  widget_init(&s->gadget, value, window, 386, sizer_handler, (W & 0x10) | 0x520);
  s->moved_fn = moved_nothing;
  // Equal limits pin the position: until the owner sets them, any drag asks for corner 0, 0.
  s->min_x = s->min_y = s->max_x = s->max_y = 0;
  s->grab_dx = s->grab_dy = 0;
  return s;
}

int sizer_update(SizerGadget* s) {
  GadgetRecord* g = &s->gadget;
  if (!(g->flags & GADGET_ACTIVE)) return 0;
  widget_hit_whole(g);
  int32_t f = theme_frame(widget_look(g)), fv = theme_frame_scaled(widget_look(g));
  int32_t kind = value_of(s) ? value_of(s)->look : 1;
  // With a frame of 1 the smallest widths are 8 for look 0, 2 for look 2 and 6 for the rest.
  // Anything smaller is painted as plain background.
  int32_t nw = kind == 0 ? 4 * f + 4 : kind == 2 ? 2 : 4 * f + 2;
  int32_t nh = kind == 0 ? 4 * fv + 4 : kind == 2 ? 2 : 4 * fv + 2;
  if (widget_width(g) < nw || widget_height(g) < nh) g->flags |= GADGET_TOO_SMALL;
  else g->flags &= ~GADGET_TOO_SMALL;
  // Shape 7 is used when x cannot move, even if y cannot either; 5 when both ranges are open; 6
  // when only x is.
  g->cursor = s->min_x >= s->max_x ? 7 : (s->min_y < s->max_y ? 5 : 6);
  sizer_draw(s, nullptr);
  return 0;
}

int sizer_handler(MessageRecord* m, GadgetRecord* gadget) {
  auto* s = static_cast<SizerGadget*>(gadget->owner);
  WindowRecord* window = gadget->window;
  SizerValue* v = value_of(s);
  uint32_t code = m->code;
  m->code = 0;
  const Rect& r = gadget->box.rect;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      sizer_draw(s, &clip);
      break;
    }
    case MSG_GRAB:
      // The same message reports the start and the end of a grab, and the grab flag tells which.
      // Starting one needs a value, since its position is reset to the present corner.
      if (pressed(s)) {
        s->grab_dx = m->x - r.x1;
        s->grab_dy = m->y - r.y1;
        v->x = r.x1;
        v->y = r.y1;
        if (complexity(s) >= 2) {
          draw_and_refresh(s);
        } else if (window) {
          window->flags &= ~(WINDOW_OVERLAY_RECT | WINDOW_OVERLAY_SELF);
          // Painter and data are in place before the overlay is set, because sizer_band_paint
          // finds its sizer through overlay_data.
          window->overlay_painter = sizer_band_paint;
          window->overlay_data = s;
          window_overlay_set(window, &r);
        }
      } else if (complexity(s) >= 2) {
        draw_and_refresh(s);
      } else {
        // The band is taken down before the owner is told, so it is gone when the layout moves.
        // The rect still holds the corner from the start of the drag, so a handle brought back to
        // it sends no notice.
        if (window) window_overlay_remove(window);
        if (v->x != r.x1 || v->y != r.y1) notice_and_move(s, m);
        draw_and_refresh(s);
      }
      break;
    case MSG_MOTION: {
      if (!pressed(s)) break;
      // std::clamp needs a low bound no greater than the high one; the inner max ensures it, and
      // reversed limits yield min_x. Grabbed at 103 on a handle at 100, a pointer at 150 asks for
      // 147, or 140 if that is max_x.
      int32_t x = std::clamp(m->x - s->grab_dx, s->min_x, std::max(s->min_x, s->max_x));
      int32_t y = std::clamp(m->y - s->grab_dy, s->min_y, std::max(s->min_y, s->max_y));
      if (x == v->x && y == v->y) break;
      v->x = x;
      v->y = y;
      if (complexity(s) < 2) {
        Rect band = {x, y, x + widget_width(gadget), y + widget_height(gadget)};
        if (window) window_overlay_set(window, &band);
        draw_and_refresh(s);
      } else {
        notice_and_move(s, m);
      }
      break;
    }
    case MSG_HOVER:
      if (complexity(s) >= 2) draw_and_refresh(s);
      break;
    case MSG_VALUE:
    case MSG_ACTIVATE:
      sizer_update(s);
      break;
    default:
      break;
  }
  return 0;
}

void sizer_release(SizerGadget* s) { gadget_forget(&s->gadget); }

void sizer_disable(SizerGadget* s) { s->gadget.flags &= ~GADGET_ACTIVE; }
