// The onion-skin tints: hues to colours, and the ramp, swatches and hue sliders driven by real
// pointer input in a window of the engine, with the swatches' colours read back from the screen.
#include "tests/compositor/fx_fixture.h"

#include <cstring>
#include <vector>

#include "capture/capture_state.h"
#include "capture/tint_controls.h"
#include "gui/graf_settings.h"
#include "gui/message_routing.h"
#include "paint/picture_window_state.h"

namespace {

uint32_t tint_of(int32_t hue) {
  uint32_t c[3];
  tint_colours_of(hue, c);
  return c[0];
}

TEST(TintColours, HuesBecomeTheTintAndItsTwoCompanions) {
  struct Case {
    int32_t hue;
    uint32_t t, a, b;
  };
  // T, then A (the scaled channel at 3/4, the zero one at 1) and B (halved, the zero one at 2);
  // one hue in each of the six sectors.
  const Case cases[] = {
      {0, 0xC00300, 0xC00201, 0xC00102},    // t = 3: G = 3 scaled
      {60, 0x6FC000, 0x53C001, 0x37C002},   // t = 363: R = q(148) = 111 scaled
      {100, 0x00C045, 0x01C033, 0x02C022},  // t = 603: B = q(91) = 69 scaled
      {128, 0x00BDC0, 0x018DC0, 0x025EC0},  // t = 771: G = q(252) = 189 scaled
      {200, 0x8700C0, 0x6501C0, 0x4302C0},  // t = 1203: R = q(179) = 135 scaled
      {255, 0xC00002, 0xC00101, 0xC00201},  // t = 1533: B = q(2) = 2 scaled
  };
  for (const Case& c : cases) {
    uint32_t got[3];
    tint_colours_of(c.hue, got);
    EXPECT_EQ(got[0], c.t) << c.hue;
    EXPECT_EQ(got[1], c.a) << c.hue;
    EXPECT_EQ(got[2], c.b) << c.hue;
  }
}

class TintControlsTest : public FxFixture {
 protected:
  void SetUp() override {
    FxFixture::SetUp();
    capture_state_init(&capture);
    state.capture = &capture;
    capture.tints = &tints;
  }
  void TearDown() override {
    for (TintRow& row : tints.rows) scroller_release(&row.slider);
    capture_state_release(&capture);
    FxFixture::TearDown();
  }

  // The ramp (256 pixels inside its frame), then four rows of a swatch and a hue slider.
  TestWindow* build(const int32_t hues[4]) {
    TestWindow* w = open_window("W", 20, 20, 420, 220);
    tints = TintControls{};
    tints.frame_code = 0x80;
    const int32_t frame = theme_frame(tints.frame_code);
    tints.ramp_value = GadgetValue{kTintRampCode, 0, VALUE_PLAIN, nullptr};
    tint_gadget_init(&tints.ramp, &tints.ramp_value, &w->window, &state);
    place(&tints.ramp, w, {10, 10, 10 + 256 + 2 * frame, 30});
    tints.ramp.hit_x1 = 256 + 2 * frame, tints.ramp.hit_y1 = 20;
    for (int32_t i = 0; i < kTintCount; ++i) {
      TintRow& row = tints.rows[i];
      const int32_t y = 40 + 36 * i;
      row.swatch_value = GadgetValue{kTintSwatchCode + uint32_t(i), 0, VALUE_PLAIN, nullptr};
      tint_gadget_init(&row.swatch, &row.swatch_value, &w->window, &state);
      place(&row.swatch, w, {10, y, 50, y + 24});
      row.swatch.hit_x1 = 40, row.swatch.hit_y1 = 24;
      row.hue = RangeValue{kTintSliderCode + uint32_t(i), uint32_t(hues[i]), 256, 1};
      slider_init(&row.slider, &row.hue, &w->window);
      place(&row.slider.gadget, w, {60, y, 400, y + row.slider.pref_height});
      scroller_update(&row.slider);
    }
    tint_colours_update(&state, 0x0F);
    w->behaviour = [this](MessageRecord* m) {
      if (m->code == MSG_CHANGED) answers.push_back(tint_controls_event(&state, m));
      return 0;
    };
    return w;
  }

  int32_t hue(int32_t i) const { return int32_t(tints.rows[i].hue.position); }
  uint32_t swatch_pixel(TestWindow* w, int32_t i) {
    const Rect& r = tints.rows[i].swatch.box.rect;
    return pixel(w, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  }

  // Clicks a window point with a button and modifiers held as the user would.
  std::vector<Step> click_at(TestWindow* w, int32_t x, int32_t y, unsigned which = 1, KeySym modifier = 0) {
    return {{[=, this] {
               if (modifier) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, modifier), True, CurrentTime);
               click(w, x, y, which);
               if (modifier) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, modifier), False, CurrentTime);
               XFlush(observer_);
               return true;
             },
             30}};
  }

  CaptureState capture;
  PictureWindowState state{};
  TintControls tints{};
  std::vector<int32_t> answers;
};

TEST_F(TintControlsTest, AClickAtTheRampsLeftEdgeSetsBeforeHues0AndAfterHues128) {
  const int32_t hues[4] = {142, 142, 14, 14};
  TestWindow* w = build(hues);
  tints.onion_colours = kOnionTinted;
  const int32_t frame = theme_frame(tints.frame_code);
  std::vector<Step> steps = activate(w);
  for (const Step& s : click_at(w, 10 + frame, 20)) steps.push_back(s);
  steps.push_back({[&] { return !answers.empty(); }});
  steps.push_back({[&] {
                     EXPECT_EQ(swatch_pixel(w, kTintBefore), tint_of(0)) << "the swatch shows the new tint";
                     EXPECT_EQ(swatch_pixel(w, kTintAfter), tint_of(128));
                     screenshot(w, "tint_controls_ramp_left");
                     return true;
                   }});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(answers, (std::vector<int32_t>{int32_t(STATUS_NONE)})) << "tinted onion skin: the view redraws";
  EXPECT_EQ(hue(kTintBefore), 0);
  EXPECT_EQ(hue(kTintKeysBefore), 0);
  EXPECT_EQ(hue(kTintAfter), 128);
  EXPECT_EQ(hue(kTintKeysAfter), 128);
  EXPECT_EQ(tints.colours[kTintBefore][0], 0xC00300u);
  const uint8_t* options = gui_options();
  EXPECT_EQ(options[3], 113) << "a before hue is remembered as hue + 113";
  EXPECT_EQ(options[5], 113) << "an after hue as hue - 15";
}

TEST_F(TintControlsTest, SwatchClicksResetOrExchangeHuesAndAnUnchangedHueRedrawsNothing) {
  const int32_t hues[4] = {10, 20, 30, 40};
  TestWindow* w = build(hues);
  tints.onion_colours = 0;  // the onion skin shows original colours: no view redraw is asked
  auto centre = [&](int32_t i, int32_t* x, int32_t* y) {
    const Rect& r = tints.rows[i].swatch.box.rect;
    *x = (r.x1 + r.x2) / 2, *y = (r.y1 + r.y2) / 2;
  };
  int32_t x, y;
  std::vector<Step> steps = activate(w);
  // Shift with the left button is bound to "alt_menu2": "Before (-):" exchanges both pairs.
  centre(kTintBefore, &x, &y);
  for (const Step& s : click_at(w, x, y, 1, XK_Shift_L)) steps.push_back(s);
  steps.push_back({[&] { return answers.size() == 1; }});
  steps.push_back({[&] {
                     EXPECT_EQ(hue(kTintBefore), 30);
                     EXPECT_EQ(hue(kTintKeysBefore), 40);
                     EXPECT_EQ(hue(kTintAfter), 10);
                     EXPECT_EQ(hue(kTintKeysAfter), 20);
                     return true;
                   }});
  // A plain click on "Keys after:" resets its hue to 14, on "Before (-):" to 142.
  centre(kTintKeysAfter, &x, &y);
  for (const Step& s : click_at(w, x, y)) steps.push_back(s);
  steps.push_back({[&] { return answers.size() == 2; }});
  centre(kTintBefore, &x, &y);
  for (const Step& s : click_at(w, x, y)) steps.push_back(s);
  steps.push_back({[&] { return answers.size() == 3; }});
  // Clicking it again changes nothing.
  for (const Step& s : click_at(w, x, y)) steps.push_back(s);
  steps.push_back({[&] { return answers.size() == 4; }});
  steps.push_back({[&] {
                     EXPECT_EQ(swatch_pixel(w, kTintBefore), tint_of(142));
                     EXPECT_EQ(swatch_pixel(w, kTintKeysAfter), tint_of(14));
                     screenshot(w, "tint_controls_swatches");
                     return true;
                   }});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(hue(kTintKeysAfter), 14);
  EXPECT_EQ(hue(kTintBefore), 142);
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST_F(TintControlsTest, ASliderMovedWithTheMiddleButtonGivesTheOtherSideTheOppositeHue) {
  const int32_t hues[4] = {142, 142, 14, 14};
  TestWindow* w = build(hues);
  tints.onion_colours = kOnionTinted;
  ScrollerGadget& slider = tints.rows[kTintBefore].slider;
  const int32_t y = (slider.gadget.box.rect.y1 + slider.gadget.box.rect.y2) / 2;
  std::vector<Step> steps = activate(w);
  // The middle button is bound to "third_mb": a click on the track steps the hue and carries it.
  for (const Step& s : click_at(w, slider.track_start + 2, y, 2)) steps.push_back(s);
  steps.push_back({[&] { return !answers.empty(); }, 20});
  ASSERT_TRUE(run_steps(steps));
  const int32_t v = hue(kTintBefore);
  EXPECT_NE(v, 142) << "the slider moved";
  EXPECT_EQ(hue(kTintKeysBefore), v);
  EXPECT_EQ(hue(kTintAfter), (v - 128) & 255);
  EXPECT_EQ(hue(kTintKeysAfter), (v - 128) & 255);
  EXPECT_EQ(answers.back(), int32_t(STATUS_NONE));
}

TEST_F(TintControlsTest, TheRowsFollowTheTintOptionWhileTheSettingsAreShown) {
  const int32_t hues[4] = {142, 142, 30, 14};
  TestWindow* w = build(hues);
  GadgetValue option{1, 0, VALUE_PLAIN, nullptr};
  GadgetRecord option_gadget;
  gadget_init(&option_gadget);
  option_gadget.value = &option;
  tints.tint_option = &option_gadget;
  tints.settings_shown = true;
  tint_rows_enable(&state);
  EXPECT_TRUE(tints.rows[2].swatch.flags & GADGET_INACTIVE_LOOK) << "the option is off";
  EXPECT_FALSE(tints.ramp.flags & GADGET_TAKES_MESSAGES);
  // A click on a disabled swatch reaches nobody; once the option is on, the rows work again.
  std::vector<Step> steps = activate(w);
  for (const Step& s : click_at(w, 30, 40 + 36 * 2 + 12)) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_TRUE(answers.empty());
    option.choice = 1;
    tint_rows_enable(&state);
    EXPECT_FALSE(tints.rows[2].swatch.flags & GADGET_INACTIVE_LOOK);
    EXPECT_TRUE(tints.ramp.flags & GADGET_TAKES_MESSAGES);
    return true;
  }});
  for (const Step& s : click_at(w, 30, 40 + 36 * 2 + 12)) steps.push_back(s);
  steps.push_back({[&] { return answers.size() == 1; }});
  steps.push_back({[&] {
    tints.settings_shown = false;
    option.choice = 0;
    tint_rows_enable(&state);
    EXPECT_FALSE(tints.rows[2].swatch.flags & GADGET_INACTIVE_LOOK) << "hidden settings are left alone";
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(hue(2), 14) << "the enabled swatch was reset";
}

}  // namespace
