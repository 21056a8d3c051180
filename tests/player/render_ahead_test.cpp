// "Render before play" when its cache cannot be filled: a cache that runs past its budget is
// dropped and the range plays by composing (without starting the rendering over and over); a
// first shortage of memory composes the range again once, a second one plays without the cache.
#include <gtest/gtest.h>

#include "tests/player/player_fixture.h"

#include <cstdlib>
#include <vector>

#include "player/playback.h"
#include "player/playback_counter.h"
#include "player/player_window.h"

namespace {

// Allocations of the cache, counted; the ones listed fail.
int g_allocations = 0;
std::vector<int> g_failing;
void* counted_allocate(size_t bytes) {
  const int n = ++g_allocations;
  for (int f : g_failing)
    if (f == n || (f < 0 && n >= -f)) return nullptr;  // -k: the k-th and every later one
  return std::malloc(bytes);
}

class RenderAheadTest : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    g_allocations = 0;
    g_failing.clear();
  }

  // What the player holds when it starts playing with "Render before play" (the script's end
  // closes it).
  struct Outcome {
    bool playing = false;
    uint32_t cached = 0;
    bool gave_up = false, retried = false;
  };
  Outcome play_rendering_ahead() {
    player_.options.render_ahead = true;
    player_options_changed(&player_, false);
    Outcome out;
    std::vector<Step> steps = focus_player();
    steps.push_back({[&] {
                       player_play(&player_, 0);
                       return player_.rendering;
                     }});
    steps.push_back({[&] {
                       if (!(player_.play.flags & kPlayPlaying) || player_.rendering) return false;
                       out = {true, player_.cache.count, player_.cache.gave_up, player_.render_retried};
                       return true;
                     }});
    run_steps(steps, 4000);
    return out;
  }
};

TEST_F(RenderAheadTest, TheWholeRangeIsCachedThenPlayed) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  player_.cache.allocate = counted_allocate;
  const Outcome out = play_rendering_ahead();
  EXPECT_TRUE(out.playing);
  EXPECT_EQ(out.cached, kSceneHolds) << "one picture for each hold";
  EXPECT_FALSE(out.retried);
}

TEST_F(RenderAheadTest, ACacheOverItsBudgetPlaysByComposing) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  player_.cache.budget = 1;  // not even one picture
  const Outcome out = play_rendering_ahead();
  EXPECT_TRUE(out.playing) << "the player rendered again instead of playing";
  EXPECT_EQ(out.cached, 0u);
  EXPECT_FALSE(out.retried) << "a budget does not grow: no second pass";
  EXPECT_TRUE(out.gave_up) << "the cache stays given up while the range plays";
  EXPECT_EQ(playback_busy(0), STATUS_OK) << "the close lowered the counter";
}

TEST_F(RenderAheadTest, AShortageOfMemoryComposesTheRangeAgainOnce) {
  struct Case {
    std::vector<int> failing;
    bool retried;
    uint32_t cached;
  };
  const Case cases[] = {
      {{4}, true, kSceneHolds},  // the third picture's copy fails once: the second pass fills it
      {{4, -7}, true, 0},        // memory stays short: the second pass gives up, playing composes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.failing.size() << " failing");
    ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
    g_allocations = 0;
    g_failing = c.failing;
    player_.cache.allocate = counted_allocate;
    const Outcome out = play_rendering_ahead();
    EXPECT_TRUE(out.playing);
    EXPECT_EQ(out.retried, c.retried);
    EXPECT_EQ(out.cached, c.cached);
    EXPECT_EQ(out.gave_up, c.cached == 0);
    player_close(&player_);
  }
}

}  // namespace
