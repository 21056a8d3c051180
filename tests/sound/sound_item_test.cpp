// Sections and the range copy of sound items.
#include "sound/sound_markers.h"
#include "tests/sound/sound_fixture.h"

namespace {

// A plain copy of a chain's contents, so tests can compare whole vectors. For a mono item the
// right channel stays empty, and the block counts are samples per channel.
struct CopiedItem {
  SoundHeader header;
  Samples left, right;
  std::vector<std::pair<uint8_t, uint32_t>> points;  // tag and position of '*' and 'U' records
  std::vector<uint32_t> block_counts;
};

// Reads back a chain the way a reader would: the header, every block decoded in order.
CopiedItem read_chain(MemHandle chain) {
  CopiedItem out;
  out.header = sound_header_read(chain);
  const uint32_t channels = out.header.stereo == 1 ? 2 : 1;
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    if (r->tag == '*' || r->tag == 'U') out.points.emplace_back(r->tag, be32_read(attribute_data(r)));
    // The header's coding decides which tag marks a data block, so the header has to be read
    // before the walk.
    if (r->tag != sound_block_tag(out.header.coding)) continue;
    const uint32_t n = sound_block_count(r);
    out.block_counts.push_back(n);
    const uint8_t* p = attribute_data(r) + 4;
    const uint8_t* end = attribute_data(r) + r->size;
    Samples values(n);
    p = sound_samples_decode(p, end, values.data(), out.header.bits, out.header.coding, n);
    EXPECT_NE(p, nullptr);
    out.left.insert(out.left.end(), values.begin(), values.end());
    if (channels == 2) {
      // The second channel has no offset of its own: it starts where decoding the first one
      // stopped, which is why p is carried over.
      sound_samples_decode(p, end, values.data(), out.header.bits, out.header.coding, n);
      out.right.insert(out.right.end(), values.begin(), values.end());
    }
  }
  return out;
}

TEST_F(SoundTest, SectionsAreSetBeforeTheDataAndRewritten) {
  AttributeRecord* item = new_item();
  add_header(item, 22050, 100);
  add_block(item, {Samples(100, 0)});
  ASSERT_EQ(sound_section_set(item, 40, "verse", 2), STATUS_OK);
  ASSERT_EQ(sound_section_set(item, 10, "intro", 1), STATUS_OK);
  EXPECT_EQ(sound_section_position(item->next, 2), 40u);
  EXPECT_EQ(sound_section_position(item->next, 1), 10u);
  // A section that does not exist reads as position 0, the same answer as for one placed at 0.
  EXPECT_EQ(sound_section_position(item->next, 3), 0u);
  // The first section goes to the head of the chain, the next behind it; the data follows.
  std::vector<std::pair<uint8_t, uint8_t>> tags;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    tags.emplace_back(r->tag, r->subtag);
  }
  EXPECT_EQ(tags, (std::vector<std::pair<uint8_t, uint8_t>>{{'*', 2}, {'*', 1}, {'H', 0}, {'N', 0}}));
  ASSERT_EQ(sound_section_set(item, 5, "three", 3), STATUS_OK);
  // The third section goes behind the two existing ones, still in front of the header, so it is
  // the third record of the chain.
  EXPECT_EQ(attribute_record(attribute_record(attribute_record(item->next)->next)->next)->subtag, 3);
  // The lookup returns a pointer to the record's data, and attribute_header steps back from there
  // to the record itself.
  auto* record = attribute_header(attribute_find_simple(item->next, '*', 2, nullptr));
  ASSERT_EQ(sound_section_set(item, 41, "versf", 2), STATUS_OK);  // same size: in place
  EXPECT_EQ(attribute_header(attribute_find_simple(item->next, '*', 2, nullptr)), record);
  // The longer name does not fit the old record, so the section is looked up again instead of
  // relying on the earlier pointer.
  ASSERT_EQ(sound_section_set(item, 42, "a much longer name", 2), STATUS_OK);
  auto* data = static_cast<char*>(attribute_find_simple(item->next, '*', 2, nullptr));
  EXPECT_EQ(be32_read(reinterpret_cast<uint8_t*>(data)), 42u);
  EXPECT_STREQ(data + 8, "a much longer name");
  // The name has 18 characters; the other 9 bytes are the 8 in front of it, which begin with the
  // position, and its terminator.
  EXPECT_EQ(attribute_header(data)->size, 18u + 9);
}

// The end of the range is exclusive. Samples 100 to 299 take 150 from the first block of 250 and
// 50 from the second. Markers move by the start, so 120 becomes 20 and 299 becomes 199, while the
// one at 300 is dropped.
TEST_F(SoundTest, RangeCopyCutsBlocksAndMovesMarkers) {
  const Samples left = sine(500, 37), right = sine(500, 53);
  AttributeRecord* item = item_of({left, right}, 22050, 250);
  sound_marker_set(item, nullptr, nullptr, 120, "a", 0x80);
  sound_marker_set(item, nullptr, nullptr, 299, "b", 0x80);
  sound_marker_set(item, nullptr, nullptr, 300, "c", 0x80);
  MemHandle copy = 0;
  ASSERT_EQ(sound_item_copy_range(item->next, &copy, 100, 300, 65536), STATUS_OK);
  CopiedItem c = read_chain(copy);
  EXPECT_EQ(c.header.rate, 22050u);
  EXPECT_EQ(c.header.length, 200u);
  EXPECT_EQ(c.header.stereo, 1);
  EXPECT_EQ(c.block_counts, (std::vector<uint32_t>{150, 50}));
  EXPECT_EQ(c.left, Samples(left.begin() + 100, left.begin() + 300));
  EXPECT_EQ(c.right, Samples(right.begin() + 100, right.begin() + 300));
  EXPECT_EQ(c.points, (std::vector<std::pair<uint8_t, uint32_t>>{{'U', 20}, {'U', 199}}));
  // The fixture only frees items it created, so a test must free each copied chain itself.
  chain_free(&copy, 0);
}

// The factor is a fixed-point number with 65536 as 1.0, so 32768 halves 22050 to 11025. Results
// are held between 10 and 100000: 20 at a quarter would be 5 and is raised to 10, and 96000
// doubled would be 192000 and is lowered to 100000.
TEST_F(SoundTest, RangeCopyScalesRatesWithinLimits) {
  const struct {
    uint32_t rate, factor, expected;
  } cases[] = {{22050, 65536, 22050}, {22050, 32768, 11025}, {20, 16384, 10}, {96000, 131072, 100000}};
  for (const auto& t : cases) {
    AttributeRecord* item = new_item();
    add_header(item, t.rate, 10);
    add_block(item, {Samples(10, 5)});
    MemHandle copy = 0;
    ASSERT_EQ(sound_item_copy_range(item->next, &copy, 0, 10, t.factor), STATUS_OK);
    EXPECT_EQ(sound_header_read(copy).rate, t.expected) << t.rate << " x " << t.factor;
    EXPECT_EQ(sound_header_read(copy).second_rate, t.expected);
    chain_free(&copy, 0);
  }
}

TEST_F(SoundTest, RangeCopyRecutsLongBlocksAndKeepsWholeOnes) {
  const Samples mono = sine(10000, 301);
  AttributeRecord* item = item_of({mono}, 22050, 5000);
  MemHandle copy = 0;
  ASSERT_EQ(sound_item_copy_range(item->next, &copy, 0, 9000, 65536), STATUS_OK);
  CopiedItem c = read_chain(copy);
  EXPECT_EQ(c.block_counts, (std::vector<uint32_t>{5000, 4000}));  // the first kept whole
  EXPECT_EQ(c.left, Samples(mono.begin(), mono.begin() + 9000));
  chain_free(&copy, 0);
  // Starting at 1 cuts into the first block, so it can't be kept whole. Its remaining 4999 samples
  // are recut at 4096, leaving 903; the 4000 from the second block stay below that size and form
  // one block.
  ASSERT_EQ(sound_item_copy_range(item->next, &copy, 1, 9000, 65536), STATUS_OK);
  c = read_chain(copy);
  EXPECT_EQ(c.block_counts, (std::vector<uint32_t>{4096, 903, 4000}));
  chain_free(&copy, 0);
}

// The range lies inside the block, so its samples have to be decoded. A count of 100000 fits the
// work buffer but not the record's data, which is damage. At 200001 the buffer itself is refused,
// so the same block now reports lack of memory.
TEST_F(SoundTest, RangeCopyRefusesDamagedAndOversizedBlocks) {
  AttributeRecord* item = new_item();
  add_header(item, 22050, 300);
  AttributeRecord* block = add_block(item, {Samples(300, 1)});
  be32_write(attribute_data(block), 100000);  // more samples than the record holds
  MemHandle copy = 0;
  EXPECT_EQ(sound_item_copy_range(item->next, &copy, 10, 20, 65536), STATUS_DAMAGED);
  // The copy is freed after a failure too, since the caller holds the handle whatever the outcome.
  chain_free(&copy, 0);
  be32_write(attribute_data(block), 200001);  // beyond the work buffer's limit
  EXPECT_EQ(sound_item_copy_range(item->next, &copy, 10, 20, 65536), STATUS_NO_MEMORY);
  chain_free(&copy, 0);
}

}  // namespace
