// The program started once per test program, and the fixture of its window tests (see
// program_fixture.h).
#include "tests/support/program_fixture.h"

#include <X11/Xatom.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "app/main_window.h"
#include "app/program_run.h"
#include "display/display_state.h"
#include "gui/engine_state.h"
#include "gui/event_loop.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "gui/timer.h"
#include "gui/window_list.h"
#include "scene/current_movie.h"
#include "scene/movie_list.h"
#include "tests/support/disk_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_paths.h"
#include "tests/support/scene_register.h"
#include "tests/support/x_server.h"
#include "tests/windows/open_messages.h"
#include "windows/level/movies_dialog.h"
#include "windows/message_window.h"

namespace {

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

// Runs the program's loop until the condition holds; false when max passes went by first or no
// window is left.
bool loop_until(const std::function<bool()>& done, int max_passes) {
  TimerRecord ticker;
  timer_init(&ticker, nullptr, nullptr, 64000);
  timer_start(&ticker);
  LoopGoal goal{&done, 0, max_passes};
  int answer = event_loop_until(goal_reached, &goal);
  timer_stop(&ticker);
  return answer == 1 && goal.passes <= max_passes;
}

// Idle: nothing posted and no input from the server waiting, for a few passes in a row.
std::function<bool()> idle_condition() {
  return [quiet = 0]() mutable {
    Display* d = g_display.main.display;
    if (d) XSync(d, False);
    bool calm = !g_engine.queue.head && (!d || XPending(d) == 0);
    quiet = calm ? quiet + 1 : 0;
    return quiet >= 5;
  };
}

MessageWindow* first_message_window() {
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = window_list_head(kind); w; w = w->next)
      if (w->handler == message_window_handler && (w->flags & WINDOW_OPEN))
        return reinterpret_cast<MessageWindow*>(w);
  return nullptr;
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<LogCapture> log;
  Display* observer = nullptr;
  std::string folder, data_root;
  ProgramProcess process{};
  ProgramRun run{};
  bool running = false;

 private:
  bool first_runs();
  void observer_click(MessageWindow* m, int index);
};

ProgramEnvironment* g_environment = nullptr;

// Every open window of the program but the main window.
std::vector<WindowRecord*> other_windows() {
  std::vector<WindowRecord*> out;
  MainWindow* main = program_main_window(&g_environment->run);
  for (uint32_t kind = 1; kind <= 2; ++kind)
    for (WindowRecord* w = window_list_head(kind); w; w = w->next)
      if ((w->flags & WINDOW_OPEN) && w != &main->window && w->platform.x_window) out.push_back(w);
  return out;
}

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
      if (!loop_until([&] {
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
      return loop_until([&] { return !main->preferences.record.window; }, 20000) &&
             (main->window.flags & WINDOW_OPEN);
    }
    // The first run: each question is answered with its first button until the run ends.
    MessageWindow* asked = nullptr;
    while (main->window.flags & WINDOW_OPEN) {
      loop_until([&] {
        MessageWindow* m = first_message_window();
        return (m && m != asked && m->built) || !(main->window.flags & WINDOW_OPEN);
      }, 20000);
      MessageWindow* m = first_message_window();
      if (!m || m == asked) break;
      asked = m;
      observer_click(m, 0);
    }
    event_loop();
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
  observer = XOpenDisplay(server->name().c_str());
  ASSERT_NE(observer, nullptr);
  char* argv[] = {const_cast<char*>("tamlo"), const_cast<char*>("-p"), data_root.data(), nullptr};
  ASSERT_TRUE(program_process_begin(&process, 3, argv));
  // The log goes where the fixture reads it, at the program's own level.
  log = std::make_unique<LogCapture>(2);
  ASSERT_TRUE(first_runs()) << "the program did not come to its main window:\n" << log->text();
}

void ProgramEnvironment::TearDown() {
  if (running) {
    // Quit, dropping whatever a case left unsaved, the way the main window's own close does.
    MainWindow* main = program_main_window(&run);
    if (main->window.flags & WINDOW_OPEN) {
      main->state |= kMainDiscardAll;
      main_window_close(main, 0);
    }
    event_loop();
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

void ProgramFixture::SetUp() {
  ASSERT_TRUE(g_environment && g_environment->running) << "the program did not start";
  observer_ = g_environment->observer;
  log_start_ = g_environment->log->text().size();
}

void ProgramFixture::TearDown() {
  if (!g_environment || !g_environment->running) return;
  MainWindow* main = main_window();
  // Every other window closed through the program's own close path: the close message the
  // engine makes of a window manager's close request (there is no window manager on the test's
  // server), one window a pass, until none is left or the windows stay as they are.
  size_t tries = 0;
  run_until([&] {
    std::vector<WindowRecord*> others = other_windows();
    if (others.empty() || ++tries > 20) return true;
    MessageRecord close{};
    close.target = others.front();
    close.code = MSG_CLOSE;
    deliver_message(&close);
    return false;
  }, 20000);
  wait_idle();
  std::vector<WindowRecord*> left = other_windows();
  for (WindowRecord* w : left) ADD_FAILURE() << "a window stayed open: " << (w->title ? w->title : "(untitled)");
  EXPECT_TRUE(main->window.flags & WINDOW_OPEN) << "the main window closed";
  std::string lines = log_since_start();
  std::istringstream in(lines);
  std::vector<std::string> missing;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("missing text ");
    if (at == std::string::npos) continue;
    if (std::find(missing.begin(), missing.end(), line.substr(at)) == missing.end()) missing.push_back(line.substr(at));
  }
  for (const std::string& m : missing) ADD_FAILURE() << "the program logged: " << m;
}

MainWindow* ProgramFixture::main_window() { return program_main_window(&g_environment->run); }
MovieRecord* ProgramFixture::movie() { return current_movie_get(); }
const std::string& ProgramFixture::data_root() { return g_environment->data_root; }

std::string ProgramFixture::log_since_start() const {
  std::string all = g_environment->log->text();
  return all.substr(std::min(all.size(), log_start_));
}

bool ProgramFixture::run_steps(const std::vector<Step>& steps, int max_passes) {
  size_t at = 0;
  int wait = 0;
  bool done = loop_until([&] { return script_pass(steps, &at, &wait); }, max_passes);
  script_stopped_tell(at, steps.size());
  return done && at == steps.size();
}

bool ProgramFixture::run_until(const std::function<bool()>& done, int max_passes) {
  return loop_until(done, max_passes);
}

bool ProgramFixture::wait_idle(int max_passes) { return loop_until(idle_condition(), max_passes); }

Window ProgramFixture::xid(const WindowRecord* w) { return w->platform.x_window; }

void ProgramFixture::click_gadget_of(const WindowRecord* w, const GadgetRecord& g) {
  click_gadget(xid(w), g);
}

void ProgramFixture::double_click_at(Window target, int x, int y) {
  xtest_move_to(observer_, target, x, y);
  for (int i = 0; i < 2; ++i) {
    button(true);
    button(false);
  }
}

void ProgramFixture::click_main_button(int index) {
  MainWindow* main = main_window();
  const Rect& r = main->buttons[index].gadget.box.rect;
  xtest_move_to(observer_, xid(&main->window), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  button(true);
  button(false);
}

std::vector<XTestDriver::Step> ProgramFixture::movie_choosing(const char* name) {
  MoviesDialog* d = &main_window()->movies;
  std::vector<Step> steps = {{[this] {
                                click_main_button(0);
                                return true;
                              }},
                             {[d] { return movies_dialog_is_open(d) && d->built; }, 10}};
  for (const Step& s : activate(&d->window)) steps.push_back(s);
  // The movie's row, scrolled into the list's view with the wheel when it is below it, clicked.
  steps.push_back({[this, d, name, passes = 0]() mutable {
    NameNode* node = movie_list_head();
    int32_t row = 0;
    while (node && std::strcmp(node->name, name) != 0) node = node->next, ++row;
    if (!node) {
      ADD_FAILURE() << "no movie " << name;
      return true;
    }
    const ListGadget& l = d->list;
    const int32_t y = l.view.y1 + row * l.row_height + l.row_height / 2 - l.top_offset -
                      int32_t(l.top_row) * l.row_height;
    xtest_move_to(observer_, xid(&d->window), (l.view.x1 + l.view.x2) / 2,
                  y < l.view.y2 ? y : (l.view.y1 + l.view.y2) / 2);
    if (y >= l.view.y2) {
      if (passes++ % 10 == 0) {
        button(true, 5);
        button(false, 5);
      }
      return false;
    }
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[name] {
    return current_movie_get() && std::strcmp(current_movie_get()->name, name) == 0;
  }, 10});
  return steps;
}

SceneEntry* ProgramFixture::scene_made(const char* name, const std::vector<std::string>& xsheets,
                                       uint32_t tag, DateStamp created) {
  MovieRecord* m = movie();
  return m && !xsheets.empty() ? scene_register_in(m, name, xsheets, tag, created) : nullptr;
}

MessageWindow* ProgramFixture::message_of(uint32_t text_id) { return open_message(text_id); }

std::vector<XTestDriver::Step> ProgramFixture::message_answer(uint32_t text_id, int index) {
  return {{[text_id] {
             MessageWindow* m = message_of(text_id);
             return m && m->built && (m->window.flags & WINDOW_OPEN);
           }},
          {[this, text_id, index] {
             MessageWindow* m = message_of(text_id);
             if (!m || m->button_count <= index) return false;
             xtest_focus(observer_, xid(&m->window));
             click_gadget(xid(&m->window), m->buttons[index].gadget);
             return true;
           }, 10}};
}

std::vector<Window> ProgramFixture::windows_of_process(long pid) {
  std::vector<Window> out;
  Atom pid_atom = XInternAtom(observer_, "_NET_WM_PID", True);
  if (!pid_atom) return out;
  Window root = DefaultRootWindow(observer_), parent, *children = nullptr;
  unsigned count = 0;
  XSync(observer_, False);
  XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  if (XQueryTree(observer_, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(observer_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &data) == Success &&
          data && items == 1 && format == 32 && *reinterpret_cast<long*>(data) == pid)
        out.push_back(children[i]);
      if (data) XFree(data);
    }
  }
  if (children) XFree(children);
  XSync(observer_, False);
  XSetErrorHandler(previous);
  return out;
}
