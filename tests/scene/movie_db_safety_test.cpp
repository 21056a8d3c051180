// The movie database never loses what a station made: a fall-back to an older mirror keeps the
// serial and refuses to replace a newer list, a write under the lock reads a changed list of the
// same serial, a damaged list without a mirror stays read-only, movie ids never wrap, a failed
// list write takes the new movie back, leftovers of killed writers go, a damaged lock
// registry is written anew, and a lock file the station cannot open leaves its movies' scenes
// shown.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "foundation/byte_order.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/replace_file.h"
#include "scene/lock_registry.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_watchers.h"
#include "scene/station.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/scene/scene_entry_fixture.h"
#include "tests/support/disk_files.h"
#include "tests/support/log_capture.h"

namespace {

std::string safety_list_path() { return movie_db_folder() + "var/admin/dfmv"; }
std::string safety_mirror_path() { return movie_db_folder() + "var/admin/dfbk"; }


std::set<std::string> movie_folders() {
  std::set<std::string> names;
  DIR* dir = opendir((movie_db_folder() + "movies").c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.insert(entry->d_name);
  }
  closedir(dir);
  return names;
}

// The serial at the head of a list text.
uint32_t head_serial(const std::string& text) { return uint32_t(std::stoul(text, nullptr, 16)); }

int g_created = 0;

class MovieDbSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
    g_created = 0;
    movie_watcher_init(&watcher);
    watcher.callback = [](MovieWatcher*, MovieRecord*, int32_t code) {
      if (code == kMovieCreated) ++g_created;
    };
    movie_watcher_add(&watcher);
  }
  void TearDown() override {
    movie_watcher_remove(&watcher);
    movie_lists_free();
    exit_mem();
  }
  MovieWatcher watcher;
};

TEST_F(MovieDbSafety, AFallBackToAnOlderMirrorKeepsTheSerialAndReplacesNoNewerList) {
  ASSERT_EQ(movie_create("base", nullptr, nullptr, 0), STATUS_OK);
  const std::string older = text_file_read(safety_list_path());
  // Another station adds a movie; this one reads it.
  pid_t other = fork();
  if (other == 0) {
    movie_lists_free();
    movie_list_load();
    std::_Exit(movie_create("other", nullptr, nullptr, 0) == STATUS_OK ? 0 : 1);
  }
  int status = 0;
  waitpid(other, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  ASSERT_NE(movie_find_by_name("other"), nullptr);
  const uint32_t held = movie_list_serial();
  const std::string full = text_file_read(safety_list_path());

  // A newer list loses its end; the mirror is older and lacks the other station's movie.
  text_file_write(safety_mirror_path(), older);
  const std::string cut = "0x" + std::to_string(held + 1) + full.substr(full.find(' '), full.find("/* Max. movie id") - full.find(' '));
  text_file_write(safety_list_path(), cut);
  {
    LogCapture log;
    EXPECT_EQ(movie_list_load(), STATUS_OK);
    EXPECT_NE(log.text().find("trying to use the mirror"), std::string::npos);
  }
  EXPECT_GE(movie_list_serial(), held) << "the serial never goes backwards";
  g_created = 0;
  {
    LogCapture log;
    EXPECT_NE(movie_create("mine", nullptr, nullptr, 0), STATUS_OK);
  }
  EXPECT_EQ(text_file_read(safety_list_path()), cut) << "the newer list is not replaced from the mirror";
  EXPECT_EQ(g_created, 0);

  // Once the list reads whole again the change goes through on top of it.
  text_file_write(safety_list_path(), full);
  ASSERT_EQ(movie_create("mine", nullptr, nullptr, 0), STATUS_OK);
  const std::string written = text_file_read(safety_list_path());
  EXPECT_GT(head_serial(written), held);
  movie_lists_free();
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(movie_find_by_name("other"), nullptr) << "the other station's movie is kept";
  EXPECT_NE(movie_find_by_name("mine"), nullptr);
}

TEST_F(MovieDbSafety, AWriteUnderTheLockReadsAListOfTheSameSerialWithOtherContents) {
  ASSERT_EQ(movie_create("base", nullptr, nullptr, 0), STATUS_OK);
  const uint32_t base_id = movie_find_by_name("base")->id;
  // A station that had fallen back to an older mirror wrote a list of the serial this station
  // holds, with a movie this station has not seen.
  const uint32_t other_id = base_id + 0x100;
  pid_t other = fork();
  if (other == 0) {
    std::string text = text_file_read(safety_list_path());
    char entry[64], tail[64];
    std::snprintf(entry, sizeof entry, "0x%X 0x1900 0x9249 other\n", other_id);
    std::snprintf(tail, sizeof tail, "/* Max. movie id : */\n0x%X\n", other_id);
    text = text.substr(0, text.find("/* Max. movie id")) + entry + tail;
    text_file_write(safety_list_path() + ".new", text);
    movie_dir_create(other_id);
    std::_Exit(rename((safety_list_path() + ".new").c_str(), safety_list_path().c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(other, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(movie_create("mine", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* mine = movie_find_by_name("mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_GT(mine->id, other_id) << "the new id is above the other station's";
  movie_lists_free();
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(movie_find(other_id), nullptr) << "the other station's movie is kept";
  EXPECT_NE(movie_find_by_name("mine"), nullptr);
}

TEST_F(MovieDbSafety, ADamagedListWithoutAMirrorIsKeptReadOnlyAndTheUserIsTold) {
  const std::string head = "0x5 /* Serial number */\n/* Movies : */\n";
  const std::string tail = "/* Max. movie id : */\n0x300\n";
  const std::string damaged = head + "0x100 0x1900 0x9249 first\n0x200 0x1900 0x9249 second\nP:a\nP:b\n" +
                              "0x300 0x1900 0x9249 third\n" + tail;
  text_file_write(safety_list_path(), damaged);
  unlink(safety_mirror_path().c_str());
  const std::set<std::string> folders = movie_folders();
  {
    LogCapture log;
    EXPECT_EQ(movie_list_load(), STATUS_OK);
    EXPECT_EQ(movie_list_load(), STATUS_OK);
    const std::string text = log.text();
    const size_t told = text.find("Failed to load file");
    EXPECT_NE(told, std::string::npos) << "the user is told";
    EXPECT_EQ(text.find("Failed to load file", told + 1), std::string::npos) << "once";
  }
  EXPECT_NE(movie_find(0x100), nullptr) << "the movies before the damage are listed";
  EXPECT_TRUE(movie_list_read_only());
  {
    LogCapture log;
    EXPECT_EQ(movie_create("new", nullptr, nullptr, 0), STATUS_DENIED);
    EXPECT_EQ(movie_list_save(), STATUS_DENIED);
  }
  EXPECT_EQ(text_file_read(safety_list_path()), damaged) << "no write replaces the damaged list";
  EXPECT_EQ(movie_folders(), folders);
  EXPECT_EQ(g_created, 0);

  // A repaired list is written again.
  text_file_write(safety_list_path(), head + "0x100 0x1900 0x9249 first\n0x300 0x1900 0x9249 third\n" + tail);
  ASSERT_EQ(movie_create("new", nullptr, nullptr, 0), STATUS_OK);
  EXPECT_FALSE(movie_list_read_only());
  EXPECT_NE(movie_find(0x300), nullptr);
}

TEST_F(MovieDbSafety, MovieIdsNeverWrapRoundToZero) {
  const std::string list = "0x5 /* Serial number */\n0xFFFFFE00 0x1900 0x9249 last\n"
                           "/* Max. movie id : */\n0xFFFFFE00\n";
  text_file_write(safety_list_path(), list);
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  ASSERT_EQ(movie_create("largest", nullptr, nullptr, 0), STATUS_OK);
  EXPECT_EQ(movie_find_by_name("largest")->id, 0xFFFFFF00u);
  const std::string full = text_file_read(safety_list_path());
  const std::set<std::string> folders = movie_folders();
  {
    LogCapture log;
    EXPECT_EQ(movie_create("beyond", nullptr, nullptr, 0), STATUS_FAILED);
    EXPECT_NE(log.text().find("no movie id is left"), std::string::npos);
  }
  EXPECT_EQ(movie_find_by_name("beyond"), nullptr);
  EXPECT_EQ(movie_find(0), nullptr);
  EXPECT_EQ(text_file_read(safety_list_path()), full);
  EXPECT_EQ(movie_folders(), folders) << "no folder of a wrapped id";
}

TEST_F(MovieDbSafety, AMovieWithIdZeroIsRefusedWhenRead) {
  // An entry of id 0, with a field line, and a name line before any id.
  const std::string list = "0x5 /* Serial number */\nstray\n0x0 0x1900 0x9249 zero\nP:secret\nO:anna\n"
                           "0x100 0x1900 0x9249 one\nO:bob\n/* Max. movie id : */\n0x100\n";
  text_file_write(safety_list_path(), list);
  LogCapture log;
  EXPECT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(log.text().find("id 0 refused"), std::string::npos);
  EXPECT_EQ(movie_find(0), nullptr);
  EXPECT_EQ(movie_find_by_name("zero"), nullptr);
  EXPECT_EQ(movie_find_by_name("stray"), nullptr);
  MovieRecord* one = movie_find(0x100);
  ASSERT_NE(one, nullptr);
  EXPECT_STREQ(one->owners, "bob");
  EXPECT_FALSE(movie_list_read_only());
}

TEST_F(MovieDbSafety, AFailedListWriteTakesTheNewMovieBack) {
  ASSERT_EQ(movie_create("first", nullptr, nullptr, 0), STATUS_OK);
  g_created = 0;
  const std::string list = text_file_read(safety_list_path());
  const std::set<std::string> folders = movie_folders();
  // The file the new list would be written into cannot be made.
  const std::string blocker = safety_list_path() + ".tmp" + std::to_string(getpid());
  ASSERT_EQ(mkdir(blocker.c_str(), 0775), 0);
  {
    LogCapture log;
    EXPECT_EQ(movie_create("lost", nullptr, nullptr, 0), STATUS_IO);
  }
  rmdir(blocker.c_str());
  EXPECT_EQ(movie_find_by_name("lost"), nullptr) << "not left in memory";
  EXPECT_EQ(movie_folders(), folders) << "its folder is removed";
  EXPECT_EQ(text_file_read(safety_list_path()), list);
  EXPECT_EQ(g_created, 0);
  ASSERT_EQ(movie_create("kept", nullptr, nullptr, 0), STATUS_OK);
  movie_lists_free();
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_EQ(movie_find_by_name("lost"), nullptr) << "the next write does not bring it back";
  EXPECT_NE(movie_find_by_name("kept"), nullptr);
}

Status write_then_wait(int file, void* context) {
  const char text[] = "0x9 /* Serial number */\n";
  if (write(file, text, sizeof text - 1) < 0) return STATUS_IO;
  const char byte = 1;
  if (write(*static_cast<int*>(context), &byte, 1) != 1) return STATUS_IO;
  for (;;) pause();
}

TEST_F(MovieDbSafety, LeftoversOfAKilledListWriterAreRemoved) {
  ASSERT_EQ(movie_create("first", nullptr, nullptr, 0), STATUS_OK);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  if (writer == 0) {
    file_replace(safety_list_path().c_str(), write_then_wait, &ready[1]);
    std::_Exit(1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  const std::string leftover = safety_list_path() + ".tmp" + std::to_string(writer);
  ASSERT_TRUE(path_exists(leftover));
  // A running writer's file and a file of another name stay.
  const std::string running = safety_list_path() + ".tmp" + std::to_string(getppid());
  const std::string unrelated = safety_list_path() + ".tmpfile";
  text_file_write(running, "0x1");
  text_file_write(unrelated, "0x1");
  ASSERT_EQ(movie_create("second", nullptr, nullptr, 0), STATUS_OK);
  EXPECT_FALSE(path_exists(leftover));
  EXPECT_TRUE(path_exists(running));
  EXPECT_TRUE(path_exists(unrelated));
  unlink(running.c_str());
  unlink(unrelated.c_str());
}

// The registry's entries as 8-byte groups; false when it does not decode.
bool registry_entries(std::set<std::string>* out) {
  const std::string data = text_file_read(movie_db_folder() + "var/admin/breg");
  if (data.size() < 10) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const uint32_t count = be32_read(p + 4);
  size_t at = 10;
  for (uint32_t i = 0, names = be16_read(p + 8); i < names; ++i) {
    if (at + 2 > data.size()) return false;
    at += 2 + p[at + 1];
  }
  if (at + 8ull * count != data.size()) return false;
  for (uint32_t i = 0; i < count; ++i, at += 8) out->insert(data.substr(at, 8));
  return true;
}

TEST_F(MovieDbSafety, ADamagedLockRegistryIsLoggedAndWrittenAnew) {
  station_user_set(3, "Cy");
  lock_registry_start(true);
  text_file_write(movie_db_folder() + "var/admin/breg", std::string(40, '\xFF'));
  {
    LogCapture log;
    registry_exit_request(1);  // a request that all users leave: one entry of this station
    EXPECT_NE(log.text().find("BREG"), std::string::npos) << "logged";
  }
  EXPECT_FALSE(lock_registry_pending());
  std::set<std::string> entries;
  ASSERT_TRUE(registry_entries(&entries)) << "written anew";
  EXPECT_EQ(entries, (std::set<std::string>{std::string("\0\0\0\3\0\0\0\0", 8)}));
  EXPECT_STREQ(registry_user_name(3), "Cy");
}

// Fault: a lock file the station could not open (the mode 0664 file of another group, a lock
// folder it may not write) was taken for a busy lock: ten seconds of retries, then every movie
// shown without its scenes and no word of the file. Something in the lock file's place refuses
// its opening even to the test's user, who may be root.
TEST_F(MovieDbSafety, ALockFileThatCannotBeOpenedLeavesTheMoviesScenesShownAndNamesTheFile) {
  ASSERT_EQ(movie_create("film", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* film = movie_find_by_name("film");
  ASSERT_NE(film, nullptr);
  const uint32_t id = film->id;
  char path[kPathSize];
  int lock = movie_db_lock(path, film, 0);
  ASSERT_GE(lock, 0);
  scene_entry_add_to(film, std::string("shot\0main", 9), id | 1, 7);
  film->flags |= kMovieContentsChanged;
  ASSERT_EQ(movie_contents_write(film), STATUS_OK);
  locked_close(lock, 0);
  movie_lists_free();

  ASSERT_EQ(unlink(path), 0);
  ASSERT_EQ(mkdir(path, 0775), 0);
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  film = movie_find(id);
  ASSERT_NE(film, nullptr);
  const uint32_t waited = movie_db_waited_seconds();
  LogCapture log;
  movie_load(film, 0);
  EXPECT_NE(scene_entry_find_by_name(film, "shot"), nullptr) << "the movie is shown empty";
  const size_t told = log.text().find("the movie database's lock file is not writable for you:");
  EXPECT_NE(told, std::string::npos) << log.text();
  EXPECT_NE(log.text().find(path, told), std::string::npos) << "the file is named: " << log.text();
  EXPECT_EQ(movie_db_waited_seconds(), waited) << "waited for a lock that cannot come";
  EXPECT_EQ(movie_create("second", nullptr, nullptr, 0), STATUS_DENIED) << "a change without the lock";
  rmdir(path);
}

}  // namespace
