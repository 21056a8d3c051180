// The variable-width LZW of GIF files: the encoder with its table-reset policy (a full table or a
// rising code rate starts a fresh table), the decoder that places rows into a canvas (interlaced
// or not) with the tolerances of common readers, and the buffered block input the GIF reader
// takes every byte through.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"

// Bytes gathered in memory: the encoder's output (code size byte, data sub-blocks, terminator).
struct GifBytes {
  uint8_t* data;
  size_t size;
  size_t capacity;
  bool failed;  // an allocation failed: later appends do nothing
};
void gif_bytes_append(GifBytes* out, const void* data, size_t n);
void gif_bytes_free(GifBytes* out);

// Codes count palette indices (the low byte of each word) of a table of 2^table_bits entries:
// appends the minimum code size byte, the data sub-blocks of at most 254 bytes and the empty
// terminating sub-block. 0, or 1000 when the output cannot grow.
Status gif_lzw_encode(const uint32_t* pixels, int64_t count, int32_t table_bits, GifBytes* out);

// Buffered input over a file, or over bytes in memory when file is -1.
constexpr int32_t kGifInputSize = 6000;
struct GifInput {
  int32_t file;
  const uint8_t* memory;  // the caller's bytes when file is -1
  size_t memory_size, memory_used;
  uint8_t buffer[kGifInputSize];
  int32_t position, unread;
  bool at_end;            // a short read was seen
  Status status;          // 1004 or 1008 once a read failed
};
void gif_input_init(GifInput* input, int32_t file, const uint8_t* memory, size_t memory_size);
// The next n bytes (n at most kGifInputSize), or null with the status set: 1004 when the input
// ends first, 1008 on a read error.
const uint8_t* gif_read_bytes(GifInput* input, int32_t n);

// Where a decoded image lands: a rectangle of a canvas of canvas_width words a row.
struct GifImagePlace {
  uint32_t* canvas;
  int32_t canvas_width;
  int32_t left, top, width, height;
  bool interlaced;
};
// Reads the minimum code size byte and the data sub-blocks of one image from the input and
// writes each pixel's index into the low byte of its canvas word (the other bytes cleared).
// 0 when every row was filled and the data ended; 1004 for damage (an undefined code without a
// previous one, a bad code size, pixels past the last row, data ending before the last row);
// 1008 on a read error.
Status gif_lzw_decode(GifInput* input, const GifImagePlace* place);
