// The picture content's Record panel in the program as it is assembled, opened from the x-sheet
// window's Record menu: the naming of the next capture in exposure-sheet mode.
#include "tests/program/record_driving.h"

#include <cstring>
#include <vector>


namespace {

class RecordPanelProgram : public RecordDriving {};

// In exposure-sheet mode the "Next" key makes room after the current item and names the next
// picture one number on: a1 becomes a2.
// Fault: the renumbering stepped the name and "Next" stepped it again, so the captures skipped a
// number each (a1, a3, a5).
TEST_F(RecordPanelProgram, NextInExposureSheetModeStepsTheNameOnce) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = record_opening("next", &w, &l, &p);
  const std::vector<Step> rest = {
      {[&] {
         EXPECT_STREQ(l->item_name, "a1");
         click_gadget_of(&l->window, p->top.sheet_mode.gadget);
         return true;
       }, 5},
      {[&] { return (p->top.sheet_mode_value.choice & 1) != 0; }, 5},
      {[&] {
         xtest_focus(observer_, xid(&l->window));
         key(XK_space);  // "vdigi_next"
         return true;
       }, 5},
      {[&] { return std::strcmp(l->item_name, "a1") != 0; }, 5},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l->item_name, "a2");
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

}  // namespace
