// Drawing targets and drawing primitives (see draw_target.h).
#include "display/draw_target.h"

#include <cstdlib>

#include "display/display_options.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "display/window_record.h"
#include "display/x11_entries.h"

namespace {

// Directs X11 drawing at one current target, the top of a stack linked through entries that
// callers supply. Push, pop and retarget all pass through make_current, which marks colour and
// font dirty. The setters store their choice in the target, and primitives that paint with the
// foreground send it to the GC first. Copies between drawables skip that step. Scrolling and
// cursor changes work on the window record they are given and need no pushed target.
DrawStackEntry* g_top;
DrawTarget* g_current;
// A set bit means the GC may still hold a value that differs from the one in g_current.
uint32_t g_dirty;
// What a window that is not open yet measures its text with: the main display's context and
// default fonts, with no drawable (gadgets are built and measured before their window opens).
DrawTarget g_measure;

// Capacities of the shared conversion buffers below; longer input is cut to these counts.
constexpr int kMaxPoints = 128;
constexpr int kMaxSegments = 64;
XPoint g_points[kMaxPoints];
XSegment g_segments[kMaxSegments];

// Targets can share one GC, which still holds the previous target's values, so both bits are set
// even if the new target's own colour and font never changed.
void make_current(DrawTarget* target) {
  g_current = target;
  g_dirty = DRAW_DIRTY_COLOUR | DRAW_DIRTY_FONT;
}

// XPoint and XSegment hold 16-bit coordinates. Clamping turns 40000 into 32767, where a plain cast
// would wrap it to -25536 on the opposite side.
short clamp16(int32_t v) { return short(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Fills g_points and returns how many entries are valid, at most kMaxPoints. The next call
// overwrites them, so the result must be passed to Xlib straight away.
int points_convert(const DrawPoint* points, int32_t count) {
  int n = count > kMaxPoints ? kMaxPoints : int(count);
  for (int i = 0; i < n; ++i) g_points[i] = XPoint{clamp16(points[i].x), clamp16(points[i].y)};
  return n;
}

Display* current_display() { return g_current->context->display; }
GC current_gc() { return g_current->context->gc; }

}  // namespace

// The GCForeground mask limits the request to that one field of gc_values. Clearing the bit lets a
// run of primitives in one colour cost a single GC change.
void draw_send_colour() {
  if (!g_current || !(g_dirty & DRAW_DIRTY_COLOUR)) return;
  DisplayContext* context = g_current->context;
  context->gc_values.foreground = g_current->colour;
  x11_call(XChangeGC)(context->display, context->gc, GCForeground, &context->gc_values);
  g_dirty &= ~DRAW_DIRTY_COLOUR;
}

void draw_send_font() {
  if (!g_current || !(g_dirty & DRAW_DIRTY_FONT)) return;
  DisplayContext* context = g_current->context;
  // With no core font the GC keeps the font it has, and the bit is still cleared.
  if (g_current->core_font) {
    context->gc_values.font = g_current->core_font;
    x11_call(XChangeGC)(context->display, context->gc, GCFont, &context->gc_values);
  }
  g_dirty &= ~DRAW_DIRTY_FONT;
}

namespace {

// A target without a context (its window is not open) stands on the measuring target.
DrawTarget* usable_target(DrawTarget* target) {
  // With the main display closed there is nothing to measure with, so the target comes back still
  // without a context.
  if (target->context || !g_display.main.display) return target;
  // The one shared record is rebuilt on each use, so a colour or font chosen while measuring does
  // not carry over to the next push. Its drawable stays None.
  g_measure = DrawTarget{};
  g_measure.owner = target->owner;
  g_measure.kind = DRAW_TARGET_PIXMAP;
  g_measure.context = &g_display.main;
  g_measure.colour = g_display.main.gc_values.foreground;
  g_measure.core_font = g_display.main.gc_values.font;
  if (g_display.input_method) {
    g_measure.font_set = default_font_set();
    g_measure.xft_chain = xft_default_chain();
  }
  return &g_measure;
}

}  // namespace

// The entry is linked into the stack, not copied, so the caller must keep it alive until the
// matching draw_pop.
void draw_push(DrawStackEntry* entry, DrawTarget* target) {
  target = usable_target(target);
  entry->previous = g_top;
  entry->target = target;
  entry->context = target->context;
  entry->drawable = target->drawable;
  g_top = entry;
  make_current(target);
}

void draw_pop() {
  if (!g_top) return;
  // Sends the buffered requests of the finished target to the server before the one below becomes
  // current again.
  if (g_top->context) x11_call(XFlush)(g_top->context->display);
  g_top = g_top->previous;
  if (g_top)
    make_current(g_top->target);
  else
    g_current = nullptr;
}

// Replaces the target of the top entry in place. The depth stays the same, so the caller still
// owes exactly one draw_pop.
void draw_retarget(DrawTarget* target) {
  if (!g_top) return;
  target = usable_target(target);
  g_top->target = target;
  g_top->context = target->context;
  g_top->drawable = target->drawable;
  make_current(target);
}

DrawTarget* draw_current() { return g_current; }

void draw_stack_reset() {
  g_top = nullptr;
  g_current = nullptr;
  g_dirty = 0;
}

// Everything except the drawable is filled in before the checks, so after STATUS_NO_MEMORY the
// target still has a context, colour and fonts but nothing to draw on. The window needs a drawable
// of its own, because XCreatePixmap takes the screen from it.
Status pixmap_target_create(int32_t width, int32_t height, DrawTarget* out, WindowRecord* window) {
  DisplayContext* context = window->target.context ? window->target.context : &g_display.main;
  *out = DrawTarget{};
  out->owner = window;
  out->kind = DRAW_TARGET_PIXMAP;
  out->width = width;
  out->height = height;
  out->context = context;
  out->colour = context->gc_values.foreground;
  out->core_font = context->gc_values.font;
  out->font_set = default_font_set();
  out->xft_chain = xft_default_chain();
  if (width <= 0 || height <= 0 || !window->target.drawable) return STATUS_NO_MEMORY;
  Display* display = context->display;
  // XCopyArea requires equal depths, so the pixmap can be copied to and from windows of the
  // screen's default depth. Its initial contents are undefined until something is painted.
  out->drawable = x11_call(XCreatePixmap)(display, window->target.drawable, unsigned(width),
                                          unsigned(height),
                                          unsigned(DefaultDepth(display, context->screen)));
  if (!out->drawable) return STATUS_NO_MEMORY;
  if (g_display.input_method && (g_display_options.flags & DISPLAY_XFT)) {
    Screen* screen = ScreenOfDisplay(display, context->screen);
    out->xft_draw = xft_call(XftDrawCreate)(display, out->drawable, DefaultVisualOfScreen(screen),
                                            context->colormap);
  }
  return STATUS_OK;
}

// The Xft drawing is released before the pixmap it refers to. Both handles are cleared, so a
// second call frees nothing twice, and the drawable of a window target is left alone.
void pixmap_target_destroy(DrawTarget* target) {
  Display* display = target->context ? target->context->display : nullptr;
  if (!display) return;
  if (g_display.input_method && (g_display_options.flags & DISPLAY_XFT) && target->xft_draw) {
    xft_call(XftDrawDestroy)(target->xft_draw);
    target->xft_draw = nullptr;
  }
  if (target->kind == DRAW_TARGET_PIXMAP && target->drawable) {
    x11_call(XFreePixmap)(display, target->drawable);
    target->drawable = None;
  }
}

DrawTarget* draw_set_colour(uint32_t code) {
  if (!g_current) return nullptr;
  unsigned long pixel = theme_colour_pixel(code);
  if (pixel != g_current->colour) {
    g_current->colour = pixel;
    g_dirty |= DRAW_DIRTY_COLOUR;
  }
  // Refreshed even when the pixel is unchanged, since the code may differ while the pixel is the
  // same.
  g_current->xft_colour = theme_colour_xft(code);
  return g_current;
}

// Answers 0 for a match and 3 for a mismatch or no current target, so the result must not be read
// as a truth value.
int colour_is_current(uint32_t code) {
  return g_current && theme_colour_pixel(code) == g_current->colour ? 0 : 3;
}

// With an input method the choice is just recorded in the target for the text code, and the GC is
// not involved. Without one, a changed core font is marked for draw_send_font.
void draw_set_font(uint32_t code) {
  if (!g_current) return;
  if (g_display.input_method) {
    if (g_display_options.flags & DISPLAY_XFT) {
      XftFontChain* chain = theme_font_chain(code);
      g_current->xft_chain = chain ? chain : xft_default_chain();
    } else {
      g_current->font_set = theme_font_set_of(code);
    }
    return;
  }
  Font font = theme_font_core(code);
  if (font != g_current->core_font) {
    g_current->core_font = font;
    g_dirty |= DRAW_DIRTY_FONT;
  }
}

void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!g_current) return;
  draw_send_colour();
  x11_call(XDrawLine)(current_display(), g_current->drawable, current_gc(), x1, y1, x2, y2);
}

void draw_line_twin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { draw_line(x1, y1, x2, y2); }

void draw_polyline(const DrawPoint* points, int32_t count) {
  if (!g_current || count < 2) return;
  draw_send_colour();
  int n = points_convert(points, count);
  x11_call(XDrawLines)(current_display(), g_current->drawable, current_gc(), g_points, n,
                       CoordModeOrigin);
}

void draw_fill_polygon(const DrawPoint* points, int32_t count) {
  if (!g_current || count < 2) return;
  draw_send_colour();
  int n = points_convert(points, count);
  // Nonconvex tells the server that the outline may be concave but does not cross itself; callers
  // must keep to that.
  x11_call(XFillPolygon)(current_display(), g_current->drawable, current_gc(), g_points, n,
                         Nonconvex, CoordModeOrigin);
}

// The corners may come in any order, and the right and bottom edges are excluded: (10,5) to (4,9)
// fills 6 by 4 pixels from (4,5).
void draw_fill_rect(const Rect* rect) {
  if (!g_current) return;
  int32_t x = rect->x1 < rect->x2 ? rect->x1 : rect->x2;
  int32_t y = rect->y1 < rect->y2 ? rect->y1 : rect->y2;
  // Subtracting in 64 bits keeps far-apart corners from overflowing. The sizes are capped at 65535
  // below because the X protocol carries them in 16 bits.
  int64_t w = std::llabs(int64_t(rect->x2) - rect->x1);
  int64_t h = std::llabs(int64_t(rect->y2) - rect->y1);
  if (!w || !h) return;
  draw_send_colour();
  x11_call(XFillRectangle)(current_display(), g_current->drawable, current_gc(), x, y,
                           unsigned(w > 65535 ? 65535 : w), unsigned(h > 65535 ? 65535 : h));
}

// Copies from the current target to the destination: rect is in source coordinates, x and y are
// where it lands. A plain copy does not use the foreground, so a pending colour stays pending.
void draw_copy_area(DrawTarget* destination, const Rect* rect, int32_t x, int32_t y) {
  if (!g_current) return;
  int32_t w = rect->x2 - rect->x1, h = rect->y2 - rect->y1;
  if (w <= 0 || h <= 0) return;
  x11_call(XCopyArea)(current_display(), g_current->drawable, destination->drawable, current_gc(),
                      rect->x1, rect->y1, unsigned(w), unsigned(h), x, y);
}

void draw_point(int32_t x, int32_t y) {
  if (!g_current) return;
  draw_send_colour();
  x11_call(XDrawPoint)(current_display(), g_current->drawable, current_gc(), x, y);
}

void draw_segments(const DrawSegment* segments, int32_t count) {
  if (!g_current || count <= 0) return;
  draw_send_colour();
  int n = count > kMaxSegments ? kMaxSegments : int(count);
  for (int i = 0; i < n; ++i)
    g_segments[i] = XSegment{clamp16(segments[i].x1), clamp16(segments[i].y1),
                             clamp16(segments[i].x2), clamp16(segments[i].y2)};
  x11_call(XDrawSegments)(current_display(), g_current->drawable, current_gc(), g_segments, n);
}

// The opposite direction to draw_copy_area: here rect gives the place in the current target as
// well as the size.
void draw_copy_from(DrawTarget* source, int32_t source_x, int32_t source_y, const Rect* rect) {
  if (!g_current) return;
  int32_t w = rect->x2 - rect->x1, h = rect->y2 - rect->y1;
  if (w <= 0 || h <= 0) return;
  x11_call(XCopyArea)(current_display(), source->drawable, g_current->drawable, current_gc(),
                      source_x, source_y, unsigned(w), unsigned(h), rect->x1, rect->y1);
}

// Moves the pixels that stay visible, has the uncovered strips redrawn, then repairs whatever the
// server could not copy.
void draw_scroll_area(WindowRecord* window, const Rect* rect, int32_t dx, int32_t dy) {
  if (!dx && !dy) return;
  int32_t width = rect->x2 - rect->x1, height = rect->y2 - rect->y1;
  int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // A shift as large as the rectangle leaves no pixels worth keeping, so all of it is redrawn.
  if (adx >= width || ady >= height) {
    g_display_hooks.window_redraw_rect(window, rect);
    return;
  }
  // For a rectangle from 0 to 100, dx 10 copies 90 columns from 0 to 10, and dx -10 copies 90
  // columns from 10 to 0.
  int32_t sx = dx > 0 ? rect->x1 : rect->x1 - dx;
  int32_t tx = dx > 0 ? rect->x1 + dx : rect->x1;
  int32_t sy = dy > 0 ? rect->y1 : rect->y1 - dy;
  int32_t ty = dy > 0 ? rect->y1 + dy : rect->y1;
  DrawTarget* target = &window->target;
  DisplayContext* context = target->context;
  Display* display = context->display;
  // Makes the server answer this copy with GraphicsExpose events or one NoExpose, which the loop
  // at the end waits for. It is switched off again so that other copies through this GC send none.
  context->gc_values.graphics_exposures = True;
  x11_call(XChangeGC)(display, context->gc, GCGraphicsExposures, &context->gc_values);
  x11_call(XCopyArea)(display, target->drawable, target->drawable, context->gc, sx, sy,
                      unsigned(width - adx), unsigned(height - ady), tx, ty);
  context->gc_values.graphics_exposures = False;
  x11_call(XChangeGC)(display, context->gc, GCGraphicsExposures, &context->gc_values);
  // The horizontal strip is narrowed by the vertical one so the shared corner is not redrawn
  // twice. For 0,0 to 100,50 with dx 10 and dy 5, the strips are 0,0 to 10,50 and 10,0 to 100,5.
  int32_t strip_x1 = rect->x1, strip_x2 = rect->x2;
  if (dx) {
    Rect strip = dx > 0 ? Rect{rect->x1, rect->y1, rect->x1 + adx, rect->y2}
                        : Rect{rect->x2 - adx, rect->y1, rect->x2, rect->y2};
    g_display_hooks.window_redraw_rect(window, &strip);
    if (dx > 0)
      strip_x1 += adx;
    else
      strip_x2 -= adx;
  }
  if (dy) {
    Rect strip = dy > 0 ? Rect{strip_x1, rect->y1, strip_x2, rect->y1 + ady}
                        : Rect{strip_x1, rect->y2 - ady, strip_x2, rect->y2};
    g_display_hooks.window_redraw_rect(window, &strip);
  }
  // The copy's events carry the drawable's id. If that is not the X window, the blocking wait
  // below would never find them.
  if (target->drawable != window->platform.x_window) return;
  for (;;) {
    XEvent event;
    x11_call(XWindowEvent)(display, window->platform.x_window, ExposureMask, &event);
    if (event.type == NoExpose) break;
    if (event.type == GraphicsExpose) {
      const XGraphicsExposeEvent& e = event.xgraphicsexpose;
      Rect r{e.x, e.y, e.x + e.width, e.y + e.height};
      g_display_hooks.window_redraw_rect(window, &r);
      // The count says how many GraphicsExpose events of this copy still follow, so zero marks the
      // last.
      if (e.count == 0) break;
      continue;
    }
    if (event.type == Expose) {
      const XExposeEvent& e = event.xexpose;
      Rect r{e.x, e.y, e.x + e.width, e.y + e.height};
      g_display_hooks.window_redraw_rect(window, &r);
      // An Expose may describe damage from before the copy, whose stale pixels were then moved
      // along. Damage at 20 to 30 with dx 10 is therefore also redrawn at 30 to 40, clipped to the
      // scrolled rectangle.
      Rect moved{r.x1 + dx, r.y1 + dy, r.x2 + dx, r.y2 + dy};
      if (moved.x1 < rect->x1) moved.x1 = rect->x1;
      if (moved.y1 < rect->y1) moved.y1 = rect->y1;
      if (moved.x2 > rect->x2) moved.x2 = rect->x2;
      if (moved.y2 > rect->y2) moved.y2 = rect->y2;
      if (moved.x1 < moved.x2 && moved.y1 < moved.y2)
        g_display_hooks.window_redraw_rect(window, &moved);
    }
  }
}

void window_cursor_set(WindowRecord* window, uint32_t index) {
  if (index > 8 || (index == 8 && g_display.motif_wm_hints == None)) index = 0;
  Cursor cursor = g_display.cursors[index] ? g_display.cursors[index] : g_display.cursors[0];
  if (cursor == window->platform.cursor) return;
  // Recorded before the window check, so the choice is kept even when there is no X window to
  // apply it to.
  window->platform.cursor = cursor;
  if (!window->platform.x_window || !g_display.main.display) return;
  x11_call(XDefineCursor)(g_display.main.display, window->platform.x_window, cursor);
  if (index == 1) x11_call(XFlush)(g_display.main.display);
}

void display_bell() {
  Display* display = g_display.main.display;
  if (!display) return;
  if (x11_has(XkbBell))
    x11_opt(XkbBell)(display, None, 30, None);
  else
    x11_call(XBell)(display, 30);
}

void draw_end_hook() {}

// Draws in the bottom right corner of the current target, which the caller must have pushed. The
// size comes from that target, the style bits from the window.
void window_grip_draw(WindowRecord* window) {
  if (g_display.motif_wm_hints == None || !g_current) return;
  uint32_t dialog = window->style & WINDOW_STYLE_DIALOG;
  uint32_t sizer = 0x520 | dialog;
  int32_t gw = g_display.grip_width, gh = g_display.grip_height;
  int32_t w = g_current->width, h = g_current->height;
  uint32_t style = g_display_hooks.theme_style(sizer);
  if (style == 0) {
    // For a 200 by 100 target and a 15 by 15 grip, the triangle is (197,97), (182,97), (197,82).
    DrawPoint corners[3] = {{w - 3, h - 3}, {w - 3 - gw, h - 3}, {w - 3, h - 3 - gh}};
    draw_set_colour(sizer);
    draw_fill_polygon(corners, 3);
    return;
  }
  uint32_t base = sizer, a = sizer, b = sizer;
  // Bits 0x18 are ignored, so case 0 is reached by styles such as 0x08 or 0x10; plain zero has
  // already returned above.
  switch (style & ~0x18u) {
    case 0: {
      int32_t frame = g_display_hooks.theme_frame(sizer);
      int32_t scaled = g_display_hooks.theme_frame_scaled(sizer);
      // A frame above 1 keeps all three colours at the sizer's. With both at 1, just b takes the
      // window's own style; with both below 1, base does too.
      if (!(frame > 1 || scaled > 1)) {
        b = window->style;
        if (frame < 1 && scaled < 1) base = window->style;
      }
      break;
    }
    case 2: case 4: a = 0x524 | dialog; b = 0x526 | dialog; break;
    case 3: case 5: a = 0x526 | dialog; b = 0x524 | dialog; break;
    case 6: a = 0x524 | dialog; b = 0x526 | dialog; base = 0x525 | dialog; break;
    case 0x86: a = 0x526 | dialog; b = 0x524 | dialog; base = 0x525 | dialog; break;
    default: a = b = 0x521 | dialog; break;
  }
  // Spaces three diagonals evenly: a grip width of 17 gives a step of 5, so they start 5, 10 and
  // 15 pixels left of X.
  int32_t ka = (gw - 2) / 3, kb = (gh - 2) / 3, X = w - 2, Y = h - 2;
  // Each diagonal is three lines side by side: a on the outside, base one pixel nearer the corner,
  // b two pixels nearer. Later passes paint over earlier ones where they meet.
  draw_set_colour(base);
  for (int k = 1; k <= 3; ++k) draw_line(X - k * ka + 1, Y, X, Y - k * kb + 1);
  draw_set_colour(a);
  for (int k = 1; k <= 3; ++k) draw_line(X - k * ka, Y, X, Y - k * kb);
  draw_set_colour(b);
  for (int k = 1; k <= 3; ++k) draw_line(X - k * ka + 2, Y, X, Y - k * kb + 2);
}
