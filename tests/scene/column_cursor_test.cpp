/*
 * Exercises the cursor that finds a frame in a column of runs, and the column data that cursors
 * and edits rely on. A cursor keeps an absolute frame together with the block, the run index and
 * the offset inside that run; seeks must keep these in step, also across empty blocks and at both
 * ends. Setting up a cursor leaves its position in the column's cache, from which a later cursor
 * may start. The last two tests cover the remap table, which gives an object a small number for
 * use in cells, and the change window, which gathers the range touched by insertions and
 * deletions.
 */
#include "scene/exposure_column.h"

#include "tests/scene/object_cells.h"
#include "tests/scene/scene_fixture.h"

namespace {
using ColumnCursorTest = SceneTest;

// STATUS_NONE here means there is no run under the cursor, not that the cursor is unusable: it
// still points at the first block and can serve as an insertion point.
TEST_F(ColumnCursorTest, EmptyColumn) {
  ExposureColumn* column = new_column();
  ColumnCursor cursor;
  EXPECT_EQ(column_cursor_init(&cursor, column, 0), STATUS_NONE);
  EXPECT_EQ(cursor.frame, 0u);
  EXPECT_EQ(cursor.index, 0u);
  EXPECT_EQ(cursor.block, column->first_block);
  EXPECT_EQ(column_cursor_run(&cursor), nullptr);
}

// Frame 4 lies in the second run, which starts at frame 2, so the index is 1 and the offset 2. The
// end is a valid position one past the last run, and seeks beyond it stop there. Going backward,
// STATUS_NONE is also the answer when frame 0 is reached exactly, so it does not mean that the
// seek failed.
TEST_F(ColumnCursorTest, SeeksToTheEndAndBackToTheStart) {
  ExposureColumn* column = new_column({{2, A}, {3, B}});
  ColumnCursor cursor;
  ASSERT_EQ(column_cursor_init(&cursor, column, 4), STATUS_OK);
  EXPECT_EQ(cursor.index, 1u);
  EXPECT_EQ(cursor.offset, 2u);
  EXPECT_EQ(column_cursor_seek_forward(&cursor, 1), STATUS_NONE);
  EXPECT_EQ(cursor.frame, 5u);
  EXPECT_EQ(cursor.index, 2u);
  EXPECT_EQ(column_cursor_seek_forward(&cursor, 3), STATUS_NONE);
  EXPECT_EQ(cursor.frame, 5u);
  EXPECT_EQ(column_cursor_seek_backward(&cursor, 5), STATUS_NONE);
  EXPECT_EQ(cursor.frame, 0u);
  EXPECT_EQ(cursor.index, 0u);
  EXPECT_EQ(cursor.offset, 0u);
}

// Absolute and relative seeks over a column of 1,700 runs in four blocks, one of them empty,
// compared with a fresh walk from the start.
TEST_F(ColumnCursorTest, SeeksAcrossBlocksMatchAFreshWalk) {
  ExposureColumn* column = new_column(distinct_runs(1700));
  // Empty the third block's runs into its neighbours' places: move them to a fourth block.
  ASSERT_EQ(block_counts(column), (std::vector<uint32_t>{500, 500, 500, 200}));
  // The frame count must move along with the runs. The third block then stays in the chain with no
  // runs and no frames, while the column's total is unchanged, so seeks have to step over it.
  ExposureBlock* third = column->first_block->next->next;
  ExposureBlock* extra = exposure_block_new();
  list_link_after(third, extra);
  std::memcpy(extra->runs, third->runs, sizeof(ExposureRun) * third->count);
  extra->count = third->count;
  extra->frames = third->frames;
  third->count = 0;
  third->frames = 0;
  ASSERT_EQ(column_check(column), "");
  const uint32_t total = column->total_length;
  // The order matters, because the moving cursor starts from wherever the previous target left it:
  // the list mixes short steps, long jumps back such as total - 1 to 17, and two targets at or
  // past the end.
  const uint32_t targets[] = {0, 1, 5, 1249, 1250, 1251, 2499, 2500, 3000, total - 1, 17, total, total + 9, 2, 3750};
  ColumnCursor moving;
  column_cursor_init(&moving, column, 0);
  for (uint32_t target : targets) {
    SCOPED_TRACE(target);
    Status status = column_cursor_seek(&moving, target);
    EXPECT_EQ(status, target < total ? STATUS_OK : STATUS_NONE);
    EXPECT_EQ(cursor_check(moving), "");
    ColumnCursor fresh;
    // Without clearing the cache the fresh cursor could start from the position the moving one
    // stored, and the two would no longer be independent.
    column_cache_clear(column);
    column_cursor_init(&fresh, column, target);
    EXPECT_EQ(fresh.frame, moving.frame);
    EXPECT_EQ(fresh.block, moving.block);
    EXPECT_EQ(fresh.index, moving.index);
    EXPECT_EQ(column_check(column), "");
  }
  // Most steps need not divide the total, so the last move in either direction may be cut short;
  // it must still land exactly on the total or on 0.
  for (uint32_t step : {1u, 3u, 499u, 1000u, 7u}) {
    SCOPED_TRACE(step);
    ColumnCursor walk;
    column_cursor_init(&walk, column, 0);
    while (column_cursor_seek_forward(&walk, step) == STATUS_OK) ASSERT_EQ(cursor_check(walk), "");
    EXPECT_EQ(walk.frame, total);
    while (column_cursor_seek_backward(&walk, step) == STATUS_OK) ASSERT_EQ(cursor_check(walk), "");
    EXPECT_EQ(walk.frame, 0u);
  }
}

TEST_F(ColumnCursorTest, CachedPositionStartsTheNextCursor) {
  ExposureColumn* column = new_column(distinct_runs(1200));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 2000);
  EXPECT_EQ(column->cached_block, cursor.block);
  // The cache holds the first frame of the cursor's run, not the frame asked for, hence the offset
  // is taken off.
  EXPECT_EQ(column->cached_frame, cursor.frame - cursor.offset);
  ColumnCursor later;
  column_cursor_init(&later, column, 2600);
  EXPECT_EQ(cursor_check(later), "");
  EXPECT_EQ(column_check(column), "");
}

// A remap code carries its table index in the top byte, so entry 1 is 0x01000000. Index 0 is not
// handed out, which leaves 63 usable words and lets 0 report a missing column or a full table. The
// low 12 bits of the id passed in are dropped before it is stored or looked up.
TEST_F(ColumnCursorTest, RemapTableCompactsAndRunsOut) {
  ExposureColumn* column = new_column();
  EXPECT_EQ(column_remap_entry(nullptr, A), 0u);
  EXPECT_EQ(column_remap_entry(column, A | 0x123), 0x01000000u);
  EXPECT_EQ(column->remap[1], A);
  EXPECT_EQ(column_remap_entry(column, A), 0x01000000u);
  for (uint32_t i = 2; i <= 63; ++i) EXPECT_EQ(column_remap_entry(column, id_code(i + 10)), i << 24);
  // No cell uses any word: compaction frees them all for the 64th object.
  EXPECT_EQ(column_remap_entry(column, id_code(99)), 0x01000000u);
  for (uint32_t i = 2; i <= 63; ++i) column_remap_entry(column, id_code(i + 100));
  std::vector<ExposureRun> runs;
  // One single-frame run for each word puts the whole table in use, so compaction can free nothing
  // and the next new object gets 0.
  for (uint32_t i = 1; i <= 63; ++i) runs.push_back({1, (i << 24) | 5});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  ASSERT_EQ(column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size())), STATUS_OK);
  EXPECT_EQ(column_remap_entry(column, id_code(500)), 0u);
  EXPECT_EQ(column_resolve_code(column, 0x02000005u), id_code(102));
  // Compaction clears exactly the words no cell uses; without keep an unused table goes.
  ColumnCursor start;
  column_cursor_init(&start, column, 0);
  // Deleting 62 of the 63 frames leaves only the run that uses word 63. That word must keep its
  // index, since the cell holds the index and not the id.
  column_delete_frames_raw(&start, 62);
  column_remap_compact(column, 1);
  EXPECT_EQ(column->remap[1], 0u);
  EXPECT_EQ(column->remap[63], id_code(163));
  column_cursor_init(&start, column, 0);
  column_delete_frames_raw(&start, 1);
  column_remap_compact(column, 0);
  EXPECT_EQ(column->remap, nullptr);
}

// The calls take a length and then a frame, and only do the bookkeeping: the column stays empty
// throughout.
TEST_F(ColumnCursorTest, ChangeWindowFollowsInsertionsAndDeletions) {
  ExposureColumn* column = new_column();
  column_note_insert(column, 5, 10);
  EXPECT_EQ(column->window.start, 10u);
  EXPECT_EQ(column->window.length, 5u);
  EXPECT_TRUE(column->flags & kColumnWindowSet);
  EXPECT_TRUE(column->flags & kColumnNotesFollow);
  EXPECT_TRUE(scene->flags & kSceneColumnChanged);
  // Frames 12 to 14 are the tail of the window 10 to 14, so two frames remain. The next deletion
  // covers frames 4 to 13 and swallows the rest, leaving an empty window at 4.
  column_note_delete(column, 3, 12);
  EXPECT_EQ(column->window.length, 2u);
  column_note_delete(column, 10, 4);
  EXPECT_EQ(column->window.start, 4u);
  EXPECT_EQ(column->window.length, 0u);
  EXPECT_EQ(column->window.inserted, 5u);
  EXPECT_EQ(column->window.deleted, 13u);
  // The insertion at 2 pushes the empty window from 4 to 8, and the union of both runs from 2 up
  // to 8: length 6. Inserting 3 at 20 then stretches it to 23, length 21, including the untouched
  // frames between.
  column_note_insert(column, 4, 2);
  EXPECT_EQ(column->window.start, 2u);
  EXPECT_EQ(column->window.length, 6u);
  column_note_insert(column, 3, 20);
  EXPECT_EQ(column->window.length, 21u);
  column_note_insert(column, 0, 50);
  EXPECT_EQ(column->window.length, 21u);
}
}  // namespace
