// The fixture's way to the x-sheet editor: the main window's "Editor..." opens an x-sheet window
// on a new scene. Kept apart from the fixture's other steps: the x-sheet window's headers and the
// scene list's headers name some of the same constants.
#include "tests/support/program_fixture.h"

#include "app/main_window.h"
#include "windows/xsheet/xsheet_window.h"

std::vector<XTestDriver::Step> ProgramFixture::editor_opening(XsheetWindow** out) {
  std::vector<Step> steps = activate(&main_window()->window);
  steps.push_back({[this] {
    click_main_button(2);  // "Editor..."
    return true;
  }});
  steps.push_back({[out] {
    *out = xsheet_windows_first();
    return *out && ((*out)->window.flags & WINDOW_OPEN) && (*out)->panes;
  }, 5});
  return steps;
}
