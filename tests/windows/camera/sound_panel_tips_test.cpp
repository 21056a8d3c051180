// The sound content's panel on a private X server: the tips that rest over its zoom slider,
// speed control and transport and print buttons (their help texts and, for the transport
// buttons, the keys of their actions), the speed control's triangle, which a click puts back to
// 100 %, the speed's extremes, the play cursor that the view follows, and a base flag drawn
// again alone.
#include "tests/windows/camera/lipsync_fixture.h"

#include <X11/keysym.h>

#include <cstring>

#include "display/display_state.h"
#include "gui/input_task.h"
#include "tests/support/xtest_input.h"
#include "windows/camera/sound/lipsync_breakdown.h"
#include "windows/camera/sound/sound_mode.h"

namespace {

class SoundPanelTips : public LipsyncFixture {
 protected:
  void SetUp() override {
    LipsyncFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
  }
  SoundContent* content() { return sound_content_of(level_); }
  GadgetRecord* button_gadget(uint32_t code) {
    SoundContent* c = content();
    for (uint32_t i = 0; i < kSoundButtonCount; ++i)
      if (c->button_values[i].value == code && c->button_made[i]) return &c->buttons[i].gadget;
    return nullptr;
  }
  std::vector<Step> ready() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] {
               SoundContent* c = content();
               return (level_->window.flags & WINDOW_ACTIVE) && c && c->state.length == 96000 &&
                      c->strip.inner.x2 - c->strip.inner.x1 > 200;
             }, 20}};
  }
};

TEST_F(SoundPanelTips, TipsNameTheirHelpTextAndTheActionsKeys) {
  gui_tips_option_set(1);
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  struct Case {
    const GadgetRecord* gadget;
    const char* text;
    bool keys;  // the tip names keys on its second line
  };
  std::vector<Case> cases;
  std::vector<std::string> shown, key_lines;
  std::vector<Step> steps = ready();
  steps.push_back({[&] {
    cases = {
        {&c->zoom_slider.gadget, "Zoom", true},
        {&c->speed_slider.scrollbar.gadget, "Playback speed", false},
        {&c->speed_slider.gadget, "Normal speed", false},
        {button_gadget(kSoundPlay), "Play", true},
        {button_gadget(kSoundContinue), "Continue", true},
        {button_gadget(kSoundPrint), "Print the breakdown", false},
    };
    for (const Case& k : cases) EXPECT_NE(k.gadget, nullptr) << k.text;
    shown.assign(cases.size(), "");
    key_lines.assign(cases.size(), "");
    return true;
  }});
  for (size_t i = 0; i < 6; ++i) {
    steps.push_back({[&, i] {
      const GadgetRecord* g = cases[i].gadget;
      level_->window.overlay_data = nullptr;
      // The middle of the gadget's hit area (the speed control's is its triangle).
      const Rect& r = g->box.rect;
      const int32_t x = r.x1 + (g->hit_x0 + g->hit_x1) / 2, y = r.y1 + (g->hit_y0 + g->hit_y1) / 2;
      xtest_move_to(observer_, xid(), x, y);
      return true;
    }, 5});
    steps.push_back({[&, i, tries = 0]() mutable {
      const char* text = static_cast<const char*>(level_->window.overlay_data);
      if (!text && ++tries < 4000) return false;
      shown[i] = text ? text : "";
      key_lines[i] = level_->window.overlay_text;
      // Off the panel, so that the next gadget starts its own tip.
      xtest_move_to(observer_, xid(), c->strip.inner.x1 + 30, c->strip.inner.y1 + 10);
      return true;
    }, 10});
  }
  EXPECT_TRUE(run_steps(steps, 60000));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(shown[i], cases[i].text);
    EXPECT_EQ(!key_lines[i].empty(), cases[i].keys) << cases[i].text << ": " << key_lines[i];
  }
  ASSERT_EQ(key_lines.size(), 6u);
  EXPECT_NE(key_lines[3], key_lines[4]) << "Play and Continue name the keys of their own actions";
}

// A click on the triangle under the speed bar puts a speed dragged up back to 100 % (126).
TEST_F(SoundPanelTips, TheSpeedTrianglePutsTheSpeedBack) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = ready();
  steps.push_back({[&] {
    EXPECT_TRUE(c->speed_slider.scrollbar.gadget.flags & GADGET_ACTIVE) << "the bar has room";
    const ScrollerGadget& s = c->speed_slider.scrollbar;
    const Rect& bar = s.gadget.box.rect;
    // The knob dragged towards the bar's right end raises the speed.
    xtest_move_to(observer_, xid(), s.knob_start + s.knob_length / 2, (bar.y1 + bar.y2) / 2);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    const Rect& bar = c->speed_slider.scrollbar.gadget.box.rect;
    xtest_move_to(observer_, xid(), bar.x2 - 4, (bar.y1 + bar.y2) / 2);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return c->speed > 126; }, 5});
  steps.push_back({[&] {
    const GadgetRecord& g = c->speed_slider.gadget;
    xtest_move_to(observer_, xid(), g.box.rect.x1 + (g.hit_x0 + g.hit_x1) / 2,
                  g.box.rect.y1 + (g.hit_y0 + g.hit_y1) / 2 + 1);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return c->speed == 126; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(c->speed_value.position, 126u);
    EXPECT_NE(std::strstr(c->speed_text, "100"), nullptr) << c->speed_text;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// The speed control's extremes: 252 plays at 64,012/16,384 of the frame rate (390 %), 0 at
// 508/16,384 (shown as 2 %); a running playback goes on from where it was.
TEST_F(SoundPanelTips, TheSpeedUpdateShowsTheRateAndRestartsPlayback) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = ready();
  steps.push_back({[&] {
    sound_play_start(c);
    c->play_position = 30000;
    c->speed_value.position = 252;
    sound_speed_update(c);
    EXPECT_EQ(c->speed, 252u);
    EXPECT_NE(std::strstr(c->speed_text, "(390%)"), nullptr) << c->speed_text;
    EXPECT_TRUE(c->playing) << "playback restarted";
    EXPECT_EQ(c->play_position, 30000u) << "at the position it had";
    EXPECT_GE(widget_width(&c->speed_label.gadget), c->speed_label.gadget.box.min_width) << "the text fits";
    c->speed_value.position = 0;
    sound_speed_update(c);
    EXPECT_NE(std::strstr(c->speed_text, "(2%)"), nullptr) << c->speed_text;
    sound_play_stop(c);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// The play cursor outside a zoomed view scrolls it (with the frame's horizontal bar) so that
// the cursor stands inside; during playback the end of the range is reported.
TEST_F(SoundPanelTips, TheViewFollowsThePlayCursor) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  std::vector<Step> steps = ready();
  steps.push_back({[&] {
    c->zoom_value.position = 400;
    sound_view_update(c, false);
    const LipsyncView& v = c->state.view;
    EXPECT_LT(v.view_samples, 96000u / 4);
    EXPECT_LT(v.view_start + v.view_samples, 90000u) << "the zoom keeps the middle in view";
    sound_play_start(c);
    c->play_position = 90000;
    EXPECT_EQ(sound_cursor_update(c, kCursorPosition), STATUS_OK);
    EXPECT_LE(v.view_start, 90000u);
    EXPECT_LT(90000u - v.view_start, v.view_samples) << "the cursor is in view";
    EXPECT_EQ(c->level->hscroll_value.position, v.view_start) << "the bar follows";
    EXPECT_GE(c->strip.cursor_x, 0);
    EXPECT_LT(c->strip.cursor_x, c->strip.inner.x2 - c->strip.inner.x1);
    // Near the end the view stops at the sound's end.
    c->play_position = 95999;
    sound_cursor_update(c, kCursorPosition);
    EXPECT_EQ(v.view_start + v.view_samples, 96000u);
    // The press position, at the start, brings the view back.
    c->press_sample = 10;
    sound_cursor_update(c, kCursorPress);
    EXPECT_EQ(v.view_start, 10u);
    // 50 frames at 25 a second are the two seconds of the whole sound.
    c->frames_played = 49;
    EXPECT_EQ(sound_cursor_update(c, kCursorPlaying), STATUS_OK);
    EXPECT_EQ(c->play_position, 96000u - 1920u);
    c->frames_played = 50;
    EXPECT_EQ(sound_cursor_update(c, kCursorPlaying), STATUS_NONE) << "the range is used up";
    c->frames_played = 400;
    EXPECT_EQ(sound_cursor_update(c, kCursorPlaying), STATUS_NONE);
    EXPECT_EQ(c->play_position, 96000u) << "never past the range's end";
    sound_play_stop(c);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

// A base flag drawn again shows the hover light it now has (or lost); an index above 255 or a
// base out of view draws nothing.
TEST_F(SoundPanelTips, ABaseFlagIsDrawnAgainAlone) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeSound), STATUS_OK);
  SoundContent* c = content();
  ASSERT_NE(c, nullptr);
  const auto pixel = [&](int32_t x, int32_t y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0ul;
    const unsigned long v = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return v;
  };
  unsigned long plain = 0;
  int32_t x = 0, y = 0;
  std::vector<Step> steps = ready();
  steps.push_back({[&] {
    c->state.block_start = 24000;
    c->state.block_end = 30000;
    EXPECT_EQ(sound_base_new(&c->state, false), STATUS_OK);
    lipsync_strip_layout(&c->strip);
    return true;
  }, 5});
  steps.push_back({[&] { return c->strip.flag_x[1] >= 0; }, 5});
  steps.push_back({[&] {
    x = c->strip.inner.x1 + c->strip.flag_x[1] + c->strip.flag_width / 2;
    y = (c->strip.inner.y1 + c->strip.inner.y2) / 2;
    plain = pixel(x, y);
    c->strip.hovered_base = 1;
    lipsync_strip_base_redraw(&c->strip, 300);
    lipsync_strip_base_redraw(&c->strip, 2);  // no such base: not in view
    EXPECT_EQ(pixel(x, y), plain) << "nothing drawn";
    lipsync_strip_base_redraw(&c->strip, 1);
    EXPECT_NE(pixel(x, y), plain) << "the flag lit";
    c->strip.hovered_base = -1;
    lipsync_strip_base_redraw(&c->strip, 1);
    EXPECT_EQ(pixel(x, y), plain) << "and plain again";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 3000));
}

}  // namespace
