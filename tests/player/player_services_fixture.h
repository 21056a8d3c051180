// A player on the widget tests' private X server over a small scene: one level that shows a
// grey and a white drawing in turn, four frames each, over twenty frames (five holds); the
// sound on ALSA's "null" device, the first-run options, and the player closed when the test or
// its script ends.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "compositor/fx_module.h"
#include "player/player_window.h"
#include "sound/audio_backend.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/compositor/fx_fixture.h"
#include "tests/gui/xtest_input.h"
#include "tests/sound/test_backend.h"

struct PlayerScene : CompositorTest {
  void TestBody() override {}
};

class PlayerFixture : public FxFixture {
 protected:
  static constexpr uint32_t kSceneFrames = 20, kSceneHolds = 5;

  void SetUp() override {
    FxFixture::SetUp();
    scene_.SetUp();
    scene_.format(320, 240, 37449, 6400);
    const ObjectId grey = scene_.picture("grey", 32, 24, 37449);
    scene_.store_picture_data(grey, std::vector<uint32_t>(32 * 24, 0xFF808080), 32, 24);
    const ObjectId white = scene_.picture("white", 32, 24, 37449);
    scene_.store_picture_data(white, std::vector<uint32_t>(32 * 24, 0xFFFFFFFF), 32, 24);
    scene_.expose(0, {{4, grey}, {4, white}, {4, grey}, {4, white}, {4, grey}});
    scene_.entry(0);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);  // the audio module's own hold
    FxSettings& kept = *fx_settings();
    kept.player_options = kPlayerOptionsDefault;
    kept.player_render_mode = 0;
    kept.stereo_mode = 0;
    kept.player_split = 0;
  }
  void TearDown() override {
    player_close(&player_);
    audio_player_release();
    scene_.TearDown();
    FxFixture::TearDown();
  }
  void script_ending() override { player_close(&player_); }

  // The first steps of a script: the player's window gets the focus and becomes active.
  std::vector<Step> focus_player() {
    const Window xid = player_.window.platform.x_window;
    return {{[this, xid] {
               xtest_focus(observer_, xid);
               return true;
             }},
            {[this] { return (player_.window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }

  PlayerScene scene_;
  BackendScope backend_{audio_backend_alsa("null"), 0};
  PlayerWindow player_{};
};
