// The Save of an x-sheet window that the main window's "Editor..." opened on a new scene: the
// scene is in no movie yet, so Save goes through the scene picker, which without a movie shown
// offers a file for it, and the work can be kept; it never ends in "Scene save failed".
#include "tests/support/program_fixture.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kSaveFailedText = 1048694;

class EditorSaveProgram : public ProgramFixture {
 protected:
  // A top-level window of this program titled exactly `title`.
  bool window_titled(const char* title) {
    for (Window w : windows_of_process(long(getpid()))) {
      char* name = nullptr;
      if (XFetchName(observer_, w, &name) && name) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same) return true;
      }
    }
    return false;
  }
};

TEST_F(EditorSaveProgram, SaveOfANewSceneOffersAFileForIt) {
  XsheetWindow* x = nullptr;
  std::vector<Step> steps = editor_opening(&x);
  steps.push_back({[&] {
    click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsSave));
    return true;
  }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(message_of(kSaveFailedText), nullptr) << "Save told the user it failed";
    return window_titled("Save scene to file");
  }, 20});
  EXPECT_TRUE(run_steps(steps)) << "no file selector for the new scene";
}

}  // namespace
