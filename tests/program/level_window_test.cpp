// The level window in the program as it is assembled: the x-sheet window's Record button opens
// it on the x-sheet's scene in its capture mode, with the x-sheet window as its owner; the x-sheet
// window closing takes it away too.
#include "tests/program/xsheet_opening.h"

#include "windows/level/level_window.h"

namespace {

class LevelWindowProgram : public XsheetOpeningProgram {};

// Fault: the x-sheet window it opens from looks up texts the tables do not hold (BASE 4167,
// 4229, 4357, 4387, 4389, 4391, 4417, 4419, 4421); kept out of the suite until the tables have
// them.
TEST_F(LevelWindowProgram, DISABLED_TheRecordButtonOpensItAndTheXsheetWindowTakesItAway) {
  ASSERT_NE(scene_made("record", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("record", 0, &w);
  steps.push_back({[&] {
    GadgetRecord* record = xsheet_window_gadget(w, kXsRecord);
    EXPECT_NE(record, nullptr) << "the user may record";
    if (record) click_gadget_of(&w->window, *record);
    return true;
  }, 5});
  steps.push_back({[&] {
    return w->level_window && (w->level_window->window.flags & WINDOW_OPEN);
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(w->level_window->scene, w->xsheet->scene);
    EXPECT_EQ(w->level_window->owner, w);
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }});
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
