// Draws one recorded stroke element (freehand segment, line or pen shape) with the picture
// window's current pen into the coverage mask and widens the dirty rectangle by the area it may
// have touched. Decides the pen's size and value at both ends: the size with its correction for
// non-square pixels, the speed and stylus-pressure response and smoothing of freehand strokes,
// the taper along a stroke, and the thinning or fading of lines.
#pragma once
#include <cstdint>

#include "paint/picture_window_state.h"
#include "paint/stroke_segment.h"

constexpr int32_t kStrokeKindFreehand = 32;
constexpr int32_t kStrokeKindLine = 160;
constexpr int32_t kStrokeRectOnly = 0x20;  // flags: only widen the dirty rectangle

// kind: kStrokeKindFreehand, kStrokeKindLine, or a pen shape kind 0-6 (also with 0x80). The
// element is changed in place by the axis lock. flags: kStrokeRectOnly, kStrokeSkipFirst; the
// pen shape goes into bits 0-4.
void pen_stroke_draw(PictureWindowState* state, StrokeElement* element, int32_t kind, int32_t flags);

// Merges r into the dirty rectangle (an empty one, left >= right, is replaced).
void dirty_rect_merge(PictureWindowState* state, const Rect& r);
