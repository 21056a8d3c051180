// A sound played start to end through ALSA's "null" device: libasound is opened at run time,
// the format negotiated, the render thread started, and the player's task refills the halves
// while the device's frame position advances; what is heard of it keeps to the clock.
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

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The sound heard is what the render callback read less what the device still holds: never
// more than the time since the start allows, though ALSA's thread hands the device a buffer's
// worth at once and the null backend a slice ahead; and it moves on as the sound plays.
TEST_F(SoundTest, TheSoundHeardNeverRunsAheadOfTheClock) {
  const struct {
    const char* name;
    AudioBackend* backend;
  } cases[] = {{"ALSA null device", audio_backend_alsa("null")}, {"null backend", audio_backend_null()}};
  for (const auto& c : cases) {
    BackendScope scope(c.backend, 0);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);
    SoundPlayer* player = audio_player_get();
    ASSERT_NE(player->left, nullptr) << c.name << " did not open";
    SoundSource source;
    sound_source_init(&source);
    const int64_t begin = now_ns();
    sound_source_start(&source);
    ASSERT_NE(source.link, nullptr) << c.name;
    MessageRecord message{};
    uint64_t heard = 0, most_read = 0;
    while (heard < player->rate / 5) {
      audio_player_task(&message, &player->task, 0);
      const uint64_t read = frames_played(player);
      heard = read - std::min(read, audio_out_queued(player));
      const int64_t elapsed = now_ns() - begin;
      ASSERT_LE(heard, uint64_t(elapsed) * player->rate / 1000000000) << c.name << " read " << read;
      ASSERT_LT(elapsed, 10 * int64_t(1000000000)) << c.name << " heard only " << heard;
      most_read = std::max(most_read, read);
      timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
    EXPECT_GT(most_read, heard) << c.name << ": the device is handed sound before it is heard";
    sound_source_stop(&source);
    EXPECT_EQ(audio_out_queued(player), 0u) << c.name << ": a stopped device holds nothing";
    audio_player_release();
    audio_player_release();
  }
}

}  // namespace
