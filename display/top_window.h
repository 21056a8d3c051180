// Top-level windows: every engine window is one top-level X window with its hints, class,
// properties, icon, input context and cursor, stacked over the window that was in front when it
// appeared. Window positions are reported in the engine's coordinates, corrected by the frame
// offsets the window manager's decoration causes.
#pragma once
#include "display/window_record.h"

Status x11_window_create(WindowRecord* window);
void x11_window_destroy(WindowRecord* window);
void x11_window_title_set(WindowRecord* window);
// Asks for the window's width and height; the window is told its new size when the server
// has made it.
void x11_window_size_set(WindowRecord* window);
// Grows the window to at least width x height, each kept within the screen, and asks for the
// new size; a window already as large is left as it is.
void x11_window_grow(WindowRecord* window, int32_t width, int32_t height);
void x11_window_position_get(WindowRecord* window);
void x11_window_transient_set(WindowRecord* window);
void window_platform_clear(WindowRecord* window);
void window_platform_destroy(WindowRecord* window);
void window_focus_release(WindowRecord* window);
// The open window that was in front when the window appeared (the one a window manager hands the
// focus back to when it closes), or none.
WindowRecord* x11_window_predecessor(const WindowRecord* window);
// Whether the window holds the X input focus (not so while the keys follow the pointer).
bool x11_window_has_focus(const WindowRecord* window);
// Gives the window the X input focus while the server shows it; nothing otherwise.
void x11_window_focus_give(WindowRecord* window);
// Puts the window in front of the others (a window manager may decide otherwise).
void x11_window_raise(WindowRecord* window);
void clipboard_atoms(WindowRecord* window);
Status window_resize_start(MessageRecord* message);

// Forgets the measured frame offsets (display_open).
void window_frame_offsets_forget();

// The input context that has the focus and its filter mask, shared with the input layer.
struct FocusedInput {
  XIC context;
  long filter_mask;
};
extern FocusedInput g_focused_input;

// The window resize the program does itself when the window manager cannot: active while the
// left button is held, with the offsets from the pointer to the window's size.
struct OwnResizeDrag {
  bool active;
  int32_t offset_x, offset_y;
};
extern OwnResizeDrag g_own_resize_drag;
