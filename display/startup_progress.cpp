// The start-up progress window and the full-screen blank windows (see startup_progress.h).
#include "display/startup_progress.h"

#include "display/display_state.h"
#include "display/window_identity.h"
#include "display/x11_entries.h"

namespace {

// A nonzero window means the bar is showing. The size is kept from creation and is what the fill
// is computed from.
struct ProgressWindow {
  Window window;
  GC gc;
  int32_t width, height;
};
ProgressWindow g_progress;

Window g_blank_main, g_blank_second;
// The second window's connection is kept because it must be destroyed on the display that created
// it, whatever g_display.second holds by then.
Display* g_blank_second_display;
Cursor g_blank_cursor;
Display* g_blank_cursor_display;

// Uses the main display, opening it and leaving it in g_display when there is none yet. g_progress
// is set only at the very end, so after a failure its window is still zero and the caller sees
// that nothing was created.
void progress_create() {
  Display* display = g_display.main.display;
  if (!display) {
    display = x11_call(XOpenDisplay)(nullptr);
    if (!display) return;
    g_display.main.display = display;
  }
  int screen = DefaultScreen(display);
  XGCValues values;
  GC gc = display_gc_create(display, screen, &values);
  if (!gc) return;
  int32_t sw = DisplayWidth(display, screen), sh = DisplayHeight(display, screen);
  // On a 1920 by 1080 screen this gives 260 by 20 at (830, 530); the height then becomes 24
  // because the screen is lower than 1280, with the position left as computed.
  int32_t width = sw / 8 + 20, height = sh / 64 + 4;
  int32_t x = (sw - sw / 8 - 20) / 2, y = (sh - sh / 64 - 4) / 2;
  if (sw < 240) width = 50;
  if (sh < 1280) height = 24;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.border_pixel = BlackPixel(display, screen);
  attributes.bit_gravity = StaticGravity;
  attributes.override_redirect = False;
  Window window = x11_call(XCreateWindow)(
      display, RootWindow(display, screen), x, y, unsigned(width), unsigned(height), 0,
      CopyFromParent, CopyFromParent, CopyFromParent,
      CWBackPixel | CWBorderPixel | CWBitGravity | CWOverrideRedirect, &attributes);
  if (!window) {
    x11_call(XFreeGC)(display, gc);
    return;
  }
  // Must come before the mapping, and the mask must contain StructureNotifyMask: otherwise the
  // MapNotify that window_wait_mapped blocks for would not be delivered.
  x11_call(XSelectInput)(display, window, TOP_WINDOW_EVENT_MASK);
  char name[] = "Starting Tamlo";
  char class_name[] = "tamlo";
  XClassHint class_hint{name, class_name};
  x11_call(XSetClassHint)(display, window, &class_hint);
  XSizeHints size{};
  size.flags = PPosition | PSize;
  size.x = x;
  size.y = y;
  size.width = width;
  size.height = height;
  x11_call(XSetStandardProperties)(display, window, name, nullptr, None, nullptr, 0, &size);
  window_identity_set(display, window);
  x11_call(XMapRaised)(display, window);
  // Drawing into a window that is not yet mapped is lost, so the first fill has to wait for this.
  window_wait_mapped(display, window);
  g_progress = ProgressWindow{window, gc, width, height};
}

void progress_destroy() {
  Display* display = g_display.main.display;
  x11_call(XUnmapWindow)(display, g_progress.window);
  x11_call(XDestroyWindow)(display, g_progress.window);
  x11_call(XFreeGC)(display, g_progress.gc);
  // The destroy request is already queued, so the wait ends with its DestroyNotify; the handle is
  // still needed here and is cleared only afterwards.
  window_wait_destroyed(display, g_progress.window);
  g_progress = ProgressWindow{};
}

// Takes the handle by reference so that the caller's global becomes None and a second hide does
// nothing.
void blank_destroy(Display* display, Window& window) {
  if (!window) return;
  x11_call(XUnmapWindow)(display, window);
  x11_call(XDestroyWindow)(display, window);
  window_wait_destroyed(display, window);
  window = None;
}

Window blank_create(const DisplayContext* context) {
  Display* display = context->display;
  int screen = context->screen;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.bit_gravity = StaticGravity;
  // Keeps the window manager from moving or framing the window, so it covers the whole screen from
  // (0, 0). The server paints the black background, and no drawing is needed.
  attributes.override_redirect = True;
  Window window = x11_call(XCreateWindow)(
      display, context->root, 0, 0, unsigned(DisplayWidth(display, screen)),
      unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, CopyFromParent,
      CopyFromParent, CWBackPixel | CWBitGravity | CWOverrideRedirect, &attributes);
  if (!window) return None;
  x11_call(XSelectInput)(display, window, TOP_WINDOW_EVENT_MASK);
  x11_call(XSetStandardProperties)(display, window, nullptr, nullptr, None, nullptr, 0, nullptr);
  window_identity_set(display, window);
  // The window is created with its parent's colormap, so a context with its own map has to set it
  // explicitly.
  if (context->flags & DISPLAY_CONTEXT_OWN_COLORMAP)
    x11_call(XSetWindowColormap)(display, window, context->colormap);
  x11_call(XMapRaised)(display, window);
  window_wait_mapped(display, window);
  return window;
}

}  // namespace

// Blocks until the window is mapped and discards the other structure events it meets. XWindowEvent
// sends the queued requests first, so no flush is needed before the call.
void window_wait_mapped(Display* display, Window window) {
  XEvent event;
  do {
    x11_call(XWindowEvent)(display, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
}

void window_wait_destroyed(Display* display, Window window) {
  XEvent event;
  do {
    x11_call(XWindowEvent)(display, window, StructureNotifyMask, &event);
  } while (event.type != DestroyNotify);
  // Removes what is still queued for the dead window without blocking, so that no later event loop
  // handles an event for it.
  while (x11_call(XCheckWindowEvent)(display, window, TOP_WINDOW_EVENT_MASK, &event)) {
  }
}

void startup_progress(int32_t percent) {
  if (x11_library_ensure() != STATUS_OK) return;
  if (percent < 0) {
    if (g_progress.window) progress_destroy();
    return;
  }
  if (!g_progress.window) {
    // Only 0 creates the window, so a percentage reported before the start or after the
    // destruction is ignored.
    if (percent != 0) return;
    progress_create();
    if (!g_progress.window) return;
  }
  Display* display = g_display.main.display;
  // Each call fills from the left edge, so a smaller value than before does not shrink the bar. At
  // width 260, 45 percent fills 117 pixels.
  int64_t filled = int64_t(percent > 100 ? 100 : percent) * g_progress.width / 100;
  if (filled > 0)
    x11_call(XFillRectangle)(display, g_progress.window, g_progress.gc, 0, 0, unsigned(filled),
                             unsigned(g_progress.height));
  // No event loop need be running during start-up, so without the flush the fill could stay in
  // Xlib's buffer.
  x11_call(XFlush)(display);
}

void fullscreen_blank_show(int hide) {
  if (hide) {
    if (g_blank_main) blank_destroy(g_display.main.display, g_blank_main);
    if (g_blank_second) blank_destroy(g_blank_second_display, g_blank_second);
    return;
  }
  // Repeated calls keep the existing window, and without an open main display nothing is shown.
  if (g_blank_main || !g_display.main.display) return;
  Display* display = g_display.main.display;
  g_blank_main = blank_create(&g_display.main);
  if (g_blank_main) {
    // The cursor is reused between shows, but it belongs to one connection; one made on another
    // display is released before a new one is created.
    if (!g_blank_cursor || g_blank_cursor_display != display) {
      fullscreen_blank_cursor_free();
      g_blank_cursor = x11_call(XCreateFontCursor)(display, XC_draft_small);
      g_blank_cursor_display = display;
    }
    if (g_blank_cursor) x11_call(XDefineCursor)(display, g_blank_main, g_blank_cursor);
  }
  if (g_display.second) {
    g_blank_second = blank_create(g_display.second);
    g_blank_second_display = g_display.second->display;
  }
}

// Drops the handle without a request to the server, for use when its connection can no longer be
// relied on.
void fullscreen_blank_cursor_forget() {
  g_blank_cursor = None;
  g_blank_cursor_display = nullptr;
}

void fullscreen_blank_cursor_free() {
  // Needs the cursor's display still open. Forgetting the handle afterwards makes a second call
  // harmless.
  if (g_blank_cursor && g_blank_cursor_display)
    x11_call(XFreeCursor)(g_blank_cursor_display, g_blank_cursor);
  fullscreen_blank_cursor_forget();
}

Window startup_progress_window() { return g_progress.window; }
Window fullscreen_blank_window() { return g_blank_main; }
