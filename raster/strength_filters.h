// Filters steered by a strength picture: the recursive blur (plain and light-correct) and the
// alpha feathering, with the weight of every step looked up per pixel from a second raw picture
// of the same size, read at the pixel being written. Mapped filters take the strength
// picture's alpha for all four directions (a soft matte blurs most where it is opaque);
// directed filters take alpha left to right, red right to left, green downwards and blue
// upwards, each colour byte scaled by the alpha, so that a blur can be pushed one way.
//
// The weights come from two 256-entry tables (rows, then columns) built per call from the
// picture's size, display aspect and level; every weight lies between 8 and 255. Aspect
// fraction, level and uniform hint are those of the recursive blur (recursive_blur.h).
#pragma once
#include <cstdint>

// What the band bodies of an OpenMP region over a steered filter read; feathering ignores the
// hint. tables: the row table, the column table 256 bytes after it.
struct MappedBand {
  uint32_t* picture;
  const uint32_t* strength;
  const uint8_t* tables;
  int32_t width;
  int32_t height;
  uint32_t hint;
};

// Raw cores. The blur cores return at once for a side below 2 or no visible pixel.
void blur_mapped(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                 uint32_t hint, int32_t level);
void blur_mapped_gamma(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                       uint32_t hint, int32_t level);
void feather_mapped(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                    int32_t level);
void blur_directed(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                   uint32_t hint, int32_t level);
void blur_directed_gamma(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                         int64_t aspect, uint32_t hint, int32_t level);
void feather_directed(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                      int32_t level);

// Raw feathering entries: nothing for a side of 1 or less or no visible pixel.
void raw_feather_mapped(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                        uint32_t hint, int32_t level);
void raw_feather_directed(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                          int64_t aspect, uint32_t hint, int32_t level);

// Run-coded in and out: nothing for an empty size without a hint or no visible pixel (the
// picture stays run-coded); else expanded, filtered and coded again.
void runs_blur_mapped(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                      uint32_t hint, int32_t level);
void runs_blur_mapped_gamma(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                            int64_t aspect, uint32_t hint, int32_t level);
void runs_feather_mapped(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                         int64_t aspect, uint32_t hint, int32_t level);
void runs_blur_directed(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height, int64_t aspect,
                        uint32_t hint, int32_t level);
void runs_blur_directed_gamma(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                              int64_t aspect, uint32_t hint, int32_t level);
void runs_feather_directed(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                           int64_t aspect, uint32_t hint, int32_t level);

// Counted forms: always expanded and coded again; answer the stored-row count.
int32_t runs_blur_mapped_counted(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                                 int64_t aspect, uint32_t hint, int32_t level);
int32_t runs_blur_mapped_gamma_counted(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                                       int64_t aspect, uint32_t hint, int32_t level);
int32_t runs_feather_mapped_counted(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                                    int64_t aspect, uint32_t hint, int32_t level);
int32_t runs_blur_directed_counted(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                                   int64_t aspect, uint32_t hint, int32_t level);
int32_t runs_blur_directed_gamma_counted(uint32_t* picture, const uint32_t* strength, int32_t width,
                                         int32_t height, int64_t aspect, uint32_t hint, int32_t level);
int32_t runs_feather_directed_counted(uint32_t* picture, const uint32_t* strength, int32_t width, int32_t height,
                                      int64_t aspect, uint32_t hint, int32_t level);

// The weight tables of a call: 512 bytes, rows first.
void strength_weight_tables(uint8_t* tables, int32_t width, int32_t height, int64_t aspect, int32_t level);

// Passes: the picture's first row or column, the strength picture at the same place, then as
// the recursive blur's passes with a weight table in place of the coefficient.
void blur_rows_mapped(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows, const uint8_t* table);
void blur_columns_mapped(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length, int64_t stride,
                         const uint8_t* table);
void blur_rows_alpha_mapped(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                            const uint8_t* table, uint32_t colour);
void blur_columns_alpha_mapped(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                               int64_t stride, const uint8_t* table, uint32_t colour);
void blur_rows_gamma_mapped(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                            const uint8_t* table);
void blur_columns_gamma_mapped(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                               int64_t stride, const uint8_t* table);
void feather_rows_mapped(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                         const uint8_t* table);
void feather_columns_mapped(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                            int64_t stride, const uint8_t* table);
void blur_rows_directed(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                        const uint8_t* table);
void blur_columns_directed(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                           int64_t stride, const uint8_t* table);
void blur_rows_alpha_directed(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                              const uint8_t* table, uint32_t colour);
void blur_columns_alpha_directed(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                                 int64_t stride, const uint8_t* table, uint32_t colour);
void blur_rows_gamma_directed(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                              const uint8_t* table);
void blur_columns_gamma_directed(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                                 int64_t stride, const uint8_t* table);
void feather_rows_directed(uint32_t* first, const uint32_t* strength, int32_t width, int32_t rows,
                           const uint8_t* table);
void feather_columns_directed(uint32_t* first, const uint32_t* strength, int32_t columns, int32_t length,
                              int64_t stride, const uint8_t* table);

// Band bodies for an OpenMP region: the thread's rows, a barrier, the thread's columns.
void blur_mapped_band(const MappedBand* band);
void blur_mapped_gamma_band(const MappedBand* band);
void feather_mapped_band(const MappedBand* band);
void blur_directed_band(const MappedBand* band);
void blur_directed_gamma_band(const MappedBand* band);
void feather_directed_band(const MappedBand* band);
