// Camera moves: preparing and evaluating every mover of a 200-level scene at one frame, placing
// its levels, and a path mover's cache built and evaluated over a 2,000-frame run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/column_layer.h"
#include "camera/level_transform.h"
#include "camera/mover_eval.h"
#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "scene/fixed17.h"

namespace {
// Appends one key to the path: four 4-byte fixed17 numbers (x, y, angle, scale), three speed
// bytes, a flag byte, then 4 bytes per extra value. A key with no extras takes 20 bytes, and a
// spline key with four takes 36. The position is kept as an offset because resize may move the
// buffer, so the pointer is taken only afterwards.
void key_write(std::vector<uint8_t>* out, double x, double y, double angle, double scale,
               uint8_t speed, uint8_t flags, std::vector<double> extra) {
  size_t at = out->size();
  out->resize(at + 20 + 4 * extra.size());
  uint8_t* p = out->data() + at;
  fixed17_write(p, x);
  fixed17_write(p + 4, y);
  fixed17_write(p + 8, angle);
  fixed17_write(p + 12, scale);
  p[16] = speed;
  p[17] = uint8_t(speed + 1);
  p[18] = uint8_t(speed + 2);
  p[19] = flags;
  for (size_t i = 0; i < extra.size(); ++i) fixed17_write(p + 20 + 4 * i, extra[i]);
}

// A path of `segments` lines, arcs and splines in turn, every fourth key marked.
std::vector<uint8_t> path_of(int segments, int seed) {
  std::vector<uint8_t> path;
  key_write(&path, 0, 0, 0, 1, 0, kPathProportionalSpeed, {});
  for (int i = 1; i <= segments; ++i) {
    double x = std::sin(i * 0.7 + seed) * 3, y = std::cos(i * 1.3 + seed) * 2;
    // The low two bits hold the segment kind, cycling through 2, 3, 1 for keys 1, 2, 3; the mark,
    // ease and last-key flags are added on top of it.
    uint8_t flags = uint8_t(1 + i % 3) | (i % 4 == 0 ? kKeyMark : 0) | (i % 5 == 0 ? kEaseInOut : 0);
    if (i == segments) flags |= kPathLast;
    // The number of extra values must follow the segment kind: one for an arc, four for a spline,
    // none for a line.
    std::vector<double> extra;
    if ((flags & 3) == kSegmentArc) extra = {2.5};
    if ((flags & 3) == kSegmentSpline) extra = {0.5, 0.25, -0.25, 0.5};
    key_write(&path, x, y, i * 0.1, 1 + 0.5 * std::sin(i), uint8_t(i % 4), flags, extra);
  }
  return path;
}

// Owns a chain of two attribute records, a head carrying the mover's kind and a record carrying
// its data, and a slot that points at the chain. Layers keep the slot's address, so a mover must
// stay in place and outlive its use by them.
struct BenchMover {
  MemHandle handle = 0;
  ObjectSlot slot{};
  BenchMover(uint8_t kind, const std::vector<uint8_t>& data, uint8_t subtag) {
    AttributeRecord* head = attribute_add(&handle, 4);
    head->tag = 'M';
    head->subtag = kind;
    AttributeRecord* record = attribute_add(&head->next, uint32_t(data.size()));
    record->tag = 'M';
    record->subtag = subtag;
    std::memcpy(attribute_data(record), data.data(), data.size());
    slot.head = handle;
  }
  ~BenchMover() { chain_free(&handle, 0); }
};

// A cleared layer showing the mover.
void layer_show(ColumnLayer* layer, BenchMover* mover, uint32_t run_length) {
  // BenchPath leaves its layer uninitialised, so this clearing is what gives the remaining fields
  // a defined value.
  std::memset(static_cast<void*>(layer), 0, sizeof *layer);
  layer->item = &mover->slot;
  layer->run_length = run_length;
  layer->cached_run_end = 0xFFFFFFFFu;
}

// 200 levels; every level shows a mover (path movers of 12 segments and direct movers of
// 2,000 frames in turn) that moves the group of the level after it.
struct BenchScene {
  // Held by pointer so that each mover's slot keeps its address while the vector grows; the layers
  // are sized up front for the same reason, as they link to each other.
  std::vector<std::unique_ptr<BenchMover>> movers;
  std::vector<ColumnLayer> layers;

  BenchScene() : layers(200) {
    init_mem();
    // One 16-byte record per frame: the first number runs from 0 to 1.999, the last is 1 and the
    // two between stay zero.
    std::vector<uint8_t> frames(16 * 2000);
    for (int n = 0; n < 2000; ++n) {
      fixed17_write(&frames[16 * n], n * 0.001);
      fixed17_write(&frames[16 * n + 12], 1);
    }
    for (int i = 0; i < 200; ++i) {
      if (i % 2 == 0) movers.push_back(std::make_unique<BenchMover>(0, path_of(12, i), kMoverPath));
      else movers.push_back(std::make_unique<BenchMover>(kMoverKindDirect, frames, kMoverKeyValues));
      ColumnLayer& layer = layers[i];
      layer_show(&layer, movers.back().get(), 2000);
      layer.groups[0] = 1;
      // Every level is in group 0 and in one group of its own from 1 to 100. Level 40 gets group
      // 41, which is bit 9 of word 1.
      uint32_t own = 1 + i % 100;
      layer.groups[own / 32] |= 1u << (own % 32);
      layer.view_values = kSimilarityIdentity;
      layer.next = i + 1 < 200 ? &layers[i + 1] : nullptr;
    }
  }
  // The layers' mover state goes first, while the movers still exist. Both vectors are emptied by
  // hand because members are otherwise destroyed after this body, when exit_mem has already run.
  ~BenchScene() {
    for (ColumnLayer& layer : layers) mover_state_release(&layer);
    layers.clear();
    movers.clear();
    exit_mem();
  }
  // Puts all levels at one frame, in list order, with group flags that start from zero on every
  // call. Level 5 names group 7 in its cell, which is level 6's own group.
  void frame_state(uint32_t frame) {
    uint32_t groups[4] = {};
    for (size_t i = 0; i < layers.size(); ++i) {
      layers[i].run_offset = frame;
      uint32_t cell = (0x01u << 10) | uint32_t(2 + i % 100);
      camera_frame_state(&layers[i], 0, groups, cell, 0);
    }
  }
};

void BM_MoverEvaluation200(benchmark::State& state) {
  BenchScene scene;
  uint32_t frame = 0;
  for (auto _ : state) {
    // 7 and 2000 share no factor, so all 2,000 frames come up before one repeats, and successive
    // iterations land on different frames.
    frame = (frame + 7) % 2000;
    scene.frame_state(frame);
    for (ColumnLayer& layer : scene.layers) {
      AttributeRecord* head = mover_state_head(&layer);
      if (mover_form(head) == kMoverPath) mover_path_eval_changed(head, &layer, 0);
      else mover_keys_eval_changed(head, &layer, 0);
      benchmark::DoNotOptimize(layer.result);
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_MoverEvaluation200);

void BM_LevelTransform200(benchmark::State& state) {
  BenchScene scene;
  uint32_t frame = 0;
  for (auto _ : state) {
    frame = (frame + 7) % 2000;
    scene.frame_state(frame);
    for (ColumnLayer& layer : scene.layers) {
      level_transform_compute(&layer, scene.layers.data(), 0, 0, 0, 0, -1, nullptr);
      benchmark::DoNotOptimize(layer.transform.placement);
    }
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LevelTransform200);

// One 64-segment path mover shown on a layer.
struct BenchPath {
  // A pointer, because the mover has to be made after init_mem and deleted before exit_mem; a
  // plain member would be built before the constructor's body.
  BenchMover* mover;
  ColumnLayer layer;
  explicit BenchPath(int seed) {
    init_mem();
    mover = new BenchMover(0, path_of(64, seed), kMoverPath);
    layer_show(&layer, mover, 2000);
  }
  ~BenchPath() {
    mover_state_release(&layer);
    delete mover;
    exit_mem();
  }
};

// The cache of a 64-segment path built, then every frame of a 2,000-frame run from key 0 to
// the last key evaluated, as the conversion to a direct mover does.
void BM_PathRun2000(benchmark::State& state) {
  BenchPath bench(3);
  ColumnLayer& layer = bench.layer;
  AttributeRecord* head = mover_state_head(&layer);
  for (auto _ : state) {
    // Puts back the value layer_show sets, so that each iteration builds the cache again and its
    // cost is spread over the 2,000 frames counted as items.
    layer.cached_run_end = 0xFFFFFFFFu;
    uint32_t groups[4] = {};
    camera_frame_state(&layer, 0, groups, (0x0Fu << 10), 0);
    for (uint32_t o = 0; o < 2000; ++o) {
      layer.run_offset = o;
      layer.step_offset = o;
      mover_path_eval(head, &layer, 0);
      benchmark::DoNotOptimize(layer.result);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PathRun2000);

void BM_PathCacheBuild64(benchmark::State& state) {
  BenchPath bench(5);
  PathView path;
  // The view is taken once outside the loop, so only the building of the cache is timed.
  mover_path_view(mover_state_head(&bench.layer), &path);
  for (auto _ : state) {
    path_cache_build(&bench.layer, path);
    benchmark::DoNotOptimize(bench.layer.path_cache[kCacheTotalTime]);
  }
}
BENCHMARK(BM_PathCacheBuild64);
}  // namespace
