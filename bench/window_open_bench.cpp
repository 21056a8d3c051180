// Opening a top-level window of the display backend on a private X server: from the request to
// the window mapped, placed and measured (x11_window_create), without a window manager and with
// a small one that places windows 22 pixels lower and answers every move with the window's
// ConfigureNotify, a synthetic one when the window stays where it is, as window managers do.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_clock.h"
#include "display/display_state.h"
#include "display/engine_hooks.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "display/top_window.h"
#include "display/window_record.h"
#include "tests/display/shifting_window_manager.h"
#include "tests/support/x_server.h"

namespace {

WindowRecord* no_window() { return nullptr; }
WindowRecord* no_list(uint32_t) { return nullptr; }

void WindowOpen(benchmark::State& state) {
  PrivateXServer server;
  if (!server.ok()) {
    state.SkipWithError("no X server");
    return;
  }
  std::unique_ptr<ShiftingWindowManager> manager;
  if (state.range(0)) manager = std::make_unique<ShiftingWindowManager>(server.name(), 0, 22);
  g_display_hooks.window_list_head = no_list;
  g_display_hooks.active_window = no_window;
  g_display_hooks.default_owner = no_window;
  if (display_open(0) != 0 || theme_colour_set(0, "white", 0) != 0 || display_start(0) != 0) {
    state.SkipWithError("the display did not open");
    return;
  }
  for (auto _ : state) {
    WindowRecord window{};
    window.x = 100;
    window.y = 80;
    window.width = 400;
    window.height = 300;
    window.title = "Bench";
    window_platform_clear(&window);
    const int64_t start = bench_now_ns();
    const Status status = x11_window_create(&window);
    state.SetIterationTime(double(bench_now_ns() - start) / 1e9);
    if (status != 0) {
      state.SkipWithError("no window");
      break;
    }
    x11_window_destroy(&window);
  }
  display_resources_free(0);
  display_close(0);
  display_hooks_reset();
}
BENCHMARK(WindowOpen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->ArgName("window_manager")
    ->Arg(0)
    ->Arg(1);

}  // namespace
