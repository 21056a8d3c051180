// Theme code mappings, frame scaling and the configuration word tables.
#include "gui/theme.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The low five bits of a code pass through unchanged while the element above them is exchanged:
// 0x080 | 0x12 becomes 0x0C0 | 0x12. A code that is already inactive, or has no inactive form,
// maps to itself, so applying the mapping twice to these cases does no harm.
TEST(Theme, InactiveForms) {
  struct Case {
    uint32_t code, inactive;
  } cases[] = {
      {0x000, 0x040}, {0x020 | 5, 0x060 | 5},  // canvas, label
      {0x040, 0x040}, {0x060, 0x060},          // already inactive
      {0x080 | 0x12, 0x0C0 | 0x12},            // button
      {0x0A0, 0x0E0},                          // button_on
      {0x0E0, 0x0E0},                          // button_on_inactive stays
      {0x380 | 3, 0x400 | 3},                  // gauge becomes list_inactive
      {0x3E0, 0x400},                          // list_objects
      {0x420, 0x420},                          // display
      {55 << 5, 57 << 5}, {56 << 5, 58 << 5}, {(103 << 5) | 7, (105 << 5) | 7},
  };
  for (const Case& c : cases) EXPECT_EQ(theme_code_inactive(c.code), c.inactive) << c.code;
}

// A code without an on form comes back as it went in, as 0x000, 0x5A0 and 0x5C0 do. The low bits
// are kept here too: 0x080 | 0x12 gives 0xA0 | 0x12, which is 0xB2.
TEST(Theme, OnForms) {
  struct Case {
    uint32_t code, on;
  } cases[] = {
      {0x000, 0x000}, {0x080 | 0x12, 0xB2}, {0x0C0, 0x0E0}, {0x520, 0x540}, {0x560, 0x580},
      {0x5A0, 0x5A0}, {34 << 5, 35 << 5},   {38 << 5, 39 << 5}, {55 << 5, 56 << 5},
      {(57 << 5) | 9, (58 << 5) | 9},       {0x5C0, 0x5C0},
  };
  for (const Case& c : cases) EXPECT_EQ(theme_code_on(c.code), c.on) << c.code;
}

// Scaling divides whole numbers, so a frame of 1 at 1/3 would come out as 0 and is raised to 1. A
// frame of 4 gives 4 * 1 / 3 = 1, and one that was 0 to begin with stays 0.
TEST(Theme, ScaledFrameNeverVanishes) {
  theme_reset();
  theme_frame_set(0x80, 1);
  theme_frame_set(0xA0, 4);
  theme_scale_set(1, 3);
  EXPECT_EQ(theme_frame_scaled(0x80), 1);
  EXPECT_EQ(theme_frame_scaled(0xA0), 1);
  EXPECT_EQ(theme_frame_scaled(0x00), 0);
  theme_scale_set(3, 2);
  EXPECT_EQ(theme_frame_scaled(0xA0), 6);
  // The scale applies only on reading: the stored frame is still 4 after the scaled one read 6.
  EXPECT_EQ(theme_frame(0xA0), 4);
  // The first code past the end of the table answers 0 instead of being read.
  EXPECT_EQ(theme_frame(THEME_CODE_COUNT), 0);
  // Frames and scale outlive a test, so they are put back for whichever runs next.
  theme_reset();
}

// A prefix search over a table finds the longest word the text begins with.
uint32_t first_prefix(const ThemeWord* table, const char* text) {
  // The first match wins, not the longest, so the result is right only if the table's order is. A
  // null word ends each table.
  for (; table->word; ++table)
    if (std::strncmp(text, table->word, std::strlen(table->word)) == 0) return table->value;
  return 0xFFFFFFFF;
}

// Each word is compared with those after it. A longer word that begins with an earlier one could
// not be reached: were "canvas" before "canvas_inactive", the latter would read as 0, not 0x40.
TEST(Theme, WordTablesListLongerWordsFirst) {
  for (const ThemeWord* table :
       {kThemeElementWords, kThemeRoleWords, kThemePlaneWords, kThemeLookWords,
        kThemeStyleWords, kThemeComplexityWords, kThemeFrameWords, kThemePropertyWords})
    for (const ThemeWord* a = table; a->word; ++a)
      for (const ThemeWord* b = a + 1; b->word; ++b)
        EXPECT_FALSE(std::strlen(b->word) > std::strlen(a->word) &&
                     std::strncmp(b->word, a->word, std::strlen(a->word)) == 0)
            << a->word << " stands before " << b->word;
  // Text after the matched word is ignored, here ".frame".
  EXPECT_EQ(first_prefix(kThemeElementWords, "button_exit_on_inactive.frame"), 58u << 5);
  EXPECT_EQ(first_prefix(kThemeElementWords, "canvas_inactive"), 0x40u);
  EXPECT_EQ(first_prefix(kThemeElementWords, "inactive"), 0x40u);
  EXPECT_EQ(first_prefix(kThemeElementWords, "canvas"), 0u);
  EXPECT_EQ(first_prefix(kThemeStyleWords, "raised-outline-shadow"), 0x1Au);
  EXPECT_EQ(first_prefix(kThemeStyleWords, "solid-bg"), 0x181u);
  EXPECT_EQ(first_prefix(kThemeStyleWords, "roundbutton-shadow"), 0x87u);
  EXPECT_EQ(first_prefix(kThemeRoleWords, "highlight"), 3u);
  int elements = 0;
  for (const ThemeWord* w = kThemeElementWords; w->word; ++w) ++elements;
  EXPECT_EQ(elements, 107);  // 106 named elements and the second name "inactive"
}

}  // namespace
