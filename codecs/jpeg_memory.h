// Decoding JPEG data held in memory (camera preview frames): the caller keeps one state from
// frame to frame so that its buffers are reused, and reads the pixels where the result says.
#pragma once
#include <cstdint>

#include "codecs/jpeg_state.h"

// Decodes length bytes of data into 0xAARRGGBB words. With a target buffer (width x height
// words) the decoded picture's rectangle from (x, y) is copied into it, rows and columns with
// no decoded pixel becoming 0xFF808080. Null data releases the state. Answers 0, 14 (no state
// pointer, a target of no size, an unsupported kind of JPEG), 1000, 1004 or 1008.
Status jpeg_decode_memory(const uint8_t* data, int64_t length, uint32_t* target,
                          int32_t target_width, int32_t target_height, int32_t x, int32_t y,
                          JpegState** state);
// The kept state of an in-memory decode made ready for the data: made on the first call,
// reset, its input set. Null data releases it. Answers 0 (with *ready set when there is data to
// decode), 14 without a state pointer, 1000.
Status jpeg_memory_state(const uint8_t* data, int64_t length, JpegState** state, bool* ready);
// Where the last frame's pixels are: the target buffer and its size, or the state's own buffer
// with the picture size rounded up to whole blocks. 1004 without a state.
Status jpeg_memory_result(uint32_t** pixels, int32_t* width, int32_t* height,
                          const JpegState* state);
