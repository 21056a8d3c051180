// The DV video encoder: converts rendered pictures into the luma/chroma map and codes the map's
// video segments into DIF blocks that fit the fixed space of a segment.
#pragma once
#include <cstdint>

#include "codecs/dv_state.h"

// Converts n pixel words (0xAARRGGBB) in place to luma/chroma words: byte 1 Y, byte 2 Cr,
// byte 3 Cb; byte 0 keeps the blue byte.
void dv_rgb_to_ycrcb(uint32_t* words, int64_t n);
// Codes segment `index` (0-26) of DIF sequence `sequence` from the state's map into the five
// DIF blocks of state->segment (bytes 3-79 of each); the segment number marks them.
void dv_segment_encode(DvState* state, int sequence, int index);
// The mode of a block of samples (row-major, level-shifted): true for 2-4-8.
bool dv_block_is_248(const int32_t* samples);
// Forward 2-4-8 transform in place, in the scale of dct8x8_forward.
void dv_forward_248(int32_t* block);
