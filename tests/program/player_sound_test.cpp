// The sound of a sound item in the program as it is assembled, heard where it leaves the
// program: ALSA's default device is configured to be a file that records every frame the program
// hands it, a tone made by sox is loaded into a sound item, played through the player opened
// with the x-sheet window's "Play", through a sound cell's preview and through the level
// window's Sounds content, and what reached the device is compared with the tone.
#include "tests/program/xsheet_table_driving.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "display/display_options.h"
#include "player/player_window.h"
#include "windows/camera/sound/sound_mode.h"
#include "windows/level/level_window.h"
#include "windows/level/sound_preview.h"
#include "tests/program/sound_item_making.h"
#include "tests/program/xsheet_opening.h"

namespace {

constexpr double kTone = 440, kLevel = 0.5;

// What the device heard of the tone on one channel, from its first sounding frame to its last:
// the number of times it crosses zero a second, its largest value, and the steps from one frame
// to the next that are steeper than the tone ever moves (a sine of level a at f Hz moves at most
// 2 pi f / rate x a a frame).
struct ToneHeard {
  size_t frames;
  double crossings_per_second, peak;
  size_t steep_steps;
};

ToneHeard tone_heard(const std::vector<float>& samples, uint32_t rate) {
  size_t first = 0, last = samples.size();
  while (first < last && std::fabs(samples[first]) < 1e-4f) ++first;
  while (last > first && std::fabs(samples[last - 1]) < 1e-4f) --last;
  // The stretch's ends are left out: the sound is stopped at any point of a wave.
  first += 16;
  last = last > first + 16 ? last - 16 : first;
  const double steepest = 1.2 * 2 * M_PI * kTone / rate * kLevel;
  ToneHeard t{last - first, 0, 0, 0};
  size_t crossings = 0;
  for (size_t i = first; i < last; ++i) {
    t.peak = std::max(t.peak, double(std::fabs(samples[i])));
    if (i > first) {
      t.steep_steps += std::fabs(samples[i] - samples[i - 1]) > steepest;
      crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    }
  }
  t.crossings_per_second = t.frames ? double(crossings) * rate / double(t.frames) : 0;
  return t;
}

// One case: the item's rate, the audio options and the rate and channels they give the device.
struct Heard {
  uint32_t item_rate;
  uint32_t audio_options;
  uint32_t device_rate;
  uint32_t channels;
};

// sox's synth arguments of two seconds of the tone.
std::string tone_synth() { return "2 sine " + std::to_string(int(kTone)) + " vol " + std::to_string(kLevel); }

class PlayerSoundProgram : public XsheetTableDriving {
 protected:
  void SetUp() override {
    XsheetTableDriving::SetUp();
    const std::string stem = testing::TempDir() + "player_sound_" + std::to_string(getpid());
    config_ = stem + ".conf";
    heard_ = stem + ".raw";
    std::ofstream(config_) << "pcm.!default { type file slave.pcm { type null } file \"" << heard_
                           << "\" format \"raw\" }\n";
    std::remove(heard_.c_str());
    if (const char* kept = getenv("ALSA_CONFIG_PATH")) kept_config_ = kept;
    setenv("ALSA_CONFIG_PATH", config_.c_str(), 1);
    kept_audio_ = g_display_options.audio_flags;
  }
  void TearDown() override {
    XsheetTableDriving::TearDown();
    g_display_options.audio_flags = kept_audio_;
    if (kept_config_.empty()) unsetenv("ALSA_CONFIG_PATH");
    else setenv("ALSA_CONFIG_PATH", kept_config_.c_str(), 1);
    std::remove(config_.c_str());
    std::remove(heard_.c_str());
  }

  // Frames the device has been handed so far (32-bit floats, interleaved).
  size_t frames_heard(uint32_t channels) const {
    std::ifstream in(heard_, std::ios::binary | std::ios::ate);
    return in ? size_t(in.tellg()) / (4 * channels) : 0;
  }
  // One channel of what the device was handed.
  std::vector<float> heard(uint32_t channels, uint32_t channel) const {
    std::ifstream in(heard_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / (4 * channels));
    for (size_t i = 0; i < out.size(); ++i) std::memcpy(&out[i], &bytes[(i * channels + channel) * 4], 4);
    return out;
  }

  // The steps that make the sound item "tone" (two seconds of the tone at the rate) in the scene
  // of the open x-sheet window and, when `typed`, type it into A1 to A25 (a second at 25 frames
  // a second), with the pointer then taken off the table so that no cell's preview plays.
  std::vector<Step> tone_made(XsheetWindow** w, uint32_t rate, bool typed) {
    std::vector<Step> steps = {{[w, rate] {
      sound_item_made((*w)->xsheet->scene, "tone", tone_synth(), rate);
      return true;
    }, 5}};
    if (!typed) return steps;
    for (const Step& s : cursor_to(w, 0, 0)) steps.push_back(s);
    for (uint32_t row = 1; row <= 25; ++row)
      for (const Step& s : typed_entry(w, "tone", row)) steps.push_back(s);
    steps.push_back({[this, w] {
      key(XK_Escape);
      int32_t x, y;
      EXPECT_TRUE(free_point(&(*w)->window, Rect{0, 0, (*w)->window.width, (*w)->window.height}, &x, &y));
      xtest_move_to(observer_, xid(&(*w)->window), x, y);
      return true;
    }});
    steps.push_back({[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5});
    steps.push_back({[] { return !(sound_preview_state()->flags & kPreviewPlaying); }, 5});
    return steps;
  }

  // Each case of the table in a scene of its own: the device set up as the audio options say, the
  // x-sheet window opened, the tone made (and typed into the cells when `typed`), the steps
  // `playing` gives for the window and the frames to wait for run, the tone looked for in what
  // the device heard, and the scene closed.
  template <size_t N>
  void cases_heard(const Heard (&cases)[N], const char* scene_stem, bool typed,
                   const std::function<std::vector<Step>(XsheetWindow**, const Heard&, size_t)>& playing,
                   int max_passes = 20000) {
    int n = 0;
    for (const Heard& c : cases) {
      SCOPED_TRACE(std::to_string(c.item_rate) + " Hz item, device at " + std::to_string(c.device_rate) +
                   " Hz, " + (c.channels == 1 ? "mono" : "stereo"));
      g_display_options.audio_flags = c.audio_options;
      std::remove(heard_.c_str());
      const std::string scene = scene_stem + std::to_string(++n);
      EXPECT_NE(scene_made(scene.c_str(), {"main"}), nullptr);
      XsheetWindow* w = nullptr;
      std::vector<Step> steps = xsheet_opening(scene.c_str(), 0, &w);
      for (const Step& s : tone_made(&w, c.item_rate, typed)) steps.push_back(s);
      // Over half a second of sound after the silence the device is primed with.
      for (const Step& s : playing(&w, c, c.device_rate * 3 / 4)) steps.push_back(s);
      ASSERT_TRUE(run_steps(steps, max_passes)) << "frames heard: " << frames_heard(c.channels);
      ASSERT_TRUE(wait_idle());
      tone_expected(c.channels, c.device_rate);
      // A scene with typed cells asks whether to drop them.
      EXPECT_TRUE(run_steps(typed ? closing_unsaved(&w) : closing(&w)));
      EXPECT_TRUE(scene_removed(scene.c_str()));
    }
  }

  // Each channel the device was handed holds the tone: its pitch (`pitch_`), its level, and no
  // more than the odd sample dropped or repeated where one half of the output meets the next (the
  // sound's place is kept in 1/256 frames).
  void tone_expected(uint32_t channels, uint32_t rate) const {
    for (uint32_t channel = 0; channel < channels; ++channel) {
      SCOPED_TRACE(channel ? "right" : "left");
      const ToneHeard t = tone_heard(heard(channels, channel), rate);
      ASSERT_GT(t.frames, rate / 4) << "too little of the tone was heard";
      EXPECT_NEAR(t.crossings_per_second, 2 * pitch_, 20);
      EXPECT_NEAR(t.peak, kLevel, 0.05);
      EXPECT_LE(t.steep_steps, 4u);
    }
  }

  // The steps that open the level window's Sounds content with the Record button's menu, until
  // it shows the tone made at the rate; *content receives it.
  std::vector<Step> sounds_content_opening(XsheetWindow** w, SoundContent** content, uint32_t rate) {
    std::vector<Step> steps = choice_pick(w, kXsRecord, 2);  // "Sounds"
    steps.push_back({[content, w, rate] {
      LevelWindow* l = (*w)->level_window;
      *content = l && (l->window.flags & WINDOW_OPEN) ? sound_content_of(l) : nullptr;
      return *content && (*content)->state.length == 2 * rate;
    }, 10});
    return steps;
  }

  // The steps that close the player with its Close button, until its window is gone.
  std::vector<Step> player_closing(XsheetWindow** w, PlayerWindow** p) {
    return {{[this, p] {
               click_gadget_of(&(*p)->window, (*p)->close_button.gadget);
               return true;
             }, 5},
            {[w] { return !(*w)->player || !((*w)->player->view.window.flags & WINDOW_OPEN); }, 10}};
  }

  // The steps that open the player, make it active, run `before` and play it with its Play
  // button until the device has been handed the frames, then stop and close it.
  std::vector<Step> played_in_player(XsheetWindow** w, PlayerWindow** p, uint32_t channels, size_t frames,
                                     const std::vector<Step>& before) {
    std::vector<Step> steps = player_opening(w, p);
    steps.push_back(acted([this, p] { xtest_focus(observer_, xid(&(*p)->window)); }));
    steps.push_back({[p] { return ((*p)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    for (const Step& s : before) steps.push_back(s);
    steps.push_back(acted([this, p] {
      click_gadget_of(&(*p)->window, (*p)->transport[kPlayerPlay - kPlayerStepBack].gadget);
    }, 5));
    steps.push_back({[this, channels, frames] { return frames_heard(channels) >= frames; }});
    steps.push_back(acted([this, p] {
      click_gadget_of(&(*p)->window, (*p)->transport[kPlayerStop - kPlayerStepBack].gadget);
    }, 5));
    steps.push_back({[p] { return !(*p)->sound.link; }, 10});
    for (const Step& s : player_closing(w, p)) steps.push_back(s);
    return steps;
  }

  // The steps that open the x-sheet window, with the device at 22,050 Hz stereo, make its column
  // A hold the tone for 25 frames and column B a drawing that changes every frame (so that a
  // step holds one frame), and open the player on frame 11, active.
  std::vector<Step> stepping_opened(XsheetWindow** w, PlayerWindow** p) {
    g_display_options.audio_flags = 0;
    std::vector<Step> steps = editor_opening(w);
    steps.push_back(acted([this, w] { focus_anew((*w)->window.platform.x_window); }));
    steps.push_back({[w] { return ((*w)->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    for (const Step& s : tone_made(w, 22050, true)) steps.push_back(s);
    steps.push_back({[w] {
      items_made(*w, {"a001", "a002"});
      return true;
    }, 5});
    for (const Step& s : cursor_to(w, 1, 0)) steps.push_back(s);
    for (uint32_t row = 1; row <= 25; ++row)
      for (const Step& s : typed_entry(w, row % 2 ? "a001" : "a002", row)) steps.push_back(s);
    steps.push_back(acted([this] { key(XK_Escape); }, 5));
    for (const Step& s : cursor_to(w, 1, 10)) steps.push_back(s);
    for (const Step& s : player_opening(w, p)) steps.push_back(s);
    steps.push_back(acted([this, p] { xtest_focus(observer_, xid(&(*p)->window)); }));
    steps.push_back({[p] { return ((*p)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    return steps;
  }

  // The steps that drag the player's speed slider's knob to a point of its track, a fraction of
  // the track's length, until the speed is no longer 100 %.
  std::vector<Step> speed_dragging(PlayerWindow** p, double to) {
    const auto move = [this, p](bool knob, double at) {
      const ScrollerGadget& g = (*p)->speed;
      const Rect& r = g.gadget.box.rect;
      const int32_t x = knob ? g.knob_start + g.knob_length / 2
                             : g.track_start + int32_t((g.track_end - g.track_start) * at);
      xtest_move_to(observer_, xid(&(*p)->window), x, (r.y1 + r.y2) / 2);
    };
    return {acted([move, this] {
              move(true, 0);
              button(true);
            }, 5),
            acted([move, to] { move(false, to); }, 5), acted([this] { button(false); }, 5),
            {[p] { return (*p)->play.speed != kSpeedNormal; }, 10}};
  }

  std::string config_, heard_, kept_config_;
  uint32_t kept_audio_ = 0;
  double pitch_ = kTone;  // the pitch the tone is to be heard at
};

// A sound item at 44,100 or 22,050 samples a second is heard as its tone through the player at
// the rates and channel counts the audio options give the device.
TEST_F(PlayerSoundProgram, ASoundItemPlaysAsItsToneThroughThePlayer) {
  const Heard cases[] = {{44100, 0, 22050, 2}, {22050, 0, 22050, 2}, {44100, AUDIO_HIFI, 48000, 2},
                         {44100, AUDIO_MONO, 22050, 1}, {44100, AUDIO_HIFI | AUDIO_MONO, 48000, 1}};
  PlayerWindow* p = nullptr;
  cases_heard(cases, "tone played ", true, [&](XsheetWindow** w, const Heard& c, size_t frames) {
    return played_in_player(w, &p, c.channels, frames, {});
  });
}

// At another speed than 100 % the player plays the sound at the pace of the pictures: the speed
// slider set to about half, the tone is heard an octave lower (its frames are stretched over
// twice the time), at its level and without clicks. At any speed but 100 % the player was silent.
TEST_F(PlayerSoundProgram, AtAnotherSpeedTheSoundKeepsPaceWithThePictures) {
  const Heard cases[] = {{44100, 0, 22050, 2}};
  PlayerWindow* p = nullptr;
  cases_heard(cases, "tone slowed ", true, [&](XsheetWindow** w, const Heard& c, size_t frames) {
    std::vector<Step> slowing = speed_dragging(&p, 88.0 / kSpeedMax);
    slowing.push_back(acted([&] {
      pitch_ = kTone * playback_speed_factor(p->play.speed) / 256;
      EXPECT_LT(pitch_, kTone * 0.7) << "the slider did not slow the player down";
    }));
    return played_in_player(w, &p, c.channels, frames, slowing);
  });
}

// Until the player's sound plays, the player counts the frames at the x-sheet's rate itself: with
// "Sound enabled" off the second of frames lasts a second, and with "Clappers" on the board
// holds for a second before the frames and their sound begin. The timer stood at its pace for a
// sound clock (a frame every 4 ms) whenever the scene held sound, so the frames raced through in
// a tenth of a second and the clapper board flashed.
TEST_F(PlayerSoundProgram, WithoutItsSoundThePlayerKeepsTheFrameRate) {
  struct Case {
    const char* name;
    SettingsBox box;
    double at_least_seconds;  // from Play until the player stops
  };
  const Case cases[] = {{"sound off", kBoxSound, 0.7}, {"clappers", kBoxClappers, 1.7}};
  g_display_options.audio_flags = 0;
  XsheetWindow* w = nullptr;
  PlayerWindow* p = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  std::vector<Step> steps = activate(&w->window);
  for (const Step& s : tone_made(&w, 22050, true)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::chrono::steady_clock::time_point started;
    double seconds = 0;
    steps = player_opening(&w, &p);
    steps.push_back(acted([&] { xtest_focus(observer_, xid(&p->window)); }));
    steps.push_back({[&] { return (p->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back(acted([&] { click_gadget_of(&p->window, p->settings_button.gadget); }, 5));
    steps.push_back({[&] { return p->settings.open && p->settings.built; }, 10});
    steps.push_back(acted([&] { click_gadget_of(&p->settings.window, p->settings.boxes[c.box].gadget); }, 5));
    steps.push_back({[&] { return c.box == kBoxSound ? !p->options.sound : p->options.clappers; }, 10});
    steps.push_back(acted([&] { click_gadget_of(&p->settings.window, p->settings.close.gadget); }, 5));
    steps.push_back({[&] { return !p->settings.open; }, 10});
    steps.push_back(acted([&] { focus_anew(xid(&p->window)); }));
    steps.push_back({[&] { return (p->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    steps.push_back(acted([&] {
      started = std::chrono::steady_clock::now();
      click_gadget_of(&p->window, p->transport[kPlayerPlay - kPlayerStepBack].gadget);
    }));
    steps.push_back({[&] { return (p->play.flags & kPlayPlaying) != 0; }, 10});
    steps.push_back({[&] {
      if (p->play.flags & kPlayPlaying) return false;
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      return true;
    }});
    // The box back as it was for the next case.
    steps.push_back(acted([&] { click_gadget_of(&p->window, p->settings_button.gadget); }, 5));
    steps.push_back({[&] { return p->settings.open && p->settings.built; }, 10});
    steps.push_back(acted([&] { click_gadget_of(&p->settings.window, p->settings.boxes[c.box].gadget); }, 5));
    steps.push_back({[&] { return c.box == kBoxSound ? p->options.sound : !p->options.clappers; }, 10});
    for (const Step& s : player_closing(&w, &p)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    EXPECT_GE(seconds, c.at_least_seconds) << "the 25 frames at 25 a second were played too fast";
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// The same through the preview a sound cell plays while the pointer rests on it.
TEST_F(PlayerSoundProgram, ASoundCellsPreviewPlaysAsItsTone) {
  const Heard cases[] = {{44100, 0, 22050, 2}, {44100, AUDIO_HIFI, 48000, 2}};
  cases_heard(cases, "tone previewed ", true, [&](XsheetWindow** w, const Heard& c, size_t frames) {
    return std::vector<Step>{{[this, w] {
                                pointer_to_cell(*w, 0, 1);
                                return true;
                              }, 5},
                             {[] { return (sound_preview_state()->flags & kPreviewPlaying) != 0; }},
                             {[this, channels = c.channels, frames] { return frames_heard(channels) >= frames; }},
                             {[this, w] {
                                pointer_to_cell(*w, 0, 30);
                                return true;
                              }, 5},
                             {[] { return !(sound_preview_state()->flags & kPreviewPlaying); }}};
  });
}

// The same through the Play button of the level window's Sounds content.
TEST_F(PlayerSoundProgram, TheSoundsContentPlaysTheItemAsItsTone) {
  constexpr uint32_t kPlayButton = 7, kStopButton = 8;
  const Heard cases[] = {{44100, 0, 22050, 2}, {44100, AUDIO_HIFI, 48000, 2}};
  SoundContent* content = nullptr;
  cases_heard(cases, "tone in sounds ", false, [&](XsheetWindow** w, const Heard& c, size_t frames) {
    std::vector<Step> steps = sounds_content_opening(w, &content, c.item_rate);
    steps.push_back({[this, &content, w] {
      click_gadget_of(&(*w)->level_window->window, content->buttons[kPlayButton].gadget);
      return true;
    }, 5});
    steps.push_back({[&content] { return content->playing; }});
    steps.push_back({[this, channels = c.channels, frames] { return frames_heard(channels) >= frames; }});
    steps.push_back({[this, &content, w] {
      click_gadget_of(&(*w)->level_window->window, content->buttons[kStopButton].gadget);
      return true;
    }, 5});
    steps.push_back({[&content] { return !content->playing; }});
    return steps;
  });
}

// Played to its end with the Sounds content's Play button, the whole sound reaches the speaker:
// the device is handed as much again as it holds after the sound's last sample before the
// output stops (a stop drops what the device still holds), so the sound is not cut short by
// the device's delay. Ended by the frames its timer counted, the last fifth of a second was
// dropped.
TEST_F(PlayerSoundProgram, TheSoundsContentPlaysTheWholeSoundToItsEnd) {
  constexpr uint32_t kPlayButton = 7;
  const Heard cases[] = {{44100, 0, 22050, 2}};
  SoundContent* content = nullptr;
  size_t before = 0;
  cases_heard(cases, "tone to its end ", false, [&](XsheetWindow** w, const Heard& c, size_t) {
    std::vector<Step> steps = sounds_content_opening(w, &content, c.item_rate);
    steps.push_back({[&, w] {
      before = frames_heard(2);
      click_gadget_of(&(*w)->level_window->window, content->buttons[kPlayButton].gadget);
      return true;
    }, 5});
    steps.push_back({[&content] { return content->playing; }});
    steps.push_back({[&content] { return !content->playing; }});
    steps.push_back({[&, rate = c.device_rate] {
      std::vector<float> left = heard(2, 0);
      left.erase(left.begin(), left.begin() + std::min(before, left.size()));
      size_t last = left.size();
      while (last > 0 && std::fabs(left[last - 1]) < 1e-4f) --last;
      // The file device over ALSA's null device holds a fifth of a second.
      EXPECT_GE(left.size() - last, size_t(rate) * 3 / 20)
          << "the device stopped before it had played the end of the sound";
      return true;
    }});
    return steps;
  }, 200000);  // the whole two seconds of the tone
}

// A step in the player plays the sound of the frame it shows, and that sound reaches the
// speaker: a device plays what it is handed only after what it already holds (the silence it
// is primed with at the start), and stopping it drops what it still holds, so the step's sound
// must be followed by as much as the device holds before the output stops. Stopped as soon as
// the frame's sound was handed over, every step was silent on a sound card. Column A holds the
// tone for 25 frames, column B a drawing that changes every frame, so a step holds one frame.
TEST_F(PlayerSoundProgram, AStepPlaysItsFramesSoundThroughTheDevice) {
  XsheetWindow* w = nullptr;
  PlayerWindow* p = nullptr;
  std::vector<Step> steps = stepping_opened(&w, &p);
  // What the device was handed before the step (the player opens it) is left out.
  size_t before = 0;
  steps.push_back({[&] {
    before = frames_heard(2);
    click_gadget_of(&p->window, p->transport[kPlayerStepForward - kPlayerStepBack].gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    return p->play.current == 11 && frames_heard(2) > before && !p->sound.link && !(p->play.flags & kPlayScrub);
  }});
  ASSERT_TRUE(run_steps(steps)) << "frames heard: " << frames_heard(2);
  ASSERT_TRUE(wait_idle());

  const uint32_t rate = 22050, frame = rate / 25;
  std::vector<float> left = heard(2, 0);
  left.erase(left.begin(), left.begin() + std::min(before, left.size()));
  size_t first = 0, last = left.size();
  while (first < last && std::fabs(left[first]) < 1e-4f) ++first;
  while (last > first && std::fabs(left[last - 1]) < 1e-4f) --last;
  ASSERT_LT(first, last) << "the step played nothing";
  EXPECT_NEAR(double(last - first), double(frame), frame / 8.0) << "the step's sound is not one frame long";
  // The file device over ALSA's null device holds a fifth of a second.
  EXPECT_GE(left.size() - last, size_t(rate) * 3 / 20)
      << "the device stopped before it had played the step's sound";

  std::vector<Step> closing = player_closing(&w, &p);
  for (const Step& s : closing_unsaved(&w)) closing.push_back(s);
  EXPECT_TRUE(run_steps(closing));
}

// A step key held down plays the sound of the frames it steps through: the output runs on from
// one step to the next (it is handed no more than the time the key was held and one lead of
// silence), the stepped frames' sound is in it, and after the last of it the output goes on for
// as long as the device holds. Every step restarted the output, which plays only behind the
// silence it is primed with and drops what it holds when it stops: while the key was held
// nothing was heard, and each restart handed the device another lead of silence.
TEST_F(PlayerSoundProgram, AHeldStepKeyPlaysTheFramesItStepsThrough) {
  XsheetWindow* w = nullptr;
  PlayerWindow* p = nullptr;
  std::vector<Step> steps = stepping_opened(&w, &p);
  size_t before = 0, during = 0;
  std::chrono::steady_clock::time_point pressed;
  double held = 0;
  const KeyCode right = XKeysymToKeycode(observer_, XK_Right);  // "pl_increment"
  steps.push_back(acted([&] {
    before = frames_heard(2);
    pressed = std::chrono::steady_clock::now();
    XTestFakeKeyEvent(observer_, right, True, CurrentTime);
    XFlush(observer_);
  }));
  // The key repeats until eight frames were stepped.
  steps.push_back({[&] { return p->play.current >= 18; }});
  steps.push_back(acted([&] {
    XTestFakeKeyEvent(observer_, right, False, CurrentTime);
    XFlush(observer_);
    held = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    during = frames_heard(2) - before;
  }));
  steps.push_back({[&] { return !p->sound.link && !(p->play.flags & kPlayScrub); }});
  ASSERT_TRUE(run_steps(steps)) << "frames heard: " << frames_heard(2);
  ASSERT_TRUE(wait_idle());
  const size_t frame = 22050 / 25;
  std::vector<float> left = heard(2, 0);
  left.erase(left.begin(), left.begin() + std::min(before, left.size()));
  const size_t sounding = size_t(std::count_if(left.begin(), left.end(), [](float v) { return std::fabs(v) >= 1e-4f; }));
  EXPECT_LE(double(during), (held + 0.45) * 22050)
      << "the output was started again while the key was held";
  EXPECT_GE(sounding, 4 * frame) << "of the eight frames stepped through, " << double(sounding) / frame
                                 << " frames' sound reached the device";
  size_t last = left.size();
  while (last > 0 && std::fabs(left[last - 1]) < 1e-4f) --last;
  // The file device over ALSA's null device holds a fifth of a second.
  EXPECT_GE(left.size() - last, size_t(22050) * 3 / 20)
      << "the device stopped before it had played the stepped frames' sound";

  std::vector<Step> closing = player_closing(&w, &p);
  for (const Step& s : closing_unsaved(&w)) closing.push_back(s);
  EXPECT_TRUE(run_steps(closing));
}

}  // namespace
