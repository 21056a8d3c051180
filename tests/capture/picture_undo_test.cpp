// Picture undo steps in the scene's journal: rectangles recorded with their pixels (in memory
// and swapped) and read back through the picture codec, the pixel-less rectangle, the step value
// of the selected sublayer, whole chains, the vector editor's hook, the selection droppers with
// their swap files, and the two journal caps dropping a key's oldest steps first.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <vector>

#include "capture/picture_undo.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "files/graphics_options.h"
#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/temp_folder.h"
#include "vector/vx_changes.h"
#include "vector/vx_services.h"
#include "vector/vx_set.h"

namespace {

// Drives the undo journal of a freshly made scene through a hand-filled picture window state. A
// test sets the swap limit, records steps through the window, then reads them back with records()
// and data_of(), or replays them with picture_undo_step and compares the work picture or the
// attribute chain. SetUp ties scene, xsheet, item and window together, so the window's key belongs
// to an item of the journal's own scene. The graphics options outlive a test, so they are saved
// before the first change and put back in TearDown.
class PictureUndoTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 30, kH = 20;
  SceneRecord* scene = nullptr;
  XsheetRecord* xsheet = nullptr;
  AttributeRecord* head = nullptr;
  std::unique_ptr<PictureWindowState> window = std::make_unique<PictureWindowState>();
  GraphicsOptionBytes saved_options{};
  std::vector<uint32_t> canvas;

  void SetUp() override {
    test_temp_folder();
    saved_options = graphics_options();
    cache_swap_limit(0);
    xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    scene = xsheet->scene;
    PathContext context = path_context_root(scene);
    head = object_create_at_path("drawing", &context, 'P', 0);
    window->scene = scene;
    window->xsheet = xsheet;
    // Clearing the low 12 bits of the size field leaves the item's id, the key its steps are filed
    // under: 0x12345 would give 0x12000. Tests make a second key by adding 0x1000, the smallest
    // change that mask keeps.
    window->current_item_id = head->size & ~0xFFFu;
    window->canvas_width = kW;
    window->canvas_height = kH;
    // Opaque test pixels: each fourth word is the same value 7, the rest differ. The largest, 599
    // * 977 = 585,223, still fits in 24 bits, so the alpha byte stays 0xFF.
    for (int32_t i = 0; i < kW * kH; ++i) canvas.push_back(0xFF000000u | uint32_t(i % 4 == 0 ? 7 : i * 977));
  }
  void TearDown() override {
    scene_release(scene);
    graphics_options() = saved_options;
    vx_services_reset();
    test_temp_folder_empty();
  }
  // Sets the limit that decides where later steps put their data: with 0 they stay in memory, with
  // 16 the steps of these tests go to swap files. Steps already recorded are not touched.
  static void cache_swap_limit(uint32_t bytes) {
    graphics_options().sizes_in_effect[0] = 1000;
    graphics_options().sizes_in_effect[1] = bytes;
  }
  UndoRecord* at(MemHandle h) const { return static_cast<UndoRecord*>(mem4_translate(h)); }
  UndoRecord* newest() const { return at(scene->undo.first); }
  // Follows the next handles from undo.first, so the list runs from the newest step to the oldest,
  // and an empty journal gives an empty list.
  std::vector<UndoRecord*> records() const {
    std::vector<UndoRecord*> out;
    for (MemHandle h = scene->undo.first; h; h = at(h)->next) out.push_back(at(h));
    return out;
  }
  // The record's data bytes, from memory or its swap file.
  std::vector<uint8_t> data_of(UndoRecord* r) const {
    // A record's size counts its head as well, so the data is what remains after kUndoHeadSize; a
    // step without pixels gives 0.
    const size_t n = r->size - kUndoHeadSize;
    if (!r->swap_number) return std::vector<uint8_t>(undo_record_data(r), undo_record_data(r) + n);
    uint8_t* buffer = undo_swap_read(r);
    if (!buffer) return {};
    // The buffer read from the swap file has four bytes in front of the data, which are skipped.
    // The caller owns the buffer, hence the free. A failed read returns no bytes, which the
    // callers' size checks then report.
    std::vector<uint8_t> out(buffer + 4, buffer + 4 + n);
    std::free(buffer);
    return out;
  }
};

TEST_F(PictureUndoTest, RectangleStepsHoldTheirPixelsInMemoryAndSwapped) {
  struct Case {
    bool whole;
    uint32_t swap_limit;  // 0: the journal stays in memory
  };
  // Left, top, right and bottom, the last two exclusive: 25 - 3 = 22 columns and 17 - 2 = 15 rows.
  // No side touches the canvas edge, so a mixed-up offset or row length shows.
  const int32_t part[4] = {3, 2, 25, 17};
  for (const Case& c : {Case{false, 0}, Case{true, 0}, Case{false, 16}, Case{true, 16}}) {
    SCOPED_TRACE(testing::Message() << "whole " << c.whole << " limit " << c.swap_limit);
    cache_swap_limit(c.swap_limit);
    window->flags = kPictureFlagProvisionalEdit;
    undo_record_rect(window.get(), canvas.data(), c.whole ? nullptr : part, kUndoRect);
    UndoRecord* r = newest();
    ASSERT_NE(r, nullptr);
    const int32_t x0 = c.whole ? 0 : part[0], y0 = c.whole ? 0 : part[1];
    const int32_t w = c.whole ? kW : part[2] - part[0], h = c.whole ? kH : part[3] - part[1];
    EXPECT_EQ(r->key, window->current_item_id);
    EXPECT_EQ(r->step, kUndoRect);
    EXPECT_EQ(r->values[0], 0u);
    EXPECT_EQ(r->values[1], uint32_t(x0));
    EXPECT_EQ(r->values[2], uint32_t(y0));
    EXPECT_EQ(r->values[3], uint32_t(w));
    EXPECT_EQ(r->values[4], uint32_t(h));
    EXPECT_EQ(r->swap_number != 0, c.swap_limit != 0);
    // A rectangle with an area leaves the provisional-edit flag set, while an empty one clears it,
    // as the next test shows.
    EXPECT_EQ(window->flags & kPictureFlagProvisionalEdit, kPictureFlagProvisionalEdit);
    std::vector<uint8_t> bytes = data_of(r);
    ASSERT_EQ(bytes.size(), r->size - kUndoHeadSize);
    ASSERT_GT(bytes.size(), 0u);
    std::vector<uint32_t> stored(bytes.size() / 4);
    std::memcpy(stored.data(), bytes.data(), bytes.size());
    // The recorded words are passed through picture_encode in place first, and the count it
    // returns is the length handed to the decoder. Decoding then has to yield w * h pixels.
    const int64_t n = picture_encode(stored.data(), int64_t(stored.size()));
    std::vector<uint32_t> back(size_t(w) * size_t(h));
    ASSERT_EQ(picture_decode_expand(stored.data(), back.data(), n, w, h, nullptr), STATUS_OK);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // The decoded rectangle is packed with rows of w words, the canvas has rows of kW. For the
        // partial case back[0] is compared with canvas[2 * 30 + 3], word 63.
        ASSERT_EQ(back[size_t(y * w + x)], canvas[size_t((y0 + y) * kW + x0 + x)]) << x << "," << y;
      }
    }
  }
}

TEST_F(PictureUndoTest, EmptyRectangleRecordsNothingAndClearsTheFlags) {
  // Zero width, negative height, and both sides negative. The last one matters because -3 * -3 = 9
  // is positive, so a test of the area alone would let it through.
  for (const auto& rect : {std::vector<int32_t>{3, 3, 3, 5}, {3, 3, 5, 2}, {4, 4, 1, 1}}) {
    window->flags = kPictureFlagRectWithoutPixels | kPictureFlagProvisionalEdit | kPictureFlagSelectionActive;
    undo_record_rect(window.get(), canvas.data(), rect.data(), kUndoRect);
    EXPECT_EQ(scene->undo.first, 0u);
    // The two flags about recording are used up even though no step was made; the selection flag
    // is unrelated and has to survive.
    EXPECT_EQ(window->flags, kPictureFlagSelectionActive);
  }
}

TEST_F(PictureUndoTest, FlaggedRectangleCarriesNoPixelsOnceAndClearsTheFlag) {
  const int32_t rect[4] = {0, 0, 4, 4};
  window->flags = kPictureFlagRectWithoutPixels;
  undo_record_rect(window.get(), canvas.data(), rect, kUndoWholeSublayer);
  ASSERT_NE(newest(), nullptr);
  // The record is just its head, yet the rectangle and the step kind are still filled in, which is
  // what a replay needs to clear the right area.
  EXPECT_EQ(newest()->size, kUndoHeadSize);
  EXPECT_EQ(newest()->step, kUndoWholeSublayer);
  EXPECT_EQ(newest()->values[3], 4u);
  EXPECT_EQ(window->flags & kPictureFlagRectWithoutPixels, 0u);
  // The same call without setting the flag again stores pixels, so the flag holds for one step.
  undo_record_rect(window.get(), canvas.data(), rect, kUndoRect);
  EXPECT_GT(newest()->size, kUndoHeadSize);
}

// The value packs two numbers: the low byte is the sublayer's number, the bits above it count the
// stored sublayers in front. S6 has S2 and S5 before it, giving 2 << 8 | 6 = 518. The unstored S3
// falls back to the stored S5 before it, giving 261, and is itself left out of the count for S6.
// The owner picture gives 0.
TEST_F(PictureUndoTest, StepValueNamesTheNearestSublayerWithAChunk) {
  // owner, S2 (stored), S5 (stored), S3 (not stored yet), S6 (stored)
  struct Row {
    uint32_t kind;
    bool stored;
  };
  const Row layout[] = {{kRowOwnerPicture, true}, {kRowSublayer | 2, true}, {kRowSublayer | 5, true},
                        {kRowSublayer | 3, false}, {kRowSublayer | 6, true}};
  SublayerEntry rows[5] = {};
  for (int i = 0; i < 5; ++i) {
    rows[i].kind = layout[i].kind;
    // Here head merely serves as a pointer that is not null, marking the row as stored.
    rows[i].stored_data = layout[i].stored ? head : nullptr;
    rows[i].next = i < 4 ? &rows[i + 1] : nullptr;
  }
  window->sublayers = rows;
  const struct {
    int32_t selected;
    uint32_t value;
  } cases[] = {{0, 0}, {1, 2}, {2, 1 << 8 | 5}, {3, 1 << 8 | 5}, {4, 2 << 8 | 6}};
  for (const auto& c : cases) {
    window->sublayer_index = c.selected;
    EXPECT_EQ(picture_step_value(window.get()), c.value) << c.selected;
    undo_record_rect(window.get(), canvas.data(), nullptr, kUndoRect);
    EXPECT_EQ(newest()->values[0], c.value) << c.selected;
  }
  // The rows live on this test's stack, so the window must let go of them before they disappear.
  window->sublayers = nullptr;
}

TEST_F(PictureUndoTest, ChainStepHoldsEveryAttributeWithItsLengthInWords) {
  head->owner = 0;
  head->subtag = 9;
  head->flags = 3;
  const std::vector<std::vector<uint8_t>> payloads = {{1, 2, 3, 4, 5}, {}, {9, 8, 7, 6, 5, 4, 3, 2}};
  // Moving link to the new record's next field appends at the end, so the chain keeps the order of
  // payloads. Adding at head->next each time would reverse it.
  MemHandle* link = &head->next;
  for (size_t i = 0; i < payloads.size(); ++i) {
    AttributeRecord* a = attribute_add(link, uint32_t(payloads[i].size()));
    a->tag = uint8_t('A' + i);
    a->subtag = uint8_t(i);
    if (!payloads[i].empty()) std::memcpy(attribute_data(a), payloads[i].data(), payloads[i].size());
    link = &a->next;
  }
  for (uint32_t limit : {0u, 16u}) {
    cache_swap_limit(limit);
    undo_record_chain(window.get(), head);
    UndoRecord* r = newest();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->key, head->size & ~0xFFFu);
    EXPECT_EQ(r->step, kUndoChain);
    // The chain itself holds the attributes after the head; the head's own tag, subtag, owner and
    // flags travel in values 1 to 4.
    EXPECT_EQ(r->values[1], uint32_t('P'));
    EXPECT_EQ(r->values[2], 9u);
    EXPECT_EQ(r->values[3], 0u);
    EXPECT_EQ(r->values[4], 3u);
    std::vector<uint8_t> bytes = data_of(r);
    // A part is a 12-byte head plus its payload, rounded up to whole words. Payloads of 5, 0 and 8
    // bytes take 5, 3 and 5 words, so 20, 12 and 20 bytes.
    ASSERT_EQ(bytes.size(), size_t(20 + 12 + 20));
    size_t at = 0;
    for (size_t i = 0; i < payloads.size(); ++i) {
      uint32_t words = 0;
      // The first four bytes of a part hold its length in words, where a record in memory has its
      // next handle's place in the chain to lead on. A reader steps by this count, while the exact
      // payload size at offset 8 tells how much of the last word is padding.
      std::memcpy(&words, bytes.data() + at, 4);
      EXPECT_EQ(words, (12 + payloads[i].size() + 3) / 4);
      EXPECT_EQ(bytes[at + 5], uint8_t('A' + i));
      EXPECT_EQ(bytes[at + 6], uint8_t(i));
      uint32_t size = 0;
      std::memcpy(&size, bytes.data() + at + 8, 4);
      EXPECT_EQ(size, payloads[i].size());
      EXPECT_TRUE(std::equal(payloads[i].begin(), payloads[i].end(), bytes.begin() + long(at) + 12));
      at += words * 4;
    }
  }
  // A null head is accepted and adds nothing: the two records are those of the two limits above.
  undo_record_chain(window.get(), nullptr);
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(PictureUndoTest, VectorHookRecordsStepsOnceInstalled) {
  uint32_t swap = 1;
  // Before the hook is installed the vector service refuses with null and leaves the journal
  // empty, so callers must cope with a null result.
  EXPECT_EQ(vx_services()->undo_step_alloc(window.get(), 0, 0, kW, kH, window->current_item_id, 270, 64, &swap),
            nullptr);
  EXPECT_EQ(scene->undo.first, 0u);
  picture_undo_services_install();
  for (uint32_t limit : {0u, 16u}) {
    cache_swap_limit(limit);
    uint8_t* data =
        vx_services()->undo_step_alloc(window.get(), 0, 0, kW, kH, window->current_item_id, 270, 300, &swap);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(swap != 0, limit != 0);
    // The caller fills the returned bytes first and then finishes the step with the same pointer
    // and swap number. For a swapped step the data can be read back from its file only after that.
    std::memset(data, 0x5A, 300);
    picture_step_finish(data, swap);
    UndoRecord* r = newest();
    EXPECT_EQ(r->step, 270u);
    EXPECT_EQ(r->size, kUndoHeadSize + 300);
    EXPECT_EQ(r->values[3], uint32_t(kW));
    EXPECT_EQ(r->values[4], uint32_t(kH));
    EXPECT_EQ(data_of(r), std::vector<uint8_t>(300, 0x5A));
  }
}

TEST_F(PictureUndoTest, VectorChangeStreamsLandInTheJournalWholeInMemoryOrSwapped) {
  picture_undo_services_install();
  VxWorkingSet set;
  vx_set_init(&set);
  window->vector_set = &set;
  window->picture_width = 400;
  window->picture_height = 300;
  std::vector<std::vector<uint8_t>> stored;
  for (uint32_t limit : {0u, 16u}) {
    cache_swap_limit(limit);
    VxStream stream;
    // The stream is opened with its full length up front: 60 records of 9 bytes, 540 in all.
    // Closing leaves one zero byte behind them, so 541 bytes are stored.
    const uint32_t count = 60 * 9;
    ASSERT_TRUE(vx_stream_open(&stream, window.get(), count));
    EXPECT_EQ(stream.swap != 0, limit != 0);
    for (uint32_t i = 0; i < 60; ++i) vx_stream_put(&stream, VxRecord(1, i).u32(i * 3));
    vx_stream_close(&stream, "short");
    UndoRecord* r = newest();
    EXPECT_EQ(r->key, window->current_item_id);
    EXPECT_EQ(r->step, kVxUndoKind);
    // The step carries the picture size set above, not the 30 x 20 canvas; the two differ here so
    // that a swap of one for the other is caught.
    EXPECT_EQ(r->values[3], 400u);
    EXPECT_EQ(r->values[4], 300u);
    stored.push_back(data_of(r));
    ASSERT_EQ(stored.back().size(), count + 1);
    EXPECT_EQ(stored.back().back(), 0);
  }
  EXPECT_EQ(stored[0], stored[1]);
  vx_set_free(&set);
}

TEST_F(PictureUndoTest, SelectionDroppersTakeTheirKindsAndSwapFiles) {
  cache_swap_limit(16);
  // The selection key is derived from the xsheet's undo key, so that must be set before the key is
  // asked for. With an undo key of 0 the selection key is 1, as the end of this test checks.
  xsheet->undo_key = undo_key_next(scene);
  const uint32_t key = picture_selection_key(window.get());
  EXPECT_EQ(key, xsheet->undo_key + 128);
  const uint32_t kinds[] = {259, 263, 267, 268, 269, 270};
  struct Mode {
    int32_t mode;
    std::vector<uint32_t> left;  // kinds of the selection key left, newest first
  };
  // Mode 2 drops kinds 259, 263 and 267; mode 1 drops those and 268 and 269 as well; mode 3 drops
  // none of the six.
  for (const Mode& m : {Mode{2, {270, 269, 268}}, Mode{1, {270}}, Mode{3, {270, 269, 268, 267, 263, 259}}}) {
    undo_journal_clear(scene);
    uint32_t swap = 0;
    for (uint32_t kind : kinds) {
      const uint32_t values[5] = {};
      // The same kinds are also recorded under the item's key, to show that a dropper goes by key
      // as well as by kind.
      for (uint32_t k : {key, window->current_item_id}) {
        uint8_t* data = picture_step_record(window.get(), k, values, kind, 500, &swap);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(swap, 0u);
        std::memset(data, 1, 500);
        picture_step_finish(data, swap);
      }
    }
    undo_drop_selection_steps(window.get(), m.mode);
    std::vector<uint32_t> left;
    size_t others = 0;
    uint32_t bytes = 0;
    for (UndoRecord* r : records()) {
      bytes += r->size;
      if (r->key == key) left.push_back(r->step);
      else ++others;
    }
    EXPECT_EQ(left, m.left) << m.mode;
    EXPECT_EQ(others, std::size(kinds));
    EXPECT_EQ(scene->undo.bytes, bytes);
    // Each remaining record has one swap file, so a dropped step must take its file along. Mode 2
    // leaves 3 + 6 = 9 files, mode 1 leaves 7 and mode 3 all 12.
    EXPECT_EQ(test_temp_files().size(), left.size() + others) << m.mode;
  }
  xsheet->undo_key = 0;
  EXPECT_EQ(picture_selection_key(window.get()), 1u);
}

TEST_F(PictureUndoTest, CapsDropTheOldestStepsOfTheSameKeyFirst) {
  struct Case {
    uint32_t swap_limit;
    uint32_t data;   // bytes of each step
    uint32_t steps;  // steps of the busy key
    uint32_t cap;
  };
  // A colour-ramp step (1,060 bytes in all) many times, and large steps a few times.
  for (const Case& c : {Case{0, 1020, 1000, 1000000}, Case{0xFFFFFFFF, 15000000, 8, 100000000}}) {
    SCOPED_TRACE(c.cap);
    undo_journal_clear(scene);
    cache_swap_limit(c.swap_limit);
    picture_undo_services_install();
    // A single older step under another key. Being the oldest in the journal, it would be the
    // first to go if the caps ignored keys.
    const uint32_t quiet_key = window->current_item_id + 0x1000;
    uint32_t swap = 0;
    uint8_t* quiet = undo_step_alloc(window.get(), 0, 0, 1, 1, quiet_key, 268, 1020, &swap);
    ASSERT_NE(quiet, nullptr);
    picture_step_finish(quiet, swap);
    for (uint32_t i = 0; i < c.steps; ++i) {
      // The step's index is passed as its x, so values[1] later tells which steps survived.
      uint8_t* data = undo_step_alloc(window.get(), int32_t(i), 0, 1, 1, window->current_item_id, 268, c.data, &swap);
      ASSERT_NE(data, nullptr) << i;
      // Large swapped steps are left unwritten to keep the test quick; their records stay.
      if (swap) undo_swap_discard(data);
      // The cap counts the key's own steps; the other key's step comes on top.
      ASSERT_LT(scene->undo.bytes, c.cap + kUndoHeadSize + 1020) << i;
    }
    std::vector<uint32_t> busy;
    bool quiet_kept = false;
    uint32_t bytes = 0, busy_bytes = 0;
    for (UndoRecord* r : records()) {
      bytes += r->size;
      if (r->key == quiet_key) {
        quiet_kept = true;
      } else {
        busy.push_back(r->values[1]);
        busy_bytes += r->size;
      }
    }
    EXPECT_TRUE(quiet_kept);
    EXPECT_LT(busy_bytes, c.cap);
    // Not too much may be dropped either. In the first case steps of 1,060 bytes must stay below
    // 1,000,000, so 942 or 943 of the 1,000 are left; in the second, steps of 15,000,040 bytes
    // leave 5 or 6 of 8.
    EXPECT_GE(uint64_t(busy_bytes) + 2 * (kUndoHeadSize + c.data), c.cap);
    EXPECT_EQ(scene->undo.bytes, bytes);
    ASSERT_FALSE(busy.empty());
    // Without this the test could pass although the cap had never been reached.
    ASSERT_LT(busy.size(), c.steps);
    // What is left is the newest steps, newest first, without gaps.
    for (size_t i = 0; i < busy.size(); ++i) EXPECT_EQ(busy[i], c.steps - 1 - i);
  }
}

// Rectangle steps replayed: the old pixels come back into the work picture exactly where they
// were, from memory or a swap file; a step without pixels clears its rectangle; the whole
// sublayer step reloads its sublayer first; every replayed step leaves the journal.
TEST_F(PictureUndoTest, RectangleStepsPutTheirPixelsBack) {
  struct Case {
    bool whole, without_pixels;
    uint32_t swap_limit;
    uint32_t result;
  };
  const int32_t part[4] = {4, 3, 21, 15};
  window->work_map.requested = int64_t(kW) * kH;
  ASSERT_NE(pixmap_reserve(&window->work_map), nullptr);
  // A reference to the window's buffer pointer, not a copy, so that the checks still read the
  // right memory if a replay replaces the buffer.
  uint32_t*& work = window->work_map.buffer;
  const size_t count = size_t(kW) * kH;
  for (const Case& c : {Case{false, false, 0, 0x10}, Case{false, false, 16, 0x10},
                        Case{true, false, 0, 0x11}, Case{false, true, 0, 0x02}}) {
    SCOPED_TRACE(testing::Message() << "whole " << c.whole << " without " << c.without_pixels
                                    << " limit " << c.swap_limit);
    cache_swap_limit(c.swap_limit);
    window->flags = c.without_pixels ? kPictureFlagRectWithoutPixels : 0;
    undo_record_rect(window.get(), canvas.data(), c.whole ? nullptr : part,
                     c.whole ? kUndoWholeSublayer : kUndoRect);
    ASSERT_EQ(records().size(), 1u);
    // The edit: every pixel of the work picture changed.
    for (size_t i = 0; i < count; ++i) work[i] = 0xFF123456u + uint32_t(i);
    const std::vector<uint32_t> edited(work, work + count);
    EXPECT_EQ(picture_undo_step(window.get(), 1), c.result);
    EXPECT_TRUE(records().empty()) << "the replayed step left the journal";
    EXPECT_EQ(scene->undo.bytes, 0u);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const bool inside = c.whole || (x >= part[0] && x < part[2] && y >= part[1] && y < part[3]);
        const size_t i = size_t(y * kW + x);
        // Outside the rectangle the edit must stay. Inside, the old pixels return, or 0x0000FFFF,
        // a word with alpha 0, when the step had none to give.
        const uint32_t want = !inside ? edited[i] : c.without_pixels ? 0xFFFFu : canvas[i];
        ASSERT_EQ(work[i], want) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(picture_undo_step(window.get(), 1), 0u) << "an empty journal replays nothing";
  pixmap_release(&window->work_map);
}

// Another item's step is passed over and stays; the current item's step behind it is replayed.
TEST_F(PictureUndoTest, ReplayTakesTheCurrentItemsStepAndLeavesOthers) {
  window->work_map.requested = int64_t(kW) * kH;
  ASSERT_NE(pixmap_reserve(&window->work_map), nullptr);
  uint32_t*& work = window->work_map.buffer;
  std::fill(work, work + size_t(kW) * kH, 0u);
  const int32_t rect[4] = {0, 0, 2, 2};
  undo_record_rect(window.get(), canvas.data(), rect, kUndoRect);
  const uint32_t mine = window->current_item_id;
  // Changing the id for one call files the newer step under another key, so the replay meets that
  // step first.
  window->current_item_id = mine + 0x1000;
  undo_record_rect(window.get(), canvas.data(), rect, kUndoRect);
  window->current_item_id = mine;
  EXPECT_EQ(picture_undo_step(window.get(), 1), 0x10u);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0]->key, mine + 0x1000);
  EXPECT_EQ(work[1], canvas[1]);
  pixmap_release(&window->work_map);
}

// A chain step replayed: the item's chain and head bytes become the recorded ones again, a
// changed kind letter is reported; data whose parts do not add up replaces nothing.
TEST_F(PictureUndoTest, ChainStepsReplaceTheItemsChain) {
  const std::vector<std::vector<uint8_t>> payloads = {{1, 2, 3}, {}, {4, 5, 6, 7, 8}};
  MemHandle* link = &head->next;
  for (size_t i = 0; i < payloads.size(); ++i) {
    AttributeRecord* a = attribute_add(link, uint32_t(payloads[i].size()));
    a->tag = uint8_t('a' + i);
    a->flags = uint8_t(i);
    if (!payloads[i].empty()) std::memcpy(attribute_data(a), payloads[i].data(), payloads[i].size());
    link = &a->next;
  }
  head->subtag = 5;
  // Flattens the chain to its contents for comparison: four head bytes and the payload of each
  // attribute. The next handles are left out, since a rebuilt chain may use other handles.
  auto chain_of = [&] {
    std::vector<std::vector<uint8_t>> out;
    for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
      std::vector<uint8_t> bytes{r->owner, r->tag, r->subtag, r->flags};
      bytes.insert(bytes.end(), attribute_data(r), attribute_data(r) + r->size);
      out.push_back(bytes);
    }
    return out;
  };
  const auto before = chain_of();
  for (bool kind_change : {false, true}) {
    SCOPED_TRACE(kind_change);
    undo_record_chain(window.get(), head);
    chain_free(&head->next, 0);
    AttributeRecord* other = attribute_add(&head->next, 2);
    other->tag = 'z';
    head->subtag = 1;
    if (kind_change) head->tag = 'X';
    // Replacing the chain reports 0x100; when the head's tag had changed, 0x200 is added. The tag
    // itself returns to 'P' in both rounds.
    EXPECT_EQ(picture_undo_step(window.get(), 1), kind_change ? 0x300u : 0x100u);
    EXPECT_EQ(chain_of(), before);
    EXPECT_EQ(head->tag, 'P');
    EXPECT_EQ(head->subtag, 5);
    EXPECT_TRUE(records().empty());
  }
  // Damaged data: a part length that overruns the data.
  undo_record_chain(window.get(), head);
  // The first part's length, 4 words, becomes 65,535 words or 262,140 bytes, while all parts
  // together hold 16 + 12 + 20 = 48. The swap limit is still 0 from SetUp, so the data can be
  // changed in memory.
  uint32_t words = 0xFFFF;
  std::memcpy(undo_record_data(newest()), &words, 4);
  EXPECT_EQ(picture_undo_step(window.get(), 1), 0u);
  EXPECT_EQ(chain_of(), before) << "nothing replaced";
}

}  // namespace
