// Scene files of a movie: a save writes the new version completely before the versions rotate,
// a failed save leaves every file as it was and the next save tries afresh, a load falls back
// through the older versions and rebuilds a scene that has none, copies leave the versions
// alone, and a save over the scene's file is refused after a fault. A child process saving a
// large scene is killed at random moments: the scene always loads, old or new, never damaged.
#include "scene/scene_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>

#include "foundation/data_tree.h"
#include "foundation/fault_signals.h"
#include "foundation/handle_memory.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/tks_fixture.h"
#include "tests/support/disk_files.h"

namespace {

class SceneFiles : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
    ASSERT_EQ(movie_create("scenefiles", nullptr, nullptr, 0), STATUS_OK);
    movie = movie_find_by_name("scenefiles");
    ASSERT_NE(movie, nullptr);
  }
  void TearDown() override {
    for (SceneRecord* s : scenes) scene_release(s);
    fault_word_set(0);
    if (movie_find_by_name("scenefiles")) movie_delete(movie_find_by_name("scenefiles")->id);
    movie_lists_free();
    exit_mem();
  }

  // A scene of the movie with one x-sheet whose first level shows frames of a few pictures.
  SceneRecord* scene_new(int pictures, uint32_t salt, uint32_t picture_bytes = 64) {
    XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 2);
    EXPECT_NE(xsheet, nullptr);
    SceneRecord* scene = xsheet->scene;
    scenes.push_back(scene);
    scene->movie = movie;
    scene->movie_number = movie->id;
    PathContext context = path_context_root(scene);
    std::vector<ExposureRun> runs;
    for (int i = 0; i < pictures; ++i) {
      AttributeRecord* head =
          object_create_at_path(("p" + std::to_string(i)).c_str(), &context, 'P', 0);
      EXPECT_NE(head, nullptr);
      AttributeRecord* data = attribute_add(&head->next, picture_bytes);
      data->tag = 'F';
      for (uint32_t k = 0; k < picture_bytes; ++k) attribute_data(data)[k] = uint8_t(k * salt + i);
      runs.push_back({uint32_t(i % 3 + 1), (head->size & ~0xFFFu) | salt});
    }
    ColumnCursor cursor;
    column_cursor_init(&cursor, xsheet->levels->column, 0);
    if (!runs.empty()) column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size()));
    return scene;
  }

  SceneRecord* empty_like(const SceneRecord* model) {
    SceneRecord* scene = scene_record_new();
    scene_retain(scene);
    scenes.push_back(scene);
    scene->movie = movie;
    scene->movie_number = model->movie_number;
    scene->scene_number = model->scene_number;
    return scene;
  }

  std::string path(const SceneRecord* scene, const char* version = "") {
    char buffer[kMoviePathSize];
    object_file_path(buffer, movie->directory, scene->movie_number, scene->scene_number, 0);
    return std::string(buffer) + version;
  }

  MovieRecord* movie = nullptr;
  std::vector<SceneRecord*> scenes;
};

TEST_F(SceneFiles, SavesRotateTheVersionsAndLoadsReadTheCurrentOne) {
  SceneRecord* first = scene_new(4, 1);
  ASSERT_EQ(scene_write(first, nullptr, nullptr, 0), STATUS_OK);
  ASSERT_NE(first->scene_number, 0u);
  EXPECT_TRUE(path_exists(path(first)));
  EXPECT_FALSE(path_exists(path(first, "w")));
  const std::string first_file = text_file_read(path(first));

  SceneRecord* second = scene_new(6, 2);
  second->scene_number = first->scene_number;
  second->movie_number = first->movie_number;
  ASSERT_EQ(scene_write(second, nullptr, nullptr, 0), STATUS_OK);
  EXPECT_EQ(text_file_read(path(first, "v")), first_file) << "the previous save is kept as v";

  SceneRecord* loaded = empty_like(first);
  ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
  EXPECT_EQ(scene_text(loaded), scene_text(second));
  EXPECT_EQ(loaded->flags & kSceneOlderVersion, 0u);
  EXPECT_NE(loaded->flags & kSceneHasFile, 0u);
}

TEST_F(SceneFiles, AFailedSaveLeavesEveryVersionAndTheNextSaveTriesAfresh) {
  SceneRecord* scene = scene_new(3, 1);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  const std::string current = text_file_read(path(scene)), previous = text_file_read(path(scene, "v"));
  // The new version cannot be made: a folder stands where it would go.
  ASSERT_EQ(mkdir(path(scene, "w").c_str(), 0775), 0);
  EXPECT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_IO);
  EXPECT_NE(scene->flags & kSceneWriteFailed, 0u);
  EXPECT_EQ(text_file_read(path(scene)), current);
  EXPECT_EQ(text_file_read(path(scene, "v")), previous);
  rmdir(path(scene, "w").c_str());
  // The next save writes a new version again and rotates; the current file is never written
  // in place.
  SceneRecord* changed = scene_new(5, 3);
  changed->movie_number = scene->movie_number;
  changed->scene_number = scene->scene_number;
  changed->flags |= kSceneWriteFailed;
  ASSERT_EQ(scene_write(changed, nullptr, nullptr, 0), STATUS_OK);
  EXPECT_EQ(text_file_read(path(scene, "v")), current);
  EXPECT_EQ(changed->flags & kSceneWriteFailed, 0u);
}

TEST_F(SceneFiles, ADamagedCurrentFileFallsBackToThePreviousVersion) {
  SceneRecord* old_scene = scene_new(3, 1);
  ASSERT_EQ(scene_write(old_scene, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* new_scene = scene_new(4, 2);
  new_scene->movie_number = old_scene->movie_number;
  new_scene->scene_number = old_scene->scene_number;
  ASSERT_EQ(scene_write(new_scene, nullptr, nullptr, 0), STATUS_OK);
  {
    std::string damaged = text_file_read(path(old_scene));
    damaged.resize(damaged.size() - 5);
    std::ofstream(path(old_scene), std::ios::binary) << damaged;
  }
  SceneRecord* loaded = empty_like(old_scene);
  ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
  EXPECT_EQ(scene_text(loaded), scene_text(old_scene)) << "nothing of the damaged file stays";
  EXPECT_NE(loaded->flags & kSceneOlderVersion, 0u);
}

TEST_F(SceneFiles, WithoutAReadableVersionTheSceneIsRebuiltAndSaved) {
  SceneRecord* model = scene_new(1, 1);
  model->scene_number = 999;
  SceneRecord* strict = empty_like(model);
  EXPECT_NE(scene_load(strict, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
  EXPECT_EQ(strict->xsheets, nullptr);
  EXPECT_EQ(strict->root_objects, nullptr);

  SceneRecord* rebuilt = empty_like(model);
  ASSERT_EQ(scene_load(rebuilt, "fresh", nullptr, 0), STATUS_OK);
  ASSERT_NE(rebuilt->xsheets, nullptr);
  EXPECT_EQ(rebuilt->xsheets->next, nullptr);
  EXPECT_STREQ(rebuilt->name, "fresh");
  EXPECT_NE(rebuilt->scene_number, 999u);
  EXPECT_NE(rebuilt->scene_number, 0u);
  EXPECT_TRUE(path_exists(path(rebuilt)));
}

TEST_F(SceneFiles, ACopyLeavesTheVersionsAloneAndTheNextSaveRemovesIt) {
  SceneRecord* scene = scene_new(2, 1);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  const std::string current = text_file_read(path(scene));
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, kSceneWriteCopy), STATUS_OK);
  EXPECT_TRUE(path_exists(path(scene, "x")));
  EXPECT_EQ(text_file_read(path(scene)), current);
  EXPECT_FALSE(path_exists(path(scene, "v")));
  SceneRecord* from_copy = empty_like(scene);
  ASSERT_EQ(scene_load(from_copy, nullptr, nullptr, kSceneLoadFromCopy | kSceneLoadNoFallback),
            STATUS_OK);
  EXPECT_NE(from_copy->flags & kSceneModified, 0u);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  EXPECT_FALSE(path_exists(path(scene, "x")));
}

TEST_F(SceneFiles, AfterAFaultOnlyACopyIsSaved) {
  SceneRecord* scene = scene_new(2, 1);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  const std::string current = text_file_read(path(scene));
  fault_word_set(kFaultHappened);
  EXPECT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_REFUSED);
  EXPECT_EQ(text_file_read(path(scene)), current);
  EXPECT_EQ(scene_write(scene, nullptr, nullptr, kSceneWriteCopy), STATUS_OK);
  EXPECT_TRUE(path_exists(path(scene, "x")));
}

// A child saves two large versions of one scene in turn and is killed at random moments.
TEST_F(SceneFiles, ASaveKilledAtAnyMomentLeavesALoadableScene) {
  SceneRecord* a = scene_new(600, 1, 4000);
  ASSERT_EQ(scene_write(a, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* b = scene_new(700, 2, 4000);
  b->movie_number = a->movie_number;
  b->scene_number = a->scene_number;
  const std::string text_a = scene_text(a), text_b = scene_text(b);

  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(scene_write(b, nullptr, nullptr, 0), STATUS_OK);
  const auto save_time = std::chrono::steady_clock::now() - start;
  const int64_t span = std::max<int64_t>(
      2000, std::chrono::duration_cast<std::chrono::microseconds>(save_time).count() * 2);

  std::mt19937 random(12345);
  for (int run = 0; run < 12; ++run) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      if (write(ready[1], "r", 1) != 1) _exit(2);
      for (int k = 0;; ++k) scene_write(k % 2 ? a : b, nullptr, nullptr, 0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(useconds_t(std::uniform_int_distribution<int64_t>(0, span)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    SceneRecord* loaded = empty_like(a);
    ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK) << run;
    const std::string text = scene_text(loaded);
    EXPECT_TRUE(text == text_a || text == text_b) << "run " << run << " loaded a damaged scene";
    EXPECT_EQ(loaded->flags & kSceneOlderVersion, 0u) << "run " << run << ": the current file";
  }
}

}  // namespace
