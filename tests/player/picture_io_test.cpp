// Picture conversion: stored picture items built here layer by layer, converted at derived and
// preset sizes, with aspect changes, masks, visible-layer sets, damage, palettes and maps.
#include "player/picture_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/log_capture.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/scene_record.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t kRedWord = 0xFFFF0000, kBlueWord = 0xFF0000FF, kGreenWord = 0xFF00FF00;
constexpr uint32_t kClearWord = 0x0000FFFF;

// One stored layer: its flag byte and its raw w x h picture.
struct Layer {
  uint8_t flags;
  Words words;
};

class PictureIoTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override {
    for (MemHandle& chain : chains_) chain_free(&chain, 0);
    exit_mem();
  }

  // A picture item "name": its head, the 'H' header, then the layers in order. A layer with
  // flag bit 7 is followed by its palette (one page, page number 2) when `palette` is given.
  AttributeRecord* item(int32_t w, int32_t h, uint32_t aspect, const std::vector<Layer>& layers,
                        const Words* palette = nullptr) {
    MemHandle chain = 0;
    for (size_t i = layers.size(); i-- > 0;) {
      const Layer& layer = layers[i];
      if ((layer.flags & 0x80) && palette) {
        MemHandle handle = 0;
        auto* record = reinterpret_cast<AttributeRecord*>(palette_chunk_build(
            palette->data(), "p", nullptr, nullptr, &handle, 0, int32_t(palette->size())));
        EXPECT_NE(record, nullptr);
        record->tag = 'P';
        record->subtag = 'e';
        attribute_data(record)[0] = 2;
        record->next = chain;
        chain = handle;
      }
      Words stored = layer.words;
      compress_runs(stored.data(), w, h);
      const int64_t n = picture_encode(stored.data(), picture_pack(stored.data(), w, h));
      AttributeRecord* record = attribute_add(&chain, uint32_t(n * 4));
      record->tag = 'F';
      record->subtag = layer.flags;
      std::memcpy(attribute_data(record), stored.data(), size_t(n) * 4);
    }
    AttributeRecord* header = attribute_add(&chain, 6);
    header->tag = 'H';
    uint8_t* data = attribute_data(header);
    be16_write(data, uint16_t(w)), be16_write(data + 2, uint16_t(h)), be16_write(data + 4, uint16_t(aspect));
    AttributeRecord* head = attribute_add(&chain, 8);
    head->tag = 'P';
    std::strcpy(reinterpret_cast<char*>(attribute_data(head)), "name");
    chains_.push_back(chain);
    return head;
  }

  // Converts into a fresh context of the given size (0 derived), raw output.
  Words convert(AttributeRecord* picture, int32_t width, int32_t height, uint32_t* aspect = nullptr,
                uint32_t background = kPictureIoNoBackground, uint8_t mask = kPictureIoNoMask,
                uint32_t options = kPictureIoAllLayers, Status expect = STATUS_OK) {
    PictureIoContext c;
    picture_io_context_init(&c, nullptr, nullptr, nullptr);
    c.layer_options = options;
    c.width = width, c.height = height;
    PixelMap map;
    pixmap_init(&map);
    EXPECT_EQ(picture_to_pixmap(&c, &map, picture, aspect, background, mask, nullptr), expect);
    Words out;
    if (expect == STATUS_OK) {
      size_ = {c.width, c.height};
      expand_runs(c.buffer, c.width, c.height);  // a raw picture expands to itself
      out.assign(c.buffer, c.buffer + int64_t(c.width) * c.height);
    }
    pixmap_release(&map);
    picture_io_context_free(&c);
    return out;
  }

  std::pair<int32_t, int32_t> size_{0, 0};
  std::vector<MemHandle> chains_;
};

Words uniform(int64_t n, uint32_t w) { return Words(size_t(n), w); }

// A 4 x 2 picture: left half red, right half transparent.
Words half_red() {
  return {kRedWord, kRedWord, kClearWord, kClearWord, kRedWord, kRedWord, kClearWord, kClearWord};
}

TEST_F(PictureIoTest, SquarePictureKeepsItsSizeAndLaysLaterLayersOver) {
  AttributeRecord* p = item(4, 2, 0, {{0x00, uniform(8, kBlueWord)}, {0x08, half_red()}});
  uint32_t aspect = 0;
  const Words out = convert(p, 0, 0, &aspect);
  EXPECT_EQ(size_, std::make_pair(4, 2));
  EXPECT_EQ(aspect, 0u);
  EXPECT_EQ(out, (Words{kRedWord, kRedWord, kBlueWord, kBlueWord, kRedWord, kRedWord, kBlueWord, kBlueWord}));
}

TEST_F(PictureIoTest, RequestedAspectWidensOrHeightensNeverShrinks) {
  const uint32_t square = 32767;  // 1:1 for an 8 x 8 picture
  AttributeRecord* p = item(8, 8, square, {{0x00, uniform(64, kBlueWord)}});
  struct Case {
    uint32_t requested;
    int32_t w, h;
  } cases[] = {{0, 8, 8}, {square, 8, 8}, {43691, 16, 8}, {21845, 8, 16}};  // 2:1 and 1:2
  for (const Case& c : cases) {
    uint32_t aspect = c.requested;
    const Words out = convert(p, 0, 0, &aspect);
    EXPECT_EQ(size_, std::make_pair(c.w, c.h)) << c.requested;
    EXPECT_EQ(aspect, square);
    EXPECT_EQ(out, uniform(int64_t(c.w) * c.h, kBlueWord));
  }
}

TEST_F(PictureIoTest, UnusableStoredAspectMeansSquarePixels) {
  // A damaged or extreme aspect fraction would make the picture hundreds of times wider.
  for (uint32_t stored : {1u, 100u, 65500u, 65535u}) {
    AttributeRecord* p = item(8, 6, stored, {{0x00, uniform(48, kBlueWord)}});
    EXPECT_EQ(convert(p, 0, 0).size(), 48u) << stored;
    EXPECT_EQ(size_, std::make_pair(8, 6)) << stored;
  }
}

TEST_F(PictureIoTest, PresetDestinationOfOtherAspectCentresThePicture) {
  // A 1:1 picture into a 64 x 32 destination shown 2:1: it fills the height, centred, every
  // column of its fitted width (31 pixels from 16: the fractions 32767 and 43691 are a little
  // off 1:1 and 2:1) and nothing beside them.
  AttributeRecord* p = item(32, 32, 32767, {{0x00, uniform(32 * 32, kBlueWord)}});
  PictureIoContext c;
  picture_io_context_init(&c, nullptr, nullptr, nullptr);
  c.layer_options = kPictureIoAllLayers;
  Words destination(64 * 32, 0);
  c.destination = destination.data();
  c.width = 64, c.height = 32;
  uint32_t aspect = 43691;
  ASSERT_EQ(picture_to_pixmap(&c, nullptr, p, &aspect, kPictureIoNoBackground, kPictureIoNoMask, nullptr),
            STATUS_OK);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x >= 16 && x < 47) ASSERT_EQ(destination[y * 64 + x], kBlueWord) << x << ", " << y;
      else ASSERT_EQ(destination[y * 64 + x] >> 24, 0u) << x << ", " << y;
    }
  picture_io_context_free(&c);
}

TEST_F(PictureIoTest, MasksAndVisibleLayers) {
  // Layer 0 blue, layer 1 the half-red mask picture, layer 2 green over everything.
  const Words blue = uniform(8, kBlueWord), green = uniform(8, kGreenWord);
  AttributeRecord* p = item(4, 2, 0, {{0x00, blue}, {0x08, half_red()}, {0x10, green}});
  // Mask layer 1 by alpha: the green picture keeps only the left half.
  Words out = convert(p, 0, 0, nullptr, kPictureIoNoBackground, 0x80 | 1);
  EXPECT_EQ(out[0], kGreenWord);
  EXPECT_EQ(out[2] >> 24, 0u);
  // No layer of the mask index: a uniform picture of the background word.
  out = convert(p, 0, 0, nullptr, 0xFF123456, 0x80 | 5);
  EXPECT_EQ(out, uniform(8, 0xFF123456));
  // Layer 2 not visible: blue under red.
  out = convert(p, 0, 0, nullptr, kPictureIoNoBackground, kPictureIoNoMask, 0x18);
  EXPECT_EQ(out, (Words{kRedWord, kRedWord, kBlueWord, kBlueWord, kRedWord, kRedWord, kBlueWord, kBlueWord}));
  // The background flattens what shows.
  out = convert(p, 0, 0, nullptr, 0xFFFFFFFF, kPictureIoNoMask, 0x10);
  EXPECT_EQ(out, (Words{kRedWord, kRedWord, 0xFFFFFFFF, 0xFFFFFFFF, kRedWord, kRedWord, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(PictureIoTest, MissingHeaderOrLayersRefused) {
  AttributeRecord* none = item(4, 2, 0, {});
  convert(none, 0, 0, nullptr, kPictureIoNoBackground, kPictureIoNoMask, kPictureIoAllLayers, STATUS_DENIED);
  MemHandle chain = 0;
  AttributeRecord* bare = attribute_add(&chain, 4);
  chains_.push_back(chain);
  convert(bare, 0, 0, nullptr, kPictureIoNoBackground, kPictureIoNoMask, kPictureIoAllLayers, STATUS_DENIED);
}

TEST_F(PictureIoTest, DamagedLayerShowsRedAndIsReportedOnce) {
  AttributeRecord* p = item(4, 2, 0, {{0x00, uniform(8, kBlueWord)}});
  AttributeRecord* layer = attribute_record(attribute_record(p->next)->next);
  ASSERT_EQ(layer->tag, 'F');
  uint32_t* data = reinterpret_cast<uint32_t*>(attribute_data(layer));
  std::memset(data, 0xEE, layer->size);
  LogCapture log;
  const Words first = convert(p, 0, 0);
  EXPECT_EQ(first, uniform(8, kRedWord));
  const std::string once = log.text();
  EXPECT_NE(once.find("Damaged picture shape 'name'"), std::string::npos) << once;
  convert(p, 0, 0);
  EXPECT_EQ(log.text(), once);
  EXPECT_EQ(layer->flags & 0x88, 0x08) << "marked damaged, not checked";
  EXPECT_EQ(layer->subtag, 0x00) << "the layer's flag byte keeps its meaning";
}

TEST_F(PictureIoTest, ContextPagesResolveReferences) {
  const Words colours{0xFF102030, 0xFF405060};
  SceneRecord scene{};
  MemHandle handle = 0;
  auto* record = reinterpret_cast<AttributeRecord*>(
      palette_chunk_build(colours.data(), "p", nullptr, nullptr, &handle, 0, 2));
  ASSERT_NE(record, nullptr);
  record->tag = 'P';
  record->subtag = 'e';
  attribute_data(record)[0] = 2;
  scene.attributes = handle;
  chains_.push_back(handle);
  const uint32_t ref0 = 0xFF0200, ref1 = 0xFF0201;  // full strength, page 2, index 0 and 1
  AttributeRecord* p = item(2, 1, 0, {{0x40, Words{ref0, ref1}}});
  PictureIoContext c;
  picture_io_context_init(&c, nullptr, nullptr, &scene);
  ASSERT_NE(c.pages, nullptr);
  c.layer_options = kPictureIoAllLayers;
  PixelMap map;
  pixmap_init(&map);
  ASSERT_EQ(picture_to_pixmap(&c, &map, p, nullptr, kPictureIoNoBackground, kPictureIoNoMask, nullptr), STATUS_OK);
  Words out(c.buffer, c.buffer + 2);
  expand_runs(out.data(), 2, 1);
  EXPECT_EQ(out, colours);
  pixmap_release(&map);
  picture_io_context_free(&c);
  EXPECT_EQ(c.colour_chain, 0u);
  // Without pages the references read the blank page: transparent.
  for (uint32_t w : convert(p, 0, 0)) EXPECT_EQ(w >> 24, 0u);
}

TEST_F(PictureIoTest, ReducedTargetAndAffineMap) {
  AttributeRecord* p = item(8, 8, 0, {{0x00, uniform(64, kBlueWord)}});
  // A preset 4 x 4 destination: decoded reduced, all blue.
  EXPECT_EQ(convert(p, 4, 4).size(), 16u);
  PictureIoContext c;
  picture_io_context_init(&c, nullptr, nullptr, nullptr);
  c.layer_options = kPictureIoAllLayers;
  Words destination(16 * 16, kClearWord);
  c.destination = destination.data();
  c.width = 16, c.height = 16;
  compress_runs(destination.data(), 16, 16);
  // The picture mapped onto the 8 x 8 square at (4, 4).
  ResampleRequest map{};
  map.x0 = 4, map.y0 = 4, map.x1 = 11, map.y1 = 4, map.x2 = 4, map.y2 = 11;
  ASSERT_EQ(picture_to_pixmap(&c, nullptr, p, nullptr, kPictureIoNoBackground, kPictureIoNoMask, &map), STATUS_OK);
  EXPECT_EQ(destination[0] >> 24, 0u);
  EXPECT_EQ(destination[8 * 16 + 8], kBlueWord);
  EXPECT_EQ(destination[15 * 16 + 15] >> 24, 0u);
  picture_io_context_free(&c);
}

TEST_F(PictureIoTest, StepModeConvertsOneLayerPerCall) {
  AttributeRecord* p = item(4, 2, 0, {{0x00, uniform(8, kBlueWord)}, {0x08, half_red()}});
  PictureIoContext c;
  picture_io_context_init(&c, nullptr, nullptr, nullptr);
  c.layer_options = kPictureIoAllLayers;
  c.flags = kPictureIoStep;
  PixelMap map;
  pixmap_init(&map);
  const auto output = [&] {
    Words out(c.buffer, c.buffer + 8);
    expand_runs(out.data(), 4, 2);
    return out;
  };
  ASSERT_EQ(picture_to_pixmap(&c, &map, p, nullptr, kPictureIoNoBackground, kPictureIoNoMask, nullptr), STATUS_OK);
  EXPECT_EQ(output(), uniform(8, kBlueWord));
  ASSERT_NE(c.saved_layer, nullptr);
  c.layer_options = kPictureIoAllLayers;
  ASSERT_EQ(picture_to_pixmap(&c, &map, p, nullptr, kPictureIoNoBackground, kPictureIoNoMask, nullptr), STATUS_OK);
  EXPECT_EQ(output()[0], kRedWord);
  EXPECT_EQ(output()[2] >> 24, 0u);
  EXPECT_EQ(c.saved_layer, nullptr);
  EXPECT_EQ(c.layer_options, 0x08u);
  pixmap_release(&map);
  picture_io_context_free(&c);
}

}  // namespace
