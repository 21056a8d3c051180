// The close key over the x-sheet window of the program as it is assembled, with real keys: the
// window takes it for itself and acts on its release; with Shift (the forms its Close button's
// tip names) the first press closes the window, asking first about the unsaved scene, also while
// the cell editor waits on the next cell after an entry; without Shift it leaves the window and
// the program as they are.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "windows/message/message_window.h"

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

// Fault: Return in the question about the unsaved scene answered "Close", the button before
// "Cancel", and the changes were gone without being saved. It answers "Save": the scene is
// written and the window closes.
TEST_F(XsheetCloseKeyProgram, ReturnInTheQuestionAboutTheUnsavedSceneSavesIt) {
  XsheetWindow* w = nullptr;
  SceneRecord* scene = nullptr;
  std::vector<Step> steps = entered("returned", &w, {"a1"});
  steps.push_back({[&] {
    scene = w->xsheet->scene;
    scene_retain(scene);
    EXPECT_TRUE(scene->flags & kSceneModified);
    return true;
  }});
  steps.push_back(close_clicked(&w));
  for (const Step& s : message_keyed(kTextCloseUnsavedScene, XK_Return)) steps.push_back(s);
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_NE(scene, nullptr);
  EXPECT_FALSE(scene->flags & kSceneModified) << "the scene was closed without being saved";
  const SceneEntry* entry = scene_entry_find_by_name(movie(), "returned");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(scene->entry, entry);
  scene_release(scene);
  EXPECT_TRUE(scene_removed("returned"));
}

}  // namespace
