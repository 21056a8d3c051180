// The scene dialogs' entry that brings a movie's scene list on disk up to date after a save or a
// change of the movie's own attributes: what another station reads afterwards, the watchers told,
// the lock left free, and the requests and movies it refuses.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <cstring>

#include "scene/attribute_chain.h"
#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "tests/scene/movie_file_read.h"

namespace {

class SceneOpenEntry : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    movie_watcher_init(&watcher_);
    watcher_.callback = [](MovieWatcher* w, MovieRecord* m, int32_t code) {
      if (code == kMovieScenesChanged && m) told_movies().push_back(m);
      (void)w;
    };
    movie_watcher_add(&watcher_);
    told_movies().clear();
  }
  void TearDown() override {
    movie_watcher_remove(&watcher_);
    SceneDialogFixture::TearDown();
  }
  static std::vector<MovieRecord*>& told_movies() {
    static std::vector<MovieRecord*> told;
    return told;
  }
  // A record of the movie's own chain changed in memory, as a palette change leaves it.
  void movie_record_add(uint8_t subtag, const char* text) {
    AttributeRecord* r = attribute_add(&movie->attributes, uint32_t(std::strlen(text)));
    ASSERT_NE(r, nullptr);
    r->tag = 'T';
    r->subtag = subtag;
    std::memcpy(attribute_data(r), text, std::strlen(text));
    movie_notify_views(movie, 'T', subtag);
  }
  // The text of the record the movie's file holds under the subtag; "" when none.
  std::string on_disk(uint8_t subtag) {
    MemHandle chain = movie_file_attributes(movie);
    std::string text;
    for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next))
      if (r->tag == 'T' && r->subtag == subtag) text.assign(reinterpret_cast<const char*>(attribute_data(r)), r->size);
    chain_free(&chain, 0);
    return text;
  }
  MovieWatcher watcher_{};
};

TEST_F(SceneOpenEntry, BothRequestsWriteTheMoviesChainForOtherStationsAndTellTheWatchers) {
  ASSERT_NE(scene_register("kept", {"one"}), nullptr) << "a movie with a scene in its list";
  struct Case {
    int32_t request;
    uint8_t subtag;
  } cases[] = {{10, 1}, {9, 2}};
  for (const Case& c : cases) {
    told_movies().clear();
    movie_record_add(c.subtag, c.request == 10 ? "palette" : "thumbnail");
    ASSERT_EQ(on_disk(c.subtag), "") << "changed in memory only";
    EXPECT_EQ(scene_open(movie, c.request), STATUS_OK) << c.request;
    EXPECT_EQ(on_disk(c.subtag), c.request == 10 ? "palette" : "thumbnail") << c.request;
    EXPECT_EQ(told_movies(), std::vector<MovieRecord*>{movie}) << c.request;
    EXPECT_FALSE(movie->flags & kMovieContentsChanged) << c.request;
    EXPECT_TRUE(movie_db_lock_free()) << c.request;
  }
  EXPECT_NE(scene_entry_find_by_name(movie, "kept"), nullptr) << "the scene list stays whole";
  EXPECT_TRUE(seen_messages().empty());
}

TEST_F(SceneOpenEntry, AChainChangeMadeWhileAnotherStationWroteTheMovieKeepsBoth) {
  ASSERT_NE(scene_register("kept", {"one"}), nullptr);
  // Another station reads the movie, registers a scene of its own and writes the file.
  MovieRecord other{};
  other.id = movie->id;
  other.directory = movie->directory;
  ASSERT_EQ(movie_cache_read(&other), STATUS_OK);
  ASSERT_NE(scene_register_in(&other, "theirs", {"main"}), nullptr);
  movie_entries_free(&other);
  chain_free(&other.attributes, 0);
  // Meanwhile this station changed a palette of the movie in memory.
  movie_record_add(5, "palette");
  const MemHandle chain = movie->attributes;
  EXPECT_EQ(scene_open(movie, 10), STATUS_OK);
  EXPECT_EQ(on_disk(5), "palette") << "the change made here is written";
  EXPECT_EQ(movie->attributes, chain) << "records the windows point at stay where they were";
  EXPECT_NE(scene_entry_find_by_name(movie, "theirs"), nullptr) << "the other station's scene is kept";
  EXPECT_NE(scene_entry_find_by_name(movie, "kept"), nullptr);
  MovieRecord reader{};
  reader.id = movie->id;
  reader.directory = movie->directory;
  ASSERT_EQ(movie_cache_read(&reader), STATUS_OK);
  EXPECT_NE(scene_entry_find_by_name(&reader, "theirs"), nullptr) << "and written with the palette";
  movie_entries_free(&reader);
  chain_free(&reader.attributes, 0);
  EXPECT_FALSE(movie->attributes_held);
  EXPECT_TRUE(movie_db_lock_free());
}

TEST_F(SceneOpenEntry, OtherRequestsAndAbsentMoviesChangeNothing) {
  movie_record_add(3, "pending");
  EXPECT_EQ(scene_open(movie, 8), STATUS_DENIED) << "registering needs an entry";
  EXPECT_EQ(scene_open(movie, 0), STATUS_DENIED);
  EXPECT_EQ(scene_open(nullptr, 10), STATUS_FAILED);
  EXPECT_EQ(on_disk(3), "");
  EXPECT_TRUE(told_movies().empty());
  EXPECT_TRUE(movie->flags & kMovieContentsChanged) << "the change still waits to be written";
}

TEST_F(SceneOpenEntry, AProtectedMovieIsRefusedWithItsMessageAndNothingLocked) {
  char digest[kPasswordDigestBytes + 1];
  ASSERT_EQ(password_digest("Secret", digest), STATUS_OK);
  ASSERT_TRUE(movie_text_set(&movie->password, digest, uint32_t(std::strlen(digest))));
  movie_record_add(4, "pending");
  EXPECT_EQ(scene_open(movie, 10), kRefusedByRights);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextMoviePassword});
  EXPECT_EQ(on_disk(4), "");
  EXPECT_TRUE(told_movies().empty());
  EXPECT_TRUE(movie_db_lock_free());
  messages_clear();
}

}  // namespace
