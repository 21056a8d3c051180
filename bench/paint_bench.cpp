// The pen-mode compositor on a 1920 x 1080 canvas: OVER with a plain colour through a coverage
// mask (plain and light-correct mixing), with one thread (argument 1) and all threads
// (argument 0), for a mask of soft brush strokes and for a mask covering the whole canvas; and,
// on one thread beside its speed reference, pixman's OVER of a solid colour through the same
// masks as a8 images, the two timed in turn. Each pen benchmark first checks one pass against
// the hash of the canvas the one-pixel rules give. Stroke drawing itself: a soft pen stroke across the canvas.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/beside_rounds.h"
#include "bench/picture_checksum.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "paint/pen_kernels.h"
#include "paint/pen_modes.h"
#include "paint/stroke_segment.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kPixels = int64_t(kWidth) * kHeight;
constexpr uint32_t kPenColour = 0xC0D04020;
using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// An opaque painted background of short runs.
const Words& background() {
  static const Words p = [] {
    Words w(kPixels);
    std::mt19937 rng(3);
    for (uint32_t& v : w) v = 0xFF000000u | (rng() & 0x3F3F3F) | 0x404040;
    return w;
  }();
  return p;
}

// Soft strokes of several widths criss-crossing the canvas, drawn with the engine's own walker.
const Bytes& stroke_mask() {
  static const Bytes m = [] {
    Bytes mask(kPixels, 0);
    std::mt19937 rng(7);
    const Rect clip{0, 0, kWidth, kHeight};
    for (int i = 0; i < 60; ++i) {
      const StrokeElement seg{int32_t(rng() % kWidth), int32_t(rng() % kHeight), int32_t(rng() % kWidth),
                              int32_t(rng() % kHeight), 0, 0, 0, 0};
      const int32_t size = 40 + int32_t(rng() % 200);
      pen_segment_draw_smooth(mask.data(), clip, seg, kWidth, size, size, size, size, 255, 255, 3 /* FUZZY */);
    }
    return mask;
  }();
  return m;
}

const Bytes& full_mask() {
  static const Bytes m(kPixels, 200);
  return m;
}

void threads_set(benchmark::State& state) {
  log_setup(1, nullptr);
  openmp_cores_log(state.range(0) == 1 ? 0 : 2);
}

uint64_t canvas_hash(const Words& canvas) { return words_checksum(canvas.data(), int64_t(canvas.size())); }

void pen_over(benchmark::State& state, const Bytes& mask, bool light, uint64_t expected) {
  threads_set(state);
  auto window = std::make_unique<PictureWindowState>();
  *window = PictureWindowState{};
  Words canvas(kPixels);
  Bytes coverage = mask;
  window->canvas_width = kWidth;
  window->canvas_height = kHeight;
  window->coverage_mask = coverage.data();
  window->pen_mode = kPenOver;
  window->pen_colour = kPenColour;
  window->light_correct = light;
  std::memcpy(canvas.data(), background().data(), canvas.size() * 4);
  pen_mode_apply_rect(window.get(), canvas.data(), nullptr);
  if (const uint64_t h = canvas_hash(canvas); h != expected) {
    const std::string text = "canvas hash " + std::to_string(h) + " differs from the one-pixel rules' " +
                             std::to_string(expected);
    state.SkipWithError(text.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(canvas.data(), background().data(), canvas.size() * 4);
    state.ResumeTiming();
    pen_mode_apply_rect(window.get(), canvas.data(), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

// The canvas hashes after one pass, as the one-pixel rules give them.
constexpr uint64_t kStrokesHash = 12586526141564823820ull, kStrokesLightHash = 6490287244419784144ull,
                   kFullHash = 16947790960594603738ull;

void BM_PenOverStrokes(benchmark::State& state) { pen_over(state, stroke_mask(), false, kStrokesHash); }
void BM_PenOverStrokesLight(benchmark::State& state) { pen_over(state, stroke_mask(), true, kStrokesLightHash); }
void BM_PenOverFull(benchmark::State& state) { pen_over(state, full_mask(), false, kFullHash); }
BENCHMARK(BM_PenOverStrokes)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_PenOverStrokesLight)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK(BM_PenOverFull)->Arg(1)->Arg(0)->UseRealTime();

// The pen's OVER beside pixman's OVER of a solid colour through the same mask as an a8 image,
// both on one thread (pixman does not split work): each of 7 rounds times a few passes of each
// in turn, the canvas put back before every pass outside the timing, each side's figure the
// median of its rounds' means, so that a change in the machine's load falls on both alike.
void pen_beside_pixman(benchmark::State& state, const Bytes& mask, uint64_t expected) {
  log_setup(1, nullptr);
  openmp_cores_log(0);
  auto window = std::make_unique<PictureWindowState>();
  *window = PictureWindowState{};
  Words canvas(kPixels);
  Bytes coverage = mask;
  window->canvas_width = kWidth;
  window->canvas_height = kHeight;
  window->coverage_mask = coverage.data();
  window->pen_mode = kPenOver;
  window->pen_colour = kPenColour;
  std::memcpy(canvas.data(), background().data(), canvas.size() * 4);
  pen_mode_apply_rect(window.get(), canvas.data(), nullptr);
  if (canvas_hash(canvas) != expected) {
    state.SkipWithError("the canvas differs from the one the one-pixel rules give");
    return;
  }
  const uint32_t a = kPenColour >> 24;
  // pixman takes premultiplied 16-bit channels.
  auto channel = [a](uint32_t c) { return uint16_t((c * a / 255) * 257); };
  const pixman_color_t colour{channel((kPenColour >> 16) & 255), channel((kPenColour >> 8) & 255),
                              channel(kPenColour & 255), uint16_t(a * 257)};
  pixman_image_t* src = pixman_image_create_solid_fill(&colour);
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight, reinterpret_cast<uint32_t*>(coverage.data()),
                                               kWidth);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, canvas.data(), kWidth * 4);
  BesideTimes t{};
  for (auto _ : state) {
    t = beside_rounds(
        7, 6, [&] { std::memcpy(canvas.data(), background().data(), canvas.size() * 4); },
        [&] {
          pen_mode_apply_rect(window.get(), canvas.data(), nullptr);
          benchmark::ClobberMemory();
        },
        [&] {
          pixman_image_composite32(PIXMAN_OP_OVER, src, m, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
          benchmark::ClobberMemory();
        });
  }
  pixman_image_unref(src);
  pixman_image_unref(m);
  pixman_image_unref(dst);
  state.counters["ms_ours"] = t.ours_ms;
  state.counters["ms_pixman"] = t.reference_ms;
  state.counters["of_pixman"] = t.ours_ms / t.reference_ms;
}

void BM_PenOverBesidePixmanStrokes(benchmark::State& state) { pen_beside_pixman(state, stroke_mask(), kStrokesHash); }
void BM_PenOverBesidePixmanFull(benchmark::State& state) { pen_beside_pixman(state, full_mask(), kFullHash); }
BENCHMARK(BM_PenOverBesidePixmanStrokes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PenOverBesidePixmanFull)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A soft pen stroke from corner to corner, stamped into a cleared mask.
void BM_SoftStroke(benchmark::State& state) {
  Bytes mask(kPixels);
  const Rect clip{0, 0, kWidth, kHeight};
  const StrokeElement seg{40, 40, kWidth - 40, kHeight - 40, 0, 0, 0, 0};
  const int32_t size = int32_t(state.range(0));
  for (auto _ : state) {
    std::memset(mask.data(), 0, mask.size());
    pen_segment_draw_smooth(mask.data(), clip, seg, kWidth, size, size, size, size, 255, 255, 3 /* FUZZY */);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (kWidth - 80));
}
BENCHMARK(BM_SoftStroke)->Arg(40)->Arg(200)->Arg(600)->UseRealTime();

}  // namespace
