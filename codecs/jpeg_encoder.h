// The baseline JFIF writer: pixels (0xAARRGGBB) to a JPEG file, grey or YCbCr, with chroma
// subsampling and quantisation chosen by a quality of 0 to 255, and Huffman tables made
// optimal for the picture by a counting pass before the writing pass.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

// Where the file goes: an open descriptor; or, with fd -1, a growing memory block the caller
// frees with free(); or, when chain_link is set, a chain of handle-memory blocks, each holding
// the handle of the next block (0 at the end), the byte count and the bytes. The handle of each
// new block is stored where chain_link points, which then moves to that block's next field.
struct JpegSink {
  int32_t fd;
  uint8_t* data;
  int64_t size;
  int64_t capacity;
  MemHandle* chain_link;
};

constexpr uint32_t kJpegEncodeDetectGrey = 1;  // one component when every pixel is grey

// Turns symbol counts into the code lengths of an optimal Huffman code of at most 16 bits:
// bits[1..16] codes of each length and values in order of length. Answers 1004 when no symbol
// occurs.
struct JpegCodeTable {
  uint8_t bits[17];
  uint8_t values[256];
  int32_t value_count;
  uint16_t code[256];   // by symbol value
  uint8_t length[256];  // by symbol value, 0 when absent
};
Status jpeg_optimal_huffman(const uint32_t* counts, JpegCodeTable* table);

// What an encoding keeps for writing the same picture again: its size, component choice,
// quality and Huffman tables. A second encoding with it skips the counting pass.
struct JpegEncodeSetup {
  int32_t width, height;  // 0 until an encoding stored its set-up
  int32_t quality;
  bool grey;
  JpegCodeTable dc[2], ac[2];
};

// Quality 0 to 255: below 128 chroma is halved both ways, up to 224 horizontally, above that
// kept whole. aspect is the display aspect fraction 65536 x W / (W + H). Answers 0, 1000 or
// 1008 (a write that did not complete), 1004 for a picture of no size. When keep is not null,
// the set-up of a successful encoding is stored there.
Status jpeg_encode(const uint32_t* pixels, int32_t width, int32_t height, int32_t quality,
                   uint32_t aspect, uint32_t flags, JpegSink* sink,
                   JpegEncodeSetup* keep = nullptr);

// Writes the picture of a stored set-up again, into another sink: the same file as before when
// the pixels are the same. Answers 1004 when the set-up is empty or of another size than
// width x height, or when the pixels need a symbol its tables lack (they changed in between;
// nothing is written then); else as jpeg_encode.
Status jpeg_encode_again(const uint32_t* pixels, int32_t width, int32_t height, uint32_t aspect,
                         const JpegEncodeSetup* setup, JpegSink* sink);

// The same encoding in steps, for savers that show progress: begin prepares the planes (the
// answer is null with the error in *status), each step handles up to the given number of MCUs
// of the counting pass and then of the writing pass, answering 102 while work remains (also once
// the counting pass has ended and the header is written) and 0 when the file is complete. The
// file is byte-identical to the one jpeg_encode writes.
struct JpegEncoder;
JpegEncoder* jpeg_encoder_begin(const uint32_t* pixels, int32_t width, int32_t height,
                                int32_t quality, uint32_t aspect, uint32_t flags, JpegSink* sink,
                                Status* status);
Status jpeg_encoder_step(JpegEncoder* encoder, int64_t mcus);
uint32_t jpeg_encoder_progress(const JpegEncoder* encoder);  // 0 to 255 over both passes
void jpeg_encoder_free(JpegEncoder* encoder);
