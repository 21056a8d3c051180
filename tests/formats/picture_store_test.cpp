// The picture store: decoded source values turned into pixel words, stored as layers of a
// picture item, and the words read back from the stored layer.
#include "codecs/picture_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"

namespace {

class PictureStore : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    item_ = attribute_add(&chain_, 0);
    ASSERT_NE(item_, nullptr);
  }
  void TearDown() override {
    chain_free(&chain_, 0);
    exit_mem();
  }
  // Stores a raw picture of w x h words with the subtag; answers the store's status.
  Status store(std::vector<uint32_t> words, int32_t w, int32_t h, uint8_t subtag = 0,
               uint32_t aspect = 37449, const uint32_t* colours = nullptr, int32_t count = 0) {
    StoreImage image{words.data(), w, h, int64_t(w) * h, 1, nullptr};
    compress_runs(words.data(), w, h);
    return picture_store_image(&image, item_, colours, count, subtag, aspect, 0);
  }
  // The records after the item's head, as tag letters.
  std::string tags() {
    std::string out;
    for (AttributeRecord* r = attribute_record(item_->next); r; r = attribute_record(r->next))
      out += char(r->tag);
    return out;
  }
  AttributeRecord* record(int index) {
    AttributeRecord* r = attribute_record(item_->next);
    while (r && index-- > 0) r = attribute_record(r->next);
    return r;
  }
  // The raw words of a stored layer record.
  std::vector<uint32_t> layer_words(AttributeRecord* layer, int32_t w, int32_t h) {
    std::vector<uint32_t> out(size_t(w) * h);
    EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(layer)),
                                    out.data(), layer->size / 4, w, h, nullptr),
              STATUS_OK);
    return out;
  }
  MemHandle chain_ = 0;
  AttributeRecord* item_ = nullptr;
};

// Source values of each kind against the pixel words stored and read back.
struct ConvertCase {
  const char* name;
  uint32_t kind;
  int32_t width;
  std::vector<uint32_t> source;
  std::vector<uint32_t> stored;
  uint32_t true_colour;
};

std::vector<uint32_t> registers() {
  std::vector<uint32_t> r(64, 0);
  r[0] = 0xFF102030;
  r[1] = 0xFF00FF00;
  r[2] = 0xFFABCDEF;
  r[15] = 0xFF0F0F0F;
  r[63] = 0xFF636363;
  return r;
}

TEST_F(PictureStore, ConvertedWordsAreStored) {
  const ConvertCase cases[] = {
      {"palette page 1", 3, 2, {5, 0}, {0xFF0105, 0xFF0100}, 0},
      {"palette page 0", 4, 2, {5, 0xFF}, {0xFF0005, 0xFF00FF}, 0},
      {"palette, 0 transparent", 0, 3, {0, 7, 0}, {0xFFFF, 0xFF0007, 0xFFFF}, 0},
      {"palette kind 9 as default", 9, 2, {0, 1}, {0xFFFF, 0xFF0001}, 0},
      {"masked palette", 8, 2, {0x80000000, 5}, {0xFFFF, 0xFF0105}, 0},
      // HAM6: register, then blue, red and green modified, each code replacing the high four
      // bits and keeping the low ones; every row restarts at register 0.
      {"HAM6", 2, 4, {20, 1, 0x2A, 0x3F, 16, 47, 2, 0},
       {0xFF102040, 0xFF00FF00, 0xFFA0FF00, 0xFFA0FF00, 0xFF102000, 0xFFF02000, 0xFFABCDEF,
        0xFF102030},
       1},
      // HAM8: 64 registers, six bits a modification over the two low bits held.
      {"HAM8", 5, 3, {63, 64 + 63, 128 + 1, 192, 15, 2},
       {0xFF636363, 0xFF6363FF, 0xFF0763FF, 0xFF100030, 0xFF0F0F0F, 0xFFABCDEF}, 1},
      {"4 bits a channel", 6, 2, {0x00F08010, 0}, {0xFFFF8811, 0xFF000000}, 1},
      {"4 bits a channel, masked", 10, 2, {0x80F08010, 0x00102030}, {0xFFFF, 0xFF112233}, 1},
      {"8 bits a channel", 7, 2, {0x00123456, 0}, {0xFF123456, 0xFF000000}, 1},
      {"8 bits a channel, masked", 11, 2, {0x80123456, 0x00ABCDEF}, {0xFFFF, 0xFFABCDEF}, 1},
  };
  const std::vector<uint32_t> colour_registers = registers();
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = c.source;
    int32_t h = int32_t(words.size()) / c.width;
    StoreImage image{words.data(), c.width, h, int64_t(words.size()), 7,
                      colour_registers.data()};
    picture_buffer_convert(&image, c.kind | 0x100);  // only the low byte counts
    EXPECT_EQ(image.true_colour, c.true_colour);
    EXPECT_EQ(words, c.stored);
    chain_free(&chain_, 0);
    item_ = attribute_add(&chain_, 0);
    ASSERT_EQ(store(words, c.width, h), STATUS_OK);
    EXPECT_EQ(layer_words(record(1), c.width, h), c.stored);
  }
}

TEST_F(PictureStore, FillWritesEveryCountedWord) {
  std::vector<uint32_t> words(6, 1);
  StoreImage image{words.data(), 3, 2, 5, 0, nullptr};
  picture_buffer_fill(&image, 0x80000000);
  EXPECT_EQ(words, (std::vector<uint32_t>{0x80000000, 0x80000000, 0x80000000, 0x80000000,
                                          0x80000000, 1}));
}

TEST_F(PictureStore, FirstStoreMakesHeaderAndLayer) {
  std::vector<uint32_t> words(12, 0xFF336699);
  words[5] = 0xFFFF;  // a transparent pixel
  ASSERT_EQ(store(words, 4, 3, 0, 0x9249), STATUS_OK);
  EXPECT_EQ(item_->tag, 'P');
  EXPECT_EQ(tags(), "HF");
  const uint8_t* h = attribute_data(record(0));
  EXPECT_EQ(be16_read(h), 4);
  EXPECT_EQ(be16_read(h + 2), 3);
  EXPECT_EQ(be16_read(h + 4), 0x9249);
  EXPECT_EQ(h[6] & kHeaderHasLayers, 0);
  EXPECT_EQ(h[7], 0);
  EXPECT_EQ(record(1)->subtag, 0);
  EXPECT_EQ(layer_words(record(1), 4, 3), words);
}

TEST_F(PictureStore, LayersStayOrderedByFallingNumber) {
  std::vector<uint32_t> a(4, 0xFF000001), b(4, 0xFF000002), c(4, 0xFF000003);
  const uint8_t layer2 = 2 << 3 | 1, layer3 = 3 << 3 | 1, layer1 = 1 << 3 | 1;
  ASSERT_EQ(store(a, 2, 2, layer2), STATUS_OK);
  ASSERT_EQ(store(b, 2, 2, layer3), STATUS_OK);  // greater: ahead of the first
  ASSERT_EQ(store(c, 2, 2, layer1), STATUS_OK);  // smaller: after both
  ASSERT_EQ(store(a, 2, 2, layer2), STATUS_OK);  // equal: ahead of the older one
  EXPECT_EQ(tags(), "HFFFF");
  const uint8_t expected[] = {layer3, layer2, layer2, layer1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(record(1 + i)->subtag, expected[i]) << i;
  EXPECT_EQ(layer_words(record(1), 2, 2), b);
  EXPECT_EQ(layer_words(record(4), 2, 2), c);
  const uint8_t* h = attribute_data(record(0));
  EXPECT_EQ(h[6] & kHeaderHasLayers, kHeaderHasLayers);
  EXPECT_EQ(h[7], 0x0E);
}

TEST_F(PictureStore, LayerKindSetsHeaderBits) {
  std::vector<uint32_t> words(4, 0xFF000001);
  ASSERT_EQ(store(words, 2, 2, 0), STATUS_OK);
  const uint8_t* h = attribute_data(record(0));
  EXPECT_EQ(h[6] & kHeaderHasLayers, 0);
  EXPECT_EQ(h[7], 0);
  ASSERT_EQ(store(words, 2, 2, 3 << 3 | 1), STATUS_OK);
  EXPECT_EQ(h[6] & kHeaderHasLayers, kHeaderHasLayers);
  EXPECT_EQ(h[7], 0x08);
}

TEST_F(PictureStore, OtherSizeOrKindChangesNothing) {
  std::vector<uint32_t> words(4, 0xFF000001);
  ASSERT_EQ(store(words, 2, 2), STATUS_OK);
  EXPECT_EQ(store(std::vector<uint32_t>(6, 0xFF000001), 3, 2), STATUS_DAMAGED);
  EXPECT_EQ(store(std::vector<uint32_t>(6, 0xFF000001), 2, 3), STATUS_DAMAGED);
  EXPECT_EQ(tags(), "HF");
  item_->tag = 'S';
  EXPECT_EQ(store(words, 2, 2), STATUS_DAMAGED);
  EXPECT_EQ(tags(), "HF");
}

TEST_F(PictureStore, BrokenChainIsRefused) {
  std::vector<uint32_t> words(4, 0xFF000001);
  ASSERT_EQ(store(words, 2, 2, 2 << 3 | 1), STATUS_OK);
  AttributeRecord* layer = record(1);
  layer->next = 0x7FFFFFF0;  // names no block
  // A lower layer number walks past the first layer onto the broken link.
  EXPECT_EQ(store(words, 2, 2, 0), STATUS_DAMAGED);
  layer->next = 0;
}

TEST_F(PictureStore, PaletteFollowsItsLayer) {
  std::vector<uint32_t> first(4, 0xFF000001), second(4, 0xFF010002);
  ASSERT_EQ(store(first, 2, 2), STATUS_OK);
  const uint32_t colours[3] = {0xFF112233, 0xFF445566, 0x0000FFFF};
  ASSERT_EQ(store(second, 2, 2, kLayerPaletteFollows | 0x40, 0, colours, 3), STATUS_OK);
  EXPECT_EQ(tags(), "HFPF");
  EXPECT_EQ(record(1)->subtag, 0xC0);
  AttributeRecord* palette = record(2);
  EXPECT_EQ(palette->subtag, 101);
  const uint8_t* data = attribute_data(palette);
  EXPECT_EQ(data[0], 1);  // flag byte
  EXPECT_EQ(data[1], 2);  // count less one
  EXPECT_EQ(be32_read(data + 2), 0xFF112233u);
  EXPECT_EQ(layer_words(record(3), 2, 2), first);
}

TEST_F(PictureStore, FailedPaletteClearsItsFlag) {
  std::vector<uint32_t> words(4, 0xFF000001);
  EXPECT_EQ(store(words, 2, 2, kLayerPaletteFollows, 0, nullptr, 0), STATUS_NO_MEMORY);
  EXPECT_EQ(tags(), "HF");
  EXPECT_EQ(record(1)->subtag, 0);
}

TEST(SquareAspect, MatchesTheFraction) {
  EXPECT_EQ(square_aspect(640, 480), 37449u);
  EXPECT_EQ(square_aspect(100, 100), 32767u);
  EXPECT_EQ(square_aspect(0, 100), 0u);
}

}  // namespace
