// The latency an animator feels while drawing: a 200-point stroke with a 20-pixel pen over a
// 1920x1080 picture of four sublayers in a Paint picture window on a private X server, each
// pointer event handed to the canvas's pointer handler and followed by the idle pass that
// brings the canvas and the view up to date, as the level window's idle poll runs it. Reports
// the worst and the mean time per motion event. Beside it, in the same run, libmypaint (when
// installed) draws the same points with a 20-pixel brush on a surface of the same size, each
// point followed by the end of its atomic step; its worst and mean per point are reported too.
#include "bench/layered_picture_window.h"  // first: gtest before the X headers

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "capture/picture_view_overlays.h"
#include "capture/sublayer_commit.h"
#include "gui/message_codes.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_tools.h"

#ifdef TAMLO_BENCH_MYPAINT
extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}
#endif

namespace {

constexpr int32_t kStrokeW = 1920, kStrokeH = 1080, kStrokeLayers = 4, kStrokePoints = 200;
constexpr int32_t kPenSetting = 37;  // 37 + 37 * 37 / 32 = 79 quarter pixels: a 20-pixel pen

// The stroke's points in picture pixels: a wave across the picture.
std::vector<std::pair<double, double>> wave() {
  std::vector<std::pair<double, double>> out;
  for (int32_t i = 0; i < kStrokePoints; ++i) {
    const double t = double(i) / (kStrokePoints - 1);
    out.push_back({200 + t * 1500, 540 + 300 * std::sin(t * 6.2832)});
  }
  return out;
}


// One message to the canvas view's handler.
void deliver(PictureWindow* w, uint32_t code, int32_t x, int32_t y, bool pressed) {
  MessageRecord m{};
  m.code = code;
  m.x = x;
  m.y = y;
  m.flags = MESSAGE_LEFT_BUTTON | 0x40000000u | MF_POSITION;
  const uint16_t pressure = 1000;
  std::memcpy(m.payload + (code == MSG_GRAB ? 8 : 0), &pressure, sizeof pressure);
  GadgetRecord* g = &w->canvas_view.gadget;
  if (pressed) g->flags |= kViewDragging;
  else g->flags &= ~kViewDragging;
  g->handler(&m, g);
}

void BM_PaintStrokeLatency(benchmark::State& state) {
  LayeredPictureWindow fixture;
  fixture.SetUp();
  PictureWindow* w = fixture.open_layers(kStrokeW, kStrokeH, kStrokeLayers);
  if (!w) {
    state.SkipWithError("the picture window did not open");
    fixture.TearDown();
    return;
  }
  PictureWindowState& s = w->state;
  s.tool_page = kToolDraw;
  s.pen_size = kPenSetting;
  s.pen_pressure = 255;
  s.pen_shape = 0;
  s.colour_slots[0] = 0xFFC02020;
  s.colour_slot_index = 0;
  int64_t worst = 0, total = 0, events = 0;
  // The strokes run inside the engine's loop, once the window is up; the loop's end closes it.
  const auto strokes = [&] {
    if (!canvas_compose(w)) {
      state.SkipWithError("the canvas view is not shown");
      return;
    }
    std::vector<FbPoint> at;
    for (const auto& p : wave()) {
      int32_t q[2] = {int32_t(p.first), int32_t(p.second)};
      picture_points_to_view(&s, q, 1, true);
      at.push_back({q[0], q[1]});
    }
    for (int32_t round = 0; round < 3; ++round) {
      deliver(w, MSG_GRAB, at[0].x, at[0].y, true);
      panel_idle_pass(w);
      for (int32_t i = 1; i < kStrokePoints; ++i) {
        const int64_t t0 = bench_clock_ns();
        deliver(w, MSG_MOTION, at[i].x, at[i].y, true);
        panel_idle_pass(w);
        const int64_t t = bench_clock_ns() - t0;
        worst = std::max(worst, t);
        total += t;
        ++events;
      }
      deliver(w, MSG_GRAB, at.back().x, at.back().y, false);
      panel_idle_pass(w);
      picture_compose(&s, nullptr, 0);  // the stroke is taken back for the next round
      canvas_stale_whole(w->input);
      painting_idle(w);
    }
  };
  for (auto _ : state) {
    fixture.run_focused(strokes);
  }
  state.counters["worst_ms_per_event"] = double(worst) / 1e6;
  state.counters["mean_ms_per_event"] = events ? double(total) / events / 1e6 : 0;

#ifdef TAMLO_BENCH_MYPAINT
  const auto points = wave();
  MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(kStrokeW, kStrokeH);
  MyPaintSurface* base = mypaint_fixed_tiled_surface_interface(surface);
  MyPaintBrush* brush = mypaint_brush_new();
  mypaint_brush_from_defaults(brush);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(10.0f));
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
  int64_t mp_worst = 0, mp_total = 0;
  for (int32_t round = 0; round < 5; ++round) {
    mypaint_brush_reset(brush);
    mypaint_brush_new_stroke(brush);
    for (int32_t i = 0; i < kStrokePoints; ++i) {
      const int64_t t0 = bench_clock_ns();
      mypaint_surface_begin_atomic(base);
      mypaint_brush_stroke_to(brush, base, float(points[size_t(i)].first), float(points[size_t(i)].second), 1.0f, 0, 0,
                              0.01);
      MyPaintRectangle roi;
      mypaint_surface_end_atomic(base, &roi);
      const int64_t t = bench_clock_ns() - t0;
      if (i > 0) {
        mp_worst = std::max(mp_worst, t);
        mp_total += t;
      }
    }
  }
  state.counters["libmypaint_worst_ms_per_point"] = double(mp_worst) / 1e6;
  state.counters["libmypaint_mean_ms_per_point"] = double(mp_total) / (5.0 * (kStrokePoints - 1)) / 1e6;
  mypaint_brush_unref(brush);
  mypaint_surface_unref(base);
#endif
  fixture.TearDown();
}
BENCHMARK(BM_PaintStrokeLatency)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
