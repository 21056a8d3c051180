// Small helpers the widget kinds of this folder share on top of the gadget core: filling a rect
// given in window coordinates inside a drawing frame, the whole-rect hit area, and the common
// start of a kind's init.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/gadget_value.h"
#include "gui/theme.h"

// The rect moved from window coordinates into the frame's drawing target.
inline Rect widget_shift(const GadgetDrawFrame* frame, const Rect& r) {
  return {r.x1 - frame->ox, r.y1 - frame->oy, r.x2 - frame->ox, r.y2 - frame->oy};
}
// Fills a rect given in window coordinates with the colour of code (nothing when empty).
void widget_fill(const GadgetDrawFrame* frame, const Rect& rect, uint32_t code);
// Draws the whole gadget within its drawing frame (the kind's draw for its rect).
inline bool widget_draw_begin(GadgetRecord* g, const Rect* clip, GadgetDrawFrame* frame) {
  return gadget_draw_begin(g, &g->box.rect, clip, frame);
}

// Background and look codes kept in the gadget's box.
inline uint32_t widget_background(const GadgetRecord* g) { return g->box.colour; }
inline uint32_t widget_look(const GadgetRecord* g) { return g->box.theme_code; }
inline int32_t widget_width(const GadgetRecord* g) { return g->box.rect.x2 - g->box.rect.x1; }
inline int32_t widget_height(const GadgetRecord* g) { return g->box.rect.y2 - g->box.rect.y1; }
inline bool style_is_roundcap(uint32_t style) {
  return (style & STYLE_BASE_MASK) == STYLE_ROUNDCAP;
}

// The natural thickness of a bar-shaped kind (scrollbar, slider, gauge) on this screen, as a
// width and height that look equal both ways: from the look, the background frame code, the
// end (arrow) code, the knob code and the code whose style may add a shadow.
void bar_thickness(uint32_t look, uint32_t background, uint32_t end, uint32_t knob,
                   uint32_t shadow_code, int32_t* width, int32_t* height);

// Sets the hit rect to the gadget's whole rect.
void widget_hit_whole(GadgetRecord* g);
// Common start of a kind's init: gadget_init, value, window, owner, handler, flags, background
// code from the window's style and the look code.
void widget_init(GadgetRecord* g, void* value, WindowRecord* window, uint64_t flags,
                 int (*handler)(MessageRecord*, GadgetRecord*), uint32_t look);
