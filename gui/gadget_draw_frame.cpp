// The common drawing frame of the gadget kinds.
#include "gui/gadget_draw_frame.h"

#include "display/theme_fonts.h"
#include "foundation/text_string.h"
#include "gui/backing_store.h"
#include "gui/rect_ops.h"
#include "gui/theme.h"

namespace {

// Opens the frame: answers false when nothing is to be drawn (the too-small background drawn).
// A gadget its window's layout has given no place (a box of one point, as a hidden pane's
// gadgets have) draws nothing: its text reaching past its box would land at that point, over
// whatever gadget is shown there.
bool draw_frame_open(GadgetRecord* gadget, const Rect* area, const Rect* clip, GadgetDrawFrame* frame) {
  if (!(gadget->flags & GADGET_ACTIVE) || !gadget->window) return false;
  const Rect& box = gadget->box.rect;
  if (box.x1 == box.x2 && box.y1 == box.y2) return false;
  frame->window = gadget->window;
  frame->area = *area;
  if (clip && rect_intersect(clip, &frame->area) != STATUS_OK) return false;
  if (rect_empty(frame->area)) return false;
  if (gadget->flags & GADGET_TOO_SMALL) {
    draw_push(&frame->entry, &gadget->window->target);
    draw_set_colour(gadget->box.colour);
    window_fill_rect(&frame->area, gadget->window);
    draw_pop();
    return false;
  }
  return true;
}

}  // namespace

bool gadget_draw_begin(GadgetRecord* gadget, const Rect* area, const Rect* clip,
                       GadgetDrawFrame* frame) {
  if (!draw_frame_open(gadget, area, clip, frame)) return false;
  Rect r = frame->area;
  frame->window_target = backing_store_for_rect(gadget->window, &frame->entry, &r);
  frame->ox = frame->window_target ? frame->area.x1 : 0;
  frame->oy = frame->window_target ? frame->area.y1 : 0;
  draw_set_colour(gadget->box.colour);
  rect_fill_clipped(nullptr, &r);
  return true;
}

bool gadget_draw_begin_direct(GadgetRecord* gadget, const Rect* area, const Rect* clip,
                              GadgetDrawFrame* frame) {
  if (!draw_frame_open(gadget, area, clip, frame)) return false;
  draw_push(&frame->entry, &gadget->window->target);
  frame->window_target = nullptr;
  frame->ox = frame->oy = 0;
  return true;
}

void gadget_ring_draw(GadgetRecord* gadget, const Rect& inner, const Rect* clip,
                      void (*draw)(const GadgetDrawFrame* frame, void* data), void* data) {
  const Rect& b = gadget->box.rect;
  const Rect strips[4] = {{b.x1, b.y1, b.x2, inner.y1},
                          {b.x1, inner.y2, b.x2, b.y2},
                          {b.x1, inner.y1, inner.x1, inner.y2},
                          {inner.x2, inner.y1, b.x2, inner.y2}};
  for (const Rect& strip : strips) {
    if (rect_empty(strip)) continue;
    GadgetDrawFrame frame;
    if (!gadget_draw_begin(gadget, &strip, clip, &frame)) continue;
    draw(&frame, data);
    gadget_draw_end(&frame);
  }
}

void gadget_draw_end(GadgetDrawFrame* frame) {
  backing_store_show_outside(frame->window_target, &frame->area, frame->area.x1, frame->area.y1,
                             frame->window);
}

void text_draw_engraved(const char* text, int32_t x, int32_t y, uint32_t text_code,
                        uint32_t background) {
  uint32_t length = text_length(text);
  if (theme_complexity(text_code) >= 4) {
    draw_set_colour(theme_code_inactive(text_code));
    draw_text(text, length, x, y);
    return;
  }
  draw_set_colour((text_code & 0x10) | 0x84);
  draw_text(text, length, x, y);
  draw_set_colour(theme_complexity(text_code) <= 0 ? background : (text_code & 0x10) | 0x87);
  draw_text(text, length, x - 1, y - 1);
}
