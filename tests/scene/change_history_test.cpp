/*
 * Drives the undo history of a scene through column edits. Inserts, deletes, extends and pastes
 * record steps, commit() closes them into one change, and xsheet_undo takes the newest change back
 * and reports its column and frame. The tests compare columns before and after, then look at the
 * step counters, the blocks and the scene flags that tell whether history was lost. They also
 * cover what empties the history: too many steps, an undo with a change still open, and the
 * removal of a column.
 */
#include "scene/change_history.h"

#include "scene/scene_life.h"

#include "tests/scene/object_cells.h"
#include "tests/scene/scene_fixture.h"

namespace {
using ChangeHistoryTest = SceneTest;

// Selects the column function that the undo test calls; PasteScaled is the same call as Paste with
// the factors 3 and 1 instead of 1 and 0.
enum class UndoEdit { InsertRuns, InsertRun, Delete, Extend, Paste, PasteScaled, Append };

struct UndoCase {
  const char* name;
  UndoEdit edit;
  // Cursor position for the edit, in frames of the column as it was before.
  uint32_t frame;
  // Counts runs for the inserts, the pastes and Append, but frames for Delete and Extend.
  // InsertRun puts in one run whatever it says.
  uint32_t amount;
};

// Runs edit once on a column of 1,500 runs, commits, takes it back and expects the exact
// columns from before, run for run.
TEST_F(ChangeHistoryTest, UndoOfEachEditRestoresTheColumn) {
  const std::vector<ExposureRun> initial = distinct_runs(1500);
  // A running sum: starts[i] is the first frame of run i, and the extra last element is the length
  // of the column.
  std::vector<uint32_t> starts = {0};
  for (const ExposureRun& run : initial) starts.push_back(starts.back() + run.length);
  const uint32_t end = starts.back();
  // Many positions gather around runs 498 to 500 and 999 to 1000, where the names place the block
  // edges, because an edit there touches more than one block. "delete to the end" asks for 100000
  // frames, more than the column has left, and still has to succeed.
  const UndoCase cases[] = {
      {"insert runs at the start", UndoEdit::InsertRuns, 0, 3},
      {"insert runs inside a run at a block end", UndoEdit::InsertRuns, starts[499] + 1, 700},
      {"insert runs at the end", UndoEdit::InsertRuns, end, 2},
      {"insert one run inside a run", UndoEdit::InsertRun, starts[500] + 1, 1},
      {"delete inside a run", UndoEdit::Delete, starts[10] + 1, 1},
      {"delete across a block boundary", UndoEdit::Delete, starts[498] + 1, 9},
      {"delete across three blocks", UndoEdit::Delete, starts[100] + 1, starts[1200] - starts[100]},
      {"delete to the end", UndoEdit::Delete, starts[1400], 100000},
      {"delete everything", UndoEdit::Delete, 0, end},
      {"extend a run", UndoEdit::Extend, starts[999] + 1, 12},
      {"paste at a block start", UndoEdit::Paste, starts[1000], 600},
      {"paste scaled inside a run", UndoEdit::PasteScaled, starts[250] + 1, 4},
      {"append blocks", UndoEdit::Append, end, 800},
  };
  for (const UndoCase& c : cases) {
    SCOPED_TRACE(c.name);
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* column = new_column(initial);
    // A column that the edit does not touch; it has to come through both the edit and the undo
    // unchanged.
    ExposureColumn* other = new_column(distinct_runs(40, 1));
    const std::vector<ExposureRun> before = column_runs(column);
    const std::vector<ExposureRun> other_before = column_runs(other);
    ColumnCursor cursor;
    column_cursor_init(&cursor, column, c.frame);
    std::vector<ExposureRun> added = distinct_runs(c.amount, 2);
    for (ExposureRun& run : added) run.code |= 0x300000u;
    std::vector<ClipEntry> entries;
    for (const ExposureRun& run : added) entries.push_back({run.length, run.code, run.code});
    // A frame set here is what undo reports, instead of the place of the edit.
    scene->history.edit_frame = 77;
    switch (c.edit) {
      case UndoEdit::InsertRuns:
        ASSERT_EQ(column_insert_runs(&cursor, added.data(), c.amount), STATUS_OK);
        break;
      case UndoEdit::InsertRun:
        ASSERT_EQ(column_insert_runs(&cursor, added.data(), 1), STATUS_OK);
        break;
      case UndoEdit::Delete:
        ASSERT_EQ(column_delete_frames(&cursor, c.amount), STATUS_OK);
        break;
      case UndoEdit::Extend:
        ASSERT_EQ(column_run_extend(&cursor, c.amount), STATUS_OK);
        break;
      case UndoEdit::Paste:
        ASSERT_EQ(column_paste_recorded(&cursor, entries.data(), c.amount, 1, 0, 0), STATUS_OK);
        break;
      case UndoEdit::PasteScaled:
        ASSERT_EQ(column_paste_recorded(&cursor, entries.data(), c.amount, 3, 1, 0), STATUS_OK);
        break;
      case UndoEdit::Append: {
        ExposureColumn* chain = new_column(added);
        column_append_blocks(chain->first_block, column);
        break;
      }
    }
    ASSERT_EQ(column_check(column), "");
    // Without a visible change, the comparison after the undo would pass and prove nothing.
    ASSERT_NE(column_frames(column), expand(before));
    commit();
    ExposureColumn* undone = nullptr;
    int32_t frame = -5;
    ASSERT_EQ(xsheet_undo(scene, &undone, &frame), STATUS_OK);
    EXPECT_EQ(undone, column);
    EXPECT_EQ(frame, 77);
    ASSERT_EQ(column_check(column), "");
    std::vector<ExposureRun> after = column_runs(column);
    ASSERT_EQ(expand(after), expand(before));
    // Equal frames are not enough: a run that the edit split has to be joined again, so the number
    // of runs must match too.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(expand(column_runs(other)), expand(other_before));
    // The undone change was the only one, so no step and no block may stay behind.
    EXPECT_EQ(scene->history.steps_held, 0u);
    EXPECT_EQ(scene->history.first, nullptr);
    EXPECT_FALSE(scene->flags & kSceneHistoryLost);
  }
}

// The insert at frame 10 splits the run of 20 into two halves of 10. Undo has to remove the 2 + 3
// frames and join the halves into one run again. No edit frame is set by this test, and the frame
// reported is that of the insert.
TEST_F(ChangeHistoryTest, InsertionIsTakenBackAtItsFrame) {
  ExposureColumn* column = new_column({{20, A}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 10);
  ExposureRun runs[] = {{2, B}, {3, C}};
  column_insert_runs(&cursor, runs, 2);
  commit();
  int32_t frame = -5;
  ASSERT_EQ(xsheet_undo(scene, nullptr, &frame), STATUS_OK);
  EXPECT_EQ(frame, 10);
  ASSERT_EQ(column_runs(column).size(), 1u);
  EXPECT_EQ(column->total_length, 20u);
  EXPECT_TRUE(column->flags & kColumnWindowSet);
}

// Five frames from frame 4 are exactly the runs of A and B. Steps are taken back newest first, so
// the test makes sure that the two do not return in swapped order.
TEST_F(ChangeHistoryTest, DeletedRunsComeBackInOrder) {
  ExposureColumn* column = new_column({{4, C}, {2, A}, {3, B}, {1, C}});
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 4);
  column_delete_frames(&cursor, 5);
  commit();
  int32_t frame = -5;
  ASSERT_EQ(xsheet_undo(scene, nullptr, &frame), STATUS_OK);
  EXPECT_EQ(frame, 4);
  std::vector<ExposureRun> runs = column_runs(column);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[1].code, A);
  EXPECT_EQ(runs[2].code, B);
}

TEST_F(ChangeHistoryTest, ChangesOverSeveralColumnsGoBackInReverse) {
  ExposureColumn* c1 = new_column(distinct_runs(30));
  ExposureColumn* c2 = new_column(distinct_runs(30, 1));
  const std::vector<uint32_t> before1 = column_frames(c1);
  const std::vector<uint32_t> before2 = column_frames(c2);
  ColumnCursor k1, k2;
  column_cursor_init(&k1, c1, 5);
  column_cursor_init(&k2, c2, 7);
  ExposureRun run = {3, A};
  column_insert_runs(&k1, &run, 1);
  column_delete_frames(&k2, 4);
  // The first insert has moved the later frames of c1 by 3, and this delete is placed on the moved
  // frames. Undo must therefore bring its runs back before it removes the insert.
  column_cursor_seek(&k1, 20);
  column_delete_frames(&k1, 6);
  // An entry is added whenever the steps move on to another column, so c1, c2 and c1 again make
  // three entries for two columns.
  EXPECT_EQ(scene->history_columns.entries_held, 3u);
  EXPECT_EQ(scene->history_columns.switches, 3u);
  commit();
  ExposureColumn* undone = nullptr;
  ASSERT_EQ(xsheet_undo(scene, &undone, nullptr), STATUS_OK);
  EXPECT_EQ(undone, c1);
  EXPECT_EQ(column_frames(c1), before1);
  EXPECT_EQ(column_frames(c2), before2);
  EXPECT_EQ(scene->history_columns.entries_held, 0u);
}

TEST_F(ChangeHistoryTest, SeveralCommitsAreTakenBackOneAtATime) {
  ExposureColumn* column = new_column(distinct_runs(100));
  // states[i] is the column before change i, so undoing change 4 has to lead to states[4], and
  // undoing change 0 to the untouched column.
  std::vector<std::vector<uint32_t>> states = {column_frames(column)};
  ColumnCursor cursor;
  for (uint32_t i = 0; i < 5; ++i) {
    column_cursor_init(&cursor, column, 10 * i);
    // Odd rounds delete 7 frames and even rounds insert 2 + 1 + 4 = 7, so undo meets both kinds in
    // turn.
    if (i % 2) {
      column_delete_frames(&cursor, 7);
    } else {
      ExposureRun runs[] = {{2, A}, {1, B}, {4, C}};
      column_insert_runs(&cursor, runs, 3);
    }
    commit();
    states.push_back(column_frames(column));
  }
  for (int i = 4; i >= 0; --i) {
    ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
    ASSERT_EQ(column_frames(column), states[i]);
    ASSERT_EQ(column_check(column), "");
  }
  int32_t frame = -5;
  ExposureColumn* undone = column;
  // With nothing left to take back, undo still succeeds: it sets the column to null and leaves the
  // frame as it was.
  EXPECT_EQ(xsheet_undo(scene, &undone, &frame), STATUS_OK);
  EXPECT_EQ(undone, nullptr);
  EXPECT_EQ(frame, -5);
}

TEST_F(ChangeHistoryTest, AChangeOfThreeHundredAndOneStepsSpansTwoBlocks) {
  ExposureColumn* column = new_column(distinct_runs(400));
  const std::vector<uint32_t> before = column_frames(column);
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  for (int i = 0; i < 301; ++i) {
    ExposureRun run = {1, A};
    column_cursor_seek(&cursor, uint32_t(i * 3));
    column_insert_runs(&cursor, &run, 1);
  }
  EXPECT_EQ(scene->history.steps_since_commit, 301u);
  commit();
  // Different first and last blocks show that the change crosses a block edge. Undo has to follow
  // its steps back into the older block and release both.
  EXPECT_NE(scene->history.first, scene->history.last);
  ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(column_frames(column), before);
  EXPECT_EQ(scene->history.first, nullptr);
}

TEST_F(ChangeHistoryTest, DeletedRunsSpanningStepBlocksComeBack) {
  ExposureColumn* column = new_column(distinct_runs(1000));
  const std::vector<ExposureRun> before = column_runs(column);
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  ExposureRun run = {1, A};
  // These two inserts and their commit come first, so that the steps of the delete do not begin on
  // an empty history.
  column_insert_runs(&cursor, &run, 1);
  column_insert_runs(&cursor, &run, 1);
  commit();
  column_cursor_init(&cursor, column, 3);
  column_delete_frames(&cursor, 1500);  // hundreds of runs: the steps fill several blocks
  commit();
  // The first undo brings the deleted runs back, the second one removes the two inserted frames.
  ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(expand(column_runs(column)), expand(before));
  EXPECT_EQ(column_check(column), "");
}

// Changes whose oldest steps were reused can no longer be taken back: reaching one clears the
// history, and the changes after it still come back.
TEST_F(ChangeHistoryTest, ReusedOldStepsClearTheHistory) {
  ExposureColumn* column = new_column(distinct_runs(50));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  ExposureRun run = {1, A};
  // 26 changes of 125 steps with their markers: the reuse of the oldest block takes the first
  // two changes and the head of the third.
  for (int change = 0; change < 26; ++change) {
    // 124 inserts of one step each and the commit marker make up the 125.
    for (int i = 0; i < 124; ++i) column_insert_runs(&cursor, &run, 1);
    commit();
  }
  EXPECT_LE(scene->history.steps_held, kHistoryMaxSteps);
  EXPECT_FALSE(scene->flags & kSceneChangeOutgrewHistory) << "no change outgrew the history";
  int taken = 0;
  // The limit of 40 ends the loop should undo ever fail to use the history up.
  while (scene->history.first && taken < 40) {
    EXPECT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
    // The undo that reaches the change with missing steps returns STATUS_OK as well; the flag is
    // what tells it apart, and it is not counted. Three of the 26 changes lost steps, which leaves
    // 26 - 3 = 23.
    if (scene->flags & kSceneHistoryLost) break;
    ++taken;
  }
  EXPECT_EQ(taken, 23) << "the changes after the one that lost its head";
  EXPECT_EQ(scene->history.first, nullptr);
  EXPECT_TRUE(scene->flags & kSceneHistoryLost);
  // The next commit clears the mark instead of writing a marker.
  commit();
  EXPECT_FALSE(scene->flags & kSceneHistoryLost);
  EXPECT_EQ(scene->history.first, nullptr);
}

// One change of more steps than the history holds would reuse its own first steps: the history
// is emptied as soon as it outgrows, the scene marked so that the user can be told, and the
// change stands without a commit marker, so that Undo takes nothing half back.
TEST_F(ChangeHistoryTest, AChangeLargerThanTheHistoryEmptiesItAndMarksTheScene) {
  ExposureColumn* column = new_column(distinct_runs(50));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  ExposureRun run = {1, A};
  column_insert_runs(&cursor, &run, 1);
  commit();
  // Each insert adds a step to the same open change until the history cannot hold it. The change
  // committed before goes with it, which is why no block is left.
  for (int i = 0; i < 3100; ++i) column_insert_runs(&cursor, &run, 1);
  EXPECT_EQ(scene->history.first, nullptr);
  EXPECT_TRUE(scene->flags & kSceneChangeOutgrewHistory);
  commit();
  EXPECT_FALSE(scene->flags & kSceneHistoryLost);
  EXPECT_EQ(scene->history.first, nullptr) << "no marker for a change that cannot be taken back";
  // Read after the commit, so that the undo below can be shown to leave all the inserted frames in
  // place.
  const uint64_t frames = column->total_length;
  EXPECT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(column->total_length, frames);
  EXPECT_EQ(column_check(column), "");
}

// A commit and a clear both tell the history-changed watchers; only the clear tells the
// history-cleared ones, so that a watcher holding on to a change it may take back can tell the
// two apart.
TEST_F(ChangeHistoryTest, FreeingAColumnClearsTheHistoryAndTellsWatchers) {
  // Static because the callbacks are lambdas without captures and can reach no ordinary local
  // variable. They are reset by hand, as static values outlast one run of the test.
  static int told, cleared;
  told = cleared = 0;
  SceneWatcher watcher;
  scene_watcher_add(&watcher, scene);
  watcher.history_changed = [](SceneWatcher*) { told += 1; };
  watcher.history_cleared = [](SceneWatcher*) { cleared += 1; };
  ExposureColumn* column = new_column(distinct_runs(10));
  ExposureColumn* doomed = new_column(distinct_runs(10));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  column_delete_frames(&cursor, 2);
  commit();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(cleared, 0) << "a commit is no clear";
  // `doomed` was not edited, yet freeing its record clears the history. exposure_column_discard,
  // tested at the end, does so just when a step names the column.
  column_record_free(doomed);
  EXPECT_EQ(scene->history.first, nullptr);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(cleared, 1);
  // The watcher lives on the stack and has to leave the scene's list before the function returns,
  // or the scene would go on to call a dead object.
  list_unlink(&watcher);
}

TEST_F(ChangeHistoryTest, EmptyHistoryReportsNothing) {
  int32_t frame = 9;
  // Serves as some non-null value that undo must overwrite with null; the test does not read
  // through it.
  ExposureColumn* column = reinterpret_cast<ExposureColumn*>(this);
  EXPECT_EQ(xsheet_undo(scene, &column, &frame), STATUS_OK);
  EXPECT_EQ(column, nullptr);
  EXPECT_EQ(frame, 9);
}

// An undo while steps are still open does not go back to the last commit. It empties the history
// and marks it as lost, and still returns STATUS_OK.
TEST_F(ChangeHistoryTest, AnUncommittedChangeIsNotTakenBack) {
  ExposureColumn* column = new_column(distinct_runs(10));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  column_delete_frames(&cursor, 2);
  EXPECT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_TRUE(scene->flags & kSceneHistoryLost);
  EXPECT_EQ(scene->history.first, nullptr);
}
}  // namespace

namespace {

// Discarding a column empties the history only when a step of it is held: an edit of it
// committed or still open, or one taken back no longer counts.
TEST_F(ChangeHistoryTest, DiscardingAColumnKeepsAHistoryThatDoesNotNameIt) {
  const struct {
    const char* what;
    bool edit_doomed, commit_it, undo_it;
    bool cleared;
  } cases[] = {
      {"never edited", false, false, false, false},
      {"an edit committed", true, true, false, true},
      {"an edit open", true, false, false, true},
      {"an edit taken back", true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    while (scene->columns) column_record_free(scene->columns);
    ExposureColumn* kept = new_column(distinct_runs(10));
    ExposureColumn* doomed = new_column(distinct_runs(10, 1));
    const uint32_t kept_length = kept->total_length;
    ColumnCursor cursor;
    // Each case starts with this committed edit of the other column, so there is an older change
    // that a discard can either keep or lose.
    column_cursor_init(&cursor, kept, 0);
    column_delete_frames(&cursor, 2);
    commit();
    if (c.edit_doomed) {
      column_cursor_init(&cursor, doomed, 3);
      column_delete_frames(&cursor, 1);
      if (c.commit_it) commit();
      // Undo takes back the newest change, the edit of `doomed`, and leaves that of `kept` in the
      // history.
      if (c.undo_it) ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
    }
    // Asked before the discard, while the column still exists; the answer has to agree with what
    // the discard then does to the history.
    EXPECT_EQ(change_history_names_column(scene, doomed), c.cleared);
    EXPECT_TRUE(change_history_names_column(scene, kept));
    exposure_column_discard(doomed, scene);
    EXPECT_EQ(scene->history.first == nullptr, c.cleared);
    // `doomed` was created last and has to be off the list now, with `kept` at its head.
    EXPECT_EQ(scene->columns, kept);
    if (!c.cleared) {
      ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
      EXPECT_EQ(kept->total_length, kept_length) << "the older edit still goes back";
    }
  }
}

}  // namespace
