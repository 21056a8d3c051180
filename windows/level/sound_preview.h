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

// The pacing of a sound source whose timer counts frames: each fill mixes the amount of sound
// (in 1/256 frames) that the frames counted since the last fill stand for, smoothed so that
// jitter of the ticks is not heard.
struct SoundFillPace {
  int64_t ticks;        // timer frames since the last fill
  int64_t last_ticks;   // of the last timer message
  int64_t last_amount;  // 1/256 frames
  int64_t carry;        // 1/256 frames counted but not yet mixed
};

// A timer message's frames counted.
void sound_fill_pace_tick(SoundFillPace* pace, int64_t frames);
// The amount of this fill in 1/256 frames: the first fill after a start takes first_amount;
// later ones follow the elapsed time (frames since the last fill x 256 plus the carry), kept at
// the last amount while the difference stays within the last tick's frames, and smoothed by
// eighths while it stays near the last amount. After a fill with 0 halves the count restarts
// at the amount.
int64_t sound_fill_pace(SoundFillPace* pace, bool first, int64_t first_amount, int64_t halves);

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
  SoundFillPace pace;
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
