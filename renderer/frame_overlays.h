// Frame overlays: marks drawn over a composed frame (frame bars, the safe-area frame, the info
// text with the frame's name, timecode and number) and the clap frame drawn instead of it. Each
// is built as a run-coded picture in a work map and put over work map 3; one that cannot reserve
// its map is left out and marks the context out of memory. Over a frame of the 16-bit renderer
// an overlay is laid pixel by pixel onto the Pixel16 frame.
#pragma once
#include <cstdint>
#include <string>

#include "compositor/compositor_context.h"

// The clap frame into work map 3 at the output size: a slate naming the movie, the scenes, the
// x-sheet and the frame range, or plain black with the context's flag 0x800.
void clap_frame_draw(CompositorContext* context);
// The slate's four text lines (movie, scene or scenes, x-sheet, range), each cut to fit
// characters; the x-sheet line is empty when a later entry's scene has no name.
void clap_frame_texts(const CompositorContext* context, size_t fit, std::string lines[4]);
// Black bars (context flags for bars beside or above) over work map 3.
void frame_bars_draw(CompositorContext* context, uint32_t background);
// The overlays the context's flags ask for, in order: waveform strip, safe-area frame, info
// text (bars first).
void frame_overlays_draw(CompositorContext* context, uint32_t background);
// The value between two keys at a frame and sub-frame (0-255).
int64_t envelope_value_at(int64_t frame_a, int64_t frame_b, int64_t frame, int64_t sub_frame,
                          int64_t value_a, int64_t value_b);
// The non-drop timecode of frame number n at a frame rate (frames per second x 256): hours,
// minutes, seconds and frames, two digits each, colon separated; "" for rate 0.
std::string info_timecode_text(uint32_t n, uint32_t rate);
