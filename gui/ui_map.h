// The window map for observers. When the environment variable TAMLO_UI_MAP names a file, the
// program replaces that file, each time the event loop goes idle after it handled something (and
// while it polls windows, after each round of them), with
// a plain text map of its open windows and their gadgets, so that a test driver that sees only
// the screen finds a button by its text and tells when the program has dealt with its input.
// Without the variable nothing is written and nothing behaves differently.
//
// The file, one record a line; rects are x1 y1 x2 y2 in window coordinates (x2, y2 exclusive),
// texts are quoted as drawn, with \" \\ and \xHH for control bytes:
//   tamlo-ui-map 1
//   pid <process id>
//   idle <n>        one more at every write
//   ping <n>        the last observer ping read (display/ui_ping.h)
//   held            present while input is held for a transfer (gui/input_task.h)
//   window <X window id> <screen x> <y> <width> <height> "<title>" [active] [polled]
//   gadget <kind> <rect> "<text>" [flags]          the window's placed gadgets in chain order
//   row <rect> "<text>" [current] [marked]          the shown rows of the list gadget above
//   popup <rect>                                    the window's open popup menu
//   entry <rect> "<text>" [current] [disabled]      its entries
//   end
// Kinds: button, label, check, input, list, scroller, header, gauge, sizer, view, slider,
// separator, size, lamp, gadget. Flags: disabled (greyed), focus, pressed (held by the pointer),
// on (a state button or ticked box), half (a three-state box), menu (a button with a popup),
// choice=<n>, password (the text is shown masked), editing, rows=<n> and current=<n> (lists),
// full (a gauge whose bar reaches its end).
#pragma once

// Called by the event loop when it is about to wait for input; handled tells whether it dealt
// with anything since the last call. Writes the map when it differs from the last one written.
void ui_map_idle(bool handled);
// Called by the event loop after each round of its polled windows (a loop that polls never
// waits for input): once the input sent so far has been read (a new ping), and at most ten times
// a second otherwise, the map is written as ui_map_idle writes it.
void ui_map_polled();
