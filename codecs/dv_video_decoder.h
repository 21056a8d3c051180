// The DV video decoder: reads the coefficients of a segment's DCT blocks from their
// variable-length codes (with the three-pass distribution of the codes over the segment's
// space), transforms them back into the luma/chroma map, expands the chroma of a finished
// frame and converts it to pixels.
#pragma once
#include <cstdint>

#include "codecs/dv_state.h"

// Decodes the current segment, if any, into the map; the segment number becomes -1.
void dv_segment_decode(DvState* state);
// Places one complete code of `length` bits: 0 coefficient placed, 1 end of block or error
// (the block's flags say which).
int dv_vlc_place(DvBlockState* block, int length, uint32_t code);
// The map position of the top-left sample of block `block` (0-5) of macroblock `macroblock`
// (0-26) of the superblock at (row, column).
void dv_block_position(int row, int column, int macroblock, bool is420, int block, int* x,
                       int* y);
// A complete picture (every word with its own Cr and Cb) from the map's samples.
void dv_chroma_expand_420(const uint32_t* map, int lines, uint32_t* out);
void dv_chroma_expand_411(const uint32_t* map, int lines, uint32_t* out);
// The expanded luminance Y' of a Y value (0 up to 17, 253 above 235).
uint8_t dv_luma_expand(int y);
// Converts n luma/chroma words in place to pixels 0xFFRRGGBB.
void dv_ycrcb_to_rgb(uint32_t* words, int64_t n);
// 8-point inverse transform of the rows of a 2-4-8 block after its column stage.
void dv_inverse_248(int32_t* coeffs);
