// Level templates made from levels and applied back on a real x-sheet: by level and by
// structure (kinds 0, 1, 1, 2 in x-sheet order), groups mapped to the lowest free numbers, a
// single entry applied to its level alone, the structure applied with a new level and column,
// and column names taken only when they fit.
#include "tests/scene/document_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "capture/level_template_file.h"
#include "scene/attribute_chain.h"
#include "scene/exposure_column.h"
#include "scene/movie_record.h"
#include "scene/scene_change.h"

namespace {

// The scene borrows a movie record that is a member of this fixture, so templates made by a test
// land on a chain the test can read and free. Two directions are covered: newest() reads back the
// bytes level_template_create stored, while record() builds raw template bytes to hand to
// level_template_apply.
class LevelTemplateBuild : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    scene->movie = &movie_;
  }
  void TearDown() override {
    // The templates hang on the member record, so they are freed here, and the scene lets go of
    // the record before the base fixture tears the scene down.
    chain_free(&movie_.attributes, 0);
    scene->movie = nullptr;
    DocumentTest::TearDown();
  }
  // The newest template of the movie: its data and size.
  const uint8_t* newest(uint32_t* size) {
    AttributeRecord* r = attribute_record(movie_.attributes);
    *size = r ? r->size : 0;
    return r ? attribute_data(r) : nullptr;
  }
  // Group membership is one bit per group in an array of 32-bit words: group 3 is bit 3 of word 0,
  // group 35 would be bit 3 of word 1.
  static void group_put(ColumnEntry* l, uint32_t g) { l->groups[g >> 5] |= 1u << (g & 31); }
  static std::vector<uint8_t> record(const std::vector<std::vector<uint8_t>>& entries,
                                     const std::vector<std::string>& texts) {
    // The layout is the name "t" with its zero, one count byte, the entries and then the announced
    // texts. Tests list just the leading bytes of an entry; the copy is padded with zeros to 32.
    std::vector<uint8_t> b = {'t', 0, uint8_t(entries.size())};
    for (auto e : entries) {
      e.resize(32, 0);
      b.insert(b.end(), e.begin(), e.end());
    }
    for (const auto& t : texts) {
      b.insert(b.end(), t.begin(), t.end());
      b.push_back(0);
    }
    return b;
  }
  size_t level_count() {
    size_t n = 0;
    for (ColumnEntry* l = xsheet->levels; l; l = l->next) ++n;
    return n;
  }
  MovieRecord movie_{};
};

TEST_F(LevelTemplateBuild, ByLevelWithoutAGroupGivesOneEntryAndTheLevelFollowsIt) {
  ColumnEntry* l = level(2);
  l->settings[0] = 77;
  ASSERT_EQ(level_template_create(l, "walk", 0), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* d = newest(&size);
  ASSERT_NE(d, nullptr);
  // "walk" and its zero take 5 bytes, the count 1 and the single entry 32, so the entry starts at
  // byte 6.
  ASSERT_EQ(size, 5u + 1 + 32);
  EXPECT_STREQ(reinterpret_cast<const char*>(d), "walk");
  EXPECT_EQ(d[5], 1);
  EXPECT_EQ(d[6] & 3, 0);
  // The level's settings start at byte 1 of the entry, after the byte whose low two bits are the
  // kind.
  EXPECT_EQ(d[6 + 1], 77);
  EXPECT_EQ(d[6 + 11], 0) << "no group";
  auto* link = static_cast<const uint8_t*>(attribute_find_exact(l->attributes, '+', 2));
  ASSERT_NE(link, nullptr);
  // The link on the level starts with the number of its template entry, counted from 0; the
  // template's name begins at byte 2.
  EXPECT_EQ(link[0], 0);
  EXPECT_EQ(link[1], 0xF3);
  EXPECT_STREQ(reinterpret_cast<const char*>(link + 2), "walk");
}

TEST_F(LevelTemplateBuild, ByStructureTakesTheColumnsLevelsAndTheLevelsOfTheirGroups) {
  ColumnEntry* first = level(0);
  // Two levels are added to the first level's column, directly after it, which pushes "B" to
  // fourth place.
  ASSERT_NE(xsheet_add_levels(xsheet, first, nullptr, nullptr, first->column, 0, 2, 0), nullptr);
  ColumnEntry* second = first->next;
  ColumnEntry* third = second->next;
  ColumnEntry* related = third->next;  // "B", a column of its own
  group_put(first, 3);
  group_put(second, 3);
  // The first two levels are members of group 3 through their bits, while this one carries 3 as
  // its own group number. That relation brings it into the template although it stands in another
  // column.
  related->settings[kLevelOwnGroupByte] = 3;
  level_set_name(second, "two");
  ASSERT_EQ(level_template_create(second, "cycle", 1), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* d = newest(&size);
  // "cycle" with its zero takes 6 bytes, so the count is at 6 and the entries start at 7, 32 bytes
  // apart.
  ASSERT_EQ(d[6], 4) << "four entries";
  const uint8_t* e = d + 7;
  EXPECT_EQ(e[0] & 3, 1) << "the first level shares the column";
  EXPECT_EQ(e[32] & 3, 0) << "the level the template was made from";
  EXPECT_EQ(e[64] & 3, 1);
  EXPECT_EQ(e[96] & 3, 2) << "a level of a related group";
  EXPECT_EQ(e[96 + 11] & 15, 1) << "its own group is the list's first";
  EXPECT_EQ(e[15] & 1, 1) << "the first level belongs to group 3";
  EXPECT_TRUE(e[32] & 0x8) << "the level's name follows";
  EXPECT_TRUE(e[96] & 0x4) << "the kind-2 level's column name follows";
  EXPECT_EQ(level_template_check(d, size, -1), STATUS_OK);
  for (ColumnEntry* l : {first, second, third, related})
    EXPECT_NE(attribute_find_exact(l->attributes, '+', 2), nullptr);
  EXPECT_EQ(attribute_find_exact(related->next->attributes, '+', 2), nullptr);
}

TEST_F(LevelTemplateBuild, ApplyingMapsGroupsToFreeNumbersAndMakesTheStructure) {
  // Group 1 is taken by a membership bit and group 2 by a level's own number. Both uses block a
  // number, so the template's groups 1 and 2 become 3 and 4.
  group_put(level(5), 1);
  level(6)->settings[kLevelOwnGroupByte] = 2;
  // The second entry's first byte 0x06 is kind 2 plus the bit 0x4 that announces a column name, so
  // "ABCD" belongs to it.
  const std::vector<uint8_t> t = record({{0x00, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                         {0x06, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
                                        {"ABCD"});
  const size_t before = level_count();
  ColumnEntry* l = level(0);
  ASSERT_EQ(level_template_apply(l, t.data(), t.size(), -1), STATUS_OK);
  EXPECT_EQ(l->settings[0], 10);
  EXPECT_EQ(l->settings[kLevelOwnGroupByte], 3);
  ASSERT_EQ(level_count(), before + 1);
  ColumnEntry* made = l->next;
  EXPECT_EQ(made->settings[0], 20);
  EXPECT_EQ(made->settings[kLevelOwnGroupByte], 4);
  EXPECT_NE(made->column, l->column);
  EXPECT_STREQ(made->column->content_name, "ABCD") << "four characters fit";
  auto* link = static_cast<const uint8_t*>(attribute_find_exact(made->attributes, '+', 2));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link[0], 1);
  // Five characters do not fit; the new column keeps its own name.
  const std::vector<uint8_t> five = record({{0x00}, {0x06}}, {"ABCDE"});
  ASSERT_EQ(level_template_apply(level(3), five.data(), five.size(), -1), STATUS_OK);
  EXPECT_STRNE(level(4)->column->content_name, "ABCDE");
}

TEST_F(LevelTemplateBuild, OneEntryChangesOnlyTheGivenLevel) {
  const std::vector<uint8_t> t = record({{0x00, 10}, {0x01, 20}}, {});
  const size_t before = level_count();
  // The last argument picks one entry, counted from 0, and -1 takes the whole template. With two
  // entries, 2 is out of range.
  EXPECT_EQ(level_template_apply(level(1), t.data(), t.size(), 2), STATUS_FAILED);
  ASSERT_EQ(level_template_apply(level(1), t.data(), t.size(), 1), STATUS_OK);
  EXPECT_EQ(level(1)->settings[0], 20);
  // Entry 1 has kind 1, yet applied alone it adds no level.
  EXPECT_EQ(level_count(), before);
  EXPECT_NE(level(2)->settings[0], 20);
  const std::vector<uint8_t> bad = record({{0x08}}, {});  // a level name announced, none there
  EXPECT_EQ(level_template_apply(level(1), bad.data(), bad.size(), -1), STATUS_DAMAGED);
}

}  // namespace
