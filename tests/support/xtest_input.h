// Real input for the engine tests: focus, pointer moves, buttons and keys injected through the
// XTEST extension from a connection of the test's own, so they reach the engine as the server's
// own events.
#pragma once
#include "display/x11_types.h"
#include <X11/extensions/XTest.h>

inline void xtest_focus(Display* d, Window w) {
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XFlush(d);
}

// Moves the real pointer to a point of the window.
inline void xtest_move_to(Display* d, Window w, int x, int y) {
  int sx, sy;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &sx, &sy, &child);
  XTestFakeMotionEvent(d, -1, sx, sy, CurrentTime);
  XFlush(d);
}

inline void xtest_button(Display* d, bool down, unsigned which = 1) {
  XTestFakeButtonEvent(d, which, down ? True : False, CurrentTime);
  XFlush(d);
}

// Gives spare key codes of the server the keysyms of letters beyond ASCII (in both columns, so
// no Shift is needed), before a connection reads the keyboard map; answers how many were given.
inline int xtest_letters_map(Display* d, const KeySym* wanted, int count) {
  int low, high, per;
  XDisplayKeycodes(d, &low, &high);
  KeySym* map = XGetKeyboardMapping(d, KeyCode(low), high - low + 1, &per);
  int given = 0;
  for (int code = high; code >= low && given < count; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(code - low) * per + i] == NoSymbol;
    if (!empty) continue;
    KeySym syms[2] = {wanted[given], wanted[given]};
    XChangeKeyboardMapping(d, code, 2, syms, 1);
    ++given;
  }
  XFree(map);
  XSync(d, False);
  return given;
}
