// The gauge kind: natural size, bar placement and drawing.
#include "gui/gauge.h"

#include <algorithm>
#include <cstring>

#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/scroller.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"

namespace {

// Turns a value's position, visible part and total into two x positions, and paints the gauge as
// up to three parts around them. gauge_place computes bar_start and bar_end from the value and the
// gadget's rect, and gauge_draw only reads them, so placing must come first after a change of
// value or size; gauge_update does both in that order. A value or activate message leads to
// gauge_update, while a draw message repaints with the positions last placed. An attached scroller
// gets its rect from the same placement.
void natural_size(GaugeGadget* gg) {
  uint32_t L = widget_look(&gg->gadget), W = widget_background(&gg->gadget);
  uint32_t dialog = L & 0x10;
  uint32_t h = dialog | 0x381, g = dialog | 0x383;
  uint32_t s2code = theme_complexity(dialog | 0x38B) >= 3 ? (dialog | 0x38B) : g;
  int32_t width, height;
  bar_thickness(L, W, h, g, s2code, &width, &height);
  gg->gadget.box.min_width = width;
  gg->gadget.box.min_height = height;
}

uint32_t form(const GaugeGadget* g, uint32_t code) {
  return (g->gadget.flags & GADGET_INACTIVE_LOOK) ? theme_code_inactive(code) : code;
}

// The frame sizes of a code, limited for a round-capped style to fit a box of w by h.
void limited_frames(uint32_t code, int32_t w, int32_t h, int32_t* f, int32_t* fv) {
  *f = theme_frame(code);
  *fv = theme_frame_scaled(code);
  if (!style_is_roundcap(theme_style(code))) return;
  // Leaves at least two rows between the caps when the box has them: with h = 12 the limit is 5,
  // so a frame of 8 becomes 5. The horizontal size is then derived again from the reduced one, to
  // keep the cap's shape.
  int32_t limit = std::max(0, (h - 2) / 2);
  if (*fv > limit) {
    *fv = limit;
    *f = std::min(gui_unscale(*fv), std::max(0, (w - 2) / 2));
  }
}

void draw_part(const GadgetDrawFrame* p, Rect r, uint32_t code, bool framed, uint32_t extra) {
  if (rect_empty(r)) return;
  if (!framed) {
    widget_fill(p, r, code);
    return;
  }
  int32_t f, fv;
  limited_frames(code, r.x2 - r.x1, r.y2 - r.y1, &f, &fv);
  Rect o = widget_shift(p, r);
  // The max calls stop the inner rect from turning inside out in a narrow part: 4 pixels wide with
  // f = 3, its right edge would fall at 1 but is held at 3, so the inside is empty.
  Rect i = {o.x1 + f, o.y1 + fv, std::max(o.x1 + f, o.x2 - f), std::max(o.y1 + fv, o.y2 - fv)};
  box_fill_framed(&o, &i, code, theme_style(code) | extra, code);
}

void gauge_draw(GaugeGadget* g, const Rect* clip) {
  Rect limit = clip ? *clip : g->gadget.box.rect;
  // The room before the bar belongs to the attached scroller, so drawing starts at the bar and
  // does not paint over it.
  if (g->gauge_flags & GAUGE_ATTACHED) limit.x1 = std::max(limit.x1, g->bar_start);
  if (rect_empty(limit)) return;
  GadgetDrawFrame p;
  if (!widget_draw_begin(&g->gadget, &limit, &p)) return;
  uint32_t extra = (g->gadget.flags & GADGET_INACTIVE_LOOK) ? 0x200 : 0;
  const Rect& r = g->gadget.box.rect;
  uint32_t look = form(g, widget_look(&g->gadget));
  int32_t f = 0, fv = 0;
  // Sizes and style come from the normal look even when the inactive one is drawn, so the parts do
  // not shift when the look changes.
  if ((g->gauge_flags & GAUGE_FRAMED) && theme_frame(widget_look(&g->gadget)) != 0) {
    limited_frames(widget_look(&g->gadget), r.x2 - r.x1, r.y2 - r.y1, &f, &fv);
    Rect o = widget_shift(&p, r);
    Rect i = {o.x1 + f, o.y1 + fv, o.x2 - f, o.y2 - fv};
    uint32_t bg = form(g, widget_background(&g->gadget));
    frame_draw_styled(&o, &i, look, theme_style(widget_look(&g->gadget)) | extra, bg);
  }
  int32_t left = r.x1 + f, right = r.x2 - f, top = r.y1 + fv, bottom = r.y2 - fv;
  // be is clamped from bs upwards, so the three parts stay in order and meet without overlapping.
  // std::clamp needs left <= right, which the size test in gauge_place provides for.
  int32_t bs = std::clamp(g->bar_start, left, right), be = std::clamp(g->bar_end, bs, right);
  if (p.area.x1 < bs && !(g->gauge_flags & GAUGE_ATTACHED))
    draw_part(&p, {left, top, bs, bottom}, form(g, g->before_code),
              g->gauge_flags & GAUGE_BEFORE_BOX, extra);
  if (be > p.area.x1 && bs < p.area.x2)
    draw_part(&p, {bs, top, be, bottom}, form(g, g->bar_code), g->gauge_flags & GAUGE_BAR_BOX,
              extra);
  if (p.area.x2 > be)
    draw_part(&p, {be, top, right, bottom}, form(g, g->after_code),
              g->gauge_flags & GAUGE_AFTER_BOX, extra);
  gadget_draw_end(&p);
}

}  // namespace

GaugeGadget* gauge_init(GaugeGadget* g, RangeValue* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  uint32_t dialog = W & 0x10;
  widget_init(&g->gadget, value, window, 384, gauge_handler, dialog | 0x380);
  g->attached = nullptr;
  g->bar_code = W;
  g->before_code = dialog | 0x38B;
  g->after_code = dialog | 0x380;
  // 26 is 0x1A: GAUGE_BOX_MODE with GAUGE_BEFORE_BOX and GAUGE_AFTER_BOX, so the outer frame and
  // the bar's own box are off.
  g->gauge_flags = 26;
  g->bar_start = g->bar_end = 0;
  natural_size(g);
  return g;
}

void gauge_place(GaugeGadget* g) {
  widget_hit_whole(&g->gadget);
  const Rect& r = g->gadget.box.rect;
  int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  uint32_t look = widget_look(&g->gadget);
  int32_t e = 0, d = 0, need = 2;
  if (g->gauge_flags & GAUGE_FRAMED) {
    e = theme_frame(look);
    d = theme_frame_scaled(look);
    need = 2 * e + 2;
  }
  if (w <= need || h <= 2 * d + 2) {
    // The bar positions and the attached scroller keep their earlier placement on this path.
    g->gadget.flags |= GADGET_TOO_SMALL;
    return;
  }
  g->gadget.flags &= ~GADGET_TOO_SMALL;
  const RangeValue* v = static_cast<const RangeValue*>(g->gadget.value);
  uint64_t P = v ? v->position : 0, V = v ? v->visible : 0, T = v ? v->total : 0;
  // Tp is at least P + V, so R is never below P and a position past the total still lands inside.
  // R is 0 only when P is 0 and V covers the total; the bar then starts at the left edge. The
  // 64-bit sums cannot overflow.
  uint64_t Tp = std::max(P + V, T);
  uint64_t R = Tp - V;
  g->bar_start = r.x1;
  if (g->gauge_flags & GAUGE_BOX_MODE) {
    // The closing box is as wide as the gauge is high, up to two frames plus 2. With w = 200, e =
    // 0 and u = 6 the room is 194, so P = 1 of R = 2 puts bar_start 97 pixels in.
    int32_t u = std::min(gui_unscale(h), 2 * theme_frame(g->after_code) + 2);
    int64_t room = std::max<int64_t>(0, w - u - 2 * e);
    if (R != 0) g->bar_start = r.x1 + int32_t(uint64_t(room) * std::min(P, R) / R);
    g->bar_end = r.x2 - u - e;
  } else {
    // The bar is span x V / T' long and its start moves over the span it leaves free, so that
    // it never runs past the gauge (with V = 0 the start is P x span / T').
    uint64_t span = uint64_t(w - 2 * e);
    // With w = 204, e = 2, P = 50, V = 25 and T = 100, span is 200 and length 50; R is 75, so the
    // bar starts at 50 x 150 / 75 = 100 and ends at 150.
    uint64_t length = Tp == 0 ? 0 : span * V / Tp;
    if (R != 0) g->bar_start = r.x1 + int32_t(std::min(P, R) * (span - length) / R);
    g->bar_end = g->bar_start + int32_t(length);
  }
  if ((g->gauge_flags & GAUGE_ATTACHED) && g->attached) {
    // The scroller lays itself out from this rect, so the rect and the active flag are set before
    // scroller_update.
    g->attached->box.rect = {r.x1 + e, r.y1 + d, g->bar_start, r.y2 - d};
    g->attached->flags |= GADGET_ACTIVE;
    scroller_update(static_cast<ScrollerGadget*>(g->attached->owner));
  }
}

int gauge_update(GaugeGadget* g) {
  if (!(g->gadget.flags & GADGET_ACTIVE)) return 0;
  gauge_place(g);
  gauge_draw(g, nullptr);
  return 0;
}

int gauge_handler(MessageRecord* m, GadgetRecord* gadget) {
  auto* g = static_cast<GaugeGadget*>(gadget->owner);
  if (m->code == MSG_DRAW) {
    Rect clip;
    std::memcpy(&clip, m->payload, sizeof clip);
    gauge_draw(g, &clip);
  } else if (m->code == MSG_VALUE || m->code == MSG_ACTIVATE) {
    gauge_update(g);
  }
  return 0;
}

void gauge_release(GaugeGadget* g) { gadget_forget(&g->gadget); }

void gauge_disable(GaugeGadget* g) {
  g->gadget.flags &= ~GADGET_ACTIVE;
  // gauge_place made the attached gadget active, so it has to be switched off together with the
  // gauge.
  if ((g->gauge_flags & GAUGE_ATTACHED) && g->attached) g->attached->flags &= ~GADGET_ACTIVE;
}
