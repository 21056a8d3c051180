// The window tests of the windows folder in the program as it is assembled: the program's main
// window is the owner of the windows a case opens, a fresh folder of the case's own holds the
// files it works on, and the screenshots of the program's server stay with the build.
#pragma once
#include "tests/support/program_fixture.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "gui/window_list.h"
#include "tests/support/program_environment.h"

// A new empty folder under the test output folder; "" when none could be made.
inline std::string fresh_folder() {
  const char* out = std::getenv("TAMLO_TEST_OUTPUT");
  std::string pattern = std::string(out ? out : "/tmp") + "/windows_case_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  return mkdtemp(name.data()) ? name.data() : "";
}

class ProgramWindowsFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    case_folder_ = fresh_folder();
    ASSERT_FALSE(case_folder_.empty());
  }

  void TearDown() override {
    ProgramFixture::TearDown();
    if (!case_folder_.empty()) std::system(("rm -rf '" + case_folder_ + "'").c_str());
  }

  // The main window, which owns the windows the cases open. Its record begins with the
  // engine's window record, as every window record of the program does.
  static WindowRecord* owner() { return reinterpret_cast<WindowRecord*>(main_window()); }

  // A picture of a window of the program's server, kept under the build's screens folder.
  static long screenshot(Window window, const std::string& name) {
    XSync(g_display.main.display, False);
    return program_environment()->server->screenshot(window, name);
  }

  std::string case_folder_;
};
