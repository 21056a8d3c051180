// Services of higher modules the vector editor calls: the picture window's undo store, the level
// window's polled list and the guides' frame drawing. The program fills the undo hook with the
// picture window's step allocator, the polling hook with the level windows' and the frame hook
// with the guide drawer of the capture overlays at start-up; until then the undo store answers
// "not available" (no undo buffer) and logs a remark the first time, and no frame is drawn.
#pragma once
#include <cstdint>

struct PictureWindowState;

struct VxServices {
  // A data buffer of count bytes for a new undo step of the kind for the item, or null; a swap
  // file number goes to *swap (0: the data stays in memory).
  uint8_t* (*undo_step_alloc)(PictureWindowState* window, int32_t a, int32_t b, int32_t width, int32_t height,
                              uint32_t item, uint32_t kind, uint32_t count, uint32_t* swap);
  // Puts the window's level window into the polled list (none: nothing is polled).
  void (*level_window_poll_start)(PictureWindowState* window);
  // A rectangular frame {x, y, width, height} in the view (none: no frames are drawn).
  void (*outline_quad_draw)(PictureWindowState* window, uint32_t* raster, int32_t x, int32_t y,
                            const int32_t frame[4], uint32_t colour, int32_t flags);
};

VxServices* vx_services();

// Restores the placeholders (tests put their own doubles in between).
void vx_services_reset();
