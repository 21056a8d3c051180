// PNG files and zlib streams through libpng and zlib opened at run time: counted loading of
// the libraries, the stepped PNG reader and writer (header, then rows, then release), the
// conversion between PNG rows and pixel words, the frame aspect carried in the pHYs chunk, and
// one-call inflation. Every call into libpng is guarded: a library error, a short read or a lost
// output block ends the step with 1008 instead of ending the program.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"
#include "image/handler_image.h"

constexpr int32_t kPngMaxSide = 0x7FFF;
constexpr size_t kPngBlockBytes = 8192;

// PngState flags.
constexpr uint32_t PNG_WRITING = 0x1;
constexpr uint32_t PNG_IO_ERROR = 0x2;
constexpr uint32_t PNG_BUSY = 0x4;
constexpr uint32_t PNG_ALPHA = 0x8;
constexpr uint32_t PNG_GREY = 0x10;

struct PngBlock {
  PngBlock* next;
  uint8_t data[kPngBlockBytes];
};

struct PngState {
  PngBlock* head;       // the encoded file, in order
  PngBlock* tail;
  uint64_t position;    // bytes written; while reading, the read position
  int descriptor;       // the file being read
  uint32_t flags;
  uint8_t bit_depth;
  uint8_t colour_type;
  void* library;        // libpng's read or write structure
  void* info;
  int32_t row_count;
  uint8_t** rows;       // rows[0] is the one block holding every row
  uint8_t head_bytes[12];  // the file's first bytes, already read by the caller
  int32_t passes;       // reading: the passes of the file (7 when interlaced, else 1)
  int32_t pass;         // reading: the pass and its row that the next step reads
  int32_t next_row;     // writing: the row the next step encodes
};

// The rows one reading step reads, so that a large picture loads in steps.
constexpr int32_t kPngRowsPerStep = 64;
// The time one stepped encoding call spends on its rows, in milliseconds.
constexpr int32_t kPngWriteStepMs = 20;

Status png_library_load();
void png_library_unload();
Status zlib_library_load();
void zlib_library_unload();

// Phase 0 reads the header (102 to go on; 9 not a PNG; 41487 a side above 32767; 1000, 1004,
// 1008); phase 1 reads the next kPngRowsPerStep rows of a pass (102 while rows are left) and
// after the last one puts the picture into image->destination (0, 1000, 1004, 1008); phase 2
// releases everything (0) and must follow on every path.
Status png_read_file(PngState* state, HandlerImage* image, const uint8_t* head, int descriptor,
                     int phase);
// Phase 0 sets up and converts the rows from image->source (102, 1000, 1004, 1008); phase 1
// encodes the rows left into the state's block chain (0, 1004, 1008); phase 3 encodes the rows
// that fit in kPngWriteStepMs (at least one), 102 while rows are left, then ends as phase 1
// does; phase 2 releases (0). A forced colour type of 0 chooses grey or colour, with alpha when
// any pixel is not opaque; the compression setting 0 to 255 becomes the level 0 to 9.
Status png_write_file(PngState* state, HandlerImage* image, uint32_t forced_type,
                      uint32_t compression, int phase);

// Inflates a whole zlib stream: the bytes produced, 0 for empty input, -1 on any failure (also
// when the output is too small or the input ends early).
int64_t zlib_inflate(const uint8_t* input, uint8_t* output, uint32_t input_length,
                     uint32_t output_size);
