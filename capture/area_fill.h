// The fill tool: fills the area of the selected sublayer around a seed point (or inside a
// dragged rectangle) that lines bound, in the selected sublayer and in the visible sublayers
// below it. Small gaps in the boundary close when asked, the fill reaches under the lines by the
// underflow, and the healer variant fills from the surroundings instead of with a colour. The
// region becomes a pending edit committed at once as a provisional step, which the next fill
// replaces; the fill mask is kept for repeated clicks with the same settings.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "paint/picture_window_state.h"

// What the picture window does around a fill; any field may be null.
struct AreaFillHooks {
  void (*poll_start)(PictureWindowState* state);
  void (*repeat_enable)(PictureWindowState* state);
  void (*press_tracking_stop)(PictureWindowState* state);
};
AreaFillHooks* area_fill_hooks();

// The colour a fill lays down: the pen colour, else the colour of the current slot.
uint32_t fill_colour_of(const PictureWindowState* state);
// One fill for the window's pointer segment (fill_segment): 1000 when the work map or the fill
// mask cannot be had, else 0.
Status picture_fill(PictureWindowState* state);
