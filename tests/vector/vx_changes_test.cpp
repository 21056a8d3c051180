// Replaying change streams: what each record restores, where a record naming a missing slot
// stops the replay, region inserts across full blocks, and the writer's bound checks and filler.
#include "vector/vx_changes.h"

#include <gtest/gtest.h>

#include "../support/log_capture.h"
#include "vx_fixture.h"

namespace {

using VxChanges = VxFixture;

// Copies the bytes of the records in order and adds the zero byte that ends a stream. Tests pass
// the result to vx_apply_changes after load() has filled set, then look at the slots to see how
// far the replay came.
std::vector<uint8_t> stream_of(std::initializer_list<VxRecord> records) {
  std::vector<uint8_t> out;
  for (const VxRecord& r : records) out.insert(out.end(), r.bytes, r.bytes + r.length);
  out.push_back(0);
  return out;
}

// Two edges that share the middle point. Slot i answers to the number 1024 + i, so the points are
// 1024 to 1026, and the edges count from 1024 as well.
VxPayload two_edges() {
  VxPayload p;
  p.points = {{0, 0}, {100, 0}, {200, 50}};
  p.line(0, 1).line(1, 2);
  return p;
}

TEST_F(VxChanges, SingleZeroChangesNothing) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  // These start with values that a replay with records would disturb: other tests see
  // current_point become null and shown_points become -1.
  set.current_point = point(1);
  set.current_edge = edge(0);
  set.shown_points = 3;
  const uint8_t zero = 0;
  EXPECT_EQ(vx_apply_changes(&window, &zero, 1), STATUS_OK);
  EXPECT_EQ(set.current_point, point(1));
  EXPECT_EQ(set.current_edge, edge(0));
  EXPECT_EQ(set.shown_points, 3);
}

// Record 0x05 carries only the slot's word, so the coordinates must come through untouched.
TEST_F(VxChanges, SetPointRestoresSelectionAndKeepsPosition) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  const std::vector<uint8_t> s = stream_of({VxRecord(0x05, 0x80000000u | 1025)});
  EXPECT_EQ(vx_apply_changes(&window, s.data(), uint32_t(s.size())), 1);
  EXPECT_EQ(point(1)->word, 0x80000000u | 1025);
  EXPECT_EQ(point(1)->x, 100);
  EXPECT_EQ(set.shown_points, -1);
}

// With item_record 0 the editor flag is taken out of window.flags, the other bit stays, and the
// window is polled once. The result is STATUS_OK, not the 1 seen with a current item.
TEST_F(VxChanges, WithoutCurrentItemTheWindowIsPolled) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  window.item_record = 0;
  window.flags = kPictureFlagVectorEditor | 1;
  const std::vector<uint8_t> s = stream_of({VxRecord(0x07, 0)});
  EXPECT_EQ(vx_apply_changes(&window, s.data(), uint32_t(s.size())), STATUS_OK);
  EXPECT_EQ(window.flags, 1u);
  EXPECT_EQ(polls, 1);
}

// Fields are applied one by one as they are read, and nothing is rolled back. The edge's word is
// already written when its start names the freed point 1024, so the replay stops before the end
// field. It still returns 1 and clears current_point.
TEST_F(VxChanges, RecordNamingAFreePointStopsAfterTheWordIsRestored) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  vx_point_release(&set, 1024);
  set.current_point = point(1);
  const std::vector<uint8_t> s = stream_of({VxRecord(0xC3, 1024 | kVxSelected).u32(1024).u32(1026),
                                            VxRecord(0x05, 1025 | kVxSelected)});
  EXPECT_EQ(vx_apply_changes(&window, s.data(), uint32_t(s.size())), 1);
  EXPECT_EQ(edge(0)->word, 1024u | kVxSelected);
  EXPECT_EQ(edge(0)->end, point(1));  // the end field was not reached
  EXPECT_EQ(point(1)->word, 1025u);   // the record after the stop was skipped
  EXPECT_EQ(set.current_point, nullptr);
}

// The second record is the probe: point 0 would gain the selected bit if the replay went on past
// the zero predecessor.
TEST_F(VxChanges, ReferenceRecordWithZeroPredecessorStops) {
  VxPayload p = two_edges();
  p.regions.push_back({1, {0xFFFF, 0, 0, 0, 0}, {{1, 2, 3, 4, 0}}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  const std::vector<uint8_t> s = stream_of({VxRecord(0x82, 512).u32(0), VxRecord(0x05, 1024 | kVxSelected)});
  vx_apply_changes(&window, s.data(), uint32_t(s.size()));
  EXPECT_EQ(point(0)->word, 1024u);
}

TEST_F(VxChanges, TruncatedStreamStopsAtItsEnd) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  std::vector<uint8_t> s = stream_of({VxRecord(0x1D, 1024).i32(7).i32(8)});
  // The full stream has 1 + 4 + 4 + 4 + 1 = 14 bytes. Cutting three leaves x whole but only two
  // bytes of the second coordinate, so x alone is sure to be restored.
  s.resize(s.size() - 3);
  vx_apply_changes(&window, s.data(), uint32_t(s.size()));
  EXPECT_EQ(point(0)->x, 7);
}

// A block holds 200 regions, so 201 spill one into a second block. The first word of each region
// is its old index, which shows who moved: 199 leaves the full block and lands in front of 200.
TEST_F(VxChanges, InsertIntoAFullFirstBlockMovesItsLastEntryOn) {
  VxPayload p = two_edges();
  for (uint32_t i = 0; i < 201; ++i) p.regions.push_back({5, {i, 0, 0, 0, 0}, {}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  ASSERT_EQ(set.regions->count, 200u);
  ASSERT_EQ(set.regions->next->count, 1u);
  const std::vector<uint8_t> s = stream_of({VxRecord(0x68, 0).u32(0xABCD)});
  vx_apply_changes(&window, s.data(), uint32_t(s.size()));
  EXPECT_EQ(set.regions->count, 200u);
  EXPECT_EQ(set.regions->next->count, 2u);
  EXPECT_EQ(set.regions->next->entries[0].words[0], 199u);
  EXPECT_EQ(set.regions->next->entries[1].words[0], 200u);
  VxRegion* inserted = vx_region_at(&set, 0);
  EXPECT_EQ(inserted->kind, 7);
  EXPECT_EQ(inserted->words[0], 0xABCDu);
  EXPECT_EQ(vx_region_at(&set, 1)->words[0], 0u);
  // Inserting after the last entry of a full block with a full or missing next block links a new one.
  const std::vector<uint8_t> end = stream_of({VxRecord(0x60, 202)});
  // Position 202 equals the current count, so this appends. With 203 regions afterwards, position
  // 204 would leave a gap and is refused.
  vx_apply_changes(&window, end.data(), uint32_t(end.size()));
  EXPECT_EQ(vx_region_count(&set), 203u);
  EXPECT_EQ(vx_region_at(&set, 202)->kind, 7);
  // A position past the last entry stops.
  const std::vector<uint8_t> past = stream_of({VxRecord(0x60, 204)});
  vx_apply_changes(&window, past.data(), uint32_t(past.size()));
  EXPECT_EQ(vx_region_count(&set), 203u);
}

// Index 200 is the sole entry of the second block. The emptied block stays linked with count 0, so
// code that walks the blocks must accept an empty one.
TEST_F(VxChanges, RemovingTheOnlyEntryOfALaterBlockKeepsTheBlock) {
  VxPayload p = two_edges();
  for (uint32_t i = 0; i < 201; ++i) p.regions.push_back({5, {i, 0, 0, 0, 0}, {}, {}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  const std::vector<uint8_t> s = stream_of({VxRecord(0x04, 200)});
  vx_apply_changes(&window, s.data(), uint32_t(s.size()));
  ASSERT_NE(set.regions->next, nullptr);
  EXPECT_EQ(set.regions->next->count, 0u);
  EXPECT_EQ(vx_region_count(&set), 200u);
}

// The byte 0x82 has bits 1 and 7 set, and one 16-bit value follows for each, lowest bit first.
// Only the high halves change, so the old 2 and 5 survive below. The four values come after them.
TEST_F(VxChanges, RegionHalvesAndKindThreeValues) {
  VxPayload p = two_edges();
  p.regions.push_back({3, {1, 2, 3, 4, 5}, {}, {1, 2, 3, 4}});
  ASSERT_EQ(load(p.bytes()), STATUS_OK);
  const std::vector<uint8_t> s = stream_of(
      {VxRecord(0x47, 0).u8(0x82).u16(0xAAAA).u16(0xBBBB).i32(-1).i32(-2).i32(-3).i32(-4)});
  vx_apply_changes(&window, s.data(), uint32_t(s.size()));
  VxRegion* r = vx_region_at(&set, 0);
  EXPECT_EQ(r->words[1], 0xAAAA0002u);  // bit 1: high half of the layer word
  EXPECT_EQ(r->words[4], 0xBBBB0005u);  // bit 7: high half of the fifth word
  EXPECT_EQ(r->values[0], -1);
  EXPECT_EQ(r->values[3], -4);
}

// Releasing both edges also gives up their block, so the replay has to obtain one before it can
// fill slot 1. Slot 0 stays free and used is 1, not 2.
TEST_F(VxChanges, ReplayTakesAFreeBlockBack) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  vx_edge_release(&set, 1024);
  vx_edge_release(&set, 1025);
  ASSERT_EQ(set.edges.blocks, nullptr);
  const std::vector<uint8_t> s = stream_of({VxRecord(0xFF, 1025).i32(1).i32(2).i32(3).i32(4).u32(1024).u32(1026)});
  vx_apply_changes(&window, s.data(), uint32_t(s.size()));
  ASSERT_NE(edge(1), nullptr);
  EXPECT_EQ(edge(0), nullptr);
  EXPECT_EQ(set.edges.blocks->used, 1);
  EXPECT_EQ(edge(1)->dy2, 4);
  EXPECT_EQ(edge(1)->end, point(2));
}

// Records are laid down from the end of the counted space towards its start, so a later record
// lies before an earlier one. A count that was too high leaves a gap at the head, which must not
// be replayed as data.
TEST_F(VxChanges, WriterNeverPassesTheBufferAndFillsAnUnwrittenHead) {
  ASSERT_EQ(load(two_edges().bytes()), STATUS_OK);
  LogCapture log;
  VxStream stream;
  // Counted 15, written 5: the head becomes two filler records and still replays.
  ASSERT_TRUE(vx_stream_open(&stream, &window, 15));
  vx_stream_put(&stream, VxRecord(0x05, 1024 | kVxSelected));
  vx_stream_close(&stream, "Vx test: size error");
  EXPECT_NE(log.text().find("Vx test: size error"), std::string::npos);
  const std::vector<uint8_t> filled = steps.back();
  // 15 counted bytes and the closing zero. The record fills bytes 10 to 14, leaving 10 bytes of
  // filler before it.
  ASSERT_EQ(filled.size(), 16u);
  EXPECT_EQ(filled[0], kVxFiller);
  EXPECT_EQ(filled[9], kVxFiller);
  EXPECT_EQ(filled[10], 0x05);
  EXPECT_EQ(undo(), 1);
  EXPECT_EQ(point(0)->word, 1024u | kVxSelected);
  // Counted 7: a record of 13 does not fit and is left out; the 5-byte one moves to the start.
  ASSERT_TRUE(vx_stream_open(&stream, &window, 7));
  vx_stream_put(&stream, VxRecord(0x05, 1025 | kVxSelected));
  // After the first record only 7 - 5 = 2 bytes are free. That is also too short for a five-byte
  // filler, which is why the record is moved instead.
  vx_stream_put(&stream, VxRecord(0x1D, 1025).i32(1).i32(2));
  vx_stream_close(&stream, "Vx test: size error");
  const std::vector<uint8_t> moved = steps.back();
  EXPECT_EQ(moved[0], 0x05);
  EXPECT_EQ(moved[5], 0);
  EXPECT_EQ(undo(), 1);
  EXPECT_EQ(point(1)->word, 1025u | kVxSelected);
  // The x of 1 in the left-out record never arrived.
  EXPECT_EQ(point(1)->x, 100);
}

}  // namespace
