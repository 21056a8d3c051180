// Raster operations on 1920 x 1080 pictures, with one thread (argument 1) and all threads
// (argument 0): run-coded over and every run-coded blend, raw over, blend copy, flattening,
// resampling, resizing and halving; and, as a speed reference measured in the same run,
// pixman's OVER on the same pictures.
//
// Operations that take a fresh copy of their input each iteration copy it untimed; the idle
// band workers sleep during that copy, so the all-threads figures include their wake-up.
//
// The frame composite lays ten drawing layers over the background as the compositor does, with
// one thread and with all threads, on an idle machine and with one busy process per processor
// started and stopped by the benchmark itself. Run-coded OVER of the same ten layers stands
// beside pixman's OVER of them.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/busy_processes.h"
#include "bench/copy_timing.h"
#include "bench/picture_checksum.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "image/run_coded_image.h"
#include "raster/blend_copy.h"
#include "raster/flat_band_launch.h"
#include "raster/flatten.h"
#include "raster/halving.h"
#include "raster/level_colour.h"
#include "raster/raw_compositing.h"
#include "raster/resample.h"
#include "raster/resize.h"
#include "raster/runs_alpha_masks.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int64_t kWords = int64_t(kWidth) * kHeight;
using Words = std::vector<uint32_t>;

// The frame below: an opaque painted background of short runs and a graded sky.
Words background_make() {
  Words p(kWords);
  std::mt19937 rng(3);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint32_t* row = p.data() + int64_t(y) * kWidth;
    if (y < 300) {
      for (int32_t x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | uint32_t(60 + y / 5) << 16 | uint32_t(120 + y / 4) << 8 | 220;
      continue;
    }
    int32_t x = 0;
    while (x < kWidth) {
      int32_t n = 1 + int32_t(rng() % 12);
      uint32_t v = 0xFF000000u | (rng() & 0x3F3F3F) | 0x404040;
      for (int32_t i = 0; i < n && x < kWidth; ++i) row[x++] = v;
    }
  }
  return p;
}

// A cel laid over it: transparent paper, filled shapes with ink lines and soft edges.
Words cel_make() {
  Words p(kWords, 0x0000FFFFu);
  std::mt19937 rng(11);
  for (int shape = 0; shape < 40; ++shape) {
    int32_t cx = int32_t(rng() % kWidth), cy = int32_t(rng() % kHeight), r = 30 + int32_t(rng() % 140);
    uint32_t fill = rng() & 0xFFFFFF;
    for (int32_t y = std::max(0, cy - r - 2); y < std::min(kHeight, cy + r + 2); ++y)
      for (int32_t x = std::max(0, cx - r - 2); x < std::min(kWidth, cx + r + 2); ++x) {
        double d = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
        uint32_t* q = &p[int64_t(y) * kWidth + x];
        if (d < r - 3) *q = 0xFF000000u | fill;
        else if (d < r) *q = 0xFF101010u;
        else if (d < r + 2) *q = uint32_t(255 * (r + 2 - d) / 2) << 24 | 0x101010u;
      }
  }
  for (uint32_t& w : p)
    if ((w >> 24) == 0) w = 0x0000FFFFu;
  return p;
}

const Words& background() {
  static const Words p = background_make();
  return p;
}
const Words& cel() {
  static const Words p = cel_make();
  return p;
}
Words compressed(const Words& raw) {
  Words r = raw;
  compress_runs(r.data(), kWidth, kHeight);
  return r;
}
const Words& background_runs() {
  static const Words p = compressed(background());
  return p;
}
const Words& cel_runs() {
  static const Words p = compressed(cel());
  return p;
}

void threads_set(benchmark::State& state) { bench_threads_set(state); }

template <class Op>
void timed(benchmark::State& state, const Words& first, Op op) {
  timed_on_copy(state, first, kWords, op);
}

using RunsOp = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t);

void BM_RunsBlend(benchmark::State& state, RunsOp op) {
  const Words& second = cel_runs();
  timed(state, background_runs(), [&](uint32_t* p) { op(p, second.data(), kWidth, kHeight); });
}
BENCHMARK_CAPTURE(BM_RunsBlend, over, runs_over)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, over_flatten, runs_over_flatten)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, over_gamma, runs_over_gamma)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, over_flatten_gamma, runs_over_flatten_gamma)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, add, runs_add)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, subtract, runs_subtract)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, multiply, runs_multiply)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, difference, runs_difference)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, screen, runs_screen)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, overlay, runs_overlay)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, recolor, runs_recolor)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, add_gamma, runs_add_gamma)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, subtract_gamma, runs_subtract_gamma)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, difference_gamma, runs_difference_gamma)->Arg(1)->Arg(0)->UseRealTime();
BENCHMARK_CAPTURE(BM_RunsBlend, recolor_gamma, runs_recolor_gamma)->Arg(1)->Arg(0)->UseRealTime();

void BM_RunsAlphaMask(benchmark::State& state) {
  const Words& second = cel_runs();
  timed(state, background_runs(), [&](uint32_t* p) { runs_alpha_mask(p, second.data(), kWidth, kHeight); });
}
BENCHMARK(BM_RunsAlphaMask)->Arg(1)->Arg(0)->UseRealTime();

void BM_RunsBlendCopy(benchmark::State& state) {
  const Words& second = cel_runs();
  timed(state, background_runs(), [&](uint32_t* p) { runs_blend_copy(p, second.data(), 128, kWidth, kHeight); });
}
BENCHMARK(BM_RunsBlendCopy)->Arg(1)->Arg(0)->UseRealTime();

// A level colour chain with every colour step on (hue, saturation, range, gain, alpha gain,
// curve, levels, opacity) over the whole run-coded cel. The compositor spreads the chain over
// bands itself, so here it runs on the calling thread (argument 1 only).
void BM_LevelColourChain(benchmark::State& state) {
  timed(state, cel_runs(), [&](uint32_t* p) {
    runs_hue_shift(p, 0x20, kWidth, kHeight);
    runs_saturation(p, 180, kWidth, kHeight);
    runs_channel_range(p, 0x101010, 0x202020, kWidth, kHeight);
    runs_gain(p, 1, kWidth, kHeight);
    runs_alpha_gain(p, 1, kWidth, kHeight);
    runs_alpha_curve(p, 40, kWidth, kHeight);
    runs_alpha_levels(p, 200, 220, kWidth, kHeight);
    runs_opacity(p, 0, 200, kWidth, kHeight);
  });
}
BENCHMARK(BM_LevelColourChain)->Arg(1)->UseRealTime();

void BM_RawOpacityTinted(benchmark::State& state) {
  timed(state, cel(), [&](uint32_t* p) { raw_opacity(p, 0xC0204060u, 100, kWords); });
}
BENCHMARK(BM_RawOpacityTinted)->Arg(1)->Arg(0)->UseRealTime();

void BM_RawOver(benchmark::State& state) {
  timed(state, background(), [&](uint32_t* p) { raw_over(p, cel().data(), kWords); });
}
BENCHMARK(BM_RawOver)->Arg(1)->Arg(0)->UseRealTime();

void BM_RawOverOpaque(benchmark::State& state) {
  timed(state, background(), [&](uint32_t* p) { raw_over_opaque(p, cel().data(), kWords); });
}
BENCHMARK(BM_RawOverOpaque)->Arg(1)->Arg(0)->UseRealTime();

void BM_BlendCopy(benchmark::State& state) {
  timed(state, background(), [&](uint32_t* p) { blend_copy(p, cel().data(), 128, kWords); });
}
BENCHMARK(BM_BlendCopy)->Arg(1)->Arg(0)->UseRealTime();

void BM_FlattenOnColour(benchmark::State& state) {
  timed(state, cel(), [&](uint32_t* p) { flatten_on_colour(p, 0xFF808080u, kWords); });
}
BENCHMARK(BM_FlattenOnColour)->Arg(1)->Arg(0)->UseRealTime();

// pixman's OVER of the cel onto the background, the same raw words, on one thread.
void BM_PixmanOver(benchmark::State& state) {
  threads_set(state);
  Words dst(kWords), src = cel();
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.data(), background().data(), dst.size() * 4);
    state.ResumeTiming();
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_PixmanOver)->Arg(1)->UseRealTime();

// Covers pixel i by the colour with the alpha of the coverage (0 to 1), where that is more than
// the pixel holds.
void soft_cover(Words& p, int64_t i, double coverage, uint32_t colour) {
  if (coverage <= 0) return;
  uint32_t a = coverage >= 1 ? 255 : uint32_t(255 * coverage);
  if (a == 0) return;
  uint32_t old = p[size_t(i)];
  if ((old >> 24) < a) p[size_t(i)] = a << 24 | colour;
}

// A pen line from (x0, y0) of the given length, half as wide as 2 x half, its edge softened over
// one pixel (no wider than 5 pixels).
void soft_line(Words& p, double x0, double y0, double angle, double length, double half, uint32_t colour) {
  const double dx = std::cos(angle), dy = std::sin(angle);
  for (double t = 0; t < length; t += 0.5) {
    const double px = x0 + dx * t, py = y0 + dy * t;
    for (int32_t y = int32_t(py) - 3; y <= int32_t(py) + 3; ++y)
      for (int32_t x = int32_t(px) - 3; x <= int32_t(px) + 3; ++x) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
        soft_cover(p, int64_t(y) * kWidth + x, half + 0.5 - std::hypot(x - px, y - py), colour);
      }
  }
}

// A drawing layer: transparent paper with a few filled shapes in ink outlines and loose pen
// lines, every edge softened over one pixel.
Words drawing_make(uint32_t seed) {
  Words p(kWords, 0x0000FFFFu);
  std::mt19937 rng(seed);
  for (int shape = 0; shape < 3; ++shape) {
    int32_t cx = int32_t(rng() % kWidth), cy = int32_t(rng() % kHeight), r = 40 + int32_t(rng() % 90);
    uint32_t fill = rng() & 0xFFFFFF;
    for (int32_t y = std::max(0, cy - r - 4); y < std::min(kHeight, cy + r + 4); ++y)
      for (int32_t x = std::max(0, cx - r - 4); x < std::min(kWidth, cx + r + 4); ++x) {
        double d = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
        int64_t i = int64_t(y) * kWidth + x;
        if (d < r - 2) p[size_t(i)] = 0xFF000000u | fill;
        else soft_cover(p, i, r + 2 - d, 0x181818u);
      }
  }
  for (int line = 0; line < 25; ++line) {
    double x0 = rng() % kWidth, y0 = rng() % kHeight, angle = (rng() % 6283) / 1000.0, length = 80 + rng() % 320;
    soft_line(p, x0, y0, angle, length, 1.5, 0x202020u);
  }
  return p;
}

const std::vector<Words>& drawings() {
  static const std::vector<Words> layers = [] {
    std::vector<Words> all;
    for (uint32_t k = 0; k < 10; ++k) all.push_back(drawing_make(100 + k));
    return all;
  }();
  return layers;
}

// One frame in one band-parallel pass: each band copies its words of the background into the
// frame and lays the ten layers over them while they are still in the cache.
void frame_composite(uint32_t* frame) {
  pixel_bands_run(kWords, [&](int64_t begin, int64_t end) {
    std::memcpy(frame + begin, background().data() + begin, size_t(end - begin) * 4);
    for (const Words& layer : drawings()) alpha_over_row(frame + begin, layer.data() + begin, end - begin);
  });
}

// The same frame with one launcher call per layer.
void frame_composite_by_layers(uint32_t* frame) {
  blend_copy(frame, background().data(), 255, kWords);
  for (const Words& layer : drawings()) raw_over(frame, layer.data(), kWords);
}

void composite_frames(benchmark::State& state, void (*composite)(uint32_t*)) {
  threads_set(state);
  drawings();
  Words frame(kWords);
  for (auto _ : state) {
    composite(frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CompositeTenLayers(benchmark::State& state) { composite_frames(state, frame_composite); }
BENCHMARK(BM_CompositeTenLayers)->Arg(1)->Arg(0)->UseRealTime();

void BM_CompositeTenLayersBusy(benchmark::State& state) {
  drawings();
  BusyProcesses busy;
  composite_frames(state, frame_composite);
}
BENCHMARK(BM_CompositeTenLayersBusy)->Arg(1)->Arg(0)->UseRealTime();

void BM_CompositeByLayers(benchmark::State& state) { composite_frames(state, frame_composite_by_layers); }
BENCHMARK(BM_CompositeByLayers)->Arg(1)->Arg(0)->UseRealTime();

void BM_CompositeByLayersBusy(benchmark::State& state) {
  drawings();
  BusyProcesses busy;
  composite_frames(state, frame_composite_by_layers);
}
BENCHMARK(BM_CompositeByLayersBusy)->Arg(1)->Arg(0)->UseRealTime();

// Run-coded OVER of the ten drawing layers onto the run-coded background, one layer after
// another as the compositor lays its levels, on one thread; beside it pixman's OVER of the same
// ten layers onto the same background as raw pictures. The layers are mostly empty paper, which
// run coding is to pass over at no cost. The set-up checks the composed picture against the
// checksum the run walk gave before its speed work.
constexpr uint64_t kTenCelsChecksum = 0x804dc4920beab618u;

const std::vector<Words>& drawing_runs() {
  static const std::vector<Words> layers = [] {
    std::vector<Words> all;
    for (const Words& layer : drawings()) all.push_back(compressed(layer));
    return all;
  }();
  return layers;
}

// The compositor keeps the frame's item starts from one layer to the next; they are forgotten
// first, as each frame starts anew.
void runs_over_ten(uint32_t* frame) {
  static ItemStarts starts{};
  item_starts_forget(&starts);
  for (const Words& layer : drawing_runs()) runs_over_kept(frame, layer.data(), kWidth, kHeight, &starts);
}

void BM_RunsOverTenCels(benchmark::State& state) {
  threads_set(state);
  Words check = background_runs();
  runs_over_ten(check.data());
  const uint64_t sum = runs_checksum(check.data(), kWidth, kHeight);
  if (sum != kTenCelsChecksum) {
    state.SkipWithError("the composed picture differs from the one the run walk gave before");
    return;
  }
  timed(state, background_runs(), runs_over_ten);
}
BENCHMARK(BM_RunsOverTenCels)->Arg(1)->UseRealTime();

void BM_PixmanOverTenCels(benchmark::State& state) {
  threads_set(state);
  std::vector<Words> layers = drawings();
  for (Words& layer : layers)
    for (uint32_t& w : layer)
      if (w == 0x0000FFFFu) w = 0;  // pixman's transparent word
  Words dst(kWords);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
  std::vector<pixman_image_t*> sources;
  for (Words& l : layers)
    sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, l.data(), kWidth * 4));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.data(), background().data(), dst.size() * 4);
    state.ResumeTiming();
    for (pixman_image_t* s : sources)
      pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  for (pixman_image_t* s : sources) pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_PixmanOverTenCels)->Arg(1)->UseRealTime();

// Held-out layers of dense anti-aliased pen strokes: a few hundred soft lines of one to three
// pixels across, so that most of a layer's rows are literals rather than runs.
Words strokes_make(uint32_t seed) {
  Words p(kWords, 0x0000FFFFu);
  std::mt19937 rng(seed);
  for (int line = 0; line < 200; ++line) {
    const double x0 = rng() % kWidth, y0 = rng() % kHeight, angle = (rng() % 6283) / 1000.0;
    const double length = 60 + rng() % 400, half = 0.5 + (rng() % 100) / 100.0;
    soft_line(p, x0, y0, angle, length, half, rng() & 0x7F7F7F);
  }
  return p;
}

const std::vector<Words>& strokes() {
  static const std::vector<Words> layers = [] {
    std::vector<Words> all;
    for (uint32_t k = 0; k < 10; ++k) all.push_back(strokes_make(500 + k));
    return all;
  }();
  return layers;
}

// Run-coded OVER of ten layers onto the run-coded background beside pixman's OVER of the same
// layers onto the same raw background, one thread on both sides: each of 5 rounds times a few
// frames of each in turn, the figures the medians of the rounds' means. Ours lays the layers on
// with the frame's item starts kept from layer to layer (as the compositor does, forgotten at
// each frame's start) or with plain runs_over. The set-up checks our frame, expanded, against
// raw OVER of the raw layers (pixman works on premultiplied words, so its frame is not ours).
void over_beside_pixman(benchmark::State& state, const std::vector<Words>& raw, bool kept) {
  bench_threads_set(state);
  std::vector<Words> runs, pix = raw;
  for (const Words& layer : raw) runs.push_back(compressed(layer));
  for (Words& layer : pix)
    for (uint32_t& w : layer)
      if (w == 0x0000FFFFu) w = 0;  // pixman's transparent word
  Words frame(kWords), dst(kWords);
  ItemStarts starts{};
  auto ours = [&] {
    if (kept) item_starts_forget(&starts);
    for (const Words& layer : runs) {
      if (kept) runs_over_kept(frame.data(), layer.data(), kWidth, kHeight, &starts);
      else runs_over(frame.data(), layer.data(), kWidth, kHeight);
    }
  };
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dst.data(), kWidth * 4);
  std::vector<pixman_image_t*> sources;
  for (Words& l : pix) sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, l.data(), kWidth * 4));
  auto reference = [&] {
    for (pixman_image_t* s : sources) pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  };
  frame = background_runs();
  ours();
  Words expanded = frame, plain = background();
  expand_runs(expanded.data(), kWidth, kHeight);
  for (const Words& layer : raw) raw_over(plain.data(), layer.data(), kWords);
  if (expanded != plain) {
    state.SkipWithError("the run-coded frame differs from raw OVER of the same layers");
    for (pixman_image_t* s : sources) pixman_image_unref(s);
    pixman_image_unref(d);
    return;
  }
  constexpr int kFrames = 6;
  std::vector<double> ours_ms, pixman_ms;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      int64_t took[2] = {};
      for (int f = 0; f < kFrames; ++f) {
        frame = background_runs();
        int64_t start = bench_now_ns();
        ours();
        took[0] += bench_now_ns() - start;
        dst = background();
        start = bench_now_ns();
        reference();
        took[1] += bench_now_ns() - start;
      }
      ours_ms.push_back(double(took[0]) / 1e6 / kFrames);
      pixman_ms.push_back(double(took[1]) / 1e6 / kFrames);
    }
  }
  for (pixman_image_t* s : sources) pixman_image_unref(s);
  pixman_image_unref(d);
  std::sort(ours_ms.begin(), ours_ms.end());
  std::sort(pixman_ms.begin(), pixman_ms.end());
  state.counters["ms_ours"] = ours_ms[2];
  state.counters["ms_pixman"] = pixman_ms[2];
  state.counters["of_pixman"] = ours_ms[2] / pixman_ms[2];
}

void BM_RunsOverBesidePixman(benchmark::State& state) {
  over_beside_pixman(state, state.range(1) ? strokes() : drawings(), state.range(2) != 0);
}
// Arguments: the thread setting (1), the layers (0 sparse cels, 1 dense strokes), kept starts.
BENCHMARK(BM_RunsOverBesidePixman)
    ->Args({1, 0, 1})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Args({1, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A layer turned by about 10 degrees and scaled to 90 %, placed into the frame: its corners are
// those of its corner pixels, or with `edges` those of its edges.
ResampleRequest turned(const Words& source, uint32_t* dest, bool edges = false) {
  const double a = 0.17, k = 0.9;
  const double cx = kWidth / 2.0, cy = kHeight / 2.0;
  auto at = [&](double x, double y, int64_t* ox, int64_t* oy) {
    double dx = (x - cx) * k, dy = (y - cy) * k;
    *ox = int64_t(std::lround(cx + dx * std::cos(a) - dy * std::sin(a)));
    *oy = int64_t(std::lround(cy + dx * std::sin(a) + dy * std::cos(a)));
  };
  ResampleRequest r{source.data(), dest, kWidth, kHeight, kWidth, kHeight, 0, 0, 0, 0, 0, 0};
  at(0, 0, &r.x0, &r.y0);
  const int64_t last = edges ? 0 : 1;
  at(kWidth - last, 0, &r.x1, &r.y1);
  at(0, kHeight - last, &r.x2, &r.y2);
  return r;
}

void BM_ResampleRaw(benchmark::State& state) {
  threads_set(state);
  Words dest(kWords);
  ResampleRequest r = turned(cel(), dest.data());
  for (auto _ : state) {
    resample_raw(&r, 0x0000FFFFu);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ResampleRaw)->Arg(1)->Arg(0)->UseRealTime();

void BM_ResampleRuns(benchmark::State& state) {
  threads_set(state);
  Words dest(kWords);
  ResampleRequest r = turned(cel(), dest.data());
  for (auto _ : state) {
    resample_runs(&r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ResampleRuns)->Arg(1)->Arg(0)->UseRealTime();

void BM_ResamplePlacedRaw(benchmark::State& state) {
  threads_set(state);
  Words dest(kWords);
  const ResampleRequest r = turned(cel(), dest.data(), true);
  for (auto _ : state) {
    resample_placed_raw(r, 0x0000FFFFu);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ResamplePlacedRaw)->Arg(1)->Arg(0)->UseRealTime();

void BM_ResamplePlacedRuns(benchmark::State& state) {
  threads_set(state);
  Words dest(kWords);
  const ResampleRequest r = turned(cel(), dest.data(), true);
  for (auto _ : state) {
    resample_placed_runs(r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ResamplePlacedRuns)->Arg(1)->Arg(0)->UseRealTime();

void BM_ImageResize720(benchmark::State& state) {
  threads_set(state);
  init_mem();
  Words dest(size_t(1280) * 720);
  for (auto _ : state) {
    image_resize(background().data(), dest.data(), kWidth, kHeight, 1280, 720);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ImageResize720)->Arg(1)->Arg(0)->UseRealTime();

void BM_ResizeRuns720(benchmark::State& state) {
  threads_set(state);
  init_mem();
  Words dest(size_t(1280) * 720);
  Words source = cel_runs();
  for (auto _ : state) {
    resize_runs(source.data(), dest.data(), kWidth, kHeight, 1280, 720);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ResizeRuns720)->Arg(1)->Arg(0)->UseRealTime();

// Halving the frame to 960 x 540 in two steps (width, then height).
void BM_HalveRaw(benchmark::State& state) {
  timed(state, background(), [&](uint32_t* p) {
    row_halve_opaque(p, kWords / 2);
    rows_halve_opaque(p, kWidth / 2, kHeight / 2);
  });
}
BENCHMARK(BM_HalveRaw)->Arg(1)->Arg(0)->UseRealTime();

void BM_HalveRuns(benchmark::State& state) {
  timed(state, cel_runs(), [&](uint32_t* p) {
    runs_halve_width_alpha(p, kWidth / 2, kHeight);
    runs_halve_height(p, kWidth / 2, kHeight / 2);
  });
}
BENCHMARK(BM_HalveRuns)->Arg(1)->Arg(0)->UseRealTime();

void BM_HalveRunsHeightAlpha(benchmark::State& state) {
  timed(state, cel_runs(), [&](uint32_t* p) { runs_halve_height_alpha(p, kWidth, kHeight / 2); });
}
BENCHMARK(BM_HalveRunsHeightAlpha)->Arg(1)->Arg(0)->UseRealTime();

}  // namespace
