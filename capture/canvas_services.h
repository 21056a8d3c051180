// Services the canvas operations reach in the picture window: the view refit. Each field stays
// null until the picture window fills it; a null field does nothing.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/pixel_map.h"

struct PictureWindowState;

struct CanvasServices {
  // (window, mode): refits the view to the canvas; mode -1 also recentres.
  void (*picture_view_scroll_update)(PictureWindowState* window, int32_t mode);
};

// The one table; its fields start null.
CanvasServices* canvas_services();
