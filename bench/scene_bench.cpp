// Object id lookup (the document model's hottest path) and cursor walks over long columns.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/handle_memory.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/scene_list.h"
#include "scene/scene_record.h"

namespace {
struct BenchScene {
  SceneRecord* scene = nullptr;
  std::vector<MemHandle> heads;
  std::vector<ObjectId> ids;

  explicit BenchScene(int objects) {
    init_mem();
    scene = scene_record_new();
    PathContext context = {0, scene, nullptr, &scene->root_objects, nullptr, 0};
    char name[32];
    for (int i = 0; i < objects; ++i) {
      std::snprintf(name, sizeof name, "drawing_%06d", i);
      MemHandle handle = 0;
      auto* head = static_cast<AttributeRecord*>(mem4_alloc(12 + std::strlen(name) + 1, &handle));
      *head = {0, 0, 'P', 0, 0, 0};
      std::memcpy(attribute_data(head), name, std::strlen(name) + 1);
      if (object_insert(head, handle, &context) == STATUS_OK) {
        heads.push_back(handle);
        ids.push_back(head->size);
      }
    }
  }
  ~BenchScene() {
    while (scene->columns) column_record_free(scene->columns);
    for (MemHandle head : heads) chain_free_at(head);
    id_table_free(scene);
    change_history_clear(scene);
    scene_record_free(scene);
    exit_mem();
  }

  ExposureColumn* column(uint32_t runs) {
    ExposureColumn* column = column_record_new();
    column->owner = scene;
    list_link_head(&scene->columns, column);
    std::vector<ExposureRun> cells(runs);
    for (uint32_t i = 0; i < runs; ++i) cells[i] = {i % 3 + 1, ids[i % ids.size()]};
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, 0);
    column_insert_runs_raw(&cursor, cells.data(), runs);
    return column;
  }
};
}  // namespace

// Cells of one drawing after another: lookups that stay on one page hit the page cache.
static void BM_ObjectSlotFindSequential(benchmark::State& state) {
  BenchScene bench(int(state.range(0)));
  for (auto _ : state) {
    for (ObjectId id : bench.ids) benchmark::DoNotOptimize(object_slot_find(bench.scene, id | 0x5));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(bench.ids.size()));
}
BENCHMARK(BM_ObjectSlotFindSequential)->Arg(256)->Arg(4096)->Arg(20000);

// Lookups that jump between pages, as when the compositor walks column after column.
static void BM_ObjectSlotFindScattered(benchmark::State& state) {
  BenchScene bench(int(state.range(0)));
  std::vector<ObjectId> order;
  for (size_t i = 0; i < bench.ids.size(); ++i) order.push_back(bench.ids[(i * 7919) % bench.ids.size()]);
  for (auto _ : state) {
    for (ObjectId id : order) benchmark::DoNotOptimize(object_slot_find(bench.scene, id));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}
BENCHMARK(BM_ObjectSlotFindScattered)->Arg(4096)->Arg(20000);

// Stepping a cursor frame by frame over a whole long column.
static void BM_CursorWalkFrames(benchmark::State& state) {
  BenchScene bench(512);
  ExposureColumn* column = bench.column(uint32_t(state.range(0)));
  for (auto _ : state) {
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, 0);
    uint64_t frames = 0;
    while (column_cursor_seek_forward(&cursor, 1) == STATUS_OK) frames += 1;
    benchmark::DoNotOptimize(frames);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(column->total_length));
}
BENCHMARK(BM_CursorWalkFrames)->Arg(1000)->Arg(100000);

// New cursors at advancing frames, column after column, as the x-sheet window and the
// compositor make them: each starts from the column's cached position.
static void BM_CursorInitAdvancing(benchmark::State& state) {
  BenchScene bench(512);
  std::vector<ExposureColumn*> columns;
  for (int i = 0; i < 8; ++i) columns.push_back(bench.column(uint32_t(state.range(0))));
  const uint32_t total = columns[0]->total_length;
  for (auto _ : state) {
    for (uint32_t frame = 0; frame < total; frame += 97) {
      for (ExposureColumn* column : columns) {
        ColumnCursor cursor;
        benchmark::DoNotOptimize(column_cursor_init(&cursor, column, frame));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(total / 97 + 1) * 8);
}
BENCHMARK(BM_CursorInitAdvancing)->Arg(100000);

// Absolute seeks to scattered frames: whole blocks are skipped by their totals.
static void BM_CursorSeekScattered(benchmark::State& state) {
  BenchScene bench(512);
  ExposureColumn* column = bench.column(uint32_t(state.range(0)));
  const uint32_t total = column->total_length;
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  uint32_t frame = 0;
  for (auto _ : state) {
    frame = (frame + 7919 * 13) % total;
    benchmark::DoNotOptimize(column_cursor_seek(&cursor, frame));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorSeekScattered)->Arg(100000);
