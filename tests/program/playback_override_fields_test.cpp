// The fields of the x-sheet window's "Override playback defaults" in the program as it is
// assembled: the greyed fields of an override whose check box is off take no typing, and take it
// once the box is switched on.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <functional>
#include <string>
#include <vector>

#include "scene/xsheet_format.h"
#include "windows/level/playback_override.h"

namespace {

class PlaybackOverrideFields : public XsheetTableDriving {
 protected:
  PlaybackOverrideDialog* dialog() const { return w_ ? w_->playback_override : nullptr; }
  bool dialog_shown() const {
    PlaybackOverrideDialog* d = dialog();
    return d && (d->window.flags & WINDOW_OPEN) && d->built;
  }
  FrameFormat format() const {
    FrameFormat f{};
    xsheet_format_get(w_->xsheet, &f);
    return f;
  }
  static bool same(const FrameFormat& a, const FrameFormat& b) {
    return a.width == b.width && a.height == b.height && a.aspect == b.aspect && a.speed == b.speed &&
           a.interval_first == b.interval_first && a.interval_second == b.interval_second;
  }
  std::vector<Step> typing(InputGadget PlaybackOverrideDialog::*field, const std::string& text) {
    std::vector<Step> steps = field_typing([this] { return &dialog()->window; },
                                           [this, field] { return &(dialog()->*field); }, text);
    steps.push_back(handled());
    return steps;
  }

  // The dialog open over a fresh scene's x-sheet, with the keys.
  PlaybackOverrideDialog* dialog_opened(const char* scene) {
    if (!scene_made(scene, {"main"})) return nullptr;
    std::vector<Step> steps = xsheet_opening(scene, 0, &w_);
    for (const Step& s : choice_pick(&w_, kXsPlay, 1)) steps.push_back(s);
    steps.push_back({[this] { return dialog_shown(); }, 10});
    if (!run_steps(steps)) return nullptr;
    // The dialog takes the keys, as a window manager gives it the focus.
    return run_steps(activate(&dialog()->window)) ? dialog() : nullptr;
  }

  XsheetWindow* w_ = nullptr;
};

// Fault: with "Custom play interval" and "Custom play speed" off, their greyed First, Last and
// Frames/sec fields took the text typed ("1", "150", "12") and were shown editing. A greyed field
// keeps its text and does not edit; switched on, the same typing reaches it and is stored.
TEST_F(PlaybackOverrideFields, AGreyedFieldTakesNoTyping) {
  PlaybackOverrideDialog* d = dialog_opened("greyed fields");
  ASSERT_NE(d, nullptr) << "the dialog did not open";
  ASSERT_EQ(d->interval_on.choice, 0u);
  ASSERT_EQ(d->speed_on.choice, 0u);
  struct Case {
    const char* field_name;
    InputGadget PlaybackOverrideDialog::*field;
    std::string typed;
    std::function<std::string(PlaybackOverrideDialog*)> shown;
  };
  const std::vector<Case> cases = {
      {"First:", &PlaybackOverrideDialog::first_input, "7",
       [](PlaybackOverrideDialog* p) { return std::to_string(p->first_value.magnitude); }},
      {"Last:", &PlaybackOverrideDialog::last_input, "150",
       [](PlaybackOverrideDialog* p) { return std::to_string(p->last_value.magnitude); }},
      {"Frames/sec:", &PlaybackOverrideDialog::rate_input, "12",
       [](PlaybackOverrideDialog* p) { return std::string(p->rate_text); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field_name);
    ASSERT_TRUE((d->*c.field).gadget.flags & GADGET_INACTIVE_LOOK) << "the field is not greyed";
    const std::string before = c.shown(d);
    const FrameFormat stored = format();
    ASSERT_TRUE(run_steps(typing(c.field, c.typed)));
    EXPECT_EQ(c.shown(d), before) << "the greyed field took the typing";
    EXPECT_FALSE((d->*c.field).input_flags & INPUT_EDITING) << "the greyed field is editing";
    EXPECT_TRUE(same(format(), stored)) << "the x-sheet's format changed";
  }
  // Switched on, the field takes the same typing and the rate is stored.
  std::vector<Step> steps = {{[this] {
             click_gadget_of(&dialog()->window, dialog()->speed_box.gadget);
             return true;
           }, 5},
           settled([this] { return dialog()->speed_on.choice == 1; })};
  for (const Step& s : typing(&PlaybackOverrideDialog::rate_input, "12")) steps.push_back(s);
  steps.push_back(settled([this] { return format().speed == 12u << 8; }));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_FALSE(d->rate_input.gadget.flags & GADGET_INACTIVE_LOOK);
  EXPECT_STREQ(d->rate_text, "12");
  EXPECT_EQ(format().speed, 12u << 8);
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("greyed fields"));
}

}  // namespace
