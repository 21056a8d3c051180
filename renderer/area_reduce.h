// Exact box averaging of pictures in place: a row (or column) of n pixels shrinks to m pixels,
// output pixel k covering the source stretch from k n / m to (k + 1) n / m, the one pixel cut
// by a stretch's end shared between its two neighbours. Colour counts in proportion to alpha
// and alpha is averaged over the area. The 32-bit forms average squared colour bytes (linear
// light); the Pixel16 forms keep stored values.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Rows of n pixels become rows of m, packed at the start of the buffer (row stride m).
void area_reduce_rows32(uint32_t* pixels, int64_t n, int64_t rows, int64_t m);
// Columns of n pixels, p pixels apart, become columns of m; output k lies at row k.
void area_reduce_columns32(uint32_t* pixels, int64_t columns, int64_t n, int64_t m, int64_t stride);
void area_reduce_rows16(Pixel16* pixels, int64_t n, int64_t rows, int64_t m);
void area_reduce_columns16(Pixel16* pixels, int64_t columns, int64_t n, int64_t m, int64_t stride);

// Parallel bodies: share t of T reduces the columns [t c / T, (t + 1) c / T) of a picture c
// columns wide (row stride c).
struct ColumnReduce32 {
  uint32_t* pixels;
  uint32_t columns, n, m;
};
struct ColumnReduce16 {
  Pixel16* pixels;
  uint32_t columns, n, m;
};
void area_reduce_columns32_part(const ColumnReduce32* record, int32_t thread, int32_t threads);
void area_reduce_columns16_part(const ColumnReduce16* record, int32_t thread, int32_t threads);

// The height reduction of a whole picture, split over columns by threads when the picture is
// taller than 63 rows and its width asks for two threads or more.
void area_reduce_height32(uint32_t* pixels, int64_t width, int64_t n, int64_t m);
void area_reduce_height16(Pixel16* pixels, int64_t width, int64_t n, int64_t m);
