/*
 * Checks how the key map is searched for the keys bound to an action. The answer packs up to four
 * keys into one 32-bit number, most significant byte first, each as its slot plus 1, with 0 for an
 * unused place. The fixture starts each of its tests with an empty map, so bind() alone decides
 * what can be found.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "foundation/handle_memory.h"
#include "foundation/key_map.h"
#include "foundation/shortcut_names.h"

namespace {
constexpr uint32_t kAct = 0x800;     // start: a context action
constexpr uint32_t kOther = 0x801;   // stop
constexpr uint32_t kThird = 0x802;   // play

// A key map that holds only the given bindings.
class Shortcuts : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    keymap_clear();
  }
  void TearDown() override {
    keymap_clear();
    exit_mem();
  }
  void bind(int32_t slot, std::initializer_list<uint32_t> codes) {
    uint32_t list[16];
    int n = 0;
    for (uint32_t c : codes) list[n++] = c;
    // kActionDisable ends the list, so the 16 places take at most 15 codes.
    list[n] = kActionDisable;
    ASSERT_EQ(keymap_set_key(slot, list, nullptr), STATUS_OK);
  }
};
}  // namespace

TEST_F(Shortcuts, ReturnAndCtrlReturn) {
  bind(27, {kAct});
  bind(59, {kAct});
  EXPECT_EQ(shortcut_lookup(kAct, 0x800), 0x1C3C0000u);
}

TEST_F(Shortcuts, PageKeysReplaceTheirShiftForms) {
  bind(68, {kAct});
  bind(69, {kAct});
  bind(2, {kAct});
  // Slot 69 takes the place of slot 68: the answer holds 2 + 1 = 0x03 and 69 + 1 = 0x46, but no
  // 0x45.
  EXPECT_EQ(shortcut_lookup(kAct, 0x800), 0x03460000u);
  bind(71, {kOther});
  EXPECT_EQ(shortcut_lookup(kOther, 0x800), 0x48000000u);
}

TEST_F(Shortcuts, XsheetContextSkipsLettersAndDigits) {
  bind(10, {kAct});
  bind(85, {kAct});
  bind(95, {kAct});
  bind(102, {kAct});
  EXPECT_EQ(shortcut_lookup(kAct, 0x10800), 0x67000000u);
  EXPECT_EQ(shortcut_lookup(kAct | kShortcutShiftForm, 0x10800), 177u << 24);
  EXPECT_EQ(shortcut_lookup(kAct, 0x800), 0x0B566067u);
}

TEST_F(Shortcuts, AContextActionAheadHidesTheKey) {
  bind(30, {kOther, kAct});
  bind(31, {0x10001, kAct});
  // kOther belongs to context 0x800 and stands ahead of kAct on slot 30, so only slot 31 answers.
  // In context 0x10000 the code 0x10001 hides slot 31 instead, and in 0x20000 neither code counts.
  EXPECT_EQ(shortcut_lookup(kAct, 0x800), 0x20000000u);
  EXPECT_EQ(shortcut_lookup(kAct, 0x10000), 0x1F000000u);
  EXPECT_EQ(shortcut_lookup(kAct, 0x20000), 0x1F200000u);
}

TEST_F(Shortcuts, FourthPlaceTakesTheLastFound) {
  for (int32_t slot : {1, 2, 3, 4, 5, 6}) bind(slot, {kAct});
  // Each key after the fourth overwrites the last place, so slot 6 ends there as 0x07 and slots 4
  // and 5 drop out.
  EXPECT_EQ(shortcut_lookup(kAct, 0x800), 0x02030407u);
}

TEST_F(Shortcuts, MergedAndMarkedLists) {
  for (int32_t slot : {1, 2, 3, 4}) bind(slot, {kAct});
  bind(9, {kOther});
  EXPECT_EQ(shortcut_lookup_merged(kAct, kOther, 0x800), 0x0203040Au);
  EXPECT_EQ(shortcut_lookup_merged(kOther, kAct, 0x800), 0x0A020304u);
  EXPECT_EQ(shortcut_lookup_merged(kThird, kOther, 0x800), 0x0A000000u);
  bind(20, {kThird});
  bind(21, {kThird});
  bind(22, {kThird});
  // Both actions have more than two keys here, so each gets two places.
  EXPECT_EQ(shortcut_lookup_merged(kAct, kThird, 0x800), 0x02031516u);
  // Series: two or more keys for the first gives first, range, last's first two.
  EXPECT_EQ(shortcut_lookup_marked(kAct, kThird, 0x800), 0x02FF1516u);
  // One key for the first: first, the next action's first, range, last's first.
  EXPECT_EQ(shortcut_lookup_marked(kOther, kThird, 0x800), 0x0A15FF15u);
  EXPECT_EQ(shortcut_lookup_marked(0x803, kThird, 0x800), 0x151617u << 8);
}

TEST(ShortcutsWithoutTables, AnswerEmpty) {
  keymap_tables_set(nullptr, nullptr, nullptr);
  EXPECT_EQ(shortcut_lookup(1, 0), 0u);
}
