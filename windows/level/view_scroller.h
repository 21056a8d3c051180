// The view scroller: a small two-way scroller beside a picture or camera view. One frame shaped
// like the viewed picture holds a knob that stands for the visible part of the larger area:
// dragging the knob pans both ways at once, a press beside it pages toward the pointer and keeps
// paging while held, the scroll actions of the keys and the wheel step it. Every change reaches
// the owner as the gadget value message with the value record.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "gui/gadget.h"
#include "gui/timer.h"

// The value record: the owner's code, the horizontal position, a spare word, the vertical
// position.
struct ViewScrollerValue {
  uint32_t code;
  uint32_t x;
  uint32_t spare;
  uint32_t y;
};

// Bits of scroll_state.
constexpr uint32_t kViewScrollRepeat = 0x1;
constexpr uint32_t kViewScrollHot = 0x2;
constexpr uint32_t kViewScrollPressed = 0x8;
constexpr uint32_t kViewScrollLeft = 0x10, kViewScrollRight = 0x20, kViewScrollUp = 0x40,
                   kViewScrollDown = 0x80;
constexpr uint32_t kViewScrollDirections = 0xF0;
constexpr uint32_t kViewScrollDrawMark = 0x1000;

struct ViewScroller {
  GadgetRecord gadget;
  TimerRecord repeat_timer;
  uint32_t scroll_state;
  uint32_t total_x, total_y;
  uint32_t visible_x, visible_y;
  int32_t shape_num, shape_den;
  uint32_t aspect;  // 65536 * width / (width + height); 0 hides the frame
  int32_t knob_x, knob_w, anchor_x, knob_y, knob_h, anchor_y;
  int32_t knob_min_w, knob_min_h;
  uint32_t knob_look;  // the scroll bar look with the window's bit 0x10
  Rect frame;          // relative to the gadget's rect
};

ViewScroller* view_scroller_create(ViewScroller* scroller, ViewScrollerValue* value, WindowRecord* window);
void view_scroller_layout(ViewScroller* scroller);
void view_scroller_draw(ViewScroller* scroller, const Rect* clip);
int view_scroller_handler(MessageRecord* message, GadgetRecord* gadget);
void view_scroller_release(ViewScroller* scroller);
// Clears a gadget's active bit (the owners hide the scroller with it).
void gadget_deactivate(GadgetRecord* gadget);

// The arithmetic of the layout, in signed 64 bits.
// The frame inside a gadget of W x H for the aspect and the shape ratio, relative to the rect.
Rect view_scroller_frame(int32_t width, int32_t height, uint32_t aspect, int32_t shape_num, int32_t shape_den);
// One direction's knob: its size and offset in a track of that length.
struct ViewScrollerKnob {
  int32_t size, offset;
};
ViewScrollerKnob view_scroller_knob(int32_t track, uint32_t total, uint32_t visible, uint32_t position,
                                    int32_t min_size);
// One step from a position: back toward 0 or forward to at most total - visible (never below 0).
uint32_t view_scroller_step(uint32_t position, uint32_t total, uint32_t visible, bool forward);
