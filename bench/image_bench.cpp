// The image core's hot paths on a 1920 x 1080 frame, with one thread (argument 1) and all
// threads (argument 0): run-coding, expanding, the stored-data encoder and the decoders.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"

namespace {

// Measures picture transforms on one synthetic frame whose forms are derived step by step: the
// drawn frame is run-coded, the runs are packed and encoded, and the stored words feed the
// decoders. Each form is a function-local static built on first use from a copy of the one before,
// so a benchmark run alone still gets its input. Benchmarks that change a buffer in place reload
// it with the timer paused; the decoders read a constant source and need no reload. Rates count
// the pixels of the full frame, so they can be compared.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A drawn frame: transparent paper, filled shapes with ink lines and a shaded sky band.
std::vector<uint32_t> frame_make() {
  std::vector<uint32_t> p(size_t(kWidth) * kHeight, 0x0000FFFF);
  // The constant seed draws the same shapes on every run, which keeps timings comparable.
  std::mt19937 rng(7);
  // Red steps every 4 rows (40 to 89) and green every 3, so a sky row holds a single colour until
  // shapes cover it.
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      p[size_t(y) * kWidth + x] = 0xFF000000u | uint32_t(40 + y / 4) << 16 | uint32_t(90 + y / 3) << 8 | 200;
  for (int shape = 0; shape < 60; ++shape) {
    int32_t cx = int32_t(rng() % kWidth), cy = int32_t(rng() % kHeight), r = 20 + int32_t(rng() % 120);
    uint32_t fill = 0xFF000000u | (rng() & 0xFFFFFF);
    for (int32_t y = std::max(0, cy - r); y < std::min(kHeight, cy + r); ++y)
      for (int32_t x = std::max(0, cx - r); x < std::min(kWidth, cx + r); ++x) {
        int32_t d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // Comparing squared distances avoids a square root: with r = 20, d below 400 is inside the
        // circle and d above 289 is its ink line, about 3 pixels wide.
        if (d < r * r) p[size_t(y) * kWidth + x] = d > (r - 3) * (r - 3) ? 0xFF101010 : fill;
      }
  }
  return p;
}

const std::vector<uint32_t>& frame() {
  static const std::vector<uint32_t> f = frame_make();
  return f;
}

const std::vector<uint32_t>& frame_runs() {
  static const std::vector<uint32_t> r = [] {
    std::vector<uint32_t> p = frame();
    compress_runs(p.data(), kWidth, kHeight);
    return p;
  }();
  return r;
}

const std::vector<uint32_t>& frame_stored() {
  static const std::vector<uint32_t> s = [] {
    std::vector<uint32_t> p = frame_runs();
    int64_t n = picture_pack(p.data(), kWidth, kHeight);
    // The encoder works in the same buffer and returns a length in words; cutting the vector to it
    // makes size() the length the decoders are given.
    p.resize(size_t(picture_encode(p.data(), n)));
    return p;
  }();
  return s;
}

void threads_set(benchmark::State& state) {
  log_setup(1, nullptr);
  // Benchmark argument 1 is passed on as 0 and argument 0 as 2, so the two numberings must not be
  // mixed.
  openmp_cores_log(state.range(0) == 1 ? 0 : 2);
}

void BM_CompressRuns(benchmark::State& state) {
  threads_set(state);
  std::vector<uint32_t> p(frame().size());
  for (auto _ : state) {
    state.PauseTiming();
    // Without this reload, later iterations would time input that is already run-coded.
    std::memcpy(p.data(), frame().data(), p.size() * 4);
    state.ResumeTiming();
    compress_runs(p.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
}
// Wall-clock time is used because the main thread's CPU time leaves out work done on other
// threads.
BENCHMARK(BM_CompressRuns)->Arg(1)->Arg(0)->UseRealTime();

void BM_ExpandRuns(benchmark::State& state) {
  threads_set(state);
  std::vector<uint32_t> p(frame().size());
  for (auto _ : state) {
    state.PauseTiming();
    runs_copy(frame_runs().data(), p.data(), kWidth, kHeight);
    state.ResumeTiming();
    expand_runs(p.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
}
BENCHMARK(BM_ExpandRuns)->Arg(1)->Arg(0)->UseRealTime();

void BM_PictureEncode(benchmark::State& state) {
  threads_set(state);
  std::vector<uint32_t> p(frame().size());
  for (auto _ : state) {
    state.PauseTiming();
    runs_copy(frame_runs().data(), p.data(), kWidth, kHeight);
    state.ResumeTiming();
    // Packing is timed too, since it yields the word count n that the encoder takes.
    int64_t n = picture_pack(p.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(picture_encode(p.data(), n));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
  state.counters["stored_words"] = double(frame_stored().size());
}
BENCHMARK(BM_PictureEncode)->Arg(1)->Arg(0)->UseRealTime();

void BM_PictureDecode(benchmark::State& state) {
  threads_set(state);
  const std::vector<uint32_t>& s = frame_stored();
  std::vector<uint32_t> p(frame().size());
  for (auto _ : state)
    benchmark::DoNotOptimize(picture_decode(s.data(), p.data(), int64_t(s.size()), kWidth, kHeight, "b"));
  state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
}
BENCHMARK(BM_PictureDecode)->Arg(1)->Arg(0)->UseRealTime();

// Fast decoder: the data was encoded by this program in this run.
void BM_PictureDecodeFast(benchmark::State& state) {
  threads_set(state);
  const std::vector<uint32_t>& s = frame_stored();
  std::vector<uint32_t> p(frame().size());
  for (auto _ : state)
    benchmark::DoNotOptimize(picture_decode_fast(s.data(), p.data(), int64_t(s.size()), kWidth, kHeight));
  state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
}
BENCHMARK(BM_PictureDecodeFast)->Arg(1)->Arg(0)->UseRealTime();

void BM_PictureDecodeExpand(benchmark::State& state) {
  threads_set(state);
  const std::vector<uint32_t>& s = frame_stored();
  std::vector<uint32_t> p(frame().size());
  for (auto _ : state)
    benchmark::DoNotOptimize(picture_decode_expand(s.data(), p.data(), int64_t(s.size()), kWidth, kHeight, "b"));
  state.SetItemsProcessed(state.iterations() * int64_t(p.size()));
}
BENCHMARK(BM_PictureDecodeExpand)->Arg(1)->Arg(0)->UseRealTime();

void BM_PictureDecodeScaledQuarter(benchmark::State& state) {
  threads_set(state);
  init_mem();
  const std::vector<uint32_t>& s = frame_stored();
  ScaledDecodeRequest q{kWidth, kHeight, kWidth / 4, kHeight / 4, 0, 0, kWidth, kHeight};
  std::vector<uint32_t> p(size_t(kWidth / 4) * (kHeight / 4));
  for (auto _ : state)
    benchmark::DoNotOptimize(picture_decode_scaled(&q, s.data(), p.data(), int64_t(s.size()), "b"));
  // Counts the 2,073,600 source pixels, not the 129,600 written.
  state.SetItemsProcessed(state.iterations() * int64_t(frame().size()));
  exit_mem();
}
BENCHMARK(BM_PictureDecodeScaledQuarter)->Arg(1)->Arg(0)->UseRealTime();

}  // namespace
