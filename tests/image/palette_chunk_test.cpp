// Palette records: layout, reading back with damaged sizes refused, and linked colour pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/palette_chunk.h"

namespace {

// Records are built in handle memory, which must be running before palette_chunk_build is called.
// The LinkedColours tests need none of it and use plain TEST.
class PaletteChunk : public testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no record is built without
  // memory.
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override { exit_mem(); }
};

// The size at byte 8 counts what follows the 12-byte head. It is copied out bytewise, so the chunk
// needs no alignment for a 32-bit read.
uint32_t size_field(const uint8_t* chunk) {
  uint32_t size;
  std::memcpy(&size, chunk + 8, 4);
  return size;
}

void set_size_field(uint8_t* chunk, uint32_t size) { std::memcpy(chunk + 8, &size, 4); }

TEST_F(PaletteChunk, BuildsTheRecordAndReadsItBack) {
  const uint32_t colours[] = {0xFF102030, 0x80FFEEDD};
  const uint8_t flags[] = {7, 9};
  const char* names[] = {"Ink", nullptr};
  MemHandle handle = 0;
  uint8_t* chunk = palette_chunk_build(colours, "Skin", flags, names, &handle, 0x42, 2);
  ASSERT_NE(chunk, nullptr);
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(mem4_translate(handle), chunk);
  const uint8_t head[] = {0, 0, 0, 0, 0, 'P', 101, 0};
  EXPECT_EQ(std::memcmp(chunk, head, 8), 0);
  // Two lead bytes, five bytes per colour and one terminator for each of the n + 1 names make 6n +
  // 3; the letters of "Skin" and "Ink" add 4 + 3, which gives 22.
  EXPECT_EQ(size_field(chunk), 6u * 2 + 3 + 4 + 3 + 0);
  EXPECT_EQ(chunk[12], 0x42);
  // The count is stored less one, so 256 colours fit in a byte and 0 cannot be expressed.
  EXPECT_EQ(chunk[13], 1);
  // A colour is stored highest byte first, whatever the machine's byte order, and its flag
  // follows.
  const uint8_t first[] = {0xFF, 0x10, 0x20, 0x30, 7};
  EXPECT_EQ(std::memcmp(chunk + 14, first, 5), 0);

  uint32_t read[2];
  uint8_t read_flags[2];
  // One slot more than there are colours: the palette's own name comes first, and a missing name
  // reads back as an empty string, not null.
  const char* read_names[3];
  ASSERT_EQ(palette_chunk_read(chunk, read, read_flags, read_names), 2);
  EXPECT_EQ(read[0], colours[0]);
  EXPECT_EQ(read[1], colours[1]);
  EXPECT_EQ(read_flags[1], 9);
  EXPECT_STREQ(read_names[0], "Skin");
  EXPECT_STREQ(read_names[1], "Ink");
  EXPECT_STREQ(read_names[2], "");
}

TEST_F(PaletteChunk, NamelessRecordEndsInZeros) {
  const uint32_t colours[] = {0x00001234, 0x0000FFFF, 0xFF000001};
  uint8_t* chunk = palette_chunk_build(colours, nullptr, nullptr, nullptr, nullptr, 0, 3);
  ASSERT_NE(chunk, nullptr);
  const uint32_t size = size_field(chunk);
  EXPECT_EQ(size, 6u * 3 + 3);
  // From byte 17, after the lead bytes and 3 * 5 colour bytes, only the four terminators of the
  // empty names remain.
  for (uint32_t i = 2 + 15; i < size; ++i) EXPECT_EQ(chunk[12 + i], 0) << i;
  uint32_t read[3];
  ASSERT_EQ(palette_chunk_read(chunk, read, nullptr, nullptr), 3);
  // A stored colour that would read as a run count is opaque black; the transparent word stays.
  EXPECT_EQ(read[0], kOpaqueBlack);
  EXPECT_EQ(read[1], 0x0000FFFFu);
  EXPECT_EQ(read[2], 0xFF000001u);
}

TEST_F(PaletteChunk, RecordTooShortForItsCountOrNamesIsRefused) {
  const uint32_t colours[] = {0xFF000000, 0xFFFFFFFF};
  const char* names[] = {"a", "b"};
  uint8_t* chunk = palette_chunk_build(colours, "p", nullptr, names, nullptr, 0, 2);
  ASSERT_NE(chunk, nullptr);
  const uint32_t size = size_field(chunk);
  // Zeroed outputs show that a refusal comes before anything is written.
  uint32_t read[256] = {};
  const char* read_names[257] = {};
  // Cut the last terminator off: the last name would run past the record.
  set_size_field(chunk, size - 1);
  EXPECT_EQ(palette_chunk_read(chunk, read, nullptr, read_names), 0);
  EXPECT_EQ(read[0], 0u);
  EXPECT_EQ(read_names[0], nullptr);
  // A count larger than the record holds.
  set_size_field(chunk, size);
  // 200 means 201 colours, which need at least 6 * 201 + 3 = 1209 bytes where the record has 18.
  chunk[13] = 200;
  EXPECT_EQ(palette_chunk_read(chunk, read, nullptr, read_names), 0);
  chunk[13] = 1;
  EXPECT_EQ(palette_chunk_read(chunk, read, nullptr, read_names), 2);
  EXPECT_STREQ(read_names[2], "b");
}

TEST_F(PaletteChunk, CountOutOfRangeBuildsNothing) {
  const uint32_t colours[1] = {0xFF000000};
  // An odd starting value shows that a refused build leaves the caller's handle as it was.
  MemHandle handle = 77;
  EXPECT_EQ(palette_chunk_build(colours, nullptr, nullptr, nullptr, &handle, 0, 0), nullptr);
  EXPECT_EQ(handle, 77u);
}

// The table points into the inner vectors. When store grows they are moved and keep their buffers,
// so pointers from earlier add calls stay valid; a copied Pages would still point into the
// original.
struct Pages {
  std::vector<std::vector<uint32_t>> store;
  ColourPageTable table{};
  uint32_t* add(uint32_t page) {
    store.emplace_back(256, 0x0000FFFFu);
    table.pages[page] = store.back().data();
    return table.pages[page];
  }
};

// A link has 0 in its top byte, then strength, page and index: ref(128, 1, 0) is 0x00800100.
// Nothing is masked, so each argument must stay within 255.
uint32_t ref(uint32_t strength, uint32_t page, uint32_t index) {
  return strength << 16 | page << 8 | index;
}

TEST(LinkedColours, ResolveByStrengthAndChain) {
  struct Case {
    const char* what;
    uint32_t entry;
    uint32_t expected;
  };
  // Full strength takes the target's colour as opaque and skips the inner strength of 10. Below
  // that they multiply: 254 * 10 / 255 is cut to 9, and 1 * 10 / 255 to 0, which becomes the
  // transparent word.
  const Case cases[] = {
      {"colour stays", 0xFF123456, 0xFF123456},
      {"empty entry is transparent", 0, 0x0000FFFF},
      {"half strength to opaque", ref(128, 1, 0), 0x80ABCDEF},
      {"full strength ignores inner strengths", ref(255, 1, 1), 0xFFABCDEF},
      {"strengths multiply below full", ref(254, 1, 1), 0x09ABCDEF},
      {"missing page is opaque black", ref(255, 9, 0), 0xFF000000},
      {"missing page scaled by strength", ref(128, 9, 0), 0x80000000},
      {"circular links end in black", ref(255, 1, 2), 0xFF000000},
      {"link to a transparent entry", ref(255, 1, 5), 0x0000FFFF},
      {"strength falls to nothing", ref(1, 1, 1), 0x0000FFFF},
  };
  for (const Case& c : cases) {
    Pages pages;
    uint32_t* p1 = pages.add(1);
    p1[0] = 0xFFABCDEF;
    p1[1] = ref(10, 1, 0);
    // Entries 2 and 3 link to each other, so following them has to stop by itself. Entry 5 keeps
    // the transparent fill from add.
    p1[2] = ref(255, 1, 3);
    p1[3] = ref(255, 1, 2);
    uint32_t* p0 = pages.add(0);
    p0[0] = c.entry;
    // Resolve only page 0 against page 1 as the fallback so that page 1 keeps its links.
    ColourPageTable only_zero{};
    only_zero.pages[0] = p0;
    resolve_linked_colours(&only_zero, &pages.table);
    EXPECT_EQ(p0[0], c.expected) << c.what;
  }
}

// Entries are resolved in place in rising order, so entry 1 meets the finished 0xFF000000 and
// scales it to 0x80000000. The transparent word also has a zero top byte but is not followed as a
// link.
TEST(LinkedColours, LaterEntriesSeeEarlierResolvedOnes) {
  Pages pages;
  uint32_t* p = pages.add(3);
  p[0] = ref(255, 4, 0);  // page 4 is missing: black
  p[1] = ref(128, 3, 0);  // sees the black just resolved
  resolve_linked_colours(&pages.table, nullptr);
  EXPECT_EQ(p[0], 0xFF000000u);
  EXPECT_EQ(p[1], 0x80000000u);
  EXPECT_EQ(p[2], 0x0000FFFFu);
}

}  // namespace
