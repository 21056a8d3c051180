// Capture frame processing of a 1920 x 1080 live frame, with one thread (argument 1) and all
// threads (argument 0): grey capture with the default tables, colour capture through the
// colour-to-alpha kernel, opaque colour capture through the channel tables, and the sharpening
// passes. As a speed reference measured in the same run, libyuv's ARGBColorTable (one thread,
// as libyuv runs) looks the same three channel tables up over the same frame; it is left out
// when libyuv is not installed.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/copy_timing.h"
#include "capture/capture_frame.h"
#include "capture/capture_state.h"
#include "capture/capture_tables.h"
#include "foundation/handle_memory.h"
#include "paint/picture_window_state.h"

#ifdef TAMLO_BENCH_LIBYUV
#include <libyuv/planar_functions.h>
#endif

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kWords = int64_t(kWidth) * kHeight;
using Words = std::vector<uint32_t>;

// A camera frame of a drawing: light paper with noise and darker strokes.
const Words& live_frame() {
  static const Words frame = [] {
    Words p(kWords);
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const bool stroke = ((x / 7 + y / 5) % 23) == 0 || ((x * 3 + y) % 97) < 3;
        const uint32_t base = stroke ? 40 : 215;
        const uint32_t r = base + rng() % 30, g = base + rng() % 30, b = base + rng() % 24;
        p[size_t(int64_t(y) * kWidth + x)] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    }
    return p;
  }();
  return frame;
}

struct Capture {
  PictureWindowState state{};
  CaptureState capture;
  explicit Capture(void (*setup)(CaptureParameters*)) {
    init_mem();
    capture_state_init(&capture);
    state.capture = &capture;
    state.picture_width = kWidth;
    state.picture_height = kHeight;
    setup(&capture.parameters);
    capture_tables_build(&state);
  }
  ~Capture() { capture_state_release(&capture); }
};

template <class Op>
void timed(benchmark::State& state, Op op) {
  timed_on_copy(state, live_frame(), kWords, op);
}

void grey_default(CaptureParameters*) {}
void colour_to_alpha(CaptureParameters* p) { p->values[kCapColourMode] = 1; }
void colour_opaque(CaptureParameters* p) {
  p->values[kCapColourMode] = 1;
  p->values[kCapTransparency] = 0;
  p->values[kCapQuantize] = 255;
  p->values[kCapContrast] = 300;
}
void sharpened(CaptureParameters* p) {
  p->values[kCapColourMode] = 1;
  p->values[kCapFilter] = 80;
}

void BM_CaptureFrame(benchmark::State& state, void (*setup)(CaptureParameters*)) {
  Capture c(setup);
  const Rect region{0, 0, kWidth, kHeight};
  timed(state, [&](uint32_t* p) { capture_frame_process(&c.state, p, &region, 0, kCaptureFrame); });
}

BENCHMARK_CAPTURE(BM_CaptureFrame, grey_default, grey_default)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFrame, colour_to_alpha, colour_to_alpha)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFrame, colour_opaque, colour_opaque)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureFrame, sharpened, sharpened)->Arg(1)->Arg(0)->UseRealTime();

#ifdef TAMLO_BENCH_LIBYUV
// The opaque colour capture's three channel tables (alpha to 255) as one ARGB table.
void BM_LibyuvColorTable(benchmark::State& state) {
  Capture c(colour_opaque);
  std::vector<uint8_t> table(256 * 4);
  for (int i = 0; i < 256; ++i) {
    table[size_t(i * 4)] = c.capture.tables.blue[i];
    table[size_t(i * 4 + 1)] = c.capture.tables.green[i];
    table[size_t(i * 4 + 2)] = c.capture.tables.red[i];
    table[size_t(i * 4 + 3)] = 255;
  }
  timed(state, [&](uint32_t* p) {
    libyuv::ARGBColorTable(reinterpret_cast<uint8_t*>(p), kWidth * 4, table.data(), 0, 0, kWidth, kHeight);
  });
}
BENCHMARK(BM_LibyuvColorTable)->Arg(1)->UseRealTime();
#endif

}  // namespace
