/*
 * Exercises the block-level run operations of an exposure column: splitting, opening entries,
 * merging, packing, reading and searching. The tests build a column of runs, set a ColumnCursor on
 * a frame, call one operation and compare the block run counts and frames with values worked out
 * by hand. A block holds up to 500 runs, so columns of 500, 1000 or 1200 runs put the work on
 * block edges. Opened entries are filled in two steps, first written through the cursor's span and
 * then committed. Many tests end with column_check, which must return an empty string.
 */
#include "scene/run_blocks.h"

#include "tests/scene/object_cells.h"
#include "tests/scene/scene_fixture.h"

namespace {
using RunBlocks = SceneTest;

TEST_F(RunBlocks, SplitTheLastRunOfAFullBlock) {
  std::vector<ExposureRun> runs = distinct_runs(500);
  runs[499] = {5, C};
  ExposureColumn* column = new_column(runs);
  ASSERT_EQ(block_counts(column), (std::vector<uint32_t>{500}));
  uint32_t first_frames = column->first_block->frames;
  ColumnCursor cursor;
  // Three frames before the end is 2 frames into the last run of 5, so the split leaves 2 frames
  // in the old run and gives 3 to the new one.
  column_cursor_init(&cursor, column, column->total_length - 3);
  ASSERT_EQ(cursor.index, 499u);
  ASSERT_EQ(cursor.offset, 2u);
  ASSERT_EQ(column_split_run(&cursor), STATUS_OK);
  // The block already holds 500 runs, so the second half needs a new block after it, and the
  // cursor follows to index 0 there.
  ExposureBlock* next = column->first_block->next;
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(column->first_block->runs[499].length, 2u);
  EXPECT_EQ(next->runs[0].length, 3u);
  EXPECT_EQ(next->runs[0].code, C);
  EXPECT_EQ(column->first_block->frames, first_frames - 3);
  EXPECT_EQ(next->frames, 3u);
  EXPECT_EQ(cursor.block, next);
  EXPECT_EQ(cursor.index, 0u);
  EXPECT_EQ(cursor.block_steps, 1);
  EXPECT_EQ(cursor_check(cursor), "");
  EXPECT_EQ(column_check(column), "");
}

TEST_F(RunBlocks, InsertIntoAFullBlockBeforeAFullBlock) {
  ExposureColumn* column = new_column(distinct_runs(1000));
  ASSERT_EQ(block_counts(column), (std::vector<uint32_t>{500, 500}));
  std::vector<ExposureRun> before = column_runs(column);
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 10);
  ASSERT_EQ(column_block_insert(&cursor), STATUS_OK);
  // Neither block has room, so the first block's last run moves to a new block between them. The
  // opened entry takes the freed place, which keeps the first block at 500.
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{500, 1, 500}));
  EXPECT_EQ(column->first_block->next->runs[0].code, before[499].code);
  EXPECT_EQ(column->first_block->next->runs[0].length, before[499].length);
  EXPECT_EQ(cursor.span_block, column->first_block);
  EXPECT_EQ(cursor.span_index, cursor.index + 1);
  EXPECT_EQ(cursor.span_block->runs[cursor.span_index].length, 0u);
  // An opened entry has length 0 until it is filled. The length must be written before the commit,
  // which counts the frames of the span.
  cursor.span_block->runs[cursor.span_index].length = 1;
  column_span_commit(&cursor, 1);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(RunBlocks, OpeningManyEntriesAtTheEnd) {
  ExposureColumn* column = new_column();
  ColumnCursor cursor;
  // The column has no runs yet, but the cursor still marks a place where entries can be opened.
  column_cursor_init(&cursor, column, 0);
  ASSERT_EQ(column_open_entries(&cursor, 600), STATUS_OK);
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{500, 100}));
  uint32_t filled = 0;
  // The opened entries lie in two blocks, so they come as several spans; a span of 0 ends the
  // loop.
  for (uint32_t n; (n = column_next_span(&cursor));) {
    // The code alternates by the running index, not the index in the span, so neighbours differ
    // across the block edge too.
    for (uint32_t i = 0; i < n; ++i) cursor.span_block->runs[cursor.span_index + i] = {2, A + ((filled + i) & 1) * 0x1000};
    EXPECT_EQ(column_span_commit(&cursor, n), 2 * n);
    filled += n;
  }
  EXPECT_EQ(filled, 600u);
  EXPECT_EQ(column->total_length, 1200u);
  EXPECT_EQ(column_check(column), "");
}

struct OpenCase {
  const char* name;
  uint32_t runs;   // runs in the column before
  uint32_t frame;  // where the cursor stands
  uint32_t n;      // entries opened
};

// Opening entries after a run keeps the runs around them in order, wherever the blocks split.
TEST_F(RunBlocks, OpeningEntriesAfterARunKeepsTheOrder) {
  const OpenCase cases[] = {
      {"fits in the block", 10, 3, 5},
      {"two entries", 500, 1000, 2},
      {"tail moves to the next block", 900, 200, 450},
      {"next block too full for the tail", 1000, 200, 300},
      {"more than a block", 700, 900, 1234},
      {"after the last run of a full block", 500, 1249, 3},
      {"after the first run", 1000, 0, 999},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* column = new_column(distinct_runs(c.runs));
    std::vector<ExposureRun> before = column_runs(column);
    ColumnCursor cursor;
    ASSERT_EQ(column_cursor_init(&cursor, column, c.frame), STATUS_OK);
    uint32_t at = 0;
    // Finds the run holding the frame by adding up lengths. With runs of 2 and 3 frames, frame 2
    // gives at = 1, since a run's end frame belongs to the next run.
    for (uint32_t f = 0; at < before.size() && f + before[at].length <= c.frame; ++at) f += before[at].length;
    ASSERT_EQ(column_open_entries(&cursor, c.n), STATUS_OK);
    // The cursor may stand inside a run, yet that run is not split: the entries open behind the
    // whole of it.
    EXPECT_TRUE(cursor.flags & kCursorAfterRun);
    uint32_t written = 0;
    // The count is tested first, so no further span is asked for once all entries are written.
    for (uint32_t n; written < c.n && (n = column_next_span(&cursor));) {
      n = std::min(n, c.n - written);
      for (uint32_t i = 0; i < n; ++i) cursor.span_block->runs[cursor.span_index + i] = {1, 7};
      column_span_commit(&cursor, n);
      written += n;
    }
    EXPECT_EQ(written, c.n);
    // Expected order: the runs up to and including the cursor's run, then the n new ones, then the
    // rest.
    std::vector<ExposureRun> expected(before.begin(), before.begin() + at + 1);
    expected.insert(expected.end(), c.n, ExposureRun{1, 7});
    expected.insert(expected.end(), before.begin() + at + 1, before.end());
    std::vector<ExposureRun> after = column_runs(column);
    ASSERT_EQ(after.size(), expected.size());
    EXPECT_EQ(expand(after), expand(expected));
    EXPECT_EQ(column_check(column), "");
  }
}

TEST_F(RunBlocks, MergeJoinsEqualNeighboursOnce) {
  ExposureColumn* column = new_column({{1, A}, {2, A}, {3, B}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  // STATUS_NONE comes back when runs were joined; the second call finds nothing to join and
  // returns STATUS_OK.
  EXPECT_EQ(column_merge_runs(&cursor), STATUS_NONE);
  EXPECT_EQ(column_runs(column).size(), 2u);
  EXPECT_EQ(column_runs(column)[0].length, 3u);
  column_cursor_init(&cursor, column, 0);
  EXPECT_EQ(column_merge_runs(&cursor), STATUS_OK);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(RunBlocks, MergeAcrossBlocksFreesEmptiedBlocks) {
  // Three blocks: the end of the first, all of the second and the start of the third show A.
  ExposureColumn* column = new_column(distinct_runs(1200));
  ExposureBlock* first = column->first_block;
  ExposureBlock* second = first->next;
  ExposureBlock* third = second->next;
  auto set = [](ExposureBlock* b, uint32_t i, uint32_t code) { b->runs[i].code = code; };
  set(first, 499, A);
  for (uint32_t i = 0; i < 500; ++i) set(second, i, A);
  set(third, 0, A);
  set(third, 1, A);
  set(third, 2, B);
  set(third, 3, B);
  // The codes above were written straight into the runs, so the flags of these two blocks are
  // reset by hand as well.
  second->flags = 0;
  third->flags = 0;
  std::vector<uint32_t> frames = column_frames(column);
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  EXPECT_EQ(column_merge_runs(&cursor), STATUS_NONE);
  // The first block's last run takes in all 500 runs of the second block and two of the third. The
  // third block's B pair becomes one run, so 200 - 2 - 1 = 197 remain, and the emptied second
  // block is gone.
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{500, 197}));
  EXPECT_EQ(column_frames(column), frames);
  // Third block's B, B pair was only joined because the block's first run joined.
  EXPECT_NE(column->first_block->next->runs[0].code, column->first_block->next->runs[1].code);
  EXPECT_EQ(column_check(column), "");
}

TEST_F(RunBlocks, CursorMergeJoinsWithTheRunBefore) {
  const struct {
    std::vector<ExposureRun> runs;
    uint32_t frame;
    size_t runs_after;
  } cases[] = {
      {{{3, A}, {2, A}, {4, B}}, 4, 2},
      {{{1, A}, {2, A}, {4, B}}, 2, 2},
      {{{2, A}, {2, A}}, 3, 1},
      {{{2, B}, {2, A}, {3, A}}, 6, 2},
  };
  for (const auto& c : cases) {
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* column = new_column(c.runs);
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, c.frame);
    uint32_t offset = cursor.offset;
    // The cursor's run joins the one before it, while the cursor keeps its frame. In the first
    // case frame 4 was 1 frame into the second run and is now 4 frames into a joined run of 5.
    EXPECT_EQ(column_cursor_merge_runs(&cursor), STATUS_NONE);
    EXPECT_EQ(column_runs(column).size(), c.runs_after);
    EXPECT_TRUE(column->flags & kColumnRunsJoined);
    EXPECT_EQ(cursor.frame, c.frame);
    EXPECT_EQ(cursor_check(cursor), "");
    (void)offset;
    EXPECT_EQ(column_check(column), "");
  }
}

TEST_F(RunBlocks, PackFillsBlocksAndFreeKeepsOne) {
  std::vector<ExposureRun> runs = distinct_runs(1500);
  ExposureColumn* column = new_column(runs);
  // Deletion counts frames, not runs, so the lengths of the runs to remove are added up first.
  uint32_t head = 0;
  for (int i = 0; i < 200; ++i) head += runs[i].length;
  uint32_t middle = 0;
  for (int i = 500; i < 1000; ++i) middle += runs[i].length;
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  ASSERT_EQ(column_delete_frames_raw(&cursor, head), STATUS_OK);
  // The first block's frame count is also the frame where the second block starts, so this
  // deletion empties exactly that block.
  column_cursor_init(&cursor, column, column->first_block->frames);
  ASSERT_EQ(column_delete_frames_raw(&cursor, middle), STATUS_OK);
  ASSERT_EQ(block_counts(column), (std::vector<uint32_t>{300, 0, 500}));
  std::vector<uint32_t> frames = column_frames(column);
  column_pack_blocks(column);
  // Packing moves runs forward and leaves the emptied block at the end of the chain; freeing it is
  // a separate step.
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{500, 300, 0}));
  EXPECT_EQ(column_frames(column), frames);
  EXPECT_EQ(column_check(column), "");
  column_free_empty_blocks(column);
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{500, 300}));
  column_cursor_init(&cursor, column, 0);
  column_delete_frames_raw(&cursor, column->total_length);
  column_free_empty_blocks(column);
  // A column keeps one block even with no runs left.
  EXPECT_EQ(block_counts(column), (std::vector<uint32_t>{0}));
  EXPECT_EQ(column_check(column), "");
  EXPECT_EQ(column_cursor_init(&cursor, column, 0), STATUS_NONE);
}

TEST_F(RunBlocks, ReadRunsCutsTheEnds) {
  ExposureColumn* column = new_column({{5, A}, {20, B}, {4, C}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 3);
  ClipEntry out[4] = {};
  // From frame 3, the run of 5 gives its last 2 frames and the next run is cut to 8, making the 10
  // asked for.
  ASSERT_EQ(column_read_runs(&cursor, out, 10), 2u);
  EXPECT_EQ(out[0].length, 2u);
  EXPECT_EQ(out[1].length, 8u);
  EXPECT_EQ(out[1].stored, B);
  // Reading does not move the cursor: the same one starts again in the first run, and the read
  // stops at the column's end.
  EXPECT_EQ(column_read_runs(&cursor, out, 100), 3u);
  EXPECT_EQ(out[2].length, 4u);
  // Frame 29 is the total length, 5 + 20 + 4, so nothing is left to read.
  column_cursor_init(&cursor, column, 29);
  EXPECT_EQ(column_read_runs(&cursor, out, 5), 0u);
}

TEST_F(RunBlocks, FindCellByObjectOrEffect) {
  ExposureColumn* column = new_column();
  uint32_t remap_a = column_remap_entry(column, A);
  const uint32_t effect = 0x45000000u;
  // The runs start at frames 0, 2, 5, 6, 8 and 12, and the column ends at 13.
  ExposureRun runs[] = {{2, B}, {3, 0x45123456u}, {1, 0}, {2, remap_a | 0x77}, {4, A | 0x5}, {1, 0xC5000000u}};
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  column_insert_runs_raw(&cursor, runs, 6);
  uint32_t frame = 0;
  // An effect matches on its top byte alone, so 0x45123456 is found, while 0xC5000000 is not.
  EXPECT_EQ(column_find_cell(column, effect, &frame), STATUS_OK);
  EXPECT_EQ(frame, 2u);
  frame = 3;
  EXPECT_EQ(column_find_cell(column, effect, &frame), STATUS_OK);
  EXPECT_EQ(frame, 3u);
  frame = 5;
  EXPECT_EQ(column_find_cell(column, effect, &frame), STATUS_FAILED);
  frame = 0;
  // An object matches whatever its low 12 bits are, and a remapped code counts as the object it
  // stands for, so frame 6 is found before the direct A at 8.
  EXPECT_EQ(column_find_cell(column, A | 0x999, &frame), STATUS_OK);
  EXPECT_EQ(frame, 6u);
  frame = 7;
  EXPECT_EQ(column_find_cell(column, A, &frame), STATUS_OK);
  EXPECT_EQ(frame, 7u);
  frame = 8;
  EXPECT_EQ(column_find_cell(column, A, &frame), STATUS_OK);
  EXPECT_EQ(frame, 8u);
  frame = 99;
  // A start frame past the end gives STATUS_NONE, unlike the STATUS_FAILED of a search that finds
  // no match.
  EXPECT_EQ(column_find_cell(column, A, &frame), STATUS_NONE);
  // The effect family 0x5F compares the effect number and the member byte.
  while (scene->columns) column_record_free(scene->columns);
  // The two middle bytes are ignored: 0x5F000102 and 0x5FFFFF02 both match 0x5F000002, but
  // 0x5F0A0B03 ends in another byte and is passed over.
  column = new_column({{1, 0x5F000102u}, {1, 0x5F0A0B03u}, {1, 0x5FFFFF02u}});
  frame = 0;
  EXPECT_EQ(column_find_cell(column, 0x5F000002u, &frame), STATUS_OK);
  EXPECT_EQ(frame, 0u);
  frame = 1;
  EXPECT_EQ(column_find_cell(column, 0x5F000002u, &frame), STATUS_OK);
  EXPECT_EQ(frame, 2u);
}
}  // namespace
