// Scenes with something to show and their thumbnails read back: a 64 x 64 picture item of one
// colour with a square field, pictures exposed one frame each, and the records of an entry's
// thumbnail chain with their pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/movie_contents.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"

// A picture item of w x h pixels (w x h of them) and the aspect.
inline ObjectId sized_picture(SceneRecord* scene, const char* name, std::vector<uint32_t> raw, int32_t w,
                              int32_t h, uint16_t aspect) {
  PathContext root = path_context_root(scene);
  AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
  EXPECT_NE(head, nullptr);
  if (!head) return 0;
  compress_runs(raw.data(), w, h);
  int64_t n = picture_pack(raw.data(), w, h);
  n = picture_encode(raw.data(), n);
  AttributeRecord* f = attribute_add(&head->next, uint32_t(n * 4));
  f->tag = 'F';
  f->subtag = 0;
  f->flags = 0;
  std::memcpy(attribute_data(f), raw.data(), size_t(n) * 4);
  AttributeRecord* header = attribute_add(&head->next, 8);
  header->tag = 'H';
  header->subtag = 0;
  header->flags = 0;
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, 8);
  be16_write(d, uint16_t(w));
  be16_write(d + 2, uint16_t(h));
  be16_write(d + 4, aspect);
  return head->size & ~kIdModifierMask;
}

// A 64 x 64 picture item of the pixels (64 x 64 of them).
inline ObjectId raw_picture(SceneRecord* scene, const char* name, std::vector<uint32_t> raw) {
  return sized_picture(scene, name, std::move(raw), 64, 64, 0x8000);
}

inline ObjectId solid_picture(SceneRecord* scene, const char* name, uint32_t colour) {
  return raw_picture(scene, name, std::vector<uint32_t>(64 * 64, colour));
}

// Exposes the pictures one frame each at the end of the x-sheet's first level.
inline void expose_each(XsheetRecord* x, const std::vector<ObjectId>& ids) {
  ColumnCursor cursor;
  ExposureColumn* column = x->levels->column;
  column_cursor_init(&cursor, column, column->total_length);
  std::vector<ExposureRun> runs;
  for (ObjectId id : ids) runs.push_back({1, id});
  ASSERT_EQ(column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size())), STATUS_OK);
}

// One record of an entry's chain: its header word and its picture words.
struct ThumbRecord {
  uint32_t header;
  std::vector<uint32_t> words;
};

inline std::vector<ThumbRecord> thumb_records(const SceneEntry* entry) {
  std::vector<ThumbRecord> out;
  for (MemHandle h = entry->settings; h;) {
    auto* block = static_cast<const EntrySettingsBlock*>(mem4_translate(h));
    const auto* data = reinterpret_cast<const uint32_t*>(entry_settings_data(block));
    out.push_back({block->word, std::vector<uint32_t>(data, data + (block->word & 0xFFF) + 1)});
    h = block->next;
  }
  return out;
}

// The raw pixels of a stored record of the size.
inline std::vector<uint32_t> thumb_pixels(const ThumbRecord& r, int32_t w, int32_t h) {
  std::vector<uint32_t> raw(size_t(w) * size_t(h));
  EXPECT_EQ(picture_decode_expand(r.words.data(), raw.data(), int64_t(r.words.size()), w, h, nullptr),
            STATUS_OK);
  return raw;
}

// Every channel within 2.
inline bool near_colour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d > 2 || d < -2) return false;
  }
  return true;
}

// One sublayer block of a picture: its first flag byte (sublayer number in bits 3-5, palette
// references 0x40, blend kind in the low two bits) and its raw pixels.
struct PictureBlockSpec {
  uint8_t subtag;
  std::vector<uint32_t> raw;
};

// The stored form of raw pixels of a w x h picture.
inline std::vector<uint32_t> stored_words(std::vector<uint32_t> raw, int32_t w, int32_t h) {
  compress_runs(raw.data(), w, h);
  int64_t n = picture_pack(raw.data(), w, h);
  n = picture_encode(raw.data(), n);
  raw.resize(size_t(n));
  return raw;
}

// A w x h picture item whose chain holds its header and then the blocks in the given order.
inline ObjectId sublayer_picture(SceneRecord* scene, const char* name, int32_t w, int32_t h,
                                 const std::vector<PictureBlockSpec>& blocks) {
  PathContext root = path_context_root(scene);
  AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
  EXPECT_NE(head, nullptr);
  if (!head) return 0;
  for (size_t i = blocks.size(); i-- > 0;) {  // records are added at the chain's head
    const std::vector<uint32_t> words = stored_words(blocks[i].raw, w, h);
    AttributeRecord* f = attribute_add(&head->next, uint32_t(words.size() * 4));
    f->tag = 'F';
    f->subtag = blocks[i].subtag;
    f->flags = 0;
    std::memcpy(attribute_data(f), words.data(), words.size() * 4);
  }
  AttributeRecord* header = attribute_add(&head->next, 8);
  header->tag = 'H';
  header->subtag = 0;
  header->flags = 0;
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, 8);
  be16_write(d, uint16_t(w));
  be16_write(d + 2, uint16_t(h));
  be16_write(d + 4, uint16_t((65537 * w + h - 1) / (w + h) - 1));
  return head->size & ~kIdModifierMask;
}

// The picture's sublayer blocks in chain order.
inline std::vector<AttributeRecord*> sublayer_blocks(SceneRecord* scene, ObjectId id) {
  std::vector<AttributeRecord*> out;
  AttributeRecord* head = object_head(object_slot_find(scene, id));
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next))
    if (r->tag == 'F') out.push_back(r);
  return out;
}
