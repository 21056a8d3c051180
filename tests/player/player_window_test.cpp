// The player window on a private X server with its sound on ALSA's "null" device: a scene of
// three levels (a background whose drawings hold five frames each and repeat in a cycle, a
// white bar over it, and a sound) is played, stepped and scrubbed through XTest input in the
// engine's own loop; the frames shown follow the sound the device played, held drawings and the
// cycle show the right pictures, the slider shows the frame under the pointer, and closing the
// window stops the sound.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/player/player_fixture.h"

#include "foundation/class_registry.h"
#include "image/run_coded_image.h"
#include "player/frame_saver_info.h"

namespace {

using namespace player_test;

TEST_F(PlayerWindowTest, PlaysWithTheSoundStepsScrubsAndStopsTheSoundOnClose) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  ASSERT_TRUE(player_.sound_wanted) << "ALSA's null device did not open or the scene has no sound";
  EXPECT_EQ(player_.play.end, kFrames);
  EXPECT_EQ(player_.shown_frame, 0u);

  struct Sample {
    uint32_t frame;
    int64_t heard;
    uint32_t colour;
    double due;  // frames of real time since the play was asked for
  };
  std::vector<Sample> samples;
  std::chrono::steady_clock::time_point play_asked;
  std::vector<uint32_t> stepped;
  uint32_t scrub_want = 0;
  bool close_sent = false;
  int waited = 0;
  std::vector<Step> steps = {
      {[&] {
         xtest_focus(observer_, player_xid());
         return true;
       }},
      {[&] { return (player_.window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] {
         EXPECT_EQ(view_colour(), kRed) << "frame 0 shows the red drawing";
         EXPECT_TRUE(view_white_bar()) << "the second level lies over the first";
         click_player(player_.transport[kPlayerStepForward - kPlayerStepBack].gadget);
         return true;
       }, 30},
      {[&] {
         stepped.push_back(player_.shown_frame);
         click_player(player_.transport[0].gadget);  // step back
         return true;
       }, 30},
      {[&] {
         stepped.push_back(player_.shown_frame);
         click_player(player_.transport[0].gadget);  // back again: wraps to the last frame
         return true;
       }, 30},
      {[&] {
         stepped.push_back(player_.shown_frame);
         EXPECT_EQ(view_colour(), kBlue);
         play_asked = std::chrono::steady_clock::now();
         click_player(player_.transport[kPlayerPlay - kPlayerStepBack].gadget);
         return true;
       }, 5},
      // Sample while playing until the playback stops at the end.
      {[&] {
         if (player_.play.flags & kPlayPlaying) {
           const int64_t heard = player_sound_clock(&player_);
           const std::chrono::duration<double> since = std::chrono::steady_clock::now() - play_asked;
           const uint32_t frame = player_.play.current;
           samples.push_back({frame, heard, view_colour(), since.count() * 25});
           return false;
         }
         return true;
       }, 10},
      {[&] {
         EXPECT_EQ(player_.shown_frame, kFrames - 1) << "stopped on the last frame";
         EXPECT_EQ(player_.sound.link, nullptr) << "the sound stops with the playback";
         EXPECT_EQ(playback_busy(0), STATUS_OK);
         // Scrub: press on the slider's knob and drag it to a third of the track.
         ScrollerGadget& s = player_.position;
         const GadgetRecord& g = s.gadget;
         const int32_t y = (g.box.rect.y1 + g.box.rect.y2) / 2;
         const int32_t knob = s.knob_start + s.knob_length / 2;
         xtest_move_to(observer_, player_xid(), knob, y);
         button(true);
         return true;
       }, 10},
      {[&] {
         ScrollerGadget& s = player_.position;
         const GadgetRecord& g = s.gadget;
         const int32_t y = (g.box.rect.y1 + g.box.rect.y2) / 2;
         const int32_t x = s.track_start + (s.track_end - s.track_start) / 3;
         xtest_move_to(observer_, player_xid(), x, y);
         return true;
       }, 30},
      {[&] {
         button(false);
         return true;
       }, 30},
      {[&] {
         scrub_want = player_.position_value.position;
         EXPECT_GT(scrub_want, 3u);
         EXPECT_LT(scrub_want, 14u);
         EXPECT_EQ(player_.shown_frame, scrub_want) << "the frame under the pointer is shown";
         EXPECT_EQ(view_colour(), background_at(scrub_want));
         screenshot_player();
         // Play again with cycling and close the window while the sound runs.
         click_player(player_.cycle_box.gadget);
         return true;
       }, 20},
      {[&] {
         EXPECT_TRUE(player_.play.flags & kPlayCycle);
         click_player(player_.transport[kPlayerPlay - kPlayerStepBack].gadget);
         return true;
       }, 20},
      {[&] {
         if (player_sound_clock(&player_) < int64_t(kFrames + 2) && ++waited < 4000) return false;
         EXPECT_GE(player_sound_clock(&player_), int64_t(kFrames + 2)) << "the sound runs on";
         EXPECT_TRUE(player_.play.flags & kPlayPlaying) << "cycling plays on past the end";
         EXPECT_NE(player_.sound.link, nullptr);
         // The window's close request, as its close message arrives from the engine.
         MessageRecord m{};
         m.target = &player_.window;
         m.code = MSG_CLOSE_REQUEST;
         player_handler(&m);
         close_sent = true;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps, 40000));

  EXPECT_EQ(stepped, (std::vector<uint32_t>{1, 0, kFrames - 1}));
  ASSERT_GT(samples.size(), 20u);
  uint32_t previous = 0;
  int64_t heard_before = 0;
  int together = 0;
  for (const Sample& s : samples) {
    EXPECT_GE(s.frame, previous) << "frames only advance";
    previous = s.frame;
    // The device is handed sound ahead of time; only what it has played out counts as heard.
    EXPECT_LE(double(s.heard), s.due) << "the sound clock never runs ahead of the time played";
    EXPECT_GE(s.heard, heard_before) << "the sound clock never goes back";
    heard_before = s.heard;
    EXPECT_LE(int64_t(s.frame), s.heard + 1) << "the picture never runs ahead of the sound";
    if (std::abs(int64_t(s.frame) - s.heard) <= 2) ++together;
  }
  // A loaded machine may hold a composition up now and then; the picture then catches up by
  // dropping pictures, so nearly every sample finds picture and sound within two frames.
  EXPECT_GE(together * 10, int(samples.size()) * 9) << together << " of " << samples.size();
  // Every sample's picture is the background of its frame: holds and the repeated pair.
  int checked = 0;
  for (const Sample& s : samples) {
    if (s.frame == 0) continue;  // the playback may have moved on between the read and the grab
    if (s.colour == background_at(s.frame) || s.colour == background_at(s.frame + 1) ||
        s.colour == background_at(s.frame - 1))
      ++checked;
    else
      ADD_FAILURE() << "frame " << s.frame << " shows " << std::hex << s.colour;
  }
  EXPECT_GT(checked, 10);
  EXPECT_TRUE(close_sent);
  EXPECT_FALSE(player_.open);
  EXPECT_EQ(player_.sound.link, nullptr) << "closing the window stopped the sound";
  EXPECT_EQ(audio_player_get()->sources, nullptr);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

}  // namespace

namespace {

// What a stand-in frame saver class saw: whether it was asked, and the frame rendered into it.
struct SavedFrame {
  int asked = 0;
  int32_t width = 0, height = 0;
  uint32_t colour = 0;
  bool closed = false;
};
SavedFrame g_saved;
int32_t g_saver_answer = 0;

Status saver_control(void* target, int32_t code, int64_t) {
  auto* device = static_cast<FramebufferDevice*>(target);
  if (code == kFbClose) g_saved.closed = true;
  if (code != kFbRender || !device->head.picture.words) return STATUS_OK;
  g_saved.width = device->head.width;
  g_saved.height = device->head.height;
  std::vector<uint32_t> pixels(device->head.picture.words,
                               device->head.picture.words + size_t(device->head.width) * size_t(device->head.height));
  if (device->head.picture.form & kPictureRunCoded) expand_runs(pixels.data(), device->head.width, device->head.height);
  g_saved.colour = pixels[size_t(device->head.height / 2) * size_t(device->head.width) + size_t(device->head.width * 5 / 8)];
  return STATUS_OK;
}

Status saver_open(FramebufferDevice* device, const FbDeviceInfo*, int32_t) {
  device->head.target = device;
  device->head.width = 40;
  device->head.height = 30;
  device->flags |= kFbFixedSize;
  device->head.control = saver_control;
  return STATUS_OK;
}

Status saver_ask(FrameSaverAnswer answer, void* data, WindowRecord*, int32_t) {
  ++g_saved.asked;
  answer(data, g_saver_answer);
  return STATUS_OK;
}

// "To file" asks the saver class for the file and renders the frame on screen into its device
// at the device's size when the user confirmed; a cancelled question writes nothing.
TEST_F(PlayerWindowTest, ToFileRendersTheFrameOnScreenIntoTheSaver) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  static const FrameSaverInfo kSaver = {{saver_open, "Saver"}, saver_ask};
  ClassRecord record{};
  record.tag = make_tag("SVFB");
  record.base = make_tag("HWFB");
  record.descriptor = &kSaver;
  ASSERT_EQ(class_register(nullptr, &record), STATUS_OK);
  view_goto_frame(&player_, 6);
  for (int32_t answer : {10, 0}) {
    g_saved = SavedFrame{};
    g_saver_answer = answer;
    EXPECT_EQ(player_write_file(&player_), STATUS_OK);
    EXPECT_EQ(g_saved.asked, 1);
    EXPECT_EQ(g_saved.width, answer ? 0 : 40) << answer;
    EXPECT_EQ(g_saved.height, answer ? 0 : 30) << answer;
    EXPECT_EQ(g_saved.colour, answer ? 0u : kGreen) << answer;
    EXPECT_EQ(g_saved.closed, answer == 0) << answer;
  }
  // The view shows its frame again.
  EXPECT_EQ(view_colour(), kGreen);
  class_unregister(&record);
  player_stop(&player_);
}

// With the saver class registered the window has its "To file" choice: its face writes the
// frame on screen in normal quality, its "Final quality" entry in final quality;
// without the class there is no such gadget.
TEST_F(PlayerWindowTest, TheToFileChoiceWritesTheFrameOnScreen) {
  static const FrameSaverInfo kSaver = {{saver_open, "Saver"}, saver_ask};
  ClassRecord record{};
  record.tag = make_tag("SVFB");
  record.base = make_tag("HWFB");
  record.descriptor = &kSaver;
  ASSERT_EQ(class_register(nullptr, &record), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  ASSERT_TRUE(player_.file_present);
  g_saved = SavedFrame{};
  g_saver_answer = 0;
  SavedFrame face, final;
  bool face_final = true, menu_final = false;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     click_gadget(player_xid(), player_.file_choice.gadget);
                     return true;
                   }});
  steps.push_back({[&] {
                     if (!g_saved.asked) return false;
                     face = g_saved;
                     face_final = player_.write_final;
                     g_saved = SavedFrame{};
                     return true;
                   }});
  for (Step& s : choice_menu_choose([&] { return player_xid(); }, [&] { return &player_.file_choice; }, 1))
    steps.push_back(s);
  steps.push_back({[&] {
                     final = g_saved;
                     menu_final = player_.write_final;
                     return true;
                   }, 20});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(face.asked, 1);
  EXPECT_TRUE(face.closed);
  EXPECT_EQ(face.colour, kGreen);
  EXPECT_FALSE(face_final);
  EXPECT_EQ(final.asked, 1);
  EXPECT_TRUE(menu_final);
  player_stop(&player_);
  class_unregister(&record);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  EXPECT_FALSE(player_.file_present);
  player_stop(&player_);
}

TEST_F(PlayerWindowTest, OwnerServicesClampMoveAndKeepTheCache) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  EXPECT_EQ(player_.play.current, 3u);
  view_goto_frame(&player_, 99);
  EXPECT_EQ(player_.play.current, kFrames - 1) << "past the end: the last frame";
  EXPECT_EQ(view_colour(), kBlue);
  view_goto_frame(&player_, 6);
  EXPECT_EQ(view_colour(), kGreen);

  player_play(&player_, 0);
  ASSERT_TRUE(player_.play.flags & kPlayPlaying);
  view_goto_frame(&player_, 12);
  EXPECT_NE(player_.play.current, 12u) << "nothing while playing";
  EXPECT_EQ(player_write_file(&player_), STATUS_FAILED) << "not while playing";
  EXPECT_EQ(player_print_start(&player_, false), STATUS_FAILED) << "not while playing";
  player_request_stop(&player_);
  EXPECT_EQ(playback_busy(0), STATUS_OK);

  // Unchanged values keep the cache; a new range clamps the frame on screen into it.
  const uint32_t words[4] = {0, 0, 0, 0};
  ASSERT_EQ(frame_cache_add(&player_.cache, 0, 1, 2, 2, words, 4), STATUS_OK);
  player_range_set(&player_, 0, 0);
  EXPECT_EQ(player_.cache.count, 1u);
  view_goto_frame(&player_, 20);
  player_range_set(&player_, 5, 5);
  EXPECT_EQ(player_.cache.count, 0u);
  EXPECT_EQ(player_.play.end, 10u);
  EXPECT_EQ(player_.play.current, 9u);
  EXPECT_EQ(view_colour(), kGreen);

  // Without an 'SVFB' device class nothing is written.
  EXPECT_EQ(player_write_file(&player_), STATUS_FAILED);
  player_stop(&player_);
  EXPECT_FALSE(player_.open);
  EXPECT_EQ(audio_player_get()->sources, nullptr);
}

}  // namespace

namespace {

// Keys of the player's key context, the "Settings..." button and the "Playback settings"
// window, driven through the engine's loop; the options reach the compositor, are stored when
// the player closes and come back at the next open.
TEST_F(PlayerWindowTest, KeysAndPlaybackSettingsChangeTheOptionsAndTheyAreKept) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  fx_settings()->player_options = kPlayerOptionsDefault;
  fx_settings()->player_panel_width = -1;
  open_window("keeps the loop running", 900, 700, 40, 40);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  EXPECT_FALSE(player_.options.checkered);
  EXPECT_EQ(player_.context.flags & kContextChecker, 0u);
  PlayerSettingsWindow& settings = player_.settings;
  Window settings_xid = 0;
  std::vector<uint32_t> frames;
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         key(XK_Right);
         return true;
       }, 20},
      {[&] {
         frames.push_back(player_.shown_frame);
         key(XK_Left);
         return true;
       }, 20},
      {[&] {
         frames.push_back(player_.shown_frame);
         key(XK_Left);
         return true;
       }, 20},
      {[&] {
         frames.push_back(player_.shown_frame);
         click_player(player_.settings_button.gadget);
         return true;
       }, 20},
      {[&] {
         if (!settings.open) return false;
         settings_xid = settings.window.platform.x_window;
         xtest_focus(observer_, settings_xid);
         return true;
       }},
      {[&] { return (settings.window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] {
         click_gadget(settings_xid, settings.boxes[kBoxCheckered].gadget);
         return true;
       }, 20},
      {[&] {
         EXPECT_TRUE(player_.options.checkered);
         EXPECT_NE(player_.context.flags & kContextChecker, 0u) << "the compositor shows it";
         EXPECT_FALSE(settings.choices[kChoiceCounterMode].gadget.flags & GADGET_ACTIVE)
             << "the counter mode waits for the counter";
         click_gadget(settings_xid, settings.boxes[kBoxCounter].gadget);
         return true;
       }, 20},
      {[&] {
         EXPECT_TRUE(player_.options.counter);
         EXPECT_TRUE(settings.choices[kChoiceCounterMode].gadget.flags & GADGET_ACTIVE);
         click_gadget(settings_xid, settings.boxes[kBoxSublayer1 + 2].gadget);
         return true;
       }, 20},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  steps.push_back({[&] {
                     EXPECT_EQ(player_.context.sublayer_mask, 0xFB) << "the third sublayer is off";
                     XSync(g_display.main.display, False);
                     server_.screenshot(settings_xid, "player_settings");
                     click_gadget(settings_xid, settings.close.gadget);
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     if (settings.open) return false;
                     xtest_focus(observer_, player_xid());
                     return true;
                   }});
  steps.push_back({[&] { return (player_.window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // Escape means "close" here; it acts on the release.
  steps.push_back({[&] {
                     key(XK_Escape);
                     return true;
                   }, 20});
  bool closed_by_key = false;
  steps.push_back({[&] {
                     closed_by_key = !player_.open;
                     return closed_by_key;
                   }});
  EXPECT_TRUE(run_steps(steps, 20000));
  EXPECT_TRUE(closed_by_key);
  EXPECT_EQ(frames, (std::vector<uint32_t>{4, 3, 2}));
  EXPECT_FALSE(player_.open) << "Escape closed the player";
  EXPECT_FALSE(settings.open);

  const uint32_t kept = fx_settings()->player_options;
  EXPECT_NE(kept & 0x80, 0u) << "checkered background kept";
  EXPECT_NE(kept & 0x20, 0u) << "frame counter kept";
  EXPECT_EQ((kept >> 11) & 0xFF, 0xFBu) << "sublayers kept";
  EXPECT_GT(fx_settings()->player_panel_width, 0) << "the settings window's size kept";

  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  EXPECT_TRUE(player_.options.checkered);
  EXPECT_NE(player_.context.flags & kContextChecker, 0u);
  EXPECT_EQ(player_.context.sublayer_mask, 0xFB);
  player_close(&player_);
}

}  // namespace

namespace {

// A playlist of two parts of the scene's x-sheet replaces the player's entries: the range, the
// title and the pictures follow; without a list only the range is computed again.
TEST_F(PlayerWindowTest, NewEntriesBringTheirRangeTitleAndPictures) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  EXPECT_EQ(std::string(player_.title).find("playlist"), std::string::npos) << player_.title;
  CompositorEntry parts[2];
  for (CompositorEntry& e : parts) {
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    compositor_entry_init(&e);
    e.xsheet = scene_.xsheet;
  }
  parts[0].next = &parts[1];
  parts[0].length = 10;                        // x-sheet frames 0-9
  parts[1].start = 10, parts[1].in_point = 20;  // then 20-24, the blue drawing
  parts[1].length = 5;
  player_entries_set(&player_, parts);
  EXPECT_EQ(player_.play.end, 15u);
  EXPECT_NE(std::string(player_.title).find("playlist"), std::string::npos) << player_.title;
  view_goto_frame(&player_, 12);
  EXPECT_EQ(view_colour(), kBlue) << "frame 12 of the playlist is x-sheet frame 22";
  view_goto_frame(&player_, 6);
  EXPECT_EQ(view_colour(), kGreen);

  // The playlist is cut short: computed again without a new list.
  parts[1].length = 2;
  player_entries_set(&player_, nullptr);
  EXPECT_EQ(player_.play.end, 12u);

  player_entries_set(&player_, scene_.list());
  EXPECT_EQ(player_.play.end, kFrames);
  EXPECT_EQ(std::string(player_.title).find("playlist"), std::string::npos) << player_.title;
  view_goto_frame(&player_, 12);
  EXPECT_EQ(view_colour(), kRed);
  player_close(&player_);
}

// New entries are a new showing: their levels lose the player's marks before they are first
// built, so a level hidden in the former showing is seen again.
TEST_F(PlayerWindowTest, NewEntriesLoseThePlayersMarks) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  ColumnEntry* bar = scene_.level(1);
  bar->flags |= kLevelPlayerHidden | kLevelPlayerOriginal;
  CompositorEntry part;
  std::memset(static_cast<void*>(&part), 0, sizeof part);
  compositor_entry_init(&part);
  part.xsheet = scene_.xsheet;
  player_entries_set(&player_, &part);
  EXPECT_EQ(bar->flags & (kLevelPlayerHidden | kLevelPlayerOriginal), 0u);
  view_goto_frame(&player_, 3);
  EXPECT_TRUE(view_white_bar()) << "the level hidden before is shown";
  player_close(&player_);
}

}  // namespace

namespace {

// The speed slider dragged to its slow end sets the slowest speed, its text beside it shows the
// rate with three decimals; the fastest speed shows 97.657 frames a second, not 97.66.
TEST_F(PlayerWindowTest, TheSpeedSliderSetsTheRateAndItsText) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  EXPECT_STREQ(player_.speed_text, "25 frames/sec (100%)");
  EXPECT_EQ(player_.speed_value.position, kSpeedNormal);
  ScrollerGadget& s = player_.speed;
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         const int32_t y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
         xtest_move_to(observer_, player_xid(), s.knob_start + s.knob_length / 2, y);
         button(true);
         return true;
       }, 10},
      {[&] {
         const int32_t y = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
         xtest_move_to(observer_, player_xid(), s.track_start - 30, y);
         return true;
       }, 20},
      {[&] {
         button(false);
         return true;
       }, 20},
      {[&] {
         EXPECT_EQ(player_.play.speed, 0u);
         EXPECT_EQ(player_.play.effective_rate, 175u);
         EXPECT_STREQ(player_.speed_text, "0.684 frames/sec (2%)");
         player_speed_changed(&player_, kSpeedMax);
         EXPECT_EQ(player_.speed_value.position, kSpeedMax);
         EXPECT_STREQ(player_.speed_text, "97.657 frames/sec (390%)");
         return true;
       }},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_TRUE(run_steps(steps, 5000));
}

}  // namespace

namespace {

// "Final quality": "This frame" composes the frame on screen once through the 16-bit renderer,
// "Play" renders the range ahead through it and plays; afterwards the normal renderer is back.
TEST_F(PlayerWindowTest, FinalQualityFrameAndPlayLeaveTheNormalRendererInPlace) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  uint64_t shown_before = 0;
  const Window xid = player_xid();
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     shown_before = player_.play.shown;
                     return true;
                   }});
  for (const Step& s : choice_menu_choose([&] { return xid; }, [&] { return &player_.final_quality; }, 0))
    steps.push_back(s);
  // The click on the entry is served some passes later: the list closes then.
  steps.push_back({[&] { return !(player_.final_quality.button_flags & BUTTON_POPUP_OPEN); }, 20});
  steps.push_back({[&] {
                     EXPECT_EQ(player_.play.shown, shown_before + 1) << "the frame composed again";
                     EXPECT_EQ(player_.play.current, 6u);
                     EXPECT_EQ(view_colour(), kGreen);
                     EXPECT_EQ(player_.context.flags & kContextRenderer16, 0u);
                     EXPECT_EQ(player_.final_value.choice, 0u) << "the face names the choice again";
                     EXPECT_FALSE(player_.play.flags & kPlayPlaying);
                     EXPECT_TRUE(player_action(&player_, 0x20011, false));  // "pl_render_continue"
                     return true;
                   }});
  steps.push_back({[&] { return player_.rendering || (player_.play.flags & kPlayPlaying); }});
  steps.push_back({[&] {
                     if (player_.rendering || (player_.play.flags & kPlayPlaying)) return false;
                     EXPECT_TRUE(player_.options.render_ahead) << "final quality plays from the cache";
                     EXPECT_GT(player_.cache.count, 0u);
                     EXPECT_EQ(player_.play.current, kFrames - 1);
                     EXPECT_EQ(player_.context.flags & kContextRenderer16, 0u)
                         << "the normal renderer is back";
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 40000));
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

}  // namespace

namespace {

// A language change leaves full screen, releases the gadgets and builds them again: the frame,
// speed and options stay, and nothing is stored until the player really closes.
TEST_F(PlayerWindowTest, ARebuildKeepsTheStateAndStoresNothing) {
  fx_settings()->player_options = kPlayerOptionsDefault;
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 7, 0, 0), STATUS_OK);
  player_speed_changed(&player_, 200);
  ASSERT_TRUE(player_action(&player_, 0x20013, false));  // "pl_cycle"
  EXPECT_TRUE(player_.options.cycle);
  EXPECT_EQ(player_.cycle_value.choice, 1u);
  ASSERT_EQ(player_settings_open(&player_), STATUS_OK);
  ASSERT_TRUE(player_fullscreen_enter(&player_));
  engine_rebuild(0);
  EXPECT_FALSE(player_.full_screen) << "a rebuild leaves full screen";
  EXPECT_TRUE(player_.built);
  EXPECT_TRUE(player_.settings.built);
  EXPECT_EQ(fx_settings()->player_options, kPlayerOptionsDefault) << "nothing stored";
  EXPECT_EQ(player_.play.current, 7u);
  EXPECT_EQ(player_.play.speed, 200u);
  EXPECT_EQ(player_.speed_value.position, 200u);
  EXPECT_EQ(player_.cycle_value.choice, 1u);
  EXPECT_EQ(player_.window.gadgets != nullptr, true);
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     EXPECT_EQ(view_colour(), kGreen) << "frame 7 shown again";
                     return true;
                   }, 20});
  EXPECT_TRUE(run_steps(steps, 3000));
  EXPECT_FALSE(player_.open) << "the script's end closed the player";
  EXPECT_NE(fx_settings()->player_options & 0x10, 0u) << "the close stores the cycle";
}

}  // namespace

namespace {

// Each of the settings window's four choices, under the default key map, takes the entry the
// pointer chooses from its list, and the compositor follows.
TEST_F(PlayerWindowTest, SettingsChoicesTakeTheEntryChosenFromTheirList) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  fx_settings()->player_options = kPlayerOptionsDefault | 0x20;  // the frame counter on
  fx_settings()->player_panel_width = -1;
  open_window("keeps the loop running", 900, 700, 40, 40);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ASSERT_EQ(player_settings_open(&player_), STATUS_OK);
  PlayerSettingsWindow& settings = player_.settings;
  const Window settings_xid = settings.window.platform.x_window;
  struct Case {
    SettingsChoice choice;
    int entry;
    std::function<bool()> follows;
  };
  const std::vector<Case> cases = {
      {kChoiceCounterMode, 2,
       [&] { return (player_.context.flags2 & (kContext2InfoLayout | kContext2InfoRelative)) == 0x7000; }},
      {kChoiceView, 3, [&] { return (player_.context.flags2 & kContext2GreyChannel) >> 25 == 3; }},
      {kChoiceQuality, 2,
       [&] { return (player_.context.flags2 & (kContext2SuperWidth | kContext2SuperHeight)) == 0x600; }},
      {kChoiceStereo, 11, [&] { return player_.context.stereo_mode == 11; }},
  };
  std::vector<Step> steps = {{[&] {
                                xtest_focus(observer_, settings_xid);
                                return true;
                              }},
                             {[&] { return (settings.window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  for (const Case& c : cases) {
    for (const Step& s : popup_choose(settings_xid, settings.choices[c.choice], c.entry))
      steps.push_back(s);
    // The release reaches the window some passes later: the list closes when it is served.
    steps.push_back({[&] {
                       if (settings.choices[c.choice].button_flags & BUTTON_POPUP_OPEN) return false;
                       EXPECT_EQ(settings.choice_values[c.choice].choice, uint32_t(c.entry))
                           << "choice " << c.choice;
                       EXPECT_EQ(settings.choice_values[c.choice].value, kChoiceValueIds[c.choice])
                           << "the value word still names the gadget";
                       EXPECT_TRUE(c.follows()) << "choice " << c.choice;
                       return true;
                     }, 20});
  }
  EXPECT_TRUE(run_steps(steps, 6000));
  EXPECT_EQ(player_.stereo_mode, 11);
  EXPECT_EQ(player_.options.quality, 2);
  EXPECT_EQ(player_.options.counter_mode, 2);
  EXPECT_EQ(player_.view_channel, 3);
}

}  // namespace

namespace {

// What the owner's pick callback was told.
struct PickLog {
  PlayerPickCallback callback{record, nullptr};
  std::vector<std::string> items;
  std::vector<int32_t> modes;
  static void record(PlayerPickCallback* self, ObjectSlot* item, PlayerWindow*, int32_t, int32_t,
                     int32_t mode) {
    auto* log = reinterpret_cast<PickLog*>(self);
    log->items.push_back(item && item->node.name ? item->node.name : "");
    log->modes.push_back(mode);
  }
};

// The layer list holds the entry and its three layers; a press in the picture picks the layer
// that covers that point (the white bar at the left edge, the background in the middle), a click
// on a row selects it, the middle button on a row tells the owner, and without a callback
// nothing is told.
TEST_F(PlayerWindowTest, PicksALayerInThePictureOrByItsRowAndTellsTheOwner) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  PickLog log;
  player_.pick_callback = &log.callback;
  // The entry's row, then one for each of its layers in column order.
  uint32_t layers = 0;
  for (ColumnLayer* l = player_.context.entries->layers; l; l = l->next) ++layers;
  ASSERT_GE(layers, 3u);
  ASSERT_EQ(player_.row_count, 1 + layers);
  EXPECT_EQ(player_.rows[0].layer, nullptr);
  EXPECT_EQ(player_.rows[1].layer, player_.context.entries->layers);
  for (uint32_t i = 1; i <= layers; ++i) EXPECT_NE(player_.rows[i].layer, nullptr) << i;
  EXPECT_EQ(player_.row_texts[1 + layers], nullptr);

  // The middle of a list row, in the window.
  auto row_point = [&](uint32_t row, int* x, int* y) {
    const ListGadget& l = player_.layer_list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(row - l.top_row) * l.row_height + l.row_height / 2;
  };
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         xtest_move_to(observer_, player_xid(), player_.view_x + 2, player_.view_y + 100);
         button(true);
         button(false);
         return true;
       }, 30},
      {[&] {
         EXPECT_EQ(player_.composed_row, 2) << "the white bar lies over the background there";
         EXPECT_EQ(player_.list_value.choice, 2u);
         EXPECT_EQ(player_.layer_list.current_row, 2u);
         xtest_move_to(observer_, player_xid(), player_.view_x + 200, player_.view_y + 100);
         button(true);
         button(false);
         return true;
       }, 30},
      {[&] {
         EXPECT_EQ(player_.composed_row, 1) << "only the background covers the middle";
         EXPECT_EQ(player_.layer_list.current_row, 1u);
         EXPECT_EQ(view_colour(), kRed) << "the frame is shown again";
         int x, y;
         row_point(2, &x, &y);
         xtest_move_to(observer_, player_xid(), x, y);
         button(true);
         button(false);
         return true;
       }, 30},
      {[&] {
         EXPECT_EQ(player_.list_value.choice, 2u);
         EXPECT_EQ(player_.composed_row, 2);
         EXPECT_EQ(log.modes.size(), 2u) << "a plain click on a row tells nobody";
         int x, y;
         row_point(2, &x, &y);
         xtest_move_to(observer_, player_xid(), x, y);
         button(true, 2);
         button(false, 2);
         return true;
       }, 30},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  steps.push_back({[&] {
                     EXPECT_EQ(player_.list_value.choice, 2u);
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 4000));
  // Two picks in the picture and the middle button on the white bar's row.
  EXPECT_EQ(log.modes, (std::vector<int32_t>{1, 1, 1}));
  ASSERT_EQ(log.items.size(), 3u);
  EXPECT_EQ(log.items[0], "white_bar_level");
  EXPECT_EQ(log.items[1], "red") << "the background shows its red drawing at frame 3";
  EXPECT_EQ(log.items[2], "white_bar_level");
}

// The notice itself: nothing without a callback, a composed row, or a layer in the row.
TEST_F(PlayerWindowTest, PickNoticeNeedsACallbackAComposedRowAndALayer) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  PickLog log;
  player_pick_notify(&player_, 1, 1);
  EXPECT_TRUE(log.modes.empty());
  player_.pick_callback = &log.callback;
  player_.composed_row = -1;
  player_pick_notify(&player_, 1, 1);
  EXPECT_TRUE(log.modes.empty()) << "no composed row";
  player_pick_at(&player_, 200, 100);
  ASSERT_EQ(player_.composed_row, 1);
  player_pick_notify(&player_, 0, 0);
  player_pick_notify(&player_, 0, 99);
  EXPECT_EQ(log.modes, (std::vector<int32_t>{1})) << "the entry's row and a row past the end";
  player_pick_notify(&player_, 0, 2);
  EXPECT_EQ(log.modes, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(log.items.back(), "white_bar_level");
  player_.play.flags |= kPlayPlaying;
  player_pick_at(&player_, 2, 100);
  EXPECT_EQ(log.modes.size(), 2u) << "no pick while playing";
  player_.play.flags &= ~kPlayPlaying;
}

// The frame field shows the frame counted from 1 and goes to the typed frame after Return.
TEST_F(PlayerWindowTest, TheFrameFieldGoesToTheTypedFrame) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  EXPECT_EQ(player_.frame_value.magnitude, 4u);
  struct Case {
    std::vector<KeySym> keys;
    uint32_t frame;
  };
  const std::vector<Case> cases = {{{XK_1, XK_2}, 11}, {{XK_0}, 0}, {{XK_9, XK_9}, 24}};
  std::vector<Step> steps = focus_player();
  for (const Case& c : cases) {
    steps.push_back({[&] {
                       int x, y;
                       hit_centre(player_.frame_field.gadget, &x, &y);
                       xtest_move_to(observer_, player_xid(), x, y);
                       button(true);
                       button(false);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       key(XK_a, true);  // the whole number, replaced by what is typed
                       for (KeySym k : c.keys) key(k);
                       key(XK_Return);
                       return true;
                     }, 30});
    steps.push_back({[&] {
                       EXPECT_EQ(player_.play.current, c.frame);
                       EXPECT_EQ(player_.shown_frame, c.frame);
                       EXPECT_EQ(player_.frame_value.magnitude, c.frame + 1);
                       return true;
                     }});
  }
  EXPECT_TRUE(run_steps(steps, 4000));
}

// "Render before play" shows the gauge in the view's place while the range is composed ahead; a
// level change reported meanwhile ends the render ahead with its partial cache, and the frame
// is composed again from the rebuilt layers.
TEST_F(PlayerWindowTest, RenderAheadShowsItsGaugeAndALevelChangeEndsIt) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  player_.options.render_ahead = true;
  player_options_changed(&player_, false);
  bool gauge_seen = false, changed_sent = false;
  uint32_t value_seen = 0;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     player_play(&player_, 0);
                     EXPECT_TRUE(player_.rendering);
                     return true;
                   }});
  steps.push_back({[&] {
                     if (!player_.rendering) return false;
                     const Rect& g = player_.gauge.gadget.box.rect;
                     gauge_seen = g.x2 > g.x1 && g.x1 >= player_.view_x &&
                                  g.x2 <= player_.view_x + player_.view_width &&
                                  g.y1 >= player_.view_y &&
                                  g.y2 <= player_.view_y + player_.view_height;
                     if (player_.cache.count < 2) return false;
                     value_seen = player_.gauge_value.position;
                     // A level of the scene changes its opacity and reports it.
                     scene_.level(1)->settings[0] ^= 0x40;
                     level_notify_watchers(scene_.level(1));
                     changed_sent = true;
                     EXPECT_FALSE(player_.rendering) << "the render ahead ended at once";
                     EXPECT_EQ(player_.cache.count, 0u) << "the partial cache is gone";
                     return true;
                   }});
  steps.push_back({[&] { return !player_.contents_changed; }, 10});
  steps.push_back({[&] {
                     EXPECT_EQ(player_.gauge.gadget.box.rect.x2, player_.gauge.gadget.box.rect.x1)
                         << "the gauge left the view";
                     EXPECT_FALSE(player_.play.flags & kPlayPlaying);
                     EXPECT_GT(player_.row_count, 3u) << "the layers were built again";
                     if (player_.row_count < 2) return true;
                     EXPECT_EQ(player_.rows[1].layer, player_.context.entries->layers);
                     EXPECT_EQ(view_colour(), kRed) << "the frame was composed again";
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 6000));
  EXPECT_TRUE(gauge_seen) << "the gauge stood in the view's area";
  EXPECT_TRUE(changed_sent);
  EXPECT_GT(value_seen, 0u);
  EXPECT_LT(value_seen, 256u);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

// A single step plays the sound of the frames its picture holds and then unlinks it; playing
// afterwards takes the sound over from the step.
TEST_F(PlayerWindowTest, AStepPlaysTheSoundOfItsHoldThenStops) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  ASSERT_TRUE(player_.sound_wanted);
  bool linked = false;
  uint32_t end = 0;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     key(XK_Right);
                     return true;
                   }});
  steps.push_back({[&] {
                     if (player_.shown_frame != 1) return false;
                     linked = player_.sound.link != nullptr;
                     end = player_.context.sound.end_frame;
                     EXPECT_TRUE(player_.play.flags & kPlayScrub);
                     return true;
                   }});
  steps.push_back({[&] { return player_.sound.link == nullptr; }});
  steps.push_back({[&] {
                     EXPECT_GE(player_.context.sound.sound_frame, end) << "produced up to the hold's end";
                     EXPECT_FALSE(player_.play.flags & kPlayScrub);
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 20000));
  EXPECT_TRUE(linked) << "the step's sound was heard";
  EXPECT_EQ(end, 5u) << "frame 1 holds the red drawing up to frame 5";
}

}  // namespace

namespace {

// Without a kept size the settings window is measured from its texts and holds every gadget;
// a kept size (limited to half the screen's width) is taken as it is.
TEST_F(PlayerWindowTest, TheSettingsWindowOpensMeasuredOrAtItsKeptSize) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  PlayerSettingsWindow& s = player_.settings;
  struct Case {
    int32_t kept_width, kept_height, width, height;
  };
  const std::vector<Case> cases = {{-1, 0, 0, 0}, {500, 480, 500, 480}, {2000, 300, 640, 300}};
  for (const Case& c : cases) {
    fx_settings()->player_panel_width = c.kept_width;
    fx_settings()->player_panel_height = c.kept_height;
    fx_settings()->player_panel_x = 0;
    fx_settings()->player_panel_y = 0;
    ASSERT_EQ(player_settings_open(&player_), STATUS_OK);
    if (c.width) {
      EXPECT_EQ(s.window.width, c.width) << c.kept_width;
      EXPECT_EQ(s.window.height, c.height) << c.kept_width;
    } else {
      EXPECT_LE(s.window.width, 640) << "at most half the screen";
      for (GadgetRecord* g = s.window.gadgets; g; g = g->next) {
        EXPECT_GE(g->box.rect.x1, 0);
        EXPECT_LE(g->box.rect.x2, s.window.width) << "a gadget stands out at the right";
        EXPECT_LE(g->box.rect.y2, s.window.height) << "a gadget stands out below";
      }
      // Every option, the choices and Close stand apart.
      EXPECT_LE(s.choices[kChoiceStereo].gadget.box.rect.y2, s.close.gadget.box.rect.y1);
    }
    player_window_release(&player_, false);
  }
}

}  // namespace

namespace {

// "Full screen" puts the frame into the display's output window over the whole screen, composed
// at its size; a key leaves it, the picture is back in the view at the view's size, and the
// output window is gone. "close" in full screen only leaves it.
TEST_F(PlayerWindowTest, FullScreenShowsTheFrameOverTheScreenAndAKeyLeavesIt) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  const int32_t view_width = player_.context.output->head.width;
  // The colour in the middle of the screen, read from the root window.
  auto screen_colour = [&] {
    XSync(g_display.main.display, False);
    const int screen = DefaultScreen(observer_);
    XImage* image = XGetImage(observer_, RootWindow(observer_, screen), 640, 512, 1, 1, AllPlanes,
                              ZPixmap);
    if (!image) return 0u;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return 0xFF000000u | p;
  };
  const uint32_t before = screen_colour();
  EXPECT_NE(before, kGreen) << "the player does not cover the middle of the screen";
  uint32_t full = 0, left = 0;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     click_player(player_.full_box.gadget);
                     return true;
                   }, 30});
  steps.push_back({[&] {
                     EXPECT_TRUE(player_.full_screen);
                     EXPECT_GT(player_.context.output->head.width, view_width)
                         << "composed at the output window's size";
                     full = screen_colour();
                     xtest_focus(observer_, player_xid());
                     key(XK_space);
                     return true;
                   }, 30});
  steps.push_back({[&] {
                     EXPECT_FALSE(player_.full_screen) << "a key left full screen";
                     EXPECT_EQ(player_.full_value.choice, 0u);
                     EXPECT_EQ(player_.context.output->head.width, view_width);
                     left = screen_colour();
                     EXPECT_EQ(view_colour(), kGreen) << "the view shows the frame again";
                     EXPECT_TRUE(player_action(&player_, 0x20014, false));  // "pl_launch_fullscr"
                     EXPECT_TRUE(player_.full_screen);
                     EXPECT_TRUE(player_action(&player_, 0x40A, false));  // "close"
                     EXPECT_FALSE(player_.full_screen) << "close leaves full screen first";
                     EXPECT_TRUE(player_.open);
                     return true;
                   }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(full, kGreen) << "frame 6 fills the screen";
  EXPECT_EQ(left, before) << "the output window is gone";
}

}  // namespace

namespace {

// A window resized through the server lays the player out again: the layer list keeps the left
// side at the whole height, the controls flow in rows under the view right of the list (the
// lowest-ranked rows left out when the height is short), and the view takes the rest, the frame
// composed again at the largest 4:3 size that fits it.
TEST_F(PlayerWindowTest, AResizedWindowFlowsTheControlsAndGivesTheViewTheRest) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  struct Size {
    int32_t width, height;
    bool all_rows;  // every row fits under the view
  };
  const Size sizes[] = {{700, 640, true}, {494, 700, true}, {900, 400, true}, {494, 170, false}};
  auto inside = [](const Rect& r, const Rect& in) {
    return r.x1 >= in.x1 && r.y1 >= in.y1 && r.x2 <= in.x2 && r.y2 <= in.y2;
  };
  std::vector<Step> steps = focus_player();
  for (const Size& size : sizes) {
    steps.push_back({[&, size] {
                       XResizeWindow(observer_, player_xid(), unsigned(size.width),
                                     unsigned(size.height));
                       XFlush(observer_);
                       return true;
                     }});
    steps.push_back({[&, size] {
                       return player_.window.width == size.width &&
                              player_.window.height == size.height;
                     }, 30});
    steps.push_back({[&, size] {
                       SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
                       const Rect& list = player_.layer_list.gadget.box.rect;
                       const int32_t bottom = player_.thumbs_present
                                                  ? player_.thumb_buttons[0].gadget.box.rect.y2
                                                  : list.y2;
                       EXPECT_EQ(list.x1, 8);
                       EXPECT_EQ(bottom, size.height - 8) << "the list takes the height";
                       const Rect& area = player_.view_area;
                       EXPECT_EQ(area.x1, list.x2 + 8);
                       EXPECT_EQ(area.x2, size.width - 8) << "the view takes the rest";
                       EXPECT_EQ(area.y1, 8);
                       EXPECT_GE(area.y2 - area.y1, 48);
                       // The picture: 4:3, as large as the area allows with a pixel to spare for
                       // the even placement on the screen, centred in it.
                       const int32_t aw = area.x2 - area.x1, ah = area.y2 - area.y1;
                       EXPECT_TRUE(player_.view_width == aw - 1 || player_.view_height == ah - 1);
                       EXPECT_LE(player_.view_width, aw);
                       EXPECT_LE(player_.view_height, ah);
                       EXPECT_NEAR(player_.view_width * 3, player_.view_height * 4, 4);
                       EXPECT_EQ(player_.context.output->head.width, player_.view_width)
                           << "the frames are composed at the view's size";
                       EXPECT_EQ(player_.screen_head.width, player_.view_width);
                       EXPECT_EQ(player_.screen_head.height, player_.view_height);
                       EXPECT_NEAR(player_.view_x - area.x1, area.x2 - player_.view_x - player_.view_width, 2);
                       EXPECT_EQ(view_colour(), kGreen);
                       EXPECT_TRUE(view_white_bar());
                       // The controls: under the view, right of the list, inside the window.
                       const Rect below{area.x1, area.y2, size.width - 8, size.height - 8};
                       for (GadgetRecord* g = player_.window.gadgets; g; g = g->next) {
                         if (!(g->flags & GADGET_ACTIVE) || g == &player_.layer_list.gadget ||
                             g->box.rect.x1 < list.x2 + 8 || g == &player_.gauge.gadget ||
                             g == &player_.rendering_label.gadget ||
                             g == &player_.remaining_label.gadget)
                           continue;
                         EXPECT_TRUE(inside(g->box.rect, below))
                             << g->box.rect.x1 << "," << g->box.rect.y1 << " " << g->box.rect.x2
                             << "," << g->box.rect.y2;
                       }
                       EXPECT_TRUE(player_.settings_button.gadget.flags & GADGET_ACTIVE)
                           << "the first row is always there";
                       EXPECT_TRUE(player_.close_button.gadget.flags & GADGET_ACTIVE);
                       const Rect& help = player_.help_button.gadget.box.rect;
                       const Rect& close = player_.close_button.gadget.box.rect;
                       if (help.y1 == close.y1) {
                         EXPECT_EQ(close.x2, size.width - 8) << "help and close at the right edge";
                         EXPECT_EQ(help.x2 + 8, close.x1);
                       }
                       const bool position = player_.position.gadget.flags & GADGET_ACTIVE;
                       EXPECT_EQ(position, size.all_rows) << "the position row ranks last";
                       if (size.all_rows) {
                         // Top to bottom: position, transport, boxes, the first row, speed.
                         EXPECT_LT(player_.position.gadget.box.rect.y2,
                                   player_.transport[0].gadget.box.rect.y1);
                         EXPECT_LT(player_.transport[0].gadget.box.rect.y2,
                                   player_.cycle_box.gadget.box.rect.y1);
                         EXPECT_LT(player_.cycle_box.gadget.box.rect.y2,
                                   player_.settings_button.gadget.box.rect.y1);
                         EXPECT_LT(close.y2, player_.speed.gadget.box.rect.y1);
                         EXPECT_EQ(player_.position.gadget.box.rect.y1, area.y2 + 8);
                       }
                       return true;
                     }});
  }
  steps.push_back({[&] {
                     screenshot_player();
                     return true;
                   }});
  EXPECT_TRUE(run_steps(steps, 8000));
}

}  // namespace

namespace {

uint32_t g_help_topic = 0;
Status help_recorded(uint32_t topic) {
  g_help_topic = topic;
  return STATUS_OK;
}

// The help button asks for the player's help topic; the close button closes the player.
TEST_F(PlayerWindowTest, HelpAndCloseButtons) {
  ServiceHooks saved = *service_hooks();
  service_hooks()->help_show = help_recorded;
  g_help_topic = 0;
  open_window("keeps the loop running", 900, 700, 40, 40);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     click_player(player_.help_button.gadget);
                     return true;
                   }, 20});
  steps.push_back({[&] {
                     EXPECT_EQ(g_help_topic, 0x10080002u);
                     EXPECT_TRUE(player_.open);
                     click_player(player_.close_button.gadget);
                     return true;
                   }, 20});
  bool closed = false;
  steps.push_back({[&] {
                     closed = !player_.open;
                     return closed;
                   }});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_TRUE(closed);
  *service_hooks() = saved;
}

// The layer list's right-click menu on the white bar's row, each entry chosen the way a user
// does (right press, move onto the entry, let go): "Level properties" tells the owner, "Hide" and
// "Unhide" set the level's marks and have the layers built again, and with "Original pictures"
// the resolution entry flips the level's own mark. The entries name the state they change.
TEST_F(PlayerWindowTest, TheLayerMenuTellsTheOwnerHidesAndSwitchesTheResolution) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  PickLog log;
  player_.pick_callback = &log.callback;
  player_.original_present = true;
  player_.options.original = true;
  constexpr uint32_t kRow = 2;
  ColumnEntry* level = player_.rows[kRow].layer->level;
  ASSERT_NE(level, nullptr);
  struct Case {
    int entry;
    std::vector<std::string> texts;  // the menu as it opened
    uint32_t marks;                  // the level's player marks after the choice
  };
  const uint32_t both = kLevelPlayerHidden | kLevelPlayerOriginal;
  const std::vector<Case> cases = {
      {0, {"Level properties", "Hide", "Cached resolution"}, 0},
      {1, {"Level properties", "Hide", "Cached resolution"}, kLevelPlayerHidden},
      {1, {"Level properties", "Unhide", "Cached resolution"}, kLevelPlayerOriginal},
      {2, {"Level properties", "Hide", "Original resolution"}, 0},
  };
  std::vector<std::vector<std::string>> shown;
  std::vector<uint32_t> marks;
  const int32_t composed = player_.composed_row;
  ASSERT_NE(composed, int32_t(kRow));
  std::function<void(int*, int*)> row_point = [&](int* x, int* y) {
    const ListGadget& l = player_.layer_list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(kRow - l.top_row) * l.row_height + l.row_height / 2;
  };
  std::vector<Step> steps = focus_player();
  for (const Case& c : cases) {
    // The layers built again after a change give the row its layer back.
    steps.push_back({[&] { return !player_.contents_changed && player_.rows[kRow].layer; }});
    std::vector<Step> more =
        context_menu_choose(player_xid(), row_point, player_.layer_menu.popup, c.entry);
    steps.insert(steps.end(), more.begin(), more.end());
    steps.push_back({[&] {
                       if (player_.contents_changed) return false;
                       const PlayerLayerMenu& menu = player_.layer_menu;
                       shown.emplace_back(menu.texts, menu.texts + menu.count);
                       marks.push_back(level->flags & both);
                       return true;
                     }, 10});
  }
  EXPECT_TRUE(run_steps(steps, 6000));
  ASSERT_EQ(shown.size(), cases.size());
  ASSERT_EQ(marks.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i], cases[i].texts);
    EXPECT_EQ(marks[i], cases[i].marks);
  }
  EXPECT_EQ(player_.composed_row, composed) << "a chosen entry leaves the frame's selection";
  EXPECT_EQ(log.modes, (std::vector<int32_t>{0})) << "only the properties entry tells the owner";
  ASSERT_EQ(log.items.size(), 1u);
  EXPECT_EQ(log.items[0], "white_bar_level");
  EXPECT_EQ(player_.list_value.choice, kRow);
}

// Nothing opens on an entry's row, and without a pick callback or the "Original pictures"
// option the menu holds only "Hide"; let go away from its entries it closes without a choice and
// the frame is shown again with the row as its selection.
TEST_F(PlayerWindowTest, TheLayerMenuOffersOnlyWhatTheRowAndTheOptionsAllow) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  player_.options.original = false;
  struct Case {
    uint32_t row;
    int entries;  // -1: no menu
  };
  const std::vector<Case> cases = {{0, -1}, {2, 1}};
  ColumnEntry* level = player_.rows[2].layer->level;
  std::vector<int> got;
  ButtonGadget& popup = player_.layer_menu.popup;
  std::vector<Step> steps = focus_player();
  for (const Case& c : cases) {
    std::vector<Step> more = {
        {[&] {
           const ListGadget& l = player_.layer_list;
           xtest_move_to(observer_, player_xid(), (l.view.x1 + l.view.x2) / 2,
                         l.view.y1 + int(c.row - l.top_row) * l.row_height + l.row_height / 2);
           button(true, 3);
           return true;
         }, 20},
        {[&] {
           got.push_back((popup.button_flags & BUTTON_POPUP_OPEN) ? player_.layer_menu.count : -1);
           // Let go away from every entry (in the window's top left margin): the menu closes
           // without a choice.
           xtest_move_to(observer_, player_xid(), 2, 2);
           return true;
         }, 10},
        {[&] {
           button(false, 3);
           return true;
         }, 20},
    };
    steps.insert(steps.end(), more.begin(), more.end());
  }
  steps.push_back({[&] { return !(popup.button_flags & BUTTON_POPUP_OPEN); }});
  EXPECT_TRUE(run_steps(steps, 4000));
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(got[i], cases[i].entries) << i;
  EXPECT_FALSE(popup.button_flags & BUTTON_POPUP_OPEN);
  EXPECT_EQ(level->flags & (kLevelPlayerHidden | kLevelPlayerOriginal), 0u);
  EXPECT_EQ(player_.composed_row, 2) << "closed without a choice, the frame shows the row";
}

}  // namespace

namespace {

// The frames the owner's frame-information callback heard of.
struct FrameLog {
  PlayerFrameCallback callback{record, nullptr};
  std::vector<int32_t> frames;
  static void record(PlayerFrameCallback* self, PlayerWindow*, int32_t frame) {
    reinterpret_cast<FrameLog*>(self)->frames.push_back(frame);
  }
};

// The background's runs begin at 0, 5, 10, 15 and 20; the white bar is one run over the range.
TEST_F(PlayerWindowTest, AStepByDrawingGoesToTheRunsOfThePickedLayer) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  ASSERT_GE(player_.row_count, 3u);
  const ColumnLayer* background = player_.rows[1].layer;
  const ColumnLayer* bar = player_.rows[2].layer;
  ASSERT_NE(background, nullptr);
  ASSERT_NE(bar, nullptr);
  struct Case {
    const ColumnLayer* layer;
    uint32_t first, end, from;
    int32_t direction;
    uint32_t want;
  };
  const Case cases[] = {
      {background, 0, 25, 0, +1, 5},   {background, 0, 25, 7, +1, 10},
      {background, 0, 25, 22, +1, 0},  // after the last run: the first frame
      {background, 0, 25, 7, -1, 0},   {background, 0, 25, 12, -1, 5},
      {background, 0, 25, 22, -1, 15},
      {background, 0, 25, 3, -1, 24},  // the run reaches back to frame 0: the last frame
      {background, 7, 17, 12, +1, 15}, {background, 7, 17, 15, +1, 7},  // next run past the end
      {background, 7, 17, 12, -1, 7},   // the previous run begins before the range
      {background, 7, 17, 8, -1, 16},   // the run reaches back before the range
      {bar, 0, 25, 3, +1, 0},          {bar, 0, 25, 3, -1, 24},
  };
  for (const Case& c : cases)
    EXPECT_EQ(drawing_step_frame(c.layer, c.from, c.direction, c.first, c.end), c.want)
        << c.from << " dir " << c.direction << " range " << c.first << "-" << c.end;
  // An entry that starts 3 frames into its x-sheet: the runs begin at output frames 2, 7, ...
  CompositorEntry* entry = background->entry;
  entry->in_point = 3;
  EXPECT_EQ(drawing_step_frame(background, 0, +1, 0, 22), 2u);
  EXPECT_EQ(drawing_step_frame(background, 9, -1, 0, 22), 2u);
  entry->in_point = 0;
  EXPECT_EQ(drawing_step_frame(nullptr, 6, +1, 0, 25), 6u) << "no layer: nothing moves";
}

// Through the keys: without a picked layer "pl_next" steps one frame; with the background picked
// it goes from run to run, and "pl_prev" back; the owner hears of every frame shown.
TEST_F(PlayerWindowTest, NextAndPreviousDrawingKeysFollowThePickedRow) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  FrameLog log;
  player_.frame_callback = &log.callback;
  std::vector<uint32_t> frames;
  std::vector<uint32_t> colours;
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         key(XK_Next);
         return true;
       }, 20},
      {[&] {
         frames.push_back(player_.shown_frame);
         // Pick the background in the middle of the picture.
         xtest_move_to(observer_, player_xid(), player_.view_x + 200, player_.view_y + 100);
         button(true);
         button(false);
         return true;
       }, 20},
      {[&] {
         EXPECT_EQ(player_.composed_row, 1);
         return true;
       }, 20},
  };
  // Each key, then the frame and colour it led to.
  for (KeySym k : {XK_Next, XK_Next, XK_Prior}) {
    more.push_back({[&, k] {
                      key(k);
                      return true;
                    }, 20});
    more.push_back({[&] {
                      frames.push_back(player_.shown_frame);
                      colours.push_back(view_colour());
                      return true;
                    }, 20});
  }
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(frames, (std::vector<uint32_t>{1, 5, 10, 5}));
  EXPECT_EQ(colours, (std::vector<uint32_t>{kGreen, kRed, kGreen}));
  ASSERT_FALSE(log.frames.empty());
  EXPECT_EQ(log.frames.back(), 5);
  for (int32_t f : {1, 10}) EXPECT_NE(std::find(log.frames.begin(), log.frames.end(), f), log.frames.end()) << f;
}

// A step button held down steps again and again from its repeat timer; released, it stops.
TEST_F(PlayerWindowTest, AHeldStepButtonRepeatsUntilItIsReleased) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  uint32_t at_release = 0;
  int waited = 0;
  const GadgetRecord& forward = player_.transport[kPlayerStepForward - kPlayerStepBack].gadget;
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         int x, y;
         hit_centre(forward, &x, &y);
         xtest_move_to(observer_, player_xid(), x, y);
         button(true);
         return true;
       }, 5},
      {[&] {
         EXPECT_GE(player_.shown_frame, 1u) << "the first step comes with the press";
         return player_.shown_frame >= 4 || ++waited > 3000;
       }},
      {[&] {
         button(false);
         return true;
       }, 10},
      {[&] {
         at_release = player_.shown_frame;
         return true;
       }, 80},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_TRUE(run_steps(steps, 8000));
  EXPECT_GE(at_release, 4u) << "the held button repeated its step";
  EXPECT_EQ(player_.shown_frame, at_release) << "no step after the release";
  EXPECT_EQ(player_.repeat_direction, 0);
}

// With "Clappers" a play from the first frame shows the slate for a second, then the drawings;
// at the end the last frame is the closing clapper, plain black. While playing at 25 frames a
// second the owner is not told of every frame, and it hears of the last.
TEST_F(PlayerWindowTest, ClappersOpenWithTheSlateAndCloseInBlack) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  player_.options.clappers = true;
  player_options_changed(&player_, false);
  FrameLog log;
  player_.frame_callback = &log.callback;
  uint32_t slate = 0, after = 0, closing = 0;
  size_t told_before = 0;
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         click_player(player_.transport[kPlayerPlay - kPlayerStepBack].gadget);
         return true;
       }, 5},
      {[&] {
         EXPECT_TRUE(player_.play.flags & kPlayClapperHold);
         slate = view_colour();
         told_before = log.frames.size();
         return true;
       }},
      {[&] { return !(player_.play.flags & kPlayClapperHold); }},
      {[&] {
         after = view_colour();
         return true;
       }, 5},
      {[&] { return !(player_.play.flags & kPlayPlaying); }},
      {[&] {
         closing = view_colour();
         return true;
       }, 5},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_TRUE(run_steps(steps, 20000));
  EXPECT_NE(slate, kRed) << "the slate stands in place of the first frame";
  EXPECT_EQ(after, kRed) << "then the first drawing";
  EXPECT_EQ(closing, 0xFF000000u) << "the closing clapper";
  EXPECT_EQ(player_.shown_frame, kFrames - 1);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  ASSERT_FALSE(log.frames.empty());
  EXPECT_EQ(log.frames.back(), int32_t(kFrames - 1));
  EXPECT_LT(log.frames.size() - told_before, size_t(kFrames) / 2) << "not every frame while playing";
}

}  // namespace

namespace {

// The sizers beside the layer list move its right edge, the view following; the list keeps its
// minimum and the view its size; the split is kept for the next opening.
TEST_F(PlayerWindowTest, TheSizersMoveTheSplitBetweenListAndView) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  const int32_t width = player_.window.width;
  const int32_t start = player_.layer_list.gadget.box.rect.x2;
  ASSERT_EQ(player_.view_area.x1, start + 8);
  const int32_t lowest = 8 + 60, highest = width - 64 - 24;
  struct Drag {
    int sizer;
    int32_t dx;
    int32_t want;  // the list's right edge after it
  };
  const Drag drags[] = {{1, -40, start - 40}, {0, 25, start - 15}, {0, 300, highest},
                        {1, -400, lowest}};
  std::vector<int32_t> edges, views;
  std::vector<uint32_t> colours;
  std::vector<Step> steps = focus_player();
  int32_t y = 0;
  for (const Drag& d : drags) {
    steps.push_back({[&, d] {
                       const Rect& r = player_.split_sizers[d.sizer].gadget.box.rect;
                       y = (r.y1 + r.y2) / 2;
                       xtest_move_to(observer_, player_xid(), (r.x1 + r.x2) / 2, y);
                       button(true);
                       return true;
                     }, 10});
    steps.push_back({[&, d] {
                       const Rect& r = player_.split_sizers[d.sizer].gadget.box.rect;
                       xtest_move_to(observer_, player_xid(), (r.x1 + r.x2) / 2 + d.dx, y);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       button(false);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       edges.push_back(player_.layer_list.gadget.box.rect.x2);
                       views.push_back(player_.view_area.x1);
                       colours.push_back(view_colour());
                       return true;
                     }});
  }
  EXPECT_TRUE(run_steps(steps, 6000));
  std::vector<int32_t> want_edges, want_views;
  for (const Drag& d : drags) {
    want_edges.push_back(d.want);
    want_views.push_back(d.want + 8);
  }
  EXPECT_EQ(edges, want_edges);
  EXPECT_EQ(views, want_views) << "the view follows the list's edge";
  for (uint32_t c : colours) EXPECT_EQ(c, kRed) << "the picture is drawn at the view's new place";
  EXPECT_EQ(player_.view_area.x2, width - 8) << "the view takes the rest of the width";
  player_close(&player_);
  EXPECT_EQ(fx_settings()->player_split, width - lowest - 8);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  EXPECT_EQ(player_.layer_list.gadget.box.rect.x2, lowest) << "the kept split";
}

}  // namespace

namespace {

// Dragging along the layer list shows the row under the pointer highlighted: its layer at full
// strength, the others dimmed; at the release the frame is shown normally again.
TEST_F(PlayerWindowTest, ADraggedRowShowsItsLayerHighlighted) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  auto row_point = [&](uint32_t row, int* x, int* y) {
    const ListGadget& l = player_.layer_list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(row - l.top_row) * l.row_height + l.row_height / 2;
  };
  struct Seen {
    uint32_t middle;
    bool bar;
    bool highlighted;
  };
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back({view_colour(), view_white_bar(), player_.highlighted}); };
  std::vector<Step> steps = focus_player();
  std::vector<Step> more = {
      {[&] {
         int x, y;
         row_point(1, &x, &y);
         xtest_move_to(observer_, player_xid(), x, y);
         button(true);
         return true;
       }, 20},
      {[&] {
         look();
         int x, y;
         row_point(2, &x, &y);
         xtest_move_to(observer_, player_xid(), x, y);
         return true;
       }, 20},
      {[&] {
         look();
         button(false);
         return true;
       }, 20},
      {[&] {
         look();
         return true;
       }},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  EXPECT_TRUE(run_steps(steps, 4000));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].highlighted);
  EXPECT_EQ(seen[0].middle, kRed) << "the background's row: the background at full strength";
  EXPECT_FALSE(seen[0].bar) << "the white bar dimmed";
  EXPECT_TRUE(seen[1].highlighted);
  EXPECT_NE(seen[1].middle, kRed) << "the bar's row: the background dimmed";
  EXPECT_TRUE(seen[1].bar);
  EXPECT_FALSE(seen[2].highlighted);
  EXPECT_EQ(seen[2].middle, kRed) << "shown normally after the release";
  EXPECT_TRUE(seen[2].bar);
  EXPECT_EQ(player_.list_value.choice, 2u);
}

}  // namespace

namespace {

// "Thumbnails": the second button gives the list rows with pictures (taller rows), kept in the
// options word; the first gives plain rows again.
TEST_F(PlayerWindowTest, TheThumbnailsButtonsChooseTheListsRowKind) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  ASSERT_TRUE(player_.thumbs_present) << "the test theme is rich enough for the control";
  EXPECT_EQ(player_.row_kind, 0u);
  const int32_t plain = player_.layer_list.row_height;
  std::vector<uint32_t> kinds, pressed;
  std::vector<int32_t> heights;
  std::vector<Step> steps = focus_player();
  for (int button : {1, 2, 0, 1}) {
    steps.push_back({[&, button] {
                       click_player(player_.thumb_buttons[button].gadget);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       kinds.push_back(player_.row_attachment.kind & kLayerRowKindMask);
                       heights.push_back(player_.layer_list.row_height);
                       for (uint32_t i = 0; i < kThumbnailKinds; ++i)
                         if (player_.thumb_buttons[i].button_flags & BUTTON_ON) pressed.push_back(i);
                       return true;
                     }, 5});
  }
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(kinds, (std::vector<uint32_t>{1, 2, 0, 1}));
  EXPECT_EQ(pressed, kinds) << "the button of the chosen kind alone shows pressed";
  ASSERT_EQ(heights.size(), 4u);
  EXPECT_GT(heights[0], plain) << "rows with pictures are taller";
  EXPECT_EQ(heights[2], plain);
  // Kept: bit 20 of the options word follows the pictures bit of the kind.
  player_close(&player_);
  EXPECT_TRUE(fx_settings()->player_options & (1u << 20));
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 0, 0, 0), STATUS_OK);
  EXPECT_EQ(player_.row_kind, 1u);
}

// With the owner's frame-information callback the menu of a picture's row offers "Reveal this
// item", which calls it with -1 and changes nothing else.
TEST_F(PlayerWindowTest, TheLayerMenuRevealsAPicturesItemToTheOwner) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  player_.options.original = false;
  FrameLog log;
  constexpr uint32_t kRow = 2;
  ColumnEntry* level = player_.rows[kRow].layer->level;
  ASSERT_NE(level, nullptr);
  std::vector<std::string> shown;
  std::function<void(int*, int*)> row_point = [&](int* x, int* y) {
    const ListGadget& l = player_.layer_list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(kRow - l.top_row) * l.row_height + l.row_height / 2;
  };
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     player_.frame_callback = &log.callback;
                     log.frames.clear();
                     return true;
                   }, 10});
  std::vector<Step> more = context_menu_choose(player_xid(), row_point, player_.layer_menu.popup, 1);
  steps.insert(steps.end(), more.begin(), more.end());
  steps.push_back({[&] {
                     const PlayerLayerMenu& menu = player_.layer_menu;
                     shown.assign(menu.texts, menu.texts + menu.count);
                     return std::count(log.frames.begin(), log.frames.end(), -1) > 0;
                   }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(shown, (std::vector<std::string>{"Hide", "Reveal this item"}));
  EXPECT_EQ(std::count(log.frames.begin(), log.frames.end(), -1), 1);
  EXPECT_EQ(level->flags & (kLevelPlayerHidden | kLevelPlayerOriginal), 0u);
}

}  // namespace

namespace {

// A change of a level's cells reaches the player through its own level watcher: a change that
// begins after the hold prepared now and keeps the column's length leaves the render-ahead cache
// and the layers as they are; a change inside the hold or one that changes the length drops the
// cache, builds the layers again and takes the new end of the range.
TEST_F(PlayerWindowTest, ACellChangeAfterThePreparedHoldKeepsTheRenderAheadCache) {
  struct Case {
    uint32_t frame;
    bool insert;  // a frame inserted (the length grows), else one cell replaced
    bool keeps;
    uint32_t end;
  };
  const Case cases[] = {{20, false, true, kFrames}, {0, false, false, kFrames},
                        {20, true, false, kFrames + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << (c.insert ? " insert" : " replace"));
    std::vector<Step> steps = render_ahead_opened();
    ASSERT_TRUE(player_.open);
    uint32_t cached = 0;
    steps.push_back({[&] {
                       EXPECT_GT(player_.play.hold_end, 0u);
                       EXPECT_LT(player_.play.hold_end, 20u);
                       cached = player_.cache.count;
                       EXPECT_GT(cached, 0u);
                       ExposureColumn* column = scene_.level(0)->column;
                       ColumnCursor cursor;
                       EXPECT_EQ(column_cursor_init(&cursor, column, c.frame), STATUS_OK);
                       const uint32_t code = column_cursor_run(&cursor)->code;
                       if (!c.insert) EXPECT_EQ(column_delete_frames(&cursor, 1), STATUS_OK);
                       column_cursor_seek(&cursor, c.frame);
                       const ExposureRun run{1, code};
                       EXPECT_EQ(column_insert_runs(&cursor, &run, 1), STATUS_OK);
                       scene_commit_undo_step(scene_.scene);
                       EXPECT_EQ(player_.cache.count == cached, c.keeps);
                       EXPECT_EQ(player_.contents_changed, !c.keeps);
                       return true;
                     }});
    steps.push_back({[&] { return !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       EXPECT_EQ(player_.play.end, c.end);
                       EXPECT_EQ(view_colour(), kRed);
                       if (c.keeps) EXPECT_EQ(player_.cache.count, cached);
                       return true;
                     }});
    EXPECT_TRUE(run_steps(steps, 8000));
    player_close(&player_);
  }
}

}  // namespace

namespace {

// "Hide" takes the level out of the composed frame while its row stays, "Unhide" brings it back;
// marks left on the levels by an earlier showing are cleared when the player opens.
TEST_F(PlayerWindowTest, HidingALevelFromTheLayerMenuTakesItOutOfTheFrame) {
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  const uint32_t both = kLevelPlayerHidden | kLevelPlayerOriginal;
  for (ColumnEntry* level = scene_.list()->xsheet->levels; level; level = level->next)
    level->flags |= both;
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  player_.options.original = false;
  for (ColumnEntry* level = scene_.list()->xsheet->levels; level; level = level->next)
    EXPECT_EQ(level->flags & both, 0u);
  constexpr uint32_t kRow = 2;
  ColumnEntry* level = player_.rows[kRow].layer->level;
  std::function<void(int*, int*)> row_point = [&](int* x, int* y) {
    const ListGadget& l = player_.layer_list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(kRow - l.top_row) * l.row_height + l.row_height / 2;
  };
  std::vector<bool> bar, hidden;
  std::vector<uint32_t> rows;
  auto note = [&] {
    bar.push_back(view_white_bar());
    hidden.push_back(level->flags & kLevelPlayerHidden);
    rows.push_back(player_.row_count);
  };
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     note();
                     return true;
                   }, 20});
  for (int i = 0; i < 2; ++i) {
    steps.push_back({[&] { return !player_.contents_changed && player_.rows[kRow].layer; }});
    std::vector<Step> more = context_menu_choose(player_xid(), row_point, player_.layer_menu.popup, 0);
    steps.insert(steps.end(), more.begin(), more.end());
    steps.push_back({[&] { return !player_.contents_changed && player_.rows[kRow].layer; }, 10});
    steps.push_back({[&] {
                       note();
                       return true;
                     }, 20});
  }
  EXPECT_TRUE(run_steps(steps, 6000));
  EXPECT_EQ(bar, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(hidden, (std::vector<bool>{false, true, false}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], rows[0]) << "a hidden level keeps its row";
  EXPECT_EQ(rows[2], rows[0]);
}

// A level switched off in the x-sheet keeps its player mark while it stays off; switched on
// again it loses the mark and shows.
TEST_F(PlayerWindowTest, ALevelShownAgainLosesThePlayersHiddenMark) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ColumnEntry* level = player_.rows[2].layer->level;
  struct Case {
    bool shown;      // the level's visibility after the change
    bool bar;        // the white bar in the frame after it
    bool marked;     // the player's hidden mark after it
  };
  const std::vector<Case> cases = {{false, false, true}, {false, false, true}, {true, true, false}};
  std::vector<bool> bar, marked;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] {
                     level->flags |= kLevelPlayerHidden;
                     return true;
                   }});
  for (const Case& c : cases) {
    steps.push_back({[&] { return !player_.contents_changed; }});
    steps.push_back({[&] {
                       level->groups[0] = c.shown ? level->groups[0] | 1 : level->groups[0] & ~1u;
                       level_notify_watchers(level);
                       return true;
                     }, 10});
    steps.push_back({[&] { return !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       bar.push_back(view_white_bar());
                       marked.push_back(level->flags & kLevelPlayerHidden);
                       return true;
                     }, 20});
  }
  EXPECT_TRUE(run_steps(steps, 6000));
  ASSERT_EQ(bar.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bar[i], cases[i].bar);
    EXPECT_EQ(marked[i], cases[i].marked);
  }
}

}  // namespace

namespace {

// Levels freed while the player shows them, a shown one and one switched off in the x-sheet:
// their rows and pictures go, and the player goes on showing the rest.
TEST_F(PlayerWindowTest, AFreedLevelLeavesTheRowsAndTheFrame) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  ColumnEntry* bar_level = player_.rows[2].layer->level;
  ColumnEntry* sound_level = bar_level->next;
  ASSERT_NE(sound_level, nullptr);
  const uint32_t rows = player_.row_count;
  std::vector<uint32_t> counts;
  std::vector<bool> bar;
  std::vector<uint32_t> colours;
  const std::vector<std::function<void()>> changes = {
      [&] { level_free(bar_level); },
      [&] {
        sound_level->groups[0] &= ~1u;
        level_notify_watchers(sound_level);
      },
      [&] { level_free(sound_level); },
  };
  std::vector<Step> steps = focus_player();
  for (const auto& change : changes) {
    steps.push_back({[&] { return !player_.contents_changed; }});
    steps.push_back({[&] {
                       change();
                       return true;
                     }, 10});
    steps.push_back({[&] { return !player_.contents_changed; }, 10});
    steps.push_back({[&] {
                       counts.push_back(player_.row_count);
                       bar.push_back(view_white_bar());
                       colours.push_back(view_colour());
                       return true;
                     }, 20});
  }
  EXPECT_TRUE(run_steps(steps, 6000));
  EXPECT_EQ(counts, (std::vector<uint32_t>{rows - 1, rows - 2, rows - 2}));
  EXPECT_EQ(bar, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(colours, (std::vector<uint32_t>{kRed, kRed, kRed}));
}

}  // namespace

namespace {

// A level added to the x-sheet while the player shows it gets its row when the x-sheet tells of
// the change.
TEST_F(PlayerWindowTest, ALevelAddedToTheXsheetGetsItsRow) {
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 3, 0, 0), STATUS_OK);
  XsheetRecord* xsheet = scene_.list()->xsheet;
  const uint32_t rows = player_.row_count;
  uint32_t after = 0, colour = 0;
  std::vector<Step> steps = focus_player();
  steps.push_back({[&] { return !player_.contents_changed; }});
  steps.push_back({[&] {
                     ColumnEntry* added = xsheet_levels_create(xsheet, player_.rows[1].layer->level, 1);
                     if (!added) return false;
                     added->groups[0] |= 1;
                     xsheet_notify_flags(xsheet, kXsheetWatchLevels);
                     return true;
                   }, 10});
  steps.push_back({[&] { return !player_.contents_changed; }, 10});
  steps.push_back({[&] {
                     after = player_.row_count;
                     colour = view_colour();
                     return true;
                   }, 20});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_EQ(after, rows + 1);
  EXPECT_EQ(colour, kRed);
}

}  // namespace
