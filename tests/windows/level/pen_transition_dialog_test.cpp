// The pen-transition dialog: the slider steps among the other colour values, the colour swatch
// image in its five forms, the parameters "Draw" writes for palette and direct colours with the
// activity rules, the partner copy of a value, and the dialog on a private X server opened on a
// fake level window with a palette colour: values picked on the sliders by real clicks, "Draw"
// sending the level window its command. A screenshot is kept.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <memory>
#include <vector>

#include "compositor/display_views.h"
#include "gui/message_codes.h"
#include "gui/graf_settings.h"
#include "image/run_coded_image.h"
#include "paint/picture_window_state.h"
#include "windows/level/pen_transition_dialog.h"

namespace {

TEST(PenSliderStep, StopsAtTheOtherValuesAndTheMiddle) {
  struct Case {
    uint32_t v;
    bool up;
    std::vector<uint32_t> others;
    uint32_t next;
  } cases[] = {
      {100, true, {90, 120, 200}, 120},
      {120, true, {90, 100, 200}, 128},  // none above below 128: the middle
      {128, true, {90, 200}, 200},
      {200, true, {90, 100}, 255},
      {255, true, {90}, 0},              // wraps
      {100, false, {90, 120, 200}, 90},
      {100, false, {120, 200}, 0},
      {128, false, {200}, 0},
      {200, false, {90, 120}, 128},
      {200, false, {150, 120}, 150},
      {0, false, {90}, 255},             // wraps
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> values = c.others;
    values.push_back(c.v);  // the slider itself is among the six
    EXPECT_EQ(pen_slider_step_value(c.v, c.up, values.data(), int32_t(values.size())), c.next)
        << c.v << (c.up ? " up" : " down");
  }
}

std::vector<uint32_t> swatch(uint32_t colour, uint32_t background, int32_t w, int32_t h) {
  std::vector<uint32_t> words(size_t(w * h), 0);
  colour_swatch_image(words.data(), colour, background, w, h);
  expand_runs(words.data(), w, h);
  return words;
}

TEST(ColourSwatch, SmallSwatchesAreUniform) {
  struct Case {
    uint32_t colour, background, expected;
  } cases[] = {
      {0x80FF0000, 0x00123456, 0xFF123456},  // the background made opaque
      {0x00010203, 0x00123456, 0xFF000000},  // a palette reference: black
  };
  for (const Case& c : cases) {
    for (auto size : std::vector<std::pair<int, int>>{{3, 10}, {10, 3}}) {
      for (uint32_t p : swatch(c.colour, c.background, size.first, size.second)) EXPECT_EQ(p, c.expected);
    }
  }
  for (uint32_t p : swatch(0xFF00FF00, 0xFF00FF00, 12, 8)) EXPECT_EQ(p, 0xFF00FF00u) << "colour and background equal";
}

TEST(ColourSwatch, TransparentIsACheckerAndOpaqueAFramedBox) {
  const std::vector<uint32_t> checker = swatch(0x0000FFFF, 0xFF808080, 10, 6);
  EXPECT_EQ(checker[0], 0xFF000000u);
  EXPECT_EQ(checker[5], 0xFFFFFFFFu);
  EXPECT_EQ(checker[3 * 10 + 0], 0xFFFFFFFFu);
  EXPECT_EQ(checker[3 * 10 + 9], 0xFF000000u);
  // 20 x 12: u = 3 rows of background, then 2 (e - u) = 6 rows with q = 5, 2 (f - q) = 10.
  const std::vector<uint32_t> box = swatch(0xFF0000FF, 0xFF808080, 20, 12);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(box[2 * 20 + x], 0xFF808080u);
  EXPECT_EQ(box[3 * 20 + 4], 0xFF808080u);
  EXPECT_EQ(box[3 * 20 + 5], 0xFF0000FFu);
  EXPECT_EQ(box[8 * 20 + 14], 0xFF0000FFu);
  EXPECT_EQ(box[8 * 20 + 15], 0xFF808080u);
  EXPECT_EQ(box[9 * 20 + 10], 0xFF808080u);
}

TEST(ColourSwatch, TranslucentShowsTheBandsAndTheColourOverBoth) {
  // Translucent red on 40 x 20: u = 5, e = 10, q = 10, f = 20.
  const std::vector<uint32_t> s = swatch(0x80FF0000, 0xFF808080, 40, 20);
  auto at = [&](int x, int y) { return s[size_t(y * 40 + x)]; };
  EXPECT_EQ(at(20, 4), 0xFF808080u);
  EXPECT_EQ(at(9, 5), 0xFF808080u);
  EXPECT_EQ(at(10, 5), 0xFF000000u);
  EXPECT_EQ(at(19, 9), 0xFF000000u);
  EXPECT_EQ(at(20, 9), 0xFFFFFFFFu);
  EXPECT_EQ(at(29, 9), 0xFFFFFFFFu);
  EXPECT_EQ(at(30, 9), 0xFF808080u);
  // Red at alpha 128 over black is 128 red; over white 255 red and 127 green and blue.
  EXPECT_EQ(at(10, 10), 0xFF800000u);
  EXPECT_EQ(at(20, 14), 0xFFFF7F7Fu);
  EXPECT_EQ(at(20, 15), 0xFF808080u);
}

// A dialog record without a window, for the rules that need none.
struct LooseDialog {
  PenTransitionDialog d{};
  PictureWindowState p{};
  LooseDialog(uint32_t colour, std::vector<uint32_t> values) {
    d.picture = &p;
    d.colour = colour;
    for (size_t i = 0; i < values.size(); ++i) d.slider_values[i].position = values[i];
  }
};

TEST(PenTransitionParameters, PaletteAndDirectColours) {
  // A palette colour of strength 200 whose last strength is set to 0.
  LooseDialog palette(0x00C80105, {200, 0, 0, 0, 0, 0, 0, 0, 10, 10, 255, 255});
  EXPECT_TRUE(pen_transition_changes(&palette.d));
  pen_transition_parameters_write(&palette.d, &palette.p);
  EXPECT_EQ(palette.p.transition_first_colour, 0x00FF0105u);
  EXPECT_EQ(palette.p.transition_last_colour, 0x00000105u);
  EXPECT_EQ(palette.p.transition_first_alpha, 200);
  // A direct colour: the first word opaque, the last with the last alpha.
  LooseDialog direct(0xFF102030, {255, 64, 16, 160, 32, 32, 48, 48, 3, 9, 100, 200});
  direct.d.mode_value.choice = 3;
  pen_transition_parameters_write(&direct.d, &direct.p);
  EXPECT_EQ(direct.p.transition_first_colour, 0xFF102030u);
  EXPECT_EQ(direct.p.transition_last_colour, 0x40A02030u);
  EXPECT_EQ(direct.p.transition_mode, 3);
  EXPECT_EQ(direct.p.transition_first_size, 3);
  EXPECT_EQ(direct.p.transition_last_size, 9);
  EXPECT_EQ(direct.p.transition_first_pressure, 100);
  EXPECT_EQ(direct.p.transition_last_pressure, 200);
}

TEST(PenTransitionParameters, WhatCountsAsAChange) {
  struct Case {
    uint32_t colour;
    std::vector<uint32_t> values;
    bool changes;
  } cases[] = {
      {0x00C80105, {200, 200, 0, 0, 0, 0, 0, 0, 5, 5, 9, 9}, false},
      {0x00C80105, {200, 200, 1, 9, 0, 0, 0, 0, 5, 5, 9, 9}, false},  // colours of a palette colour do not count
      {0xFF102030, {255, 255, 1, 9, 0, 0, 0, 0, 5, 5, 9, 9}, true},
      {0x0000FFFF, {0, 0, 0, 0, 0, 7, 0, 0, 5, 5, 9, 9}, true},       // the transparent word is no palette colour
      {0xFF102030, {255, 255, 0, 0, 0, 0, 0, 0, 5, 6, 9, 9}, true},
      {0xFF102030, {255, 255, 0, 0, 0, 0, 0, 0, 5, 5, 9, 8}, true},
  };
  for (const Case& c : cases) {
    LooseDialog l(c.colour, c.values);
    EXPECT_EQ(pen_transition_changes(&l.d), c.changes) << std::hex << c.colour;
  }
}

TEST(PenTransitionLabels, ACopyToThePartnerFormatsBoth) {
  LooseDialog l(0xFF000000, {0, 0, 0, 0, 0, 0, 0, 0, 17, 4, 0, 0});
  pen_transition_value_labels(&l.d, int32_t(kPenSliderFirst) + 8 + kPenCopyToPartner);
  EXPECT_EQ(l.d.slider_values[9].position, 17u);
  EXPECT_EQ(l.d.slider_values[8].position, 17u);
  EXPECT_EQ(l.d.slider_values[11].position, 0u) << "no other pair";
}

class PenTransitionWindow : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    picture_.colour_slots[0] = 0x00C80105;  // strength 200, page 1, entry 5
    picture_.resolved_colours[0] = 0xFF3060C0;
    picture_.pen_size = 6;
    picture_.pen_pressure = 200;
    if (WindowPlacement* slot = window_placement_get(kPenTransitionPlacement)) slot->width = -1;
  }
  void TearDown() override {
    if (auto* d = static_cast<PenTransitionDialog*>(picture_.pen_transition_dialog)) pen_transition_dialog_close(d, 0);
    window_placements_free();
    // The picture views the swatches drew through belong to the display this test ends.
    display_views_close();
    SceneDialogFixture::TearDown();
  }
  void script_ending() override {
    if (auto* d = static_cast<PenTransitionDialog*>(picture_.pen_transition_dialog)) pen_transition_dialog_close(d, 0);
  }
  PenTransitionDialog* dialog() { return static_cast<PenTransitionDialog*>(picture_.pen_transition_dialog); }
  PictureWindowState picture_{};
};

TEST_F(PenTransitionWindow, PaletteColourValuesPickedAndDrawn) {
  TestWindow* level = open_window("Level", 40, 40, 700, 560);
  ASSERT_EQ(pen_transition_dialog(&level->window, &picture_, 0), STATUS_OK);
  PenTransitionDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->window.title, "Pen transition on sequence");
  EXPECT_EQ(pen_transition_first(d, kPenPairAlpha), 200);
  EXPECT_EQ(pen_transition_last(d, kPenPairAlpha), 200);
  EXPECT_EQ(pen_transition_first(d, kPenPairRed), 0);
  EXPECT_EQ(pen_transition_first(d, kPenPairSize), 6);
  EXPECT_EQ(pen_transition_last(d, kPenPairPressure), 200);
  EXPECT_TRUE(d->sliders[2].gadget.flags & GADGET_INACTIVE_LOOK) << "colour rows of a palette colour";
  EXPECT_TRUE(d->draw_button.gadget.flags & GADGET_INACTIVE_LOOK) << "nothing changes yet";
  EXPECT_STREQ(d->value_texts[0], "First: 200");
  const Window xid_d = d->window.platform.x_window;
  std::vector<Step> steps{{[&] {
                             xtest_focus(observer_, xid_d);
                             return true;
                           }},
                          {[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  // "Draw" does nothing while inactive.
  steps.push_back({[&] {
    click_gadget(xid_d, d->draw_button.gadget);
    return true;
  }, 10});
  // A click on the last alpha slider's track before its knob steps down to the middle stop.
  steps.push_back({[&] {
    EXPECT_EQ(dialog(), d);
    const ScrollerGadget& s = d->sliders[1];
    xtest_move_to(observer_, xid_d, s.track_start + 1, (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return pen_transition_last(d, kPenPairAlpha) == 128; }, 10});
  steps.push_back({[&] {
    EXPECT_STREQ(d->value_texts[1], "Last: 128");
    // The first pen size copied to the last one, as "alt_menu1" on its slider does.
    d->slider_values[8].position = 17;
    pen_transition_value_labels(d, int32_t(kPenSliderFirst) + 8 + kPenCopyToPartner);
    EXPECT_STREQ(d->value_texts[8], "First: 17");
    EXPECT_STREQ(d->value_texts[9], "Last: 17");
    EXPECT_FALSE(d->draw_button.gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_GT(screenshot(xid_d, "pen_transition_dialog"), 0);
    received().clear();
    click_gadget(xid_d, d->draw_button.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return dialog() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(picture_.transition_first_colour, 0x00FF0105u);
  EXPECT_EQ(picture_.transition_last_colour, 0x00800105u);
  EXPECT_EQ(picture_.transition_first_alpha, 200);
  EXPECT_EQ(picture_.transition_first_size, 17);
  EXPECT_EQ(picture_.transition_last_size, 17);
  EXPECT_EQ(notices("Level"), (std::vector<uint32_t>{kPenTransitionCommand}));
  WindowPlacement* slot = window_placement_get(kPenTransitionPlacement);
  ASSERT_NE(slot, nullptr);
  EXPECT_GT(slot->width, 0) << "the geometry is remembered";
}

}  // namespace
