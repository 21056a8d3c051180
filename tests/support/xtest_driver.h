// Real input for window tests from a connection of the test's own (the observer): pointer moves,
// buttons and keys through XTest, the points of gadgets and popup entries to aim at, pixels read
// back, and the steps of scripts the tests run in the engine's loop.
#pragma once
#include "tests/support/xtest_input.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <functional>
#include <memory>
#include <vector>

#include "display/display_state.h"
#include "gui/button.h"
#include "gui/engine_state.h"

// Whether the program is idle, asked once a pass: the input the observer sent taken in by the
// server first (so that the program's round trip comes back behind the events it made), then
// every event read and handled and nothing posted, for a few passes in a row.
inline std::function<bool()> input_idle_condition(Display* observer) {
  return [observer, quiet = 0]() mutable {
    if (observer) XSync(observer, False);
    Display* d = g_display.main.display;
    if (d) XSync(d, False);
    const bool calm = !g_engine.queue.head && (!d || XPending(d) == 0);
    quiet = calm ? quiet + 1 : 0;
    return quiet >= 5;
  };
}

class XTestDriver {
 protected:
  // One step of a script: tried once a pass until it answers true, then the loop runs `wait`
  // passes before the next step.
  struct Step {
    std::function<bool()> act;
    int wait = 0;
  };

  // One pass of a script at step *at with *wait passes still to wait: answers true when every
  // step is done.
  static bool script_pass(const std::vector<Step>& steps, size_t* at, int* wait) {
    if (*at == steps.size()) return true;
    if (*wait > 0) {
      --*wait;
      return false;
    }
    if (steps[*at].act()) *wait = steps[(*at)++].wait;
    return false;
  }

  static void script_stopped_tell(size_t at, size_t count) {
    if (at != count) std::fprintf(stderr, "the script stopped at step %zu of %zu\n", at, count);
  }

  void button(bool down, unsigned which = 1) { xtest_button(observer_, down, which); }

  // Whether the server shows the window (mapped, and its parents with it), so that input aimed
  // at its points reaches it and not the window below: a window the program has opened may not
  // be mapped yet on a loaded server.
  bool viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(observer_, w, &a) && a.map_state == IsViewable;
  }

  // The middle of the part of a gadget that answers the pointer: a check box answers only on
  // its box, a button inside its hit margins.
  static void hit_centre(const GadgetRecord& g, int* x, int* y) {
    *x = g.box.rect.x1 + (g.hit_x0 + g.hit_x1) / 2;
    *y = g.box.rect.y1 + (g.hit_y0 + g.hit_y1) / 2;
  }

  // Clicks a gadget of any window at the middle of its hit rect.
  void click_gadget(Window target, const GadgetRecord& g, unsigned which = 1) {
    int x, y;
    hit_centre(g, &x, &y);
    xtest_move_to(observer_, target, x, y);
    button(true, which);
    button(false, which);
  }

  // The middle of an entry of a button's open popup, in the popup's window.
  static void popup_entry_centre(const ButtonGadget& b, int entry, int* x, int* y) {
    const Rect& r = b.gadget.window->overlay_rect;
    int columns = b.popup_columns > 0 ? b.popup_columns : 1;
    int rows = (b.popup_entries + columns - 1) / columns;
    int column = rows > 0 ? entry / rows : 0, row = rows > 0 ? entry % rows : 0;
    *x = r.x1 + 2 + column * b.popup_col_width + b.popup_col_width / 2;
    *y = r.y1 + 2 + row * b.popup_row_height + b.popup_row_height / 2;
  }

  // The release over a popup's entry, once the program has lit the entry under the pointer (on
  // a loaded machine the motion onto it may be read many passes after it was sent; a release
  // before would choose the entry lit before, or none). A popup that does not follow the pointer
  // is released at once, and one that never lights it after a few hundred passes.
  Step popup_release(std::function<ButtonGadget*()> popup, std::shared_ptr<int> entry_at, unsigned which) {
    auto tries = std::make_shared<int>(0);
    return {[this, popup, entry_at, which, tries] {
              const ButtonGadget* b = popup();
              const bool follows = (b->button_flags & BUTTON_POPUP_OPEN) &&
                                   !(b->button_flags & (BUTTON_CANCELLED | BUTTON_POPUP_STILL));
              const int32_t lit = int32_t((b->button_flags & BUTTON_HIGHLIGHT) >> kButtonHighlightShift);
              const int32_t offset = (b->button_flags & BUTTON_MENU_LIST) ? 1 : 0;
              const int32_t wanted = *entry_at >= 0 ? *entry_at + offset + 1 : 0;
              if (follows && lit != wanted && ++*tries < 500) return false;
              button(false, which);
              return true;
            }, 10};
  }

  // Presses and releases a key, with Control held when asked.
  void key(KeySym sym, bool control = false) {
    KeyCode ctrl = XKeysymToKeycode(observer_, XK_Control_L);
    if (control) XTestFakeKeyEvent(observer_, ctrl, True, CurrentTime);
    KeyCode code = XKeysymToKeycode(observer_, sym);
    XTestFakeKeyEvent(observer_, code, True, CurrentTime);
    XTestFakeKeyEvent(observer_, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(observer_, ctrl, False, CurrentTime);
    XFlush(observer_);
  }

  // Types any printable text into the focused field, Shift held where the character needs it.
  // Latin-1 letters beyond ASCII (UTF-8 in the text) go through the keys the program's test
  // environment gave them.
  void type(const std::string& text) {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const unsigned char lead = static_cast<unsigned char>(c);
      if (lead >= 0xC2 && lead <= 0xC3 && i + 1 < text.size()) {
        const KeySym letter = KeySym(((lead & 0x1F) << 6) | (text[++i] & 0x3F));
        const KeyCode code = XKeysymToKeycode(observer_, letter);
        XTestFakeKeyEvent(observer_, code, True, CurrentTime);
        XTestFakeKeyEvent(observer_, code, False, CurrentTime);
        continue;
      }
      KeySym sym = c == '/' ? XK_slash : c == '.' ? XK_period : c == '_' ? XK_underscore
                   : c == '-' ? XK_minus : c == ' ' ? XK_space : c == '<' ? XK_less
                   : c == '>' ? XK_greater : c == '\\' ? XK_backslash : c == '"' ? XK_quotedbl
                   : XStringToKeysym(std::string(1, c).c_str());
      const KeyCode code = XKeysymToKeycode(observer_, sym);
      // A sign the key gives only with Shift (as '>' on the key of '<') is typed with it.
      const bool shifted = std::isupper(static_cast<unsigned char>(c)) || c == '_' ||
                           (XkbKeycodeToKeysym(observer_, code, 0, 0) != sym &&
                            XkbKeycodeToKeysym(observer_, code, 0, 1) == sym);
      if (shifted) XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
      XTestFakeKeyEvent(observer_, code, True, CurrentTime);
      XTestFakeKeyEvent(observer_, code, False, CurrentTime);
      if (shifted) XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    }
    XFlush(observer_);
  }

  // Gives a window the X focus anew: to the root first, as when the focused window goes. A click
  // activates a window of the program without moving the X focus (there is no window manager to
  // move it), so a window that still holds the focus gets no focus event from a second request.
  void focus_anew(Window target) {
    xtest_focus(observer_, PointerRoot);
    xtest_focus(observer_, target);
  }

  // The steps that give a window of the program's own kinds (a dialog) the focus and wait until
  // it is active.
  std::vector<Step> activate(const WindowRecord* w) {
    return {{[this, w] {
               focus_anew(w->platform.x_window);
               return true;
             }},
            {[w] { return (w->flags & WINDOW_ACTIVE) != 0; }, 20}};
  }

  // Chooses an entry of a popup menu the way a user does: a press of a button at a point of the
  // target window (the popup opens for it), a move onto the entry while the button is held, the
  // release there. Three steps.
  std::vector<Step> menu_choose(Window target, std::function<void(int*, int*)> point,
                                ButtonGadget& popup, int entry, unsigned which) {
    return menu_choose([target] { return target; }, point, [&popup] { return &popup; }, entry,
                       which);
  }

  // The same for a window and a button that exist only once the script has run a while.
  std::vector<Step> menu_choose(std::function<Window()> target,
                                std::function<void(int*, int*)> point,
                                std::function<ButtonGadget*()> popup, int entry, unsigned which) {
    auto entry_at = std::make_shared<int>(-1);
    return {{[this, target, point, which] {
               int x, y;
               point(&x, &y);
               xtest_move_to(observer_, target(), x, y);
               button(true, which);
               return true;
             }},
            {[this, target, popup, entry, entry_at] {
               if (!(popup()->button_flags & BUTTON_POPUP_OPEN)) return false;
               int x, y;
               popup_entry_centre(*popup(), entry, &x, &y);
               *entry_at = popup_entry_at(popup(), x, y);
               xtest_move_to(observer_, target(), x, y);
               return true;
             }, 10},
            popup_release(popup, entry_at, which)};
  }

  // A menu or choice button's popup: pressed on the button itself.
  std::vector<Step> popup_choose(Window target, ButtonGadget& b, int entry) {
    return menu_choose(
        target, [&b](int* x, int* y) { hit_centre(b.gadget, x, y); }, b, entry, 1);
  }

  // A drag with the left button through `count` places: move_to(0) brings the pointer to the
  // first, where the button is pressed; move_to(i) to each further one, a step at a time; the
  // button is released at the last.
  std::vector<Step> button_held_through(size_t count, std::function<void(size_t)> move_to) {
    std::vector<Step> steps = {{[this, move_to] {
      move_to(0);
      button(true);
      return true;
    }, 5}};
    for (size_t i = 1; i < count; ++i)
      steps.push_back({[move_to, i] {
        move_to(i);
        return true;
      }, 5});
    steps.push_back({[this] {
      button(false);
      return true;
    }, 5});
    return steps;
  }

  // A choice button's menu (its face acts on a click, its menu opens when the pointer leaves it
  // held): the button pressed, the pointer dragged off it upwards, onto the entry (0 is the
  // first below the caption), released there. Four steps.
  std::vector<Step> choice_menu_choose(std::function<Window()> target, std::function<ButtonGadget*()> b,
                                       int entry) {
    auto entry_at = std::make_shared<int>(-1);
    return {{[this, target, b] {
               int x, y;
               hit_centre(b()->gadget, &x, &y);
               xtest_move_to(observer_, target(), x, y);
               button(true);
               return true;
             }, 5},
            {[this, target, b] {
               const Rect& r = b()->gadget.box.rect;
               xtest_move_to(observer_, target(), (r.x1 + r.x2) / 2, r.y1 - 4);
               return true;
             }, 5},
            {[this, target, b, entry, entry_at] {
               if (!(b()->button_flags & BUTTON_POPUP_OPEN)) return false;
               int x, y;
               popup_entry_centre(*b(), entry, &x, &y);
               *entry_at = popup_entry_at(b(), x, y);
               xtest_move_to(observer_, target(), x, y);
               return true;
             }, 10},
            popup_release(b, entry_at, 1)};
  }

  // A context menu: the right button pressed at a point; the owner opens its popup menu.
  std::vector<Step> context_menu_choose(Window target, std::function<void(int*, int*)> point,
                                        ButtonGadget& popup, int entry) {
    return menu_choose(target, point, popup, entry, 3);
  }

  // A point of the area (window coordinates) that no gadget of the window covers, two pixels
  // around each kept clear; false when there is none.
  static bool free_point(const WindowRecord* window, const Rect& area, int* x_out, int* y_out) {
    for (int y = area.y2 - 1; y > area.y1; y -= 3) {
      for (int x = area.x1 + 1; x < area.x2 - 1; x += 3) {
        bool covered = false;
        for (const GadgetRecord* g = window->gadgets; g && !covered; g = g->next) {
          const Rect& r = g->box.rect;
          covered = x >= r.x1 - 2 && x < r.x2 + 2 && y >= r.y1 - 2 && y < r.y2 + 2;
        }
        if (!covered) {
          *x_out = x;
          *y_out = y;
          return true;
        }
      }
    }
    return false;
  }

  uint32_t pixel(Window window, int x, int y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    uint32_t value = uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return value;
  }

  Display* observer_ = nullptr;
};
