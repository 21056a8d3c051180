// The sound item preview: plays one sound item of a scene from a chosen sample through the sound
// player, paced by a timer of 25 ticks a second so that the amount mixed follows how fast the
// output really plays. Only one preview exists at a time; it stops on request, when another
// starts, when its item or scene changes or goes away, or restarts its stream when the player
// falls behind.
#pragma once
#include <cstdint>

#include "gui/task.h"
#include "gui/timer.h"
#include "scene/scene_record.h"
#include "sound/sound_mix.h"
#include "sound/sound_player.h"

constexpr uint32_t kPreviewPlaying = 0x80;
constexpr uint32_t kPreviewFirstFill = 0x400;
constexpr uint32_t kPreviewRestart = 0x100;
// 25 frames a second x 256: the timer's period and the mixing frame rate.
constexpr uint32_t kPreviewFrameRate = 6400;

struct SoundPreview {
  uint32_t flags;
  WindowRecord window;  // never shown: receives the timer and idle messages
  TaskRecord task;
  SceneWatcher watcher;
  SoundSource source;
  TimerRecord timer;
  AttributeRecord* item;
  uint32_t item_key;  // the item's id with the low 12 bits cleared
  uint32_t rate;
  uint32_t count;     // samples
  uint32_t position;  // play position in samples
  uint32_t frame_rate;
  int64_t remainder;     // of the sample computation
  int64_t ticks;         // since the last fill
  int64_t last_ticks;    // of the last timer message
  int64_t last_amount;   // 1/256 frames
  int64_t carry;         // 1/256 frames
  SoundCursor mixer;
  bool acquired;  // holds a use of the sound player
};

// Stops a running preview, then plays the item from start_sample. Nothing plays unless the
// item's 'H' record holds the rate and sample count (12 bytes) and the count is above 0.
void sound_preview_start(XsheetRecord* xsheet, AttributeRecord* item, uint32_t start_sample);
void sound_preview_stop();
void sound_preview_fill(SoundSource* source, int64_t halves);
int sound_preview_window(MessageRecord* message);
int sound_preview_task(MessageRecord* message, TaskRecord* task, uint32_t code);
void sound_preview_scene_gone(SceneWatcher* watcher);
void sound_preview_item_notice(SceneWatcher* watcher, ObjectId id);
// The one preview record (its owners read the state).
const SoundPreview* sound_preview_state();
