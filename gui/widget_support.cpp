// Helpers the widget kinds share.
#include "gui/widget_support.h"

#include <algorithm>

#include "gui/rect_ops.h"

// Gives the widget kinds their common fill, hit area, initial fields and bar size. Rectangles
// arrive in window coordinates and are shifted into the frame's target before drawing, while hit
// areas are relative to the gadget's own corner.
void widget_fill(const GadgetDrawFrame* frame, const Rect& rect, uint32_t code) {
  if (rect_empty(rect)) return;
  Rect r = widget_shift(frame, rect);
  draw_set_colour(code);
  draw_fill_rect(&r);
}

void widget_hit_whole(GadgetRecord* g) {
  g->hit_x0 = g->hit_y0 = 0;
  g->hit_x1 = widget_width(g);
  g->hit_y1 = widget_height(g);
}

// gadget_init comes first so that the values set here stand. The gadget becomes its own owner, and
// a null window gives background code 0.
void widget_init(GadgetRecord* g, void* value, WindowRecord* window, uint64_t flags,
                 int (*handler)(MessageRecord*, GadgetRecord*), uint32_t look) {
  gadget_init(g);
  g->value = value;
  g->window = window;
  g->owner = g;
  g->handler = handler;
  g->flags = flags;
  g->box.colour = window ? window->style : 0;
  g->box.theme_code = look;
}

void bar_thickness(uint32_t look, uint32_t background, uint32_t end, uint32_t knob,
                   uint32_t shadow_code, int32_t* width, int32_t* height) {
  bool rc = style_is_roundcap(theme_style(look));
  int32_t pw = gui_pixel_width(), ph = gui_pixel_height();
  int32_t w, h;
  if (pw < ph) {
    w = rc ? 600 / ph + 2 : 800 / ph + 6;
    // The minimum leaves room for the frames on both sides: background 2, look 1 and knob 3 need 2
    // * (2 + 3) + 4 = 14.
    int32_t m = rc ? theme_frame(end) + theme_frame(background) + 1
                   : 2 * (theme_frame(background) + std::max(theme_frame(look), theme_frame(knob))) + 4;
    if (w < m) w = m;
    h = gui_scale(w);
    int32_t n = rc ? theme_frame_scaled(end) + theme_frame_scaled(background) + 1
                   : 2 * theme_frame_scaled(background) + 2 * theme_frame_scaled(look) + 4;
    // Raising one direction recomputes the other, which keeps the two in proportion.
    if (h < n) {
      h = n;
      w = gui_unscale(n);
    }
  } else {
    h = rc ? 600 / ph + 2 : 800 / pw + 6;
    int32_t m = rc ? theme_frame_scaled(end) + theme_frame_scaled(background) + 1
                   : 2 * (theme_frame_scaled(background) +
                          std::max(theme_frame_scaled(look), theme_frame_scaled(knob))) + 4;
    if (h < m) h = m;
    w = gui_unscale(h);
    int32_t n = rc ? theme_frame(end) + theme_frame(background) + 1
                   : 2 * theme_frame(background) + 2 * theme_frame(look) + 4;
    if (w < n) {
      w = n;
      h = gui_scale(n);
    }
  }
  // Outline and shadow are added after scaling, as whole pixels.
  if ((theme_style(look) | theme_style(knob)) & STYLE_OUTLINE) {
    w += 2;
    h += 2;
  }
  uint32_t shadow = theme_style(shadow_code);
  if (shadow & STYLE_SHADOW) {
    h += 1;
    if (!style_is_roundcap(shadow)) w += 1;
  }
  *width = w;
  *height = h;
}
