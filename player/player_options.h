// The player's options kept between sessions in one settings word: what the "Playback settings"
// window and the player's boxes show, and what they mean for the compositor and the sound.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

struct PlayerOptions {
  bool full_screen, real_time, render_ahead, optimal_size, cycle, counter, clappers, checkered,
      original, effects, blur, thumbnails, waveform, view_grey, safety, sound, no_sound_fx,
      no_music, no_dialogue;
  uint8_t sublayers;     // enabled picture sublayers 1 to 8, bit 0 the first
  uint8_t counter_mode;  // 0 to 2
  uint8_t quality;       // 0 to 2
};

// Sound options of the player's sound source.
constexpr uint32_t kSoundOnce = 0x1;
constexpr uint32_t kSoundScrub = 0x2;
constexpr uint32_t kSoundNoDialogue = 0x4;
constexpr uint32_t kSoundNoMusic = 0x8;
constexpr uint32_t kSoundNoEffects = 0x10;

// The options of a settings word; a counter mode or quality of 3 reads as 0.
PlayerOptions player_options_read(uint32_t word);
uint32_t player_options_word(const PlayerOptions& options);

// The context's option flags, render flags, sublayer mask and stereo mode for the options, the
// view channel (0 colour, 1 grey, 2 red, 3 green, 4 blue) and the stereo mode (0 to 13);
// the context's other flags are kept.
void player_options_apply(const PlayerOptions& options, uint8_t view_channel, uint8_t stereo,
                          CompositorContext* context);
// The stereo and dual-view mode pictures are shown in (0 to 13): the player's stereo mode, kept
// in the fx settings and followed by the preferences window.
uint8_t global_display_mode();
// The sound option word: the three filters and "once" while not cycling.
uint32_t player_sound_options(const PlayerOptions& options);
