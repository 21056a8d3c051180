// Test support for the sound code: sound items built in handle memory from plain sample
// arrays, torn down after each test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "tests/support/source_paths.h"

using Samples = std::vector<int64_t>;

class SoundTest : public testing::Test {
 public:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override {
    for (MemHandle head : heads_) chain_free_at(head);
    samples_work_buffer_free();
    exit_mem();
  }

  // A sound item's head record with the object id.
  AttributeRecord* new_item(uint32_t id = 0x80001000u) {
    MemHandle handle = 0;
    auto* head = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &handle));
    *head = {0, 0, kSoundKind, 0, 0, id};
    heads_.push_back(handle);
    return head;
  }

  // Appends a record at the end of the item's chain.
  static AttributeRecord* append(AttributeRecord* item, uint8_t tag, uint8_t subtag, uint32_t size) {
    MemHandle* link = &item->next;
    while (AttributeRecord* r = attribute_record(*link)) link = &r->next;
    AttributeRecord* record = attribute_add(link, size);
    record->tag = tag;
    record->subtag = subtag;
    return record;
  }

  static void add_header(AttributeRecord* item, uint32_t rate, uint32_t length, uint8_t bits = 16,
                         uint8_t coding = 1, uint8_t stereo = 0, uint8_t mute = 0) {
    uint8_t* d = attribute_data(append(item, kSoundHeaderTag, 0, 16));
    be32_write(d, rate);
    be32_write(d + 4, rate);
    be32_write(d + 8, length);
    d[12] = bits;
    d[13] = coding;
    d[14] = stereo;
    d[15] = mute;
  }

  // A data block of one or two channels of equal length.
  static AttributeRecord* add_block(AttributeRecord* item, const std::vector<Samples>& channels,
                                    uint8_t bits = 16, uint8_t coding = 1) {
    const auto n = uint32_t(channels[0].size());
    uint64_t bytes = 0;
    for (size_t c = 0; c < channels.size(); ++c) bytes += sound_encoded_size(n, bits, coding);
    AttributeRecord* block = append(item, sound_block_tag(coding), 0, uint32_t(4 + bytes));
    uint8_t* d = attribute_data(block);
    be32_write(d, n);
    uint8_t* p = d + 4;
    for (const Samples& channel : channels) p += sound_samples_encode(channel.data(), p, n, bits, coding);
    return block;
  }

  // A mono or stereo item at the rate, its samples cut into blocks of the given size.
  AttributeRecord* item_of(const std::vector<Samples>& channels, uint32_t rate, uint32_t block_size,
                           uint32_t id = 0x80001000u) {
    AttributeRecord* item = new_item(id);
    const auto n = uint32_t(channels[0].size());
    add_header(item, rate, n, 16, 1, channels.size() == 2 ? 1 : 0);
    for (uint32_t at = 0; at < n; at += block_size) {
      std::vector<Samples> part;
      for (const Samples& c : channels) {
        part.emplace_back(c.begin() + at, c.begin() + std::min<size_t>(n, at + block_size));
      }
      add_block(item, part);
    }
    return item;
  }

 private:
  std::vector<MemHandle> heads_;
};

inline Samples sine(uint32_t n, double period, double amplitude = 20000, double phase = 0) {
  Samples out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = int64_t(std::lround(amplitude * std::sin(2 * M_PI * i / period + phase)));
  return out;
}

// Every sample of the item's XOR-delta data blocks, channel by channel.
inline std::vector<Samples> xor_blocks_decode(AttributeRecord* item, int channels, uint8_t bits) {
  std::vector<Samples> out(static_cast<size_t>(channels));
  for (MemHandle h = item->next; AttributeRecord* r = attribute_record(h); h = r->next) {
    if (r->tag != kSoundXorBlockTag) continue;
    const uint8_t* d = attribute_data(r);
    const uint32_t n = be32_read(d);
    const uint8_t* p = d + 4;
    for (int c = 0; c < channels; ++c) {
      Samples part(n);
      p = sound_samples_decode(p, d + r->size, part.data(), bits, kCodingXorDelta, n);
      EXPECT_NE(p, nullptr);
      if (!p) return out;
      out[size_t(c)].insert(out[size_t(c)].end(), part.begin(), part.end());
    }
  }
  return out;
}

inline std::string source_dir() { return test_folder("sound"); }
