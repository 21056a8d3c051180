// Top-level windows (see top_window.h).
#include "display/top_window.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "display/clipboard.h"
#include "display/display_options.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "display/window_identity.h"
#include "display/window_placement.h"
#include "display/x11_entries.h"

// Creates, places, changes and destroys the X window behind each WindowRecord and keeps the record
// in step with what the server really did. Creation sets hints, names and protocols before
// mapping, waits for the window manager, then reads back size and position and derives the frame
// offsets used in later position reports. Windows are also chained by predecessor, the X window
// that was in front before them; destruction relinks that chain. The frame offsets, the last
// created window, the focused input context and the own resize drag are shared by all windows, and
// most functions return quietly when there is no display or X window.
FocusedInput g_focused_input;
OwnResizeDrag g_own_resize_drag;

namespace {

// Second choice in predecessor_find, after the active window. It is None while a window is being
// created, and destruction sets it to the destroyed window's predecessor.
Window g_last_created;

// What to add to the client area's position on the root window to get the engine's position. It
// holds the first plausible measurement of its kind, as a fallback for windows whose own
// measurement cannot be used.
struct FrameOffsets {
  bool measured;
  int32_t dx, dy;
};
FrameOffsets g_offsets[2];  // ordinary windows, dialogs

// The result indexes g_offsets and selects the matching flag in unmeasured_flag, so the three must
// agree on 0 for ordinary windows and 1 for dialogs.
int kind_of(const WindowRecord* window) { return (window->style & WINDOW_STYLE_DIALOG) ? 1 : 0; }
uint32_t unmeasured_flag(int kind) {
  return kind ? WINDOW_PLATFORM_UNMEASURED_DIALOG : WINDOW_PLATFORM_UNMEASURED_ORDINARY;
}

// The open engine window whose X window this is, in list 1 and then list 2.
WindowRecord* open_window_of(Window x_window) {
  if (!x_window) return nullptr;
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = g_display_hooks.window_list_head(kind); w; w = w->next)
      if ((w->flags & WINDOW_OPEN) && w->platform.x_window == x_window) return w;
  return nullptr;
}

// Tries the active window, then the last created one, then whatever holds the X input focus. The
// last two are accepted only if they belong to an open engine window, which also filters out
// another program's window and the special focus values None and PointerRoot.
Window predecessor_find(Display* display) {
  WindowRecord* active = g_display_hooks.active_window();
  if (active && (active->flags & (WINDOW_OPEN | WINDOW_ACTIVE)) == (WINDOW_OPEN | WINDOW_ACTIVE) &&
      active->platform.x_window)
    return active->platform.x_window;
  Window candidate = g_last_created;
  if (!candidate) {
    int revert = 0;
    x11_call(XGetInputFocus)(display, &candidate, &revert);
  }
  return open_window_of(candidate) ? candidate : None;
}

// The size is limited before the position, so screen - size cannot be negative. On a screen 1920
// wide, position 1500 with size 800 becomes 1120. The screen limit comes after the minimum of 24
// and wins over it; the 64-bit sum keeps a huge position from overflowing.
void clamp_axis(int32_t& position, int32_t& size, int32_t screen) {
  if (size < 24) size = 24;
  if (size > screen) size = screen;
  if (position < 0) position = 0;
  if (int64_t(position) + size > screen) position = screen - size;
}

// Leaves the context fields untouched when there is no input method or no usable style, so they
// must already be null by then. Without an input context the window still works, but has no input
// method.
void input_context_make(WindowRecord* window) {
  XIM im = g_display.input_method;
  if (!im) return;
  XIMStyles* styles = nullptr;
  // XGetIMValues returns null on success and otherwise the name of the argument that failed, so a
  // non-null result means failure.
  if (x11_call(XGetIMValues)(im, XNQueryInputStyle, &styles, nullptr) || !styles) return;
  const XIMStyle kPreedit = XIMPreeditNothing | XIMPreeditNone;
  const XIMStyle kStatus = XIMStatusNothing | XIMStatusNone;
  XIMStyle both = 0, preedit = 0, first = 0;
  for (unsigned i = 0; i < styles->count_styles; ++i) {
    XIMStyle s = styles->supported_styles[i];
    if (!(s & (kPreedit | kStatus))) continue;
    if (!first) first = s;
    if ((s & XIMPreeditNothing) && (s & XIMStatusNothing) && !both) both = s;
    if ((s & XIMPreeditNothing) && !preedit) preedit = s;
  }
  x11_call(XFree)(styles);
  // Prefers a style where both preedit and status are "nothing", then one with preedit "nothing",
  // then the first with any of the four accepted bits. None of these asks the program to draw the
  // preedit text itself.
  XIMStyle style = both ? both : preedit ? preedit : first;
  if (!style) return;
  Window x_window = window->platform.x_window;
  XVaNestedList list =
      x11_call(XVaCreateNestedList)(0, XNFontSet, g_display.default_font_set, nullptr);
  if (g_display.output_method)
    window->platform.output_context = x11_call(XCreateOC)(
        g_display.output_method, XNClientWindow, x_window, XNBaseFontName,
        g_display.base_font_name, XNDefaultString, "?", nullptr);
  window->platform.input_context =
      x11_call(XCreateIC)(im, XNInputStyle, style, XNClientWindow, x_window,
                          XNPreeditAttributes, list, XNStatusAttributes, list, nullptr);
  // The nested list is only needed during XCreateIC and belongs to the caller, so it is freed
  // whether or not the context was made.
  if (list) x11_call(XFree)(list);
  if (window->platform.input_context) {
    long mask = 0;
    // When the context cannot name the events it filters, key presses and releases are assumed.
    // The mask is stored here and handed on by clipboard_atoms when the window's context takes the
    // focus.
    if (x11_call(XGetICValues)(window->platform.input_context, XNFilterEvents, &mask, nullptr))
      mask = KeyPressMask | KeyReleaseMask;
    window->platform.input_event_mask = mask;
  } else if (window->platform.output_context) {
    // An output context is kept only beside an input context, so it is given up when the latter
    // fails.
    x11_call(XDestroyOC)(window->platform.output_context);
    window->platform.output_context = nullptr;
  }
}

void names_set(WindowRecord* window, Display* display, XSizeHints* size) {
  Window x_window = window->platform.x_window;
  const char* title = window->title;
  // With an input method a missing title becomes an empty name. Without one, null is passed on and
  // XSetStandardProperties leaves the name property unset.
  if (!title && g_display.input_method) title = "";
  if (g_display.input_method && title && x11_has(Xutf8SetWMProperties)) {
    // Sets the size hints only. The title follows in the UTF-8 call, whose null hint arguments
    // leave these hints alone.
    x11_call(XSetStandardProperties)(display, x_window, nullptr, nullptr, None, nullptr, 0, size);
    x11_opt(Xutf8SetWMProperties)(display, x_window, title, nullptr, nullptr, 0, nullptr, nullptr,
                                  nullptr);
  } else {
    x11_call(XSetStandardProperties)(display, x_window, title, nullptr, None, nullptr, 0, size);
  }
}

void protocols_set(WindowRecord* window, Display* display) {
  Window x_window = window->platform.x_window;
  window->platform.protocols_atom = g_display.wm_protocols;
  window->platform.delete_atom = g_display.wm_delete_window;
  if (g_display.delete_protocol_usable) {
    // Xlib takes format 32 property data as an array of long, even where long has 64 bits. An Atom
    // has that width, and the hints below are long for the same reason; a 32-bit type would be
    // misread.
    Atom value = g_display.wm_delete_window;
    x11_call(XChangeProperty)(display, x_window, g_display.wm_protocols, XA_ATOM, 32,
                              PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  }
  if (g_display.window_type_usable) {
    Atom value = g_display.net_wm_window_type_normal;
    x11_call(XChangeProperty)(display, x_window, g_display.net_wm_window_type, XA_ATOM, 32,
                              PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  }
  if (g_display.motif_wm_hints) {
    long hints[4] = {1, long(0xFFFFFFFCu), 0, 0};
    x11_call(XChangeProperty)(display, x_window, g_display.motif_wm_hints,
                              g_display.motif_wm_hints, 32, PropModeReplace,
                              reinterpret_cast<unsigned char*>(hints), 4);
  }
  // The window was created with its parent's colormap, so a private one has to be set explicitly
  // or its pixels would show wrong colours.
  if (g_display.main.flags & DISPLAY_CONTEXT_OWN_COLORMAP)
    x11_call(XSetWindowColormap)(display, x_window, g_display.main.colormap);
}

// Takes requested minus actual client position. Asked for 100,100 and found at 105,125 inside its
// frame, a window gets -5,-25. Values outside the range suggest that the window manager placed the
// window elsewhere, so they are not taken as a frame size.
void offsets_take(WindowRecord* window, int32_t dx, int32_t dy) {
  int kind = kind_of(window);
  bool plausible = dx >= -50 && dx <= 50 && dy >= -100 && dy <= 50;
  if (plausible) {
    window->platform.frame_dx = dx;
    window->platform.frame_dy = dy;
    // Only the first plausible measurement of a kind is shared; later windows keep their own
    // values without changing it.
    if (!g_offsets[kind].measured) g_offsets[kind] = FrameOffsets{true, dx, dy};
  } else if (g_offsets[kind].measured) {
    window->platform.frame_dx = g_offsets[kind].dx;
    window->platform.frame_dy = g_offsets[kind].dy;
  } else {
    window->platform.frame_dx = window->platform.frame_dy = 0;
    // Marks the zero offsets as provisional, so x11_window_position_get can replace them once
    // another window of this kind has been measured.
    window->platform.flags |= unmeasured_flag(kind);
  }
}

}  // namespace

// Windows that already have offsets keep them; only the shared fallback is reset, and the next
// plausible creation of each kind fills it again.
void window_frame_offsets_forget() { g_offsets[0] = g_offsets[1] = FrameOffsets{}; }

// Needs an open display. On return the record holds the size and position the server reports,
// which may differ from those requested. STATUS_NO_MEMORY also stands for a missing display.
Status x11_window_create(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!display) return STATUS_NO_MEMORY;
  DisplayContext* context = &g_display.main;
  // Must be found before the new window exists, or the window could be taken for its own
  // predecessor.
  window->platform.predecessor = predecessor_find(display);
  int32_t sw = DisplayWidth(display, context->screen), sh = DisplayHeight(display, context->screen);
  clamp_axis(window->x, window->width, sw);
  clamp_axis(window->y, window->height, sh);
  int32_t x = window->x, y = window->y;
  bool dialog = window->style & WINDOW_STYLE_DIALOG;
  XSizeHints size{};
  size.x = x;
  size.y = y;
  size.width = window->width;
  size.height = window->height;
  size.min_width = size.min_height = 24;
  // Dialogs claim a position chosen by the user, which window managers usually respect more than
  // one chosen by the program.
  size.flags = dialog ? (USPosition | USSize | PMinSize) : (PPosition | PSize | PMinSize);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = theme_colour_pixel(window->style);
  attributes.border_pixel = BlackPixel(display, context->screen);
  // Keeps existing pixels in place on the screen when the window is resized, instead of discarding
  // them.
  attributes.bit_gravity = StaticGravity;
  attributes.override_redirect = False;
  Window x_window = x11_call(XCreateWindow)(
      display, context->root, x, y, unsigned(window->width), unsigned(window->height), 0,
      CopyFromParent, InputOutput, CopyFromParent,
      CWBackPixel | CWBorderPixel | CWBitGravity | CWOverrideRedirect, &attributes);
  if (!x_window) return STATUS_NO_MEMORY;
  g_last_created = None;
  window->platform.x_window = x_window;
  input_context_make(window);
  // Selected before mapping, because the server does not deliver events that happened before they
  // were selected.
  x11_call(XSelectInput)(display, x_window, TOP_WINDOW_EVENT_MASK);
  char class_name[] = "tamlo";
  XClassHint class_hint{const_cast<char*>(window->title ? window->title : "tamlo"), class_name};
  x11_call(XSetClassHint)(display, x_window, &class_hint);
  names_set(window, display, &size);
  window_identity_set(display, x_window);
  if (g_display.icon) {
    XWMHints hints{};
    hints.flags = IconPixmapHint;
    hints.icon_pixmap = g_display.icon;
    if (g_display.icon_mask) {
      hints.flags |= IconMaskHint;
      hints.icon_mask = g_display.icon_mask;
    }
    x11_call(XSetWMHints)(display, x_window, &hints);
  }
  if (!(g_display_options.flags & DISPLAY_NOXINPUT) && g_display.tablet_class_count &&
      g_xi_library.handle) {
    g_xerror_setup_noted = 0;
    x11_call(XSetErrorHandler)(xerror_note_setup);
    xi_call(XSelectExtensionEvent)(display, x_window, g_display.tablet_classes,
                                   g_display.tablet_class_count);
    // The selection request is only queued, and an error comes back later. The sync brings it in
    // while the noting handler is still installed.
    x11_call(XSync)(display, False);
    x11_call(XSetErrorHandler)(nullptr);
  }
  protocols_set(window, display);
  WindowRecord* owner = window->owner;
  if (owner && (owner->flags & WINDOW_OPEN) && owner->platform.x_window)
    x11_call(XSetTransientForHint)(display, x_window, owner->platform.x_window);

  x11_call(XMoveWindow)(display, x_window, x, y);
  // Window managers read hints, type and transient owner when a window is mapped, so all of them
  // are set before this.
  x11_call(XMapRaised)(display, x_window);
  window_wait_mapped(display, x_window);
  window_wait_placed(display, context->root, x_window, x, y);

  Window root;
  int gx, gy;
  unsigned gw, gh, border, depth;
  x11_call(XGetGeometry)(display, x_window, &root, &gx, &gy, &gw, &gh, &border, &depth);
  window->width = int32_t(gw);
  window->height = int32_t(gh);
  int rx = 0, ry = 0;
  Window child;
  // The position from XGetGeometry is relative to the parent, which may be the window manager's
  // frame, so the root position is translated separately and gx and gy go unused.
  x11_call(XTranslateCoordinates)(display, x_window, context->root, 0, 0, &rx, &ry, &child);
  // Cleared first, since offsets_take only ever sets one of these flags.
  window->platform.flags &= ~(WINDOW_PLATFORM_UNMEASURED_ORDINARY | WINDOW_PLATFORM_UNMEASURED_DIALOG);
  offsets_take(window, x - rx, y - ry);
  // With a plausible measurement this gives back the requested position: 105 + (-5) = 100. With
  // fallback offsets it gives the place where the window really ended up.
  window->x = rx + window->platform.frame_dx;
  window->y = ry + window->platform.frame_dy;

  DrawTarget& target = window->target;
  target = DrawTarget{};
  target.owner = window;
  target.kind = DRAW_TARGET_WINDOW;
  target.width = window->width;
  target.height = window->height;
  target.context = context;
  target.drawable = x_window;
  target.colour = context->gc_values.foreground;
  target.core_font = context->gc_values.font;
  // The font set and Xft chain are given only when an input method is open; otherwise the target
  // has just the core font.
  if (g_display.input_method) {
    target.font_set = default_font_set();
    target.xft_chain = xft_default_chain();
    if ((g_display_options.flags & DISPLAY_XFT) && g_xft_library.handle) {
      Screen* screen = ScreenOfDisplay(display, context->screen);
      target.xft_draw = xft_call(XftDrawCreate)(display, x_window, DefaultVisualOfScreen(screen),
                                                context->colormap);
    }
  }
  g_last_created = x_window;
  window->platform.cursor = None;
  window_cursor_set(window, window->default_cursor);
  return STATUS_OK;
}

// Does nothing when the X window is already gone, so a second call is harmless. What depends on
// the X window is released before the window itself.
void x11_window_destroy(WindowRecord* window) {
  Window x_window = window->platform.x_window;
  Display* display = g_display.main.display;
  if (!x_window || !display) return;
  Window predecessor = window->platform.predecessor;
  // Set before unmapping, so that the window manager can hand the focus to the predecessor when
  // this window disappears.
  if (predecessor && (window->flags & WINDOW_WAS_ACTIVE))
    x11_call(XSetTransientForHint)(display, x_window, predecessor);
  window->platform.predecessor = None;
  // Closes the gap in the chain: if B appeared over A and C over B, destroying B makes A the
  // predecessor of C.
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = g_display_hooks.window_list_head(kind); w; w = w->next)
      if (w->platform.predecessor == x_window) w->platform.predecessor = predecessor;
  g_last_created = predecessor;
  x11_call(XUnmapWindow)(display, x_window);
  if (window->platform.output_context) x11_call(XDestroyOC)(window->platform.output_context);
  if (window->platform.input_context) {
    // The shared record must not keep a context that is about to be destroyed, since
    // clipboard_atoms would later unset the focus on it.
    if (g_focused_input.context == window->platform.input_context) g_focused_input = FocusedInput{};
    x11_call(XDestroyIC)(window->platform.input_context);
  }
  window->platform.output_context = nullptr;
  window->platform.input_context = nullptr;
  if (window->target.xft_draw) xft_call(XftDrawDestroy)(window->target.xft_draw);
  window->target.xft_draw = nullptr;
  x11_call(XDestroyWindow)(display, x_window);
  window_wait_destroyed(display, x_window);
  window->platform.x_window = None;
}

// Width and height must be above zero, as X rejects an empty window. The draw target takes the new
// size at once, before the server has acted.
void x11_window_size_set(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!window->platform.x_window || !display) return;
  x11_call(XResizeWindow)(display, window->platform.x_window, unsigned(window->width),
                          unsigned(window->height));
  window->target.width = window->width;
  window->target.height = window->height;
  x11_call(XFlush)(display);
}

// Each side only grows: a 300x200 window asked for 250x400 becomes 300x400. A screen size of zero
// counts as unknown and sets no limit. The position stays, so the window may reach past the screen
// edge.
void x11_window_grow(WindowRecord* window, int32_t width, int32_t height) {
  DisplayGeometry screen{};
  display_geometry_get(&screen);
  if (screen.width > 0) width = std::min(width, screen.width);
  if (screen.height > 0) height = std::min(height, screen.height);
  if (window->width >= width && window->height >= height) return;
  window->width = std::max(window->width, width);
  window->height = std::max(window->height, height);
  x11_window_size_set(window);
}

void x11_window_title_set(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!window->platform.x_window || !display) return;
  const char* title = window->title ? window->title : "";
  if (g_display.input_method && x11_has(Xutf8SetWMProperties))
    x11_opt(Xutf8SetWMProperties)(display, window->platform.x_window, title, nullptr, nullptr, 0,
                                  nullptr, nullptr, nullptr);
  else
    x11_call(XStoreName)(display, window->platform.x_window, title);
}

// Stores the result in the record's x and y. A window still marked as unmeasured first adopts the
// offsets measured on another window of its kind.
void x11_window_position_get(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!window->platform.x_window || !display) return;
  int x = 0, y = 0;
  Window child;
  x11_call(XTranslateCoordinates)(display, window->platform.x_window, g_display.main.root, 0, 0,
                                  &x, &y, &child);
  int kind = kind_of(window);
  if ((window->platform.flags & unmeasured_flag(kind)) && g_offsets[kind].measured) {
    window->platform.frame_dx = g_offsets[kind].dx;
    window->platform.frame_dy = g_offsets[kind].dy;
    window->platform.flags &= ~unmeasured_flag(kind);
  }
  window->x = x + window->platform.frame_dx;
  window->y = y + window->platform.frame_dy;
}

void x11_window_transient_set(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!window->platform.x_window || !display) return;
  WindowRecord* owner = window->owner ? window->owner : g_display_hooks.default_owner();
  if (!owner || !(owner->flags & WINDOW_OPEN) || !owner->platform.x_window) return;
  x11_call(XSetTransientForHint)(display, window->platform.x_window, owner->platform.x_window);
  // The owner also replaces the predecessor, so on destruction the chain and the focus lead back
  // to it.
  window->platform.predecessor = owner->platform.x_window;
}

// Forgets the handles without closing anything, so it must not be used on a record whose X window
// is still alive.
void window_platform_clear(WindowRecord* window) {
  window->platform.x_window = None;
  window->platform.flags = 0;
  window->platform.input_context = nullptr;
}

void window_platform_destroy(WindowRecord* window) {
  if (window->platform.x_window) x11_window_destroy(window);
  // x11_window_destroy returns early when there is no display; the handle is cleared here in that
  // case too.
  window->platform.x_window = None;
}

// Acts only when this window's context is the focused one, so a late call cannot take the focus
// from another window's context.
void window_focus_release(WindowRecord* window) {
  XIC context = window->platform.input_context;
  if (!context || g_focused_input.context != context) return;
  x11_call(XUnsetICFocus)(context);
  g_focused_input = FocusedInput{};
}

// Looks the stored id up among the open windows on each call, so a predecessor that has since
// closed gives null.
WindowRecord* x11_window_predecessor(const WindowRecord* window) {
  return open_window_of(window->platform.predecessor);
}

bool x11_window_has_focus(const WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!display || !window->platform.x_window) return false;
  Window focus = None;
  int revert = 0;
  x11_call(XGetInputFocus)(display, &focus, &revert);
  return focus == window->platform.x_window;
}

// X refuses to focus a window that is not viewable, hence the check of the map state first.
void x11_window_focus_give(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!display || !window->platform.x_window) return;
  XWindowAttributes attributes{};
  if (!x11_call(XGetWindowAttributes)(display, window->platform.x_window, &attributes) ||
      attributes.map_state != IsViewable)
    return;
  // A window manager may take the window off the screen in between: the refusal is noted, not
  // fatal.
  auto previous = x11_call(XSetErrorHandler)(xerror_note);
  x11_call(XSetInputFocus)(display, window->platform.x_window, RevertToParent, CurrentTime);
  // Waits for the server's answer, so that a refusal reaches the noting handler before the
  // previous one is put back.
  x11_call(XSync)(display, False);
  x11_call(XSetErrorHandler)(previous);
}

void x11_window_raise(WindowRecord* window) {
  Display* display = g_display.main.display;
  if (!display || !window->platform.x_window) return;
  x11_call(XRaiseWindow)(display, window->platform.x_window);
  x11_call(XFlush)(display);
}

// Besides interning the atoms, it moves the input method focus to this window, unsetting the
// context that had it before. A window without a context leaves the present focus as it is.
void clipboard_atoms(WindowRecord* window) {
  clipboard_atoms_intern(g_display.main.display);
  XIC context = window->platform.input_context;
  if (!context) return;
  if (g_focused_input.context && g_focused_input.context != context)
    x11_call(XUnsetICFocus)(g_focused_input.context);
  g_focused_input = FocusedInput{context, window->platform.input_event_mask};
  x11_call(XSetICFocus)(context);
}

Status window_resize_start(MessageRecord* message) {
  if (!(message->flags & MESSAGE_LEFT_BUTTON)) return STATUS_REFUSED;
  if (g_display.motif_wm_hints == None) return STATUS_DENIED;
  WindowRecord* window = message->target;
  Display* display = g_display.main.display;
  if (!window || !window->platform.x_window || !display) return STATUS_DENIED;
  if (g_display.net_wm_moveresize == None) {
    // Keeps the distance from the pointer to the lower right corner, so pointer position plus
    // offset gives the new size. Pressed at x 390 in a window 400 wide, offset_x is 10.
    g_own_resize_drag = OwnResizeDrag{true, window->width - message->x, window->height - message->y};
    return STATUS_OK;
  }
  // The button press gave this client an automatic pointer grab. It must be released, and the
  // release sent, before the window manager can grab the pointer for its own drag.
  x11_call(XUngrabPointer)(display, CurrentTime);
  x11_call(XFlush)(display);
  int rx = 0, ry = 0;
  Window child;
  x11_call(XTranslateCoordinates)(display, window->platform.x_window, g_display.main.root,
                                  message->x, message->y, &rx, &ry, &child);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window->platform.x_window;
  event.xclient.message_type = g_display.net_wm_moveresize;
  event.xclient.format = 32;
  event.xclient.data.l[0] = rx;
  event.xclient.data.l[1] = ry;
  event.xclient.data.l[2] = 4;
  // Sent to the root window with the substructure masks, which is how a window manager receives
  // such requests. STATUS_OK means only that the request was sent, not that a resize began.
  x11_call(XSendEvent)(display, g_display.main.root, False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
  return STATUS_OK;
}
