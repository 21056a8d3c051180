// Area averaging of the alpha words of Pixel16 pictures, in place: a row (or column) shrinks to
// a new length, each output pixel averaging the alpha over its share of the line, the pixel cut
// by a share's end split between its two neighbours. Only alpha words are written.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Rows of `width` pixels become rows of `new_width`, packed (row stride new_width). Both
// lengths above 0, the new one smaller.
void alpha_reduce_rows(Pixel16* pixels, int64_t width, int64_t rows, int64_t new_width);
// Columns of `height` pixels `stride` apart become columns of `new_height`; output k at row k.
void alpha_reduce_columns(Pixel16* pixels, int64_t columns, int64_t height, int64_t new_height, int64_t stride);

// Parallel body: share t of T reduces columns [width t / T, width (t + 1) / T) of a picture
// `width` columns wide (row stride width).
struct AlphaColumnReduce {
  Pixel16* pixels;
  uint32_t width, height, new_height;
};
void alpha_reduce_columns_part(const AlphaColumnReduce* record, int32_t thread, int32_t threads);

// The height reduction of a whole picture, split over columns when it is taller than 63 rows and
// its width asks for two threads or more.
void alpha_reduce_height(Pixel16* pixels, int64_t width, int64_t height, int64_t new_height);
