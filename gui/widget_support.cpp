// The pixel aspect, change notices, repeat timing and off-screen paint of the widget kinds.
#include "gui/widget_support.h"

#include "display/display_state.h"
#include "gui/backing_store.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"

namespace {
int32_t g_pixel_width = 0, g_pixel_height = 0;

void aspect(int32_t* pw, int32_t* ph) {
  if (g_pixel_width <= 0 || g_pixel_height <= 0) {
    DisplayGeometry geometry{};
    display_geometry_get(&geometry);
    g_pixel_width = geometry.pixel_width > 0 ? geometry.pixel_width : 256;
    g_pixel_height = geometry.pixel_height > 0 ? geometry.pixel_height : 256;
  }
  *pw = g_pixel_width;
  *ph = g_pixel_height;
}
}  // namespace

void widget_aspect_set(int32_t pixel_width, int32_t pixel_height) {
  g_pixel_width = pixel_width;
  g_pixel_height = pixel_height;
}

int32_t widget_pixel_width() {
  int32_t pw, ph;
  aspect(&pw, &ph);
  return pw;
}

int32_t widget_pixel_height() {
  int32_t pw, ph;
  aspect(&pw, &ph);
  return ph;
}

int32_t widget_scale(int32_t n) {
  int32_t pw, ph;
  aspect(&pw, &ph);
  return int32_t((int64_t(n) * pw + ph / 2) / ph);
}

int32_t widget_unscale(int32_t n) {
  int32_t pw, ph;
  aspect(&pw, &ph);
  return int32_t((int64_t(n) * ph + pw / 2) / pw);
}

void widget_change_notice(MessageRecord* message, GadgetRecord* gadget) {
  message->code = WIDGET_CHANGE_NOTICE;
  uint32_t word = gadget->value ? *static_cast<const uint32_t*>(gadget->value) : 0;
  payload_put_u32(message, word, 0);
  payload_put_pointer(message, gadget->value, 8);
  message->flags &= ~MF_NO_WINDOW;
}

void widget_timer_restart(TimerRecord* timer, GadgetRecord* gadget) {
  timer_stop(timer);
  timer_init(timer, timer->window, gadget, 2048);
  timer->countdown = 5;
  timer->offset = 1;
  timer_start(timer);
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

Rect widget_shift(const WidgetPaint* paint, const Rect& r) {
  return {r.x1 + paint->dx, r.y1 + paint->dy, r.x2 + paint->dx, r.y2 + paint->dy};
}

void widget_fill(const WidgetPaint* paint, const Rect& rect, uint32_t code) {
  if (rect_empty(rect)) return;
  Rect r = widget_shift(paint, rect);
  draw_set_colour(code);
  draw_fill_rect(&r);
}

int widget_paint_begin(WidgetPaint* paint, GadgetRecord* gadget, const Rect* clip) {
  if (!(gadget->flags & GADGET_ACTIVE) || !gadget->window) return 0;
  paint->area = gadget->box.rect;
  if (clip) rect_intersect(clip, &paint->area);
  if (rect_empty(paint->area)) return 0;
  WindowRecord* window = gadget->window;
  if (gadget->flags & GADGET_TOO_SMALL) {
    DrawStackEntry entry;
    draw_push(&entry, &window->target);
    draw_set_colour(widget_background(gadget));
    window_fill_rect(&paint->area, window);
    draw_pop();
    return 0;
  }
  paint->buffer = paint->area;
  paint->window_target = backing_store_for_rect(window, &paint->entry, &paint->buffer);
  paint->dx = paint->buffer.x1 - paint->area.x1;
  paint->dy = paint->buffer.y1 - paint->area.y1;
  widget_fill(paint, paint->area, widget_background(gadget));
  return 1;
}

void widget_paint_end(WidgetPaint* paint, GadgetRecord* gadget) {
  backing_store_show_outside(paint->window_target, &paint->area, paint->area.x1, paint->area.y1,
                             gadget->window);
}
