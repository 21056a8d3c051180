/*
 * Checks the edits of exposure columns: inserting, deleting, extending, pasting, appending whole
 * blocks and replacing object ids. The main test applies an edit both to a real column and to a
 * plain vector with one code per frame, then compares the two, so run splitting and block handling
 * cannot hide an error. Recorded edits also write steps to the scene's history and widen the
 * column's change window, while the raw variants only change the runs. Later tests cover how
 * pasted lengths and remap codes are worked out, and end with the groups that a sheet's levels
 * use.
 */
#include "scene/column_edits.h"

#include "tests/scene/object_cells.h"
#include "tests/scene/scene_fixture.h"

namespace {
using ColumnEdits = SceneTest;
constexpr uint32_t X = 0x80008000u;
constexpr uint32_t Y = 0x80009000u;

enum class Edit { Insert, Delete, Extend, Paste };

struct EditCase {
  Edit edit;
  uint32_t amount;  // runs to insert or paste, frames to delete or extend by
};

// Frames of interest in a column of 1,500 runs in three full blocks: the column's start, the
// last run of the first block, the first run of the next, inside runs, and the end.
std::vector<uint32_t> boundary_frames(const std::vector<ExposureRun>& runs) {
  // starts[i] is the first frame of run i, with the total as one extra last element. With 500 runs
  // to a block, starts[499] is the last run of the first block and starts[500] the first run of
  // the second.
  std::vector<uint32_t> starts = {0};
  for (const ExposureRun& run : runs) starts.push_back(starts.back() + run.length);
  const uint32_t total = starts.back();
  return {0, 1, starts[499], starts[499] + 1, starts[500], starts[500] + 1, starts[999],
          starts[1000] - 1, starts[1000], total - 1, total};
}

// Each edit runs at eleven frames, on a new column every time, so a failure depends only on the
// edit and frame named in the trace.
TEST_F(ColumnEdits, EditsAtBlockBoundariesMatchTheFrameModel) {
  const std::vector<ExposureRun> initial = distinct_runs(1500);
  const EditCase cases[] = {
      {Edit::Insert, 1},   {Edit::Insert, 2},   {Edit::Insert, 3},  {Edit::Insert, 600},
      {Edit::Delete, 1},   {Edit::Delete, 3},   {Edit::Delete, 700}, {Edit::Delete, 5000},
      {Edit::Extend, 4},   {Edit::Paste, 1},    {Edit::Paste, 2},   {Edit::Paste, 501},
  };
  for (const EditCase& c : cases) {
    for (uint32_t frame : boundary_frames(initial)) {
      SCOPED_TRACE("edit " + std::to_string(int(c.edit)) + " amount " + std::to_string(c.amount) +
                   " at frame " + std::to_string(frame));
      while (scene->columns) column_record_free(scene->columns);
      ExposureColumn* column = new_column(initial);
      // The boundary frames only mean something if the blocks really are split at 500 runs, so
      // this is checked before the edit.
      ASSERT_EQ(block_counts(column), (std::vector<uint32_t>{500, 500, 500}));
      std::vector<uint32_t> model = expand(initial);
      ColumnCursor cursor;
      column_cursor_init(&cursor, column, frame);
      std::vector<ExposureRun> added = distinct_runs(c.amount, 3);
      for (ExposureRun& run : added) run.code |= 0x400000u;
      // Insert and Paste leave the cursor behind the new frames; Delete and Extend leave it where
      // it was.
      uint32_t expected_frame = frame;
      Status status = STATUS_OK;
      switch (c.edit) {
        case Edit::Insert: {
          status = column_insert_runs(&cursor, added.data(), c.amount);
          std::vector<uint32_t> cells = expand(added);
          model.insert(model.begin() + frame, cells.begin(), cells.end());
          expected_frame += uint32_t(cells.size());
          break;
        }
        case Edit::Delete:
          status = column_delete_frames(&cursor, c.amount);
          // A deletion reaching past the end stops at the end and still succeeds, as the case of
          // 5000 frames may show.
          model.erase(model.begin() + frame, model.begin() + std::min<size_t>(model.size(), frame + c.amount));
          break;
        case Edit::Extend:
          status = column_run_extend(&cursor, c.amount);
          // Extending repeats the cell under the cursor. At the end of the column there is no such
          // cell, so nothing changes and the status is still STATUS_OK.
          if (frame < model.size()) model.insert(model.begin() + frame, c.amount, model[frame]);
          break;
        case Edit::Paste: {
          std::vector<ClipEntry> entries;
          for (const ExposureRun& run : added) entries.push_back({run.length, run.code, run.code});
          // A factor of 1, no skipped frames and no numbering make the paste keep the entries'
          // lengths, so it can be compared with a plain insertion.
          status = column_paste_recorded(&cursor, entries.data(), c.amount, 1, 0, 0);
          std::vector<uint32_t> cells = expand(added);
          model.insert(model.begin() + frame, cells.begin(), cells.end());
          expected_frame += uint32_t(cells.size());
          break;
        }
      }
      ASSERT_EQ(status, STATUS_OK);
      ASSERT_EQ(column_check(column), "");
      ASSERT_EQ(column_frames(column), model);
      EXPECT_EQ(cursor.frame, std::min<size_t>(expected_frame, model.size()));
      EXPECT_EQ(cursor_check(cursor), "");
      // A fresh cursor agrees with the edited column everywhere.
      ColumnCursor fresh;
      for (uint32_t f : {0u, frame, column->total_length / 2, column->total_length}) {
        column_cursor_init(&fresh, column, f);
        EXPECT_EQ(cursor_check(fresh), "");
      }
      // Merging and freeing blocks afterwards changes no frame.
      column_cursor_init(&fresh, column, 0);
      // The edit may have left equal neighbours or empty blocks; tidying them may change the runs
      // but not what any frame shows.
      column_merge_runs(&fresh);
      ASSERT_EQ(column_check(column), "");
      ASSERT_EQ(column_frames(column), model);
    }
  }
}

// A deletion records the removed runs first and a marker after them. Here the removed run is 2
// frames of A, and the marker holds the frame (1) in length, the number of removed runs (1) in
// stored, and 1 in resolved.
TEST_F(ColumnEdits, DeleteInsideOneRunRecordsOneRun) {
  ExposureColumn* column = new_column({{5, A}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 1);
  ASSERT_EQ(column_delete_frames(&cursor, 2), STATUS_OK);
  EXPECT_EQ(column_runs(column)[0].length, 3u);
  EXPECT_EQ(cursor.last_length, 2u);
  ASSERT_EQ(scene->history.index, 2u);
  const ClipEntry* steps = scene->history.last->steps;
  EXPECT_EQ(steps[0].length, 2u);
  EXPECT_EQ(steps[0].stored, A);
  EXPECT_EQ(steps[1].length, 1u);  // marker frame
  EXPECT_EQ(steps[1].stored, 1u);
  EXPECT_EQ(steps[1].resolved, 1u);
}

// Seven frames from frame 2 take 3 of A, all 3 of B and 1 of C, leaving 2 of A and 3 of C. The
// history gets these three pieces in column order, and the marker's stored value is 3, the number
// of pieces.
TEST_F(ColumnEdits, DeleteAcrossRunsSplitsBothEnds) {
  ExposureColumn* column = new_column({{5, A}, {3, B}, {4, C}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 2);
  ASSERT_EQ(column_delete_frames(&cursor, 7), STATUS_OK);
  std::vector<ExposureRun> runs = column_runs(column);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].length, 2u);
  EXPECT_EQ(runs[0].code, A);
  EXPECT_EQ(runs[1].length, 3u);
  EXPECT_EQ(runs[1].code, C);
  const ClipEntry* steps = scene->history.last->steps;
  ASSERT_EQ(scene->history.index, 4u);
  EXPECT_EQ(steps[0].length, 3u);
  EXPECT_EQ(steps[1].length, 3u);
  EXPECT_EQ(steps[1].stored, B);
  EXPECT_EQ(steps[2].length, 1u);
  EXPECT_EQ(steps[2].stored, C);
  EXPECT_EQ(steps[3].stored, 3u);
  EXPECT_EQ(cursor.frame, 2u);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(ColumnEdits, DeleteAcrossThreeBlocksRecordsThreeGroups) {
  ExposureColumn* column = new_column(distinct_runs(1500));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 300);
  uint32_t first_block_end = column->first_block->frames;
  uint32_t second_end = first_block_end + column->first_block->next->frames;
  // The range runs from inside the first block, over the whole second one, to 10 frames into the
  // third.
  ASSERT_EQ(column_delete_frames(&cursor, second_end + 10 - 300), STATUS_OK);
  EXPECT_TRUE(column->flags & kColumnEmptyBlocks);
  // Three deletion markers, one per stretch, all at frame 300.
  int markers = 0;
  for (ChangeStepBlock* block = scene->history.first; block; block = block->next) {
    // Blocks before the last are full; only in the last one does the history index tell how many
    // steps are in use.
    uint32_t used = block == scene->history.last ? scene->history.index : kStepsPerBlock;
    for (uint32_t i = 0; i < used; ++i) {
      // In a marker, length is a frame number and resolved is 1. All three name frame 300 because,
      // once a stretch is gone, the frames behind it move up to that place.
      if (block->steps[i].resolved == 1 && block->steps[i].length == 300 &&
          !(block->steps[i].stored & kStepInsertion)) {
        markers += 1;
      }
    }
  }
  EXPECT_EQ(markers, 3);
  EXPECT_EQ(column_check(column), "");
}

// The run of 4 is split at frame 1 into 1 and 3 with the new runs between. One step describes the
// insertion: the frame in length, and in stored the flag with the number of frames (5), not of
// runs as for a deletion.
TEST_F(ColumnEdits, InsertRunsInsideARun) {
  ExposureColumn* column = new_column({{4, A}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 1);
  ExposureRun runs[] = {{2, X}, {3, Y}};
  ASSERT_EQ(column_insert_runs(&cursor, runs, 2), STATUS_OK);
  std::vector<ExposureRun> after = column_runs(column);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].length, 1u);
  EXPECT_EQ(after[1].code, X);
  EXPECT_EQ(after[2].code, Y);
  EXPECT_EQ(after[3].length, 3u);
  EXPECT_EQ(after[3].code, A);
  EXPECT_EQ(cursor.frame, 6u);
  EXPECT_EQ(cursor.last_length, 5u);
  EXPECT_EQ(scene->history.last->steps[0].length, 1u);
  EXPECT_EQ(scene->history.last->steps[0].stored, 5u | kStepInsertion);
}

TEST_F(ColumnEdits, RawEditsRecordNothingAndZeroLengthsAreNoEdits) {
  ExposureColumn* column = new_column({{4, A}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  // Runs of length 0 must not enter a column. Only the middle run is inserted, which gives two
  // runs with the old one.
  ExposureRun runs[] = {{0, X}, {2, Y}, {0, X}};
  ASSERT_EQ(column_insert_runs_raw(&cursor, runs, 3), STATUS_OK);
  EXPECT_EQ(column_runs(column).size(), 2u);
  ASSERT_EQ(column_delete_frames_raw(&cursor, 1), STATUS_OK);
  EXPECT_EQ(column_run_extend_raw(&cursor, 2), 2u);
  EXPECT_EQ(scene->history.first, nullptr);
  EXPECT_FALSE(column->flags & kColumnWindowSet);
  // The recorded edits with nothing to do, here a single run of length 0, succeed without adding a
  // history step.
  ASSERT_EQ(column_insert_runs(&cursor, runs, 1), STATUS_OK);
  ASSERT_EQ(column_delete_frames(&cursor, 0), STATUS_OK);
  ASSERT_EQ(column_run_extend(&cursor, 0), STATUS_OK);
  EXPECT_EQ(scene->history.first, nullptr);
  // At the end there is no run to extend, so the raw call reports 0 frames added, and deleting
  // there succeeds without effect.
  column_cursor_init(&cursor, column, column->total_length);
  EXPECT_EQ(column_run_extend_raw(&cursor, 5), 0u);
  EXPECT_EQ(column_delete_frames(&cursor, 5), STATUS_OK);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(ColumnEdits, AppendBlocksCopiesAChain) {
  ExposureColumn* column = new_column({{2, A}});
  ExposureColumn* source = new_column(distinct_runs(700));
  ExposureBlock single = {};
  single.count = 1;
  single.runs[0] = {6, X};
  single.frames = 6;
  // The 700 runs fill two blocks, so this hangs a third one, on the stack, behind them. The
  // source's own total does not count it: the copy has to follow the chain of blocks.
  source->first_block->next->next = &single;
  std::vector<uint32_t> expected = column_frames(column);
  std::vector<uint32_t> copied = expand(distinct_runs(700));
  expected.insert(expected.end(), copied.begin(), copied.end());
  expected.insert(expected.end(), 6, X);
  column_append_blocks(source->first_block, column);
  // The stack block must be unlinked before the source is checked or released, since it does not
  // belong to the column.
  source->first_block->next->next = nullptr;
  EXPECT_EQ(column_frames(column), expected);
  EXPECT_EQ(column_check(column), "");
  EXPECT_EQ(column_check(source), "");
  // The last history step names frame 2, the old end of the column, and the change window runs
  // from there to the new end.
  EXPECT_EQ(scene->history.last->steps[scene->history.index - 1].length, 2u);
  EXPECT_EQ(column->window.start, 2u);
  EXPECT_EQ(column->window.length, column->total_length - 2);
}

// Supplies three drawings whose names end in 1, 3 and 6, leaving uneven gaps between the numbers,
// and a sound for the case where lengths must not be scaled.
class PasteRules : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    walk1 = add_object("walk_001", 'P');
    walk3 = add_object("walk_003", 'P');
    walk6 = add_object("walk_006", 'P');
    voice = add_object("voice", 'S');
  }
  ObjectId walk1 = 0, walk3 = 0, walk6 = 0, voice = 0;
};

// With numbering on, a drawing lasts until the number of the next one: 1 to 3 gives 2 frames and 3
// to 6 gives 3. The last has no successor and gets its own length times the factor, 1 or 2. The
// factor does not touch the gaps. With numbering off, each length is simply multiplied.
TEST_F(PasteRules, NumberedAndScaledLengths) {
  const ClipEntry drawings[] = {{1, walk1, walk1}, {1, walk3, walk3}, {1, walk6, walk6}};
  const struct {
    uint32_t factor;
    int numbered;
    std::vector<uint32_t> lengths;
  } cases[] = {
      {1, 1, {2, 3, 1}},
      {2, 1, {2, 3, 2}},
      {1, 0, {1, 1, 1}},
      {3, 0, {3, 3, 3}},
  };
  for (const auto& c : cases) {
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* column = new_column();
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, 0);
    ASSERT_EQ(column_paste(&cursor, drawings, 3, c.factor, 0, c.numbered), STATUS_OK);
    std::vector<uint32_t> lengths;
    for (const ExposureRun& run : column_runs(column)) lengths.push_back(run.length);
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(cursor.last_length, column->total_length);
    EXPECT_EQ(column_check(column), "");
  }
}

TEST_F(PasteRules, SoundsKeepTheirLengthAndSkipDropsLeadingFrames) {
  const ClipEntry entries[] = {{24, voice, voice}, {2, walk1, walk1}, {3, walk3, walk3}};
  ExposureColumn* column = new_column({{4, A}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 2);
  // At factor 2 the drawings become 4 and 6 frames while the sound stays at 24, 34 in all. The
  // paste at frame 2 splits the old run, hence five runs and a cursor at 36.
  ASSERT_EQ(column_paste(&cursor, entries, 3, 2, 0, 0), STATUS_OK);
  std::vector<ExposureRun> runs = column_runs(column);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1].length, 24u);
  EXPECT_EQ(runs[2].length, 4u);
  EXPECT_EQ(runs[3].length, 6u);
  EXPECT_EQ(cursor.frame, 2u + 34u);
  // Skipping 27 frames drops the sound and 3 of the 4 frames of walk_001.
  column_cursor_init(&cursor, column, 0);
  ASSERT_EQ(column_paste(&cursor, entries, 3, 2, 27, 0), STATUS_OK);
  runs = column_runs(column);
  EXPECT_EQ(runs[0].length, 1u);
  EXPECT_EQ(runs[0].code, walk1);
  EXPECT_EQ(runs[1].length, 6u);
  EXPECT_EQ(cursor.last_length, 7u);
  column_cursor_init(&cursor, column, 0);
  // Skipping more than the 34 frames there are is no error: nothing is pasted and last_length is
  // 0.
  ASSERT_EQ(column_paste(&cursor, entries, 3, 2, 100, 0), STATUS_OK);
  EXPECT_EQ(cursor.last_length, 0u);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(PasteRules, RemapCodesAreEnteredInTheTargetTable) {
  ExposureColumn* source = new_column();
  ExposureColumn* target = new_column({{1, A}});
  column_remap_entry(target, walk6);
  // The index in a stored code is valid only in its own column's table. The source has walk3 at 1,
  // but in the target 1 is taken by walk6, so the paste must look walk3 up by the entry's resolved
  // id. It gets 2, and the low 24 bits are kept: 0x01123456 becomes 0x02123456.
  uint32_t stored = column_remap_entry(source, walk3) | 0x123456;
  const ClipEntry entries[] = {{2, stored, walk3}, {1, walk1, walk1}};
  ColumnCursor cursor;
  column_cursor_init(&cursor, target, 1);
  ASSERT_EQ(column_paste_recorded(&cursor, entries, 2, 1, 0, 0), STATUS_OK);
  std::vector<ExposureRun> runs = column_runs(target);
  EXPECT_EQ(runs[1].code, 0x02123456u);
  EXPECT_EQ(target->remap[2], walk3);
  EXPECT_EQ(scene->history.last->steps[0].stored, 3u | kStepInsertion);
}

// The mask selects the id bits, so the low 12 bits of a direct cell survive the replacement. The
// remap cell stays a remap cell with its low 24 bits, and only what it resolves to changes. The
// column's owner key and the clipboard's source key hold ids too and must follow.
TEST_F(PasteRules, ReplaceIdKeepsModifiersAndMerges) {
  ExposureColumn* column = new_column();
  uint32_t remap = column_remap_entry(column, walk1);
  ExposureRun runs[] = {{1, walk1 | 0x12}, {2, walk3 | 0x5}, {1, remap | 0x777}, {1, walk6}};
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  column_insert_runs_raw(&cursor, runs, 4);
  column->owner_key = walk1;
  scene->clipboard.source_key = walk1;
  scene_replace_id(scene, walk1, walk3, 0xFFFFF000u);
  std::vector<ExposureRun> after = column_runs(column);
  // The first two runs now show the same object but differ in their low bits, 0x12 and 0x5, so
  // they must not be joined.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0].code, walk3 | 0x12);
  EXPECT_EQ(cell_is_remap(after[2].code), true);
  EXPECT_EQ(after[2].code & 0xFFFFFF, 0x777u);
  EXPECT_EQ(column_resolve_code(column, after[2].code), walk3);
  EXPECT_EQ(column->owner_key, walk3);
  EXPECT_EQ(scene->clipboard.source_key, walk3);
  // Replacing by a value that is no id overwrites whole cells, and equal neighbours join.
  scene_replace_id(scene, walk3, 0, 0xFFFFF000u);
  after = column_runs(column);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].code, 0u);
  EXPECT_EQ(after[0].length, 4u);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(PasteRules, GroupsInUseAndLevelGroupChanges) {
  XsheetRecord* xsheet = xsheet_record_new();
  xsheet->scene = scene;
  ColumnEntry* level = column_entry_new();
  level->xsheet = xsheet;
  list_link_head(&xsheet->levels, level);
  ObjectId mover = add_object("pan", 'M');
  // The set is 128 bits in four words. The cell of the 'M' object gives group 9 from its low bits,
  // and 0x41230000 gives 0x23, or 35, which is bit 3 of the second word. The low bits of the
  // picture cell, 3, name no group.
  level->column = new_column({{1, mover | 9}, {1, 0x41230000u}, {1, walk1 | 3}});
  // The level's own group counts as well, besides those in its cells: 70 is bit 6 of the third
  // word.
  level->settings[kLevelOwnGroupByte] = 70;
  uint32_t set[4];
  xsheet_groups_in_use(xsheet, set);
  EXPECT_EQ(set[0], 1u | (1u << 9));
  EXPECT_EQ(set[1], 1u << (0x23 - 32));
  EXPECT_EQ(set[2], 1u << (70 - 64));
  EXPECT_EQ(set[3], 0u);

  // Static, so that the callback can count without capturing anything; it is set to 0 separately
  // because a static keeps its value if the test runs again in the same process.
  static int calls;
  calls = 0;
  LevelWatcher* watcher = level_watcher_new(level);
  watcher->change = [](LevelWatcher* w) {
    calls += 1;
    // The flag is up only while watchers are being called, and is checked to be down again
    // afterwards.
    EXPECT_TRUE(w->level->flags & kLevelNotifyingGroups);
  };
  // The mask picks bits 1 and 2, and the values set bit 1 and clear bit 2. Bit 0 is outside the
  // mask and keeps its state, which gives 3.
  const uint32_t mask[4] = {0x6, 0, 0, 0};
  const uint32_t values[4] = {0x2, 0, 0, 0};
  level_set_groups(level, mask, values);
  EXPECT_EQ(level->groups[0], 3u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(xsheet->pending_groups[0], 2u);
  EXPECT_FALSE(level->flags & kLevelNotifyingGroups);
  // The same call again changes no bit, so the watcher must not be called a second time.
  level_set_groups(level, mask, values);
  EXPECT_EQ(calls, 1);
  level_watcher_free(watcher);
  column_entry_free(level);
  xsheet_record_free(xsheet);
}
}  // namespace
