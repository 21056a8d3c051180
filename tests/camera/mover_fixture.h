// Test support for camera moves: handle memory for the attribute chains, mover items built
// from key descriptions (path movers, direct movers with their key values and key lists), and a
// column layer that shows a mover for a run of frames.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/column_layer.h"
#include "camera/mover_eval.h"
#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "scene/fixed17.h"

// One key of a path: position, angle, scale, rate bytes, flag byte and the segment's own data
// (arc radius, or the spline's control offsets c1dx, c1dy, c2dx, c2dy).
struct KeySpec {
  double x = 0, y = 0, angle = 0, scale = 1;
  uint8_t speed = 0, angle_rate = 0, scale_rate = 0, flags = 0;
  std::vector<double> extra;
};

// A key at a position with an angle and scale (a path's head, say).
inline KeySpec key_at(double x, double y, double angle = 0, double scale = 1) {
  KeySpec k;
  k.x = x;
  k.y = y;
  k.angle = angle;
  k.scale = scale;
  return k;
}

inline KeySpec line_to(double x, double y, uint8_t more = 0) {
  KeySpec k;
  k.x = x;
  k.y = y;
  k.flags = uint8_t(kSegmentLine | more);
  return k;
}
inline KeySpec arc_to(double x, double y, double radius, uint8_t more = 0) {
  KeySpec k = line_to(x, y);
  k.flags = uint8_t(kSegmentArc | more);
  k.extra = {radius};
  return k;
}
inline KeySpec spline_to(double x, double y, double c1x, double c1y, double c2x, double c2y,
                         uint8_t more = 0) {
  KeySpec k = line_to(x, y);
  k.flags = uint8_t(kSegmentSpline | more);
  k.extra = {c1x, c1y, c2x, c2y};
  return k;
}

inline std::vector<uint8_t> key_bytes(const KeySpec& k) {
  std::vector<uint8_t> b(20 + 4 * k.extra.size());
  fixed17_write(&b[0], k.x);
  fixed17_write(&b[4], k.y);
  fixed17_write(&b[8], k.angle);
  fixed17_write(&b[12], k.scale);
  b[16] = k.speed;
  b[17] = k.angle_rate;
  b[18] = k.scale_rate;
  b[19] = k.flags;
  for (size_t i = 0; i < k.extra.size(); ++i) fixed17_write(&b[20 + 4 * i], k.extra[i]);
  return b;
}

// The path bytes of a head and its segments; the last segment gets the end bit.
inline std::vector<uint8_t> path_bytes(KeySpec head, std::vector<KeySpec> segments) {
  if (segments.empty()) head.flags |= kPathStatic;
  else segments.back().flags |= kPathLast;
  std::vector<uint8_t> bytes = key_bytes(head);
  for (const KeySpec& k : segments) {
    std::vector<uint8_t> b = key_bytes(k);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

// A mover item: its head record (kind letter 'M', the kind byte as subtag) and the object slot
// the states name it by.
struct MoverItem {
  MemHandle handle = 0;
  ObjectSlot slot{};
  AttributeRecord* head() const { return attribute_record(handle); }
  ~MoverItem() {
    if (handle) chain_free(&handle, 0);
  }
  uint8_t* add(uint8_t tag, uint8_t subtag, const std::vector<uint8_t>& data) {
    AttributeRecord* record = attribute_add(&head()->next, uint32_t(data.size()));
    record->tag = tag;
    record->subtag = subtag;
    if (!data.empty()) std::memcpy(attribute_data(record), data.data(), data.size());
    return attribute_data(record);
  }
};

inline std::unique_ptr<MoverItem> mover_item(uint8_t kind) {
  auto item = std::make_unique<MoverItem>();
  AttributeRecord* head = attribute_add(&item->handle, 4);
  head->tag = 'M';
  head->subtag = kind;
  item->slot.head = item->handle;
  return item;
}

inline std::unique_ptr<MoverItem> path_mover(KeySpec head, std::vector<KeySpec> segments,
                                             uint8_t kind = 0) {
  auto item = mover_item(kind);
  item->add('M', kMoverPath, path_bytes(head, std::move(segments)));
  return item;
}

inline std::vector<uint8_t> similarity_bytes(const std::vector<Similarity>& entries) {
  std::vector<uint8_t> bytes(16 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) similarity_write(&bytes[16 * i], entries[i]);
  return bytes;
}

inline std::vector<uint8_t> word_bytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(4 * words.size());
  for (size_t i = 0; i < words.size(); ++i) be32_write(&bytes[4 * i], words[i]);
  return bytes;
}

// A direct mover whose frame n is a translation by (n, 0); keys as 'M' 16 words.
inline std::unique_ptr<MoverItem> direct_mover(uint32_t frames, std::vector<uint32_t> keys = {}) {
  auto item = mover_item(kMoverKindDirect);
  std::vector<Similarity> entries;
  for (uint32_t n = 0; n < frames; ++n) entries.push_back({double(n), 0, 0, 1});
  item->add('M', kMoverKeyValues, similarity_bytes(entries));
  if (!keys.empty()) item->add('M', kMoverKeyList, word_bytes(keys));
  return item;
}

// Key pair cell codes (remap form: bits 10-17 the pair, bits 7-9 the in-between mode).
inline uint32_t mover_cell(uint32_t from, uint32_t to, uint32_t mode = 0, uint32_t group = 0) {
  return (((from << 4) | to) << 10) | (mode << 7) | group;
}

class MoverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override {
    for (auto& layer : layers_) mover_state_release(layer.get());
    layers_.clear();
    exit_mem();
  }

  // A layer showing the item on a run of `length` frames starting at frame 0, at `offset`.
  ColumnLayer* layer_for(MoverItem* item, uint32_t offset = 0, uint32_t length = 1) {
    layers_.push_back(std::make_unique<ColumnLayer>());
    ColumnLayer* layer = layers_.back().get();
    *layer = ColumnLayer{};
    layer->item = item ? &item->slot : nullptr;
    layer->run_offset = offset;
    layer->run_length = length;
    layer->cached_run_end = 0xFFFFFFFFu;
    layer->groups[0] = 1;
    layer->view_values = kSimilarityIdentity;
    layer->transpose = kSimilarityIdentity;
    return layer;
  }

  // Prepares and evaluates the layer at run offset `offset`; answers the result.
  Similarity eval_at(ColumnLayer* layer, uint32_t cell, uint32_t offset, int mode = 0) {
    uint32_t groups[4] = {0, 0, 0, 0};
    layer->run_offset = offset;
    camera_frame_state(layer, 0, groups, cell, 0);
    AttributeRecord* head = mover_state_head(layer);
    if (mover_form(head) == kMoverKindDirect) mover_keys_eval(head, layer, mode);
    else mover_path_eval(head, layer, mode);
    return layer->result;
  }

  std::vector<std::unique_ptr<ColumnLayer>> layers_;
};

inline void expect_similarity(const Similarity& got, const Similarity& want, double tolerance,
                              const char* what = "") {
  EXPECT_NEAR(got.tx, want.tx, tolerance) << what;
  EXPECT_NEAR(got.ty, want.ty, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
  EXPECT_NEAR(got.a, want.a, tolerance) << what;
}
