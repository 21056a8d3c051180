// The button family's constructors, message handler and helpers.
#include "gui/button.h"

#include <algorithm>
#include <cstring>

#include "display/theme_fonts.h"
#include "foundation/key_map.h"
#include "gui/gadget_draw_frame.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "gui/window_paint.h"

namespace {

constexpr uint32_t kButton = 0x80;
constexpr uint32_t kActionIncrement = 3, kActionDecrement = 4, kActionContextMenu = 0x109,
                   kActionMenuNext = 0x40D, kActionMenuPrev = 0x40E;
// Two key map contexts for the same press: act looks up the context menu action in kContextControl
// and next or previous in kContextButton.
constexpr uint32_t kContextButton = 0x400, kContextControl = 0x100;
constexpr uint32_t kGripTip = 0x100021E5;

ButtonGadget* button_of(GadgetRecord* g) { return static_cast<ButtonGadget*>(g->owner); }
GadgetValue* value_of(ButtonGadget* b) { return static_cast<GadgetValue*>(b->gadget.value); }

// The look of a constructor: the special element when the plain button element's complexity
// reaches the threshold.
uint32_t look_for(uint32_t element, uint32_t threshold) {
  return theme_complexity(kButton) >= threshold ? element : kButton;
}

// What construct adds to the minimum width after measuring: room for the whole mark, for half of
// it, or a slant-like share of the height for tabs.
enum class Adds { kNone, kMark, kHalfMark, kTab };

// The common path of the constructors: button_setup measures the button, then the flags are added
// to those it set, and then the width grows by what adds asks for. Changing the order would lose
// the extra width or the flags if setup writes them.
ButtonGadget* construct(ButtonGadget* b, GadgetValue* v, WindowRecord* w, uint32_t element,
                        uint64_t flags, Adds adds, uint32_t face_code = 0) {
  // The choice constructors (those that add half a mark) measure only the first text.
  bool choice = adds == Adds::kHalfMark;
  bool listed = v && v->source &&
                (v->source_kind == VALUE_ENTRIES || v->source_kind == VALUE_ENTRIES_RAW ||
                 v->source_kind == VALUE_ARRAY || v->source_kind == VALUE_ARRAY_RAW);
  // A choice without a list of texts falls back to the plain element, whatever look the
  // constructor picked.
  if (choice && !listed) element = kButton;
  if (choice && listed) {
    // Measure the first text only: a one-text stand-in of the same source.
    GadgetValue first = *v;
    ChoiceEntry entry{};
    const char* texts[2] = {nullptr, nullptr};
    if (v->source_kind == VALUE_ENTRIES || v->source_kind == VALUE_ENTRIES_RAW) {
      entry = *static_cast<const ChoiceEntry*>(v->source);
      // Cutting the chain after the copied entry leaves a list of one; in the array case the null
      // in texts[1] does the same.
      entry.next = nullptr;
      first.source = &entry;
    } else {
      texts[0] = static_cast<const char* const*>(v->source)[0];
      first.source = texts;
    }
    button_setup(b, &first, w, element, face_code);
    b->gadget.value = v;
  } else {
    button_setup(b, v, w, element, face_code);
  }
  b->button_flags |= flags;
  switch (adds) {
    case Adds::kMark:
      b->gadget.box.min_width += b->mark_width;
      break;
    case Adds::kHalfMark:
      b->gadget.box.min_width += b->mark_width / 2;
      break;
    case Adds::kTab:
      // The extra is a vertical measure turned into a horizontal one: a height of 20 gives 6
      // before gui_unscale.
      b->gadget.box.min_width += gui_unscale(b->gadget.box.min_height / 4 + 1);
      b->tab_frame_scaled = theme_frame_scaled(b->gadget.box.theme_code);
      break;
    case Adds::kNone:
      break;
  }
  return b;
}

void notice(MessageRecord* m, ButtonGadget* b) { change_notice(m, &b->gadget); }

// 0 means nothing is lit. Otherwise the number is the entry index plus 1, or plus 2 for a menu
// list, so entry 2 is kept as 3 or 4.
int32_t highlight_of(const ButtonGadget* b) {
  return int32_t((b->button_flags & BUTTON_HIGHLIGHT) >> kButtonHighlightShift);
}

// Six bits are kept, so numbers above 63 would wrap.
void highlight_set(ButtonGadget* b, int32_t h) {
  b->button_flags = (b->button_flags & ~BUTTON_HIGHLIGHT) |
                    (uint64_t(h & 0x3F) << kButtonHighlightShift);
}

// The highlight stays in the flags; whoever needs the chosen entry may still read it, but pad
// positions are taken before this call.
void popup_close(ButtonGadget* b) {
  b->button_flags &= ~BUTTON_POPUP_OPEN;
  if (b->gadget.window) window_overlay_remove(b->gadget.window);
}

// Makes an entry the choice. A menu list also answers the entry in its value word (its click
// answers 0 there); any other choice keeps its value word, which is how its owner tells the
// notices of its gadgets apart.
void choose(ButtonGadget* b, uint32_t entry) {
  if (GadgetValue* v = value_of(b)) {
    v->choice = entry;
    if (b->button_flags & BUTTON_MENU_LIST) v->value = entry;
  }
}

// Steps a choice by d, wrapping; answers whether it changed.
bool choice_step(ButtonGadget* b, int32_t d) {
  GadgetValue* v = value_of(b);
  if (!v) return false;
  int32_t n = int32_t(value_choice_count(v, 0));
  if (n <= 0) return false;
  int32_t c = int32_t(v->choice) + d;
  // The second modulo handles negative remainders: with 3 entries, a step of -1 from 0 gives -1,
  // then 2. Wheel counts larger than the list wrap as well.
  c = ((c % n) + n) % n;
  bool changed = uint32_t(c) != v->choice;
  choose(b, uint32_t(c));
  return changed;
}

// Turns a wheel turn or a mapped key into a step. With the popup open the step moves the highlight
// and sends no notice; with it closed a choice button changes its value at once, and a menu list
// does nothing.
int handle_key(MessageRecord* m, ButtonGadget* b) {
  KeyPayload* k = key_payload(m);
  int32_t step;
  if (k->key_code == kKeyWheel) {
    if (k->count == 0) return 0;
    step = k->count;  // a turn down is "decrement": forward
  } else {
    if (m->flags & MF_OFF) return 0;
    KeyInput input{k->key_code, k->character, k->count, m->flags};
    uint32_t action = keymap_lookup(input, kContextButton);
    if (action == kActionIncrement) step = -1;
    else if (action == kActionDecrement) step = 1;
    else {
      // button_handler cleared the code on entry. Putting it back lets a key this button has no
      // use for leave the handler still as a key message.
      if (b->button_flags & BUTTON_KEYS_ALIVE) m->code = MSG_KEY;
      return 0;
    }
  }
  if (theme_complexity(b->gadget.box.theme_code | THEME_PLANE_SELECT) <= 0) return 0;
  if (b->button_flags & BUTTON_POPUP_OPEN) {
    int32_t offset = (b->button_flags & BUTTON_MENU_LIST) ? 1 : 0;
    int32_t n = b->popup_entries;
    // Works on the bare entry index and converts back below. In a menu list of 3, entry 2 is
    // stored as 4; a step of 1 gives 3, which wraps to 0 and is stored as 2.
    int32_t h = highlight_of(b) - 1 - offset;  // entry index, -1 none
    h += step;
    if (h < 0) h = n - 1;
    else if (h >= n) h = 0;
    highlight_set(b, h + offset + 1);
    window_overlay_refresh(b->gadget.window, nullptr);
    return 0;
  }
  if ((b->button_flags & (BUTTON_CHOICE | BUTTON_MENU_LIST)) == BUTTON_CHOICE) {
    window_overlay_remove(b->gadget.window);
    if (choice_step(b, step) || (b->button_flags & BUTTON_NOTIFY_SAME)) notice(m, b);
    button_face_draw(b, nullptr);
  }
  return 0;
}

// With the popup open the highlight follows the pointer, and with BUTTON_SELECT_ON_MOVE the choice
// does too. With it closed, a held menu list opens its popup as soon as the pointer leaves the
// button.
void handle_move(MessageRecord* m, ButtonGadget* b) {
  GadgetRecord& g = b->gadget;
  if (b->button_flags & BUTTON_POPUP_OPEN) {
    // A cancelled or still popup ignores the pointer, so its highlight stays where it was.
    if (b->button_flags & (BUTTON_CANCELLED | BUTTON_POPUP_STILL)) return;
    int32_t entry = popup_entry_at(b, m->x, m->y);
    if (entry >= 0 || (b->button_flags & BUTTON_PAD)) {
      int32_t offset = (b->button_flags & BUTTON_MENU_LIST) ? 1 : 0;
      int32_t h = entry >= 0 ? entry + offset + 1 : 0;
      // The overlay is redrawn only when another entry lights up, not at every motion message.
      if (h != highlight_of(b)) {
        highlight_set(b, h);
        window_overlay_refresh(g.window, nullptr);
      }
    } else if (highlight_of(b) != 0) {
      // Off the entries none stays lit: the user who moves away from the menu and lets go
      // there chooses nothing.
      highlight_set(b, 0);
      window_overlay_refresh(g.window, nullptr);
    }
    if ((b->button_flags & BUTTON_SELECT_ON_MOVE) && (g.flags & GADGET_GRAB)) {
      GadgetValue* v = value_of(b);
      uint32_t chosen = (b->button_flags & BUTTON_PAD) ? pad_position(b, m->x, m->y)
                                                       : uint32_t(highlight_of(b) - 1);
      // Comparing with the present choice keeps a drag within one entry from sending the same
      // notice again and again.
      if (v && highlight_of(b) > 0 && chosen != v->choice) {
        choose(b, chosen);
        notice(m, b);
        m->flags |= MF_HELD;
      }
    }
    return;
  }
  if ((b->button_flags & BUTTON_MENU_LIST) && (g.flags & GADGET_GRAB)) {
    if (window_gadget_at(g.window, m->x, m->y) != &g) {
      // BUTTON_CANCELLED keeps the menu from opening during this grab; the next press clears it.
      if (!(b->button_flags & BUTTON_CANCELLED)) popup_open(b, m->x, m->y, 0);
    } else {
      b->button_flags |= BUTTON_OVER;
      if (b->button_flags & BUTTON_SELECT_ON_MOVE) notice(m, b);
    }
  }
}

// Carries out a click, at press or at release as button_handler and grab_end decide. A menu list
// opens or reports, a plain button reports, and a choice opens its popup or steps.
void act(MessageRecord* m, ButtonGadget* b) {
  uint64_t f = b->button_flags;
  GadgetValue* v = value_of(b);
  uint32_t action = keymap_lookup_buttons(m->flags, kContextControl);
  if (f & BUTTON_MENU_LIST) {
    // Zero stands for a click on the button itself. Entries of a menu list are reported from 1 up,
    // so the two cannot be confused.
    if (v) v->value = 0;
    if (f & BUTTON_CANCELLED) {
      b->button_flags &= ~BUTTON_CANCELLED;
    } else if (f & BUTTON_CLICK_OPENS) {
      if (action == kActionContextMenu) popup_open(b, m->x, m->y, 1);
      else popup_open(b, m->x, m->y, 0);
    } else {
      notice(m, b);
    }
  } else if (!(f & BUTTON_CHOICE)) {
    notice(m, b);
  } else {
    bool changed = false;
    uint32_t menu = keymap_lookup_buttons(m->flags, kContextButton);
    if (action == kActionContextMenu) {
      popup_open(b, m->x, m->y, 1);
    } else if (menu == kActionMenuNext) {
      changed = choice_step(b, 1);
    } else if (menu == kActionMenuPrev) {
      // If the popup is refused, the click steps to the next entry instead, so the choice can
      // still be changed.
      changed = choice_step(b, -1);
    } else if (popup_open(b, m->x, m->y, 0) == STATUS_REFUSED) {
      changed = choice_step(b, 1);
    }
    // The popup flag is read afresh because popup_open may have changed it since f was taken.
    // While the popup is open the notice waits for grab_end.
    if (changed || ((f & BUTTON_NOTIFY_SAME) && !(b->button_flags & BUTTON_POPUP_OPEN)))
      notice(m, b);
  }
  button_face_draw(b, nullptr);
}

// Handles the release. An open popup is closed and its lit entry chosen; without one, a button
// that waits for the release acts now, provided the pointer is still on it.
void grab_end(MessageRecord* m, ButtonGadget* b) {
  GadgetRecord& g = b->gadget;
  if (b->button_flags & BUTTON_POPUP_OPEN) {
    int32_t h = highlight_of(b);
    int32_t offset = (b->button_flags & BUTTON_MENU_LIST) ? 1 : 0;
    // Taken while the popup is still up. For a menu list, h - 1 is the entry index plus 1, so the
    // first entry answers 1; for other choices the first entry answers 0.
    uint32_t chosen = (b->button_flags & BUTTON_PAD) ? pad_position(b, m->x, m->y)
                                                     : uint32_t(h - 1);
    bool have = h > 0 || (b->button_flags & BUTTON_PAD);
    popup_close(b);
    if (b->button_flags & BUTTON_CANCELLED) {
      b->button_flags &= ~BUTTON_CANCELLED;
      button_face_draw(b, nullptr);
      return;
    }
    GadgetValue* v = value_of(b);
    // The mask has one bit for each of the first 32 entries, so entries from 32 on cannot be
    // disabled. The offset is removed first because the bits go by plain entry index.
    if (have && v && !(h > 0 && h - 1 - offset < 32 && ((b->disabled_entries >> (h - 1 - offset)) & 1))) {
      // Picking the present choice again is silent unless the button asks for it. A menu list
      // reports regardless, since the same command may be wanted twice in a row.
      if (chosen != v->choice || (b->button_flags & BUTTON_NOTIFY_SAME) ||
          (b->button_flags & BUTTON_MENU_LIST)) {
        choose(b, chosen);
        if (b->button_flags & BUTTON_MENU_LIST) v->value = chosen;
        notice(m, b);
      }
    } else if ((b->button_flags & BUTTON_MENU_LIST) && (b->button_flags & BUTTON_STATE) && v) {
      v->value = 0;
      notice(m, b);
    }
    button_face_draw(b, nullptr);
    return;
  }
  if (b->button_flags & BUTTON_CANCELLED) {
    b->button_flags &= ~BUTTON_CANCELLED;
    button_face_draw(b, nullptr);
    return;
  }
  // Letting go outside the gadget drops the click. BUTTON_AT_PRESS is left out because such a
  // button already acted when pressed.
  if ((b->button_flags & (BUTTON_AT_RELEASE | BUTTON_SELECT_ON_MOVE | BUTTON_MENU_LIST)) &&
      (m->flags & MF_POSITION) && gadget_hit_test(&g, m->x, m->y) == STATUS_OK &&
      !(b->button_flags & BUTTON_AT_PRESS)) {
    act(m, b);
    return;
  }
  button_face_draw(b, nullptr);
}

}  // namespace

ButtonGadget* button_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, kButton, 0, Adds::kNone);
}
// The second argument of look_for is the plain button complexity from which the special look is
// used. At 2 this button takes 0x6E0, while button_help_init, which asks for 3, stays with the
// plain element.
ButtonGadget* button_exit_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x6E0, 2), 0, Adds::kNone);
}
ButtonGadget* button_help_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x760, 3), 0, Adds::kNone);
}
ButtonGadget* button_file_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x7E0, 3), 0, Adds::kNone);
}
ButtonGadget* button_edit_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x860, 3), 0, Adds::kNone);
}
ButtonGadget* button_cancel_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x8E0, 2), 0, Adds::kNone);
}
ButtonGadget* button_danger_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x960, 3), 0, Adds::kNone);
}
ButtonGadget* button_menu_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0xBE0, 1), 0xC0, Adds::kMark);
}
// Three steps: from complexity 2 the toggle element with the menu's code as face, at 1 the menu
// element alone, below that the plain button. The flags are those of button_menu_init plus the 0x4
// of button_toggle_init.
ButtonGadget* button_menu_toggle_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  uint32_t c = theme_complexity(kButton);
  if (c >= 2) return construct(b, v, w, 0x9E0, 0xC4, Adds::kMark, 0xBE0);
  return construct(b, v, w, c == 1 ? 0xBE0 : kButton, 0xC4, Adds::kMark);
}
// 0x6E0 is a set of flags here, not the element code of the same number in button_exit_init.
ButtonGadget* button_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, kButton, 0x6E0, Adds::kHalfMark);
}
ButtonGadget* button_danger_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x960, 3), 0x6E0, Adds::kHalfMark);
}
ButtonGadget* button_file_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x7E0, 3), 0x6E0, Adds::kHalfMark);
}
ButtonGadget* button_optgl_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0xA60, 2), 0x6E4, Adds::kHalfMark);
}
ButtonGadget* button_toggle_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x9E0, 2), 0x4, Adds::kNone);
}
ButtonGadget* button_connect_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0xAE0, 2), 0, Adds::kNone);
}
ButtonGadget* button_conntgl_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0xB60, 2), 0x4, Adds::kNone);
}
ButtonGadget* button_conntgl_choice_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0xB60, 2), 0x6E0, Adds::kHalfMark);
}
ButtonGadget* button_tab_init(ButtonGadget* b, GadgetValue* v, WindowRecord* w) {
  return construct(b, v, w, look_for(0x5A0, 3), 0x20004, Adds::kTab);
}

// An inactive button is not laid out, so changes to its value show only at an update after it is
// active again.
int button_update(ButtonGadget* b) {
  if (b->gadget.flags & GADGET_ACTIVE) button_layout(b);
  return 0;
}

void button_release(ButtonGadget* b) { gadget_forget(&b->gadget); }

void button_disable(ButtonGadget* b) { b->gadget.flags &= ~GADGET_ACTIVE; }

// The code is cleared before anything else, so a message counts as used unless a branch sets a
// code again, as handle_key does for unused keys.
int button_handler(MessageRecord* m, GadgetRecord* g) {
  ButtonGadget* b = button_of(g);
  uint32_t code = m->code;
  m->code = 0;
  switch (code) {
    case MSG_KEY:
      return handle_key(m, b);
    case MSG_MOTION:
      handle_move(m, b);
      break;
    case MSG_DRAW: {
      Rect clip;
      // The payload is raw bytes; copying avoids reading it through a pointer of another type.
      std::memcpy(&clip, m->payload, sizeof clip);
      button_face_draw(b, &clip);
      break;
    }
    case MSG_VALUE:
    case MSG_ACTIVATE:
      button_update(b);
      break;
    case MSG_HOVER: {
      uint32_t look = g->box.theme_code;
      bool open = b->button_flags & BUTTON_POPUP_OPEN;
      // Redraws only where the theme is complex enough: above 1 for a closed button, or above 0 in
      // the selection plane for an open one.
      if (open ? theme_complexity(look | THEME_PLANE_SELECT) > 0 : theme_complexity(look) > 1)
        button_face_draw(b, nullptr);
      break;
    }
    case MSG_GRAB:
      // Press and release arrive under the same code; GADGET_GRAB set means the press, cleared
      // means the release.
      if (g->flags & GADGET_GRAB) {
        b->button_flags &= ~(BUTTON_CANCELLED | BUTTON_OVER);
        uint64_t f = b->button_flags;
        // True when the action belongs to the release. A button with none of these flags acts at
        // the press, and so does a menu list with BUTTON_CLICK_OPENS, whose popup is then open
        // while the mouse button is down.
        bool waits = (f & (BUTTON_AT_RELEASE | BUTTON_MENU_LIST)) &&
                     !(f & (BUTTON_AT_PRESS | BUTTON_CLICK_OPENS)) &&
                     !((f & BUTTON_SELECT_ON_MOVE) && !(f & BUTTON_AT_RELEASE));
        if (waits) {
          if ((f & BUTTON_MENU_LIST) &&
              keymap_lookup_buttons(m->flags, kContextControl) == kActionContextMenu)
            popup_open(b, m->x, m->y, 1);
          button_face_draw(b, nullptr);
          // The early notice is marked MF_HELD so that its receiver can tell it from the one at
          // release. If the press opened the popup, none is sent.
          if ((f & BUTTON_PRESS_NOTICE) && !(b->button_flags & BUTTON_POPUP_OPEN)) {
            notice(m, b);
            m->flags |= MF_HELD;
          }
        } else {
          act(m, b);
        }
      } else {
        grab_end(m, b);
      }
      break;
    case MSG_TIP_REQUEST:
      if (b->face_drawer && b->face_drawer->tip) {
        b->face_drawer->mode = FACE_TIP;
        b->face_drawer->x = m->x;
        b->face_drawer->y = m->y;
        b->face_drawer->tip(b->face_drawer);
      }
      break;
    default:
      break;
  }
  return 0;
}

// A window has one popup_menu pointer, so binding a second menu replaces the first. The value
// starts at 0, meaning no entry picked.
void popup_menu_bind(ButtonGadget* b, GadgetValue* value, WindowRecord* window) {
  b->gadget.value = value;
  b->gadget.window = window;
  window->popup_menu = &b->gadget;
  if (value) value->value = 0;
}

// Turns the gadget into a choice button and opens its popup right away. The disabled entries are
// saved around construct, which sets the button up anew, and the answer is that of popup_open.
Status choice_button_reinit(ButtonGadget* b, int32_t x, int32_t y) {
  WindowRecord* w = b->gadget.window;
  GadgetValue* v = value_of(b);
  uint32_t disabled = b->disabled_entries;
  construct(b, v, w, kButton, 0x2E0, Adds::kHalfMark);
  // Without this flag entries count from 0 and choose leaves the value word alone.
  b->button_flags &= ~BUTTON_MENU_LIST;
  b->disabled_entries = disabled;
  // Set by hand because the popup opens without a press on this button, while handle_move and
  // button_handler rely on the flag.
  b->gadget.flags |= GADGET_GRAB;
  w->popup_menu = &b->gadget;
  return popup_open(b, x, y, 1);
}

int popup_forward_if_open(GadgetRecord* popup, MessageRecord* m, GadgetRecord* source) {
  if (!popup_is_open(popup)) return 0;
  return popup_forward(popup, m, source);
}

namespace {

int grip_measure(FaceDrawer* d) {
  d->content = {0, 0, d->content.x2, d->content.y2};
  return 0;
}

// Draws a triangle centred in the face, pointing up with FACE_ON and down otherwise. An inner
// height of 40 gives l = 10, so the tip lies 11 below or above the centre.
int grip_paint(FaceDrawer* d) {
  Rect inner = {d->face.x1 + d->frame, d->face.y1 + d->frame_scaled, d->face.x2 - d->frame,
                d->face.y2 - d->frame_scaled};
  int32_t l = std::max(2, (inner.y2 - inner.y1) / 4);
  // The half width is converted from the vertical measure, so the triangle keeps its shape on
  // pixels that are not square.
  int32_t hw = gui_unscale(l);
  // A face too small for the whole triangle is left without one.
  if (inner.x2 - inner.x1 < 2 * hw || inner.y2 - inner.y1 < 2 * l) return 0;
  int32_t cx = (inner.x1 + inner.x2) / 2, cy = (inner.y1 + inner.y2) / 2;
  bool up = d->mode & FACE_ON;
  DrawPoint p[3];
  if (up) {
    p[0] = {cx - hw - 1, cy + l};
    p[1] = {cx + hw + 2, cy + l};
    p[2] = {cx, cy - l - 1};
  } else {
    p[0] = {cx - hw - 1, cy - l};
    p[1] = {cx + hw + 2, cy - l};
    p[2] = {cx, cy + l + 1};
  }
  draw_set_colour(d->text_code);
  draw_fill_polygon(p, 3);
  return 0;
}

}  // namespace

// Gives an already constructed button the grip's look, sizes and drawing functions; without a face
// drawer only the look and sizes change.
void button_grip_look(ButtonGadget* b) {
  uint32_t look = 0x520 | (b->gadget.box.colour & THEME_LOOK_DIALOG);
  b->gadget.box.theme_code = look;
  b->face_code = look;
  int32_t v = theme_frame_scaled(look), f = theme_frame(look);
  int32_t h = 4 * v + 2;
  // A scaled frame of 1 gives 6, raised to 8, and a width share of 64 before gui_unscale; a frame
  // of 2 gives 10 and 80.
  if (h < 7) h = 8;
  b->gadget.box.min_height = h;
  b->gadget.box.min_width = std::max(4 * f, 4) + gui_unscale(h >= 7 ? 8 * h : 64);
  b->gadget.tip_text = kGripTip;
  b->button_flags |= 0x25;
  if (b->face_drawer) {
    b->face_drawer->measure = grip_measure;
    b->face_drawer->paint = grip_paint;
  }
}

// Indents by four frames plus 2 and centres the ink height: a face from 0 to 20 with ink 10 high
// gives y = 5.
void drawer_face_text_origin(const FaceDrawer* d, const Rect& ink, int32_t* x, int32_t* y) {
  *x = d->face.x1 + 4 * d->frame + 2;
  *y = (d->face.y1 + d->face.y2 - (ink.y2 - ink.y1)) / 2;
}

int drawer_text_paint(FaceDrawer* d) {
  if (!d->text) return 0;
  Rect ink;
  text_extent(d->text, uint32_t(std::strlen(d->text)), &ink);
  // Subtracting the ink's own corner places the visible text rather than its origin: with d->x at
  // 2 the ink starts 12 pixels right of the clip's edge.
  int32_t x = d->clip.x1 + 4 * d->x - ink.x1 + 4, y = d->clip.y1 + 2 * d->y - ink.y1 + 1;
  // Up to complexity 3 an inactive text is engraved in two colours that keep the dialog bit; above
  // that it is drawn in its own text colour.
  if ((d->mode & FACE_INACTIVE) && theme_complexity(d->text_code) <= 3) {
    uint32_t dialog = d->text_code & THEME_LOOK_DIALOG;
    text_draw_engraved(d->text, x, y, dialog | 0x82, dialog | 0x80);
    return 0;
  }
  draw_set_colour(d->text_code);
  draw_text(d->text, uint32_t(std::strlen(d->text)), x, y);
  return 0;
}
