// Area painting one row span at a time: pen_span_fill gives a span the pen's texture, or, with a
// size-factor plane, places a stamp at every pixel whose factor is not 0; the masked row stroke
// limits each stamp to the connected part of a region mask under it; the edge walk marks where a
// polygon edge crosses each row, for a scan that fills between crossings.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "paint/stroke_segment.h"

constexpr int32_t kSpanScaleValue = 0x80;  // with a factor plane: scale the value, not the size
constexpr int32_t kEdgeSkipFirstRow = 1;
constexpr int32_t kEdgeWordCells = 2;  // 16-bit cells whose first byte counts crossings

// Paints the count pixels from (x, y) rightwards (already inside clip). W and H are the pen size
// in quarter pixels; flags carry the shape in bits 0-4 and kSpanScaleValue. factor is null or a
// byte plane with the mask's geometry.
void pen_span_fill(uint8_t* mask, const uint8_t* factor, const Rect& clip, int32_t x, int32_t y, int32_t count,
                   int32_t mask_stride, int32_t W, int32_t H, uint8_t value, int32_t flags);
// The factor-plane walk of pen_span_fill, each stamp limited to the pixels of the region mask
// (0x40 set) connected to the stamp's centre inside the stamp.
void pen_row_stroke_masked(uint8_t* mask, const uint8_t* factor, const uint8_t* region, const Rect& clip, int32_t x,
                           int32_t y, int32_t count, int32_t mask_stride, int32_t W, int32_t H, uint8_t value,
                           int32_t flags);
// Marks the crossing of the segment with each row inside the clip rows (columns clamped into the
// clip): toggles bit 0 of a byte cell, or increments the first byte of a 16-bit cell.
void pen_edge_walk(uint8_t* plane, const Rect& clip, const StrokeElement& segment, int32_t stride, int32_t flags);
// The same, doing nothing when the clip has no width.
void pen_edge_walk_clipped(uint8_t* plane, const Rect& clip, const StrokeElement& segment, int32_t stride,
                           int32_t flags);
