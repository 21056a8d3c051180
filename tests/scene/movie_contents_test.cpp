// A movie's contents cache: what is written reads back, a damaged current version falls back to
// the previous one, unchanged serials are not read again and loaded scenes keep their entries.
#include "scene/movie_contents.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "scene/attribute_chain.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "foundation/handle_memory.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/scene/scene_entry_fixture.h"
#include "tests/support/disk_files.h"
#include "tests/support/log_capture.h"

namespace {

// Tests the movie contents cache by adding entries in memory, writing them under the database lock
// and reading them back. Some tests cut or alter the cache file itself, which starts with a
// four-byte serial. A read skips the file while the serial is unchanged, so a test that wants its
// own data back first frees the entries and clears kMovieScenesFromCache.
std::string cache_path(uint32_t id, const char* suffix = "") {
  char path[kMoviePathSize];
  object_file_path(path, nullptr, id, 0, 0);
  return std::string(path) + suffix;
}

class MovieContents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    movie_db_folder();
    ASSERT_EQ(movie_create("contents", nullptr, nullptr, 0), STATUS_OK);
    movie = movie_find_by_name("contents");
    ASSERT_NE(movie, nullptr);
  }
  void TearDown() override {
    // The movie is looked up by name again, so nothing is deleted if it was never created or is
    // already gone. Memory is shut down last, after the lists that use it.
    if (movie_find_by_name("contents")) movie_delete(movie_find_by_name("contents")->id);
    movie_lists_free();
    exit_mem();
  }

  // A new entry with the catalogue texts (each followed by a zero).
  SceneEntry* entry_add(const std::string& catalogue, uint32_t scene_id) {
    SceneEntry* entry = scene_entry_add_to(movie, catalogue, movie->id | 3, scene_id);
    // Marks the movie as having its scenes in memory and unsaved contents; the failed write test
    // checks that the second mark survives.
    movie->flags |= kMovieScenesInMemory | kMovieContentsChanged;
    return entry;
  }

  Status write_locked() {
    char path[kPathSize];
    // The lock is held across the write and closed before the status is returned, so a failed
    // write gives it up too.
    int lock = movie_db_lock(path, nullptr, 0);
    Status status = movie_contents_write(movie);
    locked_close(lock, 0);
    return status;
  }

  MovieRecord* movie = nullptr;
};

TEST_F(MovieContents, ANewMovieHasAnEmptyCache) {
  // The four zero bytes are a serial of zero with no entries behind it.
  EXPECT_EQ(text_file_read(cache_path(movie->id)), std::string(4, '\0'));
  EXPECT_EQ(movie_cache_read(movie), STATUS_OK);
  EXPECT_EQ(movie->scenes, nullptr);
  EXPECT_TRUE(movie->flags & kMovieScenesInMemory);
}

TEST_F(MovieContents, EveryPartOfAnEntryReadsBack) {
  movie_cache_read(movie);
  // The length is given because the catalogue holds a zero between its two texts; without it the
  // string would end after "a".
  SceneEntry* full = entry_add(std::string("a\0b", 3), 7);
  // The mask removes nothing from this pattern, so the value set is 0x0155AA54. It must come back
  // unchanged, joined by the mark for the added settings.
  full->flags |= 0x03FFFFFC & 0x0155AA54;
  std::strcpy(full->data_text, "notes on the take");
  // 86399 is the last second of a day, 24 * 3600 - 1.
  full->change_date = {739000, 86399};
  full->scene_date = {738990, 1};
  const uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(scene_entry_settings_add(full, 1, words));
  SceneEntry* empty = entry_add("", 9);
  empty->change_date = {739001, 5};  // a change date without a scene date
  MemHandle* chain = &movie->attributes;
  auto* record = attribute_add(chain, 3);
  record->tag = '+';
  record->subtag = 1;
  std::memcpy(attribute_data(record), "set", 3);
  ASSERT_EQ(write_locked(), STATUS_OK);
  EXPECT_FALSE(full->flags & kEntryUnwritten);
  const std::string bytes = text_file_read(cache_path(movie->id));
  EXPECT_NE(bytes.find(std::string("a\0b", 3)), std::string::npos);
  EXPECT_NE(bytes.find('?'), std::string::npos) << "an empty catalogue is written as ?";
  EXPECT_NE(bytes.find(std::string("\0\0\0\0\0\0\1ZEMBOVDT", 15)), std::string::npos)
      << "the movie's chain follows the end record as a picture data document";

  // Entries, attributes and the from-cache mark all go, so whatever is found below was read from
  // the file.
  movie_entries_free(movie);
  chain_free(&movie->attributes, 0);
  movie->flags &= ~kMovieScenesFromCache;
  ASSERT_EQ(movie_cache_read(movie), STATUS_OK);
  SceneEntry* back = movie_scene_entry_find(movie, movie->id | 3, 7);
  ASSERT_NE(back, nullptr);
  // Five bytes are compared to cover the zero after each text and the extra zero that ends the
  // list.
  EXPECT_EQ(std::memcmp(back->catalogue, "a\0b\0\0", 5), 0);
  EXPECT_EQ(back->flags, (0x03FFFFFCu & 0x0155AA54u) | kEntrySettingsFollow);
  EXPECT_STREQ(back->data_text, "notes on the take");
  EXPECT_EQ(back->change_date.day, 739000u);
  EXPECT_EQ(back->change_date.second, 86399u);
  EXPECT_EQ(back->scene_date.day, 738990u);
  EXPECT_EQ(back->scene_date.second, 1u);
  SceneEntry* question = movie_scene_entry_find(movie, movie->id | 3, 9);
  ASSERT_NE(question, nullptr);
  EXPECT_STREQ(question->catalogue, "?");
  EXPECT_EQ(question->change_date.day, 739001u);
  EXPECT_EQ(question->scene_date.second, 0xFFFFFFFFu) << "no scene file: the date stays unset";
  ASSERT_NE(attribute_find_exact(movie->attributes, '+', 1), nullptr);
  EXPECT_EQ(std::memcmp(attribute_find_exact(movie->attributes, '+', 1), "set", 3), 0);
  // The name lookup matches the first catalogue text.
  EXPECT_EQ(scene_entry_find_by_name(movie, "a"), back);
}

TEST_F(MovieContents, ACutCurrentVersionFallsBackToThePreviousOne) {
  movie_cache_read(movie);
  entry_add("first", 1);
  ASSERT_EQ(write_locked(), STATUS_OK);
  entry_add("second", 2);
  ASSERT_EQ(write_locked(), STATUS_OK);
  const std::string current = text_file_read(cache_path(movie->id));
  // Cutting the last three bytes leaves the serial whole and damages the end of the file.
  text_file_write(cache_path(movie->id), current.substr(0, current.size() - 3));
  movie_entries_free(movie);
  movie->flags &= ~kMovieScenesFromCache;
  LogCapture log;
  // The fallback still answers STATUS_OK, so the log line is what tells it from a normal read.
  ASSERT_EQ(movie_cache_read(movie), STATUS_OK);
  EXPECT_NE(log.text().find("danger: using backed up movie cache"), std::string::npos);
  // The previous version was written before "second" was added, so only entry 1 comes back.
  EXPECT_NE(movie_scene_entry_find(movie, movie->id | 3, 1), nullptr);
  EXPECT_EQ(movie_scene_entry_find(movie, movie->id | 3, 2), nullptr);
}

TEST_F(MovieContents, AFailedWriteKeepsTheCurrentVersionAndTheUnwrittenEntries) {
  movie_cache_read(movie);
  entry_add("kept", 1);
  ASSERT_EQ(write_locked(), STATUS_OK);
  const std::string before = text_file_read(cache_path(movie->id));
  SceneEntry* added = entry_add("new", 2);
  // The new version cannot be made: a folder stands where it would go.
  ASSERT_EQ(mkdir(cache_path(movie->id, "w").c_str(), 0775), 0);
  EXPECT_NE(write_locked(), STATUS_OK);
  // The folder is removed before the teardown deletes the movie.
  rmdir(cache_path(movie->id, "w").c_str());
  EXPECT_EQ(text_file_read(cache_path(movie->id)), before);
  // Both marks stay set, so the unsaved entry is still known as unwritten after the failure.
  EXPECT_TRUE(added->flags & kEntryUnwritten);
  EXPECT_TRUE(movie->flags & kMovieContentsChanged);
}

TEST_F(MovieContents, AnUnchangedSerialIsNotReadAgainAndLoadedScenesKeepTheirEntries) {
  movie_cache_read(movie);
  SceneEntry* entry = entry_add("loaded", 4);
  ASSERT_EQ(write_locked(), STATUS_OK);
  SceneRecord* scene = scene_record_new();
  scene_retain(scene);
  // Scene and entry point at each other, so a reread that replaced the entry would leave the scene
  // with a stale pointer.
  scene->entry = entry;
  entry->scene = scene;
  // Cleared by hand so that its state after the next call shows whether the file was read again.
  movie->flags &= ~kMovieScenesReread;
  ASSERT_EQ(movie_cache_read(movie), STATUS_OK);
  EXPECT_FALSE(movie->flags & kMovieScenesReread) << "not read again";
  // Another process writes the cache: the serial changes.
  std::string bytes = text_file_read(cache_path(movie->id));
  // Byte 3 belongs to the serial; the entries behind it stay the same.
  bytes[3] = char(bytes[3] + 5);
  text_file_write(cache_path(movie->id), bytes);
  ASSERT_EQ(movie_cache_read(movie), STATUS_OK);
  EXPECT_TRUE(movie->flags & kMovieScenesReread);
  EXPECT_EQ(movie_scene_entry_find(movie, movie->id | 3, 4), entry) << "the same entry";
  EXPECT_EQ(entry->scene, scene);
  EXPECT_TRUE(movie->flags & kMovieSceneAttached);
  // Gives back the reference taken by scene_retain while the movie and its entry still exist.
  scene_release(scene);
}

TEST_F(MovieContents, ProbingReadsOnlyTheSerial) {
  movie_cache_read(movie);
  // With this flag the read reports by its status whether the serial on disk still matches the one
  // in memory.
  movie->flags |= kMovieProbe;
  EXPECT_EQ(movie_cache_read(movie), STATUS_OK) << "unchanged";
  std::string bytes = text_file_read(cache_path(movie->id));
  // A new movie's serial is zero, so a 9 here makes it differ.
  bytes[3] = 9;
  text_file_write(cache_path(movie->id), bytes);
  EXPECT_EQ(movie_cache_read(movie), STATUS_NONE) << "changed";
  // Ends probing before the teardown works on the movie.
  movie->flags &= ~kMovieProbe;
}

}  // namespace
