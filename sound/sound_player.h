// The sound player: every producer of sound that is heard links a SoundSource whose fill
// function adds one half of sound into the player's 64-bit accumulators; an idle task of the
// main loop notices when the render thread has begun a new half and refills the half just
// played. Everything here runs on the main thread.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "gui/task.h"
#include "sound/audio_output.h"

struct SoundSource;
struct SoundPlayer;

// Adds `frames` frames of sound at the player's rate into its left and right accumulators
// (16-bit scale) without storing over what other sources added. halves: the halves begun since
// the previous refill (0 on the first after a start, 1 in steady play, more when some were
// missed).
using SoundFillFn = void (*)(SoundSource* source, int64_t halves);

struct SoundSource {
  SoundSource* next;
  SoundSource* prev;
  SoundSource** link;   // the word that points at this source; null while not playing
  SoundPlayer* player;  // set when the source is started
  uintptr_t words[2];   // the producer's own
  SoundFillFn fill;
  void* owner;
};

struct SoundPlayer {
  TaskRecord task;
  SoundSource* sources;
  uint32_t rate;    // mixing rate in Hz
  uint32_t frames;  // H, frames per half
  int64_t* left;    // H accumulators a side; null while no output is open
  int64_t* right;
  uint64_t halves_seen;
  AudioOutput output;
};

// Counted acquisition: the first (by the audio module) sets up the task, the next (the first
// real user) opens the device. 0, or 1000 when the accumulators cannot be allocated.
Status audio_player_acquire();
void audio_player_release();
// Whatever the count: closes an open device and removes the player's task (the audio module's
// exit).
void audio_player_shutdown();
SoundPlayer* audio_player_get();

void sound_source_init(SoundSource* source);
void sound_source_start(SoundSource* source);
void sound_source_stop(SoundSource* source);
// One refill with the halves begun; with a null player a poll that refills only when a new
// half has begun.
void sound_mix_fill(SoundPlayer* player, int64_t halves);
int audio_player_task(MessageRecord* message, TaskRecord* task, uint32_t code);
void sound_source_fill_none(SoundSource* source, int64_t halves);
