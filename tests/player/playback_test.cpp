// The playback engine over a scripted picture source: holds are composed once and shown for
// their length, ticks advance the frame on screen, the end stops or wraps, real time drops
// pictures, clappers hold the first frame, steps and jumps wrap at the range's ends, and the
// playback counter is raised and lowered in pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/playback.h"
#include "player/playback_counter.h"
#include "player/speed_text.h"
#include "tests/support/base_texts.h"

namespace {

// Pictures change at the listed frames (a hold runs to the next change); every composition and
// every picture put on screen is recorded.
// The clapper boards are recorded as these marks in place of a frame.
constexpr uint32_t kBoard = 1000, kClosingBoard = 1001;

struct Script {
  std::vector<uint32_t> changes;
  std::vector<uint32_t> composed, shown;
  std::vector<uint32_t> pictures;  // the last composition at each showing
  uint32_t prepared = 0;
  const Playback* play = nullptr;
};

uint32_t script_prepare(void* data, uint32_t frame, uint32_t limit) {
  auto* s = static_cast<Script*>(data);
  s->prepared = frame;
  uint32_t n = limit;
  for (uint32_t c : s->changes)
    if (c > frame && c - frame < n) n = c - frame;
  return n;
}
Status script_compose(void* data) {
  auto* s = static_cast<Script*>(data);
  const uint32_t flags = s->play ? s->play->flags : 0;
  if (flags & kPlayClapBoard)
    s->composed.push_back(flags & kPlayClosingClap ? kClosingBoard : kBoard);
  else
    s->composed.push_back(s->prepared);
  return STATUS_OK;
}
void script_show(void* data, uint32_t frame) {
  auto* s = static_cast<Script*>(data);
  s->shown.push_back(frame);
  s->pictures.push_back(s->composed.empty() ? 0 : s->composed.back());
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(playback_busy(0), STATUS_OK);
    playback_init(&play, {script_prepare, script_compose, script_show, &script}, 6400);
    script.play = &play;
  }
  // Ticks one frame at a time until the playback stops or the limit is reached.
  void run(int limit) {
    while ((play.flags & kPlayPlaying) && limit-- > 0) playback_tick(&play, 1);
  }
  Script script;
  Playback play;
};

TEST_F(PlaybackTest, EachHoldIsComposedOnceAndShownOverItsFrames) {
  script.changes = {3, 5};  // pictures 0-2, 3-4, 5-7
  playback_range(&play, 0, 0, 8);
  playback_play(&play, 0);
  std::vector<uint32_t> on_screen = {play.current};
  while (play.flags & kPlayPlaying) {
    playback_tick(&play, 1);
    on_screen.push_back(play.current);
  }
  EXPECT_EQ(on_screen, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 7}));
  // Pictures 0, 3, 5 composed once while playing, then the last frame shown stopped.
  EXPECT_EQ(script.composed, (std::vector<uint32_t>{0, 3, 5, 0, 7})) << "a hold is not composed again";
  EXPECT_EQ(script.shown.front(), 0u);
  EXPECT_EQ(play.lamp, 0);
  EXPECT_EQ(playback_busy(0), STATUS_OK) << "the counter is back where it was";
  EXPECT_EQ(play.last_stop, 7u);
}

TEST_F(PlaybackTest, CyclingWrapsEvenWhenATickJumpsPastTheRangeSeveralTimes) {
  play.flags |= kPlayCycle | kPlayRealTime;
  playback_range(&play, 2, 5, 100);  // frames 2..6
  EXPECT_EQ(play.end, 7u);
  playback_play(&play, 2);
  EXPECT_EQ(playback_busy(0), STATUS_NONE) << "a playback runs";
  run(4);  // 2 -> 6
  EXPECT_EQ(play.current, 6u);
  playback_tick(&play, 1);
  EXPECT_EQ(play.current, 2u) << "past the end lands on the first frame";
  playback_tick(&play, 13);  // 2 + 13 = 15 -> 15 - 5 = 10 -> 2 + 8 % 5 = 5
  EXPECT_EQ(play.current, 5u);
  EXPECT_TRUE(play.flags & kPlayPlaying);
  playback_stop(&play);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  playback_stop(&play);
  EXPECT_EQ(playback_busy(0), STATUS_OK) << "a second stop lowers nothing";
}

TEST_F(PlaybackTest, LateTicksStretchTimeWithoutRealTimeAndDropPicturesWithIt) {
  script.changes = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // every frame a new picture
  playback_range(&play, 0, 10, 10);
  playback_play(&play, 0);
  playback_tick(&play, 3);
  EXPECT_EQ(play.current, 1u) << "without real time every picture is seen";
  EXPECT_EQ(play.lamp, 1);
  EXPECT_EQ(play.dropped, 0u);
  playback_stop(&play);

  play.flags |= kPlayRealTime;
  playback_play(&play, 0);
  playback_tick(&play, 3);
  EXPECT_EQ(play.current, 3u) << "real time keeps the clock";
  EXPECT_EQ(play.lamp, 2);
  EXPECT_EQ(play.dropped, 1u);
  EXPECT_EQ(script.composed.back(), 4u) << "the next hold is composed ahead";
  playback_stop(&play);
}

TEST_F(PlaybackTest, RealTimeShowsTheHeldPictureWhenTheLateFrameIsStillInItsHold) {
  script.changes = {6};
  play.flags |= kPlayRealTime;
  playback_range(&play, 0, 10, 10);
  playback_play(&play, 0);
  const size_t compositions = script.composed.size();
  playback_tick(&play, 2);
  EXPECT_EQ(play.current, 2u);
  EXPECT_EQ(play.dropped, 0u);
  EXPECT_EQ(script.composed.size(), compositions) << "the same pictures are not composed again";
  playback_stop(&play);
}

TEST_F(PlaybackTest, ClappersHoldTheFirstFrameForOneSecond) {
  play.flags |= kPlayClappers;
  playback_range(&play, 0, 0, 40);
  playback_play(&play, 0);
  EXPECT_EQ(play.clapper_count, 25u) << "(6400 + 128) >> 8";
  for (int i = 0; i < 24; ++i) playback_tick(&play, 1);
  EXPECT_EQ(play.current, 0u);
  EXPECT_TRUE(play.flags & kPlayClapperHold);
  playback_tick(&play, 1);
  EXPECT_FALSE(play.flags & kPlayClapperHold);
  playback_tick(&play, 1);
  EXPECT_EQ(play.current, 1u);
  playback_stop(&play);
  // Not from the first frame: no clapper hold.
  playback_play(&play, 5);
  EXPECT_FALSE(play.flags & kPlayClapperHold);
  playback_stop(&play);
}

// The opening board stands on screen for the hold while the first frame is composed behind it; at
// the end the last frame is shown as the closing board; without "Clappers" neither.
TEST_F(PlaybackTest, ClappersShowTheBoardFirstAndTheClosingBoardOnTheLastFrame) {
  for (const bool clappers : {true, false}) {
    SCOPED_TRACE(clappers);
    script = Script{{10, 20, 30}, {}, {}, {}, 0, &play};
    play.flags = clappers ? kPlayClappers : 0;
    playback_range(&play, 0, 0, 40);
    playback_play(&play, 0);
    if (clappers) {
      EXPECT_EQ(script.composed, (std::vector<uint32_t>{kBoard, 0}));
      EXPECT_EQ(script.pictures, (std::vector<uint32_t>{kBoard}));
      for (int i = 0; i < 24; ++i) playback_tick(&play, 1);
      EXPECT_EQ(script.pictures.back(), kBoard) << "the board holds for one second";
      playback_tick(&play, 1);
      EXPECT_EQ(script.pictures.back(), 0u) << "then the first frame, composed behind the board";
      EXPECT_EQ(play.current, 0u);
      EXPECT_EQ(script.composed.back(), 10u) << "the next hold is composed ahead";
    } else {
      EXPECT_EQ(script.composed, (std::vector<uint32_t>{0, 10}));
      EXPECT_EQ(script.pictures, (std::vector<uint32_t>{0}));
    }
    run(100);
    EXPECT_FALSE(play.flags & kPlayPlaying);
    EXPECT_EQ(play.current, 39u);
    EXPECT_EQ(script.shown.back(), 39u);
    EXPECT_EQ(script.pictures.back(), clappers ? kClosingBoard : 39u);
    EXPECT_FALSE(play.flags & (kPlayClapBoard | kPlayClosingClap)) << "one composition only";
    playback_step(&play, -1);
    EXPECT_EQ(script.pictures.back(), 38u) << "the next showing is a picture again";
    EXPECT_EQ(playback_busy(0), STATUS_OK);
  }
}

// A step by drawing goes to the frame found for it and marks the step; while playing it stops.
TEST_F(PlaybackTest, AStepToAFrameShowsItOrStopsAPlayback) {
  playback_range(&play, 0, 0, 25);
  playback_step_to(&play, 12);
  EXPECT_EQ(play.current, 12u);
  EXPECT_TRUE(play.flags & kPlayStepped);
  playback_step_to(&play, 40);
  EXPECT_EQ(play.current, 24u) << "clamped into the range";
  playback_play(&play, 3);
  playback_tick(&play, 2);
  playback_step_to(&play, 20);
  EXPECT_FALSE(play.flags & kPlayPlaying);
  EXPECT_EQ(play.current, 5u) << "the frame on screen stays";
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

TEST_F(PlaybackTest, StepsAndJumpsWrapAtTheEndsOfTheRange) {
  playback_range(&play, 0, 0, 25);
  struct Case {
    uint32_t from;
    int kind;  // 1 step, 2 jump
    int direction;
    uint32_t want;
  } cases[] = {
      {24, 1, +1, 0},  {0, 1, -1, 24}, {5, 1, +1, 6},   {5, 1, -1, 4},
      {20, 2, +1, 0},  {3, 2, +1, 13}, {15, 2, -1, 5},  {10, 2, -1, 15},
  };
  for (const Case& c : cases) {
    playback_goto(&play, c.from);
    if (c.kind == 1)
      playback_step(&play, c.direction);
    else
      playback_jump(&play, c.direction);
    EXPECT_EQ(play.current, c.want) << c.from << " kind " << c.kind << " dir " << c.direction;
  }
  playback_goto(&play, 99);
  EXPECT_EQ(play.current, 24u) << "past the end shows the last frame";
}

TEST_F(PlaybackTest, AFirstFrameBeyondTheEntriesMakesAnEmptyRangeThatStays) {
  playback_range(&play, 30, 0, 25);
  EXPECT_EQ(play.end, 30u);
  playback_goto(&play, 30);
  playback_step(&play, -1);
  EXPECT_EQ(play.current, 30u);
  playback_play(&play, 30);
  EXPECT_FALSE(play.flags & kPlayPlaying) << "nothing to play";
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

TEST_F(PlaybackTest, AStepWhilePlayingStopsAndKeepsTheFrame) {
  playback_range(&play, 0, 0, 25);
  playback_play(&play, 0);
  run(6);
  playback_step(&play, +1);
  EXPECT_FALSE(play.flags & kPlayPlaying);
  EXPECT_EQ(play.current, 6u);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

TEST(PlaybackCounter, CountsUpAndDownAndAsksWithoutChanging) {
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  EXPECT_EQ(playback_busy(kPlaybackCountUp), STATUS_NONE);
  EXPECT_EQ(playback_busy(7), STATUS_NONE) << "asking changes nothing";
  EXPECT_EQ(playback_busy(kPlaybackCountDown), STATUS_OK);
  EXPECT_EQ(playback_busy(kPlaybackCountDown), STATUS_OK) << "never below 0";
  EXPECT_EQ(playback_busy(kPlaybackCountUp), STATUS_NONE);
  EXPECT_EQ(playback_busy(kPlaybackCountDown), STATUS_OK);
}

class SpeedText : public BaseTextsTest {};

TEST_F(SpeedText, FactorsRatesAndTheSpeedText) {
  struct Case {
    uint32_t speed, rate, factor, effective;
    const char* text;
  } cases[] = {
      {126, 6400, 256, 6400, "25 frames/sec (100%)"},
      {252, 6400, 1000, 25000, "97.657 frames/sec (390%)"},
      {0, 6400, 7, 175, "0.684 frames/sec (2%)"},
      {126, 6144, 256, 6144, "24 frames/sec (100%)"},
      {0, 10, 7, 1, nullptr},  // never below 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(playback_speed_factor(c.speed), c.factor) << c.speed;
    EXPECT_EQ(playback_effective_rate(c.rate, c.speed), c.effective) << c.speed;
    if (!c.text) continue;
    char text[kSpeedTextBytes];
    const uint32_t n = playback_speed_text(c.speed, playback_effective_rate(c.rate, c.speed), text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(n, std::strlen(c.text));
  }
}

}  // namespace
