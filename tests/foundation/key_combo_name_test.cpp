/*
 * Checks how key_combo_name writes a packed shortcut list as readable text. A list holds up to
 * four bytes, read from the highest down; each is a slot number plus one, 0 is skipped and 0xFF
 * marks a range. The base texts supply the words, so the fixture has to be in place before a name
 * is asked for.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/shortcut_names.h"
#include "tests/support/base_texts.h"

namespace {
class KeyComboName : public BaseTextsTest {};

std::string name_of(ShortcutList list, int no_prefix = 1, uint32_t capacity = 1024) {
  char out[1024];
  key_combo_name(list, out, capacity, no_prefix);
  return out;
}

// Adding one keeps 0 free to mean an empty place: slot 0 becomes 0x01000000.
ShortcutList one(int slot) { return uint32_t(slot + 1) << 24; }
}  // namespace

TEST_F(KeyComboName, EverySlotKind) {
  // Ctrl forms of slots 0 to 31 lie 32 higher: S is 18, Ctrl+S 50. Mouse and wheel groups add 1
  // for Shift, 2 for Ctrl and 4 for Option to their base, so 126 + 7 = 133 has all three.
  struct Case {
    int slot;
    const char* name;
  } cases[] = {
      {0, "A"},
      {25, "Z"},
      {26, "Esc"},
      {27, "Return/Enter"},
      {28, "Space"},
      {29, "Tab"},
      {30, "Backspace"},
      {31, "Delete"},
      {32, "Ctrl+A"},
      {50, "Ctrl+S"},
      {58, "Ctrl+Esc"},
      {63, "Ctrl+Delete"},
      {64, "Left"},
      {67, "Down"},
      {68, "Shift+PgUp"},
      {69, "PgUp"},
      {70, "Shift+PgDn"},
      {71, "PgDn"},
      {72, "Home"},
      {73, "Shift+Home"},
      {74, "End"},
      {75, "Shift+End"},
      {76, "Shift+Left"},
      {79, "Shift+Down"},
      {80, "0"},
      {89, "9"},
      {90, "Numpad-0"},
      {99, "Numpad-9"},
      {100, "Plus (+)"},
      {101, "Minus (-)"},
      {102, "F1"},
      {111, "F10"},
      {112, "F11"},
      {113, "F12"},
      {114, "Shift+F3"},
      {121, "Shift+F10"},
      {122, "Multiply (*)"},
      {123, "Divide (/)"},
      {124, "Insert"},
      {125, "Ctrl+Insert"},
      {126, "Left mouse button"},
      {127, "Shift+Left mouse button"},
      {128, "Ctrl+Left mouse button"},
      {130, "Option+Left mouse button"},
      {133, "Ctrl+Shift+Option+Left mouse button"},
      {134, "Right mouse button"},
      {143, "Shift+Middle mouse button"},
      {150, "Wheel Up"},
      {153, "Ctrl+Shift+Wheel Up"},
      {158, "Wheel Down"},
      {165, "Ctrl+Shift+Option+Wheel Down"},
  };
  for (const Case& c : cases) EXPECT_EQ(name_of(one(c.slot)), c.name) << c.slot;
}

TEST_F(KeyComboName, ListsPrefixesAndRanges) {
  EXPECT_EQ(name_of(0, 0), "");
  EXPECT_EQ(name_of(0x01020000, 0), "Shortcuts: A, B");
  EXPECT_EQ(name_of(0x01FF0200, 1), "A, ... B");
  EXPECT_EQ(name_of(one(58), 0), "Shortcut: Ctrl+Esc");
  // 0x1C is 28, slot 27, and 0x3C is 60, slot 59, which is Return plus 32.
  EXPECT_EQ(name_of(0x1C3C0000, 0), "Shortcuts: Return/Enter, Ctrl+Return/Enter");
  EXPECT_EQ(name_of(177u << 24, 0), "Shortcut: Shift+K");
  EXPECT_EQ(name_of(0x00000051, 0), "Shortcut: 0");  // zero bytes are skipped anywhere
  EXPECT_EQ(name_of(0x51E70052, 1), "0, , 1");         // 231 writes nothing but is separated
  EXPECT_EQ(name_of(0x5152FF5A, 1), "0, 1, ... 9");
}

TEST_F(KeyComboName, StaysWithinTheCapacity) {
  // "Shortcuts: " is 11 bytes; "A, " fits, the name of slot 133 does not and is left out whole.
  EXPECT_EQ(name_of(0x01860000, 0, 20), "Shortcuts: A, ");
  // The prefix is cut to fit, four letters and the terminator, whereas a key name is written whole
  // or not at all: Esc needs four bytes and gives nothing in three.
  EXPECT_EQ(name_of(one(0), 0, 5), "Shor");
  EXPECT_EQ(name_of(one(0), 1, 2), "A");
  EXPECT_EQ(name_of(one(26), 1, 3), "");
}
