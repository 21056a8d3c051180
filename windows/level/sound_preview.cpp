// The sound item preview: one static record, a hidden window for the timer and idle messages,
// an idle task that hears of the window's removal, a scene watcher and the sound source.
#include "windows/level/sound_preview.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/window_list.h"
#include "scene/scene_list.h"
#include "sound/sound_item.h"

namespace {

// The window, task and watcher handlers reach this record directly. kPreviewPlaying in its flags
// means that window, task and watcher are linked, and sound_preview_stop does nothing without it.
SoundPreview g_preview;

constexpr uint32_t kPreviewClearedFlags = kPreviewPlaying | kPreviewRestart | 0x800;
constexpr uint32_t kPreviewRestartFlags = kPreviewRestart | 0x200 | 0x10;
constexpr uint32_t kPreviewLevel = 1024;
constexpr int kCloseRefused = 11;
constexpr int kTaskIdle = 8;
// The header holds the rate at byte 0 and the sample count at byte 8.
constexpr uint32_t kPreviewHeaderBytes = 12;

// Clears the pacing counters and the mixer's state and links the source and the timer.
void stream_begin(SoundPreview* p) {
  // Needs frame_rate set beforehand. The play position is left alone, so a restart goes on from
  // the sample where mixing stopped.
  timer_init(&p->timer, &p->window, nullptr, p->frame_rate);
  p->pace = SoundFillPace{};
  p->remainder = 0;
  std::memset(&p->mixer, 0, sizeof p->mixer);
  sound_source_start(&p->source);
  timer_start(&p->timer);
}

void item_replaced(SceneWatcher* watcher, ObjectId gone, ObjectId) {
  sound_preview_item_notice(watcher, gone);
}

}  // namespace

void sound_fill_pace_tick(SoundFillPace* pace, int64_t frames) {
  // Several timer messages may come between two fills, so their frames add up, while last_ticks
  // keeps just the newest as the measure of jitter.
  pace->ticks += frames;
  pace->last_ticks = frames;
}

int64_t sound_fill_pace(SoundFillPace* pace, bool first, int64_t first_amount, int64_t halves) {
  int64_t amount = first_amount;
  if (first) {
    pace->carry = 0;
  } else {
    const int64_t elapsed = 256 * pace->ticks + pace->carry;
    const int64_t last = pace->last_amount, last_ticks = pace->last_ticks;
    if (elapsed > last) {
      if (elapsed <= last + 256 * last_ticks) {
        amount = last;
      } else {
        // Half a tick is held back. With last 1024 and one frame per tick, an elapsed 1536 gives
        // target 1408, smoothed to 1024 + 384 / 8 = 1072; an elapsed 4096 gives 3968, too far off
        // to smooth, and is taken whole.
        const int64_t target = elapsed - 128 * last_ticks;
        amount = target - last < target / 2 ? last + (target - last) / 8 : target;
      }
    } else if (elapsed < 0) {
      amount = 128;
    } else {
      amount = last - elapsed < last / 2 ? last - (last - elapsed) / 8 : elapsed;
    }
    // Whatever this fill leaves out or mixes ahead passes to the next one, negative when ahead, so
    // smoothing shifts time without losing it.
    pace->carry = elapsed - amount;
  }
  pace->ticks = 0;
  pace->last_ticks = 0;
  // Credits the amount as whole frames, rounded to the nearest: 1072 becomes 4.
  if (halves == 0) pace->ticks = (amount + 128) / 256;
  pace->last_amount = amount;
  return amount;
}

const SoundPreview* sound_preview_state() { return &g_preview; }

void sound_preview_stop() {
  SoundPreview* p = &g_preview;
  if (!(p->flags & kPreviewPlaying)) return;
  sound_source_stop(&p->source);
  timer_stop(&p->timer);
  list_unlink(&p->watcher);
  // Cleared before the window is removed, so that a removal notice reaching sound_preview_task
  // finds nothing playing and returns.
  p->flags &= ~kPreviewClearedFlags;
  task_remove(&p->task);
  window_remove(&p->window);
  if (p->acquired) audio_player_release();
  p->acquired = false;
}

void sound_preview_start(XsheetRecord* xsheet, AttributeRecord* item, uint32_t start_sample) {
  SoundPreview* p = &g_preview;
  // Stands before the argument check, so a start with null arguments still ends the running
  // preview.
  sound_preview_stop();
  if (!xsheet || !xsheet->scene || !item) return;
  AttributeRecord* header_record = nullptr;
  auto* header = static_cast<uint8_t*>(attribute_find(item->next, kSoundHeaderTag, 0, nullptr));
  if (header) header_record = reinterpret_cast<AttributeRecord*>(header - kAttributeHeaderSize);
  if (!header || header_record->size < kPreviewHeaderBytes) return;
  const uint32_t count = be32_read(header + 8);
  if (count == 0) return;
  p->item = item;
  // sound_preview_item_notice clears the same 12 bits before comparing, so ids 0x5004 and 0x5123
  // both match a key of 0x5000.
  p->item_key = item->size & ~0xFFFu;
  p->rate = be32_read(header);
  p->count = count;

  window_init(&p->window);
  p->window.handler = sound_preview_window;
  window_add(&p->window);
  task_init(&p->task);
  p->task.handler = sound_preview_task;
  p->task.owner = &p->window;
  task_add(&p->task);
  p->acquired = audio_player_acquire() == STATUS_OK;
  sound_source_init(&p->source);
  p->source.fill = sound_preview_fill;
  p->source.owner = p;
  scene_watcher_add(&p->watcher, xsheet->scene);
  p->watcher.user_data = &p->window;
  p->watcher.destroy = sound_preview_scene_gone;
  p->watcher.object_changed = sound_preview_item_notice;
  p->watcher.object_replaced = item_replaced;

  p->flags |= kPreviewPlaying | kPreviewFirstFill;
  p->position = start_sample > count ? start_sample % count : start_sample;
  p->frame_rate = kPreviewFrameRate;
  stream_begin(p);
}

void sound_preview_fill(SoundSource* source, int64_t halves) {
  auto* p = static_cast<SoundPreview*>(source->owner);
  SoundPlayer* player = source->player;
  // The stream is not restarted from inside its own fill; the flag and the polled window leave
  // that to the next MSG_IDLE.
  if (halves > 1) {
    p->flags |= kPreviewRestart;
    window_add_polled(&p->window);
    return;
  }
  const bool first = (p->flags & kPreviewFirstFill) != 0;
  p->flags &= ~kPreviewFirstFill;
  // The first amount is the length of the player's buffer: 4410 frames at 44100 give 6400 * 4410 /
  // 44100 = 640, which is 2.5 timer frames.
  const int64_t amount = sound_fill_pace(
      &p->pace, first, player->rate ? int64_t(p->frame_rate) * player->frames / player->rate : 0, halves);

  // The remainder carries fractions of a sample: amount 300 at rate 22050 gives 1033 samples and
  // leaves 3800 for the next fill.
  const int64_t scaled = amount * int64_t(p->rate) + p->remainder;
  int64_t samples = scaled / p->frame_rate;
  p->remainder = scaled % p->frame_rate;
  int64_t span = player->frames;
  if (p->position + samples > p->count) {
    if (p->position >= p->count) return;
    const int64_t left = p->count - p->position;
    // Shortens the output span in proportion, keeping the pitch: 441 samples left of 2205 fill 882
    // of 4410 frames. samples is above 0 here, since position is below count.
    span = span * left / samples;
    samples = left;
  }
  if (samples <= 0 || !player->left) return;
  sound_mix_span(player->left, player->right, p->item, p->item_key, p->frame_rate,
                 uint32_t(span), 0, p->position, uint32_t(samples), kMixInSamples, &p->mixer,
                 kPreviewLevel, kPreviewLevel, kPreviewLevel, kPreviewLevel);
  p->position += uint32_t(samples);
}

int sound_preview_window(MessageRecord* message) {
  SoundPreview* p = &g_preview;
  switch (message->code) {
    case MSG_TIMER_STEP:
    case MSG_TIMER_END: {
      // Counted before mixing, so that a fill brought about by sound_mix_fill already sees these
      // frames.
      sound_fill_pace_tick(&p->pace, payload_i64(message));
      sound_mix_fill(nullptr, 0);
      return 0;
    }
    case MSG_IDLE:
      if ((p->flags & kPreviewPlaying) && (p->flags & kPreviewRestart)) {
        sound_source_stop(&p->source);
        timer_stop(&p->timer);
        stream_begin(p);
        p->flags &= ~kPreviewRestartFlags;
        window_add(&p->window);
      }
      return 0;
    case MSG_CLOSE_REQUEST:
    case MSG_CLOSE:
      // The window has to stay until sound_preview_stop removes it together with the timer and
      // source that depend on it.
      return kCloseRefused;
    default:
      return 0;
  }
}

int sound_preview_task(MessageRecord* message, TaskRecord*, uint32_t code) {
  if (code == 0) return kTaskIdle;
  if ((code == TASK_WINDOW_CLOSED || code == TASK_WINDOW_REMOVED) &&
      message->target == &g_preview.window)
    sound_preview_stop();
  return 0;
}

void sound_preview_scene_gone(SceneWatcher*) { sound_preview_stop(); }

void sound_preview_item_notice(SceneWatcher*, ObjectId id) {
  if ((id & ~0xFFFu) == g_preview.item_key) sound_preview_stop();
}
