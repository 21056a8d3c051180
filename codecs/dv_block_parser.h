// The DIF block parser: takes a DV stream block by block, follows the sequence and frame
// structure, collects video segments for the decoder and completes frames.
#pragma once
#include <cstdint>

#include "codecs/dv_state.h"

// One 80-byte block: 0 taken; 41487 not taken (not a header block where one is expected, or
// a video or audio block beyond the counts of a sequence); 1000 no memory for the map.
Status dv_block_parse(DvState* state, const uint8_t* block);
