// The picker tool's latency on a 1920x1080 picture of four sublayers in a Paint picture window on
// a private X server: a press (every raster sublayer rendered alone) and the drag steps after it
// (the sublayers reused while the picture is unchanged), each a pick of the colour and sublayer
// under the pointer into the current pen slot. Reports the worst and the mean time of each.
#include "tests/windows/picture/picture_window_fixture.h"  // first: gtest before the X headers

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/bench_drawings.h"
#include "windows/picture/picker.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kPickBenchW = 1920, kPickBenchH = 1080, kPickBenchLayers = 4, kPickBenchSteps = 200;

int64_t pick_clock_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct PickerWindow : PictureWindowTest {
  void TestBody() override {}
  using PictureWindowTest::SetUp;
  using PictureWindowTest::TearDown;
  using WidgetFixture::run_steps;

  PictureWindow* open_layers() {
    const ObjectId id = picture_item("layers", drawing_raw(kPickBenchW, kPickBenchH, 11), kPickBenchW, kPickBenchH);
    AttributeRecord* head = object_head(object_slot_find(scene_, id));
    for (int32_t layer = 1; layer < kPickBenchLayers; ++layer) {
      std::vector<uint32_t> raw = drawing_raw(kPickBenchW, kPickBenchH, uint32_t(11 + layer * 7));
      compress_runs(raw.data(), kPickBenchW, kPickBenchH);
      raw.resize(size_t(picture_encode(raw.data(), picture_pack(raw.data(), kPickBenchW, kPickBenchH))));
      AttributeRecord* f = attribute_add(&head->next, uint32_t(raw.size() * 4));
      f->tag = 'F';
      f->subtag = uint8_t(layer << 3);
      std::memcpy(attribute_data(f), raw.data(), raw.size() * 4);
    }
    return open_on_item(id);
  }
  Window window_id() const { return xid(); }
  Display* observer() { return observer_; }
};

void BM_PickerDragStep(benchmark::State& state) {
  PickerWindow fixture;
  fixture.SetUp();
  PictureWindow* w = fixture.open_layers();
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
      int64_t t0 = pick_clock_ns();
      w->input.pointer.x = 200;
      w->input.pointer.y = 200;
      picker_tool_step(w, kPickToolPress);
      int64_t t = pick_clock_ns() - t0;
      press_worst = std::max(press_worst, t);
      press_total += t;
      ++presses;
      for (int32_t i = 0; i < kPickBenchSteps; ++i) {
        w->input.pointer.x = 200 + i * 7;
        w->input.pointer.y = 200 + (i * 13) % 700;
        t0 = pick_clock_ns();
        picker_tool_step(w, kPickToolDrag);
        t = pick_clock_ns() - t0;
        worst = std::max(worst, t);
        total += t;
        ++steps;
      }
    }
  };
  for (auto _ : state) {
    fixture.run_steps({{[&] {
                         xtest_focus(fixture.observer(), fixture.window_id());
                         return true;
                       }, 50},
                       {[&] {
                         picks();
                         return true;
                       }}});
  }
  state.counters["press_worst_ms"] = double(press_worst) / 1e6;
  state.counters["press_mean_ms"] = presses ? double(press_total) / presses / 1e6 : 0;
  state.counters["drag_step_worst_ms"] = double(worst) / 1e6;
  state.counters["drag_step_mean_ms"] = steps ? double(total) / steps / 1e6 : 0;
  fixture.TearDown();
}
BENCHMARK(BM_PickerDragStep)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
