// The program's start-up from a fresh data root, as the test program ran it: the first run's
// questions, the restart and the preferences in their first-run form look up no text that the
// tables lack, and every hook table that calls up into the windows is filled.
#include "tests/support/program_fixture.h"

#include <sstream>
#include <string>

#include "app/hook_tables_check.h"
#include "tests/support/log_capture.h"
#include "windows/level/xsheet_window_hooks.h"

namespace {

class StartUp : public ProgramFixture {};

TEST_F(StartUp, LooksUpNoMissingText) {
  std::istringstream in(start_up_log());
  for (std::string line; std::getline(in, line);)
    EXPECT_EQ(line.find("missing text "), std::string::npos) << line;
}

// The check finds the tables as the start-up filled them, and names a slot that is emptied.
TEST_F(StartUp, TheHookTableCheckNamesAnEmptySlot) {
  const XsheetWindowHooks filled = *xsheet_window_hooks();
  int as_started = -1, emptied = -1;
  std::string logged;
  {
    LogCapture log(2);
    as_started = hook_tables_check();
    XsheetWindowHooks without_link = filled;
    without_link.link = nullptr;
    xsheet_window_hooks_install(&without_link);
    emptied = hook_tables_check();
    xsheet_window_hooks_install(&filled);
    logged = log.text();
  }
  EXPECT_EQ(as_started, 0) << logged;
  EXPECT_EQ(emptied, 1);
  EXPECT_NE(logged.find("start-up: hook table XsheetWindowHooks has no link"), std::string::npos) << logged;
  EXPECT_EQ(xsheet_window_hooks()->link, filled.link);
}

}  // namespace
