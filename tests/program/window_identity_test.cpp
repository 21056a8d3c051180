// The program's top-level windows carry the process id and the machine name, so that the
// windows of one instance are found among those of several on one display: the main window and
// every window opened after it, and none of another process.
#include "tests/support/program_fixture.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/main_window.h"

namespace {

class WindowIdentity : public ProgramFixture {
 protected:
  // The WM_CLIENT_MACHINE text of a window ("" when it has none).
  std::string client_machine(Window w) {
    XTextProperty property{};
    std::string out;
    if (XGetWMClientMachine(observer_, w, &property) && property.value) {
      out.assign(reinterpret_cast<const char*>(property.value), property.nitems);
      XFree(property.value);
    }
    return out;
  }
};

TEST_F(WindowIdentity, TopWindowsCarryTheProcessIdAndTheMachine) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  MainWindow* main = main_window();
  std::vector<Window> mine = windows_of_process(long(getpid()));
  EXPECT_NE(std::find(mine.begin(), mine.end(), xid(&main->window)), mine.end());
  EXPECT_EQ(client_machine(xid(&main->window)), host);
  EXPECT_TRUE(windows_of_process(long(getpid()) + 1).empty()) << "no window of another process";
  // A window opened later carries them too: the Movies dialog from the movie button.
  MoviesDialog* d = &main->movies;
  ASSERT_TRUE(run_steps({{[&] {
                            xtest_focus(observer_, xid(&main->window));
                            click_main_button(0);
                            return true;
                          }},
                         {[&] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 5}}));
  mine = windows_of_process(long(getpid()));
  EXPECT_NE(std::find(mine.begin(), mine.end(), xid(&d->window)), mine.end());
  EXPECT_EQ(client_machine(xid(&d->window)), host);
}

}  // namespace
