// Mixing a sound item over a span of x-sheet time (or of samples) into two 64-bit accumulators:
// the item's blocks are found, decoded, resampled to the wanted number of outputs, given a left
// and a right gain (constant or ramped, in 1/1024) and added. Everything heard or drawn of a
// sound goes through here.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"

// Flags of a mix.
constexpr uint32_t kMixEnvelope = 0x1;      // levels for drawing instead of sound
constexpr uint32_t kMixInSamples = 0x2;     // start and length are samples
constexpr uint32_t kMixSecondChannel = 0x4; // with kMixOneChannel: channel 1; stereo: swap sides
constexpr uint32_t kMixOneChannel = 0x8;    // with kMixMono and a stereo item: one channel only
constexpr uint32_t kMixMono = 0x10;         // one signal feeds both outputs
constexpr uint32_t kMixStereoItem = 0x20;   // set for a stereo item
constexpr uint32_t kMixMuteClass1 = 0x40, kMixMuteClass2 = 0x80, kMixMuteClass3 = 0x100;

// The most samples one mix takes: callers mix a frame or a second at a time, so a longer span
// comes only from a damaged rate or frame rate, and walking it would take seconds or minutes.
// Such a span, like an item whose rate passes kSoundMaxRate, mixes nothing.
constexpr uint64_t kMixMaxSpan = uint64_t(1) << 23;

// Kept by the caller between spans of one item, so that playback moving forward finds its block
// without walking the chain.
struct SoundCursor {
  uint32_t item_id;      // object id of the item the cached block belongs to
  uint32_t block_start;  // sample position at which the cached block begins
  uint32_t first;        // out: first sample of the span
  uint32_t end;          // out: first sample after the span
  MemHandle block;       // the cached block record
};

// Adds `outputs` values into left and right for the span of the item (its head record) that
// starts at start_frame + start_fraction / 256 and lasts length / 256 frames at frame_rate
// (frames per second x 256); with kMixInSamples start_fraction is the first sample and length
// the sample count. The cell code chooses a section or a later start.
void sound_mix_span(int64_t* left, int64_t* right, AttributeRecord* item, uint32_t cell_code,
                    uint32_t frame_rate, uint32_t outputs, uint32_t start_frame,
                    uint32_t start_fraction, uint32_t length, uint32_t flags, SoundCursor* cursor,
                    uint32_t left_start_gain, uint32_t left_end_gain, uint32_t right_start_gain,
                    uint32_t right_end_gain);

// The same for the waveform printout: no section or frame offset is taken from a cell.
void sound_print_samples(int64_t* left, int64_t* right, AttributeRecord* item,
                         uint32_t frame_rate, uint32_t outputs, uint32_t start_frame,
                         uint32_t start_fraction, uint32_t length, uint32_t flags,
                         SoundCursor* cursor, uint32_t left_start_gain, uint32_t left_end_gain,
                         uint32_t right_start_gain, uint32_t right_end_gain);
