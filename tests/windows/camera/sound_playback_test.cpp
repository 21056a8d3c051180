// Playback in the sound content of a level window, through the real event loop with sound on
// the null output: the play cursor follows the frames the timer has counted (the sound heard so
// far), not the samples the player's fill has already mixed ahead, and playback ends when the
// cursor reaches the range's end.
#include "tests/windows/camera/lipsync_fixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "player/playback.h"
#include "sound/audio_backend.h"
#include "sound/sound_player.h"
#include "windows/camera/sound/sound_mode.h"
#include "tests/support/xtest_input.h"

namespace {

class SoundPlaybackWindow : public LipsyncFixture {
 protected:
  void SetUp() override {
    LipsyncFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Sound plays into the null output; this hold stands for the audio module's, so that the
    // content's own acquisition opens the output.
    audio_backend_choose(audio_backend_null(), nullptr);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);
    held_ = true;
  }
  void TearDown() override {
    if (held_) audio_player_release();
    audio_backend_choose(nullptr, nullptr);
    LipsyncFixture::TearDown();
  }
  bool held_ = false;
};

struct PlaybackCase {
  const char* what;
  uint32_t speed;               // 0..252, 126 normal
  uint32_t block_start, block_end;  // empty: the whole sound
  uint32_t from, to;            // the range that plays
};

// The fixture's sound: 96,000 samples at 48,000 a second; the x-sheet runs at 25 frames a second.
const PlaybackCase kPlaybackCases[] = {
    {"a one-second block at normal speed", 126, 24000, 72000, 24000, 72000},
    {"the whole sound at the highest speed", 252, 0, 0, 0, 96000},
};

TEST_F(SoundPlaybackWindow, TheCursorFollowsTheFramesPlayedToTheRangesEnd) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = sound_content_of(level_);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(audio_player_get()->left, nullptr) << "the null output is open";
  using Clock = std::chrono::steady_clock;
  std::vector<Step> steps = {{[&] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[&] { return (level_->window.flags & WINDOW_ACTIVE) && c->state.length == 96000; }, 5}};
  Clock::time_point started;
  for (const PlaybackCase& pc : kPlaybackCases) {
    // Samples of sound a second of playback stands for, and the length of a frame in samples.
    const double per_second = 48000.0 * playback_speed_factor(pc.speed) / 256.0;
    const double frame = 48000.0 / 25.0 * playback_speed_factor(pc.speed) / 256.0;
    auto worst_lead = std::make_shared<double>(-1e9);
    auto mixed_ahead = std::make_shared<bool>(false);
    steps.push_back({[&, pc] {
      c->speed_value.position = pc.speed;
      sound_speed_update(c);
      c->state.block_start = pc.block_start;
      c->state.block_end = pc.block_end;
      started = Clock::now();
      key(XK_Return);  // "play"
      return true;
    }});
    steps.push_back({[&, pc] {
      if (!c->playing) return false;
      EXPECT_EQ(c->play_end, pc.to) << pc.what;
      EXPECT_TRUE(c->level->content_playing) << pc.what << ": the x-sheet's player leaves the cursor alone";
      return true;
    }});
    // Every pass while it plays: the cursor never runs ahead of the time that has passed.
    steps.push_back({[&, pc, per_second, frame, worst_lead, mixed_ahead] {
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      if (!c->playing) return true;
      *worst_lead = std::max(*worst_lead, double(c->play_position - pc.from) - seconds * per_second);
      if (c->mix_position > c->play_position + frame) *mixed_ahead = true;
      return false;
    }});
    steps.push_back({[&, pc, per_second, frame, worst_lead, mixed_ahead] {
      const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
      const double length = double(pc.to - pc.from) / per_second;
      EXPECT_GE(seconds, length - 2 * frame / per_second) << pc.what << ": ended before its range was heard";
      EXPECT_EQ(c->stopped_at, pc.to) << pc.what << ": the cursor reached the range's end";
      EXPECT_FALSE(c->level->content_playing) << pc.what;
      EXPECT_EQ(c->strip.cursor_x, -1) << pc.what;
      EXPECT_LE(*worst_lead, 2 * frame) << pc.what << ": the cursor showed sound not yet heard";
      EXPECT_TRUE(*mixed_ahead) << pc.what << ": the fill mixes ahead of the cursor";
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps, 40000));
}

// Continue after a stop plays on from the cursor where the stop left it, and a restart (the
// speed changed while playing) goes on from the cursor too: the sound heard, not the mixed.
TEST_F(SoundPlaybackWindow, ContinueAndRestartGoOnFromTheCursor) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = sound_content_of(level_);
  ASSERT_NE(c, nullptr);
  uint32_t stopped = 0;
  std::vector<Step> steps = {
      {[&] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[&] { return (level_->window.flags & WINDOW_ACTIVE) && c->state.length == 96000; }, 5},
      {[&] {
         key(XK_Return);  // "play"
         return true;
       }},
      {[&] { return c->playing && c->play_position > 4800; }},
      {[&] {
         key(XK_space);  // "continue" while playing stops
         return true;
       }},
      {[&] {
         if (c->playing) return false;
         stopped = c->stopped_at;
         EXPECT_GT(stopped, 4800u);
         EXPECT_LT(stopped, 96000u);
         key(XK_space);  // and plays on
         return true;
       }},
      {[&] {
         if (!c->playing) return false;
         EXPECT_EQ(c->play_start, stopped);
         EXPECT_EQ(c->play_position, stopped);
         return true;
       }},
      {[&] { return c->play_position > stopped + 2400; }},
      {[&] {
         const uint32_t at = c->play_position;
         c->speed_value.position = 0;
         sound_speed_update(c);
         EXPECT_TRUE(c->playing);
         EXPECT_EQ(c->play_start, at) << "restarted at the cursor";
         EXPECT_EQ(c->play_rate, playback_effective_rate(6400, 0));
         sound_play_stop(c);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps, 20000));
}

// A fill told that more than one output half went by (the output ran dry) mixes nothing and
// has playback start again from the cursor on the idle pass, with the range kept.
TEST_F(SoundPlaybackWindow, AnOutputThatRanDryRestartsFromTheCursor) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = sound_content_of(level_);
  ASSERT_NE(c, nullptr);
  uint32_t mixed = 0;
  std::vector<Step> steps = {
      {[&] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[&] { return (level_->window.flags & WINDOW_ACTIVE) && c->state.length == 96000; }, 5},
      {[&] {
         c->state.block_start = 4800;
         c->state.block_end = 90000;
         key(XK_Return);  // "play"
         return true;
       }},
      {[&] { return c->playing && c->play_position > 4800 + 2400; }},
      {[&] {
         mixed = c->mix_position;
         sound_source_fill(&c->source, 3);
         EXPECT_TRUE(c->restart);
         EXPECT_EQ(c->mix_position, mixed) << "nothing mixed";
         return true;
       }},
      {[&] {
         if (c->restart) return false;
         EXPECT_TRUE(c->playing);
         EXPECT_GT(c->play_start, 4800u + 2400u) << "restarted at the cursor, not the range's start";
         EXPECT_LT(c->play_start, mixed) << "the cursor, not the mixed position";
         EXPECT_EQ(c->play_end, 90000u);
         sound_play_stop(c);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps, 20000));
}

}  // namespace
