// Recursive softening of Pixel16 pictures: every line is swept forward and back with a running
// value that follows the pixels with a lag set by a Q15 rate. The feather works on alpha alone
// (alpha only falls, transparent pixels stay transparent, colour words are never touched); the
// spreading blur carries alpha and colour together and spills colour into transparent
// surroundings with a falling alpha. Rates come fixed from a strength, or per pixel and
// direction from a mask picture of the same size. Rows are filtered first, then columns.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Fixed rates: strength a (about 128 x height / a pixels of softening), aspect fraction d as
// stored in the picture (checked here).
void pixel16_feather(Pixel16* picture, int64_t a, int64_t width, int64_t height, int64_t d);
void pixel16_spread_blur(Pixel16* picture, int64_t a, int64_t width, int64_t height, int64_t d);
// Rates from the mask: an opaque mask softens most. Strength s is 512, 1024, 2048 or 4096.
void pixel16_feather_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t height, int64_t d,
                            int64_t s);
void pixel16_spread_blur_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t height, int64_t d,
                                int64_t s);

// The passes: rows of `width` pixels (stride = width), columns of `height` pixels `stride`
// apart starting at `first`; rate r in 1/32768.
void feather_rows(Pixel16* first, int64_t width, int64_t rows, int64_t r);
void feather_columns(Pixel16* first, int64_t columns, int64_t height, int64_t stride, int64_t r);
void spread_rows(Pixel16* first, int64_t width, int64_t rows, int64_t r);
void spread_columns(Pixel16* first, int64_t columns, int64_t height, int64_t stride, int64_t r);
// Mask-driven passes: a direction's rate at a pixel is clamp(((65535 - m) x factor) >> shift,
// 256, 32768) with m the mask channel of the direction (alpha left to right; red, green, blue
// times alpha right to left, top down and bottom up).
void feather_rows_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t rows, int64_t factor,
                         int64_t shift);
void feather_columns_masked(Pixel16* picture, const Pixel16* mask, int64_t columns, int64_t height, int64_t stride,
                            int64_t factor, int64_t shift);
void spread_rows_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t rows, int64_t factor,
                        int64_t shift);
void spread_columns_masked(Pixel16* picture, const Pixel16* mask, int64_t columns, int64_t height, int64_t stride,
                           int64_t factor, int64_t shift);

// The fixed rates of a strength: horizontal and vertical, each in 1 .. 32767.
struct SoftenRates {
  int64_t horizontal, vertical;
};
SoftenRates soften_rates(int64_t a, int64_t width, int64_t height, int64_t d);
// The factor and shift pairs of the masked filters; `spread` chooses the vertical rule.
struct MaskedRates {
  int64_t horizontal_factor, horizontal_shift, vertical_factor, vertical_shift;
};
MaskedRates masked_rates(int64_t s, int64_t width, int64_t height, int64_t d, bool spread);

// Bodies of the OpenMP regions: this thread's rows, a barrier, its columns. Every thread of the
// region calls its body.
struct SoftenJob {
  Pixel16* picture;
  const Pixel16* mask;  // null for the fixed filters
  int64_t width, height;
  int64_t row_rate, column_rate;    // fixed rates, or the factors of the masked filters
  int64_t row_shift, column_shift;  // masked filters only
};
void feather_part(const SoftenJob* job);
void spread_part(const SoftenJob* job);
void feather_masked_part(const SoftenJob* job);
void spread_masked_part(const SoftenJob* job);
