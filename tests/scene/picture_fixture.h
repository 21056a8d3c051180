// Test support for the picture swap: picture objects with a header and stored picture data made
// through the real codec, the picture cache sizes, and the chain's records as comparable bytes.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "files/graphics_options.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "tests/scene/document_fixture.h"
#include "tests/scene/temp_folder.h"

// Stored picture data of a raw picture.
inline std::vector<uint32_t> stored_picture(std::vector<uint32_t> raw, int32_t w, int32_t h) {
  compress_runs(raw.data(), w, h);
  int64_t n = picture_pack(raw.data(), w, h);
  n = picture_encode(raw.data(), n);
  raw.resize(size_t(n));
  return raw;
}

// A raw picture whose every pixel differs from its neighbours (no runs to join).
inline std::vector<uint32_t> busy_picture(int32_t w, int32_t h, uint32_t salt = 0) {
  std::vector<uint32_t> raw(size_t(w) * size_t(h));
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = 0xFF000000u | uint32_t((i * 2654435761u + salt) & 0xFFFFFF);
  return raw;
}

// Every record of a chain as "tag subtag flags owner:data bytes".
inline std::vector<std::string> chain_bytes(MemHandle chain) {
  std::vector<std::string> out;
  for (AttributeRecord* r = attribute_record(chain); r; r = attribute_record(r->next)) {
    std::string line{char(r->tag), char(r->subtag), char(r->flags), char(r->owner), ':'};
    line.append(reinterpret_cast<const char*>(attribute_data(r)), r->size);
    out.push_back(line);
  }
  return out;
}

class PictureTest : public DocumentTest {
 public:
  void SetUp() override {
    DocumentTest::SetUp();
    test_temp_folder();
    saved_options = graphics_options();
    cache_sizes(1000, 100);
  }
  void TearDown() override {
    DocumentTest::TearDown();
    graphics_options() = saved_options;
    test_temp_folder_empty();
  }

  static void cache_sizes(uint32_t pixels, uint32_t bytes) {
    graphics_options().sizes_in_effect[0] = pixels;
    graphics_options().sizes_in_effect[1] = bytes;
  }

  // A picture object of the kind with a 24-byte header and one 'F' record per stored picture.
  ObjectId picture(const char* name, int32_t w, int32_t h,
                   const std::vector<std::vector<uint32_t>>& data, uint8_t kind = 'P',
                   uint8_t data_subtag = 0) {
    ObjectId id = make(name, kind);
    AttributeRecord* head = object_head(object_slot_find(scene, id));
    for (size_t i = data.size(); i-- > 0;) {
      AttributeRecord* f = attribute_add(&head->next, uint32_t(data[i].size() * 4));
      f->tag = 'F';
      f->subtag = data_subtag;
      std::memcpy(attribute_data(f), data[i].data(), data[i].size() * 4);
    }
    AttributeRecord* header = attribute_add(&head->next, 24);
    header->tag = 'H';
    std::memset(attribute_data(header), 0, 24);
    be16_write(attribute_data(header), uint16_t(w));
    be16_write(attribute_data(header) + 2, uint16_t(h));
    be16_write(attribute_data(header) + 4, 37449);
    return id;
  }

  ObjectSlot* slot_of(ObjectId id) { return object_slot_find(scene, id); }
  MemHandle chain_of(ObjectId id) { return object_head(slot_of(id))->next; }
  uint8_t* header_of(MemHandle chain) {
    return static_cast<uint8_t*>(attribute_find(chain, 'H', 0, nullptr));
  }
  bool is_proxy(MemHandle chain) {
    uint8_t* h = header_of(chain);
    return h && attribute_header(h)->size >= 164 && (h[6] & 0x40);
  }

  GraphicsOptionBytes saved_options{};
};
