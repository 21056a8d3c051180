// The scroller kind: layout, knob arithmetic, stepping, dragging, keys, wheel and drawing.
#include "gui/scroller.h"

#include <algorithm>
#include <cstring>

#include "foundation/key_map.h"
#include "gui/button.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/window_paint.h"

namespace {

// Turns a RangeValue (position, visible, total) into a knob on a horizontal or vertical track, and
// turns pointer, key, wheel and timer input back into positions. scroller_layout splits the axis
// into end zones and track and then has scroller_knob_place size the knob, so it must run before
// parts are hit-tested or drawn. Messages enter through scroller_handler; a new position goes
// through apply_change, which stores it, sends the notice and redraws. part_state, with one bit
// for each part along the axis, links input to drawing: input code sets it and the draw code reads
// it for highlights.
constexpr uint32_t kActionIncrement = 3, kActionDecrement = 4, kActionContextMenu = 0x109;
constexpr uint32_t kInactiveStyle = 0x200;
constexpr uint32_t kRequestTimer = 0x200, kRequestPlace = 0x400, kRequestChange = 0x800;

bool horizontal(const ScrollerGadget* s) { return s->scroll_flags & SCROLL_HORIZONTAL; }
bool pressed(const ScrollerGadget* s) { return s->gadget.flags & GADGET_GRAB; }
RangeValue* range(const ScrollerGadget* s) { return static_cast<RangeValue*>(s->gadget.value); }
bool inactive(const ScrollerGadget* s) { return s->gadget.flags & GADGET_INACTIVE_LOOK; }


uint32_t outer_code(const ScrollerGadget* s) {
  // Replaces the low four bits of the background code with 3, so 0x25 becomes 0x23, before the
  // inactive form is taken.
  uint32_t o = (widget_background(&s->gadget) & ~0xFu) | 3;
  return inactive(s) ? theme_code_inactive(o) : o;
}

uint32_t form(const ScrollerGadget* s, uint32_t code) {
  return inactive(s) ? theme_code_inactive(code) : code;
}

int32_t axis_start(const ScrollerGadget* s) {
  return horizontal(s) ? s->gadget.box.rect.x1 : s->gadget.box.rect.y1;
}
int32_t axis_end(const ScrollerGadget* s) {
  return horizontal(s) ? s->gadget.box.rect.x2 : s->gadget.box.rect.y2;
}

// The largest position: total - visible, 0 when the view holds everything.
uint32_t last_position(const RangeValue* v) { return v->total > v->visible ? v->total - v->visible : 0; }

// The outer frame sizes along and across the axis, and the along margin of the layout.
struct OuterFrame {
  int32_t f, fv, along, cross, margin;
};

// f is the thickness of the left and right sides and fv that of the top and bottom, so along and
// cross swap them with the orientation. Both stay 0 when the code's complexity is 0. margin can be
// 0 while along is not, which is why the two are kept apart.
OuterFrame outer_frame(const ScrollerGadget* s) {
  uint32_t o = outer_code(s);
  OuterFrame r{};
  if (theme_complexity(o) != 0) {
    r.f = theme_frame(o);
    r.fv = theme_frame_scaled(o);
  }
  r.along = horizontal(s) ? r.f : r.fv;
  r.cross = horizontal(s) ? r.fv : r.f;
  r.margin = r.along;
  if ((s->scroll_flags & SCROLL_SLIDER_RULE) && theme_style(o) == 0) r.margin = 0;
  return r;
}

// Reads SCROLL_ARROWS to decide on the round-cap flag, so scroll_flags must already hold its
// starting value when this is called.
void preferred_thickness(ScrollerGadget* s, uint32_t knob, uint32_t arrow, uint32_t style_code) {
  uint32_t look = widget_look(&s->gadget);
  uint32_t o = (widget_background(&s->gadget) & ~0xFu) | 3;
  bar_thickness(look, o, arrow, knob, style_code, &s->pref_width, &s->pref_height);
  uint32_t s2 = theme_style(style_code);
  if (style_is_roundcap(s2) && !(s->scroll_flags & SCROLL_ARROWS)) s->scroll_flags |= SCROLL_ROUNDCAP_ZONES;
}

void build_arrows(ScrollerGadget* s, const OuterFrame& of, int32_t F, int32_t G) {
  // d is the tip of the triangle and e its base, both measured from the gadget's outer edge. With
  // margin 2, end_zone 16 and no jump zone they are 2 and 18.
  int32_t d = of.margin + s->jump_zone;
  int32_t e = d + s->end_zone - s->jump_zone;
  int32_t W = widget_width(&s->gadget), H = widget_height(&s->gadget);
  int32_t f = of.f, fv = of.fv;
  if (horizontal(s)) {
    s->start_arrow[0] = {d, H / 2};
    s->start_arrow[1] = {e, fv - 1};
    s->start_arrow[2] = {e, H - fv};
    // The end triangle is measured back from the bottom right corner, hence the negative values;
    // draw_end_zones passes that corner as its origin. With H = 20 the tip's y is 10 - 20 = -10.
    s->end_arrow[0] = {-d, H / 2 - H};
    s->end_arrow[1] = {-e, -fv};
    s->end_arrow[2] = {-e, fv - H - 1};
  } else {
    s->start_arrow[0] = {W / 2, d - 1};
    s->start_arrow[1] = {W - f, e};
    s->start_arrow[2] = {f - 1, e};
    s->end_arrow[0] = {W / 2 - W, -d};
    s->end_arrow[1] = {f - W, -e};
    s->end_arrow[2] = {-f, -e};
  }
  int32_t ix = F, iy = G;
  uint32_t look = widget_look(&s->gadget);
  // Richer themes push the inner triangle further in, by a quarter of the frame along the axis and
  // a fifth of it across.
  if (theme_complexity(look) > 2) {
    uint32_t k = look | 3;
    int32_t along = horizontal(s) ? theme_frame(k) : theme_frame_scaled(k);
    int32_t cross = horizontal(s) ? theme_frame_scaled(k) : theme_frame(k);
    if (horizontal(s)) {
      ix += along / 4;
      iy += cross / 5;
    } else {
      iy += along / 4;
      ix += cross / 5;
    }
  }
  // The count of inset points is kept because it may be below three; draw_polygon then falls back
  // on the outer points.
  s->start_inset_count = uint32_t(polygon_offset(s->start_arrow, s->start_inset, 3, ix, iy));
  s->end_inset_count = uint32_t(polygon_offset(s->end_arrow, s->end_inset, 3, ix, iy));
}

// The along length of a button: the cross size inside the frame turned to the along axis.
int32_t button_length(const ScrollerGadget* s, const OuterFrame& of) {
  int32_t cross = horizontal(s) ? widget_height(&s->gadget) : widget_width(&s->gadget);
  int32_t inner = cross - 2 * of.cross;
  // The inner size was measured across the axis, so it is converted to the other direction's pixel
  // scale before it serves as a length.
  return of.margin + (horizontal(s) ? gui_unscale(inner) : gui_scale(inner));
}

// The knob length of a non-proportional knob: the button length grown as the jump zones are.
int32_t fixed_knob(const ScrollerGadget* s) {
  OuterFrame of = outer_frame(s);
  int32_t w = button_length(s, of);
  // scroller_layout widens its button length by the same amount under the same flags; the two must
  // stay in step.
  if (!(s->scroll_flags & SCROLL_ARROWS) && (s->scroll_flags & SCROLL_JUMP_ZONES))
    w += of.along - of.margin;
  return w;
}

void redraw(ScrollerGadget* s) { gadget_draw(&s->gadget); }

// Repaints only a strip of the gadget by passing the handler a draw message whose payload is the
// clip rectangle. The bounds are cut to the gadget's own rect, and an empty strip sends nothing.
void draw_along(ScrollerGadget* s, int32_t from, int32_t to) {
  Rect r = s->gadget.box.rect;
  if (horizontal(s)) {
    r.x1 = std::max(r.x1, from);
    r.x2 = std::min(r.x2, to);
  } else {
    r.y1 = std::max(r.y1, from);
    r.y2 = std::min(r.y2, to);
  }
  if (rect_empty(r)) return;
  MessageRecord m{};
  m.code = MSG_DRAW;
  m.flags = MF_NOTICE;
  std::memcpy(m.payload, &r, sizeof r);
  scroller_handler(&m, &s->gadget);
}

// The boundaries of the parts along the axis, in order.
void part_bounds(const ScrollerGadget* s, int32_t b[8]) {
  b[0] = axis_start(s);
  b[2] = s->track_start;
  b[1] = b[2] - s->end_zone + s->jump_zone;
  b[3] = s->knob_start;
  b[4] = s->knob_start + s->knob_length;
  b[5] = s->track_end;
  b[6] = b[5] + s->end_zone - s->jump_zone;
  b[7] = axis_end(s);
}

void show_parts(ScrollerGadget* s, uint32_t bits) {
  if (bits == s->part_state) return;
  uint32_t changed = bits ^ s->part_state;
  // Stored before drawing, since the draw code takes its highlights from part_state.
  s->part_state = bits;
  int32_t b[8];
  part_bounds(s, b);
  int first = 0, last = 6;
  while (first < 7 && !(changed & (1u << first))) ++first;
  while (last > 0 && !(changed & (1u << last))) --last;
  // One strip covers everything from the first changed part to the last, including unchanged parts
  // between. Moving from bit 2 to bit 4 repaints b[2] to b[5], the knob included.
  draw_along(s, b[first], b[last + 1]);
}

// The position is stored before the notice goes out, so whoever receives it sees the new value.
// The knob is placed afterwards and reads the range again, so a change made during the notice is
// followed. The low seven bits of request become part_state; with none set, highlights go out.
void apply_change(ScrollerGadget* s, MessageRecord* m, uint32_t position, uint32_t request) {
  if (pressed(s) && s->gadget.window) window_overlay_remove(s->gadget.window);
  RangeValue* v = range(s);
  v->position = position;
  change_notice(m, &s->gadget);
  if (request & kRequestPlace) scroller_knob_place(s);
  s->part_state = request & 0x7F;
  redraw(s);
}

// Lets step_fn replace a proposed position. Modes are 0 for the start, 1 for back, 2 for forward
// and 3 for the end; third is the step size, or the total for mode 3.
uint32_t step_through(ScrollerGadget* s, uint32_t mode, uint32_t proposed, uint32_t third,
                      uint32_t jump) {
  return s->step_fn ? s->step_fn(s, mode, proposed, third, jump) : proposed;
}

void step_part(ScrollerGadget* s, MessageRecord* m, uint32_t part) {
  constexpr uint32_t repeating = PART_START_ARROW | PART_TRACK_BEFORE | PART_TRACK_AFTER |
                                 PART_END_ARROW;
  // The flag makes only the first step start the timer; steps made by the timer itself find it set
  // and do not restart it.
  if ((part & repeating) && !(s->scroll_flags & SCROLL_REPEATING)) {
    s->scroll_flags |= SCROLL_REPEATING;
    gadget_timer_restart(&s->repeat_timer, &s->gadget);
  }
  RangeValue* v = range(s);
  uint32_t P = v->position, V = v->visible, T = v->total;
  // An arrow moves about a sixteenth of the view and a track press seven eighths: V = 160 gives 11
  // and 140. The + 1 keeps arrow steps above zero for views smaller than 16.
  uint32_t step = (part & (PART_START_ARROW | PART_END_ARROW)) ? V / 16 + 1 : V - V / 8;
  uint32_t next;
  if (part & PART_START_JUMP) {
    next = s->step_fn ? step_through(s, 0, 0, step, 1) : 0;
  } else if (part & PART_END_JUMP) {
    next = step_through(s, 3, last_position(v), T, 1);
  } else if (part & (PART_START_ARROW | PART_TRACK_BEFORE)) {
    // The values are unsigned, so a step past the start is cut to 0 before subtracting.
    next = step_through(s, 1, step >= P ? 0 : P - step, step, 0);
  } else {
    // Added in 64 bits so that a position near the 32-bit limit cannot wrap before it is capped at
    // the last position.
    uint64_t forward = uint64_t(P) + step;
    next = step_through(s, 2, uint32_t(std::min<uint64_t>(forward, last_position(v))), step, 0);
  }
  // At a limit nothing moves and no notice is sent, but the part still gets its highlight.
  if (next == P) {
    show_parts(s, part);
    return;
  }
  apply_change(s, m, next, kRequestPlace | kRequestChange | part);
}

int32_t pointer_along(const ScrollerGadget* s, const MessageRecord* m) {
  return horizontal(s) ? m->x : m->y;
}

// Tests from the outside in: end zones, then track, then knob. Without press it only changes the
// highlight. A press on a zone or track steps at once, while a press on the knob just records
// where it was taken.
void find_part(ScrollerGadget* s, MessageRecord* m, bool press) {
  int32_t p = pointer_along(s, m);
  uint32_t part = 0;
  bool step = false;
  if (s->end_zone != 0 && p < s->track_start) {
    part = (s->jump_zone != 0 && p < s->track_start - s->end_zone + s->jump_zone)
               ? PART_START_JUMP : PART_START_ARROW;
    step = true;
  } else if (s->end_zone != 0 && p >= s->track_end) {
    part = (s->jump_zone != 0 && p >= s->track_end + s->end_zone - s->jump_zone)
               ? PART_END_JUMP : PART_END_ARROW;
    step = true;
  } else if (p < s->knob_start || p >= s->knob_start + s->knob_length) {
    bool before = p < s->knob_start;
    uint32_t track = before ? PART_TRACK_BEFORE : PART_TRACK_AFTER;
    if (press && (s->scroll_flags & SCROLL_TRACK_GRABS)) {
      // Half the knob length makes the next drag centre the knob on the pointer.
      s->grab_offset = s->knob_length / 2;
      part = PART_KNOB;
    } else if (press) {
      part = track;
      step = true;
    } else if (s->scroll_flags & SCROLL_TRACK_HOVER) {
      part = track;
    }
  } else {
    part = PART_KNOB;
    // Keeps the distance from the knob's start to the pointer, so the knob does not jump when
    // dragging begins.
    if (press) s->grab_offset = p - s->knob_start;
  }
  if (step && press) {
    // A hovered part already has its bit set. Clearing it lets show_parts see a difference and
    // paint the pressed look even when the position cannot move.
    s->part_state &= ~part;
    if (pressed(s)) {
      step_part(s, m, part);
      return;
    }
  }
  show_parts(s, part);
}

void drag_knob(ScrollerGadget* s, MessageRecord* m) {
  if (s->part_state != PART_KNOB) return;
  int32_t k = pointer_along(s, m) - s->grab_offset;
  // The upper limit is applied first, so the track start wins if the knob is longer than the
  // track.
  k = std::min(k, s->track_end - s->knob_length);
  k = std::max(k, s->track_start);
  if (k == s->knob_start) return;
  uint32_t position = scroller_drag_position(s, k);
  s->knob_start = k;
  // No kRequestPlace here: placing the knob from the rounded position could shift it away from the
  // pointer, so it stays at k.
  apply_change(s, m, position, kRequestChange | PART_KNOB);
}

// Handles keys and the wheel alike: the key map picks the direction and the wheel count scales the
// amount. With V = 160 a count of -3 moves 33, since only its size is used here. Release messages
// of other keys are ignored.
void key_step(ScrollerGadget* s, MessageRecord* m) {
  KeyPayload* k = key_payload(m);
  KeyInput input{k->key_code, k->character, k->count, m->flags};
  RangeValue* v = range(s);
  uint32_t P = v->position, V = v->visible, T = v->total;
  uint64_t line = uint64_t(V / 16 + 1);
  uint64_t amount = line;
  if (k->key_code == kKeyWheel && k->count != 0) {
    m->flags |= MESSAGE_RELEASE;
    amount = line * uint64_t(k->count < 0 ? -int32_t(k->count) : k->count);
  } else if (m->flags & MESSAGE_RELEASE) {
    return;
  }
  uint32_t action = keymap_lookup(input, 0);
  uint32_t next = P;
  // The action called increment lowers the position towards 0, and decrement raises it towards the
  // end.
  if (action == kActionIncrement) {
    next = amount >= P ? 0 : uint32_t(P - amount);
  } else if (action == kActionDecrement) {
    // When everything is visible there is nowhere to go, and T - V below would wrap under zero.
    if (T <= V) return;
    next = uint32_t(std::min<uint64_t>(uint64_t(P) + amount, T - V));
  } else {
    return;
  }
  if (next == P) return;
  apply_change(s, m, next, kRequestPlace | kRequestChange);
}

// Colours and drawing.
struct TrackCodes {
  uint32_t hi, lo;
};

// hi colours the track before the knob in the slider look, and lo the rest. A look of 0x25 gives
// 0x2B and 0x23 in rich themes, 0x23 and 0x20 in plain ones.
TrackCodes track_codes(const ScrollerGadget* s) {
  uint32_t base = widget_look(&s->gadget) & ~7u;
  if (theme_complexity(base | 0xB) > 2) return {base | 0xB, base | 3};
  return {base | 3, base};
}

// from and to are in the same coordinates as the gadget's rect, not offsets into it; cross_in is
// taken off both sides across the axis.
Rect along_rect(const ScrollerGadget* s, int32_t from, int32_t to, int32_t cross_in) {
  Rect r = s->gadget.box.rect;
  if (horizontal(s)) {
    r.x1 = from;
    r.x2 = to;
    r.y1 += cross_in;
    r.y2 -= cross_in;
  } else {
    r.y1 = from;
    r.y2 = to;
    r.x1 += cross_in;
    r.x2 -= cross_in;
  }
  return r;
}

Rect inset(const Rect& r, int32_t f, int32_t fv) { return {r.x1 + f, r.y1 + fv, r.x2 - f, r.y2 - fv}; }

void framed_box(const GadgetDrawFrame* p, const Rect& r, uint32_t code, uint32_t style, int32_t f,
                int32_t fv, uint32_t fill) {
  if (rect_empty(r)) return;
  if (style_is_roundcap(style)) {
    // Limits the frame to one less than half the size, so a box 10 wide has a frame of at most 4
    // and keeps an interior of 2.
    f = std::max(0, std::min(f, (r.x2 - r.x1) / 2 - 1));
    fv = std::max(0, std::min(fv, (r.y2 - r.y1) / 2 - 1));
  }
  Rect o = widget_shift(p, r);
  Rect i = inset(o, f, fv);
  // A frame thicker than the box would turn the inner rect inside out, so a zero-size one at the
  // corner is passed instead.
  if (rect_empty(i)) i = {o.x1, o.y1, o.x1, o.y1};
  box_fill_framed(&o, &i, code, style, fill);
}

void draw_polygon(const GadgetDrawFrame* p, const PolygonPoint* outer, const PolygonPoint* inner,
                  uint32_t count, int32_t ox, int32_t oy, uint32_t code, uint32_t style) {
  PolygonOrigin origin{ox - p->ox, oy - p->oy, gui_pixel_height(), gui_pixel_width()};
  PolygonPoint in[4];
  uint32_t n = std::min<uint32_t>(count, 3);
  // All three inner points are filled even when the inset produced fewer.
  for (uint32_t k = 0; k < 3; ++k) in[k] = k < n ? inner[k] : outer[k];
  polygon_framed_fill(outer, in, 3, &origin, code, style, 0);
}

void draw_end_zones(ScrollerGadget* s, const GadgetDrawFrame* p, const OuterFrame& of,
                    const TrackCodes& tc, uint32_t extra) {
  if (s->end_zone == 0) return;
  uint32_t look = widget_look(&s->gadget);
  const Rect& rect = s->gadget.box.rect;
  for (int end = 0; end < 2; ++end) {
    // The two ends mirror each other, with the jump zone outermost and the arrow next to the
    // track. For track 20..180, end_zone 16 and jump_zone 4, the start has its jump at 4..8 and
    // arrow at 8..20, the end its arrow at 180..192 and jump at 192..196.
    int32_t zone_from = end ? s->track_end : s->track_start - s->end_zone;
    int32_t zone_to = zone_from + s->end_zone;
    int32_t jump_from = end ? zone_to - s->jump_zone : zone_from;
    int32_t arrow_from = end ? zone_from : zone_from + s->jump_zone;
    int32_t arrow_len = s->end_zone - s->jump_zone;
    uint32_t arrow_bit = end ? PART_END_ARROW : PART_START_ARROW;
    uint32_t jump_bit = end ? PART_END_JUMP : PART_START_JUMP;
    if (s->jump_zone > 0) {
      uint32_t code = look;
      // Bit 8 gives the hover look; while the gadget is grabbed, the same code goes through
      // theme_code_on as well.
      if (s->part_state & jump_bit) code = pressed(s) ? theme_code_on(look | 8) : (look | 8);
      if (theme_style(theme_role(code, 2)) == 0) code = theme_role(code, 3);
      code = form(s, code);
      Rect zone = along_rect(s, jump_from, jump_from + s->jump_zone, of.cross);
      // With round caps the outermost margin of the zone is painted as background and the box
      // shortened by as much, so the box does not cover that strip.
      if (s->scroll_flags & SCROLL_ROUNDCAP_ZONES) {
        Rect strip = end ? along_rect(s, zone.x2 - of.margin, zone.x2, of.cross)
                         : along_rect(s, jump_from, jump_from + of.margin, of.cross);
        if (!horizontal(s)) strip = end ? along_rect(s, zone.y2 - of.margin, zone.y2, of.cross)
                                        : along_rect(s, jump_from, jump_from + of.margin, of.cross);
        widget_fill(p, strip, widget_background(&s->gadget));
        if (end) {
          if (horizontal(s)) zone.x2 -= of.margin; else zone.y2 -= of.margin;
        } else {
          if (horizontal(s)) zone.x1 += of.margin; else zone.y1 += of.margin;
        }
      }
      uint32_t r2 = theme_role(code, 2);
      framed_box(p, zone, code, theme_style(r2) | extra, theme_frame(r2), theme_frame_scaled(r2),
                 code);
    }
    // A layout with jump zones but no arrows makes both zones equal, which leaves no arrow to
    // draw.
    if (arrow_len <= 0) continue;
    uint32_t code = look;
    if (s->part_state & arrow_bit) code = pressed(s) ? theme_code_on(look | 8) : (look | 8);
    if (theme_style(theme_role(code, 1)) == 0) code = theme_role(code, 3);
    code = form(s, code);
    uint32_t style = theme_style(theme_role(code, 1)) | extra;
    Rect zone = along_rect(s, arrow_from, arrow_from + arrow_len, of.cross);
    int32_t ox = end ? rect.x2 : rect.x1, oy = end ? rect.y2 : rect.y1;
    const PolygonPoint* tri = end ? s->end_arrow : s->start_arrow;
    const PolygonPoint* in = end ? s->end_inset : s->start_inset;
    uint32_t count = end ? s->end_inset_count : s->start_inset_count;
    // Plain themes put a framed triangle on the flat track colour. Richer ones frame the whole
    // zone as a button and fill a flat triangle, which is why tri serves as both outlines.
    if (theme_complexity(look) < 3) {
      widget_fill(p, zone, form(s, end ? tc.lo : tc.hi));
      draw_polygon(p, tri, in, count, ox, oy, code, style);
    } else {
      framed_box(p, zone, code, style, theme_frame(code), theme_frame_scaled(code), code);
      draw_polygon(p, tri, tri, 3, ox, oy, theme_role(code, 1), 0);
    }
  }
}

void draw_knob(ScrollerGadget* s, const GadgetDrawFrame* p, const OuterFrame& of, uint32_t extra) {
  uint32_t look = widget_look(&s->gadget);
  uint32_t code = look;
  if (s->part_state & PART_KNOB) code = pressed(s) ? theme_code_on(look | 8) : (look | 8);
  code = form(s, code);
  uint32_t style = theme_style(code);
  Rect knob = along_rect(s, s->knob_start, s->knob_start + s->knob_length, of.cross);
  if (!horizontal(s)) knob = inset(knob, 0, 0);
  // The shadow takes its pixels from the knob's own rect, so the body is shrunk before it is
  // framed.
  if (style & STYLE_SHADOW) {
    Rect body = knob;
    body.y2 -= 1;
    if (!style_is_roundcap(style)) body.x2 -= 1;
    Rect line = horizontal(s) ? Rect{knob.x1, knob.y2 - 1, knob.x2, knob.y2}
                              : Rect{knob.x2 - 1, knob.y1, knob.x2, knob.y2};
    if (!style_is_roundcap(style)) widget_fill(p, line, form(s, theme_role(widget_background(&s->gadget), 7)));
    knob = body;
  }
  framed_box(p, knob, code, style | extra, theme_frame(look), theme_frame_scaled(look), code);
  if (theme_complexity(look | 3) <= 2 || (s->scroll_flags & SCROLL_SLIDER_LOOK)) return;
  if (horizontal(s)) {
    int32_t u = theme_frame(look | 2);
    // The three ridges need 6u + 4 pixels, and the test asks for 2u more. With u = 1 and a knob at
    // 60..100, mid is 80 and the ridges start at 75, 79 and 83, ending at 85.
    if (u <= 0 || 8 * u + 4 >= s->knob_length) return;
    int32_t mid = s->knob_start + s->knob_length / 2;
    int32_t x = mid - (3 * 2 * u + 2 * 2) / 2;
    for (int i = 0; i < 3; ++i, x += 2 * u + 2) {
      widget_fill(p, {x, knob.y1 + 2, x + u, knob.y2 - 2}, theme_role(code, 4));
      widget_fill(p, {x + u, knob.y1 + 2, x + 2 * u, knob.y2 - 2}, theme_role(code, 6));
    }
  } else {
    // Vertical ridges follow the same plan, with the gap scaled to vertical pixels.
    int32_t u = theme_frame_scaled(look | 2), gap = gui_scale(2);
    if (u <= 0 || 2 * gap + 8 * u >= s->knob_length) return;
    int32_t mid = s->knob_start + s->knob_length / 2;
    int32_t y = mid - (3 * 2 * u + 2 * gap) / 2;
    for (int i = 0; i < 3; ++i, y += 2 * u + gap) {
      widget_fill(p, {knob.x1 + 2, y, knob.x2 - 2, y + u}, theme_role(code, 5));
      widget_fill(p, {knob.x1 + 2, y + u, knob.x2 - 2, y + 2 * u}, theme_role(code, 7));
    }
  }
}

void scroller_draw(ScrollerGadget* s, const Rect* clip) {
  GadgetDrawFrame p;
  // gadget_draw_end is reached only after a successful begin, so keep new early returns above this
  // point or close the frame first.
  if (!widget_draw_begin(&s->gadget, clip, &p)) return;
  uint32_t extra = inactive(s) ? kInactiveStyle : 0;
  OuterFrame of = outer_frame(s);
  uint32_t o = outer_code(s);
  if (theme_complexity(o) != 0 && (of.f || of.fv)) {
    int32_t ax = horizontal(s) ? of.margin : of.f, ay = horizontal(s) ? of.fv : of.margin;
    Rect outer = widget_shift(&p, s->gadget.box.rect);
    Rect in = inset(outer, ax, ay);
    uint32_t bg = form(s, widget_background(&s->gadget));
    frame_draw_styled(&outer, &in, bg, theme_style(o) | extra, bg);
  }
  TrackCodes tc = track_codes(s);
  uint32_t before, after;
  bool show_before = (s->scroll_flags & SCROLL_TRACK_HOVER) && (s->part_state & PART_TRACK_BEFORE);
  bool show_after = (s->scroll_flags & SCROLL_TRACK_HOVER) && (s->part_state & PART_TRACK_AFTER);
  if (s->scroll_flags & SCROLL_ERROR_LOOK) {
    before = show_before ? 0x5E8 : 0x5E0;
    after = show_after ? 0x5E8 : 0x5E0;
  } else {
    // hi may already contain bit 8, so it is flipped rather than set: 0x2B becomes 0x23 and 0x23
    // becomes 0x2B. Either way the hovered track differs from the plain one.
    before = (s->scroll_flags & SCROLL_SLIDER_LOOK) ? (tc.hi ^ (show_before ? 8u : 0u))
                                                   : (tc.lo | (show_before ? 8u : 0u));
    after = tc.lo | (show_after ? 8u : 0u);
  }
  before = form(s, before);
  after = form(s, after);
  uint32_t st = theme_style(tc.hi) | extra;
  int32_t knob_end = s->knob_start + s->knob_length;
  Rect parts[2] = {along_rect(s, s->track_start, s->knob_start, of.cross),
                   along_rect(s, knob_end, s->track_end, of.cross)};
  uint32_t codes[2] = {before, after};
  for (int i = 0; i < 2; ++i) {
    if (rect_empty(parts[i])) continue;
    if (style_is_roundcap(st)) {
      int32_t f = theme_frame(codes[i]), fv = theme_frame_scaled(codes[i]);
      framed_box(&p, parts[i], codes[i], st, f, fv, codes[i]);
    } else if (s->scroll_flags & SCROLL_SLIDER_LOOK) {
      // The mask keeps the low three style bits and kInactiveStyle and drops the rest.
      framed_box(&p, parts[i], codes[i], st & 0x207, of.f, of.fv, codes[i]);
    } else {
      widget_fill(&p, parts[i], codes[i]);
    }
  }
  // The end zones and knob are drawn after the track, the knob last.
  draw_end_zones(s, &p, of, tc, extra);
  draw_knob(s, &p, of, extra);
  gadget_draw_end(&p);
}

}  // namespace

// The caller supplies the storage. widget_init fills the GadgetRecord at the front, and the clear
// starts just behind it, so fields of ScrollerGadget itself must be set after the clear.
ScrollerGadget* scroller_init(ScrollerGadget* s, RangeValue* value, WindowRecord* window,
                              uint32_t element) {
  uint32_t W = window ? window->style : 0;
  widget_init(&s->gadget, value, window, 386, scroller_handler, element | (W & 0x10));
  std::memset(reinterpret_cast<char*>(s) + sizeof(GadgetRecord), 0,
              sizeof *s - sizeof(GadgetRecord));
  uint32_t look = widget_look(&s->gadget);
  s->scroll_flags = SCROLL_PROPORTIONAL | (theme_complexity(look) <= 3 ? SCROLL_ARROWS : 0);
  timer_init(&s->repeat_timer, nullptr, &s->gadget, 2048);
  uint32_t style_code = theme_complexity(look | 0xB) >= 3 ? (look | 0xB) : (look | 3);
  preferred_thickness(s, look | 3, look | 1, style_code);
  s->gadget.box.min_width = s->pref_width;
  s->gadget.box.min_height = s->pref_height;
  return s;
}

ScrollerGadget* scrollbar_init(ScrollerGadget* s, RangeValue* value, WindowRecord* window) {
  return scroller_init(s, value, window, 0x280);
}

ScrollerGadget* slider_init(ScrollerGadget* s, RangeValue* value, WindowRecord* window) {
  scroller_init(s, value, window, 0x300);
  // Must follow scroller_init, which assigns scroll_flags outright and would lose these changes.
  s->scroll_flags = (s->scroll_flags & ~SCROLL_ARROWS) | 0x4081;
  return s;
}

// Maps the range onto the track. A track of 160 with V = 25, T = 100 and P = 30 gives a
// proportional knob of 40, leaves 120 free and offsets it by 30 * 120 / 75 = 48, provided min_knob
// is no larger than 40.
void scroller_knob_place(ScrollerGadget* s) {
  const RangeValue* v = range(s);
  int64_t t = s->track_end - s->track_start;
  uint64_t P = v->position, V = v->visible, T = v->total;
  // A position beyond the normal end stretches the total, so the knob still fits on the track.
  uint64_t mx = std::max(P + V, T);
  int64_t free;
  // The free length is what the knob can travel; it is cut to 0 below if the smallest knob
  // outgrows the track.
  if (mx == 0) {
    s->knob_length = s->min_knob;
    free = t - s->min_knob;
  } else if (s->scroll_flags & SCROLL_PROPORTIONAL) {
    int64_t len = int64_t(uint64_t(t) * V / mx);
    s->knob_length = int32_t(std::max<int64_t>(len, s->min_knob));
    free = t - s->knob_length;
  } else {
    int32_t w = fixed_knob(s);
    if (t < w) {
      s->knob_length = int32_t(t);
      free = 0;
    } else {
      s->knob_length = w;
      free = t - w;
    }
  }
  if (free < 0) free = 0;
  int64_t offset = 0;
  // V equals mx when the view holds everything, and the division would then be by zero; the knob
  // stays at the start.
  if (V != mx) offset = int64_t(std::min<uint64_t>(P, mx - V) * uint64_t(free) / (mx - V));
  s->knob_start = s->track_start + int32_t(offset);
}

void scroller_layout(ScrollerGadget* s) {
  widget_hit_whole(&s->gadget);
  OuterFrame of = outer_frame(s);
  s->track_start = axis_start(s) + of.margin;
  s->track_end = axis_end(s) - of.margin;
  int32_t w = button_length(s, of);
  // Three quarters of the button length, rounded up, and at least 4: w = 18 gives 14.
  s->min_knob = std::max(4, w - w / 4);
  int32_t t = s->track_end - s->track_start;
  s->end_zone = s->jump_zone = 0;
  if (s->scroll_flags & SCROLL_ARROWS) {
    uint32_t look = widget_look(&s->gadget);
    int32_t F = theme_frame(look), G = theme_frame_scaled(look);
    if (F == 0) F = G = 1;
    int32_t g = horizontal(s) ? F : G;
    int32_t K = 0;
    if (s->min_knob < t) {
      // L is the room for each arrow once the smallest knob has its place. With t = 40, min_knob =
      // 12 and g = 1 it is 13, so a button of 16 shrinks to 13 and leaves 14 for the track; at 2g
      // or less the arrows vanish.
      int32_t L = (t - s->min_knob) / 2 - g;
      K = w < L ? w : (2 * g < L ? L : 0);
      if (s->scroll_flags & SCROLL_JUMP_ZONES) {
        int32_t jump = w / 2 + 1 + ((s->scroll_flags & SCROLL_ROUNDCAP_ZONES) ? of.along : 0);
        if (w + 2 * K + s->min_knob + 2 < t) {
          s->jump_zone = jump;
          K += jump;
        }
      }
    }
    s->end_zone = K;
    s->track_start += K;
    s->track_end -= K;
    // Runs after the zones are final, as the triangles are computed from end_zone and jump_zone.
    // Equal zones mean there is no arrow.
    if (K != s->jump_zone) build_arrows(s, of, F, G);
  } else if (s->scroll_flags & SCROLL_JUMP_ZONES) {
    w += of.along - of.margin;
    // Two zones of w / 2 + 1 take at most w + 2 pixels, and the smallest knob must still have room
    // to move.
    if (s->min_knob + w + 2 < t) {
      s->jump_zone = s->end_zone = w / 2 + 1;
      s->track_start += s->end_zone;
      s->track_end -= s->end_zone;
    }
  }
  t = s->track_end - s->track_start;
  // The knob is placed only if it can travel; otherwise the gadget is marked too small and the
  // knob fields keep their former values.
  if (s->min_knob < t) {
    s->gadget.flags &= ~GADGET_TOO_SMALL;
    scroller_knob_place(s);
  } else {
    s->gadget.flags |= GADGET_TOO_SMALL;
  }
}

// The reverse of scroller_knob_place. With a track of 160, a knob of 40, V = 25 and T = 100, an
// offset of 48 gives 48 * 75 / 120 = 30. k must not lie before track_start, which drag_knob
// ensures.
uint32_t scroller_drag_position(ScrollerGadget* s, int32_t k) {
  const RangeValue* v = range(s);
  uint64_t P = v->position, V = v->visible, T = v->total;
  int64_t diff = k - s->track_start;
  int64_t M = s->track_end - s->track_start;
  // Past the normal end the proportional knob grows as it is dragged back. On a track of 160 from
  // 0, with V = 50, T = 60 and P = 40, k = 60 leaves a knob of 100 and gives position 30.
  if (T < P + V) {
    int64_t room = s->track_end - k;
    if (T != 0) room = std::min<int64_t>(room, int64_t(uint64_t(M) * V / T));
    if (s->scroll_flags & SCROLL_PROPORTIONAL)
      s->knob_length = int32_t(std::max<int64_t>(room, s->min_knob));
    if (room <= 0) return 0;
    return uint32_t(std::min<uint64_t>(uint64_t(diff) * V / uint64_t(room), 0xFFFFFFFFu));
  }
  if (k == s->track_start) return 0;
  int64_t free = M - s->knob_length;
  uint64_t mx = T - V;
  // Returns the exact last position at the end of travel and also keeps a zero free length out of
  // the division.
  if (diff >= free || free <= 0) return uint32_t(mx);
  return uint32_t(uint64_t(diff) * mx / uint64_t(free));
}

int scroller_update(ScrollerGadget* s) {
  if (!(s->gadget.flags & GADGET_ACTIVE)) return 0;
  scroller_layout(s);
  redraw(s);
  return 0;
}

int scroller_handler(MessageRecord* m, GadgetRecord* g) {
  auto* s = static_cast<ScrollerGadget*>(g->owner);
  // While the window's popup menu serves this scroller and is open, pointer and key messages
  // are the menu's.
  if ((s->scroll_flags & SCROLL_MENU_SERVED) && s->gadget.window &&
      s->gadget.window->popup_menu) {
    GadgetRecord* popup = s->gadget.window->popup_menu;
    bool open = popup_is_open(popup);
    if (open && popup_serves(m->code)) {
      // The popup may close while it handles the message, so it is asked again; if it closed, the
      // cleanup below runs in the same call.
      int answer = popup_forward(popup, m, g);
      if (popup_is_open(popup)) return answer;
      open = false;
    }
    if (!open) {
      window_overlay_remove(s->gadget.window);
      if (m->code != MSG_CHANGED) s->scroll_flags &= ~SCROLL_MENU_SERVED;
      // These messages end with the menu; others go on to the scroller's normal handling.
      if (m->code == MSG_CHANGED || m->code == 0) return 0;
    }
  }
  // Any message that arrives without the grab ends the repeat, so a timer cannot go on stepping
  // after release.
  if ((s->scroll_flags & SCROLL_REPEATING) && !pressed(s)) {
    s->scroll_flags &= ~SCROLL_REPEATING;
    timer_stop(&s->repeat_timer);
  }
  uint32_t code = m->code;
  // Cleared before dispatch, so the message leaves with code 0 unless a called function sets
  // another.
  m->code = 0;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      scroller_draw(s, &clip);
      break;
    }
    case MSG_ACTIVATE:
      scroller_update(s);
      break;
    case MSG_VALUE: {
      // 0x1C covers the track on both sides and the knob, whose bounds may move with the new
      // value, so their highlight is dropped unless the gadget is grabbed.
      uint32_t keep = pressed(s) ? s->part_state : (s->part_state & ~0x1Cu);
      RangeValue* v = range(s);
      apply_change(s, m, v->position, kRequestPlace | kRequestChange | keep);
      break;
    }
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      // part_state holds the part being pressed, so a timer message repeats its step; with no part
      // there is nothing to repeat.
      if (s->part_state) step_part(s, m, s->part_state);
      break;
    case MSG_KEY:
      key_step(s, m);
      break;
    case MSG_HOVER:
      // Plain themes do not follow the pointer for highlights, so the cursor flag is taken off
      // again.
      if (theme_complexity(widget_look(g)) < 2) {
        g->flags &= ~GADGET_ASKS_CURSOR;
        break;
      }
      g->flags |= GADGET_ASKS_CURSOR;
      if (pressed(s) || (g->flags & GADGET_HOVER)) find_part(s, m, false);
      else show_parts(s, 0);
      break;
    case MSG_MOTION:
    case MSG_CURSOR:
    case MSG_GRAB:
      // While the context-menu buttons are held, only the grab sends a notice; motion is swallowed
      // so it does not drag the knob.
      if (pressed(s) && (s->scroll_flags & SCROLL_CONTEXT_MENU) &&
          keymap_lookup_buttons(m->flags, 0x100) == kActionContextMenu) {
        if (code == MSG_GRAB) {
          s->scroll_flags |= SCROLL_MENU_REQUESTED;
          change_notice(m, g);
        }
      } else if (pressed(s)) {
        if (code == MSG_MOTION) drag_knob(s, m);
        else find_part(s, m, code == MSG_GRAB);
      } else {
        if (code == MSG_GRAB && (s->scroll_flags & SCROLL_REPORT_RELEASE)) {
          // The flags are saved across the notice and put back with the release bit added and
          // MF_NO_WINDOW removed.
          uint32_t flags = m->flags;
          change_notice(m, g);
          m->flags = (flags & ~MF_NO_WINDOW) | MESSAGE_RELEASE;
        }
        if ((g->flags & GADGET_HOVER) && theme_complexity(widget_look(g)) >= 2) {
          uint32_t keep = m->code;
          find_part(s, m, false);
          m->code = keep;
        } else {
          show_parts(s, 0);
        }
      }
      break;
    default:
      break;
  }
  return 0;
}

void scroller_release(ScrollerGadget* s) {
  // The timer is stopped before the gadget is forgotten, so it does not outlive the gadget it was
  // started for.
  if (s->scroll_flags & SCROLL_REPEATING) {
    s->scroll_flags &= ~SCROLL_REPEATING;
    timer_stop(&s->repeat_timer);
  }
  gadget_forget(&s->gadget);
}

// Clears only the flag, after which scroller_update neither lays out nor redraws.
void scroller_disable(ScrollerGadget* s) { s->gadget.flags &= ~GADGET_ACTIVE; }
