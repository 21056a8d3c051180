// Delta coding of display-format frames for the frame cache: a frame is compared with the frame
// before it and only the changed 32-bit words are coded, column by column, as skips, literals
// and vertical and horizontal runs of one value; a frame that does not code shorter is stored
// plain. Decoding writes the changed words into the buffer that holds the previous frame.
//
// Coded frame: word 0 the number n of words of control bytes (0: a plain frame, rows x row words
// words follow); then the control bytes (padded to whole words), then the data words in the
// order the control bytes take them. Control bytes act at the current place of a walk down each
// column in turn: 0x00 rest of the column unchanged; 0x01-0x3F skip rows; 0x40-0x7F literal of
// (b & 0x3F) + 1 data words down the column; 0x80-0xBF vertical run of (b & 0x1F) + 1 rows,
// 0xC0-0xFF horizontal run of (b & 0x1F) + 2 words rightwards then one row down, both of the
// current value, which bit 0x20 first replaces by the next data word.
#pragma once
#include <cstdint>

struct FrameCodecState {
  uint32_t* current;         // encoder: the frame to code; decoder: the buffer to write into
  const uint32_t* previous;  // encoder: the frame before (same size and stride), or null
  uint32_t* data;            // encoder: where the coded frame goes; decoder: the coded frame
  int32_t row_words;
  int32_t rows;
  int64_t stride;            // bytes from one row of current and previous to the next
  uint8_t* bitmap;           // the encoder's unchanged-word bits, kept between calls
  int64_t bitmap_size;
};

void frame_codec_init(FrameCodecState* state);
void frame_codec_free(FrameCodecState* state);
// Writes the plain frame; answers rows x row words + 1.
int64_t frame_encode_plain(FrameCodecState* state);
// Codes current against previous into data; answers the words written, never more than
// rows x row words + 1 (the caller reserves that much).
int64_t frame_encode_delta(FrameCodecState* state);
// Writes the coded frame at data into current and moves data past the frame's last data word.
void frame_decode(FrameCodecState* state);
