// Byte masks of the painting tools: one byte per pixel, rows of `width` bytes with no padding.
// Bit 6 (64) is the selected bit, bit 7 (128) marks a byte growth spreads from, bit 0 (1) is the
// mark growth sets, bit 1 (2) a barrier growth never crosses, bit 2 (4) a flag one clearing type
// keeps. Builders from run-coded and raw pictures, whole-mask operations by type, one step of
// growth inside a rectangle, and directional softening. The builders from run-coded pictures run in
// bands of rows on the band pool for large pictures, with the serial result. Nothing is kept
// between calls.
#pragma once
#include <cstdint>

#include "foundation/rect.h"

// Sets the mask byte to the fill value (low byte) for every pixel that differs from the colour:
// a direct colour compares by weighted distance within the tolerance (low byte), 0x0000FFFF
// compares coverage against the tolerance, any other colour (a palette reference) compares page
// and index.
void runs_colour_mask(const uint32_t* picture, uint8_t* mask, uint32_t colour, uint32_t tolerance,
                      uint32_t fill, int32_t width, int32_t height);
// Raises mask bytes to the pixel's coverage (alpha, else palette strength) where it exceeds
// the tolerance.
void runs_coverage_mask(const uint32_t* picture, uint8_t* mask, uint32_t tolerance, int32_t width,
                        int32_t height);
// mask[i] = value wherever source[i] is 0; answers source + count.
const uint8_t* bytemask_fill_where_zero(const uint8_t* source, uint8_t* mask, uint32_t value, int64_t count);
// Raises both bytes of every right or lower neighbour pair of differing words to the larger
// coverage of the two.
void raw_edge_mask(const uint32_t* picture, uint8_t* mask, int32_t width, int32_t height);
// The type's rule on every byte: 0 set where not 0, 1 invert to 0/64, 2 keep 64, 3 (and above 9)
// invert 64 alone, 4 clear, 5 clear the mark, 6 clear mark and barrier, 7 keep 0x46, 8 select
// all, 9 mark the bytes that are not 0.
void bytemask_op(uint8_t* mask, uint32_t type, int64_t count);
// Marks (bit 0) the bytes inside the rectangle that hold bit 7; with spread, their neighbours
// too (never across a barrier, never outside the mask), widening the rectangle by one on each
// side where a neighbour outside it was marked.
void bytemask_mark_rect(uint8_t* mask, int32_t width, int32_t height, Rect* rect, int32_t spread);
// Softens the mask in four passes (rows both ways, columns both ways) with weight amount + 1.
void bytemask_spread(uint8_t* mask, uint32_t amount, int32_t width, int32_t height);
// Softens with a weight that follows the mask's own spread; amounts above 252 do nothing,
// 240 to 252 spread as bytemask_spread does.
void bytemask_soften(uint8_t* mask, uint32_t amount, int32_t width, int32_t height);
