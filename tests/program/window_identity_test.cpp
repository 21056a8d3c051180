// The program's top-level windows carry the process id and the machine name, so that the
// windows of one instance are found among those of several on one display: the main window and
// every window opened after it, and none of another process; a second instance of the program
// on the same display has windows of its own id.
#include "tests/support/program_fixture.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "tests/support/source_paths.h"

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

// A second instance: the program binary started in a folder of its own on the same display. Its
// windows carry its id and are none of this instance's.
TEST_F(WindowIdentity, TheWindowsOfASecondInstanceAreFoundByItsId) {
  char pattern[] = "/tmp/tamlo_second_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern, program = folder + "/tamlo";
  mkdir((folder + "/home").c_str(), 0775);
  const std::string binary = std::string(tamlo_build_root()) + "/app/tamlo";
  if (link(binary.c_str(), program.c_str()) != 0)
    ASSERT_EQ(std::system(("cp '" + binary + "' '" + program + "'").c_str()), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", (folder + "/home").c_str(), 1);
    // The instance is ended with a kill once it is seen: its leak check has nothing to say.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::vector<Window> theirs;
  // The other instance's windows appear while this instance's loop runs.
  EXPECT_TRUE(run_until([&] {
    theirs = windows_of_process(long(pid));
    return !theirs.empty() || waitpid(pid, nullptr, WNOHANG) == pid;
  }, 200000)) << "the second instance showed no window";
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  std::system(("rm -rf '" + folder + "'").c_str());
  ASSERT_FALSE(theirs.empty());
  const std::vector<Window> mine = windows_of_process(long(getpid()));
  EXPECT_FALSE(mine.empty());
  for (Window w : theirs) EXPECT_EQ(std::find(mine.begin(), mine.end(), w), mine.end());
  EXPECT_EQ(std::find(theirs.begin(), theirs.end(), xid(&main_window()->window)), theirs.end());
}

}  // namespace
