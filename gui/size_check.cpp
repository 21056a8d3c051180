// The check box with size buttons.
#include "gui/size_check.h"

#include <algorithm>
#include <cstring>

#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/widget_support.h"

namespace {

// Combines a check box and three state buttons into one gadget whose parts act on a single choice
// word. Init links the parts to the compound, the update places them and copies the choice into
// the buttons' flags, and a part's change notice comes back to the handler, which rewrites the
// size bits and passes the notice on. The check box is given the same value as the compound, while
// each button has a private value holding its ring level. Below a minimum size the parts are
// switched off and the compound draws itself instead.
constexpr const char* kSizeTexts[3] = {"s", "m", "l"};
constexpr uint32_t kSizeTips[3] = {0x10020041, 0x10020043, 0x10020045};
constexpr uint64_t kJoins[3] = {0x8000, 0xA000, 0x2000};

GadgetValue* value_of(SizeCheck* c) { return static_cast<GadgetValue*>(c->gadget.value); }
// A choice of 5 is binary 101: option on, size 2, so the "m" button.
uint32_t size_of(uint32_t choice) { return (choice >> 1) & 3; }

int face_measure(FaceDrawer* d) {
  d->content.x2 = d->face.x2 - d->face.x1;
  d->content.y2 = d->face.y2 - d->face.y1;
  return 0;
}

int face_paint(FaceDrawer* d) {
  auto* b = static_cast<ButtonGadget*>(d->owner);
  int level = 1;
  if (b->gadget.value) level = int(static_cast<GadgetValue*>(b->gadget.value)->value);
  uint32_t style = theme_style(d->look);
  int32_t shrink = 2 + ((style & STYLE_OUTLINE) ? 2 : 0) + ((style & STYLE_SHADOW) ? 1 : 0);
  int32_t w = d->face.x2 - d->face.x1 - 2 * d->frame - shrink;
  int32_t h = d->face.y2 - d->face.y1 - 2 * d->frame_scaled - shrink;
  // Dividing before multiplying keeps the rings in exact 1:2:3 steps, and the lower bound keeps
  // them visible on a tiny face. A 20 by 20 face with frames of 1 and no outline or shadow leaves
  // 16, so a third is 5 and the sides are 5, 10 and 15.
  int32_t third = std::max(1, std::min(w, h) / 3);
  int32_t side = third * level;
  int32_t x = (d->face.x1 + d->face.x2 - side) / 2;
  int32_t y = (d->face.y1 + d->face.y2 - side) / 2 + ((d->mode & 0x80) ? 1 : 0);
  auto ring = [&](int32_t dx, int32_t dy, uint32_t code) {
    draw_set_colour(code);
    Rect sides[4] = {{x + dx, y + dy, x + dx + side, y + dy + 1},
                     {x + dx, y + dy + side - 1, x + dx + side, y + dy + side},
                     {x + dx, y + dy, x + dx + 1, y + dy + side},
                     {x + dx + side - 1, y + dy, x + dx + side, y + dy + side}};
    for (const Rect& r : sides) draw_fill_rect(&r);
  };
  // Below complexity 4 an inactive ring is drawn in fixed codes, keeping just bit 0x10 of the text
  // code. The second ring, shifted up and left, must come last because it overlaps the first.
  if ((d->mode & FACE_INACTIVE) && theme_complexity(d->text_code) < 4) {
    ring(0, 0, (d->text_code & 0x10) | 0x84);
    if (theme_complexity(d->text_code) > 0) ring(-1, -1, (d->text_code & 0x10) | 0x87);
  } else {
    ring(0, 0, (d->mode & FACE_INACTIVE) ? theme_code_inactive(d->text_code) : d->text_code);
  }
  return 0;
}

void set_inactive(GadgetRecord* g, bool inactive) {
  if (inactive) g->flags |= GADGET_INACTIVE_LOOK;
  else g->flags &= ~GADGET_INACTIVE_LOOK;
}

void parts_active(SizeCheck* c, bool on) {
  GadgetRecord* parts[4] = {&c->check.gadget, &c->buttons[0].gadget, &c->buttons[1].gadget,
                            &c->buttons[2].gadget};
  for (GadgetRecord* g : parts) {
    if (on) g->flags |= GADGET_ACTIVE;
    else g->flags &= ~GADGET_ACTIVE;
  }
}

// Changes flags without drawing, so callers must notify the buttons afterwards. The size stays
// marked while the option is off: choice 4 leaves "m" on but with the inactive look. No value
// counts as choice 0, which turns all three off.
void buttons_follow(SizeCheck* c) {
  uint32_t choice = value_of(c) ? value_of(c)->choice : 0;
  bool compound_inactive = c->gadget.flags & GADGET_INACTIVE_LOOK;
  for (int i = 0; i < 3; ++i) {
    ButtonGadget& b = c->buttons[i];
    if (size_of(choice) == uint32_t(i + 1)) b.button_flags |= BUTTON_ON;
    else b.button_flags &= ~BUTTON_ON;
    set_inactive(&b.gadget, compound_inactive || !(choice & 1));
  }
}

}  // namespace

SizeCheck* size_check_init(SizeCheck* c, GadgetValue* value, WindowRecord* window) {
  uint32_t W = window ? window->style : 0;
  widget_init(&c->gadget, value, window, 386, size_check_handler, 0x22 | (W & 0x18));
  control_init(&c->check, value, window);
  c->check_width = c->check.gadget.box.min_width;
  c->check.gadget.box.natural = c->check_width;
  // The full width has to be saved first, because from here on min_width means the bare box. That
  // lets the update squeeze the label before it gives up on the layout.
  c->check.gadget.box.min_width = c->check.box_x1 - c->check.box_x0;
  std::memset(&c->drawer, 0, sizeof c->drawer);
  c->drawer.measure = face_measure;
  c->drawer.paint = face_paint;
  for (int i = 0; i < 3; ++i) {
    c->button_values[i] = GadgetValue{uint32_t(i + 1), 0, VALUE_TEXT, kSizeTexts[i]};
    ButtonGadget* b = button_conntgl_init(&c->buttons[i], &c->button_values[i], window);
    b->button_flags |= BUTTON_STATE | BUTTON_PAD;
    b->gadget.flags |= kJoins[i];
    b->gadget.tip_text = kSizeTips[i];
    // The button keeps a pointer into this struct, as the gadget chain does, so the compound must
    // stay at its address after init.
    b->face_drawer = &c->drawer;
  }
  c->hover_code = (theme_complexity(0x80) >= 2 ? 0x9E0u : 0x80u) | (W & 0x10);
  int32_t canvas = theme_frame(W & 0x10);
  c->gap = canvas ? 3 * canvas : 3;
  // The chain: compound, check box, s, m, l; the parts' notices lead to the compound.
  c->gadget.next = &c->check.gadget;
  c->check.gadget.next = &c->buttons[0].gadget;
  c->buttons[0].gadget.next = &c->buttons[1].gadget;
  c->buttons[1].gadget.next = &c->buttons[2].gadget;
  c->buttons[2].gadget.next = nullptr;
  c->check.gadget.focus_next = &c->gadget;
  for (ButtonGadget& b : c->buttons) b.gadget.focus_next = &c->gadget;
  buttons_follow(c);
  int32_t height = c->check.gadget.box.min_height;
  c->gadget.box.min_height = height;
  // Matches the update's layout. With an unscaled height of 16, a gap of 3 and a check width of 60
  // this gives 120; there the buttons take 3 * 19, one gap takes 3, and 60 remain for the check
  // box.
  c->gadget.box.min_width = 3 * std::max(6, gui_unscale(height)) + 4 * c->gap + c->check_width;
  return c;
}

int size_check_update(SizeCheck* c) {
  GadgetRecord* g = &c->gadget;
  if (!(g->flags & GADGET_ACTIVE)) {
    parts_active(c, false);
    return 0;
  }
  const Rect& r = g->box.rect;
  int32_t w = r.x2 - r.x1, h = r.y2 - r.y1;
  int32_t box = c->check.gadget.box.min_width;
  int32_t cw = std::max(6, gui_unscale(h)) + c->gap;
  g->hit_x0 = g->hit_y0 = g->hit_x1 = g->hit_y1 = 0;
  if (h < c->check.gadget.box.min_height || w < 2 * cw + c->gap + box) {
    g->flags |= GADGET_TOO_SMALL;
    parts_active(c, false);
    gadget_draw(g);
    return 0;
  }
  g->flags &= ~GADGET_TOO_SMALL;
  // Buttons shrink before the layout is refused. With cw 19, gap 3 and a box of 16, full buttons
  // need a width of 76; at the limit of 57 each gets 12 and the check box keeps 18.
  int32_t m = std::min((w - box - c->gap) / 3, cw);
  if (m < c->gap) m = 0;
  int32_t x = r.x2 - 3 * m;
  for (ButtonGadget& b : c->buttons) {
    b.gadget.box.rect = {x, r.y1, x + m, r.y2};
    x += m;
  }
  c->check.gadget.box.rect = {r.x1, r.y1, r.x2 - 3 * m - c->gap, r.y2};
  parts_active(c, true);
  set_inactive(&c->check.gadget, g->flags & GADGET_INACTIVE_LOOK);
  buttons_follow(c);
  c->check.gadget.tip_text = g->tip_text;
  notify_activate(&c->check.gadget);
  for (ButtonGadget& b : c->buttons) notify_activate(&b.gadget);
  return 0;
}

int size_check_handler(MessageRecord* m, GadgetRecord* g) {
  auto* c = static_cast<SizeCheck*>(g->owner);
  uint32_t code = m->code;
  m->code = 0;
  bool small = g->flags & GADGET_TOO_SMALL;
  switch (code) {
    case MSG_DRAW: {
      if (!small) break;
      Rect clip;
      std::memcpy(&clip, m->payload, sizeof clip);
      GadgetDrawFrame f;
      gadget_draw_begin(g, &g->box.rect, &clip, &f);
      break;
    }
    case MSG_VALUE:
    case MSG_ACTIVATE:
      size_check_update(c);
      break;
    case MSG_HOVER:
      if (theme_complexity(c->hover_code) >= 2 && small) gadget_draw(g);
      break;
    case MSG_RELEASE_KEPT:
    case MSG_GRAB:
      if (small) gadget_draw(g);
      break;
    case MSG_CHANGED: {
      GadgetValue* v = value_of(c);
      if (!v) break;
      uint32_t before = v->choice;
      uint32_t choice = before;
      if (!(m->flags & MESSAGE_RELEASE)) {
        for (uint32_t i = 0; i < 3; ++i) {
          if (!(c->buttons[i].gadget.flags & GADGET_PRESS_GRAB)) continue;
          // Pressing the size already chosen clears it. From choice 5, pressing "l" gives 7, while
          // pressing "m" again gives 1.
          uint32_t size = size_of(choice) == i + 1 ? 0 : i + 1;
          choice = (choice & ~6u) | (size << 1);
        }
      }
      if (choice != before) {
        v->choice = choice;
        size_check_update(c);
      } else if (!(g->flags & GADGET_INACTIVE_LOOK)) {
        // The choice may already have changed here, since the check box works on the same value.
        // The buttons still have to pick up the option bit and be redrawn.
        buttons_follow(c);
        for (ButtonGadget& b : c->buttons) notify_activate(&b.gadget);
      }
      change_notice(m, g);
      break;
    }
    default:
      break;
  }
  return 0;
}

void size_check_release(SizeCheck* c) {
  // The parts go before the compound, to which their focus_next points.
  for (int i = 2; i >= 0; --i) button_release(&c->buttons[i]);
  control_release(&c->check);
  gadget_forget(&c->gadget);
}

void size_check_disable(SizeCheck* c) {
  c->gadget.flags &= ~GADGET_ACTIVE;
  parts_active(c, false);
}
