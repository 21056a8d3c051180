// Scene edits when memory runs out: a change-history block that cannot be had clears the history
// and marks it lost (the change is not left half-recorded over older steps), and an append of
// blocks cut short reports it and stays recorded as far as it went (allocation failures injected
// through the malloc and calloc wrappers of this test program).
#include "tests/scene/allocation_failure.h"

#include <cstdlib>

#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "tests/scene/object_cells.h"
#include "tests/scene/scene_fixture.h"

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);

namespace {
size_t g_failing_size = 0;
int g_failing_after = -1;  // -1: nothing fails

bool allocation_fails(size_t size) {
  if (g_failing_after < 0 || size != g_failing_size) return false;
  return g_failing_after-- == 0;
}
}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  return allocation_fails(size) ? nullptr : __real_malloc(size);
}
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  return allocation_fails(count * size) ? nullptr : __real_calloc(count, size);
}

void allocation_fail_once(size_t size, int after) {
  g_failing_size = size;
  g_failing_after = after;
}

void allocation_fail_reset() { g_failing_after = -1; }

namespace {

class ShortOfMemory : public SceneTest {
 protected:
  void TearDown() override {
    allocation_fail_reset();
    SceneTest::TearDown();
  }
};

TEST_F(ShortOfMemory, AHistoryBlockThatCannotBeHadClearsTheHistoryAndMarksItLost) {
  static int told;
  told = 0;
  SceneWatcher watcher;
  scene_watcher_add(&watcher, scene);
  watcher.history_changed = [](SceneWatcher*) { told += 1; };
  ExposureColumn* column = new_column(distinct_runs(50));
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, 0);
  const uint32_t length = column->total_length;
  ExposureRun run = {1, A};
  column_insert_runs(&cursor, &run, 1);
  commit();  // the first block holds this change and its marker
  EXPECT_EQ(told, 1);
  for (int i = 2; i < kStepsPerBlock; ++i) column_insert_runs(&cursor, &run, 1);
  ASSERT_EQ(scene->history.index, uint32_t(kStepsPerBlock));
  allocation_fail_once(sizeof(ChangeStepBlock), 0);
  column_insert_runs(&cursor, &run, 1);  // its step needs a second block
  EXPECT_TRUE(scene->flags & kSceneHistoryLost);
  EXPECT_EQ(scene->history.first, nullptr);
  EXPECT_EQ(told, 2);
  // The edits stand; nothing of them can be taken back, and the next commit clears the mark.
  const std::vector<uint32_t> edited = column_frames(column);
  EXPECT_EQ(edited.size(), size_t(length) + kStepsPerBlock);
  commit();
  EXPECT_FALSE(scene->flags & kSceneHistoryLost);
  EXPECT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(column_frames(column), edited);
  list_unlink(&watcher);
}

// The column gets the first source block, then the block for the second cannot be had.
TEST_F(ShortOfMemory, AnAppendCutShortIsReportedAndTakenBackAsFarAsItWent) {
  ExposureColumn* column = new_column({{2, A}});
  ExposureColumn* source = new_column(distinct_runs(1500));
  const std::vector<uint32_t> before = column_frames(column);
  allocation_fail_once(sizeof(ExposureBlock), 1);
  EXPECT_EQ(column_append_blocks(source->first_block, column), STATUS_NO_MEMORY);
  EXPECT_EQ(column_check(column), "");
  EXPECT_GT(column->total_length, 2u);
  EXPECT_LT(column->total_length, 2 + source->total_length);
  commit();
  ASSERT_EQ(xsheet_undo(scene, nullptr, nullptr), STATUS_OK);
  EXPECT_EQ(column_frames(column), before);
  EXPECT_EQ(column_check(column), "");
}

}  // namespace
