// The view scroller gadget: layout, drawing, stepping, paging and knob dragging.
#include "windows/level/view_scroller.h"

#include <algorithm>
#include <cstring>

#include "foundation/key_map.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"

namespace {

// Runs a knob that pans in two directions at once. The owner's totals, visible sizes and value
// record give the knob's size and offset on each axis, and keys, the wheel, page presses and drags
// turn back into positions written to that record. Layout has to come first, since it sets the
// track (the hit box) and the smallest knob that the other steps measure with. The handler clears
// the message code, and a real change turns the same message into the value notice for the window.
// Direction bits in scroll_state carry a page press over to the timer steps that repeat it.
constexpr uint32_t kScrollLeftAction = 0x1001, kScrollUpAction = 0x1002, kScrollRightAction = 0x1003,
                   kScrollDownAction = 0x1004;
constexpr uint32_t kScrollContext = 0x1000;
constexpr uint32_t kKnobElement = 0x280;

ViewScrollerValue* value_of(ViewScroller* s) { return static_cast<ViewScrollerValue*>(s->gadget.value); }
bool dragged(const ViewScroller* s) { return s->gadget.flags & GADGET_GRAB; }
uint32_t frame_code(const ViewScroller* s) { return (widget_background(&s->gadget) & ~0xFu) | 3; }
int32_t track_width(const ViewScroller* s) { return s->gadget.hit_x1 - s->gadget.hit_x0; }
int32_t track_height(const ViewScroller* s) { return s->gadget.hit_y1 - s->gadget.hit_y0; }
uint32_t form(const ViewScroller* s, uint32_t code) {
  return (s->gadget.flags & GADGET_INACTIVE_LOOK) ? theme_code_inactive(code) : code;
}

// Needs the track and knob_min_w from the layout. It must run again after a change of total,
// visible size or position, or drawing and hit tests use the old knob.
void knob_x_place(ViewScroller* s) {
  const ViewScrollerKnob k = view_scroller_knob(track_width(s), s->total_x, s->visible_x, value_of(s)->x, s->knob_min_w);
  s->knob_w = k.size;
  s->knob_x = k.offset;
}
void knob_y_place(ViewScroller* s) {
  const ViewScrollerKnob k = view_scroller_knob(track_height(s), s->total_y, s->visible_y, value_of(s)->y, s->knob_min_h);
  s->knob_h = k.size;
  s->knob_y = k.offset;
}

// The knob in window coordinates.
Rect knob_rect(const ViewScroller* s) {
  // Three origins add up here: the gadget's rect lies in the window, the hit box in the rect, and
  // knob_x in the track.
  const int32_t x = s->gadget.box.rect.x1 + s->gadget.hit_x0 + s->knob_x;
  const int32_t y = s->gadget.box.rect.y1 + s->gadget.hit_y0 + s->knob_y;
  return {x, y, x + s->knob_w, y + s->knob_h};
}

// The right and bottom edges are outside, matching the >= tests in press, so a point beside the
// knob always yields a direction.
bool over_knob(const ViewScroller* s, int32_t x, int32_t y) {
  const Rect k = knob_rect(s);
  return x >= k.x1 && x < k.x2 && y >= k.y1 && y < k.y2;
}

void redraw(ViewScroller* s) { view_scroller_draw(s, nullptr); }

void hot_set(ViewScroller* s, bool hot) {
  const bool was = s->scroll_state & kViewScrollHot;
  if (hot) s->scroll_state |= kViewScrollHot;
  else s->scroll_state &= ~kViewScrollHot;
  if (was != hot) redraw(s);
}

// Turns the message into the value notice for the window and redraws the frame.
void changed(ViewScroller* s, MessageRecord* m) {
  // The mark is set only while the notice is made and the gadget redrawn, and is cleared again
  // before returning.
  s->scroll_state |= kViewScrollDrawMark;
  change_notice(m, &s->gadget);
  m->flags &= ~MF_NO_WINDOW;
  redraw(s);
  s->scroll_state &= ~kViewScrollDrawMark;
}

// Moves each axis whose direction bit is set, so a diagonal page press moves both with one notice.
void step(ViewScroller* s, MessageRecord* m) {
  ViewScrollerValue* v = value_of(s);
  const uint32_t d = s->scroll_state;
  bool moved_x = false, moved_y = false;
  if (d & (kViewScrollLeft | kViewScrollRight)) {
    const uint32_t x = view_scroller_step(v->x, s->total_x, s->visible_x, d & kViewScrollRight);
    moved_x = x != v->x;
    v->x = x;
  }
  if (d & (kViewScrollUp | kViewScrollDown)) {
    const uint32_t y = view_scroller_step(v->y, s->total_y, s->visible_y, d & kViewScrollDown);
    moved_y = y != v->y;
    v->y = y;
  }
  // At the end of the range nothing moves, and the message keeps its cleared code instead of
  // becoming a notice.
  if (!moved_x && !moved_y) return;
  if (moved_x) knob_x_place(s);
  if (moved_y) knob_y_place(s);
  changed(s, m);
}

void key_step(ViewScroller* s, MessageRecord* m) {
  const KeyPayload* k = key_payload(m);
  // The wheel is judged by its count and skips the release test; other keys step only when the
  // message is not a release.
  if (k->key_code == kKeyWheel) {
    if (k->count == 0) return;
  } else if (m->flags & MESSAGE_RELEASE) {
    return;
  }
  const KeyInput input{k->key_code, k->character, k->count, m->flags};
  uint32_t direction = 0;
  switch (keymap_lookup(input, kScrollContext)) {
    case kScrollLeftAction: direction = kViewScrollLeft; break;
    case kScrollRightAction: direction = kViewScrollRight; break;
    case kScrollUpAction: direction = kViewScrollUp; break;
    case kScrollDownAction: direction = kViewScrollDown; break;
    default: return;
  }
  // Replaces directions left by an earlier press, so a key moves one axis only.
  s->scroll_state = (s->scroll_state & ~kViewScrollDirections) | direction;
  step(s, m);
}

void press(ViewScroller* s, MessageRecord* m) {
  const Rect k = knob_rect(s);
  if (over_knob(s, m->x, m->y)) {
    // The anchor is chosen so that pointer minus anchor gives the knob's edge relative to the
    // gadget. With the gadget at 100, the knob at 130 and a press at 137 it is 107; a pointer at
    // 147 then gives edge 40.
    s->anchor_x = m->x - k.x1 + s->gadget.box.rect.x1;
    s->anchor_y = m->y - k.y1 + s->gadget.box.rect.y1;
    hot_set(s, true);
    return;
  }
  uint32_t direction = 0;
  // Each axis is compared with the knob's own edges, so a press straight above the knob pages up
  // without moving sideways.
  if (m->x < k.x1) direction |= kViewScrollLeft;
  else if (m->x >= k.x2) direction |= kViewScrollRight;
  if (m->y < k.y1) direction |= kViewScrollUp;
  else if (m->y >= k.y2) direction |= kViewScrollDown;
  // The direction bits stay set after this first step, because the timer steps page by them while
  // the button is held.
  s->scroll_state = (s->scroll_state & ~kViewScrollDirections & ~kViewScrollHot) | direction |
                    kViewScrollPressed | kViewScrollRepeat;
  gadget_timer_restart(&s->repeat_timer, &s->gadget);
  step(s, m);
}

// One axis of a drag: the knob's new offset and the position it stands for.
bool drag_axis(int32_t edge, int32_t track_start, int32_t track, int32_t size, uint32_t total, uint32_t visible,
               int32_t* offset, uint32_t* position) {
  // Holds the knob within the track. If the knob is larger than the track, the track's start wins
  // and the offset is 0.
  edge = std::max(track_start, std::min(edge, track_start + track - size));
  const int32_t o = edge - track_start;
  // An unmoved knob leaves the position alone, so a finer position set by a key step is not
  // rounded to the knob's pixel.
  if (o == *offset) return false;
  *offset = o;
  const int64_t room = int64_t(track) - size;
  // Widened before subtracting, so a total smaller than the visible part gives a negative span and
  // position 0 instead of wrapping. With track 100, knob 25, total 1000 and visible 250, offset 30
  // gives 30 * 750 / 75 = 300.
  const int64_t span = int64_t(total) - int64_t(visible);
  *position = (o == 0 || room <= 0 || span <= 0) ? 0 : uint32_t(int64_t(o) * span / room);
  return true;
}

void drag(ViewScroller* s, MessageRecord* m) {
  ViewScrollerValue* v = value_of(s);
  // Both axes are worked out before they are tested; calling them inside the || would skip the
  // vertical one whenever the horizontal one moved.
  const bool x = drag_axis(m->x - s->anchor_x, s->gadget.hit_x0, track_width(s), s->knob_w, s->total_x,
                           s->visible_x, &s->knob_x, &v->x);
  const bool y = drag_axis(m->y - s->anchor_y, s->gadget.hit_y0, track_height(s), s->knob_h, s->total_y,
                           s->visible_y, &s->knob_y, &v->y);
  if (x || y) changed(s, m);
}

// A framed box whose round caps stay within the share of its size the style allows.
void framed_box(const GadgetDrawFrame* p, const Rect& r, uint32_t code, int32_t f, int32_t fv, int32_t share) {
  if (rect_empty(r)) return;
  const uint32_t style = theme_style(code);
  if (style_is_roundcap(style)) {
    // With share 8, a box 40 wide gets caps of at most 5; with share 2 they may meet in the
    // middle.
    f = std::max(0, std::min(f, (r.x2 - r.x1) / share));
    fv = std::max(0, std::min(fv, (r.y2 - r.y1) / share));
  }
  const Rect o = widget_shift(p, r);
  Rect i{o.x1 + f, o.y1 + fv, o.x2 - f, o.y2 - fv};
  // Insets that use up the whole box leave an empty inside at its corner, not a reversed
  // rectangle.
  if (rect_empty(i)) i = {o.x1, o.y1, o.x1, o.y1};
  box_fill_framed(&o, &i, code, style, code);
}

}  // namespace

Rect view_scroller_frame(int32_t width, int32_t height, uint32_t aspect, int32_t shape_num, int32_t shape_den) {
  const int64_t a = aspect;
  // The height the full width asks for. Aspect 37449 at ratio 1:1 and width 100 gives 75; in a
  // gadget 60 high the width becomes 79 instead, with 10 left free before it. Aspect 0 would
  // divide by zero, so the layout returns before calling with it.
  const int64_t full = int64_t(width) * (65536 - a) / a * shape_num / shape_den;
  if (height < full) {
    const int32_t w = int32_t(int64_t(shape_den) * (a * height / (65536 - a)) / shape_num);
    const int32_t left = (width - w) / 2;
    return {left, 0, left + w, height};
  }
  const int32_t top = int32_t((height - full) / 2);
  return {0, top, width, top + int32_t(full)};
}

ViewScrollerKnob view_scroller_knob(int32_t track, uint32_t total, uint32_t visible, uint32_t position,
                                    int32_t min_size) {
  // A position past the end enlarges the whole, which keeps the knob inside its track. With track
  // 100, total 1000, visible 250 and position 300 the size is 25 and the offset 300 * 75 / 750 =
  // 30, the inverse of the drag.
  const int64_t u = std::max<int64_t>(total, int64_t(visible) + position);
  if (u == 0) return {min_size, 0};
  const int32_t size = int32_t(std::max<int64_t>(min_size, int64_t(track) * visible / u));
  // The whole equals the visible part only at position 0, where the divisor would be zero.
  const int32_t offset = u == visible ? 0 : int32_t(int64_t(position) * (track - size) / (u - visible));
  return {size, offset};
}

uint32_t view_scroller_step(uint32_t position, uint32_t total, uint32_t visible, bool forward) {
  // The added 1 keeps steps moving when less than 16 is visible. With 250 visible a step is 16, so
  // 740 of 1000 goes to 750, the last position, and 10 goes back to 0.
  const int64_t amount = int64_t(visible) / 16 + 1;
  if (!forward) return amount >= position ? 0 : uint32_t(position - amount);
  const int64_t last = std::max<int64_t>(0, int64_t(total) - int64_t(visible));
  return uint32_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(position) + amount, last)));
}

ViewScroller* view_scroller_create(ViewScroller* s, ViewScrollerValue* value, WindowRecord* window) {
  const uint32_t style = window ? window->style : 0;
  // Clears only what follows the gadget record, which must therefore stay the first member;
  // widget_init sets up that record.
  std::memset(reinterpret_cast<char*>(s) + sizeof(GadgetRecord), 0, sizeof *s - sizeof(GadgetRecord));
  widget_init(&s->gadget, value, window, 386, view_scroller_handler, style);
  s->knob_look = kKnobElement | (style & 0x10);
  timer_init(&s->repeat_timer, nullptr, &s->gadget, 2048);
  const uint32_t frame = frame_code(s);
  const bool framed = theme_complexity(frame) > 0;
  s->gadget.box.min_width = 2 * (theme_frame(s->knob_look) + (framed ? theme_frame(frame) : 0) + 2);
  s->gadget.box.min_height = 2 * (theme_frame_scaled(s->knob_look) + (framed ? theme_frame_scaled(frame) : 0) + 2);
  s->total_x = s->total_y = 0;
  s->visible_x = s->visible_y = 1;
  s->shape_num = s->shape_den = 1;
  // Until the owner sets an aspect, the layout marks the gadget too small and places no knob.
  s->aspect = 0;
  return s;
}

void view_scroller_layout(ViewScroller* s) {
  GadgetRecord* g = &s->gadget;
  if (!(g->flags & GADGET_ACTIVE)) return;
  if (s->aspect == 0) {
    g->flags |= GADGET_TOO_SMALL;
    redraw(s);
    return;
  }
  const int32_t width = widget_width(g), height = widget_height(g);
  s->frame = view_scroller_frame(width, height, s->aspect, s->shape_num, s->shape_den);
  const uint32_t frame = frame_code(s);
  Rect track = s->frame;
  if (theme_complexity(frame) > 0) {
    track.x1 += theme_frame(frame);
    track.x2 -= theme_frame(frame);
    track.y1 += theme_frame_scaled(frame);
    track.y2 -= theme_frame_scaled(frame);
  }
  // The hit box doubles as the track: knob placing, dragging and drawing all read it.
  g->hit_x0 = track.x1;
  g->hit_y0 = track.y1;
  g->hit_x1 = track.x2;
  g->hit_y1 = track.y2;
  s->knob_min_w = 2 * theme_frame(s->knob_look) + 4;
  s->knob_min_h = 2 * theme_frame_scaled(s->knob_look) + 4;
  if (track.x2 - track.x1 < s->knob_min_w || track.y2 - track.y1 < s->knob_min_h) {
    g->flags |= GADGET_TOO_SMALL;
  } else {
    g->flags &= ~GADGET_TOO_SMALL;
    knob_x_place(s);
    knob_y_place(s);
  }
  redraw(s);
}

void view_scroller_draw(ViewScroller* s, const Rect* clip) {
  GadgetRecord* g = &s->gadget;
  GadgetDrawFrame p;
  if (!gadget_draw_begin(g, &g->box.rect, clip, &p)) return;
  const Rect& r = g->box.rect;
  const Rect outer{r.x1 + s->frame.x1, r.y1 + s->frame.y1, r.x1 + s->frame.x2, r.y1 + s->frame.y2};
  const Rect track{r.x1 + g->hit_x0, r.y1 + g->hit_y0, r.x1 + g->hit_x1, r.y1 + g->hit_y1};
  const uint32_t frame = form(s, frame_code(s));
  // A theme without a frame leaves both rectangles equal, and there is no border to draw.
  if (outer.x1 != track.x1 || outer.y1 != track.y1 || outer.x2 != track.x2 || outer.y2 != track.y2) {
    const Rect o = widget_shift(&p, outer), i = widget_shift(&p, track);
    frame_draw_styled(&o, &i, frame, theme_style(frame), frame);
  }
  const uint32_t base = s->knob_look & ~7u;
  const bool deep = theme_complexity(base | 0xB) >= 3;
  const uint32_t track_code = form(s, deep ? (base | 0xB) : base);
  const uint32_t track_edge = form(s, base | 3);
  framed_box(&p, track, track_code, theme_frame(track_edge), theme_frame_scaled(track_edge), 8);
  const uint32_t knob = form(s, (s->scroll_state & kViewScrollHot) ? (s->knob_look | 8) : s->knob_look);
  framed_box(&p, knob_rect(s), knob, theme_frame(s->knob_look), theme_frame_scaled(s->knob_look), 2);
  gadget_draw_end(&p);
}

int view_scroller_handler(MessageRecord* m, GadgetRecord* g) {
  auto* s = static_cast<ViewScroller*>(g->owner);
  // Once the grab is over, paging has to stop before this message is handled, whatever its kind.
  if ((s->scroll_state & kViewScrollRepeat) && !dragged(s)) {
    s->scroll_state &= ~kViewScrollRepeat;
    timer_stop(&s->repeat_timer);
  }
  const uint32_t code = m->code;
  m->code = 0;
  switch (code) {
    case MSG_KEY:
      key_step(s, m);
      break;
    case MSG_MOTION:
      if (dragged(s)) {
        if (s->scroll_state & kViewScrollHot) drag(s, m);
        break;
      }
      [[fallthrough]];
    case MSG_CURSOR: {
      // A grabbed knob stays hot while it is dragged, also where it is held at the track's end.
      if (dragged(s)) break;
      const bool hot = over_knob(s, m->x, m->y) && (g->flags & GADGET_HOVER) && theme_complexity(s->knob_look) > 1;
      s->scroll_state &= ~kViewScrollPressed;
      hot_set(s, hot);
      break;
    }
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      view_scroller_draw(s, &clip);
      break;
    }
    case MSG_VALUE: {
      knob_x_place(s);
      knob_y_place(s);
      // A new value from the owner does not end a drag under way; otherwise the hot mark that lets
      // motion drag the knob is dropped.
      if (!dragged(s)) s->scroll_state &= ~(kViewScrollHot | kViewScrollPressed);
      changed(s, m);
      break;
    }
    case MSG_HOVER:
      if (theme_complexity(s->knob_look) < 2) {
        g->flags &= ~GADGET_ASKS_CURSOR;
        break;
      }
      g->flags |= GADGET_ASKS_CURSOR;
      hot_set(s, over_knob(s, m->x, m->y));
      break;
    case MSG_GRAB:
      press(s, m);
      break;
    case MSG_ACTIVATE:
      view_scroller_layout(s);
      break;
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      if ((s->scroll_state & kViewScrollPressed) && !(s->scroll_state & kViewScrollRepeat)) {
        s->scroll_state |= kViewScrollRepeat;
        gadget_timer_restart(&s->repeat_timer, g);
      }
      step(s, m);
      break;
    default:
      break;
  }
  return 0;
}

void view_scroller_release(ViewScroller* s) {
  // The running timer refers to this gadget, so it is stopped before the gadget is forgotten.
  if (s->scroll_state & kViewScrollRepeat) {
    s->scroll_state &= ~kViewScrollRepeat;
    timer_stop(&s->repeat_timer);
  }
  gadget_forget(&s->gadget);
}

void gadget_deactivate(GadgetRecord* gadget) { gadget->flags &= ~GADGET_ACTIVE; }
