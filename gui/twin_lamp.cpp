// The twin lamp kind: flash timing, half tips and drawing.
#include "gui/twin_lamp.h"

#include <algorithm>
#include <cstring>

#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"
#include "gui/window_paint.h"

namespace {

// Draws a two-part lamp that lights on a value message and goes dark when its timer fires.
// MSG_VALUE reads the gadget's value, starts the flash timer and shows the new state; the timer's
// notice comes back to the same handler, which stops the timer and shows 0. LAMP_TIMER_RUNS has to
// follow the timer's place in the list, so starting and stopping go through start_flash and
// stop_flash. Pointer messages track which half is under the pointer and choose its tip.
constexpr int64_t kFlashRate = 1024;

uint32_t wanted(const TwinLamp* l) {
  auto* v = static_cast<const GadgetValue*>(l->gadget.value);
  return v ? v->choice : 0;
}

void paint_half(const GadgetDrawFrame* p, Rect r, uint32_t code, bool left) {
  if (rect_empty(r)) return;
  if (theme_complexity(code | 8) < 2) {
    widget_fill(p, r, code);
    return;
  }
  uint32_t style = theme_style(code);
  int32_t f = theme_frame(code), fv = theme_frame_scaled(code);
  Rect o = widget_shift(p, r);
  if ((style & STYLE_BASE_MASK) == STYLE_ROUNDCAP) {
    // The halves join: the left frame runs to its right edge, the right one starts a pixel in.
    if (left) o.x2 += f;
    else o.x1 -= f - 1;
  }
  // The maxima keep the inner rectangle from turning inside out when a half is narrower or lower
  // than its two frames.
  Rect i = {o.x1 + f, o.y1 + fv, std::max(o.x1 + f, o.x2 - f), std::max(o.y1 + fv, o.y2 - fv)};
  box_fill_framed(&o, &i, code, style, code);
}

void lamp_draw(TwinLamp* l, const Rect* clip) {
  GadgetDrawFrame p;
  if (!widget_draw_begin(&l->gadget, clip, &p)) return;
  const Rect& r = l->gadget.box.rect;
  // An odd pixel goes to the left half: edges 10 and 21 give 16, so 6 and 5 pixels. The pointer
  // test in the handler uses the same formula, so tips change where the halves meet.
  int32_t middle = (r.x1 + r.x2 + 1) / 2;
  uint32_t left = l->plain_code, right = l->plain_code;
  if (l->shown == 1) left = l->lit_code;
  if (l->shown == 2) left = right = l->full_code;
  paint_half(&p, {r.x1, r.y1, middle, r.y2}, left, true);
  // Drawn second, so that with joined halves it covers the left frame's overrun.
  paint_half(&p, {middle, r.y1, r.x2, r.y2}, right, false);
  gadget_draw_end(&p);
}

void stop_flash(TwinLamp* l) {
  timer_stop(&l->flash_timer);
  l->lamp_flags &= ~LAMP_TIMER_RUNS;
}

// A repeated value restarts the full period, about a quarter of a second at speed 100. The stop
// comes first because timer_init would clear the link of a listed timer.
void start_flash(TwinLamp* l) {
  timer_stop(&l->flash_timer);
  timer_init(&l->flash_timer, l->gadget.window, &l->gadget, kFlashRate);
  timer_start(&l->flash_timer);
  l->lamp_flags |= LAMP_TIMER_RUNS;
}

void show(TwinLamp* l, uint32_t state) {
  if (state == l->shown) return;
  l->shown = state;
  lamp_draw(l, nullptr);
}

}  // namespace

TwinLamp* twin_lamp_init(TwinLamp* l, GadgetValue* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  uint32_t dialog = W & 0x10;
  widget_init(&l->gadget, value, window, 450, twin_lamp_handler, dialog | 0x100);
  // This value is no text id; it makes the tip timer send MSG_TIP_REQUEST, which the handler
  // answers for each half.
  l->gadget.tip_text = 0xFFFFFFFFu;
  std::memset(&l->flash_timer, 0, sizeof l->flash_timer);
  timer_init(&l->flash_timer, window, &l->gadget, kFlashRate);
  l->shown = 0;
  l->lamp_flags = 0;
  l->plain_code = dialog | 0x100;
  // Same element as the plain code, with the hilight role (3) and the select plane (8); the full
  // code has the role alone.
  l->lit_code = dialog | 0x10B;
  l->full_code = dialog | 0x103;
  uint32_t look = widget_look(&l->gadget);
  // Room for two halves with a frame on either side, plus four pixels.
  l->gadget.box.min_width = 4 * theme_frame(look) + 4;
  l->gadget.box.min_height = 2 * theme_frame_scaled(look) + 2;
  l->gadget.box.natural = 9999;
  return l;
}

int twin_lamp_update(TwinLamp* l) {
  GadgetRecord* g = &l->gadget;
  if (!(g->flags & GADGET_ACTIVE)) return 0;
  widget_hit_whole(g);
  if (widget_width(g) < 6 || widget_height(g) < 6) {
    g->flags |= GADGET_TOO_SMALL;
  } else {
    g->flags &= ~GADGET_TOO_SMALL;
    // A running flash keeps its state; otherwise the lamp takes up the gadget's current value.
    if (!(l->lamp_flags & LAMP_TIMER_RUNS)) l->shown = wanted(l);
  }
  lamp_draw(l, nullptr);
  return 0;
}

int twin_lamp_handler(MessageRecord* m, GadgetRecord* g) {
  auto* l = static_cast<TwinLamp*>(g->owner);
  uint32_t code = m->code;
  m->code = 0;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      lamp_draw(l, &clip);
      break;
    }
    case MSG_VALUE: {
      uint32_t v = wanted(l);
      if (l->lamp_flags & LAMP_TIMER_RUNS) {
        // While lit, the lamp may only stay or grow brighter: 2 is taken, 1 unless both halves are
        // lit, and 0 is ignored, so a light lasts its whole period.
        if (!(v == 2 || (v == 1 && l->shown < 2))) break;
      }
      start_flash(l);
      show(l, v);
      break;
    }
    case MSG_TIMER_STEP:
    case MSG_TIMER_END:
      stop_flash(l);
      show(l, 0);
      break;
    case MSG_CURSOR:
    case MSG_HOVER: {
      const Rect& r = g->box.rect;
      bool left = m->x < (r.x1 + r.x2 + 1) / 2;
      // The flag starts clear, so a first move over the left half counts as a crossing. Each
      // crossing removes the old overlay and starts the wait for the other half's tip.
      if (left != bool(l->lamp_flags & LAMP_POINTER_LEFT)) {
        l->lamp_flags ^= LAMP_POINTER_LEFT;
        if (g->window) window_overlay_remove(g->window);
        tip_timer_start(drag_record(), g, m->x, m->y, 0);
      }
      break;
    }
    case MSG_ACTIVATE:
      twin_lamp_update(l);
      break;
    case MSG_TIP_REQUEST:
      if (g->window)
        show_tip_by_id(g->window, (l->lamp_flags & LAMP_POINTER_LEFT) ? 0x10003FF1u : 0x10003FF3u,
                       0, m->x, m->y);
      break;
    default:
      break;
  }
  return 0;
}

void twin_lamp_release(TwinLamp* l) {
  // The timer list points into the lamp, so the timer must leave it before the lamp's memory goes.
  stop_flash(l);
  gadget_forget(&l->gadget);
}

void twin_lamp_disable(TwinLamp* l) { l->gadget.flags &= ~GADGET_ACTIVE; }
