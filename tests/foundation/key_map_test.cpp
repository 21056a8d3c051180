/*
 * Follows a key, button or wheel event to the action it triggers. key_slot_of turns the input into
 * one of the slots 0 to 165, or -1, and keymap_lookup searches that slot's list for an action
 * valid in the given context mask, dropping modifiers when nothing fits. Custom lists go in with
 * keymap_set_key on a cleared map; keymap_fill_defaults then completes the slots that have none.
 * The map is shared state, so the fixture clears it before and after each test.
 */
#include "foundation/key_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "foundation/shortcut_names.h"

namespace {
class KeyMap : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    keymap_clear();
    ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  }
  void TearDown() override {
    // The map is cleared while handle memory is still up.
    keymap_clear();
    exit_mem();
  }
};

// Unknown names and failed lookups both give 0, so without this check a misspelt name in a table
// would match a lookup that found nothing.
uint32_t code(const char* name) {
  uint32_t c = action_by_name(name);
  EXPECT_NE(c, 0u) << name;
  return c;
}

KeyInput key(uint8_t key_code, uint32_t flags = 0, char character = 0) {
  return KeyInput{key_code, uint8_t(character), 0, flags};
}
KeyInput button(uint32_t flags) { return KeyInput{kKeyMouseButton, 0, 0, flags}; }
// The sign of the steps gives the direction; their number does not affect the slot.
KeyInput wheel(int16_t steps, uint32_t flags = 0) { return KeyInput{kKeyWheel, 0, steps, flags}; }
}  // namespace

TEST(ActionNames, TableAndLookup) {
  std::set<std::string> names;
  std::set<uint32_t> codes;
  for (int i = 0; i < kActionNameCount; ++i) {
    names.insert(kActionNameTable[i].name);
    codes.insert(kActionNameTable[i].code);
  }
  // Sets drop duplicates, so equal sizes prove that every name and every code in the table is
  // unique.
  EXPECT_EQ(names.size(), size_t(kActionNameCount));
  EXPECT_EQ(codes.size(), size_t(kActionNameCount));
  EXPECT_EQ(action_by_name("disable"), kActionDisable);
  EXPECT_EQ(action_by_name("ok"), 1u);
  EXPECT_EQ(action_by_name("opt9"), 41u);
  EXPECT_EQ(action_by_name("paste_mb"), 0x10Bu);
  // The upper bits of a code name its context: play is 0x802 and is found under mask 0x800. Codes
  // without such bits, like ok, are found under mask 0.
  EXPECT_EQ(action_by_name("play"), 0x802u);
  EXPECT_EQ(action_by_name("xs_fmt_override"), 0x10027u);
  EXPECT_EQ(action_by_name("paint_inbetween"), 0x400030u);
  EXPECT_EQ(action_by_name("main_hide"), 0x40000006u);
  // Names are matched with their case.
  EXPECT_EQ(action_by_name("Play"), 0u);
  EXPECT_EQ(action_by_name("nothing_like_it"), 0u);
  EXPECT_EQ(action_by_name(nullptr), 0u);
}

TEST(KeyMapSlots, InputToSlot) {
  // Shift is ignored for letters, but Shift or Ctrl moves the special keys 32 slots up, as Esc
  // goes from 26 to 58. Alt alone changes nothing there. Buttons and wheel add 1 for Shift, 2 for
  // Ctrl and 4 for Alt: right button with Shift and Alt is 134 + 1 + 4 = 139. Some keys share a
  // slot because they arrive with the same key code.
  struct Case {
    KeyInput input;
    int32_t slot;
    const char* what;
  } cases[] = {
      {key(0), 0, "A"},
      {key(25, kInputShift), 25, "Shift+Z"},
      {key(kKeyEscape), 26, "Esc"},
      {key(kKeyEscape, kInputShift), 58, "Shift+Esc"},
      {key(kKeyDelete, kInputControl), 63, "Ctrl+Delete"},
      {key(kKeyReturn, kInputAlt), 27, "Alt+Return"},
      {key(kKeyControlA + 18, kInputControl), 50, "Ctrl+S"},
      {key(40, kInputShift), 40, "key code 40 with Shift"},
      {key(kKeyLeft), 64, "Left"},
      {key(116), 68, "Ctrl+Left, Shift+PgUp"},
      {key(117), 69, "PgUp"},
      {key(120), 72, "Home"},
      {key(kKeyDigit0 + 5), 85, "digit 5"},
      {key(138), 90, "keypad 0"},
      {key(148), 100, "keypad plus"},
      {key(kKeyF1), 102, "F1"},
      {key(160), 112, "F11, also Shift+F1"},
      {key(161), 113, "F12, also Shift+F2"},
      {key(169), 121, "F20"},
      {key(kKeyNone, 0, '*'), 122, "keypad *"},
      {key(kKeyNone, 0, '/'), 123, "keypad /"},
      {key(kKeyInsert), 124, "Insert, also Shift+Tab"},
      {key(kKeyInsert, kInputControl), 125, "Ctrl+Insert"},
      {button(kInputLeftButton), 126, "left button"},
      {button(kInputLeftButton | kInputControl), 128, "Ctrl+left button"},
      {button(kInputRightButton | kInputShift | kInputAlt), 139, "Shift+Alt+right button"},
      {button(kInputMiddleButton), 142, "middle button"},
      {button(0), -1, "no button bit"},
      {wheel(1), 150, "wheel on"},
      {wheel(-1, kInputShift | kInputControl), 161, "Shift+Ctrl+wheel back"},
      {wheel(3, kInputShift | kInputControl | kInputAlt), 157, "all modifiers, wheel on"},
      {key(96), -1, "Shift key alone"},
      {key(kKeyNone, 0, 'x'), -1, "other character"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_slot_of(c.input), c.slot) << c.what;
}

TEST_F(KeyMap, LookupInContexts) {
  // When a slot has no action for the mask, a plainer slot is tried. Wheel with all modifiers
  // starts at 157, loses Alt for 153, then Ctrl for 151, where scroll_right is found. Ctrl+A in
  // slot 32 falls to A in slot 0 unless the edit context is on. An action of a matching context
  // wins over a generic one in the same slot, as multiselect does over alt_menu1.
  struct Case {
    KeyInput input;
    uint32_t mask;
    const char* action;
    const char* what;
  } cases[] = {
      {button(kInputLeftButton | kInputControl), 0x4000, "multiselect", "Ctrl+left, lists"},
      {button(kInputLeftButton | kInputControl), 0, "alt_menu1", "Ctrl+left, generic"},
      {wheel(1, kInputShift | kInputControl), 0x1000, "scroll_right", "slot 153 falls to 151"},
      {wheel(1, kInputShift | kInputControl | kInputAlt), 0x1000, "scroll_right",
       "Alt, then Ctrl dropped"},
      {wheel(-2, kInputAlt), 0x20000, "pl_decrement", "Alt dropped from the wheel"},
      {key(kKeyControlA, kInputControl), 0x40000000, "main_about", "Ctrl+A falls to A"},
      {key(kKeyControlA, kInputControl), 0x100, "select_all", "Ctrl+A in an edit context"},
      {key(kKeyEscape, kInputShift), 0, "help", "Shift+Esc"},
      {key(kKeyReturn, kInputControl), 0x10000, "xs_remark_entry", "Ctrl+Return, x-sheet"},
      {key(kKeyReturn, kInputControl), 0, "ok", "Ctrl+Return falls to Return"},
      {key(kKeyInsert), 0x40, "insert", "Shift+Tab is Insert"},
      {key(kKeyInsert), 0x10000, "xs_insmode_step", "Insert in the x-sheet"},
      {key(15), 0x800, "play", "P in a playing context"},
      {key(15), 0x400000, "paint_picker", "P in the paint context"},
      {key(kKeyF1), 0, "help", "F1"},
      {key(kKeyControlA + 24, kInputControl), 0x400100, "paint_redo", "Ctrl+Y redoes in the paint context"},
      {key(kKeyControlA + 24, kInputControl), 0x100, "paste", "Ctrl+Y still pastes elsewhere"},
      {key(kKeyNone, 0, '*'), 0x200000, "vdigi_accu_clear", "keypad *"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keymap_lookup(c.input, c.mask), code(c.action)) << c.what;
  }
  // A button with Alt whose Alt slot and plain slot are empty finds nothing; Alt drops once.
  EXPECT_EQ(keymap_lookup(button(kInputMiddleButton | kInputAlt | kInputShift), 0), 0u);
  // A character without a slot is no error; the lookup answers 0, the same as for an unbound key.
  EXPECT_EQ(keymap_lookup(key(kKeyNone, 0, 'q'), 0), 0u);
  // Right button with Alt: slot 138 is empty, slot 134 answers.
  EXPECT_EQ(keymap_lookup_buttons(kInputRightButton | kInputAlt, 0x100), code("context_menu"));
  // Without a button bit there is no slot to search, however many contexts are open.
  EXPECT_EQ(keymap_lookup_buttons(0, 0xFFFFFFFF), 0u);
  EXPECT_EQ(keymap_lookup_buttons(kInputLeftButton | kInputControl, 0x4000), code("multiselect"));
}

TEST_F(KeyMap, SettingKeys) {
  keymap_clear();
  // The last element decides about the defaults: kActionDisable ends the list and keeps them out,
  // while 0 ends it and has them added behind the custom actions.
  uint32_t own_only[] = {code("zoom"), kActionDisable};
  EXPECT_EQ(keymap_set_key(0, own_only, nullptr), STATUS_OK);
  uint32_t with_defaults[] = {code("zoom"), 0};
  KeyDefaultCursor cursor{0, 0};
  EXPECT_EQ(keymap_set_key(1, with_defaults, &cursor), STATUS_OK);
  // A slot can be set only once until the map is cleared.
  EXPECT_EQ(keymap_set_key(1, with_defaults, &cursor), STATUS_DENIED);
  // 166 is one past the last slot.
  EXPECT_EQ(keymap_set_key(166, with_defaults, nullptr), STATUS_DAMAGED);
  uint32_t disabled[] = {kActionDisable};
  EXPECT_EQ(keymap_set_key(2, disabled, nullptr), STATUS_OK);
  uint32_t empty[] = {0};
  EXPECT_EQ(keymap_set_key(22, empty, &cursor), STATUS_OK);  // slot 22 has no default
  // Slot 15 set with the cursor past slot 1: the defaults are found from there.
  EXPECT_EQ(keymap_set_key(15, with_defaults, &cursor), STATUS_OK);
  // Filling must come after the custom keys: slots already set are left as they are, and the
  // others get their defaults.
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  EXPECT_EQ(keymap_lookup(key(0), 0x2000), code("zoom"));
  // Slot 0 was closed with kActionDisable, so its default action is missing, while slot 1 below
  // has both its default and zoom.
  EXPECT_EQ(keymap_lookup(key(0), 0x40000000), 0u);  // main_about is gone from A
  EXPECT_EQ(keymap_lookup(key(1), 0x1000000), code("audio_play_begin"));
  EXPECT_EQ(keymap_lookup(key(1), 0x2000), code("zoom"));
  EXPECT_EQ(keymap_lookup(key(15), 0x800), code("play"));
  EXPECT_EQ(keymap_lookup(key(15), 0x2000), code("zoom"));
  // Slot 2 was left alone by the disabling list and took its defaults.
  EXPECT_EQ(keymap_lookup(key(2), 0x400), code("clear"));
}

TEST_F(KeyMap, LongListsAndBlocks) {
  keymap_clear();
  // 1001 codes exceed the 1000 entries of a block even before the terminator, so the list is
  // refused.
  std::vector<uint32_t> too_long(1001, code("zoom"));
  too_long.push_back(kActionDisable);
  EXPECT_EQ(keymap_set_key(3, too_long.data(), nullptr), STATUS_DAMAGED);
  // 999 codes and the 0 fill one block exactly; the next list starts a second block.
  std::vector<uint32_t> full(999, code("zoom_in"));
  full.push_back(kActionDisable);
  EXPECT_EQ(keymap_set_key(3, full.data(), nullptr), STATUS_OK);
  uint32_t small[] = {code("zoom_out"), kActionDisable};
  EXPECT_EQ(keymap_set_key(4, small, nullptr), STATUS_OK);
  ASSERT_EQ(keymap_fill_defaults(), STATUS_OK);
  // Reading slots 3 and 4 back shows that the full block and the one started after it are both
  // intact, with no list running into the next. Slot 5 shows that the defaults are still stored
  // behind them.
  EXPECT_EQ(keymap_lookup(key(3), 0x2000), code("zoom_in"));
  EXPECT_EQ(keymap_lookup(key(4), 0x2000), code("zoom_out"));
  EXPECT_EQ(keymap_lookup(key(5), 0x400000), code("paint_fill"));
}
