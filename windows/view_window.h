// Top-level view windows: a window whose only gadget is a framebuffer view, placed in one of
// fourteen screen positions and sized to a movie's frame aspect. The geometry of the last one
// closed is remembered and taken by the next one.
#pragma once
#include <cstdint>

#include "display/window_record.h"
#include "gui/framebuffer_view.h"

struct MovieRecord;

constexpr int32_t kViewSlotRemembered = 99;

struct ViewWindow {
  WindowRecord window;
  FramebufferView view;
  int32_t placement_slot;  // 0 to 13, or 99 for the remembered geometry
  MovieRecord* movie;
  int32_t top_margin, bottom_margin;
  int (*window_hook)(MessageRecord* message);  // sees every message first when set
};

// Opens the window: 0 (also when the view is empty or its device did not open), 14 when the
// window did not open.
Status view_create(ViewWindow* view_window, MovieRecord* movie, WindowRecord* owner,
                   int32_t top_margin, int32_t bottom_margin, bool reuse);
int view_window_handler(MessageRecord* message);
// Ends the view; unless keep, frees the slot, remembers the geometry and removes the window.
void view_window_close(ViewWindow* view_window, bool keep);
Status view_window_layout(ViewWindow* view_window);
// Stores the movie and takes its frame aspect; answers the fraction.
int64_t view_set_movie(ViewWindow* view_window, MovieRecord* movie);
// The frame aspect fraction of a movie's picture size, 37449 without one.
int64_t movie_frame_aspect(MovieRecord* movie);
// The placement slots in use, one bit each.
uint32_t view_slots_in_use();
