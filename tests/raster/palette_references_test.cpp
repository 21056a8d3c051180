// Palette references: worked strengths, the run-coded and raw forms agreeing, runs resolved in
// place without disturbing the form, the reference test, the clean-up steps, and the raw form
// independent of the thread count.
#include <gtest/gtest.h>

#include "raster/palette_references.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {

// Pages 0 and 7 exist; 7 holds an opaque colour, a colour of alpha 100, the transparent pixel
// and an empty entry.
struct Pages {
  uint32_t zero[256] = {};
  uint32_t seven[256] = {};
  // Holds the addresses of the two arrays in this same object, so a copy of Pages would still
  // refer to the original's colours.
  ColourPageTable table{};
  Pages() {
    for (int i = 0; i < 256; ++i) zero[i] = 0xFF000000u | uint32_t(i);
    seven[1] = 0xFF112233u;
    seven[2] = 0x64445566u;
    seven[3] = 0x0000FFFFu;
    seven[4] = 0;
    table.pages[0] = zero;
    table.pages[7] = seven;
  }
};

// The alpha byte stays 0, which marks the word as a reference. Page and index must be below 256,
// and a strength of 0 would give a word no greater than 0xFFFF, which is no reference.
uint32_t ref(uint32_t strength, uint32_t page, uint32_t index) { return strength << 16 | page << 8 | index; }

TEST(PaletteReferences, ResolvesByStrength) {
  Pages pages;
  // The resulting alpha is the entry's alpha scaled by the strength: 200 * 100 / 255 gives 78 =
  // 0x4E, while 1 * 100 / 255 gives 0 and therefore the transparent word.
  struct Case {
    const char* name;
    uint32_t in, out;
  } cases[] = {
      {"full strength takes the colour", ref(255, 7, 1), 0xFF112233u},
      {"strength 128 of opaque", ref(128, 7, 1), 0x80112233u},
      {"strength 200 of alpha 100", ref(200, 7, 2), 0x4E445566u},
      {"strength 1 of alpha 100 is transparent", ref(1, 7, 2), 0x0000FFFFu},
      {"entry transparent", ref(255, 7, 3), 0x0000FFFFu},
      {"empty entry never a count word", ref(255, 7, 4), 0x0000FFFFu},
      {"transparent pixel stays", 0x0000FFFFu, 0x0000FFFFu},
      {"direct colour stays", 0x01020304u, 0x01020304u},
      {"page 0", ref(255, 0, 9), 0xFF000009u},
  };
  for (const Case& c : cases) {
    uint32_t runs = c.in, raw = c.in;
    // In a 1 x 1 picture a lone pixel word is valid in both forms, so one input serves both
    // functions.
    runs_resolve_palette(&runs, &pages.table, 1, 1);
    raw_resolve_palette(&raw, &pages.table, 1);
    EXPECT_EQ(runs, c.out) << c.name;
    EXPECT_EQ(raw, c.out) << c.name;
  }
}

TEST(PaletteReferences, RunCodedFormResolvesRunsAndKeepsRepeats) {
  Pages pages;
  const int w = 600, h = 4;
  Words raw(size_t(w) * h, 0x0000FFFFu);
  for (int x = 50; x < 550; ++x) raw[x] = ref(128, 7, 1);
  for (int y = 1; y < h; ++y) std::copy(raw.begin(), raw.begin() + w, raw.begin() + int64_t(y) * w);
  // The last row now differs from the others and has to be stored, while rows 1 and 2 remain
  // repeats of row 0. Both kinds of row are thus resolved.
  raw[int64_t(3) * w + 599] = ref(255, 0, 5);
  Words p = runs_scribbled(compressed(raw, w, h), w, h);
  runs_resolve_palette(p.data(), &pages.table, w, h);
  ASSERT_EQ(runs_form_error(p, w, h), "");
  // The first 50 transparent pixels fill words 0 to 49, so the next item starts at word 50 with
  // the count 499.
  EXPECT_EQ(p[50], 499u) << "the run of 500 stays one item";
  EXPECT_EQ(p[51], 0x80112233u);
  Words expected = raw;
  raw_resolve_palette(expected.data(), &pages.table, int64_t(expected.size()));
  EXPECT_EQ(runs_expanded(p, w, h), expected);
}

TEST(PaletteReferences, EmptySizesChangeNothing) {
  Pages pages;
  uint32_t w = ref(255, 7, 1);
  runs_resolve_palette(&w, &pages.table, 0, 1);
  runs_resolve_palette(&w, &pages.table, 1, -1);
  raw_resolve_palette(&w, &pages.table, 0);
  EXPECT_EQ(w, ref(255, 7, 1));
  // The word is a reference, yet a picture of width 0 has no pixels, so none is found.
  EXPECT_EQ(runs_has_palette_refs(&w, 0, 1), 0);
}

TEST(PaletteReferences, FindsReferencesInLiteralsAndRuns) {
  const int w = 40, h = 3;
  Words plain(size_t(w) * h, 0xFF102030u);
  for (int x = 0; x < 10; ++x) plain[x] = 0x0000FFFFu;
  // The transparent pixel has alpha 0 too but does not count as a reference.
  EXPECT_EQ(runs_has_palette_refs(compressed(plain, w, h).data(), w, h), 0);

  Words in_run = plain;
  for (int x = 20; x < 40; ++x) in_run[int64_t(2) * w + x] = ref(128, 3, 3);
  // STATUS_NONE is the answer for a reference found; 0 means there is none. Here the reference is
  // the second run of the last row, so the search has to step over a whole run to reach it.
  EXPECT_EQ(runs_has_palette_refs(compressed(in_run, w, h).data(), w, h), STATUS_NONE);

  Words literal = plain;
  // The smallest reference word, 0x00010000, as a literal at the very end of a row, behind a run
  // of 39.
  literal[int64_t(1) * w + 39] = ref(1, 0, 0);
  EXPECT_EQ(runs_has_palette_refs(compressed(literal, w, h).data(), w, h), STATUS_NONE);
}

TEST(PaletteReferences, CleanUpSteps) {
  const Words in = {0x00000000u, 0x00000007u, 0x0000FFFEu, 0x0000FFFFu, 0x00010203u, 0x01000000u, 0xFF123456u};
  Words invisible = in, low = in;
  // The two steps differ on 0x00010203: the first replaces every word of alpha 0, the second only
  // words below 0xFFFF, so it keeps palette references.
  raw_clear_invisible(invisible.data(), int64_t(in.size()));
  raw_clear_low_words(low.data(), int64_t(in.size()));
  EXPECT_EQ(invisible, (Words{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x01000000u, 0xFF123456u}));
  EXPECT_EQ(low, (Words{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x00010203u, 0x01000000u, 0xFF123456u}));
}

TEST(PaletteReferences, RawFormSameForAnyThreadCount) {
  Pages pages;
  for (int i = 0; i < 256; ++i) pages.seven[i] = uint32_t(i) << 24 | 0x203040u;
  const int w = 700, h = 300;
  Words in = blocky_picture(w, h, 5);
  // The strength runs from 1 to 255 and never reaches 0, so each of these words is a real
  // reference.
  for (size_t i = 0; i < in.size(); i += 3) in[i] = ref(1 + uint32_t(i % 255), (i & 8) ? 7 : 0, uint32_t(i / 3 % 256));
  Words one = in, many = in;
  {
    Threads t(1);
    raw_resolve_palette(one.data(), &pages.table, int64_t(one.size()));
  }
  {
    Threads t(4);
    raw_resolve_palette(many.data(), &pages.table, int64_t(many.size()));
  }
  EXPECT_EQ(one, many);
  // Entries with little or no alpha must come out as the transparent word, not as a word in the
  // range of run counts.
  for (uint32_t v : one) EXPECT_GE(v, 0xFFFFu);
}

}  // namespace
