/*
 * Checks chains of tagged attribute records, which are linked by memory handles and grow at the
 * front, so a search meets the newest record first. The helpers write and read 4-byte values,
 * which lets a test tell from the number alone which record a lookup reached. The tests cover
 * matching by tag and subtag, the fallback from a level to its wider holders, copying and freeing
 * whole or partial chains, and finding a group's number by its name. Chains are freed by hand
 * before the records that hold them.
 */
#include "scene/attribute_chain.h"

#include "tests/scene/scene_fixture.h"

namespace {
using AttributeChain = SceneTest;

// Takes the address of the chain's handle because the new record becomes the head. The returned
// pointer is to the data, which is what the find calls answer too, so the two can be compared
// directly.
void* add(MemHandle* chain, uint8_t tag, uint8_t subtag, uint32_t value) {
  AttributeRecord* record = attribute_add(chain, 4);
  record->tag = tag;
  record->subtag = subtag;
  std::memcpy(attribute_data(record), &value, 4);
  return attribute_data(record);
}

// Null reads as 0, so an expected 0 means nothing was found; the tests store only values above 0.
uint32_t value_of(const void* data) {
  uint32_t value = 0;
  if (data) std::memcpy(&value, data, 4);
  return value;
}

uint32_t chain_length(MemHandle chain) {
  uint32_t n = 0;
  for (AttributeRecord* record = attribute_record(chain); record; record = attribute_record(record->next)) ++n;
  return n;
}

TEST_F(AttributeChain, NewestRecordIsFound) {
  MemHandle chain = 0;
  add(&chain, 'P', 100, 1);
  add(&chain, 'P', 100, 2);
  EXPECT_EQ(value_of(attribute_find(chain, 'P', 100, nullptr)), 2u);
  chain_free(&chain, 0);
  EXPECT_EQ(chain, 0u);
}

TEST_F(AttributeChain, SubtagZeroMatchesAnyOnlyInTheLooseFinds) {
  MemHandle chain = 0;
  void* size = add(&chain, 'P', 100, 1);
  void* palette = add(&chain, 'P', 101, 2);
  // The palette record was added last and is the head, so a subtag of 0 that matches anything
  // stops there.
  EXPECT_EQ(attribute_find(chain, 'P', 0, nullptr), palette);
  EXPECT_EQ(attribute_find_any(chain, 'P', 0), palette);
  EXPECT_EQ(attribute_find_simple(chain, 'P', 0, nullptr), nullptr);
  EXPECT_EQ(attribute_find_exact(chain, 'P', 0), nullptr);
  EXPECT_EQ(attribute_find_exact(chain, 'P', 100), size);
  AttributeRecord* before = nullptr;
  // The third argument receives the record linked in front of the match, as a header and not as
  // data.
  EXPECT_EQ(attribute_find(chain, 'P', 100, &before), size);
  EXPECT_EQ(before, attribute_header(palette));
  before = nullptr;
  attribute_find(chain, 'P', 101, &before);
  EXPECT_EQ(before, nullptr);
  chain_free(&chain, 0);
}

TEST_F(AttributeChain, LevelLooksUpColumnThenXsheetThenScene) {
  XsheetRecord* xsheet = xsheet_record_new();
  ColumnEntry* level = column_entry_new();
  ExposureColumn* column = new_column();
  xsheet->scene = scene;
  level->xsheet = xsheet;
  level->column = column;
  auto put = [](void* data, uint32_t value) { std::memcpy(data, &value, 4); };
  // Values are added from the widest holder to the nearest, and each new one must hide the one
  // before it: 1, 2, 3, then 4.
  put(scene_attribute_add(scene, 4, 'P', 100), 1);
  EXPECT_EQ(value_of(level_attribute_find(level, 'P', 100)), 1u);
  put(xsheet_attribute_add(xsheet, 4, 'P', 100), 2);
  EXPECT_EQ(value_of(level_attribute_find(level, 'P', 100)), 2u);
  put(column_attribute_add(column, 4, 'P', 100), 3);
  EXPECT_EQ(value_of(level_attribute_find(level, 'P', 100)), 3u);
  EXPECT_EQ(value_of(column_attribute_find(column, 'A', 0)), 0u);
  put(level_attribute_add(level, 4, 'P', 100), 4);
  EXPECT_EQ(value_of(level_attribute_find(level, 'P', 100)), 4u);
  EXPECT_EQ(attribute_header(level_attribute_find(level, 'P', 100))->owner, '4');
  EXPECT_EQ(attribute_header(xsheet_attribute_find(xsheet, 'P', 100))->owner, '2');
  // A lookup that starts at the xsheet still gives 2; it does not see the nearer values 3 and 4.
  EXPECT_EQ(value_of(xsheet_attribute_find(xsheet, 'P', 100)), 2u);
  chain_free(&level->attributes, 0);
  chain_free(&xsheet->attributes, 0);
  chain_free(&scene->attributes, 0);
  column_entry_free(level);
  xsheet_record_free(xsheet);
}

TEST_F(AttributeChain, CopyGoesInFrontOfTheTarget) {
  MemHandle source = 0;
  MemHandle target = 0;
  // Added in reverse, so the source chain reads A, B, C and the target X, Y.
  add(&source, 'C', 0, 3);
  add(&source, 'B', 0, 2);
  add(&source, 'A', 0, 1);
  add(&target, 'Y', 0, 9);
  add(&target, 'X', 0, 8);
  EXPECT_EQ(chain_copy(&source, &target, 0), 3u);
  std::string tags;
  for (AttributeRecord* r = attribute_record(target); r; r = attribute_record(r->next)) tags += char(r->tag);
  EXPECT_EQ(tags, "ABCXY");
  // The last argument limits the count, with 0 meaning the whole chain. Copying two puts A, B in
  // front of the five records, and freeing one below removes that A and leaves B as head.
  EXPECT_EQ(chain_copy(&source, &target, 2), 2u);
  EXPECT_EQ(chain_length(target), 7u);
  chain_free(&target, 1);
  EXPECT_EQ(attribute_record(target)->tag, 'B');
  chain_free(&target, 0);
  chain_free(&source, 0);
}

TEST_F(AttributeChain, FreeAtAnswersTheObjectId) {
  MemHandle handle = 0;
  auto* head = static_cast<AttributeRecord*>(mem4_alloc(16, &handle));
  *head = {0, 0, 'P', 0, 0, 0x80042000u};
  add(&head->next, 'H', 0, 7);
  // Frees from the given record on, and answers the id kept in that first record's last field.
  EXPECT_EQ(chain_free_at(handle), 0x80042000u);
}

TEST_F(AttributeChain, GroupNumberByName) {
  const char* names[] = {"Front", "back"};
  for (int i = 0; i < 2; ++i) {
    uint32_t length = uint32_t(std::strlen(names[i])) + 1;
    // A group's name starts 8 bytes into the data and its number is the record's subtag, so "back"
    // is 6. The search ignores case and answers 0 for an unknown name.
    auto* data = static_cast<uint8_t*>(scene_attribute_add(scene, 8 + length, '*', uint8_t(5 + i)));
    std::memset(data, 0, 8);
    std::memcpy(data + 8, names[i], length);
  }
  EXPECT_EQ(group_number_by_name(scene->attributes, "BACK"), 6);
  EXPECT_EQ(group_number_by_name(scene->attributes, "front"), 5);
  EXPECT_EQ(group_number_by_name(scene->attributes, "side"), 0);
  chain_free(&scene->attributes, 0);
}
}  // namespace
