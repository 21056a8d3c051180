// The audio output over a test backend: the format ladder, the half size, speed, the buffer
// hand-over through the render callback, stop and resume, and reopening.
#include <cstring>

#include "tests/sound/test_backend.h"
#include "tests/support/log_capture.h"

namespace {

// Drives the audio output with a backend that records the formats it is asked for, counts starts,
// stops and closes, and pulls frames on demand through play(). BackendScope puts that backend and
// a set of options in force for as long as it lives. The opening tests check which format, half
// size and mixing rate result. The OutputTest cases then write halves, resume the output, since it
// renders silence until then, and check the samples and counters the callback leaves.
constexpr uint32_t kHifi = kAudioOptionHifi, kMono = kAudioOptionMono;

// The first accepted format ends the search. With hifi on, it starts near the device rate and
// steps down in stereo, with 22050 mono last: 96000 with nothing accepted asks five formats and
// fails. A 32000 device starts one step above itself, at 44100, and an unknown rate at 48000. With
// hifi off the device rate plays no part, so 48000 still asks 22050.
TEST(AudioOutput, FormatLadder) {
  const struct {
    const char* name;
    uint32_t options, device_rate;
    std::vector<Format> accepted;
    std::vector<Format> asked;
    Status answer;
    uint32_t rate;
    bool mono;
  } cases[] = {
      {"hifi off asks 22050", 0, 48000, {{22050, 2}}, {{22050, 2}}, STATUS_OK, 22050, false},
      {"refused falls to mono", 0, 48000, {{22050, 1}}, {{22050, 2}, {22050, 1}}, STATUS_OK, 22050, true},
      {"hifi at 96000",
       kHifi,
       96000,
       {},
       {{96000, 2}, {48000, 2}, {44100, 2}, {22050, 2}, {22050, 1}},
       STATUS_FAILED,
       0,
       false},
      {"hifi 96000 takes 44100", kHifi, 96000, {{44100, 2}}, {{96000, 2}, {48000, 2}, {44100, 2}}, STATUS_OK, 44100, false},
      {"32000 asks 44100 first", kHifi, 32000, {{44100, 2}}, {{44100, 2}}, STATUS_OK, 44100, false},
      {"unknown rate asks 48000", kHifi, 0, {{48000, 2}}, {{48000, 2}}, STATUS_OK, 48000, false},
      {"mono option", kMono, 0, {{22050, 1}, {22050, 2}}, {{22050, 1}}, STATUS_OK, 22050, true},
  };
  for (const auto& c : cases) {
    TestBackend backend;
    backend.device_rate = c.device_rate;
    backend.accepted = c.accepted;
    BackendScope scope(&backend, c.options);
    LogCapture log;
    SoundPlayer* player = audio_player_get();
    EXPECT_EQ(audio_out_open(player), c.answer) << c.name;
    EXPECT_EQ(backend.asked, c.asked) << c.name;
    if (c.answer == STATUS_OK) {
      EXPECT_EQ(player->rate, c.rate) << c.name;
      EXPECT_EQ((player->output.flags.load() & kOutputMono) != 0, c.mono) << c.name;
      audio_out_close(player);
    } else {
      EXPECT_NE(log.text().find("audio: can't open audio unit"), std::string::npos) << c.name;
    }
    // After a failed open the close comes from audio_out_open itself, after a good one from the
    // call above; either way there is exactly one.
    EXPECT_EQ(backend.closes, 1) << c.name;
  }
}

TEST(AudioOutput, NoDeviceOrSwitchedOff) {
  TestBackend backend;
  backend.accepted = {{22050, 2}};
  backend.default_answer = STATUS_FAILED;
  {
    BackendScope scope(&backend, 0);
    EXPECT_EQ(audio_framework_load(&audio_player_get()->output), STATUS_FAILED);
    EXPECT_TRUE(backend.asked.empty());
  }
  BackendScope scope(&backend, kAudioOptionOff);
  LogCapture log;
  EXPECT_EQ(audio_out_open(audio_player_get()), STATUS_FAILED);
  EXPECT_NE(log.text().find("audio: disabled by user"), std::string::npos);
  EXPECT_EQ(backend.defaults, 1);  // not even asked
}

TEST(AudioOutput, FallsBackToTheNullOutputWithOneRemark) {
  TestBackend broken;
  BackendScope scope(&broken, 0, audio_backend_null());
  LogCapture log;
  SoundPlayer* player = audio_player_get();
  ASSERT_EQ(audio_out_open(player), STATUS_OK);
  EXPECT_EQ(player->rate, 22050u);
  const std::string text = log.text();
  const std::string remark = "audio: no sound device, sound plays into the null output";
  ASSERT_NE(text.find(remark), std::string::npos);
  // The first and last match being the same place proves the remark was logged once.
  EXPECT_EQ(text.find(remark), text.rfind(remark));
  audio_out_close(player);
}

// A half is at least 8000 frames, but grows with the rate (12000 at 48000) and with the device
// slice (20000 for a slice of 20000). The option bits from 8 up hold a speed in percent: 50 turns
// 22050 into a mixing rate of 11025 while the device rate stays. The values 5 and 2000 are out of
// range and leave the speed unchanged.
TEST(AudioOutput, HalfSizeAndSpeed) {
  const struct {
    uint32_t options, rate, slice;
    uint32_t half, mix_rate;
  } cases[] = {
      {0, 22050, 512, 8000, 22050},         {kHifi, 48000, 512, 12000, 48000},
      {kHifi, 48000, 20000, 20000, 48000},  {0, 22050, 0, 8000, 22050},
      {50 << 8, 22050, 512, 8000, 11025},   {100 << 8, 22050, 512, 8000, 22050},
      {5 << 8, 22050, 512, 8000, 22050},    {2000 << 8, 22050, 512, 8000, 22050},
  };
  for (const auto& c : cases) {
    TestBackend backend;
    backend.device_rate = c.rate;
    backend.slice = c.slice;
    backend.accepted = {{c.rate, 2}};
    BackendScope scope(&backend, c.options);
    SoundPlayer* player = audio_player_get();
    ASSERT_EQ(audio_out_open(player), STATUS_OK);
    EXPECT_EQ(player->frames, c.half) << c.options;
    EXPECT_EQ(player->rate, c.mix_rate) << c.options;
    EXPECT_EQ(player->output.device_rate, c.rate);
    EXPECT_EQ(player->output.slice_frames, c.slice ? c.slice : 8000u);
    // Two halves of two channels of 4-byte floats make 16 bytes for each frame of a half.
    EXPECT_EQ(player->output.size, 16ull * c.half);
    audio_out_close(player);
  }
}

// Opens with accumulators of its own so the halves can be written without the player.
class OutputTest : public testing::Test {
 public:
  void open(uint32_t options = 0, std::vector<Format> accepted = {{22050, 2}}) {
    backend.accepted = accepted;
    scope = std::make_unique<BackendScope>(&backend, options);
    player = audio_player_get();
    ASSERT_EQ(audio_out_open(player), STATUS_OK);
    h = player->frames;
    accumulators.assign(2 * h, 0);
    player->left = accumulators.data();
    player->right = accumulators.data() + h;
  }
  void TearDown() override {
    if (player) {
      audio_out_close(player);
      // The player outlives the fixture, so its pointers into accumulators must be cleared before
      // the vector is destroyed.
      player->left = player->right = nullptr;
    }
  }
  // Fills a whole half with one value per channel. 32768 is full scale, so 16384 is heard as 0.5
  // and -8192 as -0.25.
  void write_half(int64_t left, int64_t right) {
    std::fill(player->left, player->left + h, left);
    std::fill(player->right, player->right + h, right);
    audio_out_write_half(player);
  }
  TestBackend backend;
  // Declared after backend so that it is destroyed first, while the backend it refers to still
  // exists.
  std::unique_ptr<BackendScope> scope;
  SoundPlayer* player = nullptr;
  uint32_t h = 0;
  std::vector<int64_t> accumulators;
};

TEST_F(OutputTest, HalvesAlternateAndTheCallbackCountsThem) {
  open();
  write_half(16384, -8192);
  EXPECT_EQ(backend.starts, 1);
  EXPECT_EQ(player->output.next_half, 2u);
  write_half(-16384, 8192);
  EXPECT_EQ(player->output.next_half, 1u);
  audio_out_resume(player);
  auto [a, b] = backend.play(100);
  EXPECT_EQ(a[0], 0.5f);
  EXPECT_EQ(b[99], -0.25f);
  EXPECT_EQ(audio_out_halves(player), 1u);
  EXPECT_EQ(player->output.position.load(), 100u);
  // Play up to the end of half 1; the next call begins half 2.
  backend.play(h - 100);
  EXPECT_EQ(audio_out_halves(player), 1u);
  auto [c, d] = backend.play(10);
  EXPECT_EQ(audio_out_halves(player), 2u);
  EXPECT_EQ(c[0], -0.5f);
  EXPECT_EQ(d[9], 0.25f);
}

TEST_F(OutputTest, ReadsWrapFromTheEndOfHalfTwo) {
  open();
  write_half(3276, 0);   // half 1
  write_half(-3277, 0);  // half 2
  audio_out_resume(player);
  backend.play(h);         // half 1
  backend.play(h - 5);     // half 2 begins, 5 frames left in it
  auto [a, b] = backend.play(10);  // position h - 5 of half 2: 5 from its end, then 5 from half 1
  // The call has run on into half 1, yet the count stays at 2: a new half is counted by the next
  // call that starts in it, not by the one that crosses over.
  EXPECT_EQ(audio_out_halves(player), 2u);
  EXPECT_EQ(a[4], float(-3277) / 32768);
  EXPECT_EQ(a[5], float(3276) / 32768);
}

TEST_F(OutputTest, MonoOutputAveragesAndZeroesFurtherBuffers) {
  open(0, {{22050, 1}});
  EXPECT_EQ(player->output.size, 8ull * h);
  write_half(1000, 3000);
  audio_out_resume(player);
  auto [a, b] = backend.play(8);
  // The average (1000 + 3000) / 2 = 2000 over 32768, written as the sum over twice the full scale.
  EXPECT_EQ(a[0], 4000.0f / 65536);
  EXPECT_EQ(b, std::vector<float>(8, 0.0f));
}

TEST_F(OutputTest, StoppedOutputRendersSilenceAndKeepsItsCount) {
  open();
  write_half(1000, 1000);
  audio_out_resume(player);
  backend.play(50);
  const uint32_t flags = audio_out_stop(player);
  EXPECT_TRUE(flags & kOutputStopped);
  EXPECT_EQ(backend.stops, 1);
  EXPECT_EQ(audio_out_stop(player), flags);
  EXPECT_EQ(backend.stops, 1);
  // Values the output would not reach by itself here, so a silent render that touched either
  // counter would show.
  player->output.halves.store(3);
  player->output.position.store(77);
  auto [a, b] = backend.play(20);
  EXPECT_EQ(a, std::vector<float>(20, 0.0f));
  EXPECT_EQ(audio_out_halves(player), 3u);
  EXPECT_EQ(player->output.position.load(), 77u);
  // Starting again writes half 1 first and plays from float 0 once resumed.
  write_half(2000, 2000);
  EXPECT_EQ(backend.starts, 2);
  EXPECT_EQ(player->output.next_half, 2u);
  EXPECT_EQ(backend.play(4).first, std::vector<float>(4, 0.0f));  // still stopped
  audio_out_resume(player);
  EXPECT_EQ(backend.play(4).first[0], 2000.0f / 32768);
}

TEST(AudioOutput, ReopeningReloadsAndReusesTheBuffer) {
  TestBackend backend;
  backend.accepted = {{22050, 2}, {22050, 1}};
  BackendScope scope(&backend, 0);
  SoundPlayer* player = audio_player_get();
  ASSERT_EQ(audio_out_open(player), STATUS_OK);
  audio_out_close(player);
  EXPECT_EQ(backend.closes, 1);
  // Changes the options while the scope is still in force, so the second open reads them afresh.
  // Mono needs 8 bytes per frame of a half instead of 16.
  g_display_options.audio_flags = kMono;  // a smaller buffer fits the kept one
  ASSERT_EQ(audio_out_open(player), STATUS_OK);
  EXPECT_EQ(backend.defaults, 2);
  EXPECT_NE(player->output.buffer, nullptr);
  audio_out_close(player);
}

TEST(AudioOutput, WritingBeforeOpeningStartsNothing) {
  TestBackend backend;
  BackendScope scope(&backend, 0);
  SoundPlayer* player = audio_player_get();
  // The player can still carry a buffer from an earlier open, so the pointer is cleared to stand
  // for an output that has none.
  player->output.buffer = nullptr;
  audio_out_write_half(player);
  EXPECT_EQ(backend.starts, 0);
}

}  // namespace
