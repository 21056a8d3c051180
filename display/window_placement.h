// Waiting for a newly mapped top-level window to be placed: the window is moved to its requested
// position once more (window managers that place a window at their own choice when it maps
// honour a move after the map), and when a window manager runs, the wait lasts until it has
// answered that move with the window's ConfigureNotify (a real one, or the synthetic one it
// sends when the window stays where it is), at most 100 ms. Without a window manager the server
// moves the window at once and nothing is waited for.
#pragma once
#include "display/x11_types.h"

void window_wait_placed(Display* display, Window root, Window window, int x, int y);
