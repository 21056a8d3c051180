// A sound played start to end through ALSA's "null" device: libasound is opened at run time,
// the format negotiated, the render thread started, and the player's task refills the halves
// while the device's frame position advances.
#include <time.h>

#include "sound/sound_mix.h"
#include "tests/sound/sound_fixture.h"
#include "tests/sound/test_backend.h"

namespace {

// A producer that plays one sound item from its start to its end.
struct ItemSource {
  SoundSource source;
  AttributeRecord* item;
  uint32_t length;
  uint32_t next_sample = 0;  // the first sample not yet mixed
  SoundCursor cursor{};
  int fills = 0;
};

void fill_item(SoundSource* source, int64_t) {
  auto* s = static_cast<ItemSource*>(source->owner);
  SoundPlayer* player = source->player;
  ++s->fills;
  const uint32_t n = std::min(player->frames, s->length - s->next_sample);
  if (n == 0) return;
  sound_mix_span(player->left, player->right, s->item, 0, 6400, n, 0, s->next_sample, n,
                 kMixInSamples, &s->cursor, 1024, 1024, 1024, 1024);
  EXPECT_EQ(s->cursor.first, s->next_sample);
  s->next_sample = s->cursor.end;
}

uint64_t frames_played(SoundPlayer* player) {
  const uint64_t halves = player->output.halves.load();
  return halves ? (halves - 1) * player->frames + player->output.position.load() : 0;
}

TEST_F(SoundTest, PlaysThroughTheAlsaNullDevice) {
  const uint32_t length = 22050 + 11025;  // one and a half seconds
  ItemSource s;
  s.item = item_of({sine(length, 50, 8000), sine(length, 70, 8000)}, 22050, 6000);
  s.length = length;
  sound_source_init(&s.source);
  s.source.fill = fill_item;
  s.source.owner = &s;

  BackendScope scope(audio_backend_alsa("null"), 0);
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  SoundPlayer* player = audio_player_get();
  ASSERT_NE(player->left, nullptr) << "ALSA's null device did not open";
  EXPECT_EQ(player->rate, 22050u);
  EXPECT_EQ(player->frames, 8000u);

  sound_source_start(&s.source);
  ASSERT_NE(s.source.link, nullptr);
  timespec begin;
  clock_gettime(CLOCK_MONOTONIC, &begin);
  uint64_t last = 0;
  MessageRecord message{};
  for (;;) {
    audio_player_task(&message, &player->task, 0);
    const uint64_t played = frames_played(player);
    ASSERT_GE(played, last);  // the position only moves forward
    last = played;
    if (s.next_sample >= length && played >= length) break;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    ASSERT_LT(now.tv_sec - begin.tv_sec, 20) << "played " << played << " of " << length;
    timespec pause = {0, 2000000};
    nanosleep(&pause, nullptr);
  }
  EXPECT_EQ(s.next_sample, length);
  EXPECT_GE(s.fills, 5);  // 33075 samples in halves of 8000
  sound_source_stop(&s.source);
  EXPECT_TRUE(player->output.flags.load() & kOutputStopped);
  audio_player_release();
  audio_player_release();
  audio_player_release();  // the module's hold
  EXPECT_EQ(player->task.link, nullptr);
}

}  // namespace
