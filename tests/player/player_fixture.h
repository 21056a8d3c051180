// The player window's test world: a private X server with the fx module, the player's sound on
// ALSA's "null" device, the first-run options, and a scene of three levels (a background whose
// drawings hold five frames each and repeat in a cycle, a white bar over it, and a sound) that
// a derived fixture may replace, with reads of the colours the view shows. The player is closed
// when the test or its script ends.
#pragma once
#include <gtest/gtest.h>

#include "tests/compositor/fx_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "camera/column_layer.h"
#include "compositor/fx_module.h"
#include "files/graphics_options.h"
#include "foundation/class_registry.h"
#include "foundation/key_map.h"
#include "foundation/service_hooks.h"
#include "gui/engine_module.h"
#include "image/image_descriptor.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "player/drawing_step.h"
#include "player/playback.h"
#include "player/playback_counter.h"
#include "player/player_services.h"
#include "player/player_window.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_ops.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/sound/test_backend.h"

namespace player_test {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kFrames = 25;
constexpr uint32_t kPlayerOriginalBit = 0x100;  // "Original pictures" in the kept word

// Counts the frames the compositor hands to the player's output device, passing them on.
struct RenderCount {
  Status (*control)(void*, int32_t, int64_t);
  void* target;
  int count;
};
inline RenderCount g_renders{};
inline Status counted_control(void*, int32_t code, int64_t value) {
  if (code == kFbRender) ++g_renders.count;
  return g_renders.control(g_renders.target, code, value);
}

// The scene: the document model's own x-sheet, built with the compositor tests' helpers.
struct Scene : CompositorTest {
  void TestBody() override {}

  // Stores a raw picture as the item's picture data.
  ObjectId solid(const char* name, uint32_t colour) {
    constexpr int32_t W = 32, H = 24;
    ObjectId id = picture(name, W, H, 37449);
    store_picture_data(id, std::vector<uint32_t>(W * H, colour), W, H);
    return id;
  }
};

// The background's drawing at a frame: red and green holds of five frames, the pair repeated
// (a cycle), then blue.
inline uint32_t background_at(uint32_t frame) {
  const uint32_t run = frame / 5;
  return run == 4 ? kBlue : run % 2 == 0 ? kRed : kGreen;
}

class PlayerWindowTest : public FxFixture {
 protected:
  void SetUp() override {
    FxFixture::SetUp();
    kept_graphics_ = graphics_options();
    scene_.SetUp();
    scene_.format(320, 240, 37449, 6400);
    scene_build();
    scene_.entry(0);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);  // the audio module's own hold
    // Each test starts from the first-run options; a test's close stores its own.
    fx_settings()->player_options = kPlayerOptionsDefault;
    fx_settings()->player_render_mode = 0;
    fx_settings()->stereo_mode = 0;
    fx_settings()->player_split = 0;
  }
  // The levels of the scene's x-sheet.
  virtual void scene_build() {
    ObjectId red = scene_.solid("red", kRed), green = scene_.solid("greenish", kGreen),
             blue = scene_.solid("blue", kBlue);
    scene_.expose(0, {{5, red}, {5, green}, {5, red}, {5, green}, {5, blue}});
    std::vector<uint32_t> bar(32 * 24, kTransparentWord);
    for (int i = 0; i < 32 * 24; ++i)
      if (i % 32 < 4) bar[i] = 0xFFFFFFFF;
    ObjectId white = scene_.picture("white_bar_level", 32, 24, 37449);
    scene_.store_picture_data(white, bar, 32, 24);
    scene_.expose(1, {{kFrames, white}});
    ObjectId sound = scene_.sound("track", {sine(22050 * 2, 50, 8000)}, 22050);
    scene_.expose(2, {{kFrames, sound}});
  }
  void TearDown() override {
    player_close(&player_);
    audio_player_release();
    scene_.TearDown();
    graphics_options() = kept_graphics_;
    FxFixture::TearDown();
  }
  // The picture cache configured and "Original pictures" on for the next opening.
  void original_pictures_on() {
    graphics_options().cache_flags |= kCacheOn;
    fx_settings()->player_options |= kPlayerOriginalBit;
  }
  void script_ending() override { player_close(&player_); }

  Window player_xid() const { return player_.window.platform.x_window; }
  // The colour at the middle of the view, read back from the server.
  uint32_t view_colour() {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, player_xid(), player_.view_x + player_.view_width * 5 / 8,
                              player_.view_y + player_.view_height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return 0xFF000000 | p;
  }
  bool view_white_bar() {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, player_xid(), player_.view_x + 2,
                              player_.view_y + player_.view_height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return p == 0xFFFFFF;
  }
  void click_player(const GadgetRecord& g) { click_gadget(player_xid(), g); }
  // The first steps of a script: the player's window gets the focus and becomes active.
  std::vector<Step> focus_player() {
    return {{[this] {
               xtest_focus(observer_, player_xid());
               return true;
             }},
            {[this] { return (player_.window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  // The player opened on the scene's first frame with "Render before play", then the steps that
  // render the range ahead, play it and stop on the first frame, the cache kept.
  std::vector<Step> render_ahead_opened() {
    EXPECT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
    player_.options.render_ahead = true;
    player_options_changed(&player_, false);
    std::vector<Step> steps = focus_player();
    steps.push_back({[this] {
                       player_play(&player_, 0);
                       return true;
                     }});
    steps.push_back({[this] {
                       if (player_.rendering || !(player_.play.flags & kPlayPlaying)) return false;
                       player_request_stop(&player_);
                       playback_goto(&player_.play, 0);
                       return true;
                     }, 5});
    return steps;
  }
  // From now on g_renders counts the frames the player's output device is handed.
  void count_renders() {
    FramebufferDevice* out = player_.context.output;
    g_renders = {out->head.control, out->head.target, 0};
    out->head.control = counted_control;
  }
  void screenshot_player() {
    XSync(g_display.main.display, False);
    server_.screenshot(player_xid(), "player_window");
  }

  Scene scene_;
  BackendScope backend_{audio_backend_alsa("null"), 0};
  PlayerWindow player_{};
  GraphicsOptionBytes kept_graphics_{};
};

}  // namespace player_test
