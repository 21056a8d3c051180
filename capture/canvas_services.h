// Services the canvas operations reach in other parts of the picture window: registered rendering
// of a reference picture, the check whether that rendering is a plain copy, and the view refit.
// Each field stays null until its module fills it; a null field answers as when the service is
// missing (a render that fails, a check that asks for resampling, no refit).
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/pixel_map.h"

struct Pegbar;
struct PictureWindowState;

struct CanvasServices {
  // (level window, target pixel map, cell code, colour value, width, height, frame aspect
  // fraction, target pegbar or null, layer placement {offset x, offset y, turn, scale} or null,
  // sublayer selector, mode word): 0, or 9 / 8 / the render's failure.
  Status (*picture_register_render)(void* level_window, PixelMap* target, uint32_t cell_code, uint32_t colour,
                                    int32_t width, int32_t height, int32_t aspect, const Pegbar* pegbar,
                                    const double* placement, uint32_t sublayers, uint32_t mode);
  // (level window, cell code, width, height, frame aspect fraction, pegbar or null, layer
  // placement or null): 0 when a copy suffices, 41487 when resampling is needed, 9 or 8.
  Status (*picture_register_check)(void* level_window, uint32_t cell_code, int32_t width, int32_t height,
                                   int32_t aspect, const Pegbar* pegbar, const double* placement);
  // (window, mode): refits the view to the canvas; mode -1 also recentres.
  void (*picture_view_scroll_update)(PictureWindowState* window, int32_t mode);
};

// The one table; its fields start null.
CanvasServices* canvas_services();
