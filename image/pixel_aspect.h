// The frame aspect of pictures whose files give their pixels' shape as two resolutions (TIFF's
// XResolution and YResolution, PNG's pHYs densities), and the resolutions that give a picture
// its frame aspect back. A pixel is 1 / x wide and 1 / y high, so a width x height picture
// shows width / x across and height / y down.
#pragma once
#include <cstdint>

// The frame aspect fraction (65536 x shown width / (shown width + shown height)) of a width x
// height picture at resolutions x and y in one unit; the square-pixel fraction when either is
// 0 or both are equal.
uint32_t resolution_aspect(int64_t width, int64_t height, uint64_t x, uint64_t y);

// x / y in 24-bit fixed point (plus 1) for a width x height picture shown at the frame aspect
// fraction; exactly 1 << 24 for square pixels, no fraction, or a picture of no size.
uint64_t resolution_ratio(uint32_t aspect, int64_t width, int64_t height);
