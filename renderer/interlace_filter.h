// The motion-adaptive interlace filter of rendered frames: where a frame is strongly curved
// vertically and agrees with the previous frame (still, finely striped detail), a pixel is
// pulled toward the mean of its vertical neighbours; moving edges are left sharp. The history
// keeps the previous frame unfiltered, one row down (row 0 is scratch).
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

constexpr uint32_t kInterlaceAlphaWeighted = 1;  // weigh by alpha; only well-covered pixels
constexpr uint32_t kInterlaceLoadHistory = 2;    // load the history from this frame first

// frame: width x height; history: (height + 1) rows of width. strength 1-255.
void render_interlace_filter(Pixel16* frame, Pixel16* history, int32_t width, int32_t height, int32_t strength,
                             uint32_t flags);
