// The colour ramps of the "Use color range" option: 256 words, word 0 always transparent and
// words 1-255 the colours for coverage values 1-255. A ramp is spread from up to 255 key colours
// (given, loaded from a colour range file, or sampled from the picture with "Get range"), single
// keys are painted in with a quadratic falloff, and a ramp is recorded for undo before the
// pointer changes it.
#pragma once
#include <cstdint>

#include "paint/picture_window_state.h"

constexpr uint32_t kUndoRampFirst = 268;  // the first ramp; 269 the second

// The two ramps of a new window: a hue circle, and black growing from almost transparent.
void colour_ramps_init(PictureWindowState* state);
// With keys: the first min(count, 255) of them spread over the ramp (nothing for count 0); with
// null: keys sampled from the selected sublayer's picture (the selection's bounds and weights
// when a selection is active).
void colour_ramp_build(PictureWindowState* state, uint32_t* ramp, const uint32_t* keys, int32_t count);
// Paints colour into the ramp at position (1-255) with a quadratic falloff toward both ends.
void colour_range_point_set(uint32_t* ramp, uint32_t colour, int32_t position);
// Records entries 1-255 of ramp 0 or 1 as a selection step of kind 268 or 269.
void colour_range_undo_store(PictureWindowState* state, int32_t which);
