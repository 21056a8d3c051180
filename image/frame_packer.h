// The frame packer: stores a frame of 32-bit words whole (a key frame) or as its difference to
// the frame before (only the changed words), and writes a packed frame back. The player keeps
// its cache of display-format frames this way. A packed frame starts with a mark and the frame's
// size, so that data of another kind or size is refused instead of unpacked.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct FramePacker {
  uint32_t* current;          // the frame to pack, or the destination of an unpack
  const uint32_t* previous;   // the reference of a difference, or none
  uint32_t* packed;           // the packed data
  int32_t words_per_row;
  int32_t rows;
  int64_t row_stride;         // bytes from one row to the next
  uint64_t* work_bitmap;      // one bit per word: changed since the reference
  uint64_t work_bitmap_words;
};

void frame_packer_init(FramePacker* packer);
void frame_packer_free(FramePacker* packer);
// Packs the current frame into the packed area; the number of words written, at most
// words per row x rows + 2.
int32_t frame_pack(FramePacker* packer);
// Writes the packed frame into the current frame: 0, or 1004 (nothing written) when the data is
// no packed frame of this size.
Status frame_unpack(FramePacker* packer);
// Checks a packed frame without writing it: 0 or 1004.
Status frame_packed_check(const FramePacker* packer, const uint32_t* packed);
