// The arithmetic of the picture window's canvas view: which picture pixels are visible for a
// zoom level, how the field shape fits the view, how "Align pixels" makes every picture pixel a
// whole number of screen pixels, how scroll positions follow a resize, a zoom or a drag. Pure
// functions on plain numbers, so the view code and its tests share one rule; all products are
// 64-bit and every division truncates in the order written.
#pragma once
#include <cstdint>

constexpr int32_t kZoomMax = 490;

// The fit of the field into the view's inner area and the visible part of a W x H picture.
struct CanvasFitInput {
  int32_t inner_width, inner_height;  // the view's inner size, at least 1 each
  int64_t aspect;                     // field aspect fraction, 1 .. 65535
  int64_t px, py;                     // the display's pixel-aspect terms
  int32_t zoom;                       // 0 .. 490
  int32_t width, height;              // the picture
};
struct CanvasFit {
  int32_t display_width, display_height;  // the fitted field before zooming
  int32_t visible_width, visible_height;  // picture pixels shown, 1 .. W, 1 .. H
  int32_t shown_width, shown_height;      // screen pixels the visible part takes, at least 2
};
CanvasFit canvas_fit(const CanvasFitInput& in);

// "Align pixels": columns c and rows r shown with the display size that makes each a whole
// number of screen pixels, keeping the field shape as well as whole factors allow.
struct CanvasAlign {
  int32_t columns, rows;
  int32_t display_width, display_height;
};
CanvasAlign canvas_align(int32_t inner_width, int32_t inner_height, int32_t visible_width, int32_t visible_height,
                         int32_t width, int32_t height, int64_t aspect, int64_t px, int64_t py);

// The new position of a scroll bar whose visible part changed: the centre stays where it was in
// proportion to the total, held to 0 .. total - visible; 0 when everything is visible or the old
// total was 0.
int32_t scroll_keep_centre(int32_t old_position, int32_t old_visible, int32_t old_total, int32_t total,
                           int32_t visible);
// A scroll position moved by d picture pixels against the pointer: min(total, p - min(d, p) +
// visible) - visible, never below 0.
int32_t scroll_follow(int32_t position, int32_t d, int32_t total, int32_t visible);
// The zoom level after `steps` zoom steps from `zoom`, held to 0 .. 490.
int32_t zoom_stepped(int32_t zoom, int32_t steps);
// The level of the zoom presets 1 .. 9.
int32_t zoom_preset_level(int32_t preset);
// A view offset e of n view pixels showing `visible` picture pixels from `first`, rounded
// toward minus infinity.
int32_t view_offset_to_picture(int64_t first, int64_t e, int64_t visible, int64_t n);
