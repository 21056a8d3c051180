// Check box layout, toggling, popup menu service and drawing.
#include "gui/check_box.h"

#include <cstring>

#include "display/theme_fonts.h"
#include "foundation/key_map.h"
#include "foundation/text_string.h"
#include "gui/button.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/rect_ops.h"
#include "gui/styled_frame.h"
#include "gui/theme.h"
#include "gui/window_paint.h"

namespace {

// Lays out, draws and switches a check box with a label and two or three states. natural_layout
// computes the box, text and hit positions from the gadget's corner, relayout moves them to the
// middle of the real rectangle, and draw relies on both; control_update runs relayout and draw
// together. control_handler toggles the value on a grab and sends the change notice at the press
// or the release, depending on GADGET_RELEASE_ENDS_GRAB. While a popup menu is served, the
// messages it handles go to the menu first.
constexpr uint64_t kCheckFlags = 386;
constexpr uint32_t kActionContextMenu = 0x109;
constexpr uint32_t kActionHalfOn = 0x4002;
constexpr uint32_t kContextControl = 0x100;
constexpr uint32_t kContextHalf = 0x4000;

CheckBoxGadget* box_of(GadgetRecord* g) { return static_cast<CheckBoxGadget*>(g->owner); }
GadgetValue* value_of(CheckBoxGadget* box) {
  return static_cast<GadgetValue*>(box->gadget.value);
}

// Measures under the label font by pushing a draw state on the window's target, so the window must
// be set; the pop ends that state again.
Rect measure_texts(CheckBoxGadget* box) {
  DrawStackEntry entry;
  draw_push(&entry, &box->gadget.window->target);
  draw_set_font(box->font_code);
  Rect r;
  value_texts_extent(value_of(box), &r);
  draw_pop();
  return r;
}

void natural_layout(CheckBoxGadget* box) {
  GadgetRecord& g = box->gadget;
  Rect R = measure_texts(box);
  int32_t th = R.y2 - R.y1;
  // The box takes three quarters of the text height, 12 for a text of 16, but at least room for
  // four frame widths and 2 pixels.
  int32_t e = th <= 5 ? 4 : th * 6 / 8;
  int32_t bh = 4 * theme_frame_scaled(box->text_code) + 2;
  if (e > bh) bh = e;
  int32_t bw = 4 * theme_frame(box->text_code) + 2;
  if (gui_unscale(bh) > bw) bw = gui_unscale(bh);
  int32_t half = (bh + 1) >> 1;
  // With bh and bw 12 the box spans 6 to 18 both ways and the hit area is 36 by 24, which leaves
  // room for a mark that reaches past the box.
  box->box_y0 = half;
  box->box_y1 = half + bh;
  box->box_x0 = bw >> 1;
  box->box_x1 = bw + (bw >> 1);
  box->text_y = half + ((bh - th) >> 1) - R.y1;
  if (box->text_y < 1) box->text_y = 1;
  g.hit_x0 = 0;
  g.hit_y0 = 0;
  g.hit_x1 = 2 * (bw + (bw >> 1));
  g.hit_y1 = 2 * half + bh;
  box->text_x = 2 * (bw + (bw >> 1)) + 1 - R.x1;
  g.box.min_width = box->text_x + R.x2;
  int32_t h = 2 * half + bh;
  if (box->text_y + R.y2 > h) h = box->text_y + R.y2;
  g.box.min_height = h;
  box->natural_height = h;
  g.box.natural = 9999;
  box->centre_shift = 0;
  box->text_right = box->text_x + R.x2;
  box->text_bottom = box->text_y + R.y2;
}

bool hit_too_small(const CheckBoxGadget* box) {
  const Rect& r = box->gadget.box.rect;
  return r.x2 - r.x1 < box->gadget.hit_x1 || r.y2 - r.y1 < box->gadget.hit_y1;
}

void relayout(CheckBoxGadget* box) {
  GadgetRecord& g = box->gadget;
  const Rect& r = g.box.rect;
  int32_t d = (r.y2 - r.y1) - box->natural_height;
  int32_t shift = d < 2 ? 0 : d / 2;
  // Moves by the difference from the last shift, so repeated updates do not add up. With natural
  // height 24 and a rectangle of 31 the shift is 3; a rectangle lower than natural gives 0.
  if (shift != box->centre_shift) {
    int32_t delta = shift - box->centre_shift;
    g.hit_y0 += delta;
    g.hit_y1 += delta;
    box->box_y0 += delta;
    box->box_y1 += delta;
    box->text_y += delta;
    box->centre_shift = shift;
  }
  if (box->check_flags & CHECK_BOX_ONLY) {
    if (hit_too_small(box)) g.flags |= GADGET_TOO_SMALL;
    else g.flags &= ~GADGET_TOO_SMALL;
    return;
  }
  Rect R = measure_texts(box);
  box->text_right = box->text_x + R.x2;
  box->text_bottom = box->text_y + R.y2;
  // The text counts as having no room when its left or top edge falls outside; a text that fits in
  // part is still drawn.
  if (r.x2 - r.x1 < box->text_x + R.x1 || r.y2 - r.y1 < box->text_y + R.y1) {
    box->check_flags |= CHECK_NO_TEXT_ROOM;
    if (hit_too_small(box)) g.flags |= GADGET_TOO_SMALL;
    else g.flags &= ~GADGET_TOO_SMALL;
  } else {
    box->check_flags &= ~CHECK_NO_TEXT_ROOM;
    g.flags &= ~GADGET_TOO_SMALL;
  }
}

void draw_mark(CheckBoxGadget* box, const Rect& b, const Rect& inner, int state, int c,
               uint32_t mark, uint32_t face) {
  // State 0 draws no mark. At complexity 0 state 1 draws none either, as the face colour shows it.
  if (state == 1) {
    if (c >= 3) {
      int32_t x = inner.x1, y = inner.y1;
      int32_t hw = (inner.x2 - inner.x1) / 2, hh = (inner.y2 - inner.y1) / 2;
      int32_t a, bb;
      if (hh == hw + 1) {
        a = hw;
        bb = hh;
      } else {
        a = hw == hh + 1 ? hh : hw;
        bb = hh;
      }
      // The points run along the tick and back one pixel lower; an inner square of 10 gives (2,2),
      // (5,5), (10,0), then (10,1), (5,6), (2,3).
      DrawPoint p[6] = {{x + a / 2, y + bb / 2}, {x + a, y + bb},         {x + 2 * a, y},
                        {x + 2 * a, y + 1},     {x + a, y + bb + 1},     {x + a / 2, y + bb / 2 + 1}};
      draw_set_colour(mark);
      draw_polyline(p, 6);
    } else if (c == 2) {
      int32_t bw = b.x2 - b.x1, bh = b.y2 - b.y1;
      DrawPoint p[4] = {{b.x1 - bw / 4, b.y1 + bh / 4},
                        {b.x1 + bw / 2, b.y1 + bh / 2},
                        {b.x2 + bw, b.y1 - bh / 2},
                        {b.x1 + bw / 4, b.y2 + bh / 4}};
      draw_set_colour(mark);
      draw_fill_polygon(p, 4);
    } else if (c == 1) {
      draw_set_colour(mark & ~THEME_PLANE_SELECT);
      draw_line(inner.x1, inner.y1, inner.x2 - 2, inner.y2 - 1);
      draw_line(inner.x1 + 1, inner.y1, inner.x2 - 1, inner.y2 - 1);
      draw_line(inner.x1, inner.y2 - 1, inner.x2 - 2, inner.y1);
      draw_line(inner.x1 + 1, inner.y2 - 1, inner.x2 - 1, inner.y1);
    }
    return;
  }
  if (state == 2) {
    Rect lower = {inner.x1, (inner.y1 + inner.y2) / 2, inner.x2, inner.y2};
    draw_set_colour(c >= 2 ? mark : c == 1 ? (mark & ~THEME_PLANE_SELECT)
                                           : (face ^ THEME_PLANE_SELECT));
    rect_fill_clipped(nullptr, &lower);
  }
  (void)box;
}

void draw(CheckBoxGadget* box, const Rect* clip) {
  GadgetRecord& g = box->gadget;
  bool text_laid = !(box->check_flags & (CHECK_BOX_ONLY | CHECK_NO_TEXT_ROOM));
  Rect area = g.box.rect;
  if (text_laid) {
    if (area.x2 < area.x1 + box->text_right) area.x2 = area.x1 + box->text_right;
    if (area.y2 < area.y1 + box->text_bottom) area.y2 = area.y1 + box->text_bottom;
  }
  GadgetDrawFrame frame;
  if (!gadget_draw_begin(&g, &area, clip, &frame)) return;
  GadgetValue* value = value_of(box);
  uint32_t choice = value ? value->choice : 0;
  // Without CHECK_THREE_STATE the low bit alone decides, so choice 2 draws as off and 3 as on.
  int state = (box->check_flags & CHECK_THREE_STATE) && choice == 2 ? 2 : int(choice & 1);
  uint32_t text_code = box->text_code, look = box->font_code, mark = box->mark_code;
  bool inactive = g.flags & GADGET_INACTIVE_LOOK;
  if (state) {
    text_code = theme_code_on(text_code);
    look = theme_code_on(look);
    mark = theme_code_on(mark);
  }
  if (inactive) {
    text_code = theme_code_inactive(text_code);
    look = theme_code_inactive(look);
    mark = theme_code_inactive(mark);
  }
  int32_t x0 = g.box.rect.x1 - frame.ox, y0 = g.box.rect.y1 - frame.oy;
  int32_t hit_right = g.box.rect.x1 + g.hit_x1;
  // Text and box are skipped separately: a paint area that ends at the hit area leaves the label
  // out, one that starts beyond it leaves the box out.
  if (text_laid && frame.area.x2 > hit_right) {
    const char* text = value_text(value, 0);
    if (text) {
      draw_set_font(box->font_code);
      if (inactive && theme_complexity(box->text_code) < 4) {
        text_draw_engraved(text, x0 + box->text_x, y0 + box->text_y, box->text_code,
                           g.box.colour);
      } else {
        uint32_t colour = text_code;
        if (theme_complexity(text_code | THEME_PLANE_SELECT) > 3 && state)
          colour |= THEME_PLANE_SELECT;
        draw_set_colour(colour);
        draw_text(text, text_length(text), x0 + box->text_x, y0 + box->text_y);
      }
    }
  }
  if (frame.area.x1 < hit_right) {
    int c = int(theme_complexity(box->font_code));
    uint32_t background = g.box.colour;
    Rect b = {x0 + box->box_x0, y0 + box->box_y0, x0 + box->box_x1, y0 + box->box_y1};
    int32_t bw = b.x2 - b.x1, bh = b.y2 - b.y1;
    if (theme_complexity(look | 3) > 1 && theme_frame(background) != 0) {
      Rect ring = {b.x1 - bw / 4, b.y1 - bh / 4, b.x2 + bw / 4, b.y2 + bh / 4};
      int32_t f = theme_frame(background), fv = theme_frame_scaled(background);
      Rect inner = {ring.x1 + f, ring.y1 + fv, ring.x2 - f, ring.y2 - fv};
      frame_draw_styled(&ring, &inner, background, 3, background);
    }
    if (theme_complexity(look | 3) < 1) {
      // bw and bh still hold the old size: a box of 12 moves 3 left and up and grows to 18.
      b = {b.x1 - (bw + 3) / 4, b.y1 - (bh + 3) / 4, 0, 0};
      b.x2 = b.x1 + bw + (bw + 1) / 2;
      b.y2 = b.y1 + bh + (bh + 1) / 2;
    }
    uint32_t face = state == 1 ? (look | THEME_PLANE_SELECT) : look;
    int32_t f = theme_frame(face), fv = theme_frame_scaled(face);
    uint32_t s = theme_style(face);
    // From complexity 2 the select plane shows hover or grab instead of the state, which the mark
    // shows. The frame size and style above were taken from the face before this change.
    if (c > 1) {
      bool lit = g.flags & (GADGET_GRAB | GADGET_HOVER);
      face = lit ? (look | THEME_PLANE_SELECT) : (look & ~THEME_PLANE_SELECT);
      mark = lit ? (mark | THEME_PLANE_SELECT) : (mark & ~THEME_PLANE_SELECT);
    }
    Rect inner = b;
    if (f != 0) {
      if ((s & STYLE_BASE_MASK) == 4 || (s & STYLE_BASE_MASK) == 5) {
        f *= 2;
        fv *= 2;
      }
      int32_t extra = ((s & STYLE_OUTLINE) ? 1 : 0) + ((s & STYLE_SHADOW) ? 1 : 0);
      inner = {b.x1 + f + extra, b.y1 + fv + extra, b.x2 - f - extra, b.y2 - fv - extra};
      box_fill_framed(&b, &inner, face, s + 0x20 + (inactive ? 0x200 : 0), background);
    } else {
      draw_set_colour(face);
      rect_fill_clipped(nullptr, &b);
    }
    draw_mark(box, b, inner, state, c, mark, face);
  }
  gadget_draw_end(&frame);
}

void redraw_hit_area(CheckBoxGadget* box) {
  GadgetRecord& g = box->gadget;
  Rect hit = {g.box.rect.x1 + g.hit_x0, g.box.rect.y1 + g.hit_y0, g.box.rect.x1 + g.hit_x1,
              g.box.rect.y1 + g.hit_y1};
  draw(box, &hit);
}

void draw_after_change(CheckBoxGadget* box) {
  // Above complexity 3 the label colour depends on the state as well, so the text must be
  // repainted with the box.
  if (theme_complexity(box->text_code) > 3) draw(box, nullptr);
  else redraw_hit_area(box);
}

void toggle(CheckBoxGadget* box, uint32_t flags) {
  GadgetValue* value = value_of(box);
  if (!value) return;
  if (box->check_flags & CHECK_THREE_STATE) {
    // Bits 4 and 5 keep the old choice for untoggle, as three states cannot be undone by flipping;
    // choice 2 is stored as 0x20.
    box->check_flags = (box->check_flags & ~CHECK_SAVED_STATE) | ((value->choice & 3) << 4);
    // The half action sets 2, or 0 when the choice was 2 or 3; a plain press turns 0 or 2 into 1
    // and an odd choice into 0.
    if (keymap_lookup_buttons(flags, kContextHalf) == kActionHalfOn)
      value->choice = value->choice == 2 || value->choice == 3 ? 0 : 2;
    else
      value->choice = (value->choice & 1) ? 0 : 1;
  } else {
    value->choice ^= 1;
  }
}

// Undoes the last toggle; with three states it reads the saved bits, so toggle must have run
// before it.
void untoggle(CheckBoxGadget* box) {
  GadgetValue* value = value_of(box);
  if (!value) return;
  if (box->check_flags & CHECK_THREE_STATE) value->choice = (box->check_flags >> 4) & 3;
  else value->choice ^= 1;
}

}  // namespace

CheckBoxGadget* control_init(CheckBoxGadget* box, GadgetValue* value, WindowRecord* window) {
  GadgetRecord& g = box->gadget;
  gadget_init(&g);
  g.window = window;
  g.value = value;
  uint32_t W = window->style;
  g.box.colour = W;
  uint32_t b = theme_complexity((W & 0x10) | 0x102) > 3 ? (W & 0x10) | 0x100 : (W & 0x18) | 0x100;
  // Window style bits 0x18 at complexity 3 or less give font 0x110, text 0x11A and mark 0x113;
  // clearing the low four bits keeps the 8 out of font and mark.
  box->font_code = b & 0xFF0;
  box->text_code = b | 2;
  box->mark_code = box->font_code + 3;
  g.box.theme_code = box->font_code;
  g.handler = control_handler;
  g.owner = box;
  g.flags = kCheckFlags;
  box->check_flags = 0;
  // Comes last because measuring needs the window, value and codes set above. The option flags
  // were just cleared, so a caller sets them after init.
  natural_layout(box);
  return box;
}

// Drops the centring shift, so control_update has to follow before the next draw in a taller
// rectangle.
void control_measure(CheckBoxGadget* box) { natural_layout(box); }

int control_update(CheckBoxGadget* box) {
  if (!(box->gadget.flags & GADGET_ACTIVE)) return 0;
  relayout(box);
  draw(box, nullptr);
  return 0;
}

int control_handler(MessageRecord* message, GadgetRecord* gadget) {
  CheckBoxGadget* box = box_of(gadget);
  WindowRecord* window = gadget->window;
  uint32_t code = message->code;
  GadgetRecord* popup = window ? window->popup_menu : nullptr;
  if ((box->check_flags & CHECK_MENU_SERVED) && popup && popup_serves(code)) {
    int answer = 0;
    if (popup_is_open(popup)) answer = popup_forward(popup, message, gadget);
    // Asked again because forwarding the message may have closed the menu. A close without
    // MSG_CHANGED ends the service; with it the flag stays for the test below.
    if (!popup_is_open(popup)) {
      window_overlay_remove(window);
      if (message->code != MSG_CHANGED) box->check_flags &= ~CHECK_MENU_SERVED;
    }
    if (message->code == MSG_CHANGED && (box->check_flags & CHECK_TAKE_MENU_CHOICE) &&
        (box->check_flags & CHECK_MENU_SERVED)) {
      box->check_flags &= ~CHECK_MENU_SERVED;
      window_overlay_remove(window);
      auto* popup_value = static_cast<GadgetValue*>(popup->value);
      if (popup_value && value_of(box)) value_of(box)->choice = popup_value->choice;
      change_notice(message, gadget);
      control_update(box);
      return 0;
    }
    if (answer) return answer;
    return 0;
  }
  message->code = 0;
  switch (code) {
    case MSG_DRAW: {
      Rect clip;
      std::memcpy(&clip, message->payload, sizeof clip);
      draw(box, &clip);
      break;
    }
    case MSG_VALUE:
      change_notice(message, gadget);
      control_update(box);
      break;
    case MSG_ACTIVATE:
      control_update(box);
      break;
    case MSG_HOVER:
      if (theme_complexity(box->font_code) >= 2) redraw_hit_area(box);
      break;
    case MSG_GRAB:
      if (gadget->flags & GADGET_GRAB) {
        // A menu request returns before toggle, so the value stays as it is; CHECK_MENU_REQUESTED
        // is set before the notice goes out.
        if ((box->check_flags & CHECK_CONTEXT_MENU) &&
            ((box->check_flags & CHECK_MENU_ON_CLICK) ||
             keymap_lookup_buttons(message->flags, kContextControl) == kActionContextMenu)) {
          box->check_flags |= CHECK_MENU_REQUESTED;
          change_notice(message, gadget);
          return 0;
        }
        toggle(box, message->flags);
        // The new state shows at once, but when the release ends the grab the notice waits, since
        // the toggle can still be taken back.
        if (gadget->flags & GADGET_RELEASE_ENDS_GRAB) {
          redraw_hit_area(box);
        } else {
          change_notice(message, gadget);
          draw_after_change(box);
        }
      } else if (!(gadget->flags & GADGET_RELEASE_ENDS_GRAB)) {
        redraw_hit_area(box);
      } else if ((message->flags & MF_POSITION) &&
                 gadget_hit_test(gadget, message->x, message->y) != STATUS_OK) {
        // Released outside the hit area, so the old state returns and no notice goes out; a
        // release without a position counts as inside.
        untoggle(box);
        redraw_hit_area(box);
      } else {
        change_notice(message, gadget);
        draw_after_change(box);
      }
      break;
    default:
      break;
  }
  return 0;
}

void control_release(CheckBoxGadget* box) { gadget_forget(&box->gadget); }

void control_disable(CheckBoxGadget* box) { box->gadget.flags &= ~GADGET_ACTIVE; }

int32_t control_label_offset(WindowRecord* window) {
  static const char kSample[] = "Aa";
  GadgetValue value{0, 0, VALUE_TEXT, kSample};
  CheckBoxGadget scratch;
  // The scratch box is not drawn; it runs the real layout so that the offset follows font and
  // theme. A box 12 wide gives 8.
  control_init(&scratch, &value, window);
  return (scratch.box_x1 - scratch.box_x0) / 2 + 2;
}
