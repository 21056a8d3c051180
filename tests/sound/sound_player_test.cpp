// The sound player over a test backend: counted acquisition, linking sources, the refill with
// its clamp, sources started inside a fill, and the idle task.
#include "tests/sound/test_backend.h"
#include "tests/support/log_capture.h"

namespace {

struct Producer {
  SoundSource source;
  int64_t left = 0, right = 0;
  std::vector<int64_t> halves;  // the halves of every fill
  SoundSource* start_inside = nullptr;
};

void fill_constant(SoundSource* source, int64_t halves) {
  auto* p = static_cast<Producer*>(source->owner);
  p->halves.push_back(halves);
  SoundPlayer* player = source->player;
  for (uint32_t i = 0; i < player->frames; ++i) {
    player->left[i] += p->left;
    player->right[i] += p->right;
  }
  if (p->start_inside) sound_source_start(p->start_inside);
}

void producer_init(Producer* p, int64_t left, int64_t right) {
  sound_source_init(&p->source);
  p->source.fill = fill_constant;
  p->source.owner = p;
  p->left = left;
  p->right = right;
}

class PlayerTest : public testing::Test {
 public:
  void SetUp() override {
    backend.accepted = {{22050, 2}};
    scope = std::make_unique<BackendScope>(&backend, 0);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);  // the module's hold
    player = audio_player_get();
  }
  void TearDown() override {
    audio_player_release();
    EXPECT_EQ(player->task.link, nullptr);
  }
  float played(uint32_t channel = 0) {
    auto [a, b] = backend.play(1);
    return channel ? b[0] : a[0];
  }
  TestBackend backend;
  std::unique_ptr<BackendScope> scope;
  SoundPlayer* player = nullptr;
};

TEST_F(PlayerTest, CountedAcquisitionOpensAndClosesTheDevice) {
  EXPECT_NE(player->task.link, nullptr);
  EXPECT_EQ(backend.defaults, 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  EXPECT_EQ(backend.defaults, 1);
  ASSERT_NE(player->left, nullptr);
  EXPECT_EQ(player->right, player->left + player->frames);
  audio_player_release();
  audio_player_release();
  EXPECT_NE(player->left, nullptr);
  audio_player_release();
  EXPECT_EQ(player->left, nullptr);
  EXPECT_EQ(backend.closes, 1);
  EXPECT_NE(player->task.link, nullptr);  // the module's hold keeps the task
}

TEST_F(PlayerTest, SourcesStayUnlinkedWhenTheDeviceFails) {
  backend.accepted.clear();
  LogCapture log;
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  EXPECT_NE(log.text().find("Audio: not available"), std::string::npos);
  Producer p;
  producer_init(&p, 1, 1);
  sound_source_start(&p.source);
  EXPECT_EQ(p.source.link, nullptr);
  EXPECT_EQ(p.source.player, player);
  EXPECT_TRUE(p.halves.empty());
  audio_player_release();
}

TEST_F(PlayerTest, StartRefillsStopsAndRestarts) {
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  Producer p;
  producer_init(&p, 40000, -40000);
  sound_source_start(&p.source);
  EXPECT_EQ(p.halves, (std::vector<int64_t>{0}));
  EXPECT_EQ(backend.starts, 1);
  EXPECT_FALSE(player->output.flags.load() & kOutputStopped);
  EXPECT_EQ(played(0), 32767.0f / 32768);  // clamped
  EXPECT_EQ(played(1), -1.0f);
  sound_source_start(&p.source);  // already playing: nothing
  EXPECT_EQ(p.halves.size(), 1u);
  EXPECT_EQ(backend.starts, 1);

  sound_source_stop(&p.source);
  EXPECT_EQ(p.source.link, nullptr);
  EXPECT_EQ(backend.stops, 1);
  EXPECT_TRUE(player->output.flags.load() & kOutputStopped);
  p.left = 100;
  sound_source_start(&p.source);
  EXPECT_EQ(p.halves, (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(backend.starts, 2);
  EXPECT_EQ(player->output.next_half, 2u);
  EXPECT_EQ(played(0), 100.0f / 32768);
  sound_source_stop(&p.source);
  audio_player_release();
}

TEST_F(PlayerTest, TaskRefillsTheHalfJustPlayed) {
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  MessageRecord message{};
  EXPECT_EQ(audio_player_task(&message, &player->task, 0), 8);  // nothing linked
  EXPECT_EQ(audio_player_task(&message, &player->task, TASK_WINDOW_CLOSED), 0);
  Producer a, b;
  producer_init(&a, 1000, 0);
  producer_init(&b, 24, 0);
  a.start_inside = &b.source;
  sound_source_start(&a.source);  // half 1; b starts inside the fill
  EXPECT_NE(b.source.link, nullptr);
  EXPECT_TRUE(b.halves.empty());
  EXPECT_EQ(audio_player_task(&message, &player->task, 0), 8);  // no half begun yet: no refill
  EXPECT_EQ(a.halves.size(), 1u);
  backend.play(10);  // half 1 begins: half 2 is refilled, now with both sources
  EXPECT_EQ(audio_player_task(&message, &player->task, 0), 8);
  EXPECT_EQ(a.halves, (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(b.halves, (std::vector<int64_t>{1}));
  a.start_inside = nullptr;
  sound_mix_fill(nullptr, 0);  // a poll with no new half does nothing
  EXPECT_EQ(a.halves.size(), 2u);
  backend.play(player->frames - 10);
  EXPECT_EQ(played(0), 1024.0f / 32768);
  sound_source_stop(&b.source);
  EXPECT_FALSE(player->output.flags.load() & kOutputStopped);  // a still plays
  sound_source_stop(&a.source);
  EXPECT_TRUE(player->output.flags.load() & kOutputStopped);
  audio_player_release();
}

TEST_F(PlayerTest, MissedHalvesAreCounted) {
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  Producer p;
  producer_init(&p, 1, 1);
  sound_source_start(&p.source);
  for (int i = 0; i < 4; ++i) backend.play(player->frames);
  backend.play(1);
  sound_mix_fill(nullptr, 0);
  EXPECT_EQ(p.halves.back(), 5);
  sound_source_stop(&p.source);
  audio_player_release();
}

// Fills each half with a ramp that counts the frames of the sound from 1.
void fill_ramp(SoundSource* source, int64_t) {
  auto* next = static_cast<int64_t*>(source->owner);
  SoundPlayer* player = source->player;
  for (uint32_t i = 0; i < player->frames; ++i) player->left[i] += ++*next;
}

// The device's thread may play its first slice before the start returns, from the first start
// after opening and from a start after a stop: the sound goes on from there, its opening is
// heard once and the halves are counted from the first.
TEST_F(PlayerTest, ADeviceThatPlaysAtOnceHearsTheOpeningOnce) {
  ASSERT_EQ(audio_player_acquire(), STATUS_OK);
  constexpr uint32_t kSlice = 16;
  backend.render_on_start = kSlice;
  const auto ramp = [](int64_t from) {
    std::vector<float> r(kSlice);
    for (uint32_t i = 0; i < kSlice; ++i) r[i] = float(from + i) / 32768;
    return r;
  };
  for (const char* start : {"after opening", "after a stop"}) {
    int64_t next = 0;
    SoundSource source;
    sound_source_init(&source);
    source.fill = fill_ramp;
    source.owner = &next;
    sound_source_start(&source);
    EXPECT_EQ(backend.started_with, ramp(1)) << start;
    EXPECT_EQ(backend.play(kSlice).first, ramp(kSlice + 1)) << start;
    EXPECT_EQ(audio_out_halves(player), 1u) << start;
    sound_source_stop(&source);
  }
  audio_player_release();
}

}  // namespace
