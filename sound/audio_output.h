// The audio output device: one float buffer of two halves per channel that the player fills on
// the main thread and the backend's render thread plays, counting the halves it has begun. The
// device record is embedded in the player record; its operations take the player, whose mixing
// rate and frames per half they set. The rate and channel count are negotiated down a ladder
// of formats until the device takes one.
#pragma once
#include <atomic>
#include <cstdint>

#include "foundation/status.h"
#include "sound/audio_backend.h"

struct SoundPlayer;

// Output flag bits.
constexpr uint32_t kOutputMono = 0x10;
constexpr uint32_t kOutputOpen = 0x20;
constexpr uint32_t kOutputStopped = 0x80;

constexpr uint32_t kOutputMinHalfFrames = 8000;
constexpr uint32_t kOutputDefaultSlice = 8000;

// Audio option bits (the "audio" line of the GUI configuration).
constexpr uint32_t kAudioOptionMono = 0x1;
constexpr uint32_t kAudioOptionOff = 0x4;
constexpr uint32_t kAudioOptionHifi = 0x8;

struct AudioOutput {
  float* buffer;   // H floats a half and channel: ch 0 half 1, ch 0 half 2, ch 1 half 1, half 2
  uint64_t size;   // bytes in use: 8 H mono, 16 H stereo
  std::atomic<uint32_t> flags;
  uint32_t next_half;  // 0 not started; 1 or 2 the half the main thread writes next
  std::atomic<uint64_t> halves;     // halves begun since the last start (render thread)
  std::atomic<uint32_t> position;   // frames read in the current half (render thread)
  uint32_t device_rate;
  uint32_t slice_frames;            // the most frames one render call asks for
  const uint32_t* frames_ref;       // the player's frames per half
};

// Chooses the backend the next opening uses and the one it falls back to when that does not
// open (none: no fallback). A null backend restores the automatic choice: ALSA on its default
// device, falling back to the null backend.
void audio_backend_choose(AudioBackend* backend, AudioBackend* fallback);

// Opens the device and sizes the buffer: 0, 8 (sound switched off, or no device) or 1000.
Status audio_out_open(SoundPlayer* player);
// Opens and configures the backend's default device, filling device_rate, slice_frames and the
// mono flag: 0; 8 when there is no default device; -1 on every other failure.
Status audio_framework_load(AudioOutput* output);
// Converts the player's accumulators into the next half; the first call after opening or
// stopping starts the device.
void audio_out_write_half(SoundPlayer* player);
uint32_t audio_out_stop(SoundPlayer* player);
void audio_out_resume(SoundPlayer* player);
void audio_out_close(SoundPlayer* player);
uint64_t audio_out_halves(SoundPlayer* player);
// Frames the render callback has read from the buffer that are not heard yet, still on their
// way through the device; 0 while nothing plays.
uint64_t audio_out_queued(SoundPlayer* player);
// Frames of the buffer heard since the output started: those the render callback has read, less
// what is still on its way through the device.
uint64_t audio_out_heard(SoundPlayer* player);
// The render callback (render thread): plays from the buffer and counts the halves begun.
int audio_render_callback(void* output, uint32_t frames, float* const* buffers,
                          uint32_t buffer_count);
Status audio_unit_start();
Status audio_unit_stop();
void audio_unit_close();
