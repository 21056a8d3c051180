// The 'v' payload: completeness in 64 bits, the reading rules, the in-place transform (kind 3
// regions on the x pair) and the layer move (a region only on the target layer ends on none).
#include "vector/vx_item.h"

#include <gtest/gtest.h>

#include "vx_fixture.h"

namespace {

VxPayload sample() {
  VxPayload p;
  p.points = {{100, -200}, {300, 400}, {-3, 5}};
  p.line(0, 1);
  p.edges.push_back({1, 2, 310, 410, -13, 25});
  p.regions.push_back({1, {0xFFFF, 0x04, 3, 4, 5}, {{1, 2, 3, 4, 0}, {5, 6, 7, 8, 1}}, {}});
  p.regions.push_back({3, {0xFFFF, 0x24, 0, 0, 0}, {}, {10, -10, 20, -21}});
  p.regions.push_back({0, {0xFFFF, 0x20, 0, 0, 0}, {}, {}});
  p.regions.push_back({2, {0xFFFF, 0x01, 0, 0, 0}, {{0, 0, 0, 0, 1}}, {}});
  return p;
}

struct ItemRecord {
  std::vector<uint8_t> storage;
  explicit ItemRecord(const std::vector<uint8_t>& payload, uint8_t tag = 'v') : storage(12 + payload.size()) {
    auto* r = record();
    r->tag = tag;
    r->size = uint32_t(payload.size());
    std::copy(payload.begin(), payload.end(), storage.begin() + 12);
  }
  AttributeRecord* record() { return reinterpret_cast<AttributeRecord*>(storage.data()); }
  int32_t word(size_t offset) { return int32_t(be32_read(storage.data() + 12 + offset)); }
};

TEST(VxItem, CountsWhoseSizesPassThirtyTwoBitsAreNeverComplete) {
  // 8 x c0 wraps to 0 in 32 bits, 24 x c2 wraps to a small number: a 12-byte payload must not pass.
  struct Case {
    uint32_t c0, c1, c2;
    Status expected;
  } cases[] = {
      {0x20000000, 0, 0, STATUS_NONE},  // above the point limit, but short comes first
      {0, 0x80000000, 0, STATUS_NONE},
      {0x7FFFFFF, 0, 0, STATUS_NONE},
      {0, 0x7FFFFFF, 0, STATUS_NONE},
      {0, 0, 0xAAAAAAAB, STATUS_NONE},  // 24 x c2 = 0x1_0000_0008
      {0, 0, 0, STATUS_OK},
  };
  for (const Case& c : cases) {
    uint8_t head[12];
    be32_write(head, c.c0);
    be32_write(head + 4, c.c1);
    be32_write(head + 8, c.c2);
    EXPECT_EQ(vx_payload_check(head, 12, nullptr), c.expected) << c.c0 << " " << c.c1 << " " << c.c2;
  }
}

TEST(VxItem, ReadingRulesTable) {
  const std::vector<uint8_t> good = sample().bytes();
  EXPECT_EQ(vx_payload_check(good.data(), good.size(), nullptr), STATUS_OK);
  EXPECT_EQ(vx_payload_check(good.data(), 11, nullptr), STATUS_NONE);
  // Counts above the limit are bad data once the claimed size holds them; the check stops at
  // the counts without reading past the head.
  uint8_t head[12] = {};
  be32_write(head, 0x8000000);
  EXPECT_EQ(vx_payload_check(head, 12 + uint64_t(0x8000000) * 8, nullptr), STATUS_DAMAGED);
  // Short by the last region's extra data.
  EXPECT_EQ(vx_payload_check(good.data(), good.size() - 1, nullptr), STATUS_NONE);
  auto damaged = [&](auto change) {
    VxPayload p = sample();
    change(p);
    const std::vector<uint8_t> b = p.bytes();
    return vx_payload_check(b.data(), b.size(), nullptr);
  };
  EXPECT_EQ(damaged([](VxPayload& p) { p.edges[1].end = 3; }), STATUS_DAMAGED);       // point index = c0
  EXPECT_EQ(damaged([](VxPayload& p) { p.regions[0].refs[1].edge = 2; }), STATUS_DAMAGED);  // edge index = c1
  EXPECT_EQ(damaged([](VxPayload& p) { p.regions[3].refs[0].edge = 0xFFFFFFFF; }), STATUS_DAMAGED);
  EXPECT_EQ(damaged([](VxPayload& p) {
              p.edges.clear();
              p.regions = {{1, {0xFFFF, 0, 0, 0, 0}, {}, {}}};
            }),
            STATUS_DAMAGED);  // a chain region without edges
  // A reference count whose bytes do not remain.
  std::vector<uint8_t> b = sample().bytes();
  const size_t n_at = 12 + 3 * 8 + 2 * 24 + 24;
  be32_write(b.data() + n_at, 0x20000001);
  EXPECT_EQ(vx_payload_check(b.data(), b.size(), nullptr), STATUS_NONE);
}

TEST(VxItem, TransformRoundsHalfUpAndPutsKindThreeOnTheXPair) {
  ItemRecord item(sample().bytes());
  const VxItemTransform t{0.0, 0.0, 2.0, 3.0};
  vx_item_transform(item.record(), &t);
  EXPECT_EQ(item.word(12), 200);
  EXPECT_EQ(item.word(16), -600);
  // Edge control points: x doubled, y tripled; indices untouched.
  const size_t e = 12 + 3 * 8;
  EXPECT_EQ(item.word(e), 0);
  EXPECT_EQ(item.word(e + 4), 1);
  EXPECT_EQ(item.word(e + 8), 200);
  EXPECT_EQ(item.word(e + 12), -600);
  // The kind 3 region after the kind 1 region (24 + 4 + 16 bytes): all four values doubled.
  const size_t v = e + 48 + 24 + 4 + 16 + 24;
  EXPECT_EQ(item.word(v), 20);
  EXPECT_EQ(item.word(v + 4), -20);
  EXPECT_EQ(item.word(v + 8), 40);
  EXPECT_EQ(item.word(v + 12), -42);

  // Offsets are in whole units; -1.5 rounds to -1.
  VxPayload one;
  one.points = {{-3, 3}};
  ItemRecord small(one.bytes());
  const VxItemTransform half{0.0, 1.0, 0.5, 1.0};
  vx_item_transform(small.record(), &half);
  EXPECT_EQ(small.word(12), -1);
  EXPECT_EQ(small.word(16), 3 + 131072);
}

TEST(VxItem, IncompleteOrForeignPayloadIsLeftAlone) {
  std::vector<uint8_t> b = sample().bytes();
  // One byte short of the fixed parts.
  b.resize(12 + 3 * 8 + 24 * (2 + 4) - 1);
  ItemRecord short_item(b);
  const std::vector<uint8_t> before = short_item.storage;
  const VxItemTransform t{5.0, 5.0, 2.0, 2.0};
  vx_item_transform(short_item.record(), &t);
  VxWorkingSet set{};
  vx_item_move_layer_bit(&set, short_item.record(), 2, 5);
  EXPECT_EQ(short_item.storage, before);
  EXPECT_EQ(set.flags, 0u);
  ItemRecord spline(sample().bytes(), 's');
  const std::vector<uint8_t> spline_before = spline.storage;
  vx_item_transform(spline.record(), &t);
  EXPECT_EQ(spline.storage, spline_before);
}

TEST(VxItem, LayerMoveTable) {
  VxPayload p;
  p.points = {{0, 0}};
  p.line(0, 0);
  const uint32_t layers[] = {0x04, 0x24, 0x20, 0x01};
  const uint32_t expected[] = {0x20, 0x20, 0x00, 0x01};
  for (uint32_t l : layers) p.regions.push_back({5, {0xFFFF, l, 0, 0, 0}, {}, {}});
  ItemRecord item(p.bytes());
  VxWorkingSet set{};
  set.flags = 0x104;
  vx_item_move_layer_bit(&set, item.record(), 2, 5);
  EXPECT_EQ(set.flags, 0x120u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(uint32_t(item.word(12 + 8 + 24 + 24 * k + 8)), expected[k]) << k;
  // Invalid arguments change nothing.
  set.flags = 0;
  vx_item_move_layer_bit(&set, item.record(), 3, 3);
  vx_item_move_layer_bit(&set, item.record(), 8, 1);
  vx_item_move_layer_bit(&set, nullptr, 1, 2);
  EXPECT_EQ(set.flags, 0u);
}

TEST(VxItem, EmptyPayloadOnlyMovesTheFlags) {
  ItemRecord item(VxPayload{}.bytes());
  VxWorkingSet set{};
  vx_item_move_layer_bit(&set, item.record(), 0, 7);
  EXPECT_EQ(set.flags, 0x80u);
}

TEST(VxItem, WalkEndsAtARegionWhoseReferencesDoNotFit) {
  VxPayload p = sample();
  p.regions[3].words[1] = 0x04;
  std::vector<uint8_t> b = p.bytes();
  // The first region claims more references than remain: no region after it is changed either.
  const size_t n_at = 12 + 3 * 8 + 2 * 24 + 24;
  be32_write(b.data() + n_at, 1000);
  ItemRecord item(b);
  VxWorkingSet set{};
  vx_item_move_layer_bit(&set, item.record(), 2, 5);
  EXPECT_EQ(set.flags, 0x20u);
  EXPECT_EQ(be32_read(item.storage.data() + 12 + n_at - 24 + 8), 0x20u);  // the first region moved
  EXPECT_EQ(be32_read(item.storage.data() + 12 + n_at + 4 + 16 + 8), 0x24u);  // the next did not
}

}  // namespace
