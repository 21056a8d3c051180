// The preferences' "Tooltips" box as a user ticks it: it switches the tips of every window off
// and on again, and leaves the other remembered choices that share the GUI option bytes alone.
#include "tests/support/program_fixture.h"

#include <cstdint>
#include <cstring>

#include "app/main_window.h"
#include "app/preferences_window.h"
#include "gui/graf_settings.h"
#include "gui/input_task.h"

namespace {

class TooltipsChoiceProgram : public ProgramFixture {
 protected:
  static PreferencesWindow* prefs() { return main_window()->preferences.record.window; }

  std::vector<Step> box_clicked() {
    return {acted([this] { click_gadget_of(&prefs()->window, prefs()->tooltips.gadget); })};
  }
};

// Fault: the box read and wrote bit 0 of the first option byte, which holds the onion sublayer
// set of the picture window, so unticking it left the tips on and changed the onion's sublayers.
TEST_F(TooltipsChoiceProgram, TheBoxSwitchesTheTipsAndNothingElse) {
  ASSERT_TRUE(gui_tips_option()) << "the tips are off at the start";
  uint8_t before[kGuiOptionBytes];
  std::memcpy(before, gui_options(), sizeof before);
  WindowRecord* main = &main_window()->window;
  std::vector<Step> steps = preferences_opening();
  steps.push_back({[] {
    EXPECT_EQ(prefs()->tooltips_value.choice, 1u) << "the box shows the tips off";
    return true;
  }});
  for (const Step& s : box_clicked()) steps.push_back(s);
  steps.push_back(settled([main] { return window_tips_allowed(main) == STATUS_DENIED; }));
  ASSERT_TRUE(run_steps(steps)) << "unticked, the box left the tips on";
  EXPECT_EQ(prefs()->tooltips_value.choice, 0u);
  uint8_t* after = gui_options();
  EXPECT_EQ(after[0], before[0]) << "the box changed the onion sublayer set";
  EXPECT_EQ(after[1], before[1]);
  ASSERT_TRUE(run_steps(preferences_closing()));
  // Opened again, the box shows the tips off; ticked, they come back.
  steps = preferences_opening();
  steps.push_back({[] { return prefs()->tooltips_value.choice == 0; }, 5});
  for (const Step& s : box_clicked()) steps.push_back(s);
  steps.push_back(settled([main] { return window_tips_allowed(main) == STATUS_OK; }));
  for (const Step& s : preferences_closing()) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps)) << "ticked again, the box did not bring the tips back";
  EXPECT_EQ(gui_options()[0], before[0]);
}

}  // namespace
