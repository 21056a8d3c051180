// DV sound: the audio blocks' source pack and samples, placed by the standard's shuffle into
// the sample slots of the current frame, and the frame's samples taken out per channel pair.
#pragma once
#include <cstdint>

#include "codecs/dv_state.h"

// The first sample index of audio block `block` (0-8) of sequence `sequence` counted within
// its half (0-5 for 625/50, 0-4 for 525/60); the block holds that sample and every
// 54th (625/50) or 45th (525/60) one after it.
int dv_audio_shuffle(bool is625, int sequence, int block);
// The 16-bit value of a 12-bit nonlinear sample code.
int32_t dv_audio_expand12(int32_t code);
// One audio block of the current sequence, `block` its number (0-8) in the sequence.
void dv_audio_block(DvState* state, const uint8_t* data, int block);
// The current frame's samples of pair 0 or 1 (pair 1: 12-bit four-channel sound only) into
// left and right (room for 2,592 each); a missing sample repeats the channel's last one. The
// slots read become missing again. Answers the sample count (0 before the rate is known).
int dv_audio_frame_take(DvState* state, int pair, int64_t* left, int64_t* right);
