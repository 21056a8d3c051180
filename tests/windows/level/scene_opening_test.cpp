// Registered scenes of a movie: registering and loading them back, renames with their name
// clashes, duplicates, x-sheet edits, free scene names that are never taken, the change check
// of a movie with a password (also without a dialog; never for the thumbnail a save records),
// the backup and temporary-save notices on a movie database in a
// temporary folder, and x-sheet windows opened by name or position.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "foundation/data_tree.h"
#include "foundation/path_buffer.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_password.h"
#include "scene/movie_watchers.h"
#include "scene/scene_files.h"
#include "scene/scene_notify.h"
#include "foundation/locked_file.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_thumbnail.h"

namespace {

std::vector<std::string> xsheet_names(const SceneRecord* scene) {
  std::vector<std::string> names;
  for (const XsheetRecord* x = scene->xsheets; x; x = x->next) names.push_back(x->name ? x->name : "");
  return names;
}

std::vector<std::string> catalogue_xsheets(const SceneEntry* entry) {
  std::vector<std::string> names;
  const char* c = entry->catalogue + std::strlen(entry->catalogue) + 1;
  for (; *c; c += std::strlen(c) + 1) names.push_back(c);
  return names;
}

class SceneOpening : public SceneDialogFixture {
 protected:
  void TearDown() override {
    if (dialog_) {
      scene_row_blocks_free(dialog_);
      std::free(dialog_);
    }
    SceneDialogFixture::TearDown();
  }
  // A dialog record showing the movie, as the scene list keeps it between openings.
  SceneListDialog* dialog() {
    if (!dialog_) {
      dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
      dialog_->scene_picker = &picker_;
      picker_.dialog = dialog_;
      picker_.movie = movie;
    }
    dialog_->movie = movie;
    dialog_->movie_id = movie->id;
    return dialog_;
  }
  // Drops the movie's scenes from memory and reads them again from the database.
  void reread() {
    shown_xsheets_release();
    movie_entries_free(movie);
    movie->flags &= ~kMovieScenesInMemory;
    movie_load(movie, 0);
  }
  SceneListDialog* dialog_ = nullptr;
  ScenePicker picker_{};
};

TEST_F(SceneOpening, RegisteredSceneLoadsBackWithItsXsheets) {
  SceneEntry* entry = scene_register("opening", {"one", "two", "three"});
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry->scene_id, 0u);
  EXPECT_EQ(catalogue_xsheets(entry), (std::vector<std::string>{"one", "two", "three"}));
  const uint32_t id = entry->scene_id;
  reread();
  entry = movie_scene_entry_find(movie, entry_key(), id);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->scene, nullptr);
  SceneRecord* scene = scene_load_registered(entry, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  EXPECT_STREQ(scene->name, "opening");
  EXPECT_EQ(xsheet_names(scene), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(scene->scene_number, id);
  EXPECT_EQ(scene->flags & kSceneFromBackup, 0u);
  scene_release(scene);
  EXPECT_TRUE(seen_messages().empty());
}

TEST_F(SceneOpening, RenameRefusesAnotherScenesNameInAnyCaseAndTakesItsOwnInNewCase) {
  SceneEntry* a = scene_register("Alpha");
  ASSERT_NE(scene_register("Beta"), nullptr);
  SceneListDialog* d = dialog();
  EXPECT_EQ(scene_entry_edit(a, movie, "BETA", 0, kEditRenameScene, d), STATUS_EXISTS);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextSceneRenameExist});
  EXPECT_TRUE(movie_db_lock_free());
  EXPECT_EQ(scene_entry_edit(a, movie, "ALPHA", 0, kEditRenameScene, d), STATUS_OK);
  EXPECT_TRUE(movie_db_lock_free());
  const uint32_t id = a->scene_id;
  EXPECT_EQ(d->current_scene_id, id);
  reread();
  SceneEntry* renamed = movie_scene_entry_find(movie, entry_key(), id);
  ASSERT_NE(renamed, nullptr);
  EXPECT_STREQ(renamed->catalogue, "ALPHA");
  EXPECT_EQ(scene_entry_edit(renamed, movie, "Gamma", 0, kEditRenameScene, d), STATUS_OK);
  reread();
  EXPECT_NE(scene_entry_find_by_name(movie, "Gamma"), nullptr);
  EXPECT_EQ(scene_entry_find_by_name(movie, "ALPHA"), nullptr);
}

TEST_F(SceneOpening, DuplicateGetsANewIdAndTheDotMarkMovesOn) {
  SceneEntry* source = scene_register("source", {"a", "b"});
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->flags & kEntryNoMark, 0u);
  EXPECT_EQ(scene_entry_edit(source, movie, "copy", 0, kEditDuplicate, nullptr), STATUS_OK);
  SceneEntry* copy = scene_entry_find_by_name(movie, "copy");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->scene_id, source->scene_id);
  EXPECT_NE(copy->scene_id, 0u);
  EXPECT_EQ(catalogue_xsheets(copy), (std::vector<std::string>{"a", "b"}));
  // The marker follows scene creation: the new scene shows it, the source gives it up.
  EXPECT_EQ(copy->flags & kEntryNoMark, 0u);
  EXPECT_NE(scene_entry_find_by_name(movie, "source")->flags & kEntryNoMark, 0u);
  // A used name and an empty one are refused and leave the movie as it was.
  EXPECT_EQ(scene_entry_edit(source, movie, "COPY", 0, kEditDuplicate, nullptr), STATUS_EXISTS);
  EXPECT_EQ(scene_entry_edit(source, movie, "", 0, kEditDuplicate, nullptr), STATUS_DENIED);
  EXPECT_EQ(seen_ids(), (std::vector<uint32_t>{kTextSceneNameExist, kTextSceneNoName}));
  int count = 0;
  for (SceneEntry* e = movie->scenes; e; e = e->next) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(movie_db_lock_free());
}

TEST_F(SceneOpening, XsheetEditsKeepTheCatalogueAndRefuseClashes) {
  SceneEntry* e = scene_register("sheets", {"a", "b"});
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t operation;
    const char* name;
    int64_t index;
    Status status;
    std::vector<std::string> after;
  } cases[] = {
      {kEditNewXsheet, "c", 9, STATUS_OK, {"a", "b", "c"}},          // past the end: last
      {kEditNewXsheet, "first", 0, STATUS_OK, {"first", "a", "b", "c"}},
      {kEditNewXsheet, "A", 1, STATUS_DENIED, {"first", "a", "b", "c"}},  // name in use
      {kEditRenameXsheet, "B2", 2, STATUS_OK, {"first", "a", "B2", "c"}},
      {kEditRenameXsheet, "c", 2, STATUS_DENIED, {"first", "a", "B2", "c"}},
      {kEditRenameXsheet, "b2", 2, STATUS_OK, {"first", "a", "b2", "c"}},  // own name, new case
      {kEditCopyXsheet, "a copy", 1, STATUS_OK, {"first", "a", "a copy", "b2", "c"}},
      {kEditDeleteXsheet, nullptr, 0, STATUS_OK, {"a", "a copy", "b2", "c"}},
      {kEditDeleteXsheet, nullptr, 7, STATUS_FAILED, {"a", "a copy", "b2", "c"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scene_entry_edit(e, movie, c.name, c.index, c.operation, nullptr), c.status)
        << c.operation << " " << (c.name ? c.name : "-");
    e = movie_scene_entry_find(movie, e->key, e->scene_id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(catalogue_xsheets(e), c.after) << c.operation << " " << (c.name ? c.name : "-");
  }
  EXPECT_EQ(seen_ids(), (std::vector<uint32_t>{kTextXsheetNameExist, kTextXsheetRenameExist}));
  const uint32_t id = e->scene_id;
  reread();
  e = movie_scene_entry_find(movie, entry_key(), id);
  SceneRecord* scene = scene_load_registered(e, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(xsheet_names(scene), (std::vector<std::string>{"a", "a copy", "b2", "c"}));
  scene_release(scene);
  EXPECT_TRUE(movie_db_lock_free());
}

TEST_F(SceneOpening, FreeNamesAreNeverTaken) {
  struct Case {
    std::vector<std::string> taken;
    const char* name;
    const char* expected;
  } cases[] = {
      {{}, "shot", "shot"},
      {{"shot"}, "shot", "shot_1"},
      {{"shot", "shot_1", "shot_2"}, "shot", "shot_3"},
      {{"shot", "shot_1", "shot_2", "shot_3", "shot_4", "shot_5", "shot_6", "shot_7", "shot_8",
        "shot_9"},
       "shot", "shot_10"},
      {{"SHOT", "Shot_1"}, "shot", "shot_2"},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    movie_entries_free(movie);
    for (const std::string& t : c.taken) listed_entry(movie, t.c_str(), ++id);
    SceneRecord* scene = scene_record_new();
    scene_retain(scene);
    name_buffer_set(&scene->name, c.name);
    Status status = STATUS_FAILED;
    EXPECT_EQ(scene_name_unique(scene, movie, 1, &status), nullptr);
    EXPECT_EQ(status, STATUS_OK);
    EXPECT_STREQ(scene->name, c.expected) << c.taken.size();
    EXPECT_EQ(scene_entry_find_by_name(movie, scene->name) != nullptr,
              std::strcmp(c.name, c.expected) == 0 && !c.taken.empty());
    // Without rename the entry of the same name is answered.
    name_buffer_set(&scene->name, c.name);
    EXPECT_EQ(scene_name_unique(scene, movie, 0), scene_entry_find_by_name(movie, c.name));
    scene_release(scene);
  }
  movie_entries_free(movie);
}

TEST_F(SceneOpening, PasswordRefusesChangesUnlessTheMoviesDialogHoldsIt) {
  char digest[kPasswordDigestBytes + 1];
  ASSERT_EQ(password_digest("Secret", digest), STATUS_OK);
  ASSERT_TRUE(movie_text_set(&movie->password, digest, uint32_t(std::strlen(digest))));
  SceneListDialog* d = dialog();
  WindowRecord movies_window{};
  MoviesDialogLink link{};
  link.window = &movies_window;
  struct Case {
    const char* what;
    SceneListDialog* dialog;
    MoviesDialogLink* link;
    bool open;
    const char* typed;
    Status status;
    std::vector<uint32_t> seen;
  } cases[] = {
      {"no dialog", nullptr, nullptr, false, "", STATUS_NONE, {kTextMoviePassword}},
      {"no link", d, nullptr, false, "", kRefusedByRights, {}},
      {"closed", d, &link, false, "Secret", STATUS_NONE, {kTextMoviePassword}},
      {"open, wrong case", d, &link, true, "secret", STATUS_DAMAGED, {kTextMoviePassword}},
      {"open, right", d, &link, true, "Secret", STATUS_OK, {}},
  };
  for (const Case& c : cases) {
    messages_clear();
    link.password_messages = nullptr;
    d->movies_dialog = c.link;
    movies_window.flags = c.open ? WINDOW_OPEN : 0;
    std::snprintf(link.password, sizeof link.password, "%s", c.typed);
    EXPECT_EQ(movie_change_check(c.dialog, movie, 0), c.status) << c.what;
    EXPECT_EQ(seen_ids(), c.seen) << c.what;
  }
  // A registration without a dialog is refused like any edit and leaves nothing locked.
  messages_clear();
  XsheetRecord* x = xsheet_new(nullptr, "x", nullptr, 1);
  x->scene->movie = movie;
  x->scene->movie_number = movie->id;
  SceneEntry entry;
  entry.block = nullptr;
  scene_entry_init(&entry);
  entry.key = movie->id;
  entry.scene = x->scene;
  EXPECT_EQ(scene_entry_edit(&entry, movie, nullptr, 1, kEditRegister, nullptr), kRefusedByRights);
  EXPECT_EQ(movie->scenes, nullptr);
  EXPECT_TRUE(movie_db_lock_free());
  // With the Movies dialog open on the right password the edit goes through.
  d->movies_dialog = &link;
  movies_window.flags = WINDOW_OPEN;
  std::snprintf(link.password, sizeof link.password, "Secret");
  x = xsheet_new(nullptr, "x", nullptr, 1);
  x->scene->movie = movie;
  x->scene->movie_number = movie->id;
  name_buffer_set(&x->scene->name, "protected");
  scene_entry_init(&entry);
  entry.key = movie->id;
  entry.scene = x->scene;
  EXPECT_EQ(scene_entry_edit(&entry, movie, nullptr, 1, kEditRegister, d), STATUS_OK);
  EXPECT_NE(scene_entry_find_by_name(movie, "protected"), nullptr);
}

// Saving a scene of a movie with a password, as the level window's and the x-sheet window's
// saves do (the scene written, then the movie's contents cache with the new thumbnail), says
// nothing of the password, whether the Movies dialog is closed, or open on the right password.
TEST_F(SceneOpening, SavesInAMovieWithAPasswordAreNotToldOfIt) {
  SceneEntry* e = scene_register("kept", {"k1"});
  ASSERT_NE(e, nullptr);
  char digest[kPasswordDigestBytes + 1];
  ASSERT_EQ(password_digest("Secret", digest), STATUS_OK);
  ASSERT_TRUE(movie_text_set(&movie->password, digest, uint32_t(std::strlen(digest))));
  SceneListDialog* d = dialog();
  WindowRecord movies_window{};
  MoviesDialogLink link{};
  link.window = &movies_window;
  d->movies_dialog = &link;
  SceneRecord* scene = scene_load_registered(e, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  scene_attach_view(scene, e, movie, 0);
  for (const bool open : {false, true}) {
    messages_clear();
    movies_window.flags = open ? WINDOW_OPEN : 0;
    std::snprintf(link.password, sizeof link.password, "%s", open ? "Secret" : "");
    // The level window's save: the scene, then the list with the thumbnail that changed.
    scene_set_modified(scene, 1);
    ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
    movie->flags |= kMovieContentsChanged;
    scene_saved_list_refresh(scene);
    EXPECT_EQ(movie->flags & kMovieContentsChanged, 0u) << open << ": the contents cache is written";
    // The x-sheet window's save through the scene picker, into the scene's own entry.
    movie->flags |= kMovieContentsChanged;
    scene_store_into_movie(&picker_, scene, e);
    EXPECT_EQ(movie->flags & kMovieContentsChanged, 0u) << open;
    EXPECT_EQ(seen_ids(), std::vector<uint32_t>{}) << (open ? "Movies dialog open" : "closed");
    EXPECT_TRUE(movie_db_lock_free());
  }
  scene_release(scene);
}

// The scene's file in the movie folder (mode 0 current, 3 previous, 7 temporary save).
std::string version_path(MovieRecord* movie, const SceneEntry* e, int32_t mode) {
  char path[kMoviePathSize];
  EXPECT_EQ(object_file_path(path, movie->directory, e->key, e->scene_id, mode), STATUS_OK);
  return path;
}

void damage(const std::string& path) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "damaged scene file";
}

TEST_F(SceneOpening, BackupNoticesTellWhichVersionWasUsed) {
  SceneEntry* e = scene_register("backed", {"one"});
  ASSERT_NE(e, nullptr);
  // A second save keeps the first as the previous version.
  ASSERT_EQ(scene_entry_edit(e, movie, "two", 0, kEditNewXsheet, nullptr), STATUS_OK);
  e = scene_entry_find_by_name(movie, "backed");
  const uint32_t id = e->scene_id;
  reread();
  e = movie_scene_entry_find(movie, entry_key(), id);
  damage(version_path(movie, e, 0));
  SceneListDialog* d = dialog();
  xsheet_rows_build(&d->xsheet_rows, e, &d->current_movie_key, &d->current_scene_id,
                    &d->xsheet_row_blocks);
  scene_open_xsheet_window(movie, e, 0, nullptr, d, nullptr);
  ASSERT_EQ(shown_xsheets().size(), 1u);
  EXPECT_EQ(shown_xsheets()[0].name, "one");
  EXPECT_EQ(shown_xsheets()[0].picker, &picker_);
  ASSERT_EQ(seen_messages().size(), 1u);
  EXPECT_EQ(seen_messages()[0].text_id, kTextUsingBackup);
  EXPECT_NE(seen_messages()[0].text.find("backed"), std::string::npos) << seen_messages()[0].text;
  EXPECT_EQ(e->scene->flags & kSceneFromBackup, 0u);
  // Every version damaged: the load fails and says so.
  reread();
  messages_clear();
  e = movie_scene_entry_find(movie, entry_key(), id);
  damage(version_path(movie, e, 3));
  EXPECT_EQ(scene_load_registered(e, movie, kLoadNormal), nullptr);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextCantLoadScene});
  messages_clear();
  EXPECT_EQ(scene_load_registered(e, movie, kLoadNormal | 0x4), nullptr);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextCantLoadBackup});
}

TEST_F(SceneOpening, TemporarySaveIsOfferedFirstAndEachAnswerDoesItsPart) {
  SceneEntry* e = scene_register("tempo", {"one", "two"});
  ASSERT_NE(e, nullptr);
  const uint32_t id = e->scene_id;
  // The temporary save has a third x-sheet the original lacks.
  SceneRecord* scene = scene_load_registered(e, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  scene_attach_view(scene, e, movie, 0);
  XsheetRecord* last = scene->xsheets->next;
  ASSERT_NE(xsheet_new(scene, "three", last, 1), nullptr);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, kSceneWriteCopy), STATUS_OK);
  scene_release(scene);
  struct Case {
    int32_t answer;
    int64_t index;
    const char* name;
    std::vector<std::string> shown;
  } cases[] = {
      {1, 2, nullptr, {"three"}},  // temporary: its third x-sheet
      {2, 1, nullptr, {"two"}},    // original
      {3, 0, nullptr, {}},         // cancel
      {0, 0, nullptr, {}},         // closed
      {1, -1, "THREE", {"three"}},  // by name
      {2, -1, "three", {}},         // by name, not in the original
  };
  for (const Case& c : cases) {
    reread();
    messages_clear();
    e = movie_scene_entry_find(movie, entry_key(), id);
    SceneListDialog* d = dialog();
    xsheet_rows_build(&d->xsheet_rows, e, &d->current_movie_key, &d->current_scene_id,
                      &d->xsheet_row_blocks);
    scene_open_xsheet_window(movie, e, c.index, c.name, d, nullptr);
    EXPECT_TRUE(shown_xsheets().empty());
    MessageRequest* q = open_question(kTextTemporarySaveFound);
    ASSERT_NE(q, nullptr) << c.answer;
    EXPECT_NE(seen_messages()[0].text.find("tempo"), std::string::npos) << seen_messages()[0].text;
    EXPECT_EQ(q->button_ids, kTemporarySaveButtons);
    answer_question(q, c.answer);
    std::vector<std::string> shown;
    for (const ShownXsheet& s : shown_xsheets()) shown.push_back(s.name);
    EXPECT_EQ(shown, c.shown) << c.answer << " " << c.index;
    if (c.name && c.shown.empty() && (c.answer == 1 || c.answer == 2)) {
      EXPECT_EQ(seen_ids(), (std::vector<uint32_t>{kTextTemporarySaveFound, kTextNoExposureSheet}));
    }
  }
  // Without a temporary save the window opens at once.
  reread();
  messages_clear();
  e = movie_scene_entry_find(movie, entry_key(), id);
  unlink(version_path(movie, e, 7).c_str());
  scene_open_xsheet_window(movie, e, -1, "two", dialog(), nullptr);
  EXPECT_TRUE(seen_messages().empty());
  ASSERT_EQ(shown_xsheets().size(), 1u);
  EXPECT_EQ(shown_xsheets()[0].name, "two");
}

TEST_F(SceneOpening, StoringAWindowsSceneWritesItsEntryOrRegistersItAsNew) {
  SceneEntry* e = scene_register("stored", {"s1"});
  ASSERT_NE(e, nullptr);
  const uint32_t id = e->scene_id;
  SceneRecord* scene = scene_load_registered(e, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  scene_attach_view(scene, e, movie, 0);
  ASSERT_NE(xsheet_new(scene, "s2", scene->xsheets, 1), nullptr);
  SceneListDialog* d = dialog();
  // Its own entry: written in place.
  scene_store_into_movie(&picker_, scene, e);
  EXPECT_TRUE(seen_messages().empty());
  scene_release(scene);
  reread();
  e = movie_scene_entry_find(movie, entry_key(), id);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(catalogue_xsheets(e), (std::vector<std::string>{"s1", "s2"}));
  // Another target (a new scene of the movie): registered under a new id.
  XsheetRecord* x = xsheet_new(nullptr, "n1", nullptr, 1);
  name_buffer_set(&x->scene->name, "newcomer");
  x->scene->movie = movie;
  SceneEntry target;
  target.block = nullptr;
  scene_entry_init(&target);
  target.key = movie->id;
  scene_store_into_movie(&picker_, x->scene, &target);
  scene_release(x->scene);
  SceneEntry* added = scene_entry_find_by_name(movie, "newcomer");
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added->scene_id, id);
  EXPECT_EQ(d->current_scene_id, added->scene_id);
}

}  // namespace
