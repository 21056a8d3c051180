// The centred slider kind.
#include "gui/centred_slider.h"

#include <algorithm>
#include <cstring>

#include "gui/message_codes.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/widget_support.h"

namespace {

// Draws and runs a scrollbar with a centring triangle and two signs below it, two gadgets sharing
// one RangeValue. centred_slider_init links them, and centred_slider_update places the scrollbar,
// computes the triangle with its hit area and draws; slider_draw relies on that layout.
// centred_slider_handler turns a press on the triangle into the centre position, tells the
// scrollbar and sends a change notice.
void slider_draw(CentredSlider* c, const Rect* clip) {
  GadgetRecord* g = &c->gadget;
  Rect below = g->box.rect;
  if (!(g->flags & GADGET_TOO_SMALL)) below.y1 = c->scrollbar.gadget.box.rect.y2;
  GadgetDrawFrame f;
  if (!gadget_draw_begin(g, &below, clip, &f)) return;
  uint32_t look = widget_look(g);
  if (g->flags & GADGET_INACTIVE_LOOK) look = theme_code_inactive(look);
  int32_t fx = c->hmargin, fy = c->vmargin;
  int32_t width = below.x2 - below.x1, height = below.y2 - below.y1;
  int32_t m = std::min(height - fy, (width - fx) / 2 - fx);
  int32_t o = theme_frame(widget_look(g)), t = theme_frame_scaled(widget_look(g));
  if (o + 1 < m && height - fy > t + 1) {
    // The even part keeps both arms of the plus equally long around its stroke; frame 1 and room
    // 10 give a bar of 9.
    int32_t bar = o + ((m - o) & ~1);
    int32_t y = below.y1 + fy + (height - fy - std::max(t, 1)) / 2;
    int32_t th = std::max(t, 1);
    widget_fill(&f, {below.x1 + fx, y, below.x1 + fx + bar, y + th}, look);
    int32_t right = below.x2 - fx;
    widget_fill(&f, {right - bar, y, right, y + th}, look);
    int32_t mid = right - bar / 2;
    int32_t up = std::max(o, 1);
    widget_fill(&f, {mid - up / 2, y - bar / 2 + th / 2, mid - up / 2 + up, y + bar / 2 + th / 2},
                look);
  }
  uint32_t code = c->mark_code;
  // Hover lights the triangle from complexity 2 on, which matches the handler's redraw on
  // MSG_HOVER.
  bool lit = (g->flags & GADGET_GRAB) ||
             ((g->flags & GADGET_HOVER) && theme_complexity(code) >= 2);
  if (theme_complexity(code) < 3) {
    if (lit) code |= 8;
  } else {
    code = look;
  }
  if (g->flags & GADGET_INACTIVE_LOOK) code = theme_code_inactive(code);
  PolygonOrigin origin{c->triangle_box.x1 - f.ox, c->triangle_box.y1 - f.oy, gui_pixel_height(),
                       gui_pixel_width()};
  PolygonPoint inner[3];
  // When polygon_offset answered fewer than three points, the outer corners stand in for the
  // missing inner ones.
  for (int k = 0; k < 3; ++k)
    inner[k] = uint32_t(k) < c->triangle_count ? c->triangle_inset[k] : c->triangle[k];
  polygon_framed_fill(c->triangle, inner, 3, &origin, code, theme_style(theme_role(code, 1)), 0);
  gadget_draw_end(&f);
}

}  // namespace

CentredSlider* centred_slider_init(CentredSlider* c, RangeValue* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  uint32_t dialog = W & 0x10;
  widget_init(&c->gadget, value, window, 386, centred_slider_handler, 0x22 | (W & 0x18));
  scroller_init(&c->scrollbar, value, window, 0x280);
  c->scrollbar.scroll_flags = (c->scrollbar.scroll_flags & ~SCROLL_ARROWS) | SCROLL_HORIZONTAL;
  // The two gadgets hold pointers to each other inside this struct, so it must not be moved once
  // set up.
  c->scrollbar.gadget.focus_next = &c->gadget;
  c->gadget.next = &c->scrollbar.gadget;
  c->mark_code = 0x280 | dialog;
  int32_t canvas = theme_frame(dialog);
  c->hmargin = canvas ? 3 * canvas : 3;
  c->vmargin = std::max(1, gui_scale(c->hmargin));
  c->triangle_count = 0;
  c->triangle_box = {0, 0, 0, 0};
  c->gadget.box.min_width = 2 * std::max(c->scrollbar.pref_height, 2 * c->hmargin);
  // A scrollbar 16 high asks for 26 plus the margin, which leaves 10 for the triangle.
  c->gadget.box.min_height = c->vmargin + 13 * c->scrollbar.pref_height / 8;
  return c;
}

int centred_slider_update(CentredSlider* c) {
  GadgetRecord* g = &c->gadget;
  if (!(g->flags & GADGET_ACTIVE)) {
    c->scrollbar.gadget.flags &= ~GADGET_ACTIVE;
    return 0;
  }
  const Rect& r = g->box.rect;
  int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  // Without room the scrollbar is switched off and the hit area emptied, so the triangle takes no
  // press; slider_draw then covers the whole rectangle.
  if (w < g->box.min_width || h < g->box.min_height) {
    c->scrollbar.gadget.flags &= ~GADGET_ACTIVE;
    g->flags |= GADGET_TOO_SMALL;
    g->hit_x0 = g->hit_y0 = g->hit_x1 = g->hit_y1 = 0;
    gadget_draw(g);
    return 0;
  }
  g->flags &= ~GADGET_TOO_SMALL;
  c->scrollbar.gadget.box.rect = {r.x1, r.y1, r.x2, r.y1 + c->scrollbar.pref_height};
  c->scrollbar.gadget.flags |= GADGET_ACTIVE;
  if (g->flags & GADGET_INACTIVE_LOOK) c->scrollbar.gadget.flags |= GADGET_INACTIVE_LOOK;
  else c->scrollbar.gadget.flags &= ~GADGET_INACTIVE_LOOK;
  int32_t top = c->scrollbar.gadget.box.rect.y2;
  int32_t m = std::max(1, r.y2 - top - c->vmargin);
  int32_t tw = std::clamp(gui_unscale(m), 1, std::max(1, w - 2 * c->hmargin));
  int32_t x0 = r.x1 + (w - tw) / 2;
  c->triangle_box = {x0, r.y2 - m, x0 + tw, r.y2};
  c->triangle[0] = {tw / 2, -1};
  c->triangle[1] = {tw, m};
  c->triangle[2] = {-1, m};
  int32_t fx = std::max(1, theme_frame(c->mark_code)), fy = std::max(1, theme_frame_scaled(c->mark_code));
  c->triangle_count = uint32_t(polygon_offset(c->triangle, c->triangle_inset, 3, fx, fy));
  // The hit area counts from the gadget's corner, while triangle_box is in window coordinates.
  g->hit_x0 = c->triangle_box.x1 - r.x1;
  g->hit_y0 = c->triangle_box.y1 - r.y1;
  g->hit_x1 = c->triangle_box.x2 - r.x1;
  g->hit_y1 = c->triangle_box.y2 - r.y1;
  // The scrollbar is activated after its rectangle and flags are set, so it starts from the new
  // layout.
  notify_activate(&c->scrollbar.gadget);
  gadget_draw(g);
  return 0;
}

int centred_slider_handler(MessageRecord* m, GadgetRecord* g) {
  auto* c = static_cast<CentredSlider*>(g->owner);
  uint32_t code = m->code;
  // Clearing the code ends the message here; the MSG_CHANGED case puts it back so that the change
  // travels on.
  m->code = 0;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      slider_draw(c, &clip);
      break;
    }
    case MSG_VALUE:
    case MSG_ACTIVATE:
      centred_slider_update(c);
      break;
    case MSG_HOVER:
      if (theme_complexity(c->mark_code) > 1) gadget_draw(g);
      break;
    case MSG_RELEASE_KEPT:
      gadget_draw(g);
      break;
    case MSG_GRAB:
      if (g->flags & GADGET_GRAB) {
        auto* v = static_cast<RangeValue*>(g->value);
        // A total of 101 gives 50. The scrollbar is told when the position moved, but the change
        // notice goes out for a press at the centre too.
        uint32_t centre = v->total / 2;
        if (v->position != centre) {
          v->position = centre;
          notify_value(&c->scrollbar.gadget);
        }
        change_notice(m, g);
      }
      gadget_draw(g);
      break;
    case MSG_CHANGED:
      m->code = MSG_CHANGED;
      m->flags &= ~MF_NO_WINDOW;
      break;
    default:
      break;
  }
  return 0;
}

void centred_slider_release(CentredSlider* c) {
  scroller_release(&c->scrollbar);
  gadget_forget(&c->gadget);
}

// Both flags are cleared because the scrollbar is a gadget with an active flag of its own.
void centred_slider_disable(CentredSlider* c) {
  c->gadget.flags &= ~GADGET_ACTIVE;
  c->scrollbar.gadget.flags &= ~GADGET_ACTIVE;
}
