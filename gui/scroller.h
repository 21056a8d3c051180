// The scroller: one gadget kind that serves as scrollbar and slider. It shows a RangeValue as a
// track with a knob (proportional to the visible share), optional arrows and jump zones at the
// ends, steps by line or page with auto-repeat while a part is held, follows a dragged knob,
// answers the increment and decrement actions and the wheel, and notifies its window of every
// change. "increment" moves towards smaller positions.
#pragma once
#include <cstdint>

#include "display/polygon.h"
#include "gui/gadget.h"
#include "gui/timer.h"
#include "gui/widget_support.h"

struct ScrollerGadget;

// Decides a stepped position: mode 0 jump to start, 1 step back, 2 step forward, 3 jump to end.
using ScrollerStepFn = uint32_t (*)(ScrollerGadget* scroller, uint32_t mode, uint32_t proposed,
                                    uint32_t third, uint32_t jump);

struct ScrollerGadget {
  GadgetRecord gadget;
  TimerRecord repeat_timer;
  uint32_t scroll_flags;
  uint32_t part_state;
  int32_t knob_start, knob_length;
  int32_t grab_offset;
  int32_t track_start, track_end;
  int32_t pref_width, pref_height;
  int32_t min_knob;
  int32_t end_zone;
  int32_t jump_zone;
  ScrollerStepFn step_fn;
  void* step_data;
  uint32_t start_inset_count, end_inset_count;
  PolygonPoint start_arrow[3], start_inset[4];
  PolygonPoint end_arrow[3], end_inset[4];
};

constexpr uint32_t SCROLL_HORIZONTAL = 0x1, SCROLL_ARROWS = 0x2, SCROLL_JUMP_ZONES = 0x4,
                   SCROLL_PROPORTIONAL = 0x8, SCROLL_TRACK_HOVER = 0x10, SCROLL_REPEATING = 0x40,
                   SCROLL_SLIDER_LOOK = 0x80, SCROLL_REPORT_RELEASE = 0x100,
                   SCROLL_TRACK_GRABS = 0x200, SCROLL_ROUNDCAP_ZONES = 0x400,
                   SCROLL_CONTEXT_MENU = 0x800, SCROLL_MENU_REQUESTED = 0x1000,
                   SCROLL_MENU_SERVED = 0x2000, SCROLL_SLIDER_RULE = 0x4000,
                   SCROLL_ERROR_LOOK = 0x8000;

// Part bits along the axis.
constexpr uint32_t PART_START_JUMP = 1, PART_START_ARROW = 2, PART_TRACK_BEFORE = 4,
                   PART_KNOB = 8, PART_TRACK_AFTER = 0x10, PART_END_ARROW = 0x20,
                   PART_END_JUMP = 0x40;

ScrollerGadget* scroller_init(ScrollerGadget* scroller, RangeValue* value, WindowRecord* window,
                              uint32_t element);
ScrollerGadget* scrollbar_init(ScrollerGadget* scroller, RangeValue* value, WindowRecord* window);
ScrollerGadget* slider_init(ScrollerGadget* scroller, RangeValue* value, WindowRecord* window);
int scroller_update(ScrollerGadget* scroller);
int scroller_handler(MessageRecord* message, GadgetRecord* gadget);
void scroller_release(ScrollerGadget* scroller);
void scroller_disable(ScrollerGadget* scroller);

// Lays out track, arrows and knob from the rect and the value without drawing.
void scroller_layout(ScrollerGadget* scroller);
// Places the knob from the value (the layout's last step).
void scroller_knob_place(ScrollerGadget* scroller);
// The position a knob dragged to k along the axis stands for (k already held in the track).
uint32_t scroller_drag_position(ScrollerGadget* scroller, int32_t k);
