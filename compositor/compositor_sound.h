// The sound of a compositor context: the sound items exposed in the levels of its entries,
// placed on the output timeline like the pictures, mixed chunk by chunk into the context's two
// 64-bit accumulator arrays through the span mixer, with each layer's volume bytes, channel mode
// and volume envelope.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// The sound item a resolved cell code names in the scene, or null.
AttributeRecord* sound_item_of(SceneRecord* scene, uint32_t resolved);
// Adds the chunk the sound part describes (sound_frame + sound_fraction / 256, sound_chunk / 256
// frames long, mix_view.sample_count samples) of every entry into the accumulators.
void entry_sound_mix(CompositorSound* sound);
// 0 when some sound needs two channels, 41487 when one channel is enough, 102 without sound.
Status entry_list_sound_check(CompositorEntry* entry_list);

// The player's record as its sound fill reads it.
struct PlayerSoundState {
  uint32_t flags;
  uint32_t picture_frame;     // frame of the picture shown
  uint32_t frames_shown;      // frames shown since the last fill
  uint32_t second_count;      // frames that stand for the allowed lag
  int32_t drift;              // x256 frames
  uint32_t last_chunk;        // x256 frames
  uint32_t start_frame;
  uint32_t half_frames;       // output frames of one half of the sound buffer
  uint32_t output_rate;       // output sample rate
  CompositorContext* context;
};

constexpr uint32_t kPlayerFirstFill = 0x20;
constexpr uint32_t kPlayerSync = 0x1;         // waits for a given picture
constexpr uint32_t kPlayerResync = 0x2;       // set when the sound fell behind
constexpr uint32_t kPlayerLoop = 0x4;
constexpr uint32_t kPlayerSmooth = 0x8;

// The fill callback the player installs in its context's sound source (owner: the player's
// PlayerSoundState).
void player_sound_fill(SoundSource* source, int64_t halves);
