// The scene life cycle: reference counts, destroy notifications (also one that releases the
// scene again), freeing levels that share an exposure column, and what a destroyed scene leaves
// behind (nothing: no clipboard holder, no swap files).
#include "scene/scene_life.h"

#include <algorithm>

#include "scene/picture_swap.h"
#include "scene/temp_file_numbers.h"
#include "scene/undo_journal.h"
#include "tests/scene/document_fixture.h"
#include "tests/scene/temp_folder.h"

namespace {

using SceneLife = DocumentTest;

// The fixture's scene already carries one reference, so two retains make 3 and the watcher may
// hear nothing until the third release.
TEST_F(SceneLife, TheLastReleaseDestroysOnce) {
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  scene_retain(scene);
  scene_retain(scene);
  ASSERT_EQ(scene->reference_count, 3u);
  scene_release(scene);
  scene_release(scene);
  EXPECT_TRUE(log.empty());
  scene_release(scene);
  EXPECT_EQ(log, (std::vector<std::string>{"W:destroy"}));
  // Destruction takes the watcher off the scene's list, so this object on the stack keeps no link
  // into a scene that is gone.
  EXPECT_EQ(w.back_link, nullptr);
  scene = nullptr;
}

// Derives from the watcher so that the callback can cast back to its own data. The scene pointer
// is borrowed: no reference is taken for it, so the release in the callback comes on top of the
// one that began the destruction.
struct Releaser : SceneWatcher {
  SceneRecord* scene;
  int destroyed = 0;
};

TEST_F(SceneLife, AWatcherThatReleasesAgainStartsNoSecondDestruction) {
  Releaser r{};
  scene_watcher_add(&r, scene);
  r.scene = scene;
  r.destroy = [](SceneWatcher* w) {
    auto* self = static_cast<Releaser*>(w);
    ++self->destroyed;
    EXPECT_NE(self->scene->xsheets, nullptr) << "the scene is still whole while it is told";
    scene_release(self->scene);
  };
  scene_release(scene);
  EXPECT_EQ(r.destroyed, 1);
  scene = nullptr;
}

TEST_F(SceneLife, LevelsSharingAColumn) {
  std::vector<std::string> log;
  LoggingWatcher w;
  w.attach(scene, "W", &log);
  ColumnEntry* owner = level(0);
  ExposureColumn* shared = owner->column;
  ColumnEntry* sharer = xsheet_add_levels(xsheet, owner, nullptr, nullptr, shared, 0, 1, 0);
  ASSERT_NE(sharer, nullptr);
  EXPECT_EQ(shared->reference_count, 2u);
  log.clear();
  level_free(sharer);
  EXPECT_EQ(shared->reference_count, 1u);
  for (const std::string& line : log) EXPECT_NE(line, "W:message 100");
  level_free(owner);
  // The log runs on from before the first free, so this count covers both: the sharer's end drops
  // the column from 2 references to 1 in silence, and message 100 comes with the last one.
  EXPECT_EQ(std::count(log.begin(), log.end(), "W:message 100"), 1);
  EXPECT_EQ(log.back(), "W:history") << "the history, which refers to columns, is cleared";
  // Compares addresses without reading through the old pointer, because the shared column went
  // with its last level.
  for (ExposureColumn* c = scene->columns; c; c = c->next) EXPECT_NE(c, shared);
}

TEST_F(SceneLife, LevelWatchersAndXsheetWatchersHearOfAFreedLevel) {
  // Static, as the callbacks are plain function pointers whose lambdas can capture nothing; the
  // reset below lets the test run again in the same process.
  static int g_destroyed = 0;
  static int g_level_changes = 0;
  g_destroyed = g_level_changes = 0;
  LevelWatcher* lw = level_watcher_new(level(2));
  lw->destroy = [](LevelWatcher*) { ++g_destroyed; };
  XsheetWatcher xw{};
  xsheet_watcher_add(&xw, xsheet);
  xw.flags = kXsheetWatchLevels;
  xw.change = [](XsheetWatcher*, ColumnEntry* l, const uint32_t* g) {
    g_level_changes += l == nullptr && g == nullptr;
  };
  level_free(level(2));
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(g_level_changes, 1);
  list_unlink(&xw);
}

TEST_F(SceneLife, DestroyedSceneLeavesNoClipboardHolderAndNoSwapFiles) {
  test_temp_folder();
  fill(level(0)->column, {{3, 0x80001000u}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, level(0)->column, 0);
  clipboard_fill(scene, &cursor, 3);
  ASSERT_EQ(clipboard_owner(), scene);
  ObjectId picture = make("pic", 'P');
  ObjectSlot* slot = object_slot_find(scene, picture);
  slot->swap[kSwapFileNumber] = temp_file_id_alloc();
  uint32_t swap = 0;
  void* data = undo_record(scene, picture, 0, 0, 0, 0, 0, 1, 5000, 0xFFFFFFFFu, 10, &swap);
  ASSERT_NE(swap, 0u);
  ASSERT_EQ(undo_swap_write(data, swap), STATUS_OK);
  // One file came with the number stored in the picture's slot, the other with the undo record;
  // destroying the scene has to remove both.
  EXPECT_EQ(test_temp_files().size(), 2u);
  scene_destroy(scene);
  scene = nullptr;
  EXPECT_EQ(clipboard_owner(), nullptr);
  EXPECT_TRUE(test_temp_files().empty());
}

}  // namespace
