// What the widget kinds of this folder share until the gadget toolkit's own helpers exist: the
// conversion of lengths between horizontal and vertical pixels by the display's pixel aspect,
// the change notice a gadget sends to its window, the auto-repeat timing of held parts and the
// off-screen drawing frame every kind paints through.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "gui/gadget.h"
#include "gui/timer.h"
#include "gui/widget_values.h"

// The notice that tells a window its gadget changed value; the payload carries the value word
// (first 32 bits) and the value record (pointer at byte 8).
constexpr uint32_t WIDGET_CHANGE_NOTICE = 0x100000;


// A horizontal length as vertical pixels, and back, by the display's pixel width and height.
int32_t widget_scale(int32_t n);
int32_t widget_unscale(int32_t n);
int32_t widget_pixel_width();
int32_t widget_pixel_height();
// Sets the pixel aspect used by the two conversions (both in 1/256 mm); 0 takes the display's.
void widget_aspect_set(int32_t pixel_width, int32_t pixel_height);

// Turns the message into the gadget's change notice for its window.
void widget_change_notice(MessageRecord* message, GadgetRecord* gadget);

// Starts the repeat timing of a held part: rate 2048, first step after 5, then every step.
void widget_timer_restart(TimerRecord* timer, GadgetRecord* gadget);

// One paint of a gadget area: into an off-screen buffer when one can be had, else straight
// into the window. dx, dy move window coordinates into the drawing target's.
struct WidgetPaint {
  DrawStackEntry entry;
  DrawTarget* window_target;  // none when drawing straight into the window
  Rect area;                  // window coordinates
  Rect buffer;                // the area in the target's coordinates
  int32_t dx, dy;
};

// Begins a paint of the gadget's rect (grown by grow_x, grow_y to the right and down) cut to the
// clip rect: answers 0 when there is nothing to draw (inactive or an empty area). A too-small
// gadget is filled with its background colour here and answers 0 too. Otherwise the area is
// filled with the background colour and the caller draws, then calls widget_paint_end.
int widget_paint_begin(WidgetPaint* paint, GadgetRecord* gadget, const Rect* clip);
void widget_paint_end(WidgetPaint* paint, GadgetRecord* gadget);
// Fills a rect given in window coordinates in the paint's target with the colour of code.
void widget_fill(const WidgetPaint* paint, const Rect& rect, uint32_t code);
// The rect shifted into the paint's target.
Rect widget_shift(const WidgetPaint* paint, const Rect& rect);

// Background and look codes kept in the gadget's box.
inline uint32_t widget_background(const GadgetRecord* g) { return g->box.colour; }
inline uint32_t widget_look(const GadgetRecord* g) { return g->box.theme_code; }
inline int32_t widget_width(const GadgetRecord* g) { return g->box.rect.x2 - g->box.rect.x1; }
inline int32_t widget_height(const GadgetRecord* g) { return g->box.rect.y2 - g->box.rect.y1; }
// Sets the hit rect to the gadget's whole rect.
void widget_hit_whole(GadgetRecord* g);
// Common start of a kind's init: gadget_init, value, window, owner, handler, flags, background
// code from the window's style, look code and the box's natural size left at 0.
void widget_init(GadgetRecord* g, void* value, WindowRecord* window, uint64_t flags,
                 int (*handler)(MessageRecord*, GadgetRecord*), uint32_t look);
