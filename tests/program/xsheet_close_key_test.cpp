// The close key over the x-sheet window of the program as it is assembled, with real keys: the
// window takes it for itself and acts on its release; with Shift (the forms its Close button's
// tip names) the first press closes the window, asking first about the unsaved scene, also while
// the cell editor waits on the next cell after an entry; without Shift it leaves the window and
// the program as they are.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

namespace {

class XsheetCloseKeyProgram : public XsheetTableDriving {
 protected:
  // Ctrl+Q pressed and released, with Shift held around it when asked.
  void control_q(bool shift) {
    const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
    key(XK_q, true);
    if (shift) XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
    XFlush(observer_);
  }
};

TEST_F(XsheetCloseKeyProgram, ShiftCtrlQClosesTheWindowOnItsFirstPressAndCtrlQAloneDoesNothing) {
  XsheetWindow* w = nullptr;
  // "a1" entered into A1 with Return: the scene is changed and the editor waits on A2.
  std::vector<Step> steps = entered("closing", &w, {"a1"});
  steps.push_back({[&] {
    EXPECT_TRUE(w->active_table->flags & kTableEditorOpen) << "the editor waits on A2";
    control_q(false);
    return true;
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextCloseUnsavedScene), nullptr);
  EXPECT_EQ(xsheet_windows_first(), w);
  EXPECT_TRUE(w->window.flags & WINDOW_OPEN);

  steps = {{[&] {
    control_q(true);
    return true;
  }}};
  steps.push_back({[] { return message_of(kTextCloseUnsavedScene) != nullptr; }, 5});
  for (const Step& s : message_answer(kTextCloseUnsavedScene, 1)) steps.push_back(s);
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps, 4000));
}

}  // namespace
