// The shared machinery of the shader commands: colour classes, keys, set masks, the translator
// through palette tag tables, and the disc of neighbour offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vector/shader_map.h"
#include "vector/shader_program.h"

namespace {

TEST(ShaderDisc, CountsPerRadius) {
  const int32_t expected[] = {0, 2, 5, 8, 12, 18, 23, 30, 38, 46};
  for (int r = 0; r < 10; ++r) EXPECT_EQ(shader_disc_count(r), expected[r]) << r;
  EXPECT_EQ(shader_disc_count(99), 4009);
  EXPECT_EQ(shader_disc_count(500), 4009);
  EXPECT_EQ(shader_disc_count(-3), 0);
  const DiscPair* pairs = shader_disc_pairs();
  for (int32_t i = 1; i < kDiscPairCount; ++i) {
    const int d0 = pairs[i - 1].a * pairs[i - 1].a + pairs[i - 1].b * pairs[i - 1].b;
    const int d1 = pairs[i].a * pairs[i].a + pairs[i].b * pairs[i].b;
    ASSERT_TRUE(d0 < d1 || (d0 == d1 && pairs[i - 1].a < pairs[i].a)) << i;
  }
  // Equal distances go by increasing a: (0, 5) before (3, 4).
  int at05 = -1, at34 = -1;
  for (int32_t i = 0; i < 40; ++i) {
    if (pairs[i].a == 0 && pairs[i].b == 5) at05 = i;
    if (pairs[i].a == 3 && pairs[i].b == 4) at34 = i;
  }
  EXPECT_GE(at05, 0);
  EXPECT_EQ(at34, at05 + 1);
}

TEST(ShaderDisc, VisitOrderOfRadiusOne) {
  int32_t offsets[2 * 16 * 2];
  EXPECT_EQ(shader_disc_offsets(0, offsets), 0);
  ASSERT_EQ(shader_disc_offsets(1, offsets), 12);
  const int32_t expected[] = {0, 1, 0, -1, 0, 1, 0, -1, 1, 0, -1, 0, -1, 0, 1, 0,
                              1, 1, -1, -1, -1, 1, 1, -1};
  EXPECT_EQ(std::vector<int32_t>(offsets, offsets + 24),
            std::vector<int32_t>(expected, expected + 24));
}

TEST(ShaderKeys, MatchAndSetMask) {
  const uint32_t key[] = {64, 64, 128 | 8, 8, 0};
  EXPECT_TRUE(shader_key_match(nullptr, 0));
  EXPECT_TRUE(shader_key_match(key, 64 | 8));
  EXPECT_TRUE(shader_key_match(key, 8));
  EXPECT_FALSE(shader_key_match(key, 128 | 8));
  const uint32_t empty[] = {0};
  EXPECT_FALSE(shader_key_match(empty, 64));
  const uint32_t set[] = {0x43, 0x41};  // names the border bit too
  EXPECT_EQ(shader_set_mask(set, 0x3), 0x41u);
  EXPECT_EQ(shader_set_mask(set, 0x0), 0x40u);
  EXPECT_EQ(shader_set_mask(nullptr, 0xFF), 1u);
  EXPECT_EQ(shader_set_mask(nullptr, 0xFE), 0u);
}

class TranslatorTest : public testing::Test {
 protected:
  void SetUp() override {
    for (auto& t : pages) palette_tag_table_empty(&t);
    for (int i = 0; i < 256; ++i) tables[i] = &pages[0];
    tables[1] = &pages[1];
    tables[2] = &pages[2];
    // Page 1: index 3 is A5, index 4 A6 and B1, index 9 A5 too (index[A][5] stays 3).
    tag(1, 3, 'A', 5);
    tag(1, 4, 'A', 6);
    tag(1, 4, 'B', 1);
    // Page 2: index 7 is A6.
    tag(2, 7, 'A', 6);
  }
  void tag(int page, int index, char letter, uint8_t value) {
    PaletteTagTable& t = pages[page];
    const int l = letter - 'A';
    t.tag[index] |= 8 | 64u << l;
    t.value[l][index] = value;
    t.index[l][value] = uint8_t(index);
  }
  // One group of rules (and an optional condition) as the compiler lays it out.
  ShaderNode* group(std::vector<uint32_t> rules, std::vector<uint32_t> condition = {}) {
    std::vector<uint32_t>& store = blocks.emplace_back(condition);
    if (!condition.empty()) store.push_back(0);
    const size_t prefix = store.size();
    store.insert(store.end(), rules.begin(), rules.end());
    store.push_back(0);
    ShaderNode& n = nodes[used++];
    n = ShaderNode{};
    n.words = store.data() + prefix;
    n.key = condition.empty() ? nullptr : store.data();
    return &n;
  }

  PaletteTagTable pages[3];
  PaletteTagTable* tables[256];
  std::vector<std::vector<uint32_t>> blocks;  // moving a vector keeps its buffer
  ShaderNode nodes[8];
  int used = 0;
};

constexpr uint32_t word(char letter) { return uint32_t(letter - 'A') << 24 | 1; }
constexpr uint32_t value(uint32_t v) { return v << 16 | 0x20000000; }

TEST_F(TranslatorTest, RulesChangeKeepOrClearColours) {
  uint32_t out;
  // A5 -> A6 on the colour's own page.
  ShaderNode* g = group({word('A') | value(5), word('A') | value(6)});
  EXPECT_EQ(shader_translate(g, tables, 0, 0, 0x800103, &out), kTranslateChanged);
  EXPECT_EQ(out, 0x800104u);
  // No rule for index 4 (A6): the colour stays and no rule applies.
  EXPECT_EQ(shader_translate(g, tables, 0, 0, 0x800104, &out), kTranslateNoRule);
  EXPECT_EQ(out, 0x800104u);
  // Relative: A+1 keeps the letter's value from the source and adds 1; page 2 by :2.
  ShaderNode* r = group({word('A'), word('A') | 1 << 16 | 0x40000000 | 0x08 | 2 << 8});
  EXPECT_EQ(shader_translate(r, tables, 0, 0, 0x400103, &out), kTranslateChanged);
  EXPECT_EQ(out, 0x400207u);
  // Keep with the current page; transparent.
  ShaderNode* k = group({word('B'), 0x40 | 1 | 0x80});
  EXPECT_EQ(shader_translate(k, tables, 9, 0, 0x400104, &out), kTranslateKept);
  EXPECT_EQ(out, 0x400904u);
  ShaderNode* t = group({0x40 | 1, 0x20 | 1});
  EXPECT_EQ(shader_translate(t, tables, 0, 0, 0x400104, &out), kTranslateTransparent);
  EXPECT_EQ(out, 0xFFFFu);
}

TEST_F(TranslatorTest, ConditionsAndAlternatives) {
  uint32_t out;
  // The only group's condition does not match: no rule applies.
  ShaderNode* only = group({0x40 | 1, 0x20 | 1}, {64, 64});
  EXPECT_EQ(shader_translate(only, tables, 0, 0, 0x400104, &out), kTranslateNoRule);
  // First group without a matching rule goes on to its alternative.
  ShaderNode* first = group({word('B') | value(9), 0x20 | 1});
  ShaderNode* second = group({word('A'), word('A') | value(5)});
  first->second = second;
  EXPECT_EQ(shader_translate(first, tables, 0, 0, 0x400104, &out), kTranslateChanged);
  EXPECT_EQ(out, 0x400103u);
  // A page-named source of another page fails.
  ShaderNode* paged = group({word('A') | 0x08 | 2 << 8, 0x20 | 1});
  EXPECT_EQ(shader_translate(paged, tables, 0, 0, 0x400103, &out), kTranslateNoRule);
}

TEST_F(TranslatorTest, MemoGivesRepeatedCellsTheSameOutcome) {
  ShaderNode* g = group({word('A') | value(5), word('A') | value(6)});
  TranslateMemo memo{};
  uint32_t out;
  EXPECT_EQ(shader_translate_memo(&memo, g, tables, 0, 8, 0x800103, &out), kTranslateChanged);
  pages[1].index[0][6] = 200;  // a memo hit does not look again
  EXPECT_EQ(shader_translate_memo(&memo, g, tables, 0, 8, 0x800103, &out), kTranslateChanged);
  EXPECT_EQ(out, 0x800104u);
  EXPECT_EQ(shader_translate_memo(&memo, g, tables, 0, 9, 0x800103, &out), kTranslateChanged);
  EXPECT_EQ(out, 0x8001C8u);
}

TEST(ShaderClass, ClassesAndStrength) {
  PaletteTagTable table;
  palette_tag_table_empty(&table);
  table.tag[5] |= 8 | 64 << 2;
  PaletteTagTable* tables[256];
  for (auto& t : tables) t = &table;
  EXPECT_EQ(shader_colour_class(tables, 0xFFFF), 32u);
  EXPECT_EQ(shader_colour_class(tables, 0x12345678), 10u);
  EXPECT_EQ(shader_colour_class(tables, 0x400305), 8u | 256u);
  EXPECT_EQ(shader_colour_class(tables, 0x400306), 8u);
  EXPECT_EQ(shader_strength_set(0x80112233, 7), 0x07112233u);
  EXPECT_EQ(shader_strength_set(0x800305, 7), 0x070305u);
  EXPECT_EQ(shader_strength_set(0x800305, 0), 0x800305u);
  EXPECT_EQ(shader_strength_set(0xFFFF, 7), 0xFFFFu);
}

}  // namespace
