// Checks of the native scene file's head, chunk heads and chunk payload sizes against damaged
// input, and the chunk mask sequence the writer and reader share.
#include "scene/tks_chunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/crc16.h"

namespace {

// A head of `entries` entries (filled with a pattern) of which `present` are in the buffer.
std::vector<uint8_t> file_head(uint8_t entries, size_t present, bool with_crc) {
  // Byte 9 claims `entries`, but only `present` of them take up room, so a head can promise more
  // than it holds.
  std::vector<uint8_t> head(TKS_HEAD_FIXED_SIZE + present * TKS_HEAD_ENTRY_SIZE);
  std::copy_n("ZEMBOVMV", 8, head.begin());
  head[8] = 3;
  head[9] = entries;
  be32_write(&head[12], 7);
  for (size_t i = TKS_HEAD_FIXED_SIZE; i < head.size(); ++i) head[i] = uint8_t(i * 7 + 1);
  // The CRC covers the entries alone, not the fixed part before them. Without it bytes 10 and 11
  // stay 0, which the check takes as "not checked".
  if (with_crc)
    be16_write(&head[10], crc16_buffer(&head[TKS_HEAD_FIXED_SIZE], head.size() - 16));
  return head;
}

TEST(TksHead, DamagedHeadsAreRefused) {
  struct Case {
    const char* name;
    uint8_t entries;
    size_t present;
    bool with_crc;
    int flip;  // entry byte to flip after the CRC was set, -1 for none
    Status expected;
  };
  // The flip position counts from the first entry byte. With entries of 32 bytes, 31 is the last
  // byte of a single entry and 40 lies in the second one. The two cases at 64 and 65 entries mark
  // the upper limit, and the 65 are all present, so only their number can be at fault.
  const Case cases[] = {
      {"one entry with its CRC", 1, 1, true, -1, STATUS_OK},
      {"64 entries with their CRC", 64, 64, true, -1, STATUS_OK},
      {"CRC 0 leaves the entries unchecked", 2, 2, false, 5, STATUS_OK},
      {"no entries", 0, 0, false, -1, STATUS_DAMAGED},
      {"65 entries", 65, 65, false, -1, STATUS_DAMAGED},
      {"head shorter than its entries", 3, 2, false, -1, STATUS_DAMAGED},
      {"entry byte changed", 2, 2, true, 40, TKS_STATUS_CHECKSUM},
      {"last entry byte changed", 1, 1, true, 31, TKS_STATUS_CHECKSUM},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = file_head(c.entries, c.present, c.with_crc);
    // Flipping one bit is enough, since a CRC-16 detects every single-bit change.
    if (c.flip >= 0) bytes[TKS_HEAD_FIXED_SIZE + size_t(c.flip)] ^= 0x10;
    TksHead head{};
    EXPECT_EQ(tks_head_check(bytes.data(), bytes.size(), &head), c.expected) << c.name;
    // The fields are compared only for accepted heads; nothing is asked of them after a refusal.
    if (c.expected == STATUS_OK) {
      EXPECT_EQ(head.entries, c.entries) << c.name;
      EXPECT_EQ(head.object_count, 7u) << c.name;
      EXPECT_EQ(head.version, 3) << c.name;
    }
  }
  std::vector<uint8_t> cut = file_head(1, 1, true);
  TksHead head{};
  // The buffer holds a whole valid head, but the length passed is one byte short of the fixed
  // part. The check has to go by that length.
  EXPECT_EQ(tks_head_check(cut.data(), 15, &head), STATUS_DAMAGED);
}

// The chunk count is read from this program's own first entry only: another writer's entry, or
// one that only begins like the mark, promises no count.
TEST(TksHead, TheChunkCountComesFromTheOwnEntryOnly) {
  struct Case {
    const char* name;
    std::string entry;
    uint32_t expected;
  };
  // sizeof takes in the zero that ends the mark, so the own entry carries it too. The third case
  // puts an "s" in that place and must no longer match.
  const std::string mark(TKS_OWN_ENTRY_MARK, sizeof TKS_OWN_ENTRY_MARK);
  const Case cases[] = {
      {"own entry", mark, 4242},
      {"another writer's", "Other scene document", 0},
      {"the mark not ended", std::string(TKS_OWN_ENTRY_MARK) + "s", 0},
  };
  for (const Case& c : cases) {
    // The head is made without a CRC because the entry is rewritten below, which would make a sum
    // taken here wrong.
    std::vector<uint8_t> bytes = file_head(1, 1, false);
    std::fill(bytes.begin() + TKS_HEAD_FIXED_SIZE, bytes.end(), 0);
    std::copy(c.entry.begin(), c.entry.end(), bytes.begin() + TKS_HEAD_FIXED_SIZE);
    // The count is written in all three cases, so a result of 0 shows that it was there and was
    // passed over.
    be32_write(&bytes[TKS_HEAD_FIXED_SIZE + TKS_OWN_ENTRY_COUNT_AT], 4242);
    TksHead head{};
    ASSERT_EQ(tks_head_check(bytes.data(), bytes.size(), &head), STATUS_OK) << c.name;
    EXPECT_EQ(head.chunk_count, c.expected) << c.name;
  }
}

// Packs the class into the top 3 bits and the length in words into the other 29: class 4 with 5
// words gives 0x80000005. The length is taken as given, without regard to any payload, so that a
// case can state a wrong one.
std::vector<uint8_t> chunk_head(uint8_t chunk_class, uint32_t words, const char* b4_7,
                                uint32_t value) {
  std::vector<uint8_t> bytes(TKS_CHUNK_HEAD_SIZE);
  be32_write(bytes.data(), (uint32_t(chunk_class) << 29) | words);
  std::copy_n(b4_7, 4, bytes.begin() + 4);
  be32_write(&bytes[8], value);
  return bytes;
}

// `remaining` counts the bytes after the 12-byte chunk head. A length of 5 words is 20 bytes and
// leaves 8 of payload, so 8 remaining bytes pass and 7 do not.
TEST(TksChunkHead, LengthsAreCheckedAgainstTheHeadAndTheFileEnd) {
  struct Case {
    const char* name;
    uint8_t chunk_class;
    uint32_t words;
    uint64_t remaining;
    Status expected;
    uint8_t read_class;
  };
  // A length below 3 words cannot even hold the head. The largest one, 0x1FFFFFFF words, is
  // 0x7FFFFFFC bytes and still fits 32 bits, so it must fail against the file end and not by
  // wrapping. Class 0 is not damage but has a status of its own, which lets a reader stop cleanly
  // at the next document.
  const Case cases[] = {
      {"another document follows", 0, 3, 100, TKS_STATUS_NEXT_DOCUMENT, 0},
      {"zero length", 5, 0, 100, STATUS_DAMAGED, 0},
      {"length below the head", 4, 2, 100, STATUS_DAMAGED, 0},
      {"head only", 6, 3, 0, STATUS_OK, TKS_CLASS_SETTINGS},
      {"payload up to the file end", 4, 5, 8, STATUS_OK, TKS_CLASS_OBJECT},
      {"payload past the file end", 4, 5, 7, STATUS_DAMAGED, 0},
      {"largest length, short file", 5, 0x1FFFFFFF, 1000, STATUS_DAMAGED, 0},
      {"class 1 reads as tagged", 1, 3, 0, STATUS_OK, TKS_CLASS_TAGGED},
      {"class 3 reads as tagged", 3, 3, 0, STATUS_OK, TKS_CLASS_TAGGED},
      {"class 7 reads as tagged", 7, 3, 0, STATUS_OK, TKS_CLASS_TAGGED},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = chunk_head(c.chunk_class, c.words, "XSab", 0x01020304);
    TksChunkHead head{};
    EXPECT_EQ(tks_chunk_head_parse(bytes.data(), c.remaining, &head), c.expected) << c.name;
    if (c.expected == STATUS_OK) {
      EXPECT_EQ(head.chunk_class, c.read_class) << c.name;
      EXPECT_EQ(head.length, c.words * 4) << c.name;
      // The value comes out as it stands in the file: parsing a head does not remove the mask.
      EXPECT_EQ(head.value, 0x01020304u) << c.name;
      EXPECT_EQ(head.b6, 'a') << c.name;
    }
  }
}

// Fills a parsed head directly, so the checks that take one can be tested without going through
// bytes.
TksChunkHead record(uint8_t chunk_class, uint32_t length, uint8_t flags, uint32_t value) {
  TksChunkHead head{};
  head.chunk_class = chunk_class;
  head.length = length;
  head.b7 = flags;
  head.value = value;
  return head;
}

// The room for data is the length less the 12 bytes of head: a length of 16 has room for 4 bytes,
// so sizes 1 and 4 pass and 5 does not.
TEST(TksRecord, DataSizeMustFitTheChunk) {
  struct Case {
    uint32_t length;
    uint32_t size;
    Status expected;
  };
  const Case cases[] = {
      {12, 0, STATUS_OK},
      {16, 4, STATUS_OK},
      {16, 1, STATUS_OK},  // padded to a whole word
      {16, 5, STATUS_DAMAGED},
      {12, 1, STATUS_DAMAGED},
      {16, 0xFFFFFFF8u, STATUS_DAMAGED},  // wraps to 4 in 32-bit arithmetic
  };
  for (const Case& c : cases)
    EXPECT_EQ(tks_record_check(record(TKS_CLASS_SETTINGS, c.length, 0, c.size)), c.expected)
        << c.length << " " << c.size;
}

// The terminator must lie inside the given size. "run" with its zero needs 4 bytes, and with size
// 3 the zero is outside and the name is refused. A lone zero is a valid empty name, but size 0 is
// not, as it holds no terminator.
TEST(TksRecord, ObjectNamesNeedTheirTerminator) {
  const uint8_t named[] = {'r', 'u', 'n', 0};
  const uint8_t empty_name[] = {0, 0, 0, 0};
  const uint8_t unterminated[] = {'w', 'a', 'l', 'k'};
  EXPECT_EQ(tks_object_name_check(named, 4), STATUS_OK);
  EXPECT_EQ(tks_object_name_check(empty_name, 4), STATUS_OK);
  EXPECT_EQ(tks_object_name_check(unterminated, 4), STATUS_DAMAGED);
  EXPECT_EQ(tks_object_name_check(named, 3), STATUS_DAMAGED);
  EXPECT_EQ(tks_object_name_check(named, 0), STATUS_DAMAGED);
  // An object head takes both the object class and its flag; either one without the other is an
  // ordinary record.
  EXPECT_TRUE(tks_is_object_head(record(TKS_CLASS_OBJECT, 16, TKS_RECORD_OBJECT_HEAD, 0)));
  EXPECT_FALSE(tks_is_object_head(record(TKS_CLASS_SETTINGS, 16, TKS_RECORD_OBJECT_HEAD, 0)));
  EXPECT_FALSE(tks_is_object_head(record(TKS_CLASS_OBJECT, 16, TKS_RECORD_LAST, 0)));
}

// The two tag letters land in b4 and b5, and the value stays 0, so the cases below turn on length
// and flags alone.
TksChunkHead tagged(const char* tag, uint32_t length, uint8_t b6, uint8_t b7) {
  TksChunkHead head{};
  head.chunk_class = TKS_CLASS_TAGGED;
  head.length = length;
  head.b4 = uint8_t(tag[0]);
  head.b5 = uint8_t(tag[1]);
  head.b6 = b6;
  head.b7 = b7;
  return head;
}

// Each tag has its own rule for the payload, which is the length less 12. XS must have exactly 8
// bytes, DT whole runs of 8, and IB at most 63 words. A tag that is not known passes whatever its
// flag bytes hold.
TEST(TksTagged, PayloadSizesMatchWhatTheHeadSays) {
  struct Case {
    const char* name;
    const char* tag;
    uint32_t length;
    uint8_t b6, b7;
    Status expected;
  };
  // For SC and XL, bit 0 of byte 7 says whether a name follows the fixed part, and the length has
  // to agree. SC has 4 fixed bytes, so 16 is right without a name and 20 with one; XL has 44, so
  // 56 and 60. Bit 0x80 of the same byte has no say in this: XL passes with 0x80 and no name.
  const Case cases[] = {
      {"NM name fills the payload", "NM", 16, 0, 4, STATUS_OK},
      {"NM name longer than the payload", "NM", 16, 0, 5, STATUS_DAMAGED},
      {"NM long name length", "NM", 16, 1, 0, STATUS_DAMAGED},
      {"TS empty", "TS", 12, 0, 0, STATUS_OK},
      {"TS seconds", "TS", 16, 0, 0, STATUS_OK},
      {"XS of 20", "XS", 20, 0, 0, STATUS_OK},
      {"XS of 16", "XS", 16, 0, 0, STATUS_DAMAGED},
      {"XS of 24", "XS", 24, 0, 0, STATUS_DAMAGED},
      {"IB empty", "IB", 12, 0, 0, STATUS_OK},
      {"IB of 63 words", "IB", 12 + 63 * 4, 0, 0, STATUS_OK},
      {"IB of 64 words", "IB", 12 + 64 * 4, 0, 0, STATUS_DAMAGED},
      {"DT of one run", "DT", 20, 0, 0, STATUS_OK},
      {"DT of a run and a half", "DT", 24, 0, 0, STATUS_DAMAGED},
      {"SC without name", "SC", 16, 0, 0, STATUS_OK},
      {"SC name flag without name", "SC", 16, 0, 1, STATUS_DAMAGED},
      {"SC name without flag", "SC", 20, 0, 0, STATUS_DAMAGED},
      {"SC with name", "SC", 20, 0, 1, STATUS_OK},
      {"SC shorter than its fixed part", "SC", 12, 0, 0, STATUS_DAMAGED},
      {"XL without name", "XL", 56, 0, 0x80, STATUS_OK},
      {"XL with name", "XL", 60, 0, 0x81, STATUS_OK},
      {"XL name flag without name", "XL", 56, 0, 0x01, STATUS_DAMAGED},
      {"XL shorter than its settings", "XL", 52, 0, 0, STATUS_DAMAGED},
      {"LV with name", "LV", 24, 0, 1, STATUS_OK},
      {"LV shorter than its settings", "LV", 16, 0, 0, STATUS_DAMAGED},
      {"unknown tag", "ZZ", 12, 0xFF, 0xFF, STATUS_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tks_tagged_check(tagged(c.tag, c.length, c.b6, c.b7)), c.expected) << c.name;
  // Seconds cut short: one to three bytes of payload are damage, unless byte 6 says skip.
  for (uint32_t extra = 1; extra < 4; ++extra) {
    EXPECT_EQ(tks_tagged_check(tagged("TS", 12 + extra, 0, 0)), STATUS_DAMAGED) << extra;
    EXPECT_EQ(tks_tagged_check(tagged("TS", 12 + extra, 1, 0)), STATUS_OK) << extra;
  }
}

// Tests which chunks may come next, given what the chunks before them left open. The states build
// on one another, each a copy of an earlier one with the fields changed that the next chunk would
// change.
TEST(TksOrder, ChunksNeedWhatTheyBelongTo) {
  TksOpenState none{};
  TksOpenState chain{};
  chain.chain_open = true;
  TksOpenState fresh_column{};
  fresh_column.chain_open = fresh_column.column_open = true;
  // A column that has just begun accepts both a remap table and runs.
  fresh_column.runs_open = fresh_column.remap_allowed = true;
  TksOpenState column_with_runs = fresh_column;
  // Once runs have come the table is closed, but more runs may still follow.
  column_with_runs.remap_allowed = false;
  TksOpenState column_with_table = fresh_column;
  // A second table with entries is refused here even though remap_allowed is still set; only an
  // empty one passes.
  column_with_table.column_has_remap = true;
  TksOpenState xsheet = chain;
  // No column is open in this state, so the XL case shows that a level needs the x-sheet alone.
  // The LV case on a fresh column shows the reverse: an open column does not stand in for an
  // x-sheet.
  xsheet.xsheet_open = true;
  struct Case {
    const char* name;
    const TksOpenState* open;
    TksChunkHead head;
    Status expected;
  };
  const Case cases[] = {
      {"settings record without a chain", &none, record(TKS_CLASS_SETTINGS, 16, 0, 4),
       STATUS_DAMAGED},
      {"settings record on a chain", &chain, record(TKS_CLASS_SETTINGS, 16, 0, 4), STATUS_OK},
      {"object record anywhere", &none, record(TKS_CLASS_OBJECT, 16, 1, 4), STATUS_OK},
      {"IB without a column", &chain, tagged("IB", 16, 0, 0), STATUS_DAMAGED},
      {"IB on a fresh column", &fresh_column, tagged("IB", 16, 0, 0), STATUS_OK},
      {"IB after runs", &column_with_runs, tagged("IB", 16, 0, 0), STATUS_DAMAGED},
      {"IB entries on a column with a table", &column_with_table, tagged("IB", 16, 0, 0),
       STATUS_DAMAGED},
      {"empty IB on a column with a table", &column_with_table, tagged("IB", 12, 0, 0),
       STATUS_OK},
      {"DT without a column", &chain, tagged("DT", 20, 0, 0), STATUS_DAMAGED},
      {"DT after DT", &column_with_runs, tagged("DT", 20, 0, 0), STATUS_OK},
      {"XL before any x-sheet", &chain, tagged("XL", 56, 0, 0), STATUS_DAMAGED},
      {"LV before any x-sheet", &fresh_column, tagged("LV", 20, 0, 0), STATUS_DAMAGED},
      {"XL in an x-sheet", &xsheet, tagged("XL", 56, 0, 0), STATUS_OK},
      {"XS anywhere", &none, tagged("XS", 20, 0, 0), STATUS_OK},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tks_chunk_order_check(*c.open, c.head), c.expected) << c.name;
}

// Lays the runs out as the file does: 8 bytes each, the length first and then the cell code, both
// big-endian.
std::vector<uint8_t> runs(const std::vector<std::pair<uint32_t, uint32_t>>& list) {
  std::vector<uint8_t> bytes(list.size() * 8);
  for (size_t i = 0; i < list.size(); ++i) {
    be32_write(&bytes[i * 8], list[i].first);
    be32_write(&bytes[i * 8 + 4], list[i].second);
  }
  return bytes;
}

// Checks the running frame total and the remap indexes. A total of 0xFFFFFFF0 + 0x0F = 0xFFFFFFFF
// still fits, while adding 0x10 would wrap to 0. Frames the column already holds count as well, so
// a run list that is fine by itself can be refused.
TEST(TksRuns, ZeroOverflowingAndDanglingRunsAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> list;
    uint32_t frames;
    uint32_t remap_words;
    uint8_t version;
    Status expected;
  };
  // The remap index is the top byte of a code and counts from 1: with 2 table words, 0x02000007 is
  // the last entry and 0x03000007 is past it. In a version 1 file those bits belong to an id, so
  // the same code passes without any table.
  const Case cases[] = {
      {"ids, effects and empties", {{3, 0x80001000}, {2, 0x40000005}, {1, 0}}, 0, 0, 3,
       STATUS_OK},
      {"zero-length run", {{3, 0x80001000}, {0, 0}}, 0, 0, 3, STATUS_DAMAGED},
      {"total fills 32 bits", {{0xFFFFFFF0u, 0}, {0x0F, 0}}, 0, 0, 3, STATUS_OK},
      {"total beyond 32 bits", {{0xFFFFFFF0u, 0}, {0x10, 0}}, 0, 0, 3, STATUS_DAMAGED},
      {"column already holds frames", {{0x10, 0}}, 0xFFFFFFF0u, 0, 3, STATUS_DAMAGED},
      {"remap index inside the table", {{1, 0x02000007}}, 0, 2, 3, STATUS_OK},
      {"remap index past the table", {{1, 0x03000007}}, 0, 2, 3, STATUS_DAMAGED},
      {"remap index without a table", {{1, 0x01000000}}, 0, 0, 3, STATUS_DAMAGED},
      {"older files store ids there", {{1, 0x03000007}}, 0, 0, 1, STATUS_OK},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = runs(c.list);
    // The second argument is the number of runs, not of bytes.
    EXPECT_EQ(tks_runs_check(bytes.data(), c.list.size(), c.frames, c.remap_words, c.version),
              c.expected)
        << c.name;
  }
}

// Starting from 0 the sequence still gives a mask that is not 0.
TEST(TksMask, SequenceIsFixedAndMovesFromZero) {
  // The values are part of the file format: files written earlier must still unmask.
  uint32_t state = 0;
  EXPECT_EQ(tks_mask_next(&state), 0x3C6EF35Fu);
  EXPECT_EQ(tks_mask_next(&state), 0x47502932u);
  // Writer and reader keep separate states that agree only while both start from the same number
  // and draw once for each masked value, in the same order. One draw too many or too few would
  // spoil every later value.
  uint32_t writer = 0xBEEF, reader = 0xBEEF;
  for (uint32_t value : {0u, 7u, 0xFFFFFFFFu}) {
    // XOR with the same mask twice gives the value back; a value of 0 is stored as the mask
    // itself.
    uint32_t stored = value ^ tks_mask_next(&writer);
    EXPECT_EQ(stored ^ tks_mask_next(&reader), value);
  }
}

}  // namespace
