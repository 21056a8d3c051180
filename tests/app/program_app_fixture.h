// The window tests of the app folder in the program as it is assembled: the program's own main
// window, and at the end of a case the open x-sheet windows closed with their scenes' changes
// dropped without questions, as the main window's quit drops them.
#pragma once
#include "tests/windows/program_windows_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"

struct SceneRecord;

// The open x-sheet windows: the name of the x-sheet each shows, with its scene. (Kept in a
// translation unit of its own: the x-sheet window's header and the scene dialogs' cannot be
// read together.)
std::vector<std::pair<std::string, SceneRecord*>> xsheet_windows_shown();
// Closes the open x-sheet windows, their scenes' changes dropped.
void xsheet_windows_close();

class ProgramAppFixture : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    main_ = main_window();
  }

  void TearDown() override {
    xsheet_windows_close();
    ProgramWindowsFixture::TearDown();
  }

  Window main_xid() const { return main_->window.platform.x_window; }

  MainWindow* main_ = nullptr;
};
