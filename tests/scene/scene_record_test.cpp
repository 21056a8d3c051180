/*
 * Checks the bare records below a scene: their starting values, the blocks they are handed out
 * from, the catalogue text of a scene entry, and how watchers and level settings behave. The scene
 * comes from the fixture, while levels, xsheets and scene entries are made and freed by the tests
 * themselves. A test that hangs such records into the scene has to unhook them before it frees
 * them. The default xsheet name is shared by the whole process and is set back at the end.
 */
#include "scene/scene_record.h"

#include "tests/scene/scene_fixture.h"

namespace {
using SceneRecords = SceneTest;

TEST_F(SceneRecords, InitialValues) {
  // A new record starts with no reference at all; the first retain makes it 1.
  EXPECT_EQ(scene->reference_count, 0u);
  EXPECT_EQ(scene->history.edit_frame, -1);
  EXPECT_EQ(scene->external.options[0], 255u);
  EXPECT_NE(scene->time_stamp.day, 0u);
  EXPECT_EQ(scene->self, scene);
  scene_retain(scene);
  EXPECT_EQ(scene->reference_count, 1u);
  ColumnEntry* level = column_entry_new();
  EXPECT_EQ(level->groups[0], 1u);
  const uint8_t settings[12] = {255, 255, 255, 255, 255, 255, 0, 0, 255, 255, 143, 255};
  EXPECT_EQ(std::memcmp(level->settings, settings, 12), 0);
  XsheetRecord* xsheet = xsheet_record_new();
  EXPECT_EQ(xsheet->minus_one_word, -1);
  ExposureColumn* column = new_column();
  // A new column already owns one block, which holds 0 entries, so code that walks it finds a
  // first block.
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{0}));
  EXPECT_EQ(column->first_block->flags, kBlockMayHoldEqual);
  SceneEntry* entry = scene_entry_new();
  EXPECT_EQ(entry->flags, 0x80000000u);
  EXPECT_EQ(entry->scene_date.second, 0xFFFFFFFFu);
  GammaRecord gamma;
  gamma_record_init(&gamma);
  const uint8_t curve[10] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0};
  EXPECT_EQ(std::memcmp(gamma.curves[3], curve, 10), 0);
  scene_entry_free(entry);
  xsheet_record_free(xsheet);
  column_entry_free(level);
}

TEST_F(SceneRecords, BlocksOfThirtyTwoLevels) {
  std::vector<ColumnEntry*> levels;
  // One level more than a block holds: indexes 0 to 31 fill the first block and index 32 opens the
  // second.
  for (int i = 0; i < 33; ++i) levels.push_back(column_entry_new());
  auto* first_block = static_cast<RecordBlock<ColumnEntry, kLevelsPerBlock>*>(levels[0]->block);
  EXPECT_EQ(levels[31]->block, first_block);
  EXPECT_NE(levels[32]->block, first_block);
  for (int i = 0; i < 32; ++i) column_entry_free(levels[i]);
  // The first block is gone; a new level comes from the remaining block.
  ColumnEntry* again = column_entry_new();
  EXPECT_EQ(again->block, levels[32]->block);
  column_entry_free(again);
  column_entry_free(levels[32]);
}

TEST_F(SceneRecords, LiveScenesAreFoundThroughTheBlocks) {
  int live = 0;
  for (SceneBlock* block = scene_blocks_first(); block; block = block->next) {
    // A block also contains records that are not in use; these have a null block pointer. The
    // single live one is the fixture's scene.
    for (SceneRecord& record : block->records) live += record.block != nullptr;
  }
  EXPECT_EQ(live, 1);
}

TEST_F(SceneRecords, CatalogueTextOfASceneEntry) {
  // Without a movie and an entry there is nothing to write to, and the update is refused.
  EXPECT_EQ(scene_entry_names_update(scene), STATUS_DENIED);
  MovieRecord movie = {};
  SceneEntry* entry = scene_entry_new();
  scene->movie = &movie;
  scene->entry = entry;
  char name[] = "S";
  char xsheet_name[] = "A";
  scene->name = name;
  XsheetRecord* named = xsheet_record_new();
  XsheetRecord* unnamed = xsheet_record_new();
  named->name = xsheet_name;
  // Linking at the head reverses the order: the unnamed xsheet goes in first and so comes second
  // in the text, where it appears as "?".
  list_link_head(&scene->xsheets, unnamed);
  list_link_head(&scene->xsheets, named);
  ASSERT_EQ(scene_entry_names_update(scene), STATUS_OK);
  // Each name ends with a zero byte and one more closes the list: 2 for "S", 2 for "A", 2 for "?"
  // and 1 make 7.
  EXPECT_EQ(std::memcmp(entry->catalogue, "S\0A\0?\0", 7), 0);
  EXPECT_EQ(text_list_size(entry->catalogue), 7u);
  EXPECT_TRUE(movie.flags & kMovieContentsChanged);
  // Cleared so that the next update can show that an unchanged text does not mark the movie again.
  movie.flags = 0;
  ASSERT_EQ(scene_entry_names_update(scene), STATUS_OK);
  EXPECT_EQ(movie.flags, 0u);
  // Flag 0x100 rewrites without comparing and without marking the movie.
  scene->flags |= kSceneEntryMovedOff;
  ASSERT_EQ(scene_entry_names_update(scene), STATUS_OK);
  EXPECT_EQ(movie.flags, 0u);
  // After a trapped fault every entry of the database is written again.
  scene->flags = kSceneChangeBegun;
  scene->movie_number = 5;
  scene_entries_refresh();
  EXPECT_EQ(scene->movie_number, 0u);
  EXPECT_FALSE(scene->flags & kSceneChangeBegun);
  // The name and the movie live on this function's stack and the xsheets and the entry are freed
  // below, so the scene must let go of all of them first.
  scene->name = nullptr;
  scene->xsheets = nullptr;
  scene->movie = nullptr;
  scene->entry = nullptr;
  xsheet_record_free(named);
  xsheet_record_free(unnamed);
  scene_entry_free(entry);
}

TEST_F(SceneRecords, TextListSize) {
  // "ab" takes 3 bytes with its zero, "c" takes 2, and the closing zero, here the literal's own,
  // makes 6. An empty list is just that closing zero; null counts as 0.
  EXPECT_EQ(text_list_size("ab\0c\0"), 6u);
  EXPECT_EQ(text_list_size(""), 1u);
  EXPECT_EQ(text_list_size(nullptr), 0u);
}

TEST_F(SceneRecords, AWatcherRemovingItselfIsNotCalledAgain) {
  static std::vector<int> calls;
  calls.clear();
  XsheetRecord* xsheet = xsheet_record_new();
  XsheetWatcher watchers[3];
  for (int i = 0; i < 3; ++i) {
    xsheet_watcher_add(&watchers[i], xsheet);
    watchers[i].flags = kXsheetWatchLevels;
    watchers[i].words[0] = uintptr_t(i);
    watchers[i].change = [](XsheetWatcher* w, ColumnEntry*, const uint32_t*) {
      calls.push_back(int(w->words[0]));
      // Unlinking happens inside the watcher's own call, so the walk must not depend on this
      // watcher's link afterwards.
      if (w->words[0] == 1) list_unlink(w);
    };
  }
  // Added last, watcher 2 stands at the head but asks for nothing and is skipped. The first walk
  // therefore calls 1, which leaves the list, and then 0; the second finds only 0 to call.
  watchers[2].flags = 0;
  xsheet_notify_levels(xsheet, nullptr);
  EXPECT_EQ(calls, (std::vector<int>{1, 0}));
  xsheet_notify_levels(xsheet, nullptr);
  EXPECT_EQ(calls, (std::vector<int>{1, 0, 0}));
  xsheet_record_free(xsheet);
}

TEST_F(SceneRecords, LevelSettingsCopy) {
  ColumnEntry* source = column_entry_new();
  ColumnEntry* target = column_entry_new();
  source->groups[2] = 0x55;
  source->flags = 0xFFFFFFFF;
  source->settings[7] = 12;
  level_attribute_add(source, 4, 'A', 1);
  level_attribute_add(target, 4, 'A', 3);
  ASSERT_EQ(level_settings_copy(source, target, nullptr), STATUS_OK);
  EXPECT_EQ(target->name, nullptr);
  EXPECT_EQ(target->groups[2], 0x55u);
  // Of the source's flags, all set, only the bits in 0xFF70 arrive: bits 0 to 3, bit 7 and the
  // upper sixteen stay behind.
  EXPECT_EQ(target->flags, 0xFF70u);
  EXPECT_EQ(target->settings[7], 12);
  EXPECT_NE(level_attribute_find(target, 'A', 1), nullptr);
  // The copied attribute is put in front of the target's own, which is kept and follows as the
  // second record.
  EXPECT_EQ(attribute_record(attribute_record(target->attributes)->next)->subtag, 3);
  ASSERT_EQ(level_settings_copy(source, target, "copy"), STATUS_OK);
  EXPECT_STREQ(target->name, "copy");
  for (ColumnEntry* level : {source, target}) {
    // The attribute chain and the name are released separately, before the record that points to
    // them. Resizing the name's buffer to 0 frees it.
    chain_free(&level->attributes, 0);
    void* buffer = level->name;
    mem4_resize_buffer(&buffer, 0);
    column_entry_free(level);
  }
}

TEST_F(SceneRecords, DefaultXsheetName) {
  EXPECT_STREQ(xsheet_default_name(), "xsh");
  // Null leaves the present name as it is.
  xsheet_default_name_set(nullptr);
  EXPECT_STREQ(xsheet_default_name(), "xsh");
  xsheet_default_name_set("X-sheet");
  EXPECT_STREQ(xsheet_default_name(), "X-sheet");
  xsheet_default_name_set("xsh");
}
}  // namespace
