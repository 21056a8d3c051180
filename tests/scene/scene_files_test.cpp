// Scene files of a movie: a save writes the new version completely before the versions rotate,
// a failed save leaves every file as it was and the next save tries afresh, a load falls back
// through the older versions and rebuilds a scene that has none, copies leave the versions
// alone, and a save over the scene's file is refused after a fault. A child process saving a
// large scene is killed at random moments: the scene always loads, old or new, never damaged
// (and after a killed first save it has no file or its whole one);
// stations saving one scene at once while another reads it leave one whole save current. A
// current file cut short falls back to the older version; the next save removes what killed
// saves left; a scene of no movie is never reported saved; saves and loads sync their own files
// and folder, never the whole machine.
#include "scene/scene_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/file_handler.h"
#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/fault_signals.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "scene/lock_registry.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_watchers.h"
#include "scene/scene_change.h"
#include "scene/scene_list.h"
#include "scene/scene_notify.h"
#include "scene/station.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/tks_handler.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/tks_fixture.h"
#include "tests/support/disk_files.h"

// What the program asks the kernel to write back while a test listens: "sync" for the whole
// machine, "fsync <path>" for one file or folder. Both calls still reach the kernel.
struct WriteBackLog {
  bool listening = false;
  std::vector<std::string> calls;
};

WriteBackLog& write_back_log() {
  static WriteBackLog log;
  return log;
}

extern "C" void sync() noexcept {
  if (write_back_log().listening) write_back_log().calls.push_back("sync");
  syscall(SYS_sync);
}

extern "C" int fsync(int file) {
  if (write_back_log().listening) {
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    write_back_log().calls.push_back("fsync " + std::string(path, size_t(n > 0 ? n : 0)));
  }
  return int(syscall(SYS_fsync, file));
}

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

  // Another version of the scene: new contents under the same id pair.
  SceneRecord* version_of(const SceneRecord* scene, int pictures, uint32_t salt,
                          uint32_t picture_bytes = 64) {
    SceneRecord* version = scene_new(pictures, salt, picture_bytes);
    version->movie_number = scene->movie_number;
    version->scene_number = scene->scene_number;
    return version;
  }

  // The time one save of the scene takes, in microseconds (a new version, so it rotates).
  static int64_t save_microseconds(SceneRecord* scene) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start).count();
  }

  // Runs work in a child process that is killed after a random wait of up to span microseconds
  // from the moment it starts; answers the child's process id.
  static pid_t killed_while(void (*work)(SceneRecord*, SceneRecord*), SceneRecord* a,
                            SceneRecord* b, int64_t span, std::mt19937* random) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      if (write(ready[1], "r", 1) != 1) _exit(2);
      work(a, b);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte;
    const bool started = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!started) return -1;
    usleep(useconds_t(std::uniform_int_distribution<int64_t>(0, span)(*random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return child;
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

  // The scene's files as they are on disk now, current first.
  std::string folder_of(const SceneRecord* scene) {
    const std::string file = path(scene);
    return file.substr(0, file.rfind('/'));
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

  SceneRecord* second = version_of(first, 6, 2);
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
  // The new version cannot be written whole: the process may write no file beyond 100 bytes.
  {
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit small = {100, limit.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status status = scene_write(scene, nullptr, nullptr, 0);
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(status, STATUS_IO);
  }
  EXPECT_NE(scene->flags & kSceneWriteFailed, 0u);
  EXPECT_EQ(text_file_read(path(scene)), current);
  EXPECT_EQ(text_file_read(path(scene, "v")), previous);
  // The next save writes a new version again and rotates; the current file is never written
  // in place.
  SceneRecord* changed = version_of(scene, 5, 3);
  changed->flags |= kSceneWriteFailed;
  ASSERT_EQ(scene_write(changed, nullptr, nullptr, 0), STATUS_OK);
  EXPECT_EQ(text_file_read(path(scene, "v")), current);
  EXPECT_EQ(changed->flags & kSceneWriteFailed, 0u);
}

TEST_F(SceneFiles, ADamagedCurrentFileFallsBackToThePreviousVersion) {
  SceneRecord* old_scene = scene_new(3, 1);
  ASSERT_EQ(scene_write(old_scene, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* new_scene = version_of(old_scene, 4, 2);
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

// A station that read a scene never writes over a version another station saved after that read:
// the save answers 41487 and leaves every version as it was, until the user chooses to write over
// it or reads the scene again. A save of the same work under a new name (it keeps the file's
// time), a copy, and the station's own saves do not count as another station's work.
TEST_F(SceneFiles, AVersionSavedElsewhereSinceTheReadIsNotWrittenOver) {
  struct Case {
    const char* what;
    uint32_t other_flags;  // how the other station writes; none: it does not
    bool reread;           // this station reads the scene again before saving
    bool refused;
  };
  const Case cases[] = {
      {"another station's save", kSceneWriteOverOther, false, true},
      {"nothing written meanwhile", 0, false, false},
      {"a rename of the same work", kSceneWriteOverOther | kSceneWriteKeepTime, false, false},
      {"another station's copy", kSceneWriteCopy, false, false},
      {"read again after the other save", kSceneWriteOverOther, true, false},
  };
  for (const Case& c : cases) {
    SceneRecord* first = scene_new(3, 1);
    ASSERT_EQ(scene_write(first, nullptr, nullptr, 0), STATUS_OK) << c.what;
    // The version read was saved a while ago, so a later save has another time on any clock.
    const timespec earlier[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(first).c_str(), earlier, 0), 0);
    SceneRecord* here = empty_like(first);
    ASSERT_EQ(scene_load(here, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK) << c.what;
    if (c.other_flags) {
      SceneRecord* other = version_of(first, 5, 2);
      ASSERT_EQ(scene_write(other, nullptr, nullptr, c.other_flags), STATUS_OK) << c.what;
    }
    if (c.reread) ASSERT_EQ(scene_load(here, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
    const std::vector<std::string> before = {text_file_read(path(first)),
                                             text_file_read(path(first, "v"))};
    const Status status = scene_write(here, nullptr, nullptr, 0);
    if (!c.refused) {
      EXPECT_EQ(status, STATUS_OK) << c.what;
      EXPECT_EQ(scene_write(here, nullptr, nullptr, 0), STATUS_OK) << c.what << ": the next save";
      continue;
    }
    EXPECT_EQ(status, kSceneSavedElsewhere) << c.what;
    EXPECT_EQ(text_file_read(path(first)), before[0]) << c.what;
    EXPECT_EQ(text_file_read(path(first, "v")), before[1]) << c.what;
    EXPECT_EQ(scene_write(here, nullptr, nullptr, kSceneWriteCopy), STATUS_OK) << "a copy is saved";
    EXPECT_EQ(text_file_read(path(first)), before[0]) << c.what;
    ASSERT_EQ(scene_write(here, nullptr, nullptr, kSceneWriteOverOther), STATUS_OK) << c.what;
    EXPECT_EQ(text_file_read(path(first, "v")), before[0]) << "the other version is the backup";
    EXPECT_EQ(scene_write(here, nullptr, nullptr, 0), STATUS_OK) << c.what << ": the next save";
  }
}

// A child saves two large versions of one scene in turn and is killed at random moments.
TEST_F(SceneFiles, ASaveKilledAtAnyMomentLeavesALoadableScene) {
  SceneRecord* a = scene_new(600, 1, 4000);
  ASSERT_EQ(scene_write(a, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* b = version_of(a, 700, 2, 4000);
  const std::string text_a = scene_text(a), text_b = scene_text(b);

  const int64_t span = std::max<int64_t>(2000, 2 * save_microseconds(b));
  std::mt19937 random(12345);
  for (int run = 0; run < 12; ++run) {
    auto saves = [](SceneRecord* first, SceneRecord* second) {
      for (int k = 0;; ++k) scene_write(k % 2 ? first : second, nullptr, nullptr, kSceneWriteOverOther);
    };
    ASSERT_GT(killed_while(saves, a, b, span, &random), 0);

    SceneRecord* loaded = empty_like(a);
    ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK) << run;
    const std::string text = scene_text(loaded);
    EXPECT_TRUE(text == text_a || text == text_b) << "run " << run << " loaded a damaged scene";
    EXPECT_EQ(loaded->flags & kSceneOlderVersion, 0u) << "run " << run << ": the current file";
  }
}

// A child makes the first save of a large scene and is killed at a random moment: the scene then
// has no file at all, or its whole one; never a part of it.
TEST_F(SceneFiles, AFirstSaveKilledAtAnyMomentLeavesNoPartOfTheScene) {
  SceneRecord* timed = scene_new(600, 1, 4000);
  timed->scene_number = 4320;
  const int64_t span = std::max<int64_t>(2000, save_microseconds(timed));
  SceneRecord* scene = version_of(timed, 600, 2, 4000);
  scene->scene_number = 4321;
  const std::string whole = scene_text(scene);
  std::mt19937 random(54321);
  for (int run = 0; run < 8; ++run) {
    auto first_save = [](SceneRecord* first, SceneRecord*) {
      scene_write(first, nullptr, nullptr, 0);
    };
    const pid_t child = killed_while(first_save, scene, nullptr, span, &random);
    ASSERT_GT(child, 0);

    SceneRecord* loaded = empty_like(scene);
    if (scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback) == STATUS_OK) {
      EXPECT_EQ(scene_text(loaded), whole) << "run " << run << " loaded a part of the scene";
    } else {
      EXPECT_EQ(loaded->root_objects, nullptr) << run;
    }
    for (const char* version : {"", "v", "w"}) unlink(path(scene, version).c_str());
    unlink((path(scene) + ".tmp" + std::to_string(child)).c_str());
  }
}

// Saves killed part way leave their private files beside the scene's versions (the new
// version beside the current file, ".<attempt>" added when a name was taken, the link beside
// the previous version). The next save removes those of processes that are gone and leaves a
// running writer's file and other names alone.
TEST_F(SceneFiles, TheNextSaveRemovesWhatKilledSavesLeft) {
  SceneRecord* a = scene_new(600, 1, 4000);
  ASSERT_EQ(scene_write(a, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* b = version_of(a, 700, 2, 4000);
  const int64_t span = std::max<int64_t>(2000, 2 * save_microseconds(b));
  const std::string folder = folder_of(a);
  // The private files left; a killed child's number that a new process took meanwhile makes its
  // file one of a running writer's, which stays.
  auto private_files = [&] {
    std::set<std::string> names;
    for (const std::string& name : folder_entries(folder)) {
      const size_t at = name.find(".tmp");
      if (at == std::string::npos) continue;
      const long pid = std::strtol(name.c_str() + at + 4, nullptr, 10);
      const bool taken = pid > 0 && pid != getppid() && (kill(pid_t(pid), 0) == 0 || errno != ESRCH);
      if (!taken) names.insert(name);
    }
    return names;
  };
  std::mt19937 random(2468);
  for (int run = 0; run < 6; ++run) {
    auto saves = [](SceneRecord* first, SceneRecord* second) {
      for (int k = 0;; ++k) scene_write(k % 2 ? first : second, nullptr, nullptr, kSceneWriteOverOther);
    };
    ASSERT_GT(killed_while(saves, a, b, span, &random), 0);
  }
  // What a save killed at its every step leaves, by name, of a process that is gone.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string dead = ".tmp" + std::to_string(gone);
  for (const std::string& left : {path(a) + dead, path(a) + dead + ".1", path(a, "v") + dead}) {
    text_file_write(left, "part of a save");
  }
  const std::string running = path(a) + ".tmp" + std::to_string(getppid());
  const std::string other = path(a) + ".tmpfile";
  text_file_write(running, "a save under way");
  text_file_write(other, "not a save");
  ASSERT_EQ(scene_write(a, nullptr, nullptr, kSceneWriteOverOther), STATUS_OK);
  const std::set<std::string> kept = {running.substr(folder.size() + 1), other.substr(folder.size() + 1)};
  EXPECT_EQ(private_files(), kept);
  unlink(running.c_str());
  unlink(other.c_str());
}

TEST_F(SceneFiles, ASceneOfNoMovieIsNeverReportedSaved) {
  for (uint32_t movie_number : {0u, 0x05u}) {
    SceneRecord* scene = scene_new(2, 1);
    scene->movie_number = movie_number;
    EXPECT_NE(scene_write(scene, nullptr, nullptr, 0), STATUS_OK) << movie_number;
    EXPECT_NE(scene_write(scene, nullptr, nullptr, kSceneWriteCopy), STATUS_OK) << movie_number;
    EXPECT_EQ(scene->scene_number, 0u) << "no number was given out";
    EXPECT_EQ(scene->flags & kSceneHasFile, 0u);
  }
}

// A current file that ends after any of its chunks is damaged: the load falls back to "v", and
// the next save keeps what "v" held.
TEST_F(SceneFiles, ACurrentFileCutAtAChunkBoundaryFallsBackToThePreviousVersion) {
  SceneRecord* old_scene = scene_new(3, 1);
  ASSERT_EQ(scene_write(old_scene, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* new_scene = version_of(old_scene, 5, 2);
  ASSERT_NE(xsheet_new(new_scene, "second", new_scene->xsheets, 2), nullptr);
  ASSERT_EQ(scene_write(new_scene, nullptr, nullptr, 0), STATUS_OK);
  const std::string whole = text_file_read(path(old_scene));
  const std::string old_text = scene_text(old_scene);
  std::vector<size_t> ends;
  for (size_t at = 16 + 32 * size_t(uint8_t(whole[9])); at < whole.size();) {
    ends.push_back(at);
    at += size_t(be32_read(reinterpret_cast<const uint8_t*>(&whole[at])) & 0x1FFFFFFFu) * 4;
  }
  ASSERT_GT(ends.size(), 10u);
  for (size_t end : ends) {
    text_file_write(path(old_scene), whole.substr(0, end));
    SceneRecord* loaded = empty_like(old_scene);
    ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK) << end;
    EXPECT_EQ(scene_text(loaded), old_text) << "cut at " << end;
    EXPECT_NE(loaded->flags & kSceneOlderVersion, 0u) << "cut at " << end;
  }
  SceneRecord* loaded = empty_like(old_scene);
  ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
  ASSERT_EQ(scene_write(loaded, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* again = empty_like(old_scene);
  ASSERT_EQ(scene_load(again, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
  EXPECT_EQ(scene_text(again), old_text);
  EXPECT_EQ(again->flags & kSceneOlderVersion, 0u);
}

// Stations save one scene at the same moment, each its own version over and over, while another
// reads it: every read finds one whole version as the current file, every save succeeds, and at
// the end the current file is one station's save, whole, and "v" a file of its own.
TEST_F(SceneFiles, StationsSavingOneSceneAtOnceLeaveOneWholeSaveCurrent) {
  constexpr int kStations = 3;
  std::vector<SceneRecord*> versions;
  for (int k = 0; k < kStations; ++k) versions.push_back(scene_new(20 + 7 * k, uint32_t(k + 1), 3000));
  ASSERT_EQ(scene_write(versions[0], nullptr, nullptr, 0), STATUS_OK);
  std::set<std::string> texts;
  for (SceneRecord* v : versions) {
    v->movie_number = versions[0]->movie_number;
    v->scene_number = versions[0]->scene_number;
    texts.insert(scene_text(v));
  }
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < kStations; ++k) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 0) _exit(100);
      int failed = 0;
      for (int n = 0; n < 25; ++n) {
        failed += scene_write(versions[size_t(k)], nullptr, nullptr, kSceneWriteOverOther) != STATUS_OK;
      }
      _exit(failed);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  int reads = 0, running = kStations;
  while (running > 0) {
    SceneRecord* loaded = empty_like(versions[0]);
    ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK) << reads;
    EXPECT_EQ(loaded->flags & kSceneOlderVersion, 0u) << "read " << reads << " missed the current file";
    EXPECT_EQ(texts.count(scene_text(loaded)), 1u) << "read " << reads << " found a damaged scene";
    scenes.pop_back();
    scene_release(loaded);
    ++reads;
    running = 0;
    for (pid_t& child : children) {
      int status = 0;
      if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station's save failed";
        child = 0;
      }
      running += child > 0;
    }
  }
  EXPECT_GT(reads, 1);
  SceneRecord* last = empty_like(versions[0]);
  ASSERT_EQ(scene_load(last, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK);
  EXPECT_EQ(texts.count(scene_text(last)), 1u);
  SceneRecord* previous = empty_like(versions[0]);
  ASSERT_EQ(scene_load(previous, nullptr, nullptr, kSceneLoadFromPrevious | kSceneLoadNoFallback),
            STATUS_OK);
  EXPECT_EQ(texts.count(scene_text(previous)), 1u);
  struct stat current_file, previous_file;
  ASSERT_EQ(stat(path(last).c_str(), &current_file), 0);
  ASSERT_EQ(stat(path(last, "v").c_str(), &previous_file), 0);
  EXPECT_NE(current_file.st_ino, previous_file.st_ino) << "current and v are one file";
  EXPECT_FALSE(path_exists(path(last, "w")));
}

// A save syncs the new file, then the folder that holds it; a copy and a save of a scene of a
// file of its own the same; a load (here one that rebuilds the scene and saves it) no more. Nothing syncs the whole machine.
TEST_F(SceneFiles, SavesAndLoadsSyncTheirFileAndFolderOnly) {
  SceneRecord* scene = scene_new(2, 1);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  const std::string folder = folder_of(scene);
  for (uint32_t flags : {0u, kSceneWriteCopy}) {
    write_back_log() = {true, {}};
    ASSERT_EQ(scene_write(scene, nullptr, nullptr, flags), STATUS_OK);
    const std::vector<std::string> calls = write_back_log().calls;
    write_back_log().listening = false;
    ASSERT_GE(calls.size(), 2u) << flags;
    EXPECT_EQ(calls[0].rfind("fsync " + folder + "/", 0), 0u) << calls[0];
    EXPECT_EQ(calls.back(), "fsync " + folder) << flags;
    for (const std::string& call : calls) EXPECT_NE(call, "sync") << flags;
  }
  // A scene of a file of its own: the same for the file it replaces.
  SceneRecord* external = scene_new(2, 3);
  external->flags |= kSceneExternalFile;
  external->external.handler = const_cast<FileHandler*>(tks_file_handler());
  const std::string own_file = folder + "/own.tks";
  ASSERT_TRUE(name_buffer_set(&external->external.path, own_file.c_str()));
  write_back_log() = {true, {}};
  ASSERT_EQ(scene_write(external, nullptr, nullptr, 0), STATUS_OK);
  write_back_log().listening = false;
  unlink(own_file.c_str());
  ASSERT_GE(write_back_log().calls.size(), 2u);
  EXPECT_EQ(write_back_log().calls[0].rfind("fsync " + own_file, 0), 0u);
  EXPECT_EQ(write_back_log().calls.back(), "fsync " + folder);

  SceneRecord* model = scene_new(1, 1);
  model->scene_number = 777;
  write_back_log() = {true, {}};
  ASSERT_EQ(scene_load(empty_like(scene), nullptr, nullptr, 0), STATUS_OK);
  ASSERT_EQ(scene_load(empty_like(model), "fresh", nullptr, 0), STATUS_OK);
  write_back_log().listening = false;
  for (const std::string& call : write_back_log().calls) EXPECT_NE(call, "sync");
}

// A child saves a new version and reports the save done; it is killed the moment the report
// arrives. The scene then loads as that version: nothing of the save was still to come.
TEST_F(SceneFiles, ASaveReportedDoneSurvivesAKillRightAfter) {
  SceneRecord* a = scene_new(600, 1, 4000);
  ASSERT_EQ(scene_write(a, nullptr, nullptr, 0), STATUS_OK);
  SceneRecord* b = version_of(a, 700, 2, 4000);
  const std::string texts[2] = {scene_text(a), scene_text(b)};
  for (int run = 0; run < 4; ++run) {
    SceneRecord* saved = run % 2 ? a : b;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      const char status = scene_write(saved, nullptr, nullptr, kSceneWriteOverOther) == STATUS_OK ? 'y' : 'n';
      if (write(report[1], &status, 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    close(report[1]);
    char status = 0;
    const bool reported = read(report[0], &status, 1) == 1;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(report[0]);
    ASSERT_TRUE(reported) << run;
    ASSERT_EQ(status, 'y') << run;
    SceneRecord* loaded = empty_like(a);
    ASSERT_EQ(scene_load(loaded, nullptr, nullptr, kSceneLoadNoFallback), STATUS_OK) << run;
    EXPECT_EQ(scene_text(loaded), texts[run % 2 ? 0 : 1]) << "run " << run;
    EXPECT_EQ(loaded->flags & kSceneOlderVersion, 0u) << run;
  }
}

// The first edit of a scene of the movie publishes it in the lock registry: the registry file is
// synced with its folder, its lock file too (its write-back is due: none happened yet), and
// nothing syncs the whole machine or waits.
TEST_F(SceneFiles, TheFirstEditPublishesTheSceneWithItsOwnSyncsAndNoWait) {
  station_user_set(1, "station one");
  lock_registry_start(true);
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, 1);
  ASSERT_NE(xsheet, nullptr);
  SceneRecord* scene = xsheet->scene;
  scene->movie_number = movie->id | 1;
  scene->scene_number = scene_number_counter() + 1;
  scene_number_counter_raise(scene->scene_number);
  SceneEntry* entry = scene_entry_new();
  ASSERT_EQ(scene_attach_view(scene, entry, movie, 0), STATUS_OK);
  char lock_path[kPathSize];
  const int lock = movie_db_lock(lock_path, movie, 0);
  ASSERT_GE(lock, 0);
  movie->flags |= kMovieContentsChanged;
  ASSERT_EQ(movie_contents_write(movie), STATUS_OK);
  locked_close(lock, 1);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);

  char registry[kPathSize], registry_lock[kPathSize];
  ASSERT_EQ(tagged_file_path(registry, make_tag("ADMI"), kRegistryCode), STATUS_OK);
  ASSERT_EQ(tagged_file_path(registry_lock, make_tag("LOCK"), kRegistryLockCode), STATUS_OK);
  const std::string registry_folder = std::string(registry).substr(0, std::string(registry).rfind('/'));
  const std::string lock_folder = std::string(registry_lock).substr(0, std::string(registry_lock).rfind('/'));
  *write_back_state() = {0, 0};
  movie_db_waited_seconds() = 0;
  write_back_log() = {true, {}};
  const auto start = std::chrono::steady_clock::now();
  scene_begin_change(scene);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> calls = write_back_log().calls;
  write_back_log().listening = false;
  auto called = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  };
  EXPECT_TRUE(called("fsync " + std::string(registry) + ".tmp" + std::to_string(getpid())))
      << "the registry's new contents, before they take its name";
  EXPECT_TRUE(called("fsync " + registry_folder)) << "its name in its folder";
  EXPECT_TRUE(called("fsync " + std::string(registry_lock))) << "the registry's lock file";
  EXPECT_TRUE(called("fsync " + lock_folder));
  for (const std::string& call : calls) EXPECT_NE(call, "sync");
  EXPECT_EQ(movie_db_waited_seconds(), 0u);
  EXPECT_LT(took, std::chrono::seconds(1)) << "the first edit waits for nothing";
  EXPECT_FALSE(text_file_read(registry).empty());
  scene_set_modified(scene, 0);
  registry_scene_unlink(scene);
  lock_registry_update();
  lock_registry_start(false);
  scene_entry_free(entry);
}

// A scene of a file of its own loads again from that file, which it keeps: reading its last
// save back (as "Revert" does) needs the path the scene was opened from.
TEST_F(SceneFiles, ASceneOfAFileOfItsOwnLoadsAgainFromThatFile) {
  ClassRecord handler_class{};
  ASSERT_EQ(file_handler_register(&handler_class, tks_file_handler(), "tks"), STATUS_OK);
  SceneRecord* scene = scene_new(2, 5);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  const std::string own = folder_of(scene) + "/again.tks";
  scene->flags |= kSceneExternalFile;
  scene->external.handler = const_cast<FileHandler*>(tks_file_handler());
  ASSERT_TRUE(name_buffer_set(&scene->external.path, own.c_str()));
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
  const uint64_t objects = scene->object_count;
  EXPECT_EQ(scene_load(scene, "again", nullptr, kSceneLoadNoFallback), STATUS_OK);
  ASSERT_NE(scene->external.path, nullptr);
  EXPECT_EQ(std::string(scene->external.path), own);
  EXPECT_NE(scene->xsheets, nullptr);
  EXPECT_EQ(scene->object_count, objects);
  // A file that is gone fails the load; the path is still the scene's.
  unlink(own.c_str());
  EXPECT_NE(scene_load(scene, "again", nullptr, kSceneLoadNoFallback), STATUS_OK);
  ASSERT_NE(scene->external.path, nullptr);
  EXPECT_EQ(std::string(scene->external.path), own);
  class_unregister(&handler_class);
}

}  // namespace
