// Alpha feathering: from every border between visible and transparent pixels the alpha inside a
// shape rises exponentially from a fraction of its value to its full value, along rows (both
// ways) and then columns (both ways). Colours never change, alpha never rises, nothing spreads
// outwards; a pixel whose alpha falls to 0 becomes the transparent pixel. Amount, aspect
// fraction, level and uniform hint are those of the recursive blur (recursive_blur.h); the hint
// only tells whether any pixel is visible.
#pragma once
#include <cstdint>

// What the band body of an OpenMP region over a feathering reads.
struct FeatherBand {
  uint32_t* picture;
  int32_t width;
  int32_t height;
  int32_t row_k;
  int32_t column_k;
};

// Run-coded in and out; nothing for amount 0, an empty size without a hint, or no visible pixel.
void runs_feather(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                  int32_t level);
// Run-coded in, raw out (still run-coded after an early return).
void runs_feather_raw(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                      uint32_t hint, int32_t level);
// Always expanded and coded again; answers the stored-row count.
int32_t runs_feather_counted(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                             uint32_t hint, int32_t level);
// Raw in and out; nothing for amount 0, a side of 1 or less, or no visible pixel.
void raw_feather(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                 int32_t level);
// The filter core on a raw picture.
void feather_alpha(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                   int32_t level);

// The passes with coefficient k (weight k + 1), shaped as the blur passes.
void feather_rows(uint32_t* first, int32_t width, int32_t rows, int32_t k);
void feather_columns(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k);

// Band body for an OpenMP region: the thread's rows, a barrier, the thread's columns.
void feather_band(const FeatherBand* band);
