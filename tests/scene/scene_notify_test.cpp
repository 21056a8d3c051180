// Scene notifications and change steps: the order in which watchers are told, watchers that
// unlink themselves or others during a walk, which messages mark the scene modified, commits
// with and without recorded steps, level names, group changes and the list of changed scenes.
#include "scene/scene_notify.h"

#include <cstdio>

#include "scene/change_history.h"
#include "scene/scene_change.h"
#include "scene/lock_registry.h"
#include "scene/station.h"
#include "tests/scene/movie_db_folder.h"
#include "scene/undo_journal.h"
#include "tests/scene/document_fixture.h"

namespace {

using Notifications = DocumentTest;

TEST_F(Notifications, EachWalkReversesTheOrder) {
  std::vector<std::string> log;
  LoggingWatcher a, b;
  a.attach(scene, "A", &log);
  b.attach(scene, "B", &log);
  // Attaching puts a watcher at the head, so the list starts as B, A. The modified walk calls B, A
  // and leaves A, B; object 5 then goes to A, B and leaves B, A, the order in which object 6 is
  // told.
  scene_notify_object(scene, 5);
  scene_notify_object(scene, 6);
  // The scene was not modified yet: the first change tells the modified slots first.
  EXPECT_EQ(log, (std::vector<std::string>{"B:modified 1", "A:modified 1", "A:object 5", "B:object 5",
                                           "B:object 6", "A:object 6"}));
}

// Carries the watcher to be unlinked, since the callback receives nothing but its own watcher
// pointer and the object.
struct Unlinker : LoggingWatcher {
  SceneWatcher* victim = nullptr;
};

TEST_F(Notifications, AWatcherMayUnlinkItselfOrTheNextOneDuringTheWalk) {
  std::vector<std::string> log;
  LoggingWatcher a, c;
  Unlinker b;
  a.attach(scene, "A", &log);
  b.attach(scene, "B", &log);
  c.attach(scene, "C", &log);
  scene_set_modified(scene, 1);  // a walk: the list order is now A, B, C
  log.clear();
  // B unlinks C (the next one) and then itself.
  b.victim = &c;
  b.object_changed = [](SceneWatcher* w, ObjectId) {
    auto* self = static_cast<Unlinker*>(w);
    self->note("object");
    list_unlink(self->victim);
    list_unlink(static_cast<SceneWatcher*>(self));
  };
  // C is unlinked before the walk gets to it and must not be called, although it was next when B
  // was entered. B's own removal must not lose A either, which the second notification checks.
  scene_notify_object(scene, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"A:object 1", "B:object"}));
  EXPECT_EQ(scene->watchers, &a);
  EXPECT_EQ(a.next, nullptr);
  log.clear();
  scene_notify_object(scene, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"A:object 2"}));
}

TEST_F(Notifications, WhichMessagesMarkTheSceneModified) {
  EXPECT_FALSE(scene->flags & kSceneModified) << "a new scene of default size is not modified";
  std::vector<std::string> log;
  LoggingWatcher a;
  a.attach(scene, "A", &log);
  scene_notify(scene, kNotifyRangeSelected, xsheet, 0, 0);
  // Selecting a range and changing a movie attribute reach the watchers but leave the scene
  // unmodified. The xsheet attribute below is the first message here that counts as an edit, and
  // the log shows "modified 1" arriving ahead of the message that caused it.
  scene_notify(scene, kNotifyMovieAttribute, nullptr, 'G', 1);
  EXPECT_FALSE(scene->flags & kSceneModified);
  scene_notify(scene, kNotifyXsheetAttribute, xsheet, 'A', 1);
  EXPECT_TRUE(scene->flags & kSceneModified);
  EXPECT_TRUE(scene->flags & kSceneChangeBegun);
  EXPECT_NE(scene->change_start[0].day, 0u);
  // The first change fills both start stamps with the same day.
  EXPECT_EQ(scene->change_start[1].day, scene->change_start[0].day);
  EXPECT_EQ(log, (std::vector<std::string>{"A:message 69", "A:message 0 G1", "A:modified 1",
                                           "A:message 2 A1"}));
}

TEST_F(Notifications, ModifiedStateIsToldOnlyWhenItChanges) {
  std::vector<std::string> log;
  LoggingWatcher a;
  a.attach(scene, "A", &log);
  scene_set_modified(scene, 1);
  scene_set_modified(scene, 1);
  scene_set_modified(scene, 0);
  scene_set_modified(scene, 0);
  // The state is already 0 and has been told. With this flag set by hand, the next call with 0 is
  // a change again and is reported as -1, once; the repeat after it is silent, so the call must
  // have used the flag up.
  scene->flags |= kSceneSecondModified;
  scene_set_modified(scene, 0);
  scene_set_modified(scene, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A:modified 1", "A:modified 0", "A:modified -1"}));
}

TEST_F(Notifications, CommitsCallTheStepSlotsAndRecordOnlyWhatWasRecorded) {
  std::vector<std::string> log;
  LoggingWatcher a;
  a.attach(scene, "A", &log);
  // Marks the scene beforehand, so that the one-time modified message does not mix with the commit
  // messages checked below.
  scene_set_modified(scene, 1);
  log.clear();
  scene_commit_undo_step(scene);
  EXPECT_EQ(log, (std::vector<std::string>{"A:committed"}));
  EXPECT_EQ(scene->history.steps_held, 0u);
  // A null answer means that nothing was waiting to be committed; after the edit below the same
  // call answers the scene.
  EXPECT_EQ(scene_commit_pending(scene), nullptr);
  // An edit is recorded and committed with a marker.
  fill(level(0)->column, {{4, 0x80001000u}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, level(0)->column, 2);
  ASSERT_EQ(column_run_extend(&cursor, 3), STATUS_OK);
  log.clear();
  EXPECT_EQ(scene_commit_pending(scene), scene);
  EXPECT_EQ(log, (std::vector<std::string>{"A:history", "A:committed"}));
  // Two steps are held: the extension of the run and the marker that closes the commit.
  EXPECT_EQ(scene->history.steps_held, 2u);
  // A commit also ends the column's change window and clears the scene's change flags, so that the
  // next edit starts its own.
  EXPECT_FALSE(level(0)->column->flags & kColumnWindowSet);
  EXPECT_FALSE(scene->flags & (kSceneLevelsChanged | kSceneColumnChanged));
}

TEST_F(Notifications, ACommitMarkerThatWouldBeTheThreeHundredFirstGoesIntoANewBlock) {
  ExposureColumn* column = level(0)->column;
  fill(column, {{1, 0x80001000u}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  // Each extension by one records one step, which fills the first block exactly: 300 steps, index
  // 300. The marker finds no room, opens a second block and leaves index 1 there, with 301 steps
  // held in all.
  for (int i = 0; i < kStepsPerBlock; ++i) column_run_extend(&cursor, 1);
  EXPECT_EQ(scene->history.index, uint32_t(kStepsPerBlock));
  scene_commit_undo_step(scene);
  EXPECT_EQ(scene->history.index, 1u);
  EXPECT_NE(scene->history.first, scene->history.last);
  EXPECT_EQ(scene->history.steps_held, uint64_t(kStepsPerBlock) + 1);
}

TEST_F(Notifications, LevelNamesCommitOnlyWhenTheyChange) {
  std::vector<std::string> log;
  LoggingWatcher a;
  a.attach(scene, "A", &log);
  scene_set_modified(scene, 1);
  log.clear();
  ColumnEntry* l = level(0);
  int changes = 0;
  LevelWatcher* lw = level_watcher_new(l);
  // The counter's address travels in the watcher's spare word, because the callback cannot capture
  // a local variable.
  lw->words[0] = reinterpret_cast<uintptr_t>(&changes);
  lw->change = [](LevelWatcher* w) { ++*reinterpret_cast<int*>(w->words[0]); };
  XsheetWatcher xw{};
  std::vector<uint32_t> told;
  xsheet_watcher_add(&xw, xsheet);
  xw.flags = 4;
  xw.words[0] = 0;
  static std::vector<uint32_t>* g_told = nullptr;
  g_told = &told;
  xw.change = [](XsheetWatcher*, ColumnEntry*, const uint32_t*) { g_told->push_back(4); };
  // A new level has no name, and null and the empty text both count as "no name", so neither call
  // is a change and nothing is committed.
  level_set_name(l, nullptr);
  level_set_name(l, "");
  EXPECT_TRUE(log.empty());
  level_set_name(l, "walk");
  EXPECT_STREQ(l->name, "walk");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(told.size(), 1u);
  EXPECT_FALSE(l->flags & kLevelNameChanged);
  log.clear();
  level_set_name(l, "walk");
  EXPECT_TRUE(log.empty()) << "renaming to the present name commits nothing";
  // Taking the name away is a change and is told, and it leaves an empty text rather than a null
  // pointer.
  level_set_name(l, "");
  EXPECT_STREQ(l->name, "");
  EXPECT_EQ(changes, 2);
  list_unlink(&xw);
}

TEST_F(Notifications, GroupChangesReachWatchersInterestedInThem) {
  XsheetWatcher in{}, out{}, deaf{};
  static int g_calls[3];
  g_calls[0] = g_calls[1] = g_calls[2] = 0;
  for (XsheetWatcher* w : {&in, &out, &deaf}) xsheet_watcher_add(w, xsheet);
  // Being told takes both the flag and a matching group bit. The first watcher has both; the
  // second has the flag but asks for bit 0 of word 1; the third asks for the right bit, 3 of word
  // 0, but lacks the flag.
  in.flags = out.flags = kXsheetWatchGroups;
  in.group_interest[0] = 1u << 3;
  out.group_interest[1] = 1u;
  deaf.group_interest[0] = 1u << 3;
  in.change = [](XsheetWatcher*, ColumnEntry* l, const uint32_t* set) {
    g_calls[0] += l == nullptr && set && set[0] == (1u << 3);
  };
  out.change = [](XsheetWatcher*, ColumnEntry*, const uint32_t*) { ++g_calls[1]; };
  deaf.change = [](XsheetWatcher*, ColumnEntry*, const uint32_t*) { ++g_calls[2]; };
  // With no group pending the call tells nobody, not even the watcher that has flag and interest.
  xsheet_notify_group_changes(xsheet);
  EXPECT_EQ(g_calls[0] + g_calls[1] + g_calls[2], 0);
  xsheet->pending_groups[0] = 1u << 3;
  xsheet_notify_group_changes(xsheet);
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 0);
  EXPECT_EQ(g_calls[2], 0);
  // The pending bits are used up by the call, so a second one would not report the same change
  // again.
  EXPECT_EQ(xsheet->pending_groups[0], 0u);
  for (XsheetWatcher* w : {&in, &out, &deaf}) list_unlink(w);
}

TEST_F(Notifications, ObjectsContainersAndSelection) {
  ObjectId chars = make("chars", 'D');
  ObjectId walk = make("chars/walk", 'P');
  ASSERT_NE(walk, 0u);
  std::vector<std::string> log;
  LoggingWatcher a;
  a.attach(scene, "A", &log);
  scene_set_modified(scene, 1);
  log.clear();
  // The object is told first, then the contents of the container it lies in. For object 0 the
  // object message is left out and just "contents 0" is sent.
  scene_notify_object_and_container(scene, walk);
  scene_notify_object_and_container(scene, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"A:object " + std::to_string(walk),
                                           "A:contents " + std::to_string(chars), "A:contents 0"}));
  uint32_t swap = 0;
  // Gives the journal an entry before the selection; afterwards the picture is the marked key and
  // the journal's first entry is 0.
  undo_record(scene, walk, 0, 0, 0, 0, 0, 1, 4, 0xFFFFFFFFu, -1, &swap);
  scene_select_object(scene, walk);
  EXPECT_EQ(scene->undo.marked_key, walk);
  EXPECT_EQ(scene->undo.first, 0u);
  scene_notify_replaced(scene, walk, chars);
  EXPECT_EQ(log.back(), "A:replaced " + std::to_string(walk) + " " + std::to_string(chars));
}

// The registry file's entry count (its head: stamp, count).
uint32_t registry_entries() {
  FILE* file = std::fopen((movie_db_folder() + "var/admin/breg").c_str(), "rb");
  // A missing or short file answers 0xFFFFFFFF, which keeps "nothing published" apart from a
  // published registry with 0 entries.
  if (!file) return 0xFFFFFFFFu;
  uint8_t head[8] = {};
  const size_t got = std::fread(head, 1, 8, file);
  std::fclose(file);
  // The count lies in bytes 4 to 7 with the highest byte first: 0, 0, 0, 1 reads as 1.
  return got == 8 ? uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7]
                  : 0xFFFFFFFFu;
}

TEST_F(Notifications, OnlyScenesOfAMovieEnterTheListOfChangedScenes) {
  movie_db_folder();
  station_user_set(3, "three");
  lock_registry_start(true);
  scene_begin_change(scene);
  EXPECT_EQ(changed_scenes_first(), nullptr) << "a scene outside any movie";
  EXPECT_EQ(registry_entries(), 0xFFFFFFFFu) << "nothing published";
  // The link to an entry is what lets the scene into the list: the same call without one, above,
  // listed and published nothing.
  SceneEntry* entry = scene_entry_new();
  scene->entry = entry;
  entry->scene = scene;
  entry->key = 0x100;
  entry->scene_id = 7;
  // Set by hand to show that beginning a change takes the warned mark away again.
  scene->flags |= kSceneWarned;
  scene_begin_change(scene);
  EXPECT_EQ(changed_scenes_first(), scene);
  EXPECT_FALSE(scene->flags & kSceneWarned);
  EXPECT_EQ(registry_entries(), 1u) << "the scene is published";
  scene_begin_change(scene);
  EXPECT_EQ(changed_scenes_first(), scene) << "entered once";
  scene_free_contents(scene);
  EXPECT_EQ(changed_scenes_first(), nullptr);
  // Freeing the contents takes the scene off the list in memory; after this update the file shows
  // it too, with a count of 0 rather than no file.
  lock_registry_update();
  EXPECT_EQ(registry_entries(), 0u) << "withdrawn once freed";
  // Registry and user number belong to the whole process, so both are put back for the tests that
  // follow.
  lock_registry_start(false);
  station_user_set(0, nullptr);
  scene_entry_free(entry);
}

}  // namespace
