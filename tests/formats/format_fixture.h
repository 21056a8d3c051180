// Helpers of the format handler tests: picture items built through the picture store, files
// written and read whole, and a transfer stepped through a handler's slots.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/picture_store.h"
#include "files/file_handler.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"

class FormatTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override {
    for (MemHandle& chain : chains_) chain_free(&chain, 0);
    for (const std::string& path : paths_) std::remove(path.c_str());
    exit_mem();
  }
  // An empty item (kind 0), or one holding a w x h picture of the given words.
  AttributeRecord* new_item() {
    chains_.push_back(0);
    return attribute_add(&chains_.back(), 0);
  }
  AttributeRecord* picture_item(std::vector<uint32_t> words, int32_t w, int32_t h,
                                uint32_t aspect) {
    AttributeRecord* item = new_item();
    StoreImage image{words.data(), w, h, int64_t(w) * h, 1, nullptr};
    compress_runs(words.data(), w, h);
    EXPECT_EQ(picture_store_image(&image, item, nullptr, 0, 0, aspect, 0), STATUS_OK);
    return item;
  }
  // The raw words of the item's first layer and its header's size and aspect.
  static std::vector<uint32_t> picture_words(AttributeRecord* item, int32_t* w, int32_t* h,
                                             uint32_t* aspect = nullptr) {
    auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
    uint8_t* layer = nullptr;  // the first layer, whatever its subtag
    for (MemHandle handle = item->next; handle && !layer;) {
      AttributeRecord* record = attribute_record(handle);
      if (!record) break;
      if (record->tag == 'F') layer = attribute_data(record);
      handle = record->next;
    }
    if (!header || !layer) return {};
    *w = be16_read(header);
    *h = be16_read(header + 2);
    if (aspect) *aspect = be16_read(header + 4);
    std::vector<uint32_t> out(size_t(*w) * *h);
    EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(layer), out.data(),
                                    attribute_header(layer)->size / 4, *w, *h, nullptr),
              STATUS_OK);
    return out;
  }
  // The colours of the palette stored after the item's first layer.
  static std::vector<uint32_t> stored_palette(AttributeRecord* item) {
    for (MemHandle h = item->next; h;) {
      AttributeRecord* record = attribute_record(h);
      if (!record) break;
      if (record->subtag == 101 && record->tag != 'F' && record->tag != 'H') {
        const uint8_t* data = attribute_data(record);
        std::vector<uint32_t> colours;
        for (int i = 0; i <= data[1]; ++i) colours.push_back(be32_read(data + 2 + 5 * i));
        return colours;
      }
      h = record->next;
    }
    return {};
  }
  // Palette references (strength, page, index) turned into colours of the palette with the
  // strength as alpha; the transparent word becomes alpha 0.
  static std::vector<uint32_t> resolved(std::vector<uint32_t> words,
                                        const std::vector<uint32_t>& palette) {
    for (uint32_t& w : words) {
      if (w == 0x0000FFFF) {
        w = 0;
      } else if ((w >> 24) == 0 && (w & 0xFF00) == 0x0100) {
        const uint32_t index = w & 0xFF, strength = (w >> 16) & 0xFF;
        w = index < palette.size() ? strength << 24 | (palette[index] & 0xFFFFFF) : 0xDEAD;
      }
    }
    return words;
  }
  // The item's picture as 0xAARRGGBB words, palette references resolved.
  static std::vector<uint32_t> item_colours(AttributeRecord* item, int32_t* w, int32_t* h) {
    return resolved(picture_words(item, w, h), stored_palette(item));
  }
  std::string path(const std::string& name) {
    paths_.push_back(testing::TempDir() + "tamlo_formats_" + std::to_string(getpid()) + "_" +
                     name);
    return paths_.back();
  }
  static std::vector<uint8_t> read_all(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void write_all(const std::string& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Steps a transfer: create, run while 102 (counting the runs), destroy. Loads read the head
  // first as the generic load does. status_text receives the transfer's status text at the end
  // ("" when none), taken before destroy as the load operations take it.
  static Status step(const FileHandler* handler, const std::string& p, uint32_t flags,
                     AttributeRecord* item, int32_t quality = 255, int32_t size = 0,
                     int* runs = nullptr, std::string* status_text = nullptr) {
    FileTransfer t{};
    const bool load = flags & kFileReads;
    t.file = load ? open(p.c_str(), O_RDONLY) : open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    if (t.file < 0) return STATUS_IO;
    if (load && read(t.file, t.head, 12) != 12) {
      close(t.file);
      return STATUS_DAMAGED;
    }
    t.handler = handler;
    t.flags = flags;
    t.object = item;
    t.quality_word = quality;
    t.frame_size_word = size;
    t.frame_aspect = kAspect4By3;
    Status status = handler->create(&t);
    if (status_text) *status_text = t.status_text ? t.status_text : "";
    int count = 0;
    if (status == STATUS_OK) {
      do {
        status = handler->run(&t);
        ++count;
        EXPECT_GE(t.progress, 0);
        EXPECT_LE(t.progress, 255);
      } while (status == STATUS_CONTINUE);
      if (status_text) *status_text = t.status_text ? t.status_text : "";
      handler->destroy(&t);
      EXPECT_EQ(t.state, nullptr);
    }
    close(t.file);
    if (runs) *runs = count;
    return status;
  }
  std::vector<MemHandle> chains_;
  std::vector<std::string> paths_;
};

// A format test with a fresh scene, retained, to load into.
class SceneFormatTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    fresh_scene();
  }
  void TearDown() override {
    scene_release(scene_);
    FormatTest::TearDown();
  }
  void fresh_scene() {
    if (scene_) scene_release(scene_);
    scene_ = scene_record_new();
    ASSERT_NE(scene_, nullptr);
    scene_retain(scene_);
  }
  // The name of the object a cell code stands for; "" for the empty cell.
  std::string name_of(uint32_t code) {
    if (code == 0) return "";
    ObjectSlot* slot = object_slot_find(scene_, code & ~0xFFFu);
    if (!slot) return "?";
    return reinterpret_cast<const char*>(attribute_data(object_head(slot)));
  }
  SceneRecord* scene_ = nullptr;
};


constexpr uint32_t kLoadPicture = kFileLevelItem | kFilePicture | kFileReads;

// Appends an IFF chunk: the tag, the big-endian size, the data and a pad byte after odd data.
inline void iff_chunk(std::vector<uint8_t>* f, const char* tag, const std::vector<uint8_t>& data) {
  f->insert(f->end(), tag, tag + 4);
  uint8_t size[4];
  be32_write(size, uint32_t(data.size()));
  f->insert(f->end(), size, size + 4);
  f->insert(f->end(), data.begin(), data.end());
  if (data.size() & 1) f->push_back(0);
}
constexpr uint32_t kSavePicture = kFileLevelItem | kFilePicture | kFileWrites;
