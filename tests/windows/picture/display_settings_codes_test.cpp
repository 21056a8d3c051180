// The "Display settings" window of the Record variant: opened from the top bar, its boxes reach
// the canvas's onion options through the level window (XTest), the onion mode and "Tinted onion
// skin layers" follow each other, and the stereo codes answer whether the canvas is composed
// again.
#include "tests/windows/picture/picture_window_fixture.h"

#include <functional>
#include <vector>

#include "capture/display_panels.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/record_panel.h"
#include "windows/picture/top_bar.h"

namespace {

constexpr Status kComposeAgain = 41487;

class DisplaySettingsCodesTest : public PictureWindowTest {
 protected:
  void script_ending() override {
    if (PictureWindow* w = window(); w && w->record.panels && w->record.panels->display.built)
      display_settings_release(&w->record.panels->display, 0);
    PictureWindowTest::script_ending();
  }
  Step wait_for(std::function<bool()> f, int wait = 5) { return {f, wait}; }
  Step click(std::function<Window()> target, const GadgetRecord& g) {
    return {[this, target, &g] {
              click_gadget(target(), g);
              return true;
            }, 20};
  }
};

TEST_F(DisplaySettingsCodesTest, ItsBoxesReachTheOnionSkinThroughTheLevelWindow) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  DisplayPanels* o = w->record.panels;
  ASSERT_NE(o, nullptr);
  DisplaySettingsPanel& d = o->display;
  w->onion_behind = 0;
  w->onion_sublayers = 0xFF;
  w->top.onion_value.choice = 1;  // "Tinted colors"
  auto panel = [&d] { return Window(d.window.platform.x_window); };
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return (level_->window.flags & WINDOW_ACTIVE) != 0;
                              }, 10},
                             click([this] { return xid(); }, w->top.display_settings.gadget),
                             wait_for([&] { return d.built && d.window.platform.x_window != 0; }, 20)};
  steps.push_back(wait_for([&] {
    EXPECT_EQ(o->onion[3].choice, 1u) << "the box shows the tinted onion mode";
    EXPECT_EQ(o->sublayers[2].choice, 1u) << "the boxes show the window's sublayers";
    return true;
  }, 0));
  steps.push_back(click(panel, d.onion_boxes[2].gadget));
  steps.push_back(wait_for([&] { return w->onion_behind == 1; }));
  steps.push_back(click(panel, d.sublayer_boxes[2].gadget));
  steps.push_back(wait_for([&] { return w->onion_sublayers == 0xFB; }));
  // Unticking "Tinted onion skin layers" turns the onion mode to "Original colors".
  steps.push_back(click(panel, d.onion_boxes[3].gadget));
  steps.push_back(wait_for([&] { return (w->top.onion_value.choice & 3) == 2; }));
  steps.push_back(wait_for([&] {
    EXPECT_TRUE(d.tint_sliders[0].gadget.flags & kPanelInactive) << "the tint rows follow the box";
    EXPECT_TRUE(d.tint_ramp.gadget.flags & kPanelInactive);
    return true;
  }, 0));
  steps.push_back(wait_for([&] {
    EXPECT_GT(server_.screenshot(panel(), "record_display_settings"), 0);
    return true;
  }, 0));
  EXPECT_TRUE(run_steps(steps, 4000));
}

TEST_F(DisplaySettingsCodesTest, StereoCodesComposeOnlyWhenTheSecondEyeExists) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  DisplayPanels* o = w->record.panels;
  ASSERT_NE(o, nullptr);
  o->display.stereo_mode_menu.gadget.flags |= kPanelInactive;
  MessageRecord m{};
  const struct {
    uint32_t stereo;
    uint32_t over_id;
    Status stereo_answer, method_answer;
    bool lit;
  } cases[] = {
      {1, 0, STATUS_OK, STATUS_OK, true},              // the Over eye missing on the first switch-on
      {1, 0, kComposeAgain, STATUS_OK, true},          // already on: composed, the method waits
      {1, 0x80000005u, kComposeAgain, kComposeAgain, true},
      {3, 0, kComposeAgain, kComposeAgain, true},      // the left and right captures need no item
      {0, 0, kComposeAgain, STATUS_OK, false},
  };
  for (const auto& c : cases) {
    o->stereo.choice = c.stereo;
    w->state.references[0].id = c.over_id;
    EXPECT_EQ(top_bar_command(level_, kDisplayStereo, &m), c.stereo_answer) << c.stereo << ' ' << c.over_id;
    EXPECT_EQ(w->state.stereo_mode, int32_t(c.stereo));
    EXPECT_EQ((w->top.display_settings.button_flags & BUTTON_LIT) != 0, c.lit);
    EXPECT_EQ((o->display.stereo_mode_menu.gadget.flags & kPanelInactive) == 0, c.lit);
    EXPECT_EQ(top_bar_command(level_, kDisplayStereoMode, &m), c.method_answer) << c.stereo << ' ' << c.over_id;
  }
  w->state.references[0].id = 0;
}

}  // namespace
