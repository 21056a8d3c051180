// The display settings and crop to content panels on a private X server, opened on a fake level
// window: a stored stereo value the variant does not offer reset with the stereo mode inactive,
// the tint rows present but inactive while the onion skin is untinted, the key of layer_3
// flipping "3. Outline" as a click would, changes passed to the level window but never the
// panel's own "Close", the placement remembered; the crop panel's border held to 63 and shown
// with "%", "Crop enabled" switching its dependent gadgets, the two cropping modes excluding each
// other, and closing storing the settings back. Screenshots are kept.
#include "tests/gui/widget_test_support.h"

#include <X11/keysym.h>

#include <memory>
#include <vector>

#include "capture/display_panels.h"
#include "capture/tint_controls.h"
#include "compositor/display_views.h"
#include "compositor/fx_module.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"

namespace {

class DisplayPanelsWindow : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    panels_ = std::make_unique<DisplayPanels>();
  }
  void TearDown() override {
    close_all();
    // The picture views the tint buttons drew through belong to the display this test ends.
    display_views_close();
    WidgetFixture::TearDown();
  }
  void close_all() {
    if (panels_->display.window.flags & WINDOW_OPEN) display_settings_release(&panels_->display, 0);
    crop_panel_close(&panels_->crop_panel);
  }
  void script_ending() override { close_all(); }
  std::vector<Step> activate_window(WindowRecord* w) {
    return {{[this, w] {
               xtest_focus(observer_, w->platform.x_window);
               return true;
             }},
            {[w] { return (w->flags & WINDOW_ACTIVE) != 0; }, 10}};
  }
  std::unique_ptr<DisplayPanels> panels_;
};

TEST_F(DisplayPanelsWindow, DisplaySettingsPassChangesOnAndFlipSublayersByKey) {
  TestWindow* level = open_window("Level", 20, 20, 800, 700);
  display_panels_init(panels_.get(), &level->window, 0);
  panels_->stereo.choice = 3;  // "Left and Right captures" is offered in the capture variant only
  panels_->stereo_mode.choice = 9;
  panels_->onion_switch = 2;
  panels_->tint_strength[1].position = 300;
  TintControls tints{};
  tints.colours[1][0] = 0x00FF00;
  tints.colours[3][0] = 0x0000FF;
  panels_->tints = &tints;
  ASSERT_EQ(display_settings_panel(panels_.get(), 0), STATUS_OK);
  DisplaySettingsPanel& p = panels_->display;
  EXPECT_STREQ(p.window.title, "Display settings");
  EXPECT_EQ(panels_->stereo.choice, 0u);
  EXPECT_EQ(panels_->stereo_mode.choice, 0u);
  EXPECT_TRUE(p.stereo_mode_menu.gadget.flags & kPanelInactive);
  EXPECT_EQ(p.stereo_texts[3], nullptr) << "three stereo entries outside the capture variant";
  EXPECT_EQ(panels_->tint_strength[1].position, 255u);
  EXPECT_EQ(panels_->onion[3].choice, 0u) << "untinted";
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(p.tint_sliders[i].gadget.flags & GADGET_ACTIVE) << "the rows are present";
    EXPECT_TRUE(p.tint_sliders[i].gadget.flags & kPanelInactive);
    EXPECT_TRUE(p.tint_toggles[i].gadget.flags & kPanelInactive);
  }
  EXPECT_TRUE(p.tint_ramp.gadget.flags & kPanelInactive);
  const Window xid_p = p.window.platform.x_window;
  std::vector<Step> steps = activate_window(&p.window);
  steps.push_back({[&] {
    received().clear();
    key(XK_3);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(panels_->sublayers[2].choice, 1u) << "layer_3 flips \"3. Outline\"";
    EXPECT_EQ(notices("Level"), (std::vector<uint32_t>{kDisplaySublayer + 2}));
    click_gadget(xid_p, p.sublayer_boxes[2].gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(panels_->sublayers[2].choice, 0u) << "a click flips it back";
    EXPECT_EQ(notices("Level"), (std::vector<uint32_t>{kDisplaySublayer + 2, kDisplaySublayer + 2}));
    click_gadget(xid_p, p.onion_boxes[3].gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(panels_->onion[3].choice, 1u);
    EXPECT_EQ(notices("Level").back(), kDisplayTinted);
    // The tint buttons show their row's colour.
    for (int i : {1, 3}) {
      const Rect& r = p.tint_toggles[i].gadget.box.rect;
      EXPECT_EQ(pixel(xid_p, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2), tints.colours[i][0]) << i;
    }
    EXPECT_GT(server_.screenshot(xid_p, "display_settings_panel"), 0);
    received().clear();
    click_gadget(xid_p, p.close_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return !(p.window.flags & WINDOW_OPEN); }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(notices("Level").empty()) << "the panel's own Close stays with the panel";
  EXPECT_GT(panels_->width, 0) << "the placement is remembered";
}

TEST_F(DisplayPanelsWindow, CaptureVariantOffersTheCapturePair) {
  TestWindow* level = open_window("Level", 20, 20, 800, 700);
  display_panels_init(panels_.get(), &level->window, 1);
  panels_->stereo.choice = 3;
  ASSERT_EQ(display_settings_panel(panels_.get(), 0), STATUS_OK);
  EXPECT_EQ(panels_->stereo.choice, 3u);
  EXPECT_NE(panels_->display.stereo_texts[3], nullptr);
  EXPECT_FALSE(panels_->display.stereo_mode_menu.gadget.flags & kPanelInactive);
}

TEST_F(DisplayPanelsWindow, CropPanelBorderEnabledAndExclusiveModes) {
  TestWindow* level = open_window("Level", 20, 20, 800, 700);
  display_panels_init(panels_.get(), &level->window, 1);
  FxSettings* s = fx_settings();
  const uint32_t saved = s->display_options;
  s->display_options = 63 | kDisplayKeepAspect;
  panels_->crop.options = 0;
  ASSERT_EQ(crop_panel(panels_.get(), 0), STATUS_OK);
  CropToContentPanel& p = panels_->crop_panel;
  EXPECT_STREQ(p.window.title, "Crop to content");
  EXPECT_STREQ(p.border_text, "63%");
  EXPECT_EQ(p.box_values[0].choice, 1u) << "keep field aspect ratio from the settings";
  EXPECT_TRUE(p.enclose.gadget.flags & kPanelInactive) << "crop not enabled";
  EXPECT_TRUE(p.border_input.gadget.flags & kPanelInactive);
  EXPECT_FALSE(p.select_all.gadget.flags & kPanelInactive);
  // The border field read back: a percentage, a bare fraction of the picture, held to 0..63.
  struct Border {
    const char* typed;
    uint32_t border;
    const char* shown;
  } borders[] = {{"12%", 12, "12%"}, {"0.25", 25, "25%"}, {"100%", 63, "63%"}, {"-5", 0, "0%"}, {"x", 0, "0%"}, {"63", 63, "63%"}};
  for (const Border& b : borders) {
    std::snprintf(p.border_text, sizeof p.border_text, "%s", b.typed);
    MessageRecord m{};
    m.code = MSG_CHANGED;
    m.target = &p.window;
    payload_put_u32(&m, kCropBorder, 0);
    crop_panel_default_handler(&m);
    EXPECT_EQ(panels_->crop.options & kDisplayBorderWidth, b.border) << b.typed;
    EXPECT_STREQ(p.border_text, b.shown) << b.typed;
  }
  const Window xid_p = p.window.platform.x_window;
  std::vector<Step> steps = activate_window(&p.window);
  steps.push_back({[&] {
    click_gadget(xid_p, p.boxes[2].gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(p.box_values[2].choice, 1u);
    EXPECT_FALSE(p.enclose.gadget.flags & kPanelInactive) << "switched without a rebuild";
    EXPECT_FALSE(p.boxes[3].gadget.flags & kPanelInactive);
    click_gadget(xid_p, p.boxes[3].gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(p.box_values[3].choice, 1u);
    click_gadget(xid_p, p.boxes[4].gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(p.box_values[4].choice, 1u);
    EXPECT_EQ(p.box_values[3].choice, 0u) << "manual cropping turns active cropping off";
    EXPECT_GT(server_.screenshot(xid_p, "crop_panel"), 0);
    click_gadget(xid_p, p.close_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return !(p.window.flags & WINDOW_OPEN); }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(s->display_options & (kDisplayCropEnabled | kDisplayManualCrop | kDisplayActiveCrop),
            kDisplayCropEnabled | kDisplayManualCrop);
  EXPECT_EQ(s->display_options & kDisplayBorderWidth, 63u);
  s->display_options = saved;
}

}  // namespace
