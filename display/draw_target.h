// Drawing targets and drawing primitives. All GUI drawing goes to one current target, the
// drawable of a window or of an off-screen pixmap: callers push a target, choose colour and font
// by theme code, draw, and pop. The display's single graphics context is changed lazily: a
// colour or font choice only marks it, and the next primitive that needs it sends the change.
#pragma once
#include <cstdint>

#include "display/x11_types.h"
#include "foundation/rect.h"

struct DisplayContext;
struct WindowRecord;
struct XftFontChain;

struct DrawTarget {
  WindowRecord* owner;      // the window (for a pixmap, the window it was made for)
  uint32_t kind;            // DRAW_TARGET_WINDOW or DRAW_TARGET_PIXMAP
  int32_t width, height;    // the drawable's size
  DisplayContext* context;
  Drawable drawable;
  unsigned long colour;     // pixel value of the current colour
  Font core_font;
  XFontSet font_set;        // locale text when Xft is not in use
  XftFontChain* xft_chain;  // text when Xft is in use
  XftDraw* xft_draw;        // none without Xft
  XftColor* xft_colour;     // the XftColor of the current colour
};

constexpr uint32_t DRAW_TARGET_WINDOW = 0;
constexpr uint32_t DRAW_TARGET_PIXMAP = 1;

struct DrawStackEntry {
  DrawStackEntry* previous;
  DrawTarget* target;
  DisplayContext* context;
  Drawable drawable;
};

// Dirty bits of the drawing state.
constexpr uint32_t DRAW_DIRTY_COLOUR = 0x4;
constexpr uint32_t DRAW_DIRTY_FONT = 0x4000;

void draw_push(DrawStackEntry* entry, DrawTarget* target);
void draw_pop();
void draw_retarget(DrawTarget* target);
DrawTarget* draw_current();
// Empties the stack (display_open).
void draw_stack_reset();

Status pixmap_target_create(int32_t width, int32_t height, DrawTarget* out, WindowRecord* window);
void pixmap_target_destroy(DrawTarget* target);

DrawTarget* draw_set_colour(uint32_t code);
int colour_is_current(uint32_t code);
void draw_set_font(uint32_t code);

void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void draw_line_twin(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
struct DrawPoint {
  int32_t x, y;
};
struct DrawSegment {
  int32_t x1, y1, x2, y2;
};
void draw_polyline(const DrawPoint* points, int32_t count);
void draw_fill_polygon(const DrawPoint* points, int32_t count);
void draw_fill_rect(const Rect* rect);
void draw_copy_area(DrawTarget* destination, const Rect* rect, int32_t x, int32_t y);
void draw_point(int32_t x, int32_t y);
void draw_segments(const DrawSegment* segments, int32_t count);
void draw_copy_from(DrawTarget* source, int32_t source_x, int32_t source_y, const Rect* rect);
void draw_scroll_area(WindowRecord* window, const Rect* rect, int32_t dx, int32_t dy);

void window_cursor_set(WindowRecord* window, uint32_t index);
void display_bell();
void draw_end_hook();
void window_grip_draw(WindowRecord* window);

// Sends the foreground (and, for core-font text, the font) to the GC when marked dirty; the
// text code uses them.
void draw_send_colour();
void draw_send_font();
