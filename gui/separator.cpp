// The separator kind.
#include "gui/separator.h"

#include <algorithm>
#include <cstring>

#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/theme.h"
#include "gui/widget_support.h"

namespace {

// Paints a rule along the bottom of the rect and the window background above it. The update
// compares the height with the frame, stores the result in GADGET_TOO_SMALL and draws; a draw
// message repaints the clip using the flag already stored, so a new rect needs an update first.
// Without a window or the active flag nothing is painted.
void separator_draw(GadgetRecord* g, const Rect* clip) {
  if (!(g->flags & GADGET_ACTIVE) || !g->window) return;
  Rect area = g->box.rect;
  if (clip) rect_intersect(clip, &area);
  if (rect_empty(area)) return;
  uint32_t line = widget_look(g) | 5;
  DrawStackEntry entry;
  draw_push(&entry, &g->window->target);
  if (g->flags & GADGET_TOO_SMALL) {
    draw_set_colour(line);
    draw_fill_rect(&area);
  } else {
    // The rule is at least one pixel high even when the scaled frame is 0. With a frame of 2 and a
    // rect from y 10 to 20, background covers 10 to 18 and the rule 18 to 20.
    int32_t t = std::max(1, theme_frame_scaled(widget_look(g)));
    Rect above = g->box.rect, below = g->box.rect;
    above.y2 = below.y1 = g->box.rect.y2 - t;
    rect_intersect(&area, &above);
    rect_intersect(&area, &below);
    draw_set_colour(widget_background(g));
    if (!rect_empty(above)) draw_fill_rect(&above);
    draw_set_colour(line);
    if (!rect_empty(below)) draw_fill_rect(&below);
  }
  draw_pop();
}

}  // namespace

GadgetRecord* separator_init(GadgetRecord* g, void* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  uint32_t look = (theme_complexity(0x80) < 3 ? 0x80u : 0x5A0u) | (W & 0x10);
  widget_init(g, value, window, 384, separator_handler, look);
  g->box.min_width = 1;
  // One more than the frame, because the update counts a height equal to the frame as too small.
  g->box.min_height = theme_frame_scaled(look) + 1;
  return g;
}

int separator_update(GadgetRecord* g) {
  if (!(g->flags & GADGET_ACTIVE)) return 0;
  if (widget_height(g) <= theme_frame_scaled(widget_look(g))) g->flags |= GADGET_TOO_SMALL;
  else g->flags &= ~GADGET_TOO_SMALL;
  separator_draw(g, nullptr);
  return 0;
}

int separator_handler(MessageRecord* m, GadgetRecord* g) {
  if (m->code == MSG_DRAW) {
    Rect clip;
    std::memcpy(&clip, m->payload, sizeof clip);
    separator_draw(g, &clip);
  } else if (m->code == MSG_VALUE || m->code == MSG_ACTIVATE) {
    separator_update(g);
  }
  return 0;
}

void separator_release(GadgetRecord* g) { gadget_forget(g); }

void separator_disable(GadgetRecord* g) { g->flags &= ~GADGET_ACTIVE; }
