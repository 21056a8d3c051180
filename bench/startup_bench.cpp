// The program's start and its camera detection.
//
// StartupToMainWindow starts the real program (this build's app/tamlo, in a program folder of
// its own with its data tree and a fresh home folder for every start) on a private X server and
// times it from the fork to its main window being viewable, as a second client of the server
// sees it; each start is then ended with SIGTERM.
//
// IoModuleStart times the io module's start (init_io) with the machine's libgphoto2: what the
// cameras cost the program's start. CaptureFirstNeeded begins the detection as the program does
// once its windows are up and times the first use of the digitizers after that
// (capture_devices_ready: the still cameras and the capture card registered), right away
// (waiting for the detection that still runs) and after half a second of other work; cameras
// counts the digitizers then registered.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "capture/io_module.h"
#include "display/x11_types.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "tests/support/source_paths.h"
#include "tests/support/x_server.h"

namespace {

// The program and its data tree copied into a folder of the benchmark's own.
struct ProgramCopy {
  std::string root, program, home;
  ProgramCopy() {
    char pattern[] = "/tmp/tamlo_startup_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    const std::string binary = std::string(tamlo_build_root()) + "/app/tamlo";
    program = root + "/tamlo";
    home = root + "/home";
    const std::string folder = binary.substr(0, binary.rfind('/'));
    std::system(("cp '" + binary + "' '" + program + "' && cp -r '" + folder + "/var' '" + root +
                 "/'").c_str());
  }
  ~ProgramCopy() {
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
  void fresh_home() const {
    std::system(("rm -rf '" + home + "'").c_str());
    mkdir(home.c_str(), 0775);
  }
};

// Whether a viewable top-level window's name begins with the text.
bool main_window_viewable(Display* d, const char* title) {
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (!XFetchName(d, children[i], &name) || !name) continue;
    const bool named = std::strncmp(name, title, std::strlen(title)) == 0;
    XFree(name);
    XWindowAttributes a;
    found = named && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable;
  }
  if (children) XFree(children);
  return found;
}

// Windows of the program come and go while the observer walks them.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

void StartupToMainWindow(benchmark::State& state) {
  static PrivateXServer server;
  static ProgramCopy copy;
  if (!server.ok() || copy.root.empty()) {
    state.SkipWithError("no X server or no program");
    return;
  }
  Display* observer = XOpenDisplay(server.name().c_str());
  if (!observer) {
    state.SkipWithError("no observer connection");
    return;
  }
  XSetErrorHandler(ignore_x_error);
  for (auto _ : state) {
    copy.fresh_home();
    const int64_t start = bench_now_ns();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("HOME", copy.home.c_str(), 1);
      setenv("DISPLAY", server.name().c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(copy.program.c_str(), copy.program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    bool shown = false;
    while (!shown && bench_now_ns() - start < 30 * 1000000000ll) {
      shown = main_window_viewable(observer, "Tamlo Animation");
      if (!shown) usleep(500);
    }
    const int64_t elapsed = bench_now_ns() - start;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!shown) {
      state.SkipWithError("the main window never showed");
      break;
    }
    state.SetIterationTime(double(elapsed) / 1e9);
  }
  XCloseDisplay(observer);
}
BENCHMARK(StartupToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int32_t digitizers() {
  ClassSlot* slot = class_find(make_tag("VDIG"));
  int32_t n = 0;
  for (ClassRecord* r = slot ? slot->head : nullptr; r; r = r->next) ++n;
  return n;
}

// What the io module's start needs: the program's memory and class registry, and a display for
// the framebuffer module it brings up.
struct IoWorld {
  PrivateXServer server;
  IoWorld() {
    init_mem();
    registry_init();
    first_run_set(0);
    log_setup(0, nullptr);
  }
  ~IoWorld() {
    registry_exit();
    exit_mem();
  }
};

void IoModuleStart(benchmark::State& state) {
  IoWorld world;
  for (auto _ : state) {
    const int64_t start = bench_now_ns();
    if (init_io() != STATUS_OK) {
      state.SkipWithError("the io module did not start");
      break;
    }
    state.SetIterationTime(double(bench_now_ns() - start) / 1e9);
    state.PauseTiming();
    capture_devices_ready();
    exit_io();
    state.ResumeTiming();
  }
}
BENCHMARK(IoModuleStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void CaptureFirstNeeded(benchmark::State& state) {
  IoWorld world;
  const bool later = state.range(0) != 0;
  int32_t registered = 0;
  for (auto _ : state) {
    if (init_io() != STATUS_OK) {
      state.SkipWithError("the io module did not start");
      break;
    }
    capture_devices_detect();
    if (later) usleep(500 * 1000);
    const int64_t start = bench_now_ns();
    capture_devices_ready();
    state.SetIterationTime(double(bench_now_ns() - start) / 1e9);
    registered = digitizers();
    exit_io();
  }
  state.counters["cameras"] = registered;
}
BENCHMARK(CaptureFirstNeeded)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->ArgName("after_half_a_second")
    ->Arg(0)
    ->Arg(1);

}  // namespace
