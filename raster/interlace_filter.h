// The interlace filter of composed frames: softens rows that stand out from both neighbours in
// the same way within the frame and against the previous frame (the comb and flicker of fine
// horizontal detail on interlaced video). The caller keeps a history buffer of width x
// (height + 1) words from frame to frame: row 0 a lag row, rows 1 to height the previous
// frame's unfiltered rows.
#pragma once
#include <cstdint>

constexpr uint32_t kInterlaceKeepAlpha = 1;  // the frame keeps its transparency
constexpr uint32_t kInterlaceAfresh = 2;     // fill the history from this frame first

// Filters the run-coded picture in place (strength 1 to 255) and leaves it run-coded again;
// width below 1 or height below 3 does nothing.
void interlace_filter(uint32_t* picture, uint32_t* history, int32_t width, int32_t height, int32_t strength,
                      uint32_t flags);
