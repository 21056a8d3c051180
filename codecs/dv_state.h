// The state of one DV transfer: the DIF block parser's counters, the video segment being
// collected and decoded, the luma/chroma map of the frame, and the stream decoder's target.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "image/pixel_map.h"

constexpr int kDvBlockBytes = 80;
constexpr int kDvBlocksPerSequence = 150;
constexpr int kDvWidth = 720;
constexpr int kDvSoundSlots = 2592;          // per half of the sequences
constexpr int64_t kDvSoundMissing = 2147483647;  // a slot without a sample

// State flags.
constexpr uint32_t kDvFlagLeadIn = 0x1;  // writer: a second of sound still to be skipped
constexpr uint32_t kDvFlag625 = 0x2;
constexpr uint32_t kDvFlag420 = 0x4;
constexpr uint32_t kDvFlagKnown = 0x8;
constexpr uint32_t kDvFlagFrame = 0x10;
constexpr uint32_t kDvFlag12Bit = 0x20;
constexpr uint32_t kDvFlagNoSound = 0x40;
constexpr uint32_t kDvFlagRatePlus = 0x80;
constexpr uint32_t kDvFlagAvi = 0x100;
constexpr uint32_t kDvFlagWide = 0x200;
constexpr uint32_t kDvFlagFirstHalf = 0x400;
constexpr uint32_t kDvFlagSecondHalf = 0x800;
constexpr uint32_t kDvFlagFixed = 0x1000;
constexpr uint32_t kDvFlagUncompressed = 0x4000;
constexpr uint32_t kDvFlagGrey = 0x8000;

// Block flags.
constexpr uint8_t kDvBlockEnd = 1;
constexpr uint8_t kDvBlock248 = 2;
constexpr uint8_t kDvBlockError = 4;

// One DCT block of the current segment.
struct DvBlockState {
  int32_t coeffs[64];   // natural (row-major) order
  int32_t pending;      // bits of the code being read
  uint8_t pending_count;
  uint8_t code_length;  // of the pending code once its prefix is read, 0 before
  uint8_t flags;
  uint8_t next;         // next scan position
  uint8_t shifts[4];    // quantisation shift of each area
  int32_t bit_pos;      // first unread bit of the block's own space in the segment
  int32_t bits_left;    // unread bits of the block's own space
  int32_t super_row, super_column;
};

struct DvState;
// Called when the parser completes a frame; the frame's last segment may still be pending.
using DvFrameDone = void (*)(DvState* state);

struct DvState {
  uint32_t flags;
  // DIF counters: block in sequence (255: header expected), video and audio blocks seen in the
  // sequence, DIF sequence number.
  uint8_t block, video, audio, sequence;
  uint32_t lines;    // 480 or 576
  PixelMap map;      // luma/chroma words: byte 1 Y, byte 2 Cr, byte 3 Cb
  PixelMap second;   // expanded picture when it cannot go straight to the target
  uint32_t frames_done;
  DvFrameDone frame_done;
  void* owner;  // the file transfer's state holding this one, or null
  // Stream decoder: the caller's picture and the rectangle it takes.
  uint32_t* target;
  int32_t width, height, x, y;
  DvBlockState blocks[30];
  uint8_t segment[5][kDvBlockBytes];
  uint32_t received;  // bits 0-4 macroblocks received, bits 5-9 missing
  int32_t segment_number;  // sequence x 27 + segment, -1 for none
  // Sound: the rate once a source pack fixed it (0 before), the samples per channel of the
  // current frame, audio blocks seen before the first source pack, and the decoded samples of
  // the current frame (first half of the sequences at 0, second half at kDvSoundSlots).
  uint32_t sample_rate;
  uint32_t frame_samples;
  uint32_t early_audio;
  // Audio blocks met before the first source pack, with their sequence and block numbers,
  // decoded once the pack gives the sound's form.
  uint8_t early_blocks[12][kDvBlockBytes];
  uint8_t early_places[12][2];
  int64_t held_left[2], held_right[2];
  int64_t sound_slots[2 * kDvSoundSlots];
};

// A new state with a header block expected; `frame_done` may be null.
void dv_state_init(DvState* state, DvFrameDone frame_done);
// Releases the maps (the record itself belongs to the caller).
void dv_state_release(DvState* state);
// Sequences in a frame of the state's system.
inline int dv_sequence_count(const DvState* state) { return state->flags & kDvFlag625 ? 12 : 10; }
