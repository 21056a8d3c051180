// The recursive blur: a two-way exponential filter along every row (left to right, then back)
// and then every column (down, then up). Colour is weighted by alpha, so transparent
// surroundings neither darken nor tint a shape's edge, and a shape's alpha spreads outwards as
// a fading tail. The amount (low byte, 1 to 255; 0 does nothing) is scaled by the picture's size
// and display aspect (the frame aspect fraction, 37449 for 4:3), so that one amount looks the
// same at every resolution; each level (0 to 3) halves the reach. The `_gamma` forms mix the
// squares of the colour bytes.
//
// The uniform hint: 0 unknown (found here), 1 no visible pixel, 2 several colours, else the one
// colour of every visible pixel with alpha 0xFF; one-colour pictures take the alpha-only passes.
#pragma once
#include <cstdint>

// What the band body of an OpenMP region over a blur reads.
struct BlurBand {
  uint32_t* picture;
  int32_t width;
  int32_t height;
  uint32_t hint;
  int32_t row_k;
  int32_t column_k;
};

// Run-coded in, run-coded out. Nothing for amount 0, for an empty size without a hint, or for
// no visible pixel; pictures one pixel wide or high are expanded and coded again unfiltered.
void runs_blur(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
               int32_t level);
// Run-coded in, raw out (still run-coded after an early return).
void runs_blur_raw(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                   int32_t level);
// Always expanded and coded again; answers the stored-row count.
int32_t runs_blur_counted(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                          uint32_t hint, int32_t level);
// Raw in and out; nothing for amount 0 or a side of 1 or less.
void raw_blur(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
              int32_t level);
// The filter core on a raw picture.
void blur_recursive(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                    uint32_t hint, int32_t level);

void runs_blur_gamma(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                     uint32_t hint, int32_t level);
void runs_blur_gamma_raw(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                         uint32_t hint, int32_t level);
int32_t runs_blur_gamma_counted(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                                uint32_t hint, int32_t level);
void raw_blur_gamma(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                    uint32_t hint, int32_t level);
void blur_recursive_gamma(uint32_t* picture, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                          uint32_t hint, int32_t level);

// The passes with coefficient k (weight k + 1): rows of width pixels, and columns of length
// pixels whose pixels lie stride words apart.
void blur_rows(uint32_t* first, int32_t width, int32_t rows, int32_t k);
void blur_columns(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k);
void blur_rows_alpha(uint32_t* first, int32_t width, int32_t rows, int32_t k, uint32_t colour);
void blur_columns_alpha(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k,
                        uint32_t colour);
void blur_rows_gamma(uint32_t* first, int32_t width, int32_t rows, int32_t k);
void blur_columns_gamma(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k);

// Band bodies for an OpenMP region: the thread's rows, a barrier, the thread's columns.
void blur_band(const BlurBand* band);
void blur_gamma_band(const BlurBand* band);
