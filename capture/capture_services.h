// Services of the picture window that the capture pipeline calls: serving a colour sample from
// processed pixels, the frame-average gadgets, the view drawing of field grids,
// polygon outlines, overlays and marker bounds, and the window's set-up, release and drawing-state
// packing. Until the picture
// window fills the hooks each does nothing (a bounds query answers an empty rectangle).
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "image/image_descriptor.h"

struct PictureWindowState;

struct CaptureServices {
  // A pending colour sample served from the processed pixels of the region (margin words of
  // each row left alone).
  void (*colour_sample_take)(PictureWindowState* state, const uint32_t* pixels, const Rect* region, int32_t margin);
  // The frame-average gadgets: enable 0 disables them, 1 enables them, -1 leaves them; a weight
  // of 0 or more is stored in the weight gadgets' values and redrawn.
  void (*average_gadgets_update)(PictureWindowState* state, int32_t enable, int32_t weight);
  // A field grid through four view points (edge middles: left, top, right, bottom).
  void (*field_grid_quad_draw)(PictureWindowState* state, const FbPoint* points, uint32_t colour, int32_t style);
  void (*polygon_outline_draw)(PictureWindowState* state, void* target);
  // An outline over the view: style 2 rectangle, 3 ellipse.
  void (*view_draw_overlay)(PictureWindowState* state, const Rect* rect, int32_t style);
  // The bounding rectangle of point handles in the view.
  void (*view_markers_bounds)(PictureWindowState* state, const FbPoint* points, int32_t count, Rect* out);
  // The window's set-up on open (rebuild 0) or rebuild, which builds the side panel; the release
  // of its gadgets and, with keep 0, of its buffers; and the current tool settings packed into a
  // 56-byte drawing-state slot.
  void (*picture_window_setup)(PictureWindowState* state, int32_t rebuild);
  void (*picture_window_release)(PictureWindowState* state, int32_t keep);
  void (*drawing_state_store)(PictureWindowState* state, uint8_t* slot);
};

CaptureServices* capture_services();
// Restores the hooks that do nothing.
void capture_services_reset();
