// The player record, its counted acquisition, the linking of sources and the refill.
#include "sound/sound_player.h"

#include <cstdlib>

#include "foundation/log.h"
#include "sound/sample_arrays.h"

namespace {

SoundPlayer g_player;
uint32_t g_uses = 0;

void link_at_head(SoundSource** head, SoundSource* source) {
  source->next = *head;
  source->prev = nullptr;
  source->link = head;
  if (*head) {
    (*head)->prev = source;
    (*head)->link = &source->next;
  }
  *head = source;
}

void unlink(SoundSource* source) {
  *source->link = source->next;
  if (source->next) {
    source->next->link = source->link;
    source->next->prev = source->prev;
  }
  source->link = nullptr;
  source->next = nullptr;
  source->prev = nullptr;
}

void close_output(SoundPlayer* player) {
  if (player->sources) audio_out_stop(player);
  audio_out_close(player);
  std::free(player->left);
  player->left = player->right = nullptr;
}

}  // namespace

SoundPlayer* audio_player_get() { return &g_player; }

Status audio_player_acquire() {
  SoundPlayer* player = &g_player;
  if (g_uses == 0) {
    task_init(&player->task);
    player->task.handler = audio_player_task;
    player->task.owner = player;
    player->left = player->right = nullptr;
    player->sources = nullptr;
    task_add(&player->task);
    g_uses = 1;
    return STATUS_OK;
  }
  if (g_uses == 1) {
    if (audio_out_open(player) != STATUS_OK) {
      log_error("Audio: not available");
      ++g_uses;
      return STATUS_OK;
    }
    auto* block = static_cast<int64_t*>(std::calloc(2 * size_t(player->frames), sizeof(int64_t)));
    if (!block) {
      log_error("Audio: no memory");
      audio_out_close(player);
      return STATUS_NO_MEMORY;
    }
    player->left = block;
    player->right = block + player->frames;
  }
  ++g_uses;
  return STATUS_OK;
}

void audio_player_release() {
  SoundPlayer* player = &g_player;
  if (g_uses == 0) {
    if (player->left) close_output(player);
    task_remove(&player->task);
    return;
  }
  --g_uses;
  if (g_uses > 1) return;
  if (player->left) close_output(player);
  if (g_uses == 0) task_remove(&player->task);
}

void audio_player_shutdown() {
  g_uses = 0;
  audio_player_release();
}

void sound_source_fill_none(SoundSource*, int64_t) {}

void sound_source_init(SoundSource* source) {
  *source = {nullptr, nullptr, nullptr, nullptr, {0, 0}, sound_source_fill_none, nullptr};
}

void sound_source_start(SoundSource* source) {
  if (source->link) return;
  SoundPlayer* player = &g_player;
  source->player = player;
  if (!player->left) return;
  player->task.flags |= TASK_POLLING;
  if (!player->sources) {
    // The device is idle or stopped here, its render thread not running: the output is made
    // ready to play from half 1 before the refill starts the thread, which then reads a
    // settled state.
    link_at_head(&player->sources, source);
    audio_out_resume(player);
    player->halves_seen = audio_out_halves(player);
    sound_mix_fill(player, 0);
    return;
  }
  link_at_head(&player->sources, source);
}

void sound_source_stop(SoundSource* source) {
  if (!source->link) return;
  unlink(source);
  SoundPlayer* player = source->player;
  if (player && !player->sources) audio_out_stop(player);
}

void sound_mix_fill(SoundPlayer* player, int64_t halves) {
  if (!player) {
    player = &g_player;
    if (!player->sources) return;
    const uint64_t h = audio_out_halves(player);
    if (h == player->halves_seen) return;
    halves = int64_t(h - player->halves_seen);
    player->halves_seen = h;
  }
  if (!player->sources || !player->left) return;
  const uint32_t h = player->frames;
  samples_clear(player->left, 2 * h);
  // Every source stays properly linked while its fill runs (in the pending list or back in the
  // player's), so a fill may stop any source; one started meanwhile waits for the next refill.
  SoundSource* pending = player->sources;
  player->sources = nullptr;
  pending->link = &pending;
  while (pending) {
    SoundSource* source = pending;
    unlink(source);
    link_at_head(&player->sources, source);
    source->fill(source, halves);
  }
  samples_clamp16(player->left, 2 * h);
  audio_out_write_half(player);
}

int audio_player_task(MessageRecord*, TaskRecord* task, uint32_t code) {
  if (code != 0) return 0;
  auto* player = static_cast<SoundPlayer*>(task->owner);
  // While sound plays the output is fed every pass; silent, the loop may sleep.
  if (!player->sources) {
    task->flags &= ~TASK_POLLING;
    return 8;
  }
  task->flags |= TASK_POLLING;
  const uint64_t h = audio_out_halves(player);
  if (h != player->halves_seen) {
    const int64_t halves = int64_t(h - player->halves_seen);
    player->halves_seen = h;
    sound_mix_fill(player, halves);
  }
  return 8;
}
