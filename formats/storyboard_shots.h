// Shots of an output timeline for the storyboard: a shot runs from the current frame to the next
// frame at which a drawing changes in a shown column or an entry begins or ends, lengthened or
// shortened so that fades, focus and crossfade ramps and camera moves are not cut awkwardly.
#pragma once
#include <cstdint>

struct CompositorEntry;

// The number of frames of the shot that begins at frame c of the timeline whose range ends at e
// (exclusive); entries flagged 0x84 are not active at c.
uint32_t storyboard_shot_length(CompositorEntry* entries, uint32_t c, uint32_t e);
