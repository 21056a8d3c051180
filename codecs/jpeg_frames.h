// Motion-JPEG frames as video devices send them: each frame a whole JPEG picture, often without
// Huffman tables of its own (the stream then uses the standard tables of the JPEG
// recommendation), decoded into its sample planes and packed as 8-bit YUV 4:2:2 in the byte
// order U Y0 V Y1 without a round trip through RGB.
#pragma once
#include <cstdint>

#include "codecs/jpeg_state.h"

// Decodes one frame of length bytes into the state's sample planes. The caller keeps the state
// from frame to frame (made on the first call) so that its buffers are reused; null data
// releases it. Answers 0, 14 (no state pointer, an unsupported kind of JPEG), 1000, 1004 or 1008
// (the data ends inside the picture: a frame cut short is not a frame).
Status jpeg_frame_decode(const uint8_t* data, int64_t length, JpegState** state);
// Packs the decoded frame's width x height samples into rows of row_bytes bytes: each pair of
// pixels as U, Y0, V, Y1, the chroma of the pair's first pixel (an odd last pixel repeats its
// luma). A grey picture gives neutral chroma. Answers 0, or 14 when the frame is not a
// one-component or a three-component YCbCr picture.
Status jpeg_frame_pack_uyvy(const JpegState* state, uint8_t* out, int64_t row_bytes);
