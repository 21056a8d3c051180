// Committing pending edits into the selected sublayer and undoing them: a stroke over a stored
// sublayer records the old pixels and one undo stores them back; the first stroke on an empty
// sublayer is undone by removing its chunk; clearing records the whole sublayer; an edit made
// inside a selection is undone together with the selection; a damaged step restores over red;
// a journal whose head is an x-sheet step stops the replay; a row whose record is no chunk is
// refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/colour_range.h"
#include "capture/picture_undo.h"
#include "capture/selection_masks.h"
#include "capture/sublayer_commit.h"
#include "paint/pen_modes.h"
#include "paint/stroke_draw.h"
#include "tests/capture/canvas_scene_fixture.h"

namespace {

class SublayerCommitTest : public CanvasSceneFixture {
 protected:
  std::vector<uint8_t> coverage;
  void SetUp() override {
    CanvasSceneFixture::SetUp();
    coverage.assign(static_cast<size_t>(canvas_bytes()), 0);
    window->coverage_mask = nullptr;
    window->pen_mode = kPenWrite;
    window->pen_colour = 0xFF00FF00;
    window->pen_pressure = 255;
  }
  void TearDown() override {
    if (window->coverage_mask == coverage.data()) window->coverage_mask = nullptr;
    CanvasSceneFixture::TearDown();
  }
  // A pending stroke covering the rectangle.
  Rect stroke(Rect r) {
    std::fill(coverage.begin(), coverage.end(), 0);
    for (int32_t y = r.y1; y < r.y2; ++y)
      for (int32_t x = r.x1; x < r.x2; ++x) coverage[size_t(y) * kW + x] = 255;
    window->coverage_mask = coverage.data();
    window->coverage_capacity = canvas_bytes();
    window->flags |= kPictureFlagPendingEdit;
    return r;
  }
  AttributeRecord* layer_chunk(int32_t layer) {
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next))
      if (r->tag == 'F' && (r->subtag >> 3 & 7) == layer) return r;
    return nullptr;
  }
};

TEST_F(SublayerCommitTest, AStrokeRecordsTheOldPixelsAndOneUndoStoresThemBack) {
  std::vector<uint32_t> raw(size_t(kW) * kH);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = 0xFF000000u | uint32_t(i * 4099);
  chunk(3, raw);
  list(3);
  const Rect r = stroke({2, 3, 9, 7});
  ASSERT_EQ(picture_compose(window.get(), &r, kCommitDecode), STATUS_OK);
  EXPECT_FALSE(window->flags & kPictureFlagPendingEdit);
  ASSERT_EQ(kinds(), std::vector<uint32_t>{256});
  std::vector<uint32_t> now = chunk_pixels(layer_chunk(3));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const bool inside = x >= 2 && x < 9 && y >= 3 && y < 7;
      ASSERT_EQ(now[size_t(y) * kW + x], inside ? 0xFF00FF00u : raw[size_t(y) * kW + x]) << x << "," << y;
    }
  // The undo resets the shape tools' remembered points and puts the window's watcher first.
  window->remembered_points[2][0] = 5;
  static int watcher_moves;
  watcher_moves = 0;
  sublayer_commit_hooks()->watcher_first = [](PictureWindowState*) { ++watcher_moves; };
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitDecode), STATUS_OK);
  sublayer_commit_hooks()->watcher_first = nullptr;
  EXPECT_TRUE(kinds().empty());
  EXPECT_EQ(chunk_pixels(layer_chunk(3)), raw);
  EXPECT_EQ(window->remembered_points[2][0], kNoRememberedPoint);
  EXPECT_EQ(watcher_moves, 1);
}

TEST_F(SublayerCommitTest, UndoingTheFirstStrokeOnAnEmptySublayerRemovesItsChunk) {
  list(5);
  const Rect r = stroke({0, 0, 4, 4});
  ASSERT_EQ(picture_compose(window.get(), &r, kCommitDecode), STATUS_OK);
  ASSERT_NE(layer_chunk(5), nullptr);
  EXPECT_EQ(chunk_pixels(layer_chunk(5))[0], 0xFF00FF00u);
  EXPECT_EQ(chunk_pixels(layer_chunk(5))[size_t(5) * kW + 5], 0xFFFFu);
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitDecode), STATUS_OK);
  EXPECT_EQ(layer_chunk(5), nullptr);
}

TEST_F(SublayerCommitTest, ClearingRecordsTheWholeSublayerAndUndoBringsItBack) {
  const std::vector<uint32_t> raw(size_t(kW) * kH, 0x80402010);
  chunk(1, raw);
  list(1);
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitClear), STATUS_OK);
  EXPECT_EQ(layer_chunk(1), nullptr);
  ASSERT_EQ(kinds(), std::vector<uint32_t>{257});
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitDecode), STATUS_OK);
  ASSERT_NE(layer_chunk(1), nullptr);
  EXPECT_EQ(chunk_pixels(layer_chunk(1)), raw);
}

TEST_F(SublayerCommitTest, AnEditInsideASelectionIsUndoneWithTheSelection) {
  const std::vector<uint32_t> raw(size_t(kW) * kH, 0xFF102030);
  chunk(2, raw);
  list(2);
  std::vector<uint8_t> sel(static_cast<size_t>(canvas_bytes()), 0);
  for (int32_t x = 0; x < 6; ++x) sel[size_t(2) * kW + x] = 255;
  window->coverage_mask = mask_of(sel);
  window->coverage_capacity = canvas_bytes();
  selection_operation(window.get(), kSelectionSet);  // records 259
  ASSERT_TRUE(window->flags & kPictureFlagSelectionActive);
  std::free(window->coverage_mask);
  const Rect r = stroke({0, 2, 6, 3});
  ASSERT_EQ(picture_compose(window.get(), &r, kCommitDecode), STATUS_OK);
  ASSERT_EQ(kinds(), (std::vector<uint32_t>{256, 259}));
  undo_steps_swap(window.get());
  ASSERT_EQ(kinds(), (std::vector<uint32_t>{262, 256}));
  window->coverage_mask = nullptr;
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitDecode), STATUS_OK);
  EXPECT_TRUE(kinds().empty());
  EXPECT_FALSE(window->flags & kPictureFlagSelectionActive);
  EXPECT_EQ(window->selection_mask, nullptr);
  EXPECT_EQ(chunk_pixels(layer_chunk(2)), raw);
}

TEST_F(SublayerCommitTest, AnXsheetStepAtTheHeadStopsTheReplay) {
  list(0);
  uint32_t swap = 0;
  const uint32_t values[5] = {0, 0, 0, 1, 1};
  ASSERT_NE(picture_step_record(window.get(), window->current_item_id, values, 0x200 | 7, 0, &swap), nullptr);
  EXPECT_EQ(picture_undo_step(window.get(), 1), 0u);
  EXPECT_EQ(kinds().size(), 1u);
}

TEST_F(SublayerCommitTest, ARowWhoseRecordIsNoChunkIsRefused) {
  AttributeRecord* f = chunk(4, std::vector<uint32_t>(size_t(kW) * kH, 0xFF000000));
  list(4);
  f->tag = 'Q';
  const Rect r = stroke({0, 0, 2, 2});
  window->flags |= kPictureFlagBatch;
  EXPECT_EQ(picture_compose(window.get(), &r, kCommitDecode), STATUS_DAMAGED);
  EXPECT_FALSE(window->flags & kPictureFlagPendingEdit);
  EXPECT_EQ(window->batch_progress, kBatchFailed) << "a batch learns that its commit failed";
  window->flags &= ~kPictureFlagBatch;
  f->tag = 'F';
}

TEST_F(SublayerCommitTest, ABatchListDrawsTheStrokeOncePerEntryAsOneStep) {
  list(6);
  window->batch_list = nullptr;
  StrokeElement line{2, 8, 20, 8, 0, 0, 0, 0};
  EXPECT_EQ(picture_script_replay(window.get(), &line, kStrokeKindLine, 0), STATUS_NONE);
  // Two entries: a pen of slot 1 (blue), then one of slot 2 (red) over it.
  std::vector<uint32_t> batch(3);
  batch[0] = 2;
  const uint8_t entries[8] = {40, kPenWrite, 0x04 | 1, 255, 4, kPenWrite, 0x04 | 2, 255};
  std::memcpy(batch.data() + 1, entries, 8);
  window->batch_list = batch.data();
  window->pen_colour = 0;
  window->colour_slots[1] = 0xFF0000FF;
  window->colour_slots[2] = 0xFFFF0000;
  window->colour_slot_index = 3;
  ASSERT_EQ(picture_script_replay(window.get(), &line, kStrokeKindLine, 0), STATUS_OK);
  window->batch_list = nullptr;
  EXPECT_EQ(window->colour_slot_index, 3);  // the pen settings come back
  EXPECT_EQ(kinds(), std::vector<uint32_t>{256});
  ASSERT_NE(layer_chunk(6), nullptr);
  const std::vector<uint32_t> got = chunk_pixels(layer_chunk(6));
  // Both entries drew on the line: the first pen's blue under the second pen's red.
  const uint32_t on = got[size_t(8) * kW + 10];
  EXPECT_GT(on >> 16 & 0xFF, 0u) << std::hex << on;
  EXPECT_GT(on & 0xFF, 0u) << std::hex << on;
  EXPECT_EQ(got[size_t(0) * kW + 23], 0xFFFFu);
  // One undo takes the whole batch back: the sublayer had no chunk before.
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitDecode), STATUS_OK);
  EXPECT_EQ(layer_chunk(6), nullptr);
}

// The two switches of an entry: byte 2 bit 7 is "Trace", for which the panel prepares the work
// picture before the stroke is drawn; byte 1 bit 7 is "Fill inside" and asks for no preparation.
// A preparation that fails answers 1000 and gives the pen settings back.
TEST_F(SublayerCommitTest, ATracingEntryHasThePanelPrepareTheWorkPictureFirst) {
  list(6);
  StrokeElement line{2, 8, 20, 8, 0, 0, 0, 0};
  struct Seen {
    int calls;
    uint8_t trace_on, fill_inside;
    Status answer;
  };
  static Seen seen;
  sublayer_commit_hooks()->pen_prepare = [](PictureWindowState* s, uint32_t* work) {
    ++seen.calls;
    seen.trace_on = s->trace_on;
    seen.fill_inside = s->fill_inside;
    return work ? int32_t(seen.answer) : 1;
  };
  const struct {
    uint8_t byte1, byte2;
    Status answer, want;
    int calls;
    uint8_t trace_on, fill_inside;
  } cases[] = {
      {kPenWrite, 0x80, STATUS_OK, STATUS_OK, 1, 1, 0},
      {kPenWrite | 0x80, 0, STATUS_OK, STATUS_OK, 0, 0, 0},
      {kPenWrite, 0x80, STATUS_NO_MEMORY, STATUS_NO_MEMORY, 1, 1, 0},
  };
  for (const auto& c : cases) {
    seen = Seen{0, 0, 0, c.answer};
    std::vector<uint32_t> batch(2);
    batch[0] = 1;
    const uint8_t entry[4] = {4, c.byte1, c.byte2, 255};
    std::memcpy(batch.data() + 1, entry, 4);
    window->batch_list = batch.data();
    window->trace_on = window->fill_inside = 0;
    EXPECT_EQ(picture_script_replay(window.get(), &line, kStrokeKindLine, 0), c.want) << int(c.byte1);
    window->batch_list = nullptr;
    EXPECT_EQ(seen.calls, c.calls) << int(c.byte1);
    EXPECT_EQ(seen.trace_on, c.trace_on) << int(c.byte1);
    EXPECT_EQ(seen.fill_inside, c.fill_inside) << int(c.byte1);
    EXPECT_EQ(window->trace_on, 0) << "the pen settings come back";
  }
  sublayer_commit_hooks()->pen_prepare = nullptr;
}

TEST_F(SublayerCommitTest, TheRecordedPathIsMarkedInsideTheCanvas) {
  StrokePointBlock second{nullptr, 2, {{20, 3, 0}, {30, 3, 0}}};
  StrokePointBlock first{&second, 3, {{1, 1, 0}, {4, 4, 0}, {4, 4, 0}}};
  window->stroke_points = &first;
  window->coverage_mask = coverage.data();
  stroke_path_mark(window.get());
  window->stroke_points = nullptr;
  std::vector<std::pair<int32_t, int32_t>> marked;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      if (coverage[size_t(y) * kW + x] == 6) marked.push_back({x, y});
  // (1,1)-(4,4) diagonal, (4,4)-(20,3), (20,3)-(30,3) cut at the canvas edge.
  EXPECT_EQ(coverage[size_t(1) * kW + 1], 6);
  EXPECT_EQ(coverage[size_t(2) * kW + 2], 6);
  EXPECT_EQ(coverage[size_t(3) * kW + 20], 6);
  EXPECT_EQ(coverage[size_t(3) * kW + 23], 6);
  EXPECT_EQ(coverage[size_t(2) * kW + 1], 0);
  EXPECT_EQ(marked.size(), 3u + 16u + 4u);
}

TEST_F(SublayerCommitTest, WholeChainAndRampStepsReplay) {
  chunk(1, std::vector<uint32_t>(size_t(kW) * kH, 0xFF123456));
  list(1);
  auto chain_tags = [&] {
    std::string tags;
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) tags += char(r->tag);
    return tags;
  };
  const std::string before = chain_tags();
  const std::vector<uint32_t> pixels = chunk_pixels(layer_chunk(1));
  undo_record_chain(window.get(), head);
  AttributeRecord* extra = attribute_add(&head->next, 4);
  extra->tag = 'Z';
  head->subtag = 9;
  EXPECT_EQ(chain_tags(), "Z" + before);
  EXPECT_EQ(picture_undo_step(window.get(), 1), kUndoChainReplaced);
  EXPECT_EQ(chain_tags(), before);
  EXPECT_EQ(head->subtag, 0);
  sublayer_list_build(window.get());
  EXPECT_EQ(chunk_pixels(layer_chunk(1)), pixels);

  for (uint32_t k = 0; k < 256; ++k) window->gradient_tables[1][k] = 0xFF000000u | k;
  colour_range_undo_store(window.get(), 1);
  window->gradient_tables[1][100] = 5;
  EXPECT_EQ(picture_undo_step(window.get(), 1), kUndoRampRestored);
  EXPECT_EQ(window->gradient_tables[1][100], 0xFF000064u);
  EXPECT_TRUE(kinds().empty());
}

// Undoing a whole-item step through the commit replaces every record of the item: the selected
// row then names the restored chunk, not the one that was freed.
TEST_F(SublayerCommitTest, UndoingAWholeItemStepPutsTheRowsOnTheRestoredRecords) {
  chunk(1, std::vector<uint32_t>(size_t(kW) * kH, 0xFF123456));
  list(1);
  undo_record_chain(window.get(), head);
  ASSERT_EQ(picture_compose(window.get(), nullptr, kCommitDecode), STATUS_OK);
  const SublayerEntry* row = sublayer_row_at(window.get(), window->sublayer_index);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(layer_chunk(1), nullptr);
  EXPECT_EQ(row->stored_data, layer_chunk(1));
  EXPECT_EQ(chunk_pixels(static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data)))[0], 0xFF123456u);
}

TEST_F(SublayerCommitTest, TheChunkSubtagMarksPaletteReferencesOnlyWhenTheyAreThere) {
  // Long runs of one direct colour: their run counts must not pass for palette references.
  list(2);
  const Rect r = stroke({0, 0, kW, 8});
  ASSERT_EQ(picture_compose(window.get(), &r, kCommitDecode), STATUS_OK);
  EXPECT_EQ(layer_chunk(2)->subtag & kChunkPaletteRefs, 0);
  window->pen_colour = 0x00FF0102;  // a palette reference at full strength
  const Rect q = stroke({0, 8, 4, 9});
  ASSERT_EQ(picture_compose(window.get(), &q, kCommitDecode), STATUS_OK);
  EXPECT_EQ(layer_chunk(2)->subtag & kChunkPaletteRefs, kChunkPaletteRefs);
  EXPECT_EQ(layer_chunk(2)->subtag >> 3 & 7, 2);
}

}  // namespace
