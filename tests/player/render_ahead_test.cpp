// "Render before play" when its cache cannot be filled: a cache that runs past its budget is
// dropped and the range plays by composing (without starting the rendering over and over); a
// first shortage of memory composes the range again once, a second one plays without the cache.
#include <gtest/gtest.h>

#include "tests/player/player_services_fixture.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "display/display_state.h"
#include "player/playback.h"
#include "player/player_services.h"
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
  Outcome play_rendering_ahead(const std::function<void()>& then = nullptr) {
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
                       if (then) then();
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
  bool rendering_again = false;
  const Outcome out = play_rendering_ahead([&] {
    // A change drops the cache: the next play renders ahead again.
    player_request_stop(&player_);
    player_cache_drop(&player_);
    player_play(&player_, 0);
    rendering_again = player_.rendering;
  });
  EXPECT_TRUE(out.playing) << "the player rendered again instead of playing";
  EXPECT_EQ(out.cached, 0u);
  EXPECT_FALSE(out.retried) << "a budget does not grow: no second pass";
  EXPECT_TRUE(out.gave_up) << "the cache stays given up while the range plays";
  EXPECT_TRUE(rendering_again);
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

// A frame shown from the cache stays on screen when the cache is dropped: the window drawn
// again before the next composition shows it from the player's own buffer, not from freed
// memory.
TEST_F(RenderAheadTest, AFrameShownFromTheCacheOutlivesTheCache) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  player_.options.render_ahead = true;
  player_options_changed(&player_, false);
  bool checked = false;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     player_play(&player_, 0);
                     return player_.rendering;
                   }});
  steps.push_back({[&] { return (player_.play.flags & kPlayPlaying) && !player_.rendering; }});
  steps.push_back({[&] {
                     player_request_stop(&player_);
                     view_goto_frame(&player_, 5);  // white, from the cache
                     return true;
                   }});
  steps.push_back({[&] {
                     if (player_.play.current != 5 || player_.shown_frame != 5) return false;
                     EXPECT_NE(player_.cache.count, 0u) << "kept while stopped";
                     const uint32_t* shown = player_.screen_head.picture.words;
                     player_cache_drop(&player_);
                     EXPECT_EQ(player_.cache.count, 0u);
                     EXPECT_NE(player_.screen_head.picture.words, nullptr);
                     for (int k = 0; k < 2; ++k)
                       if (shown == player_.buffers[k]) ADD_FAILURE() << "the test needs a cached picture";
                     player_view_layout(&player_);  // draws the window and the picture again
                     XSync(g_display.main.display, False);
                     const int32_t x = player_.view_x + player_.view_width / 2;
                     const int32_t y = player_.view_y + player_.view_height / 2;
                     XImage* image = XGetImage(observer_, player_.window.platform.x_window, x, y, 1, 1,
                                               AllPlanes, ZPixmap);
                     EXPECT_NE(image, nullptr);
                     if (image) {
                       EXPECT_EQ(uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF, 0xFFFFFFu) << "white";
                       XDestroyImage(image);
                     }
                     checked = true;
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_TRUE(checked);
}

}  // namespace
