// The lip-sync breakdown on a real scene's sound item: the block and its alignment, base points
// and markers edited with their undo steps, Clear lip-sync, and the Undo that reverts each edit.
#include "tests/windows/camera/lipsync_fixture.h"

namespace {

// Drives the lip-sync editing functions on the fixture's state_ and reads the item's attribute
// chain back as text, which compares chain order, flags, positions and names at once. The block
// tests set either the sample range or the typed fields, with the flag that tells which one
// changed, and sound_block_align brings the other into line. The edit tests count the item's undo
// records and run sound_undo to get the earlier text back. Each test begins with 96000 samples at
// 48000 a second, no block and no selected base.
class LipsyncBreakdown : public LipsyncFixture {};

// One alignment: the block going in, the block expected back in samples with its end exclusive,
// and the typed fields expected, which count whole units from the base.
struct AlignCase {
  uint8_t mode;
  uint32_t base, start, end;
  uint32_t want_start, want_end;
  uint32_t field_start, field_length;
};

TEST_F(LipsyncBreakdown, BlockAlignsToItsUnit) {
  // 48,000 samples a second at 25 frames: 1920 samples a frame; the sound is 2 seconds long.
  const AlignCase cases[] = {
      {kAlignSamples, 0, 10, 20, 10, 20, 10, 10},
      {kAlignSamples, 0, 96000, 96005, 95999, 96000, 95999, 1},
      {kAlignFrames, 1000, 2000, 5000, 1000, 4840, 0, 2},
      {kAlignFrames, 0, 1919, 1920, 1920, 3840, 1, 1},
      {kAlignFrames, 1000, 10, 20, 1000, 2920, 0, 1},
      {kAlignFrames, 0, 95000, 96000, 94080, 96000, 49, 1},
      {kAlignSeconds, 0, 100, 200, 0, 48000, 0, 1},
      {kAlignSeconds, 0, 47999, 48000, 48000, 96000, 1, 1},
      {kAlignSeconds, 0, 95999, 96000, 48000, 96000, 1, 1},
  };
  // A start at 1919 goes on to the frame at 1920, but one 1000 samples past the base goes back to
  // it, although that is over half a frame. The block keeps at least one unit: 1919 to 1920
  // becomes 1920 to 3840. A block before the base moves to the base's first unit, and one past the
  // end takes the last unit of the sound.
  for (const AlignCase& c : cases) {
    state_.align_mode = c.mode;
    state_.view.base_position = c.base;
    state_.block_start = c.start;
    state_.block_end = c.end;
    // Set again for each case, so that the samples are taken as the input and the typed fields as
    // the result.
    state_.flags = kSoundBlockChanged;
    sound_block_align(&state_, nullptr);
    EXPECT_EQ(state_.block_start, c.want_start) << int(c.mode) << " " << c.start;
    EXPECT_EQ(state_.block_end, c.want_end) << int(c.mode) << " " << c.start;
    EXPECT_EQ(state_.typed_start, c.field_start) << int(c.mode) << " " << c.start;
    EXPECT_EQ(state_.typed_length, c.field_length) << int(c.mode) << " " << c.start;
  }
}

TEST_F(LipsyncBreakdown, TypedFieldsSetTheBlockAndSaturate) {
  state_.align_mode = kAlignFrames;
  state_.view.base_position = 1000;
  state_.typed_start = 2;
  state_.typed_length = 3;
  state_.flags = kSoundBlockTyped;
  sound_block_align(&state_, nullptr);
  EXPECT_EQ(state_.block_start, 1000u + 2 * 1920);
  EXPECT_EQ(state_.block_end, 1000u + 5 * 1920);

  state_.align_mode = kAlignSamples;
  // Added to the base of 1000 this start passes 32 bits; the end has to stop at the largest value,
  // as a wrapped one would lie before the start.
  state_.typed_start = 0xFFFFFFF0u;
  state_.typed_length = 100;
  state_.flags = kSoundBlockTyped;
  sound_block_align(&state_, nullptr);
  EXPECT_EQ(state_.block_end, 0xFFFFFFFFu);

  state_.typed_length = 0;
  state_.flags = kSoundBlockTyped;
  sound_block_align(&state_, nullptr);
  EXPECT_GE(state_.block_start, state_.block_end) << "a length of 0 empties the block";
  EXPECT_FALSE(state_.flags & kSoundBlockTyped);
}

TEST_F(LipsyncBreakdown, BlockAlignReportsUnchangedPixels) {
  state_.block_start = 0;
  state_.block_end = 48000;
  state_.flags = kSoundBlockChanged;
  Rect changed{};
  EXPECT_EQ(sound_block_align(&state_, &changed), STATUS_OK);
  EXPECT_EQ(state_.view.block_first_x, 0);
  // The view shows 96000 samples on 800 pixels, 120 a pixel, so the block's end at 48000 falls on
  // pixel 400.
  EXPECT_EQ(state_.view.block_end_x, 400);
  EXPECT_EQ(changed.x1, 0);
  EXPECT_EQ(changed.x2, 400);
  state_.flags = kSoundBlockChanged;
  EXPECT_EQ(sound_block_align(&state_, nullptr), STATUS_NONE);
}

TEST_F(LipsyncBreakdown, BlockByPointer) {
  // With no block yet, a press makes a block of the one sample under the pointer.
  sound_block_press(&state_, 500);
  EXPECT_EQ(state_.block_start, 500u);
  EXPECT_EQ(state_.block_end, 501u);
  // The pressed sample 500 is the anchor and stays in the block on either side: dragging left ends
  // at 501, dragging right starts at 500.
  sound_block_drag(&state_, 100);
  EXPECT_EQ(state_.block_start, 100u);
  EXPECT_EQ(state_.block_end, 501u);
  sound_block_drag(&state_, 1599);
  EXPECT_EQ(state_.block_start, 500u);
  EXPECT_EQ(state_.block_end, 1600u);
  // Within the first eighth the start moves; within the last the end; elsewhere the block goes.
  sound_block_press(&state_, 550);
  sound_block_drag(&state_, 560);
  EXPECT_EQ(state_.block_start, 560u);
  EXPECT_EQ(state_.block_end, 1600u);
  sound_block_press(&state_, 1550);
  sound_block_drag(&state_, 1700);
  EXPECT_EQ(state_.block_start, 560u);
  EXPECT_EQ(state_.block_end, 1701u);
  // Between the two eighths the press empties the block and makes 1000 the new anchor, hence the
  // end of 1001 after the drag to 900.
  sound_block_press(&state_, 1000);
  EXPECT_GE(state_.block_start, state_.block_end);
  sound_block_drag(&state_, 900);
  EXPECT_EQ(state_.block_start, 900u);
  EXPECT_EQ(state_.block_end, 1001u);
}

TEST_F(LipsyncBreakdown, NewBasesTakeTheLowestFreeIndexAndTheField) {
  EXPECT_EQ(sound_base_new(&state_, false), STATUS_FAILED) << "no block";
  state_.block_start = 100;
  state_.block_end = 200;
  ASSERT_EQ(sound_base_new(&state_, false), STATUS_OK);
  std::strcpy(state_.base_name, "take2");
  // The second argument picks the block's end, 200, instead of its start.
  ASSERT_EQ(sound_base_new(&state_, true), STATUS_OK);
  EXPECT_EQ(breakdown(), "*1@100:Unnamed *2@200:take2 ");
  EXPECT_EQ(state_.selected_base, 2);
  EXPECT_EQ(state_.view.base_position, 200u);
  state_.selected_base = 1;
  ASSERT_EQ(sound_base_remove(&state_), STATUS_OK);
  ASSERT_EQ(sound_base_new(&state_, false), STATUS_OK);
  // The chain keeps the order of adding, not that of index or position, so the reused index 1
  // comes last.
  EXPECT_EQ(breakdown(), "*2@200:take2 *1@100:Unnamed ") << "index 1 is free again";
}

TEST_F(LipsyncBreakdown, TheBaseAfterTheLastIndexIsRefusedOnce) {
  // The index is kept in one byte and counts from 1, so 255 bases use up the range and 0 can mean
  // that none is free.
  for (uint32_t i = 1; i <= 255; ++i) ASSERT_EQ(sound_section_set(head(), i, "b", uint8_t(i)), STATUS_OK);
  state_.block_start = 100;
  state_.block_end = 200;
  const std::string before = breakdown();
  EXPECT_EQ(sound_base_free_index(head()), 0u);
  EXPECT_EQ(sound_base_new(&state_, false), STATUS_REFUSED);
  EXPECT_EQ(breakdown(), before);
  ASSERT_EQ(seen_messages().size(), 1u);
  EXPECT_EQ(seen_messages()[0].text_id, kTextTooManyBases);
  EXPECT_EQ(steps(), 0);
}

TEST_F(LipsyncBreakdown, UndoRevertsBaseEdits) {
  state_.block_start = 100;
  state_.block_end = 200;
  std::strcpy(state_.base_name, "intro");
  ASSERT_EQ(sound_base_new(&state_, false), STATUS_OK);
  const std::string made = breakdown();
  // A drag records its first move only.
  base_move(&state_, 1, 300);
  base_move(&state_, 1, 400);
  EXPECT_EQ(breakdown(), "*1@400:intro ");
  // One step for New base and one for the drag, so a single undo takes the base from 400 straight
  // back to 100.
  EXPECT_EQ(steps(), 2);
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), made);
  // A removed base comes back with its name.
  state_.flags = 0;
  state_.selected_base = 1;
  ASSERT_EQ(sound_base_remove(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), "");
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), made);
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), "") << "undoing New base removes it";
  EXPECT_EQ(sound_undo(&state_), STATUS_FAILED);
}

TEST_F(LipsyncBreakdown, UndoLeavesOtherWindowsStepsAlone) {
  marker(50, "aa");
  uint32_t cap = 0;
  int64_t limit = -1;
  undo_picture_cap(&cap, &limit);
  uint32_t swap = 0;
  // The record carries the same masked key that steps() counts, so only its contents can tell
  // sound_undo that the step is not its own. The marker above was set without undo and adds no
  // step.
  void* data = undo_record(scene_, ids_[0] & ~kIdModifierMask, 0, 0, 0, 0, 0, 1024, 0, cap, limit, &swap);
  ASSERT_NE(data, nullptr);
  undo_swap_write(data, swap);
  EXPECT_EQ(sound_undo(&state_), STATUS_FAILED);
  EXPECT_EQ(steps(), 1);
  EXPECT_EQ(breakdown(), "0@50:aa ");
}

TEST_F(LipsyncBreakdown, FitBlockSnapsToTheBasesAround) {
  ASSERT_EQ(sound_section_set(head(), 1000, "a", 1), STATUS_OK);
  ASSERT_EQ(sound_section_set(head(), 5000, "b", 2), STATUS_OK);
  state_.block_start = 2000;
  state_.block_end = 3000;
  EXPECT_EQ(sound_block_fit(&state_), STATUS_OK);
  EXPECT_EQ(state_.block_start, 1000u);
  EXPECT_EQ(state_.block_end, 5000u);
  // The block already reaches from base to base, so a second fit changes nothing.
  EXPECT_EQ(sound_block_fit(&state_), STATUS_NONE);
  state_.block_start = 6000;
  state_.block_end = 7000;
  EXPECT_EQ(sound_block_fit(&state_), STATUS_OK);
  EXPECT_EQ(state_.block_start, 5000u);
  EXPECT_EQ(state_.block_end, 96000u) << "the sound's length stands for a missing base";
}

TEST_F(LipsyncBreakdown, MarkersOfTwoClassesShareASample) {
  AttributeRecord* item = head();
  bool changed = false;
  EXPECT_NE(marker_set_with_undo(&state_, item, nullptr, nullptr, 100, "hello", kMarkerLine, &changed), nullptr);
  EXPECT_TRUE(changed);
  EXPECT_NE(marker_set_with_undo(&state_, item, nullptr, nullptr, 100, "eh", 0, &changed), nullptr);
  // Replaces "hello" in its place in the chain, as text and class make a separate marker only when
  // the class differs; "eh" at the same sample is left alone.
  EXPECT_NE(marker_set_with_undo(&state_, item, nullptr, nullptr, 100, "world", kMarkerLine, &changed), nullptr);
  EXPECT_EQ(breakdown(), "128@100:world 0@100:eh ");
  EXPECT_EQ(steps(), 3);
  // The same text changes nothing and records nothing.
  EXPECT_EQ(marker_set_with_undo(&state_, item, nullptr, nullptr, 100, "eh", 0, &changed), nullptr);
  EXPECT_FALSE(changed);
  EXPECT_EQ(marker_set_with_undo(&state_, item, nullptr, nullptr, 200, "", 0, &changed), nullptr)
      << "an empty text where there is no marker";
  EXPECT_EQ(steps(), 3);
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), "128@100:hello 0@100:eh ");
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  ASSERT_EQ(sound_undo(&state_), STATUS_OK);
  EXPECT_EQ(breakdown(), "");
}

// The menu entry and Alt state passed to the clearing, and the breakdown expected to remain.
struct ClearCase {
  uint32_t entry;
  bool alt;
  const char* left;
};

TEST_F(LipsyncBreakdown, ClearLipsyncByEntry) {
  const ClearCase cases[] = {
      {0, false, ""},
      {1, false, ""},
      {2, false, "128@20:word "},
      {3, false, "0@10:aa 65@30: "},
      {1, true, "0@10:aa 128@20:word "},
      {2, true, "0@10:aa 128@20:word "},
  };
  for (const ClearCase& c : cases) {
    marker(10, "aa");
    marker(20, "word", kMarkerLine);
    marker(30, "", kMarkerNoText | 1);
    const std::string full = breakdown();
    ASSERT_EQ(full, "0@10:aa 128@20:word 65@30: ");
    // The block is empty here, so the clearing covers the whole sound. Without Alt, entry 2 spares
    // the line marker and entry 3 removes nothing else; with Alt, entries 1 and 2 take only the
    // marker without text.
    sound_lipsync_clear(&state_, c.entry, c.alt);
    // However many markers go, the clearing is one step, so one undo must bring them all back.
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(breakdown(), c.left) << c.entry << c.alt;
    ASSERT_EQ(sound_undo(&state_), STATUS_OK) << c.entry << c.alt;
    EXPECT_EQ(breakdown(), full) << "undo restores every cleared marker";
    chain_free(&head()->next, 0);
    sound_fill(48000, 96000);
  }
}

TEST_F(LipsyncBreakdown, ClearKeepsToTheBlock) {
  marker(10, "aa");
  marker(5000, "bb");
  state_.block_start = 1000;
  state_.block_end = 6000;
  // STATUS_NONE is the answer when markers were removed and STATUS_OK when there were none, as the
  // second call shows.
  EXPECT_EQ(sound_lipsync_clear(&state_, 2, false), STATUS_NONE);
  EXPECT_EQ(breakdown(), "0@10:aa ");
  EXPECT_EQ(sound_lipsync_clear(&state_, 2, false), STATUS_OK) << "nothing left to clear";
}

TEST_F(LipsyncBreakdown, DraggedFlagsLandOnTheUnit) {
  state_.view.base_position = 0;
  state_.align_mode = kAlignFrames;
  // 3000 lies 1080 samples past the frame at 1920 and still goes back to it.
  EXPECT_EQ(sound_base_drag_target(&state_, 3000), 1920u);
  state_.align_mode = kAlignSeconds;
  EXPECT_EQ(sound_base_drag_target(&state_, 50000), 48000u);
  state_.align_mode = kAlignSamples;
  // A target past the end is held at the last sample, one less than the length.
  EXPECT_EQ(sound_base_drag_target(&state_, 200000), 95999u);
}

}  // namespace
