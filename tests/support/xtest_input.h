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
