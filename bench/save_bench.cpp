// Saving a scene of a movie and the first edit of a scene, as the program does them, on a movie
// database of the benchmark's own on the build tree's disk, with the program's own write-back
// (its file syncs and any pause it makes).
//
// FirstEditOfAScene times the first change step of a scene just opened (nothing written back
// yet in the run): the scene enters the list of changed scenes and the lock registry is
// written.
//
// SaveAfterOneCellEdit changes one cell of the scene and times the x-sheet's save: the scene
// file written (file_write_ms, a new version synced with its folder), then the movie's scene
// list brought up to date under the database lock (the thumbnail and the entry);
// beyond_write_ms is the part of the save after the file's own write. The previous write-back
// lies 10 s back, as for a save after some minutes of work.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/lock_registry.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_watchers.h"
#include "scene/object_paths.h"
#include "scene/scene_change.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/station.h"
#include "scene/xsheet_ops.h"
#include "tests/support/source_paths.h"
#include "windows/level/scene_thumbnail.h"

namespace {

constexpr int kLevels = 12;
constexpr int kPictures = 40;

// A movie database in a folder of its own and one scene of the movie, registered and saved once:
// twelve levels, each showing forty small pictures.
struct SaveWorld {
  std::string root;
  MovieRecord* movie = nullptr;
  SceneRecord* scene = nullptr;
  XsheetRecord* xsheet = nullptr;
  SceneEntry* entry = nullptr;
  std::vector<uint32_t> codes;  // the pictures' cell codes
  uint32_t edits = 0;

  SaveWorld() {
    init_mem();
    log_setup(0, nullptr);
    std::string pattern = std::string(tamlo_build_root()) + "/save_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root = pattern + "/";
    for (const char* sub : {"var", "var/admin", "var/lock", "movies", "home"})
      mkdir((root + sub).c_str(), 0775);
    setenv("HOME", (root + "home").c_str(), 1);
    data_root_set(root.c_str(), 1);
    station_user_set(1, "bench station");
    lock_registry_start(true);
    if (movie_create("bench", nullptr, nullptr, 0) != STATUS_OK) return;
    movie = movie_find_by_name("bench");
    if (!movie) return;
    xsheet = xsheet_new(nullptr, nullptr, nullptr, kLevels);
    if (!xsheet) return;
    scene = xsheet->scene;
    name_buffer_set(&scene->name, "bench scene");
    scene->movie_number = movie->id | 1;
    scene->scene_number = scene_number_counter() + 1;
    scene_number_counter_raise(scene->scene_number);
    PathContext context = path_context_root(scene);
    ColumnEntry* level = xsheet->levels;
    for (int l = 0; l < kLevels && level; ++l, level = level->next) {
      std::vector<ExposureRun> runs;
      for (int i = 0; i < kPictures; ++i) {
        const std::string name = "p" + std::to_string(l) + "_" + std::to_string(i);
        AttributeRecord* head = object_create_at_path(name.c_str(), &context, 'P', 0);
        if (!head) return;
        AttributeRecord* data = attribute_add(&head->next, 256);
        data->tag = 'F';
        for (uint32_t k = 0; k < 256; ++k) attribute_data(data)[k] = uint8_t(k * 7 + i + l);
        codes.push_back((head->size & ~0xFFFu) | 1);
        runs.push_back({uint32_t(i % 3 + 1), codes.back()});
      }
      ColumnCursor cursor;
      column_cursor_init(&cursor, level->column, 0);
      column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size()));
    }
    entry = scene_entry_new();
    scene_attach_view(scene, entry, movie, 0);
    char path[kPathSize];
    const int lock = movie_db_lock(path, movie, 0);
    if (lock < 0) return;
    movie->flags |= kMovieContentsChanged;
    movie_contents_write(movie);
    locked_close(lock, 1);
    if (scene_write(scene, nullptr, nullptr, 0) != STATUS_OK) scene = nullptr;
  }
  ~SaveWorld() {
    if (scene) {
      registry_scene_unlink(scene);
      lock_registry_update();
    }
    lock_registry_start(false);
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
  bool ok() const { return scene != nullptr; }

  // The scene as just opened: unchanged, out of the changed list and the registry.
  void reopened() {
    registry_scene_unlink(scene);
    lock_registry_update();
    scene_set_modified(scene, 0);
    scene->flags &= ~kSceneChangeBegun;
  }

  // One cell of the first level shows another picture: a change step, then the cell.
  void one_cell_edit() {
    scene_begin_change(scene);
    ColumnCursor cursor;
    column_cursor_init(&cursor, xsheet->levels->column, 0);
    ExposureRun run{1, codes[++edits % codes.size()]};
    column_insert_runs_raw(&cursor, &run, 1);
  }
};

SaveWorld& world() {
  static SaveWorld* w = new SaveWorld;
  return *w;
}

void FirstEditOfAScene(benchmark::State& state) {
  SaveWorld& w = world();
  if (!w.ok()) {
    state.SkipWithError("no movie database");
    return;
  }
  for (auto _ : state) {
    w.reopened();
    *write_back_state() = {0, 0};
    const int64_t start = bench_now_ns();
    scene_begin_change(w.scene);
    state.SetIterationTime(double(bench_now_ns() - start) / 1e9);
  }
}
BENCHMARK(FirstEditOfAScene)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void SaveAfterOneCellEdit(benchmark::State& state) {
  SaveWorld& w = world();
  if (!w.ok()) {
    state.SkipWithError("no movie database");
    return;
  }
  int64_t file_write = 0, total = 0, saves = 0;
  for (auto _ : state) {
    w.one_cell_edit();
    *write_back_state() = {0, int64_t(time(nullptr)) - 10};
    const int64_t start = bench_now_ns();
    const Status status = scene_write(w.scene, w.xsheet, nullptr, 1);
    const int64_t written = bench_now_ns();
    if (status == STATUS_OK) scene_saved_list_refresh(w.scene);
    const int64_t end = bench_now_ns();
    if (status != STATUS_OK) {
      state.SkipWithError("the save failed");
      break;
    }
    state.SetIterationTime(double(end - start) / 1e9);
    file_write += written - start;
    total += end - start;
    ++saves;
  }
  if (saves == 0) return;
  state.counters["file_write_ms"] = double(file_write) / double(saves) / 1e6;
  state.counters["beyond_write_ms"] = double(total - file_write) / double(saves) / 1e6;
}
BENCHMARK(SaveAfterOneCellEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
