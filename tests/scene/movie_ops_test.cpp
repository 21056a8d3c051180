// Movie operations under the database lock, access rights and movie watchers.
#include "scene/movie_ops.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_module.h"
#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "foundation/handle_memory.h"
#include "foundation/locked_file.h"
#include "scene/access_rights.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/support/log_capture.h"

namespace {

// Runs the movie operations on a database folder on disk and checks three results together: the
// records in memory, the files and folders, and the notices sent to watchers. The fixture links a
// watcher that collects notices in g_heard; tests clear it before the step whose notices they
// count. Where the database lock must be held by someone else, a forked child takes it while the
// parent calls the operation. The access cases write a rights file and check a record built on the
// stack, with no movie created.
std::string db_lock_path() { return movie_db_folder() + "var/lock/dflk"; }

// The pointer is kept only to be compared. After a delete the record may be gone, so it must not
// be followed.
struct Heard {
  MovieRecord* movie;
  int32_t code;
};
// Global because the fixture's callback captures nothing. SetUp empties it, so notices do not
// carry over from one test to the next.
std::vector<Heard> g_heard;

class MovieOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
    g_heard.clear();
    movie_watcher_init(&watcher);
    watcher.callback = [](MovieWatcher*, MovieRecord* movie, int32_t code) {
      // Reads of the list are left out, so the size checks count only what an operation itself
      // reports.
      if (code != kMovieListRead) g_heard.push_back({movie, code});
    };
    movie_watcher_add(&watcher);
  }
  void TearDown() override {
    // The watcher is a member of the fixture and has to be unlinked while the fixture still
    // exists.
    movie_watcher_remove(&watcher);
    movie_lists_free();
    exit_mem();
  }
  MovieWatcher watcher;
};

TEST_F(MovieOps, CreateGivesNewIdsAboveTheMaximumAndTellsTheWatchers) {
  ASSERT_EQ(movie_create("one", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* one = movie_find_by_name("one");
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].code, kMovieCreated);
  EXPECT_EQ(g_heard[0].movie, one);
  // Kept as a number because the records are freed further down, after which the pointers one, two
  // and three must not be used.
  const uint32_t first = one->id;
  // The next id is the maximum plus 0x100, whatever ids are free below it: raising the maximum by
  // 0x400 makes the next two first + 0x500 and first + 0x600.
  movie_max_id_set(first + 0x400);  // a gap left by a deleted movie is not reused
  ASSERT_EQ(movie_create("two", nullptr, nullptr, 2), STATUS_OK);
  ASSERT_EQ(movie_create("three", nullptr, nullptr, 20), STATUS_OK);
  MovieRecord* two = movie_find_by_name("two");
  MovieRecord* three = movie_find_by_name("three");
  EXPECT_EQ(two->id, first + 0x500);
  EXPECT_EQ(three->id, first + 0x600);
  EXPECT_EQ(two->width, 720);
  EXPECT_EQ(two->height, 576);
  EXPECT_EQ(two->aspect, 37449u);
  EXPECT_EQ(two->frame_rate, 6400u);
  EXPECT_EQ(three->width, 768) << "choice 20 without a template gives the defaults";
  char folder[kMoviePathSize];
  movie_dir_path(folder, "", two->id);
  struct stat info {};
  EXPECT_EQ(stat(folder, &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // Another process reading the list sees the same movies.
  movie_lists_free();
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(movie_find(first + 0x500), nullptr);
  EXPECT_EQ(movie_max_id(), first + 0x600);
}

TEST_F(MovieOps, ATakenOrEmptyNameChangesNothingAndReleasesTheLock) {
  ASSERT_EQ(movie_create("Taken", nullptr, nullptr, 0), STATUS_OK);
  const uint32_t serial = movie_list_serial();
  // Names are compared without regard to case, so "taken" clashes with "Taken". The unchanged
  // serial below shows that neither refusal wrote a new list.
  EXPECT_EQ(movie_create("taken", nullptr, nullptr, 0), STATUS_EXISTS);
  EXPECT_EQ(movie_create("", nullptr, nullptr, 0), STATUS_DAMAGED);
  EXPECT_EQ(movie_list_serial(), serial);
  int lock = locked_create(db_lock_path().c_str(), 1);
  EXPECT_GE(lock, 0) << "the lock was released";
  locked_close(lock, 1);
}

TEST_F(MovieOps, ATemplateGivesItsSettingsAndGamma) {
  ASSERT_EQ(movie_create("template", nullptr, nullptr, 12), STATUS_OK);
  MovieRecord* templ = movie_find_by_name("template");
  // Values set by hand in the template's record, so that they can be recognised in the copy.
  templ->render[1] = 3;
  templ->render[3] = 200;
  templ->version[3] = 7;
  templ->gamma.flags = 0x21;
  templ->gamma.curves[2][1] = 99;
  ASSERT_EQ(movie_create("copy", nullptr, templ, 1), STATUS_OK);
  MovieRecord* copy = movie_find_by_name("copy");
  templ = movie_find_by_name("template");
  EXPECT_EQ(copy->width, 1920);
  EXPECT_EQ(copy->height, 1080);
  // The template's 3 has bits 0 and 1 set; bit 0 is dropped in the copy, which leaves 2.
  EXPECT_EQ(copy->render[1], 2) << "only flag bit 1";
  EXPECT_EQ(copy->render[3], 200);
  EXPECT_EQ(copy->version[3], 7);
  EXPECT_EQ(copy->gamma.curves[2][1], 99);
  EXPECT_TRUE(copy->flags & kMovieGammaChanged);
}

TEST_F(MovieOps, DeletingAMovieWithAnOpenSceneIsRefused) {
  ASSERT_EQ(movie_create("busy", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* busy = movie_find_by_name("busy");
  // The id outlives the record, which the second delete removes; busy must not be used after that.
  const uint32_t id = busy->id;
  SceneRecord* scene = scene_record_new();
  scene_retain(scene);
  // A live scene that points at the movie is what makes the delete fail. The refusal must come
  // before anything is removed: the record and its file are both checked afterwards.
  scene->movie = busy;
  EXPECT_EQ(movie_delete(id), STATUS_DENIED);
  EXPECT_EQ(movie_find(id), busy);
  char cache[kMoviePathSize];
  object_file_path(cache, nullptr, id, 0, 0);
  EXPECT_EQ(access(cache, F_OK), 0);
  scene_release(scene);
  // Drops the notice from movie_create, so that the single one counted below is the delete's.
  g_heard.clear();
  EXPECT_EQ(movie_delete(id), STATUS_OK);
  EXPECT_EQ(movie_find(id), nullptr);
  EXPECT_NE(access(cache, F_OK), 0);
  char folder[kMoviePathSize];
  movie_dir_path(folder, "", id);
  EXPECT_NE(access(folder, F_OK), 0) << "the empty folder is removed";
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].code, kMovieDeleted);
  // An unknown id gives STATUS_FAILED, distinct from the STATUS_DENIED of a movie in use.
  EXPECT_EQ(movie_delete(id), STATUS_FAILED) << "no longer registered";
}

TEST_F(MovieOps, CleanupKeepsTheCurrentSceneFiles) {
  ASSERT_EQ(movie_create("clean", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* movie = movie_find_by_name("clean");
  movie_cache_read(movie);
  SceneEntry* entry = scene_entry_new();
  // The low byte of a key tells a scene from its movie: a movie 0x100 would give the scene key
  // 0x101.
  entry->key = movie->id | 1;
  entry->scene_id = 3;
  void* buffer = nullptr;
  // Seven bytes hold "scene" and two zero bytes: the one written in the literal and the one the
  // compiler adds.
  entry->catalogue = static_cast<char*>(mem4_resize_buffer(&buffer, 7));
  std::memcpy(entry->catalogue, "scene\0", 7);
  movie_scene_entry_insert(movie, entry);
  movie->flags |= kMovieContentsChanged;
  ASSERT_EQ(movie_contents_write(movie), STATUS_OK);
  char current[kMoviePathSize], previous[kMoviePathSize];
  // The two paths differ only in the last argument, 0 for the current file and 3 for the previous
  // one. Cleanup has to keep the first and remove the second.
  object_file_path(current, nullptr, entry->key, 3, 0);
  object_file_path(previous, nullptr, entry->key, 3, 3);
  // Empty files are enough, since only their existence is checked.
  for (const char* path : {current, previous}) close(open(path, O_WRONLY | O_CREAT, 0664));
  EXPECT_EQ(movie_cleanup(movie->id), STATUS_OK);
  EXPECT_EQ(access(current, F_OK), 0);
  EXPECT_NE(access(previous, F_OK), 0);
}

TEST_F(MovieOps, RenameKeepsThePasswordAndUnchangedValuesTakeNoLock) {
  ASSERT_EQ(movie_create("secret", "pass word", nullptr, 0), STATUS_OK);
  MovieRecord* movie = movie_find_by_name("secret");
  EXPECT_TRUE(password_is_digest(movie->password));
  EXPECT_TRUE(password_matches(movie->password, "pass word"));
  // The movie's present values with preset 0, so that passing them asks for no change. An array
  // member cannot be initialised from another array, so render starts empty and is copied in on
  // the next line.
  MovieSettings same{movie->frame_rate, movie->aspect, movie->width, movie->height, {}, movie->version[3], 0};
  std::copy(movie->render, movie->render + 4, same.render);
  // Unchanged: the lock file is not touched even while another process holds it.
  pid_t holder = fork();
  int pipes[2];
  if (holder == 0) {
    int lock = locked_create(db_lock_path().c_str(), 1);
    sleep(3);
    // _exit ends the child without running the parent's exit handlers or flushing its copied
    // output buffers a second time.
    _exit(lock >= 0 ? 0 : 1);
  }
  // Gives the child time to take the lock before the rename is tried.
  usleep(300000);
  g_heard.clear();
  // The counter runs on over the whole process, so only the difference across the call means
  // anything.
  const uint32_t waited = movie_db_waited_seconds();
  EXPECT_EQ(movie_rename(movie, nullptr, nullptr, nullptr, nullptr, nullptr, same), STATUS_OK);
  EXPECT_EQ(movie_db_waited_seconds(), waited);
  EXPECT_TRUE(g_heard.empty());
  (void)pipes;
  int status = 0;
  // The next rename does change something and needs the lock, so the holder must have ended first.
  waitpid(holder, &status, 0);

  ASSERT_EQ(movie_rename(movie, "renamed", nullptr, nullptr, "bob", nullptr, same), STATUS_OK);
  movie = movie_find_by_name("renamed");
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(password_matches(movie->password, "pass word")) << "a rename without a password keeps it";
  EXPECT_STREQ(movie->readers, "bob");
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].code, kMovieSettingsChanged);
  EXPECT_EQ(g_heard[0].movie, nullptr);
  // The password argument follows its own rules. Null keeps the password; a new text without a
  // name does not replace an existing one; an empty text clears it only when a name is given too,
  // even if that name is the movie's own, as the calls below show.
  ASSERT_EQ(movie_rename(movie, nullptr, "other", nullptr, "", nullptr, same), STATUS_OK);
  EXPECT_TRUE(password_matches(movie->password, "pass word")) << "an existing password stays";
  EXPECT_EQ(movie->readers, nullptr) << "an empty list removes it";
  ASSERT_EQ(movie_rename(movie, nullptr, "", nullptr, nullptr, nullptr, same), STATUS_OK);
  EXPECT_TRUE(password_matches(movie->password, "pass word")) << "an empty password alone changes nothing";
  ASSERT_EQ(movie_rename(movie, "renamed", "", nullptr, nullptr, nullptr, same), STATUS_OK);
  EXPECT_EQ(movie->password, nullptr) << "an empty password with the name clears it";
  ASSERT_EQ(movie_create("second", nullptr, nullptr, 0), STATUS_OK);
  movie = movie_find_by_name("renamed");
  EXPECT_EQ(movie_rename(movie, "SECOND", nullptr, nullptr, nullptr, nullptr, same), STATUS_EXISTS);
  MovieSettings preset = same;
  // A preset wins over the single values in the same settings: the frame rate passed here is the
  // movie's old one, yet 6144 is stored.
  preset.preset = 11;
  ASSERT_EQ(movie_rename(movie, nullptr, nullptr, nullptr, nullptr, nullptr, preset), STATUS_OK);
  EXPECT_EQ(movie->width, 1920);
  EXPECT_EQ(movie->frame_rate, 6144u);
}

TEST_F(MovieOps, AHeldLockIsRetriedForAboutTenSecondsThenRefused) {
  // The child writes a byte once it has tried for the lock, and the parent's read blocks until
  // then. The byte is 1 only if the lock was taken, so the test does not depend on a guessed
  // pause.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    int lock = locked_create(db_lock_path().c_str(), 1);
    char byte = lock >= 0;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    sleep(5);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  const uint32_t waited = movie_db_waited_seconds();
  LogCapture log;
  EXPECT_EQ(movie_create("blocked", nullptr, nullptr, 0), STATUS_DENIED);
  EXPECT_EQ(movie_db_waited_seconds() - waited, 10u) << "waits of 0, 1, 1, 1, 1, 2, 2 and 2 seconds";
  EXPECT_NE(log.text().find("Failed to modify the movie database."), std::string::npos);
  EXPECT_NE(log.text().find("locked movie database"), std::string::npos);
  kill(holder, SIGKILL);
  int status = 0;
  // Waits until the child has really ended, so the create below cannot meet a lock that is still
  // held.
  waitpid(holder, &status, 0);
  EXPECT_EQ(movie_create("free again", nullptr, nullptr, 0), STATUS_OK) << "a dead holder's lock is gone";
}

TEST_F(MovieOps, StandardFrameSizes) {
  uint32_t count = 0;
  // Argument 0 selects the widths and 1 the heights. The tables have different lengths, 18 and 14,
  // so an index into one does not pair with the same index in the other.
  const int32_t* widths = standard_frame_sizes(0, &count);
  EXPECT_EQ(count, 18u);
  EXPECT_EQ(widths[0], 0);
  EXPECT_EQ(widths[17], 4096);
  const int32_t* heights = standard_frame_sizes(1, &count);
  EXPECT_EQ(count, 14u);
  EXPECT_EQ(heights[13], 2160);
}

// One user position and the expected answers: 0 where access is given, 14 where it is refused.
// slot is the user's place in the reader list counted from 1, or 0 when the list does not apply.
struct AccessCase {
  const char* what;
  const char* rights_owners;  // the owner list of the rights file ("" none)
  const char* owners;
  const char* readers;
  const char* disabled;
  Status view, change, settings;
  uint32_t slot;
};

class MovieAccess : public MovieOps, public ::testing::WithParamInterface<AccessCase> {};

// The logged-in user is anna (set by the rights file).
TEST_P(MovieAccess, Case) {
  const AccessCase& c = GetParam();
  std::string rights = "logging=anna\n";
  if (c.rights_owners[0]) rights += std::string("owner ") + c.rights_owners + "\n";
  FILE* file = std::fopen((movie_db_folder() + "var/tilt").c_str(), "w");
  std::fputs(rights.c_str(), file);
  std::fclose(file);
  // The rights file must be complete before this call, which takes the login name from it.
  ASSERT_EQ(init_file(), STATUS_OK);
  ASSERT_STREQ(login_name(), "anna");
  MovieRecord movie{};
  // The lists point at string literals, so the record must not be released or edited like one from
  // the database.
  movie.owners = const_cast<char*>(c.owners);
  movie.readers = const_cast<char*>(c.readers);
  movie.disabled = const_cast<char*>(c.disabled);
  EXPECT_EQ(object_access_check(&movie, kAccessView), c.view) << c.what;
  EXPECT_EQ(object_access_check(&movie, kAccessChange), c.change) << c.what;
  EXPECT_EQ(object_access_check(&movie, kAccessSettings), c.settings) << c.what;
  EXPECT_EQ(movie_user_slot(&movie), c.slot) << c.what;
  SceneEntry entry{};
  // The slot sits in the entry's flags from bit 5 up: slot 2 gives 0x40. With the user's own slot
  // stored there, the scene must be marked as the user's own in every case.
  entry.flags = c.slot << 5;
  SceneRecord scene{};
  scene_entry_mark_own(&scene, &entry, &movie);
  EXPECT_TRUE(scene.flags & kSceneOwnSlot) << c.what;
  // Each case ends the file module and removes its rights file, so the next one starts with its
  // own owner line.
  exit_file();
  unlink((movie_db_folder() + "var/tilt").c_str());
}

// Without any owner in the rights file everyone has full access, even a user on the disabled list.
// Otherwise a user in no list may view and change but not alter settings. Being a reader takes
// away changing as well: in "bob anna carl" anna is the second word and gets slot 2. Being
// disabled refuses all three, unless the user is also an owner, which is tested first.
INSTANTIATE_TEST_SUITE_P(
    Lists, MovieAccess,
    ::testing::Values(
        AccessCase{"no owners in the rights file: everyone owns", "", nullptr, "anna", "anna", 0, 0, 0, 0},
        AccessCase{"a rights-file owner", "boss anna", nullptr, "anna", "anna", 0, 0, 0, 0},
        AccessCase{"no lists", "boss", nullptr, nullptr, nullptr, 0, 0, 14, 0},
        AccessCase{"owner and disabled: the owner test comes first", "boss", "anna", nullptr, "anna",
                   0, 0, 0, 0},
        AccessCase{"disabled", "boss", nullptr, nullptr, "anna", 14, 14, 14, 0},
        AccessCase{"read-only, first word", "boss", nullptr, "anna bob carl", nullptr, 0, 14, 14, 1},
        AccessCase{"read-only, second word", "boss", nullptr, "bob anna carl", nullptr, 0, 14, 14, 2},
        AccessCase{"read-only, third word", "boss", nullptr, "bob carl anna", nullptr, 0, 14, 14, 3},
        AccessCase{"in no list", "boss", nullptr, "bob carl", "dora", 0, 0, 14, 0}));

TEST_F(MovieOps, AWatcherMayUnlinkItselfDuringTheWalk) {
  // Static, since the callbacks capture nothing and both watchers stay linked across calls.
  static MovieWatcher first, second;
  static int first_calls = 0, second_calls = 0;
  first_calls = second_calls = 0;
  movie_watcher_init(&first);
  movie_watcher_init(&second);
  first.callback = [](MovieWatcher* self, MovieRecord*, int32_t) {
    ++first_calls;
    movie_watcher_remove(self);
  };
  second.callback = [](MovieWatcher*, MovieRecord*, int32_t) { ++second_calls; };
  movie_watcher_add(&first);
  movie_watcher_add(&second);
  // The first watcher unlinks itself in the middle of this walk, and the second must still be
  // reached in the same walk. After both notices the counts are therefore 1 and 2.
  movie_notify(nullptr, kMovieDeviceChanged);
  movie_notify(nullptr, kMovieDeviceChanged);
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(second_calls, 2);
  movie_watcher_remove(&second);
}

}  // namespace
