// Selection masks: the four combine modes on a small table with the recorded XOR difference
// giving back the old mask, the modes without a selection, an emptied selection, inverting with
// and without a mask, the run coding's round trips and its two forms, the floating selection's
// steps and placement, and the two rectangle operations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/selection_masks.h"
#include "raster/square_table.h"
#include "scene/bitmask_storing.h"
#include "tests/capture/canvas_scene_fixture.h"

namespace {

// Runs the selection code on a small canvas and checks the masks, their bounds, the undo records
// and the two hook calls it makes. A test puts a new shape into the window's coverage_mask and
// calls selection_operation, which merges it into selection_mask and leaves the XOR difference
// behind in coverage_mask. The newest undo record carries such a difference, so XORing its data
// over the present mask gives the previous one. A floating selection lives in piece_mask instead
// and reaches the canvas through coverage_mask when placed. The hooks report through the two
// globals here, while the run coding and rectangle tests work on plain arrays without a window.
int g_buttons_state = -1;
int g_timer_starts = 0;

// Adds recording hooks and two mask helpers to the canvas fixture, which supplies the window, the
// sheet and the undo records.
class SelectionMaskTest : public CanvasSceneFixture {
 protected:
  // The base SetUp has to run first, because the window is used straight after it.
  void SetUp() override {
    CanvasSceneFixture::SetUp();
    window->selection_controls = 1;
    selection_hooks()->buttons_update = [](PictureWindowState*, int32_t enabled) { g_buttons_state = enabled; };
    selection_hooks()->timer_restart = [](PictureWindowState*) { ++g_timer_starts; };
    // -1 differs from both values the tests expect, 0 and 1, so a hook that was not called cannot
    // pass for one that was.
    g_buttons_state = -1;
    g_timer_starts = 0;
  }
  // The hooks are not part of the window, so they are put back to their defaults here; otherwise a
  // later test would still call these lambdas.
  void TearDown() override {
    *selection_hooks() = SelectionHooks{};
    CanvasSceneFixture::TearDown();
  }
  // Fills a canvas-sized mask in which three of every seven neighbouring positions pass the test
  // and the others stay zero. With seed 3, bytes 0 to 3 become 0, 3, 6, 0: position 1 gives (37 +
  // 33) % 7 = 0 and passes, position 3 gives (111 + 33) % 7 = 4 and does not. Different seeds
  // shift the gaps, so two patterns overlap in part.
  std::vector<uint8_t> pattern(int seed) const {
    std::vector<uint8_t> m(static_cast<size_t>(canvas_bytes()));
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t((i * 37 + size_t(seed) * 11) % 7 < 3 ? (i * seed) % 256 : 0);
    return m;
  }
  // Makes the given mask the selection by the same route the program takes, through coverage_mask
  // and a Set. The window's buffers are released with std::free, so the one put here must come
  // from malloc. The old selection is not cleared first: with one active, the Set is filed as a
  // change, not as a creation.
  void select(const std::vector<uint8_t>& old) {
    std::free(window->coverage_mask);
    window->coverage_mask = mask_of(old);
    window->coverage_capacity = canvas_bytes();
    selection_operation(window.get(), kSelectionSet);
  }
};

TEST_F(SelectionMaskTest, CombineModesAndTheirUndoDifference) {
  const std::vector<uint8_t> old = pattern(3), fresh = pattern(5);
  for (int32_t code = 0; code < 4; ++code) {
    SCOPED_TRACE(code);
    // Each round starts without a selection. If the last round's were still active, select would
    // file a change and the check for kUndoSelectionCreated would fail.
    std::free(window->selection_mask);
    window->selection_mask = nullptr;
    window->selection_capacity = 0;
    window->flags = 0;
    select(old);
    ASSERT_TRUE(window->flags & kPictureFlagSelectionActive);
    EXPECT_EQ(kinds().front(), kUndoSelectionCreated);
    // The operation reads its new shape from coverage_mask and also writes its difference there,
    // so the shape is copied in anew after select.
    std::memcpy(window->coverage_mask, fresh.data(), fresh.size());
    selection_operation(window.get(), code);
    ASSERT_NE(window->selection_mask, nullptr);
    for (size_t i = 0; i < old.size(); ++i) {
      const uint8_t o = old[i], n = fresh[i];
      // For an old byte of 200 and a new one of 100 the four modes give 100, 200, min(155, 200) =
      // 155 and 100. Subtract therefore limits the old strength to what the new shape leaves over,
      // and does not take the difference of the two.
      const uint8_t want = code == 0 ? n : code == 1 ? std::max(o, n) : code == 2 ? std::min<uint8_t>(255 - n, o)
                                                                                    : std::min(o, n);
      ASSERT_EQ(window->selection_mask[i], want) << i;
      ASSERT_EQ(window->coverage_mask[i], uint8_t(o ^ want)) << i;
    }
    // Records come newest first, so the front one belongs to the operation just run and not to the
    // Set inside select.
    UndoRecord* r = records().front();
    EXPECT_EQ(r->step, kUndoSelectionChanged);
    EXPECT_EQ(r->key, xsheet->undo_key + 128);
    EXPECT_EQ(r->values[3], uint32_t(kW));
    EXPECT_EQ(r->values[4], uint32_t(kH));
    std::vector<uint8_t> restored(window->selection_mask, window->selection_mask + canvas_bytes());
    const std::vector<uint8_t> data = data_of(r);
    // XOR undoes itself: with 200 before and 155 after, the recorded byte is 83, and 155 ^ 83 is
    // 200 again. The call works in place, hence the copy of the mask.
    ASSERT_EQ(byte_run_xor(data.data(), int64_t(data.size()), restored.data(), canvas_bytes()), STATUS_OK);
    EXPECT_EQ(restored, old);
  }
}

// With nothing to combine with, Intersect and Subtract would give an empty mask if the old one
// counted as zeros; the test expects the new shape itself for all three modes.
TEST_F(SelectionMaskTest, WithoutASelectionEveryModeSetsAndAnEmptyResultLeavesNone) {
  const std::vector<uint8_t> fresh = pattern(5);
  for (int32_t code : {kSelectionAdd, kSelectionSubtract, kSelectionIntersect}) {
    // Removes the selection the previous round made, so that each mode meets a window without one.
    selection_operation(window.get(), kSelectionClear);
    std::free(window->coverage_mask);
    window->coverage_mask = mask_of(fresh);
    selection_operation(window.get(), code);
    ASSERT_NE(window->selection_mask, nullptr) << code;
    EXPECT_EQ(std::vector<uint8_t>(window->selection_mask, window->selection_mask + canvas_bytes()), fresh) << code;
    EXPECT_EQ(g_buttons_state, 1);
  }
  EXPECT_GE(g_timer_starts, 1);
  // Subtracting everything empties the mask: it is freed and the buttons go off.
  std::memset(window->coverage_mask, 255, size_t(canvas_bytes()));
  // With 255 in every new byte, Subtract gives min(0, old) = 0 everywhere, whatever the old mask
  // held.
  selection_operation(window.get(), kSelectionSubtract);
  EXPECT_EQ(window->selection_mask, nullptr);
  EXPECT_FALSE(window->flags & kPictureFlagSelectionActive);
  EXPECT_EQ(g_buttons_state, 0);
}

// The bounds are half open: the set bytes lie in columns 2, 5 and 11 and rows 3, 4 and 7, giving x
// from 2 to 12 and y from 3 to 8. A strength of 1 counts as much as 200.
TEST_F(SelectionMaskTest, BoundsCoverTheNonzeroBytes) {
  std::vector<uint8_t> m(static_cast<size_t>(canvas_bytes()), 0);
  m[3 * kW + 5] = 9;
  m[7 * kW + 2] = 1;
  m[4 * kW + 11] = 200;
  select(m);
  EXPECT_EQ(window->selection_rect.x1, 2);
  EXPECT_EQ(window->selection_rect.y1, 3);
  EXPECT_EQ(window->selection_rect.x2, 12);
  EXPECT_EQ(window->selection_rect.y2, 8);
}

TEST_F(SelectionMaskTest, InvertSelectsAllWithoutAMaskAndRecordsInversionWithOne) {
  selection_operation(window.get(), kSelectionInvert);
  ASSERT_NE(window->selection_mask, nullptr);
  for (int64_t i = 0; i < canvas_bytes(); ++i) ASSERT_EQ(window->selection_mask[i], 255);
  // The whole list is compared, so this also shows that the first inversion files exactly one
  // step.
  EXPECT_EQ(kinds(), std::vector<uint32_t>{kUndoSelectionCreated});
  // One byte is changed by hand to tell inversion from clearing: 5 becomes 250 while the 255s
  // become 0. The bounds must then shrink to that single pixel.
  window->selection_mask[0] = 5;
  selection_operation(window.get(), kSelectionInvert);
  EXPECT_EQ(kinds().front(), kUndoSelectionInverted);
  EXPECT_EQ(window->selection_mask[0], 250);
  EXPECT_EQ(window->selection_mask[1], 0);
  EXPECT_EQ(window->selection_rect.x1, 0);
  EXPECT_EQ(window->selection_rect.x2, 1);
}

TEST_F(SelectionMaskTest, ClearRecordsTheMaskWhileActive) {
  const std::vector<uint8_t> m = pattern(2);
  select(m);
  selection_operation(window.get(), kSelectionClear);
  EXPECT_EQ(window->selection_mask, nullptr);
  UndoRecord* r = records().front();
  EXPECT_EQ(r->step, kUndoSelectionChanged);
  // Clearing leaves no mask, which counts as all zeros, so the recorded difference is the old mask
  // itself and XORing it over zeros must give it back.
  std::vector<uint8_t> back(static_cast<size_t>(canvas_bytes()), 0);
  const std::vector<uint8_t> data = data_of(r);
  ASSERT_EQ(byte_run_xor(data.data(), int64_t(data.size()), back.data(), canvas_bytes()), STATUS_OK);
  EXPECT_EQ(back, m);
}

// A run takes two bytes, the value and then a count byte of 0x80 + length - 3, so it covers 3 to
// 130 bytes. Literals cost one byte each plus one for their group. The mixed mask has 100 zeros,
// 40 different bytes and 260 zeros: 2 + 41 + 4 = 47 bytes. The last case would need 2 + 6 + 1 = 9
// bytes for a mask of 9, which saves nothing, so it is stored uncoded.
TEST(SelectionRunCoding, RoundTripsAndBothForms) {
  struct Case {
    const char* name;
    std::vector<uint8_t> mask;
    int64_t coded_length;  // -1: stored uncoded
  };
  std::vector<uint8_t> alternating(300);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = uint8_t(i % 2 ? 7 : 200);
  std::vector<uint8_t> mixed(400, 0);
  for (size_t i = 100; i < 140; ++i) mixed[i] = uint8_t(i);
  const Case cases[] = {
      {"one byte repeated", std::vector<uint8_t>(390, 42), 6},  // three runs of 130
      {"no three equal", alternating, -1},
      {"runs and literals", mixed, 2 + 40 + 1 + 4},
      {"a run then literals", {1, 1, 1, 1, 1, 1, 2, 3, 4}, 2 + 3 + 1},
      {"no shorter than the mask", {1, 1, 1, 2, 3, 4, 5, 6, 7}, -1},
  };
  for (const Case& c : cases) {
    const int64_t n = int64_t(c.mask.size());
    // The encoder is not told the size of its output, so the test relies on it writing no more
    // bytes than the mask has.
    std::vector<uint8_t> coded(c.mask.size());
    const int64_t length = byte_run_encode(c.mask.data(), n, coded.data());
    EXPECT_EQ(length, c.coded_length) << c.name;
    // No flag tells the decoder which form it gets. A code is shorter than the mask, while the
    // uncoded form has the mask's own length.
    if (length > 0) coded.resize(size_t(length));
    else coded = c.mask;
    std::vector<uint8_t> back(c.mask.size(), 0);
    ASSERT_EQ(byte_run_xor(coded.data(), int64_t(coded.size()), back.data(), n), STATUS_OK) << c.name;
    EXPECT_EQ(back, c.mask) << c.name;
  }
  std::vector<uint8_t> repeated(390, 42), code(390);
  ASSERT_EQ(byte_run_encode(repeated.data(), 390, code.data()), 6);
  EXPECT_EQ(code[0], 42);
  // The value comes first and the count after it: 0x80 + 127 stands for the longest run, 127 + 3 =
  // 130 bytes.
  EXPECT_EQ(code[1], 0x80 + 127);
}

// The same mask serves all the cases, so a decoder that wrote part of its output before finding
// the damage would be caught by the comparison.
TEST(SelectionRunCoding, DamagedCodesAreRefusedAndLeaveTheMask) {
  std::vector<uint8_t> mask(10, 3);
  const std::vector<uint8_t> before = mask;
  // By the run rule 0x80 + 20 means 23 bytes, more than the 10 of the mask. All four codes are
  // shorter than 10 bytes, so none can pass for the uncoded form.
  const std::vector<std::vector<uint8_t>> bad = {
      {0x80 + 20},         // a run without its byte
      {5, 0x80 + 20},      // a run longer than the mask
      {1, 2, 9},           // a literal group longer than the data
      {1, 2, 3, 2},        // a code that does not cover the mask
  };
  for (const std::vector<uint8_t>& b : bad) {
    EXPECT_EQ(byte_run_xor(b.data(), int64_t(b.size()), mask.data(), 10), STATUS_DAMAGED);
    EXPECT_EQ(mask, before);
  }
}

TEST_F(SelectionMaskTest, FloatingSelectionStepsAndPlacement) {
  std::vector<uint8_t> m(static_cast<size_t>(canvas_bytes()), 0);
  for (int32_t y = 2; y < 5; ++y)
    for (int32_t x = 3; x < 7; ++x) m[size_t(y) * kW + x] = 100;
  select(m);
  selection_operation(window.get(), kSelectionToFloating);
  ASSERT_NE(window->piece_mask, nullptr);
  EXPECT_EQ(window->selection_mask, nullptr);
  EXPECT_FALSE(window->flags & kPictureFlagSelectionActive);
  EXPECT_EQ(kinds().front(), kUndoFloatingFromSelection);
  EXPECT_EQ(g_buttons_state, 1);  // a floating selection keeps the buttons on

  // Placed at (+5, +1) inside a selection that covers only part of the target.
  window->pattern_tool_mode = 17;
  // The offset moves the shape from columns 3 to 6 and rows 2 to 4 to columns 8 to 11 and rows 3
  // to 5.
  window->piece_x = 5;
  window->piece_y = 1;
  std::vector<uint8_t> limit(static_cast<size_t>(canvas_bytes()), 0);
  // Row 3 lets the shape through in full, row 4 at about half strength, and row 5, which the moved
  // shape also reaches, not at all.
  for (int32_t x = 0; x < kW; ++x) limit[size_t(3) * kW + x] = 255, limit[size_t(4) * kW + x] = 128;
  window->selection_mask = mask_of(limit);
  window->selection_capacity = canvas_bytes();
  // The mask limits the placement while this flag is set, so it is raised by hand along with the
  // mask.
  window->flags |= kPictureFlagSelectionActive;
  window->pending_rect = {0, 0, kW, kH};
  floating_selection_place(window.get(), 0);
  const uint8_t* sq = square_table();
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const bool inside = x >= 8 && x < 12 && y >= 3 && y < 6;
      const uint8_t t = limit[size_t(y) * kW + x];
      // The strengths multiply as fractions of 255, so 100 stays 100 in row 3 and drops to about
      // 50 in row 4. square_product supplies the exact rounding.
      const uint8_t want = inside && t ? uint8_t(square_product(sq, 100, t)) : 0;
      ASSERT_EQ(window->coverage_mask[size_t(y) * kW + x], want) << x << "," << y;
    }
  // The rectangle covers both the old place, 3 to 7 by 2 to 5, and the new one, 8 to 12 by 3 to 5.
  // The bottom is 5 and not 6 because the limiting selection cuts off row 5.
  EXPECT_EQ(window->pending_rect.x1, 3);
  EXPECT_EQ(window->pending_rect.y1, 2);
  EXPECT_EQ(window->pending_rect.x2, 12);
  EXPECT_EQ(window->pending_rect.y2, 5);

  // Entirely outside: an empty coverage mask and a 1 x 1 rectangle joined with the bounds.
  window->flags &= ~kPictureFlagSelectionActive;
  window->piece_x = 100;
  window->pending_rect = {0, 0, kW, kH};
  floating_selection_place(window.get(), 0);
  for (int64_t i = 0; i < canvas_bytes(); ++i) ASSERT_EQ(window->coverage_mask[i], 0);
  // The 1 x 1 rectangle sits at the origin; joined with the shape's own bounds, 3 to 7 by 2 to 5,
  // it gives 0, 0, 7, 5.
  EXPECT_EQ(window->pending_rect.x1, 0);
  EXPECT_EQ(window->pending_rect.y1, 0);
  EXPECT_EQ(window->pending_rect.x2, 7);
  EXPECT_EQ(window->pending_rect.y2, 5);

  selection_operation(window.get(), kSelectionDropFloating);
  EXPECT_EQ(window->piece_mask, nullptr);
  UndoRecord* r = records().front();
  EXPECT_EQ(r->step, kUndoFloatingChanged);
  std::vector<uint8_t> back(static_cast<size_t>(canvas_bytes()), 0);
  const std::vector<uint8_t> data = data_of(r);
  ASSERT_EQ(byte_run_xor(data.data(), int64_t(data.size()), back.data(), canvas_bytes()), STATUS_OK);
  // The record holds the shape at its original place: the two placements above, made with 0 as the
  // last argument, did not move the floating selection.
  EXPECT_EQ(back, m);
}

TEST_F(SelectionMaskTest, CommittingAPlacementMakesItTheFloatingSelection) {
  std::vector<uint8_t> m(static_cast<size_t>(canvas_bytes()), 0);
  m[size_t(1) * kW + 1] = 77;
  select(m);
  selection_operation(window.get(), kSelectionToFloating);
  window->pattern_tool_mode = 17;
  window->piece_x = 2;
  window->piece_y = 3;
  // With 0 the shape is only placed in the coverage mask; the second call, with 1, makes that
  // placement the floating selection and files the move. The pixel goes from (1, 1) to (3, 4).
  floating_selection_place(window.get(), 0);
  floating_selection_place(window.get(), 1);
  ASSERT_NE(window->piece_mask, nullptr);
  EXPECT_EQ(window->piece_mask[size_t(4) * kW + 3], 77);
  EXPECT_EQ(window->piece_mask[size_t(1) * kW + 1], 0);
  EXPECT_EQ(window->piece_rect.x1, 3);
  EXPECT_EQ(window->piece_rect.y1, 4);
  EXPECT_EQ(kinds().front(), kUndoFloatingMoved);
}

// A floating selection's move step: with the drag's copy saved it is placed from the copy and,
// moved, becomes the floating selection there with one undo step; a step that moves nothing,
// a tool mode that places nothing or a missing floating selection change and file nothing.
TEST_F(SelectionMaskTest, AFloatingStepMovesFromTheDragsCopyAndFilesOnlyARealMove) {
  const struct {
    const char* what;
    bool floating;
    int32_t mode, dx, dy;
    uint32_t answer;
  } cases[] = {
      {"moved", true, 16, 2, 1, kFloatingStepChanged},
      {"warped in place", true, 17, 0, 0, 0},
      {"not a pattern tool", true, 3, 2, 1, 0},
      {"no floating selection", false, 16, 2, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the previous case left, so the case without a floating selection really has none.
    selection_operation(window.get(), kSelectionDropFloating);
    std::vector<uint8_t> m(static_cast<size_t>(canvas_bytes()), 0);
    m[size_t(1) * kW + 1] = 77;
    m[size_t(2) * kW + 2] = 200;
    if (c.floating) {
      select(m);
      selection_operation(window.get(), kSelectionToFloating);
    }
    // Saving succeeds even when nothing floats; it then leaves piece_mask2 null.
    ASSERT_TRUE(floating_selection_save(window.get()));
    EXPECT_EQ(window->piece_mask2 != nullptr, c.floating);
    // Both flags are raised beforehand so that a real move can be seen to keep the first and clear
    // the second.
    window->flags |= kPictureFlagPieceLifted | kPictureFlagFillMaskValid;
    window->pattern_tool_mode = c.mode;
    window->piece_x = c.dx;
    window->piece_y = c.dy;
    // Counted only now, because select and the change to floating file steps of their own.
    const size_t steps = records().size();
    EXPECT_EQ(floating_selection_step(window.get(), 1), c.answer);
    if (c.answer) {
      ASSERT_NE(window->piece_mask, nullptr);
      // For the offset (2, 1) the 77 goes from (1, 1) to (3, 2) and the 200 from (2, 2) to (4, 3),
      // and the old place must be empty.
      EXPECT_EQ(window->piece_mask[size_t(1 + c.dy) * kW + 1 + c.dx], 77);
      EXPECT_EQ(window->piece_mask[size_t(2 + c.dy) * kW + 2 + c.dx], 200);
      EXPECT_EQ(window->piece_mask[size_t(1) * kW + 1], 0);
      EXPECT_EQ(window->piece_rect.x1, 1 + c.dx);
      EXPECT_EQ(window->piece_rect.y1, 1 + c.dy);
      EXPECT_EQ(records().size(), steps + 1);
      EXPECT_EQ(kinds().front(), kUndoFloatingMoved);
      EXPECT_TRUE(window->flags & kPictureFlagPieceLifted) << "the move runs on";
      EXPECT_FALSE(window->flags & kPictureFlagFillMaskValid) << "the coverage mask holds no fill region now";
    } else {
      EXPECT_EQ(records().size(), steps) << "nothing filed";
      if (c.floating) EXPECT_EQ(std::vector<uint8_t>(window->piece_mask, window->piece_mask + canvas_bytes()), m);
    }
    window->flags &= ~(kPictureFlagPieceLifted | kPictureFlagFillMaskValid);
    // The saved copy is released by hand between cases; the last case expects piece_mask2 to be
    // null after saving.
    std::free(window->piece_mask2);
    window->piece_mask2 = nullptr;
    window->floating_saved_capacity = 0;
  }
}

TEST(SelectionRects, ClearAndBlendInsideTheClipAtTheOffset) {
  std::vector<uint8_t> mask(8 * 6, 9);
  const Rect clip{0, 0, 5, 4};
  // The clip applies before the offset. The other order would clip {3,2,8,7} to {3,2,5,4} and
  // leave column 5 and row 4 uncleared.
  bytemask_rect_clear(mask.data(), &clip, {2, 1, 7, 6}, 8, 1, 1);  // {2,1,5,4} moved to {3,2,6,5}
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(mask[size_t(y) * 8 + x], x >= 3 && x < 6 && y >= 2 && y < 5 ? 0 : 9) << x << "," << y;
  // This clip does not meet the rectangle at all, and an empty intersection must leave every byte
  // alone.
  const Rect away{6, 6, 9, 9};
  std::vector<uint8_t> untouched(8 * 6, 9);
  bytemask_rect_clear(untouched.data(), &away, {0, 0, 3, 3}, 8, 0, 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(8 * 6, 9));

  // Strength 0 keeps the old word and 255 gives the colour exactly. At 128, red ends 127 short of
  // 255, which is 0x80, and blue keeps 127 of its 255, which is 0x7F. In the last case only the
  // alpha changes: 128 * 204 / 255 is 102, or 0x66.
  struct Case {
    uint32_t old_word, colour;
    int32_t strength;
    uint32_t want;
  } const cases[] = {
      {0x80402010, 0xFF000000, 0, 0x80402010},
      {0x80402010, 0x12345678, 255, 0x12345678},
      {0xFF0000FF, 0xFFFF0000, 128, 0xFF80007F},  // each channel keeps 127/255 of its distance
      {0x80050203, 0x00000000, 51, 0x66050203},   // not a direct colour: alpha scaled by 204/255
  };
  for (const Case& c : cases) {
    uint32_t word = c.old_word;
    // The canvas is a single word with a row length of 1, and the null pointer stands where the
    // clip rectangle would go.
    canvas_rect_blend(&word, nullptr, {0, 0, 1, 1}, c.colour, c.strength, 1, 0, 0);
    EXPECT_EQ(word, c.want) << std::hex << c.old_word << " " << c.colour << " " << std::dec << c.strength;
  }
}

TEST_F(SelectionMaskTest, PreparingFromThePictureMarksPaintedPixelsInterlacesAndInverts) {
  // The background word 0xFFFF is what this test counts as unpainted; the 9 by 5 block is painted
  // over it.
  std::vector<uint32_t> raw(size_t(kW) * kH, 0xFFFF);
  for (int32_t y = 4; y < 9; ++y)
    for (int32_t x = 6; x < 15; ++x) raw[size_t(y) * kW + x] = 0xFF336699;
  chunk(2, raw);
  list(2);
  const SelectSettings plain{0, 0, false};
  ASSERT_EQ(fill_mask_prepare(window.get(), 0, plain), STATUS_OK);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      ASSERT_EQ(window->coverage_mask[size_t(y) * kW + x] != 0, raw[size_t(y) * kW + x] != 0xFFFF) << x << "," << y;
  ASSERT_EQ(fill_mask_prepare(window.get(), kSelectInvert, plain), STATUS_OK);
  EXPECT_EQ(window->coverage_mask[size_t(0) * kW + 0], 255);
  // A painted pixel has some nonzero strength that the test does not pin down, so after inverting
  // it is only known to be below 255.
  EXPECT_NE(window->coverage_mask[size_t(5) * kW + 7], 255);
  // Interlacing inside a Subtract's area: the selection's bounds only.
  std::vector<uint8_t> sel(static_cast<size_t>(canvas_bytes()), 0);
  for (int32_t y = 2; y < 6; ++y) sel[size_t(y) * kW + 3] = 255;
  select(sel);
  window->combine_mode = 2;
  // The area is column 3, rows 2 to 5. Even rows are filled, counted from the top of the canvas,
  // so rows 2 and 4 get 255 and rows 3 and 5 stay 0.
  ASSERT_EQ(fill_mask_prepare(window.get(), kSelectInterlace, plain), STATUS_OK);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const bool in_area = x == 3 && y >= 2 && y < 6;
      ASSERT_EQ(window->coverage_mask[size_t(y) * kW + x], in_area && y % 2 == 0 ? 255 : 0) << x << "," << y;
    }
  // Inverting comes after the interlacing and swaps the rows inside the area: row 3 is now filled
  // and row 2 empty.
  ASSERT_EQ(fill_mask_prepare(window.get(), kSelectInterlace | kSelectInvert, plain), STATUS_OK);
  EXPECT_EQ(window->coverage_mask[size_t(3) * kW + 3], 255);
  EXPECT_EQ(window->coverage_mask[size_t(2) * kW + 3], 0);
}

}  // namespace
