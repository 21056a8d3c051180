// The program started once per test program (see program_environment.h).
#include "tests/support/program_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/main_window.h"
#include "display/display_state.h"
#include "gui/engine_state.h"
#include "gui/event_loop.h"
#include "gui/timer.h"
#include "gui/window_list.h"
#include "tests/support/disk_files.h"
#include "tests/support/source_paths.h"
#include "tests/support/xtest_driver.h"
#include "tests/support/xtest_input.h"
#include "windows/message/message_window.h"

namespace {

ProgramEnvironment* g_environment = nullptr;

// The condition the loop runs until, and a timer that keeps the loop coming round so that the
// condition is asked also while no input comes.
struct LoopGoal {
  const std::function<bool()>* done;
  int passes;
  int max;
};

bool goal_reached(void* data) {
  auto* goal = static_cast<LoopGoal*>(data);
  return (*goal->done)() || ++goal->passes > goal->max;
}

}  // namespace

bool program_loop_until(const std::function<bool()>& done, int max_passes) {
  TimerRecord ticker;
  timer_init(&ticker, nullptr, nullptr, 64000);
  timer_start(&ticker);
  LoopGoal goal{&done, 0, max_passes};
  int answer = event_loop_until(goal_reached, &goal);
  timer_stop(&ticker);
  return answer == 1 && goal.passes <= max_passes;
}

std::function<bool()> program_idle_condition() {
  return input_idle_condition(program_environment() ? program_environment()->observer : nullptr);
}

namespace {

MessageWindow* first_message_window() {
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = window_list_head(kind); w; w = w->next)
      if (w->handler == message_window_handler && (w->flags & WINDOW_OPEN))
        return reinterpret_cast<MessageWindow*>(w);
  return nullptr;
}

}  // namespace

void ProgramEnvironment::observer_click(MessageWindow* m, int index) {
  const Rect& r = m->buttons[index].gadget.box.rect;
  xtest_focus(observer, m->window.platform.x_window);
  xtest_move_to(observer, m->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  xtest_button(observer, true);
  xtest_button(observer, false);
}

// The runs of a fresh data root: the first run asks whether to set up the data tree and tells
// that there is no update package, the user agrees to both and the program starts again; the
// next run shows the preferences in their first-run form, which the user leaves with
// "Continue". False when the program did not come to its main window that way.
bool ProgramEnvironment::first_runs() {
  char* argv[] = {const_cast<char*>("tamlo"), const_cast<char*>("-p"), data_root.data(), nullptr};
  int runs = 0;
  bool action = process.action;
  while (true) {
    if (!program_run_start(&run, 3, argv, action, process.log)) return false;
    action = false;
    ++runs;
    running = true;
    MainWindow* main = program_main_window(&run);
    if (!run.loop) return false;
    if (restart_mode() != 1) {
      // The run after the first-run set-up: its preferences window goes with "Continue".
      PreferencesWindow* prefs = nullptr;
      if (!program_loop_until([&] {
            prefs = main->preferences.record.window;
            return prefs && prefs->built && (prefs->window.flags & WINDOW_OPEN);
          }, 20000))
        return restart_mode() == 0 && (main->window.flags & WINDOW_OPEN);
      const Rect& r = prefs->close_button.gadget.box.rect;
      xtest_focus(observer, prefs->window.platform.x_window);
      xtest_move_to(observer, prefs->window.platform.x_window, (r.x1 + r.x2) / 2,
                    (r.y1 + r.y2) / 2);
      xtest_button(observer, true);
      xtest_button(observer, false);
      return program_loop_until([&] { return !main->preferences.record.window; }, 20000) &&
             (main->window.flags & WINDOW_OPEN);
    }
    // The first run: each question is answered with its first button until the run ends.
    MessageWindow* asked = nullptr;
    while (main->window.flags & WINDOW_OPEN) {
      program_loop_until([&] {
        MessageWindow* m = first_message_window();
        return (m && m != asked && m->built) || !(main->window.flags & WINDOW_OPEN);
      }, 20000);
      MessageWindow* m = first_message_window();
      if (!m || m == asked) break;
      asked = m;
      observer_click(m, 0);
    }
    // The run ends with its last window.
    program_loop_until([] { return false; }, 20000);
    if (window_list_head(1) || window_list_head(2)) return false;
    program_run_finish(&run);
    running = false;
    if (!program_restart_wanted() || runs > 3) return false;
  }
}

void ProgramEnvironment::SetUp() {
  server = std::make_unique<PrivateXServer>();
  ASSERT_TRUE(server->ok()) << "Xvfb did not start";
  const char* out = std::getenv("TAMLO_TEST_OUTPUT");
  std::string pattern = std::string(out ? out : "/tmp") + "/program_fixture_XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  folder = name.data();
  data_root = folder + "/data";
  mkdir(data_root.c_str(), 0775);
  // The data root starts empty, as a user's first one does: the first run makes its tree with
  // the files the program ships beside it.
  mkdir((folder + "/home").c_str(), 0775);
  setenv("HOME", (folder + "/home").c_str(), 1);
  // Letters beyond ASCII get keys of their own before any connection reads the keyboard map,
  // so cases type them as a user of such a keyboard does.
  {
    Display* keys = XOpenDisplay(server->name().c_str());
    ASSERT_NE(keys, nullptr);
    const KeySym letters[] = {XK_adiaeresis, XK_odiaeresis, XK_udiaeresis, XK_eacute,
                              XK_Udiaeresis, XK_idiaeresis};
    const int count = int(sizeof letters / sizeof letters[0]);
    const int given = xtest_letters_map(keys, letters, count);
    XCloseDisplay(keys);
    ASSERT_EQ(given, count) << "no spare key codes for the letters beyond ASCII";
  }
  observer = XOpenDisplay(server->name().c_str());
  ASSERT_NE(observer, nullptr);
  char* argv[] = {const_cast<char*>("tamlo"), const_cast<char*>("-p"), data_root.data(), nullptr};
  ASSERT_TRUE(program_process_begin(&process, 3, argv));
  // The log goes where the fixture reads it, at the program's own level.
  log = std::make_unique<LogCapture>(2);
  const bool started = first_runs();
  start_log = log->text();
  ASSERT_TRUE(started) << "the program did not come to its main window:\n" << start_log;
}

void ProgramEnvironment::TearDown() {
  if (running) {
    // Quit, dropping whatever a case left unsaved, the way the main window's own close does.
    MainWindow* main = program_main_window(&run);
    if (main->window.flags & WINDOW_OPEN) {
      main->state |= kMainDiscardAll;
      main_window_close(main, 0);
    }
    // The loop ends when the last window has gone; a window that stays is a fault of the quit.
    program_loop_until([] { return false; }, 20000);
    EXPECT_EQ(window_list_head(1), nullptr) << "a window stayed after the quit";
    EXPECT_EQ(window_list_head(2), nullptr) << "a window stayed after the quit";
    program_run_finish(&run);
    running = false;
  }
  program_process_end();
  log.reset();
  if (observer) XCloseDisplay(observer);
  observer = nullptr;
  server.reset();
  if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
}

namespace {

// The program loads libgphoto2's port drivers and unloads them again. What they allocate is the
// library's (the suppressions file names it), but only the full unwinder follows such a stack
// back to the library: the test program runs again with it, as the program's own process tests
// run the program.
void full_unwinder_use() {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options && std::strstr(options, "fast_unwind_on_malloc=0")) return;
  std::string value = std::string("suppressions=") + tamlo_lsan_suppressions() +
                      ":print_suppressions=0:fast_unwind_on_malloc=0";
  if (options && *options) value = std::string(options) + ":" + value;
  std::string arguments = text_file_read("/proc/self/cmdline");
  std::vector<char*> argv;
  for (size_t at = 0; at < arguments.size(); at = arguments.find('\0', at) + 1)
    argv.push_back(arguments.data() + at);
  argv.push_back(nullptr);
  setenv("LSAN_OPTIONS", value.c_str(), 1);
  execv("/proc/self/exe", argv.data());
}

const bool kEnvironmentAdded = [] {
  full_unwinder_use();
  g_environment = new ProgramEnvironment;
  ::testing::AddGlobalTestEnvironment(g_environment);
  return true;
}();

}  // namespace

ProgramEnvironment* program_environment() { return g_environment; }

