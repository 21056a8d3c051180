// Frame rendering of a 1920 x 1080 frame of 10 levels of typical drawings (mostly transparent,
// filled shapes with dark outlines), stored as picture data and composed by render_frame through
// compositor_step, with one thread (first argument 1) and all threads (0), by the 8-bit
// compositor and by the 16-bit renderer. The 8-bit frame is also composed of 20 levels (second
// argument), so that the cost per level shows, and with one busy process per processor beside
// it; its set-up checks the composed frame against the checksum the compositor gave before its
// speed work.
//
// As the speed reference measured in the same run: pixman's OVER of the same 10 pictures as
// flat 32-bit pictures onto an opaque background, on one thread (pixman does not split work).
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_drawings.h"
#include "bench/drawings_xsheet.h"
#include "bench/busy_processes.h"
#include "bench/picture_checksum.h"
#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/loop_threads.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "renderer/compositor_step.h"
#include "renderer/frame_pipeline.h"
#include "renderer/render_slot.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"

namespace {

constexpr int32_t kWidth = kDrawingsWidth;
constexpr int32_t kHeight = kDrawingsHeight;
constexpr int kLevels = 10;
constexpr int kMostLevels = kDrawingsMost;
constexpr uint32_t kAspect = 65536 * 16 / 25;
using Words = std::vector<uint32_t>;

struct Frame {
  SceneRecord* scene = nullptr;
  XsheetRecord* xsheet = nullptr;
  CompositorEntry entry{};
  CompositorContext context{};

  explicit Frame(int levels = kLevels) {
    init_mem();
    xsheet = drawings_xsheet(levels, kAspect);
    scene = xsheet->scene;
    compositor_entry_init(&entry);
    entry.xsheet = xsheet;
    compositor_init(&context, &entry, kWidth, kHeight);
    context.output->aspect = kAspect;
    context.flags |= kContextSwapProxies;
    compositor_step(&context);  // prepares frame 0 and composes it once
  }
  ~Frame() {
    compositor_free(&context);
    scene_release(scene);
    exit_mem();
  }
};

void threads_for(benchmark::State& state) {
  log_setup(1, nullptr);
  openmp_cores_log(state.range(0) == 1 ? 0 : 2);
}

// The rendered frames' checksums from the 16-bit renderer before its speed work.
constexpr uint64_t kFrame16Checksum10 = 0x4830bb9527744d99u, kFrame16Checksum1 = 0xce0f23191f1d7a26u;

// The composed frame's checksum from the compositor before its speed work, by level count.
uint64_t frame_checksum_expected(int levels) {
  return levels == kLevels ? 0xa942b8bfe93faf87u : 0x37d4fe0c1cbf3cf3u;
}

void frame_render(benchmark::State& state) {
  threads_for(state);
  const int levels = int(state.range(1));
  Frame frame(levels);
  const uint64_t sum = runs_checksum(frame.context.work_maps[3].buffer, kWidth, kHeight);
  if (sum != frame_checksum_expected(levels)) {
    state.SkipWithError("the composed frame differs from the one the compositor gave before");
    return;
  }
  for (auto _ : state) {
    const Status status = render_frame(&frame.context);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(frame.context.work_maps[3].buffer);
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // How much of the frame the drawings cover, so that a frame composed of nothing shows.
  Words shown(frame.context.work_maps[3].buffer, frame.context.work_maps[3].buffer + size_t(kWidth) * kHeight);
  expand_runs(shown.data(), kWidth, kHeight);
  state.counters["covered"] = double(std::count_if(shown.begin(), shown.end(), [](uint32_t w) {
                                return w != 0xFFFFFFFFu;
                              })) / double(shown.size());
}

// One thread and all threads, 10 and 20 levels.
void frame_cases(benchmark::internal::Benchmark* b) {
  b->Args({1, kLevels})->Args({0, kLevels})->Args({1, kMostLevels})->Args({0, kMostLevels});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_FrameRender(benchmark::State& state) { frame_render(state); }
BENCHMARK(BM_FrameRender)->Apply(frame_cases);

void BM_FrameRenderBusy(benchmark::State& state) {
  stored_drawings();
  BusyProcesses busy;
  frame_render(state);
}
BENCHMARK(BM_FrameRenderBusy)->Apply(frame_cases);

// The speed-up of the composed frame with the threads it is given: rounds that each time the
// same frames on one thread, 4, 8 and all processors in turn (so that a change in the machine's
// load falls on every count alike), each count's figure the median of its rounds. Every frame's
// checksum is checked: the frame never depends on the thread count. Second argument the levels,
// third 1 for a run beside one busy process per processor.
constexpr int kScalingRounds = 5;
constexpr int kScalingFrames = 100;
// Frames before the timed ones, as a player's first seconds: the pace learns there which thread
// count pays on the machine as it is loaded then.
constexpr int kScalingSettle = 100;

void threads_set(int32_t threads) {
  omp_set_num_threads(threads > 0 ? threads : omp_get_num_procs());
  openmp_cores_log(threads == 1 ? 0 : 2);
}

void BM_FrameThreadScaling(benchmark::State& state) {
  log_setup(1, nullptr);
  const int levels = int(state.range(0));
  stored_drawings();
  std::unique_ptr<BusyProcesses> busy(state.range(1) ? new BusyProcesses : nullptr);
  Frame frame(levels);
  const int32_t counts[] = {1, 4, 8, 0};
  constexpr int kCounts = int(sizeof counts / sizeof counts[0]);
  std::vector<double> ms[kCounts];
  for (auto _ : state) {
    for (int round = 0; round < kScalingRounds; ++round) {
      for (int c = 0; c < kCounts; ++c) {
        threads_set(counts[c]);
        for (int f = 0; f < kScalingSettle; ++f) render_frame(&frame.context);
        if (runs_checksum(frame.context.work_maps[3].buffer, kWidth, kHeight) != frame_checksum_expected(levels)) {
          state.SkipWithError("the composed frame differs with the thread count");
          threads_set(0);
          return;
        }
        const int64_t start = bench_now_ns();
        for (int f = 0; f < kScalingFrames; ++f) render_frame(&frame.context);
        ms[c].push_back(double(bench_now_ns() - start) / 1e6 / kScalingFrames);
      }
    }
  }
  threads_set(0);
  double median[kCounts];
  for (int c = 0; c < kCounts; ++c) {
    std::sort(ms[c].begin(), ms[c].end());
    median[c] = ms[c][ms[c].size() / 2];
  }
  state.counters["ms_1"] = median[0];
  state.counters["ms_4"] = median[1];
  state.counters["ms_8"] = median[2];
  state.counters["ms_all"] = median[3];
  state.counters["x4"] = median[0] / median[1];
  state.counters["x8"] = median[0] / median[2];
  state.counters["x_all"] = median[0] / median[3];
}
BENCHMARK(BM_FrameThreadScaling)
    ->Args({kLevels, 0})
    ->Args({kLevels, 1})
    ->Args({kMostLevels, 0})
    ->Args({kMostLevels, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cost of levels: 20-level frames beside 10-level ones on one thread. Each of 5 rounds
// renders the two frames in turn, a few at a time (the first frames after a turn untimed, as
// the kept item starts follow the frame), each figure the median of the rounds' means; the
// levels' drawings are alike, so a ratio above 2 is cost that follows what lies under a level
// rather than its own content. Argument 1 for a run beside one busy process per processor.
constexpr int kTurns = 12;       // turns of each frame in a round
constexpr int kTurnFrames = 4;   // frames timed in a turn
constexpr int kTurnSettle = 2;   // frames before them

void BM_FrameLevelCost(benchmark::State& state) {
  log_setup(1, nullptr);
  stored_drawings();
  std::unique_ptr<BusyProcesses> busy(state.range(0) ? new BusyProcesses : nullptr);
  threads_set(1);
  Frame ten(kLevels), twenty(kMostLevels);
  Frame* frames[] = {&ten, &twenty};
  const int counts[] = {kLevels, kMostLevels};
  for (int c = 0; c < 2; ++c) {
    if (runs_checksum(frames[c]->context.work_maps[3].buffer, kWidth, kHeight) != frame_checksum_expected(counts[c])) {
      state.SkipWithError("the composed frame differs from the one the compositor gave before");
      threads_set(0);
      return;
    }
  }
  std::vector<double> ms[2];
  for (auto _ : state) {
    for (int round = 0; round < kScalingRounds; ++round) {
      int64_t took[2] = {};
      for (int turn = 0; turn < 2 * kTurns; ++turn) {
        CompositorContext* context = &frames[turn % 2]->context;
        for (int f = 0; f < kTurnSettle; ++f) render_frame(context);
        const int64_t start = bench_now_ns();
        for (int f = 0; f < kTurnFrames; ++f) render_frame(context);
        took[turn % 2] += bench_now_ns() - start;
      }
      for (int c = 0; c < 2; ++c) ms[c].push_back(double(took[c]) / 1e6 / (kTurns * kTurnFrames));
    }
  }
  threads_set(0);
  for (int c = 0; c < 2; ++c) {
    if (runs_checksum(frames[c]->context.work_maps[3].buffer, kWidth, kHeight) != frame_checksum_expected(counts[c]))
      state.SkipWithError("the composed frame differs after rendering in turns");
  }
  for (auto& m : ms) std::sort(m.begin(), m.end());
  const double a = ms[0][ms[0].size() / 2], b = ms[1][ms[1].size() / 2];
  state.counters["ms_10"] = a;
  state.counters["ms_20"] = b;
  state.counters["ratio_20_10"] = b / a;
}
BENCHMARK(BM_FrameLevelCost)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames through the 16-bit renderer: every level decoded into Pixel16, laid into the
// frame in 16 bits, grained and packed; ten levels and one, for the renderer's cost per frame
// apart from its levels. The set-up checks the frame against the one the renderer gave before
// its speed work.
uint64_t frame16_checksum_expected(int levels) {
  return levels == kLevels ? kFrame16Checksum10 : kFrame16Checksum1;
}

void BM_FrameRender16Bit(benchmark::State& state) {
  threads_for(state);
  const int levels = int(state.range(1));
  Frame frame(levels);
  render_callback_install(&frame.context);
  render_frame(&frame.context);
  if (runs_checksum(frame.context.work_maps[3].buffer, kWidth, kHeight) != frame16_checksum_expected(levels)) {
    state.SkipWithError("the rendered frame differs from the one the renderer gave before");
    render_callback_remove(&frame.context, 1);
    return;
  }
  for (auto _ : state) {
    const Status status = render_frame(&frame.context);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(frame.context.work_maps[3].buffer);
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  render_callback_remove(&frame.context, 1);
}
BENCHMARK(BM_FrameRender16Bit)
    ->Args({1, kLevels})
    ->Args({0, kLevels})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PixmanOver10Layers(benchmark::State& state) {
  std::vector<Words> layers;
  for (int i = 0; i < kLevels; ++i) {
    Words p = drawing_raw(kWidth, kHeight, uint32_t(11 + i));
    for (uint32_t& w : p) {
      if (w == 0x0000FFFF) w = 0;  // pixman's transparent word
    }
    layers.push_back(std::move(p));
  }
  Words frame(size_t(kWidth) * kHeight);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, frame.data(), kWidth * 4);
  std::vector<pixman_image_t*> sources;
  for (Words& l : layers)
    sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, l.data(), kWidth * 4));
  for (auto _ : state) {
    std::fill(frame.begin(), frame.end(), 0xFFFFFFFFu);
    for (pixman_image_t* s : sources)
      pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(frame.data());
  }
  for (pixman_image_t* s : sources) pixman_image_unref(s);
  pixman_image_unref(d);
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixmanOver10Layers)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
