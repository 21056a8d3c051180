// Writing DV frames: the DIF blocks of one frame in stream order (header, subcode, VAUX, then
// nine groups of one audio and fifteen video blocks per sequence), with the packs a DV reader
// looks for, the video coded from the state's luma/chroma map and the sound shuffled into the
// audio blocks.
#pragma once
#include <cstdint>

#include "codecs/dv_state.h"

struct DvFrameInfo {
  bool wide;                     // 16:9
  uint8_t frame, second, minute, hour;  // time code, plain counts
  uint8_t day, month, year;      // recording date, BCD
  uint8_t counter;               // subcode counter; advanced as the frame is written
  // Sound: 16-bit samples of the frame for the left and right channel (null: no sound
  // buffer, the sample bytes are 0xFF), and the count the source pack announces.
  const int16_t* left;
  const int16_t* right;
  int samples;
  int pc2;                       // source pack PC2 of the first half: 1 stereo, 2 mono, 0 none
};

// The count of 48 kHz samples in frame `number` of a stream: 1,920 for 625/50; for 525/60 the
// five-frame pattern 1,600, 1,602, 1,602, 1,602, 1,602 that gives 8,008 samples.
int dv_frame_samples(bool is625, uint32_t number);
// Writes the whole frame (120,000 or 144,000 bytes) from the state's map into out.
void dv_frame_write(DvState* state, DvFrameInfo* info, uint8_t* out);
