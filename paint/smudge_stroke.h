// The SMUDGE stroke: at every point of a segment the pen stamp is laid into the coverage mask and
// consumed at once, each covered pixel of the smudge picture mixed toward the pixel that lay under
// the same place of the stamp at the previous point, so the picture is dragged along with the pen.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "paint/picture_window_state.h"
#include "paint/stroke_segment.h"

// Walks the segment's whole-pixel points with the pen W0 x H0, value v0 at the start and W1 x H1,
// v1 at the end (flags: shape in bits 0-4, kStrokeSkipFirst). Leaves the coverage mask 0 in every
// window it visited. Nothing happens without a coverage mask or a smudge picture.
void smudge_stroke(PictureWindowState* state, const StrokeElement& segment, const Rect& clip, int32_t w0,
                   int32_t h0, int32_t w1, int32_t h1, uint8_t v0, uint8_t v1, int32_t flags);

// Mixes the smudge word d toward the source word s with coverage a (1 ... 255).
uint32_t smudge_mix(uint32_t d, uint32_t s, int32_t a, bool light_correct);
