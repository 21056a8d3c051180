// The "Display settings" window of the Record variant: opened from the top bar, its boxes reach
// the canvas's onion options through the level window (XTest), the onion mode and "Tinted onion
// skin layers" follow each other, and the stereo codes answer whether the canvas is composed
// again.
#include "tests/windows/picture/picture_window_fixture.h"

#include <functional>
#include <vector>

#include "capture/display_panels.h"
#include "capture/tint_controls.h"
#include "gui/graf_settings.h"
#include "gui/message_routing.h"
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
  // Focuses the level window and opens the display settings from the top bar.
  std::vector<Step> settings_opened(PictureWindow* w, DisplaySettingsPanel& d) {
    return {{[this] {
               xtest_focus(observer_, xid());
               return (level_->window.flags & WINDOW_ACTIVE) != 0;
             }, 10},
            click([this] { return xid(); }, w->top.display_settings.gadget),
            wait_for([&d] { return d.built && d.window.platform.x_window != 0; }, 20)};
  }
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
  std::vector<Step> steps = settings_opened(w, d);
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
    EXPECT_GT(screenshot(panel(), "record_display_settings"), 0);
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

// A click on the "Before (-):" swatch sets its hue back to 142: its slider, the remembered hue
// and the onion skin's three "before" tint colours follow, and the tinted onion is drawn again.
TEST_F(DisplaySettingsCodesTest, ATintSwatchClickResetsItsHueAndRetintsTheOnionSkin) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  DisplayPanels* o = w->record.panels;
  ASSERT_NE(o, nullptr);
  DisplaySettingsPanel& d = o->display;
  w->top.onion_value.choice = 1;  // "Tinted colors": the tint rows take clicks
  w->tints.rows[kTintBefore].hue.position = 0;
  w->tints.rows[kTintAfter].hue.position = 0;
  onion_tints_update(w);
  const int32_t after_tint = w->onion_tints[4];
  auto panel = [&d] { return Window(d.window.platform.x_window); };
  std::vector<Step> steps = settings_opened(w, d);
  for (Step& step : std::vector<Step>{
       wait_for([&] {
         EXPECT_EQ(o->tint_strength[kTintBefore].position, 0u) << "the slider shows the hue";
         EXPECT_FALSE(d.tint_toggles[0].gadget.flags & kPanelInactive);
         w->onion_cache.built = true;
         return true;
       }, 0),
       click(panel, d.tint_toggles[0].gadget),
       wait_for([&] { return o->tint_strength[kTintBefore].position == 142; }),
       wait_for([&] {
         // Hue 142: blue at 0xC0, green 168 less a quarter; then three
         // quarters and half of it, with 1 and 2 in the red channel.
         EXPECT_EQ(uint32_t(w->onion_tints[2]), 0x007EC0u);
         EXPECT_EQ(uint32_t(w->onion_tints[1]), 0x015EC0u);
         EXPECT_EQ(uint32_t(w->onion_tints[0]), 0x023FC0u);
         EXPECT_EQ(w->onion_tints[4], after_tint) << "the other tints stay";
         EXPECT_EQ(gui_options()[3], uint8_t(142 + 113)) << "the hue is remembered";
         EXPECT_FALSE(w->onion_cache.built) << "the tinted onion is built again";
         return true;
       }, 0)})
    steps.push_back(step);
  EXPECT_TRUE(run_steps(steps, 4000));
}

// Without a click position the codes of the tint rows change nothing and answer 0 outside the
// tinted onion mode.
TEST_F(DisplaySettingsCodesTest, TintCodesAnswerComposeOnlyForTheTintedOnion) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  DisplayPanels* o = w->record.panels;
  ASSERT_NE(o, nullptr);
  MessageRecord m{};
  const struct {
    uint32_t onion;
    uint32_t hue;
    Status answer;
  } cases[] = {
      {1, 40, kComposeAgain},  // a moved slider while the onion is tinted
      {2, 90, STATUS_OK},      // "Original colors": the colours change, nothing to compose
      {1, 90, STATUS_OK},      // the same hue again
  };
  for (const auto& c : cases) {
    w->top.onion_value.choice = c.onion;
    o->tint_strength[kTintKeysAfter].position = c.hue;
    payload_put_u32(&m, kTintSliderCode + kTintKeysAfter);
    EXPECT_EQ(top_bar_command(level_, kTintSliderCode + kTintKeysAfter, &m), c.answer) << c.onion << ' ' << c.hue;
    EXPECT_EQ(w->tints.rows[kTintKeysAfter].hue.position, c.hue);
    uint32_t colours[3];
    tint_colours_of(int32_t(c.hue), colours);
    EXPECT_EQ(uint32_t(w->onion_tints[12]), colours[0]) << "the nearest keys-after position";
    EXPECT_EQ(uint32_t(w->onion_tints[14]), colours[2]) << "the farthest";
  }
}

// The Paint variant opens its own "Display settings" from the top bar, and their boxes reach its
// onion skin.
TEST_F(DisplaySettingsCodesTest, PaintOpensItsOwnSettingsAndTheirBoxesReachTheOnionSkin) {
  const ObjectId item = picture_item("painted", std::vector<uint32_t>(32 * 24, 0xFFFFFFFFu), 32, 24);
  PictureWindow* w = open_on_item(item);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->paint_panels, nullptr);
  DisplaySettingsPanel& d = w->paint_panels->display;
  w->onion_sublayers = 0xFF;
  w->onion_behind = 0;
  w->top.onion_value.choice = 2;  // "Original colors"
  auto panel = [&d] { return Window(d.window.platform.x_window); };
  std::vector<Step> steps = settings_opened(w, d);
  for (Step& step : std::vector<Step>{
       wait_for([&] {
         EXPECT_EQ(w->paint_panels->onion[3].choice, 0u) << "untinted onion";
         return true;
       }, 0),
       click(panel, d.sublayer_boxes[1].gadget),
       wait_for([&] { return w->onion_sublayers == 0xFD; }),
       click(panel, d.onion_boxes[2].gadget),
       wait_for([&] { return w->onion_behind == 1; }),
       // "Tinted onion skin layers" turns the onion to "Tinted colors".
       click(panel, d.onion_boxes[3].gadget),
       wait_for([&] { return (w->top.onion_value.choice & 3) == 1; }),
       wait_for([&] {
         EXPECT_GT(screenshot(panel(), "paint_display_settings"), 0);
         return true;
       }, 0)})
    steps.push_back(step);
  EXPECT_TRUE(run_steps(steps, 4000));
}

// Switching to Record takes Paint's display settings down with their window (Record shows its
// own), the "Display settings" toggle goes dark without a stereoscopic mode, and Paint makes a
// fresh record when it comes back.
TEST_F(DisplaySettingsCodesTest, RecordFreesPaintsSettingsAndPaintMakesThemAgain) {
  const ObjectId item = picture_item("switched", std::vector<uint32_t>(32 * 24, 0xFFFFFFFFu), 32, 24);
  PictureWindow* w = open_on_item(item);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->paint_panels, nullptr);
  ASSERT_TRUE(w->top.toggles_exist);
  DisplaySettingsPanel& d = w->paint_panels->display;
  w->state.stereo_mode = 0;
  std::vector<Step> steps = settings_opened(w, d);
  steps.push_back(wait_for([&] {
    w->top.display_settings.button_flags |= BUTTON_ON;  // as a click on it leaves it
    // The settings window opens over the top bar's toggles: moved aside.
    XMoveWindow(observer_, Window(d.window.platform.x_window), 0, 1024 - d.window.height);
    XFlush(observer_);
    return true;
  }, 20));
  steps.push_back({[this] {
                     xtest_focus(observer_, xid());
                     return (level_->window.flags & WINDOW_ACTIVE) != 0;
                   }, 10});
  steps.push_back(click([this] { return xid(); }, w->top.record.gadget));
  steps.push_back(wait_for([&] { return w->picture_window_variant == kVariantRecord; }, 10));
  steps.push_back(wait_for([&] {
    EXPECT_EQ(w->paint_panels, nullptr) << "Paint's settings record went with the variant";
    EXPECT_FALSE(w->top.display_settings.button_flags & BUTTON_ON) << "no stereo mode: the toggle is dark";
    EXPECT_TRUE(w->top.record.button_flags & BUTTON_ON);
    EXPECT_FALSE(w->top.paint.button_flags & BUTTON_ON);
    EXPECT_NE(w->record.panels, nullptr);
    EXPECT_FALSE(w->record.panels->display.built);
    return true;
  }, 0));
  steps.push_back(click([this] { return xid(); }, w->top.paint.gadget));
  steps.push_back(wait_for([&] { return w->picture_window_variant == kVariantPaint; }, 10));
  steps.push_back(wait_for([&] {
    EXPECT_NE(w->paint_panels, nullptr) << "Paint makes its record again";
    EXPECT_FALSE(w->paint_panels->display.built);
    EXPECT_EQ(w->record.panels, nullptr) << "Record's went with its variant";
    return true;
  }, 0));
  EXPECT_TRUE(run_steps(steps, 4000));
}

}  // namespace
