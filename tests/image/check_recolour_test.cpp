// Onion-skin tints, colour coding and the colour check on run-coded rows.
#include "image/check_recolour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One row of width 6: a literal, a run of three (count 2), a literal, a literal.
std::vector<uint32_t> row_of(uint32_t a, uint32_t run, uint32_t c, uint32_t d) {
  // A run takes as many words as it has pixels: the count less one, the colour, then filler, here
  // 0xDEAD. So 1 + 3 + 1 + 1 words fill the width of 6.
  return {a, 2, run, 0xDEAD, c, d};
}

TEST(TintHighlight, TintsVisiblePixelsAndKeepsControlWords) {
  // Second row repeats the first: its repeat word must survive.
  std::vector<uint32_t> image = row_of(0xFF102030, 0xC8ABCDEF, 0x00FF0102, 0x0000FFFF);
  // 0x8000 is 0x7FFF + 1, one repeat of the row above.
  image.insert(image.end(), {0x8000, 0, 0, 0, 0, 0});
  TintHighlight colours{};
  colours.direct = 0x00336699;
  runs_tint_highlight(image.data(), colours, 6, 2);
  const std::vector<uint32_t> expected = {0x6F336699, 2,          0x58336699, 0xDEAD,
                                          0x00FF0102, 0x0000FFFF, 0x8000, 0, 0, 0, 0, 0};
  EXPECT_EQ(image, expected);
}

TEST(TintHighlight, ColourCodingByMatch) {
  TintHighlight c{};
  c.other_page = 0x40010101;
  c.direct = 0x00020202;
  c.highlight = 0x00030303;
  c.second = 0xFFFF;
  c.second_match = 0x00050505;
  c.page = 7;
  c.page_colour = 0x00060606;
  struct Case {
    const char* what;
    uint32_t match, second, pixel, expected;
  };
  // A direct colour has a nonzero top byte; an entry has zero there, then opacity, page and entry
  // number. 0x00640710 is entry 0x10 of page 7 at opacity 0x64, so it takes page_colour. Opacity
  // plays no part in a match: 0x00FF0203 meets 0x00000203. The last digit of an expected colour
  // tells which rule chose it.
  const Case cases[] = {
      {"direct equal to the match", 0xFF112233, 0xFFFF, 0xFF112233, 0xFF030303},
      {"direct half transparent", 0xFF112233, 0xFFFF, 0x80112234, 0x7F020202},
      {"direct never matches an entry", 0x00000203, 0xFFFF, 0xFF000203, 0xFF020202},
      {"entry equal to the match", 0x00000203, 0xFFFF, 0x00FF0203, 0xFF030303},
      {"weak entry of the page", 0x00000203, 0xFFFF, 0x00640710, 0x71060606},
      {"entry of another page", 0x00000203, 0xFFFF, 0x00FF0910, 0x40010101},
      {"second direct colour by RGB", 0xFF112233, 0x01445566, 0xFF445566, 0xFF050505},
      {"second entry colour", 0xFF112233, 0x00000910, 0x00FF0910, 0xFF050505},
      {"transparent stays", 0xFF112233, 0xFFFF, 0x0000FFFF, 0x0000FFFF},
  };
  for (const Case& k : cases) {
    c.match = k.match;
    c.second = k.second;
    uint32_t pixel = k.pixel;
    runs_tint_highlight(&pixel, c, 1, 1);
    EXPECT_EQ(pixel, k.expected) << k.what;
  }
}

TEST(TintTwoTone, SplitsByCoverage) {
  std::vector<uint32_t> image = {0xFF000001, 0x40000002, 0x00C80101, 0x0000FFFF};
  // Opacity above 0x80 takes the second colour, for direct pixels (0xFF) and entries (0xC8) alike;
  // 0x40 takes the first. The tints' own top bytes, 0xAA and 0xBB, do not reach the result.
  runs_tint_two_tone(image.data(), 0xAA111111, 0xBB222222, 0x80, 4, 1);
  const std::vector<uint32_t> expected = {0x7F222222, 0x47111111, 0x7F222222, 0x0000FFFF};
  EXPECT_EQ(image, expected);
  image = {0xFF000001, 0x40000002};
  // Opacity equal to the limit, 255 here, still counts as the first colour.
  runs_tint_two_tone(image.data(), 0xAA111111, 0xBB222222, 255, 2, 1);
  EXPECT_EQ(image[0], 0x6F111111u);
}

TEST(IndexTagTable, PatternsFollowTheKey) {
  const uint32_t* table = index_tag_table(5);
  ASSERT_NE(table, nullptr);
  // A copy keeps the patterns of key 5 for the comparison below, even if those of key 6 are built
  // in the same memory.
  std::vector<uint32_t> first(table, table + kIndexTagEntries);
  for (uint32_t p : first) EXPECT_EQ(p & ~0x00F0F0F0u, 0u);  // never alpha, only bits 4-7
  // v = (k + 511 - j) mod 512: entry 511 holds v = k = 5 (bits 0 and 2).
  EXPECT_EQ(first[511], (1u << 22) | (1u << 6));
  EXPECT_EQ(first[512 + 511], (1u << 14) | (1u << 12));
  EXPECT_EQ(index_tag_table(5), table);
  const uint32_t* next = index_tag_table(6);
  ASSERT_NE(next, nullptr);
  // With key 6, entry j holds v = 6 + 511 - j, which is what key 5 holds at j - 1. Entry 0 has no
  // predecessor in the half and is left out.
  for (uint32_t j = 1; j < 512; ++j) EXPECT_EQ(next[j], first[j - 1]) << j;
}

TEST(ResolvePaletteTagged, ResolvesReferencesAndChecksColours) {
  std::vector<uint32_t> page(256, 0x0000FFFF);
  page[3] = 0xFF808080;
  ColourPageTable pages{};
  pages.pages[2] = page.data();
  const uint32_t* tags = index_tag_table(0);
  ASSERT_NE(tags, nullptr);
  // The tag of a reference is found at page + entry, so page 2, entry 3 uses tag 5. A direct
  // colour uses the second half: channels 1, 2 and 3 pack into 64 + 16 + 3 = 83.
  std::vector<uint32_t> image = {0x00FF0203, 0x00800203, 0x00FF0204, 0x00FF0903,
                                 0x0000FFFF, 0xFF010203};
  runs_resolve_palette_tagged(image.data(), &pages, 0, 6, 1);
  tags = index_tag_table(0);
  EXPECT_EQ(image[0], 0xFF808080 ^ tags[2 + 3]);
  EXPECT_EQ(image[1], 0x80808080 ^ tags[2 + 3]);
  // A transparent entry is never XORed into a reference or a run count.
  EXPECT_EQ(image[2], 0x0000FFFFu);
  // A missing page reads as opaque black.
  EXPECT_EQ(image[3], 0xFF000000 ^ tags[9 + 3]);
  EXPECT_EQ(image[4], 0x0000FFFFu);
  EXPECT_EQ(image[5], 0xFF010203 ^ tags[512 + (1 << 6 | 2 << 3 | 3)]);
  // A result with a zero top byte could be taken for a reference or a run count, so the
  // transparent word is the one exception.
  for (uint32_t w : image) EXPECT_TRUE(w == 0x0000FFFF || (w >> 24) != 0);
}

}  // namespace
