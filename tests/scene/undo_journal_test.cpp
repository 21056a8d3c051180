// The undo journal: records in memory or in swap files, the cap that trims a key's oldest
// records, selecting and dropping keys, x-sheet keys, and swap files read back as untrusted.
#include "scene/undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/path_buffer.h"
#include "foundation/temp_file_path.h"
#include "scene/temp_file_numbers.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/temp_folder.h"

namespace {

class UndoJournalTest : public SceneTest {
 public:
  void SetUp() override {
    test_temp_folder();
    SceneTest::SetUp();
  }
  void TearDown() override {
    undo_journal_clear(scene);
    SceneTest::TearDown();
    EXPECT_TRUE(test_temp_files().empty()) << "swap files left behind";
  }

  // Records data of the given length filled with a byte; answers the swap number.
  uint32_t record(uint32_t key, uint32_t length, uint32_t cap, int64_t limit, uint8_t fill = 7,
                  uint32_t step = 1) {
    uint32_t swap = 0;
    auto* data = static_cast<uint8_t*>(
        undo_record(scene, key, 1, 2, 3, 4, 5, step, length, cap, limit, &swap));
    EXPECT_NE(data, nullptr);
    if (!data) return 0;
    std::memset(data, fill, length);
    EXPECT_EQ(undo_swap_write(data, swap), STATUS_OK);
    return swap;
  }

  std::vector<UndoRecord*> records() {
    std::vector<UndoRecord*> out;
    HandleTable* table = nullptr;
    mem4_root(&table);
    for (MemHandle h = scene->undo.first; h;) {
      auto* r = static_cast<UndoRecord*>(mem4_block(table, h));
      out.push_back(r);
      h = r->next;
    }
    return out;
  }

  std::string swap_path(uint32_t number) {
    char path[kPathSize];
    temp_file_path(path, number, 0);
    return path;
  }
};

constexpr uint32_t kNoCap = 0xFFFFFFFFu;

TEST_F(UndoJournalTest, WhereTheDataGoes) {
  struct Case {
    uint32_t length;
    int64_t limit;
    uint32_t held_before;  // bytes already in the journal
    bool swapped;
  };
  const Case cases[] = {
      {160, 0, 0, false},          // 200 bytes in all stay in memory whatever the limit
      {100000, -1, 0, false},      // limit -1 keeps any size in memory
      {2000, 1000, 0, true},       // larger than the limit
      {500, 100000, 1200000, true},  // the journal already holds more than 1,000,000 bytes
      {500, 100000, 0, false},
  };
  for (const Case& c : cases) {
    undo_journal_clear(scene);
    if (c.held_before) record(1, c.held_before - 40, kNoCap, -1);
    uint32_t swap = record(2, c.length, kNoCap, c.limit, 0x5A);
    EXPECT_EQ(swap != 0, c.swapped) << c.length << " bytes, limit " << c.limit;
    UndoRecord* newest = records().front();
    EXPECT_EQ(newest->size, c.length + 40);
    EXPECT_EQ(newest->swap_number, swap);
    EXPECT_EQ(scene->undo.bytes, c.held_before + c.length + 40);
    if (!swap) {
      EXPECT_EQ(undo_record_data(newest)[c.length - 1], 0x5A);
      continue;
    }
    struct stat info;
    ASSERT_EQ(stat(swap_path(swap).c_str(), &info), 0);
    EXPECT_EQ(uint64_t(info.st_size), c.length + 4u);
    uint8_t* back = undo_swap_read(newest);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, "UNDO", 4), 0);
    EXPECT_EQ(back[4], 0x5A);
    EXPECT_EQ(back[4 + c.length - 1], 0x5A);
    std::free(back);
  }
  undo_journal_clear(scene);
  EXPECT_TRUE(test_temp_files().empty());
}

TEST_F(UndoJournalTest, DamagedSwapFilesAreRefused) {
  uint32_t swap = record(3, 2000, kNoCap, 100, 1);
  ASSERT_NE(swap, 0u);
  UndoRecord* r = records().front();
  const std::string path = swap_path(swap);
  auto rewrite = [&](const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
  };
  rewrite(std::string("UNDO") + std::string(1000, 'x'));  // short
  EXPECT_EQ(undo_swap_read(r), nullptr);
  rewrite(std::string("UNDO") + std::string(3000, 'x'));  // longer than the record
  EXPECT_EQ(undo_swap_read(r), nullptr);
  rewrite(std::string("ODNU") + std::string(2000, 'x'));  // another magic
  EXPECT_EQ(undo_swap_read(r), nullptr);
  unlink(path.c_str());
  EXPECT_EQ(undo_swap_read(r), nullptr);  // missing
  // A record in memory has nothing to read back.
  record(4, 10, kNoCap, -1);
  EXPECT_EQ(undo_swap_read(records().front()), nullptr);
}

TEST_F(UndoJournalTest, CapTrimsTheKeysOldestRecordsAndKeepsItsNewest) {
  // Records of key 9, newest first 1,000, 2,000 and 1,500 bytes in all, and one of key 8.
  record(9, 1500 - 40, kNoCap, -1);
  record(8, 100 - 40, kNoCap, -1);
  record(9, 2000 - 40, kNoCap, -1);
  record(9, 1000 - 40, kNoCap, -1);
  record(9, 1040 - 40, 5000, -1);
  std::vector<uint32_t> sizes;
  for (UndoRecord* r : records()) sizes.push_back(r->size);
  EXPECT_EQ(sizes, (std::vector<uint32_t>{1040, 1000, 2000, 100}));
  EXPECT_EQ(scene->undo.bytes, 1040u + 1000 + 2000 + 100);
  // A key with a single record keeps it even when the new one takes the total over the cap.
  undo_journal_clear(scene);
  record(5, 3000, kNoCap, -1);
  record(5, 3000, 4000, -1);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(UndoJournalTest, SelectingAKeyDropsItsRecordsOnce) {
  uint32_t swap = record(6, 2000, kNoCap, 100);
  record(7, 10, kNoCap, -1);
  undo_select_key(scene, 6);
  EXPECT_EQ(records().size(), 1u);
  EXPECT_EQ(scene->undo.bytes, 50u);
  EXPECT_EQ(scene->undo.marked_key, 6u);
  EXPECT_FALSE(access(swap_path(swap).c_str(), F_OK) == 0) << "swap file of a dropped record";
  // Recording under the marked key clears the mark, so the next selection drops the record.
  record(6, 10, kNoCap, -1);
  EXPECT_EQ(scene->undo.marked_key, 0u);
  undo_select_key(scene, 6);
  EXPECT_EQ(records().size(), 1u);
  // Selecting the marked key again drops nothing.
  record(6, 10, kNoCap, -1);
  scene->undo.marked_key = 6;
  undo_select_key(scene, 6);
  EXPECT_EQ(records().size(), 2u);
  // The last record dropped leaves a total of 0.
  undo_select_key(scene, 7);
  undo_select_key(scene, 6);
  EXPECT_EQ(scene->undo.first, 0u);
  EXPECT_EQ(scene->undo.bytes, 0u);
}

TEST_F(UndoJournalTest, XsheetKeysAndTheNextFreeKey) {
  XsheetRecord* xsheet = xsheet_record_new();
  xsheet->scene = scene;
  list_link_head(&scene->xsheets, xsheet);
  ColumnEntry* level = column_entry_new();
  level->xsheet = xsheet;
  list_link_head(&xsheet->levels, level);
  xsheet->undo_key = 100;
  level->undo_key = 40;
  EXPECT_EQ(undo_key_next(scene), 231u);
  level->undo_key = 300;
  EXPECT_EQ(undo_key_next(scene), 301u);
  scene->undo.base_key = 0x7FFFFF00u;
  EXPECT_EQ(undo_key_next(scene), 0u);
  // Dropping the x-sheet drops its 131 keys and its levels' keys.
  record(99, 10, kNoCap, -1);
  record(100, 10, kNoCap, -1);
  record(230, 10, kNoCap, -1);
  record(231, 10, kNoCap, -1);
  record(300, 10, kNoCap, -1);
  undo_drop_xsheet(xsheet);
  std::vector<uint32_t> keys;
  for (UndoRecord* r : records()) keys.push_back(r->key);
  EXPECT_EQ(keys, (std::vector<uint32_t>{231, 99}));
  EXPECT_EQ(xsheet->undo_key, 0u);
  EXPECT_EQ(level->undo_key, 0u);
  list_unlink(level);
  list_unlink(xsheet);
  column_entry_free(level);
  xsheet_record_free(xsheet);
}

TEST_F(UndoJournalTest, RecordFieldsAndClearing) {
  uint32_t swap = 0;
  void* data = undo_record(scene, 12, 11, 22, 33, 44, 55, 66, 8, kNoCap, -1, &swap);
  ASSERT_NE(data, nullptr);
  UndoRecord* r = records().front();
  EXPECT_EQ(r->key, 12u);
  EXPECT_EQ(r->step, 66u);
  EXPECT_EQ(r->values[0], 11u);
  EXPECT_EQ(r->values[4], 55u);
  EXPECT_EQ(data, undo_record_data(r));
  record(13, 5000, kNoCap, 10);
  EXPECT_EQ(test_temp_files().size(), 1u);
  scene->undo.base_key = 5;
  undo_journal_clear(scene);
  EXPECT_EQ(scene->undo.first, 0u);
  EXPECT_EQ(scene->undo.bytes, 0u);
  EXPECT_EQ(scene->undo.base_key, 0u);
  EXPECT_TRUE(test_temp_files().empty());
}

}  // namespace
