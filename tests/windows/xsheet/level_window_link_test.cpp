// An x-sheet window and the level window it opened on one scene: moving the x-sheet cursor onto
// another item's cell shows that item in the level window, and an item chosen in the level
// window goes into the x-sheet's cursor cell.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include "scene/object_paths.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_window.h"
#include "windows/xsheet/xsheet_dialogs.h"

namespace {

class LevelWindowLinkTest : public XsheetMessageFixture {
 protected:
  void SetUp() override {
    XsheetMessageFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_paint(), STATUS_OK);
    picture_window_module_install();
  }
  void TearDown() override {
    XsheetMessageFixture::TearDown();
    level_content_openers_install(nullptr);
    level_placement_hooks_install(nullptr);
    level_sheet_pane_hooks_install(nullptr);
    *sheet_pane_queries() = SheetPaneQueries{};
    exit_paint();
  }
};

TEST_F(LevelWindowLinkTest, BothWindowsFollowEachOthersCursor) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  PathContext root = path_context_root(scene_);
  ObjectId ids[3] = {};
  const char* names[3] = {"walk1", "walk2", "walk3"};
  for (int i = 0; i < 3; ++i) {
    AttributeRecord* head = object_create_at_path(names[i], &root, 'P', 0);
    ASSERT_NE(head, nullptr);
    ids[i] = head->size & ~0xFFFu;
  }
  ColumnEntry* level = x->levels;
  expose(level, {{2, item_cell(ids[0])}, {2, item_cell(ids[1])}});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->columns, nullptr);
  xsheet_table_set_cursor(t, t->columns, 0);
  ASSERT_EQ(xsheet_level_window_open(w, ids[0] | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_NE(l, nullptr);
  PictureWindow* pw = picture_window_of(l);
  ASSERT_NE(pw, nullptr);
  pw->top.sheet_mode_value.choice = 1;
  ObjectId shown_before = l->current_item & ~0xFFFu, shown_after = 0;
  uint32_t entered = 0;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         // The cursor moves onto walk2's cell; the window's next message tells the level window.
         xsheet_table_set_cursor(t, t->columns, 2);
         click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, kXsTabItems));
         return true;
       }, 20},
      {[&, tries = 0]() mutable {
         shown_after = l->current_item & ~0xFFFu;
         return shown_after == ids[1] || ++tries > 200;
       }, 10},
      {[&] {
         // walk3 chosen in the level window goes into the cursor cell (frame 2).
         sheet_pane_item_select(l, ids[2] | 0x80000000u);
         ColumnCursor c;
         column_cursor_init(&c, level->column, 2);
         const ExposureRun* run = column_cursor_run(&c);
         entered = run ? run->code & ~0xFFFu : 0;
         server_.screenshot(l->window.platform.x_window, "xsheet_level_window_following");
         return true;
       }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(shown_before, ids[0]);
  EXPECT_EQ(shown_after, ids[1]) << "the level window follows the x-sheet cursor";
  EXPECT_EQ(entered, ids[2]) << "the level window's choice enters the cursor cell";
}

}  // namespace
