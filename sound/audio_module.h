// The audio module "audio": prepares the sound player, registers the class 'AUBF' with its
// settings chunk and the file-format handlers 'WAVE' and 'SRTF', and keeps the module's small
// settings (the camera window's sound snap choice and a block stored back unchanged).
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kAudioBlockSize = 154;
constexpr uint32_t kAudioChunkSize = 161;
constexpr uint32_t kTextWavName = 21251;
constexpr uint32_t kTextSrtName = 21257;
constexpr uint32_t kTextSrtFrameNumbers = 20685;

struct AudioSettings {
  uint8_t options;  // bits 2 and 3: the sound snap choice less 1
  uint8_t block[kAudioBlockSize];
};

Status init_audio();
void exit_audio();
// With no chunk, builds the module's chunk in the scratch buffer and answers it; with a chunk,
// takes its options byte and block and answers it.
uint8_t* audio_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical);
// Fetches again the texts the registrations hold, after a language change.
void audio_texts_reload();
// With 0, the stored sound snap choice (1 to 4); with 1 to 4, stores it and answers 0; any
// other value changes nothing and answers 0.
uint32_t sound_snap_setting(uint32_t choice);
