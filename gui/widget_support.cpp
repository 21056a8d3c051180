// Helpers the widget kinds share.
#include "gui/widget_support.h"

#include "gui/rect_ops.h"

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
