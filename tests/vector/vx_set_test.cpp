// The working set: ids of taken and given-back slots, loading the 'v' attribute (ids in file
// order, control points as offsets, chains), reloading only on a new item, and damaged payloads
// leaving the set empty.
#include "vector/vx_set.h"

#include <gtest/gtest.h>

#include "vx_fixture.h"

namespace {

using VxSet = VxFixture;

TEST_F(VxSet, FirstSlotsTakeTheFirstIdsAndAFreedBlockKeepsItsBase) {
  VxPoint* a = vx_point_alloc(&set);
  VxPoint* b = vx_point_alloc(&set);
  VxLink* l = vx_link_alloc(&set);
  ASSERT_TRUE(a && b && l);
  EXPECT_EQ(a->word, 1024u);
  EXPECT_EQ(b->word, 1025u);
  EXPECT_EQ(l->word, 512u);
  vx_link_release(&set, 512);
  EXPECT_EQ(set.links.blocks, nullptr);
  ASSERT_NE(set.links.free_blocks, nullptr);
  VxLink* again = vx_link_alloc(&set);
  EXPECT_EQ(again->word, 512u);
  EXPECT_EQ(set.links.next_base, 1024u);
  // A slot given back in the middle is taken again before the block grows.
  vx_point_release(&set, 1024);
  EXPECT_EQ(vx_point_find(&set, 1024), nullptr);
  EXPECT_EQ(vx_point_alloc(&set)->word, 1024u);
  EXPECT_EQ(vx_point_alloc(&set)->word, 1026u);
  // Giving back an id that names no slot changes nothing.
  vx_point_release(&set, 5000);
  vx_point_release(&set, 1030);
  EXPECT_EQ(set.points.blocks->used, 3);
}

TEST_F(VxSet, PointIdsRunOutAtTheLastBase) {
  set.points.next_base = kVxPointBaseMask;
  ASSERT_NE(vx_point_alloc(&set), nullptr);
  EXPECT_EQ(set.points.blocks->base, kVxPointBaseMask);
  for (int i = 1; i < kVxPointBlockSlots; ++i) ASSERT_NE(vx_point_alloc(&set), nullptr);
  EXPECT_EQ(vx_point_alloc(&set), nullptr);
}

TEST_F(VxSet, LoadGivesFileOrderIdsOffsetsAndChains) {
  VxPayload p;
  for (int i = 0; i < 1025; ++i) p.points.push_back({i, -i});
  p.edges.push_back({0, 1024, 10, 20, 1000, -1000});
  p.regions.push_back({0xC1, {0xFFFF, 1, 2, 3, 4}, {{1, 2, 3, 4, 0}, {9, 8, 7, 6, 0}}, {}});
  p.regions.push_back({3, {0xFFFF, 0, 0, 0, 0}, {}, {-1, -2, -3, -4}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  EXPECT_EQ(point(1024)->x, 1024);
  EXPECT_EQ(set.points.next_base, 3072u);
  EXPECT_EQ(set.edges.next_base, 2048u);
  EXPECT_EQ(set.links.next_base, 1024u);
  VxEdge* e = edge(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->start, point(0));
  EXPECT_EQ(e->end, point(1024));
  EXPECT_EQ(e->dx1, 10);
  EXPECT_EQ(e->dy1, 20);
  EXPECT_EQ(e->dx2, 1000 - 1024);
  EXPECT_EQ(e->dy2, -1000 + 1024);
  VxRegion* r = vx_region_at(&set, 0);
  EXPECT_EQ(r->kind, 0x01);  // bits 6 and 7 cleared
  ASSERT_NE(r->first, nullptr);
  EXPECT_EQ(r->first->word, 512u);
  EXPECT_EQ(r->first->next->word, 513u);
  EXPECT_EQ(r->first->next->ramp_a_start, 9);
  EXPECT_EQ(r->first->next->next, nullptr);
  EXPECT_EQ(vx_region_at(&set, 1)->values[3], -4);
}

TEST_F(VxSet, CanonicalFormOfALoadedSetIsItsPayload) {
  VxPayload p;
  p.points = {{1, 2}, {3, 4}, {5, 6}};
  p.line(0, 1);
  p.edges.push_back({1, 2, 7, 8, 9, 10});
  p.regions.push_back({2, {0xFFFF, 3, 0, 0, 7}, {{1, 2, 3, 4, 1}}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  std::vector<uint8_t> expected = p.bytes();
  EXPECT_EQ(vx_canonical(&set), expected);
}

TEST_F(VxSet, LoadOnlyForANewItem) {
  VxPayload p;
  p.points = {{1, 2}};
  ASSERT_EQ(load(p.bytes(), 5), STATUS_OK);
  vx_point_alloc(&set);
  EXPECT_EQ(vx_set_load(&window), STATUS_OK);
  EXPECT_NE(point(1), nullptr);  // not reloaded
  window.current_item_id = 6;
  EXPECT_EQ(vx_set_load(&window), STATUS_OK);
  window.current_item_id = 5;
  EXPECT_EQ(vx_set_load(&window), STATUS_OK);
  EXPECT_EQ(point(1), nullptr);
  EXPECT_NE(point(0), nullptr);
  // The reload took the free block back; the spare one follows with the next base.
  EXPECT_EQ(set.points.next_base, 2048u);
}

TEST_F(VxSet, FreeBlocksAfterALoadTakeTheNextBases) {
  VxPayload big;
  for (int i = 0; i < 2100; ++i) big.points.push_back({i, i});
  big.line(0, 1);
  big.regions.push_back({1, {0xFFFF, 0, 0, 0, 0}, {{0, 0, 0, 0, 0}}, {}});
  ASSERT_EQ(load(big.bytes(), 1), STATUS_OK);
  VxPayload small;
  small.points = {{0, 0}};
  ASSERT_EQ(load(small.bytes(), 2), STATUS_OK);
  // One point block in use, two spare with bases 2048 and 3072.
  EXPECT_EQ(set.points.next_base, 4096u);
  EXPECT_EQ(set.links.next_base, 1024u);  // no references: the spare block takes 512
  EXPECT_EQ(set.links.free_blocks->base, 512u);
  EXPECT_EQ(vx_point_alloc(&set)->word, 1025u);
}

TEST_F(VxSet, DamagedPayloadLeavesTheSetEmpty) {
  VxPayload good;
  good.points = {{1, 2}, {3, 4}};
  good.line(0, 1);
  ASSERT_EQ(load(good.bytes(), 1), STATUS_OK);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Status expected;
  };
  VxPayload bad_point = good;
  bad_point.edges[0].end = 2;
  VxPayload bad_edge = good;
  bad_edge.regions.push_back({1, {0xFFFF, 0, 0, 0, 0}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}}, {}});
  std::vector<uint8_t> short_bytes = good.bytes();
  short_bytes.pop_back();
  // Counts above the limit in a payload far too short for them: the length rule comes first.
  std::vector<uint8_t> huge_counts = good.bytes();
  be32_write(huge_counts.data(), 0x80000000u);
  be32_write(huge_counts.data() + 4, 0x80000000u);
  const Case cases[] = {{"point index", bad_point.bytes(), STATUS_DAMAGED},
                        {"edge index equal to the count", bad_edge.bytes(), STATUS_DAMAGED},
                        {"short", short_bytes, STATUS_NONE},
                        {"short with counts above the limit", huge_counts, STATUS_NONE}};
  uint32_t item = 10;
  for (const Case& c : cases) {
    ASSERT_EQ(load(good.bytes(), ++item), STATUS_OK);
    EXPECT_EQ(load(c.bytes, ++item), c.expected) << c.name;
    EXPECT_EQ(set.points.blocks, nullptr) << c.name;
    EXPECT_EQ(set.edges.blocks, nullptr) << c.name;
    EXPECT_EQ(set.links.blocks, nullptr) << c.name;
    EXPECT_EQ(vx_region_count(&set), 0u) << c.name;
    EXPECT_EQ(window.vector_item_id, item) << c.name;
  }
}

TEST_F(VxSet, ItemWithoutVectorDataLeavesTheSetEmpty) {
  VxPayload good;
  good.points = {{1, 2}};
  ASSERT_EQ(load(good.bytes(), 1), STATUS_OK);
  window.item_record = 0;
  window.current_item_id = 2;
  EXPECT_EQ(vx_set_load(&window), STATUS_OK);
  EXPECT_EQ(set.points.blocks, nullptr);
}

TEST_F(VxSet, ClearMarksKeepsIdsAndOtherBits) {
  VxPoint* p = vx_point_alloc(&set);
  p->word |= kVxMark2 | kVxMark3 | kVxSelected;
  vx_points_clear_marks(set.points.blocks, kVxMark3);
  EXPECT_EQ(p->word, 1024u | kVxMark2 | kVxSelected);
}

}  // namespace
