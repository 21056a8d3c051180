// The identity of the program's top-level windows on the display: the process id
// (_NET_WM_PID) and the machine the process runs on (WM_CLIENT_MACHINE, which gives the id its
// meaning), so that a window manager, a desktop tool or a test finds the windows of one
// instance among several on one display.
#pragma once
#include "display/x11_types.h"

void window_identity_set(Display* display, Window window);
