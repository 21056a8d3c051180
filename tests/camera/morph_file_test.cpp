// The morph file: maps read into coded picture data and written back entry for entry, the
// entry forms chosen by what the map holds, and the refusals of damaged files.
#include "camera/morph_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "scene/morph_map.h"
#include "tests/camera/move_file_support.h"

namespace {

// A morph file from its head values and entry words (kind 1 words strength << 24 | index,
// 0 absent; kind 2 words as they are).
std::string morph_bytes(uint8_t flags, int width, int height, int display,
                        const std::vector<uint32_t>& entries, const uint32_t* peg = nullptr) {
  // The head is 12 bytes: the five letters, the flag byte and three 16-bit values, high byte
  // first. The peg line, if given, adds 16 bytes before the entries.
  std::string b = "TMORF";
  b += char(flags);
  for (int v : {width, height, display}) {
    b += char(v >> 8);
    b += char(v & 0xFF);
  }
  if (peg) {
    for (int k = 0; k < 4; ++k) {
      for (int s = 24; s >= 0; s -= 8) b += char(peg[k] >> s);
    }
  }
  for (uint32_t w : entries) {
    bool wide = flags & (kMorphStrength | kMorphSecondKind);
    // Kind 1 maps strength 0 to the index 0xFFFFFF, which is how the file spells an absent entry,
    // so the low bits of such a word are lost. The index goes out high byte first with the top
    // byte after it: 0xFE000000 becomes 00 00 00 FE when the entries are wide, and 00 00 00 when
    // they are not.
    uint32_t index = (flags & kMorphSecondKind) ? w : (w >> 24) == 0 ? 0xFFFFFF : w & 0xFFFFFF;
    b += char(index >> 16);
    b += char(index >> 8);
    b += char(index);
    if (wide) b += char((flags & kMorphSecondKind) ? w >> 24 : w >> 24);
  }
  return b;
}

// Entries naming their own position, strength 255.
std::vector<uint32_t> identity_map(int width, int height) {
  // The index has 24 bits below the strength, so width times height must stay within 0x1000000 or
  // positions would spill into the strength byte.
  std::vector<uint32_t> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = 0xFF000000u | uint32_t(i);
  return m;
}

// Each test gets one item record in a fresh chain. A load hangs its records behind that item, so
// tests inspect them through record() and clear them by freeing item_->next while the item itself
// stays.
class MorphFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    item_ = attribute_add(&chain_, 0);
  }
  void TearDown() override {
    // The chain lives in handle memory, so it has to go before exit_mem.
    chain_free(&chain_, 0);
    exit_mem();
  }
  Status load(const std::string& bytes) {
    return load_bytes(bytes, item_, kFileMorph, &kMorphFileHandler);
  }
  Status save(std::string* out) { return save_bytes(item_, kFileMorph, &kMorphFileHandler, out); }
  AttributeRecord* record(uint8_t tag) {
    // The search starts behind the item, so the item's own tag is never matched, and the first
    // record with the tag wins.
    for (AttributeRecord* r = attribute_record(item_->next); r; r = attribute_record(r->next)) {
      if (r->tag == tag) return r;
    }
    return nullptr;
  }
  // The coded words of the item's picture data, decoded.
  std::vector<uint32_t> coded(int width, int height) {
    // The 'F' record is used without a null check, so call this only after a load that succeeded.
    // Its size is in bytes, while the decoder takes a count of words.
    AttributeRecord* f = record('F');
    std::vector<uint32_t> out(size_t(width) * height);
    EXPECT_EQ(picture_decode_expand(reinterpret_cast<uint32_t*>(attribute_data(f)), out.data(),
                                    f->size / 4, width, height, "test"),
              STATUS_OK);
    return out;
  }
  MemHandle chain_ = 0;
  AttributeRecord* item_ = nullptr;
};

TEST_F(MorphFile, OwnPositionMapCodesRowsAsDifferencesAndWritesBackTheSameFile) {
  const int w = 5, h = 3;
  std::string file = morph_bytes(0, w, h, w, identity_map(w, h));
  ASSERT_EQ(load(file), STATUS_OK);
  EXPECT_EQ(item_->tag, 'X');
  AttributeRecord* header = record('H');
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(be16_read(attribute_data(header)), w);
  EXPECT_EQ(be16_read(attribute_data(header) + 2), h);
  EXPECT_EQ(record('F')->subtag, 1);
  std::vector<uint32_t> c = coded(w, h);
  for (int y = 0; y < h; ++y) {
    // A row's first entry is coded against the one above it and the others against their left
    // neighbour. Row 1 starts at index 5 under index 0, giving 5, and then each step is 1. The
    // strength byte stays 0xFF throughout.
    EXPECT_EQ(c[size_t(y) * w], 0xFF000000u | uint32_t(y == 0 ? 0 : w)) << y;
    for (int x = 1; x < w; ++x) EXPECT_EQ(c[size_t(y) * w + x], 0xFF000001u) << x;
  }
  std::string out;
  ASSERT_EQ(save(&out), STATUS_OK);
  EXPECT_EQ(out, file);
}

TEST_F(MorphFile, EntryFormFollowsTheStrengthsAndTheKind) {
  struct Case {
    uint8_t flags;
    std::vector<uint32_t> entries;
    uint8_t written_flags;
    uint8_t subtag;
  } cases[] = {
      {0, {0xFF000003, 0, 0xFF000000, 0xFF000001}, 0, 1},
      {kMorphStrength, {0xFF000003, 0, 0xFE000000, 0xFF000001}, kMorphStrength, 1},
      // Strength 255 everywhere: the four-byte file is written with three-byte entries.
      {kMorphStrength, {0xFF000003, 0, 0xFF000000, 0xFF000001}, 0, 1},
      {kMorphSecondKind, {0x80000003, 0x7FFFFFFF, 0x80000000, 0x80000002}, kMorphSecondKind, 2},
  };
  for (const Case& c : cases) {
    // Dropping the loaded records and the tag lets the next case start from an untyped item.
    chain_free(&item_->next, 0);
    item_->tag = 0;
    ASSERT_EQ(load(morph_bytes(c.flags, 2, 2, 2, c.entries)), STATUS_OK) << int(c.flags);
    EXPECT_EQ(record('F')->subtag, c.subtag);
    std::string out;
    ASSERT_EQ(save(&out), STATUS_OK);
    std::vector<uint32_t> want = c.entries;
    // An absent entry of the second kind does not keep its original bits: 0x7FFFFFFF is written
    // back as kMorphAbsent2.
    if (c.flags == kMorphSecondKind) want[1] = kMorphAbsent2;
    EXPECT_EQ(out, morph_bytes(c.written_flags, 2, 2, 2, want)) << int(c.flags);
  }
}

TEST_F(MorphFile, ManyChunksAndAPegLine) {
  const int w = 100, h = 61;  // more than two chunks of either size
  const uint32_t peg[4] = {0xFFFE8000, 0xFFFD6000, 0x00018000, 0xFFFD6000};
  for (uint8_t flags : {uint8_t(kMorphPegLine), uint8_t(kMorphPegLine | kMorphStrength)}) {
    chain_free(&item_->next, 0);
    std::vector<uint32_t> map = identity_map(w, h);
    // One strength other than 255 is needed to keep the four-byte form; with 255 everywhere the
    // save would choose three bytes and the files would differ.
    if (flags & kMorphStrength) map[7] = 0x10000009;
    std::string file = morph_bytes(flags, w, h, w, map, peg);
    ASSERT_EQ(load(file), STATUS_OK);
    AttributeRecord* header = record('H');
    // Eight bytes of header are followed by the four peg words, so peg[2] lies at 8 + 2 * 4 = 16.
    ASSERT_EQ(header->size, 24u);
    EXPECT_EQ(attribute_data(header)[6], 0x80);
    EXPECT_EQ(be32_read(attribute_data(header) + 16), peg[2]);
    std::string out;
    ASSERT_EQ(save(&out), STATUS_OK);
    EXPECT_EQ(out, file);
  }
}

// A 2 by 2 map allows indices 0 to 3, so 4 is the first bad one. 4097 * 4096 is 16781312, above
// the limit of 16777215. The short peg line has 2 of its 16 bytes.
TEST_F(MorphFile, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
  } cases[] = {
      {"index equal to the entry count", morph_bytes(0, 2, 2, 2, {0xFF000004, 0, 0, 0}),
       STATUS_DAMAGED},
      {"index far beyond", morph_bytes(kMorphSecondKind, 2, 2, 2, {0xFFFFFFFF, 0, 0, 0}),
       STATUS_DAMAGED},
      {"width 0", morph_bytes(0, 0, 2, 0, {}), STATUS_DAMAGED},
      {"height 0 and display width 0", morph_bytes(0, 2, 0, 0, {}), STATUS_DAMAGED},
      {"more than 0xFFFFFF entries", morph_bytes(0, 4097, 4096, 4097, {}), STATUS_DAMAGED},
      {"short entries", morph_bytes(0, 2, 2, 2, {0, 0, 0}), STATUS_DAMAGED},
      {"short peg line", std::string("TMORF\x02\0\x01\0\x01\0\x01\0\0", 14), STATUS_DAMAGED},
  };
  for (const Case& c : cases) {
    chain_free(&item_->next, 0);
    item_->tag = 0;
    EXPECT_EQ(load(c.bytes), c.status) << c.what;
    // A refused load must not leave picture data behind on the item.
    EXPECT_EQ(record('F'), nullptr) << c.what;
  }
}

TEST_F(MorphFile, ProbeAndCreate) {
  FileTransfer t{};
  std::memcpy(t.head, "TMORF\x07", 6);
  EXPECT_EQ(morph_file_identify(&t), 1000);
  // The flag byte takes part in the identification: 7 is accepted with the same letters, 8 is not.
  t.head[5] = 8;
  EXPECT_EQ(morph_file_identify(&t), 0);
  EXPECT_EQ(morph_file_identify(nullptr), 998);
  // The file loaded here is well formed, so the refusal comes from the item's tag and not from the
  // data.
  item_->tag = 'M';
  std::string out;
  EXPECT_EQ(save(&out), STATUS_DENIED);
  EXPECT_EQ(load(morph_bytes(0, 1, 1, 1, {0})), STATUS_DENIED);
  item_->tag = 'X';
  EXPECT_EQ(save(&out), STATUS_DENIED);  // no header
}

TEST_F(MorphFile, MapsWithoutEntriesAndDamagedDataAreWrittenAbsent) {
  ASSERT_EQ(load(morph_bytes(0, 3, 2, 3, identity_map(3, 2))), STATUS_OK);
  AttributeRecord* f = record('F');
  // Subtag 3 is neither of the two entry kinds, so the save succeeds but writes six absent
  // entries.
  f->subtag = 3;
  std::string out;
  ASSERT_EQ(save(&out), STATUS_OK);
  EXPECT_EQ(out, morph_bytes(0, 3, 2, 3, std::vector<uint32_t>(6, 0)));
  // The valid subtag is put back so that the second save gets as far as decoding the data.
  f->subtag = 1;
  f->size = 4;  // data cut short, which does not decode
  ASSERT_EQ(save(&out), STATUS_OK);
  EXPECT_EQ(out, morph_bytes(0, 3, 2, 3, std::vector<uint32_t>(6, 0)));
  // The failed decode does not fail the save; it is recorded on the picture data instead.
  EXPECT_TRUE(f->flags & kPictureDataDamaged);
  EXPECT_FALSE(f->flags & kPictureDataChecked);
}

// Six entries allow indices 0 to 5, and a zero word counts as absent. No fixture is needed, since
// these functions work in place on plain arrays.
TEST(MorphMap, ChecksBoundEveryIndex) {
  std::vector<uint32_t> map = {0xFF000000, 0xFF000005, 0, 0xFF000002, 0, 0};
  EXPECT_EQ(morph_map_check(map.data(), 3, 2, 1), STATUS_OK);
  // Strength 1 is enough to make an entry present, so its index 6 is checked.
  map[2] = 0x01000006;
  EXPECT_EQ(morph_map_check(map.data(), 3, 2, 1), STATUS_DAMAGED);
  EXPECT_EQ(morph_map_check(map.data(), 0, 2, 1), STATUS_DAMAGED);
  map[2] = 0;
  std::vector<uint32_t> coded = map;
  ASSERT_EQ(morph_map_code(coded.data(), 3, 2, 1), STATUS_OK);
  EXPECT_EQ(morph_map_coded_check(coded.data(), 3, 2, 1), STATUS_OK);
  // This word is the difference from the entry on its left, 5 - 0, so adding 1 makes the running
  // index 6.
  coded[1] += 1;  // now names index 6
  EXPECT_EQ(morph_map_coded_check(coded.data(), 3, 2, 1), STATUS_DAMAGED);
  std::vector<uint32_t> back = map;
  morph_map_code(back.data(), 3, 2, 1);
  morph_map_uncode(back.data(), 3, 2, 1);
  // Coding does not keep zero words: absent entries come back as kMorphAbsent1, so the expected
  // map is brought to that form first.
  for (uint32_t& w : map) {
    if (w == 0) w = kMorphAbsent1;
  }
  EXPECT_EQ(back, map);
}

}  // namespace
