// The picker tool's latency on a 1920x1080 picture of four sublayers in a Paint picture window on
// a private X server: a press (every raster sublayer rendered alone) and the drag steps after it
// (the sublayers reused while the picture is unchanged), each a pick of the colour and sublayer
// under the pointer into the current pen slot. Reports the worst and the mean time of each.
#include "bench/layered_picture_window.h"  // first: gtest before the X headers

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "windows/picture/picker.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kPickBenchW = 1920, kPickBenchH = 1080, kPickBenchLayers = 4, kPickBenchSteps = 200;


void BM_PickerDragStep(benchmark::State& state) {
  LayeredPictureWindow fixture;
  fixture.SetUp();
  PictureWindow* w = fixture.open_layers(kPickBenchW, kPickBenchH, kPickBenchLayers);
  if (!w) {
    state.SkipWithError("the picture window did not open");
    fixture.TearDown();
    return;
  }
  PictureWindowState& s = w->state;
  s.tool_page = kToolPicker;
  w->pen_page = 0;
  int64_t press_worst = 0, press_total = 0, presses = 0, worst = 0, total = 0, steps = 0;
  const auto picks = [&] {
    for (int32_t round = 0; round < 3; ++round) {
      int64_t t0 = bench_clock_ns();
      w->input.pointer.x = 200;
      w->input.pointer.y = 200;
      picker_tool_step(w, kPickToolPress);
      int64_t t = bench_clock_ns() - t0;
      press_worst = std::max(press_worst, t);
      press_total += t;
      ++presses;
      for (int32_t i = 0; i < kPickBenchSteps; ++i) {
        w->input.pointer.x = 200 + i * 7;
        w->input.pointer.y = 200 + (i * 13) % 700;
        t0 = bench_clock_ns();
        picker_tool_step(w, kPickToolDrag);
        t = bench_clock_ns() - t0;
        worst = std::max(worst, t);
        total += t;
        ++steps;
      }
    }
  };
  for (auto _ : state) {
    fixture.run_focused(picks);
  }
  state.counters["press_worst_ms"] = double(press_worst) / 1e6;
  state.counters["press_mean_ms"] = presses ? double(press_total) / presses / 1e6 : 0;
  state.counters["drag_step_worst_ms"] = double(worst) / 1e6;
  state.counters["drag_step_mean_ms"] = steps ? double(total) / steps / 1e6 : 0;
  fixture.TearDown();
}
BENCHMARK(BM_PickerDragStep)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
