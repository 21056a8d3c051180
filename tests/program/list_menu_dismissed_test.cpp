// The row menus of lists in the program as it is assembled: a menu opened with a right press on
// a row and dismissed (the button let go away from it, nothing chosen) opens again on the same
// row, every time.
#include "tests/program/xsheet_table_driving.h"

#include <functional>

#include "app/main_window.h"
#include "gui/list_view.h"
#include "windows/level/level_window.h"
#include "windows/level/scene_list_dialog.h"

namespace {

class ListMenuDismissedProgram : public XsheetTableDriving {
 protected:
  // Three rounds of a right press on the row, which opens the menu, and the release left of and
  // above the list, away from the menu (it opens to the right of and below the press).
  void menu_dismissed_rounds(const WindowRecord* w, const ListGadget& list, uint32_t row,
                             const ButtonGadget& popup) {
    const Window window = xid(w);
    int rx = 0, ry = 0;
    row_point(list, int32_t(row), &rx, &ry);
    const auto open = [&popup] { return (popup.button_flags & BUTTON_POPUP_OPEN) != 0; };
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(run_steps({acted([&] {
                               xtest_move_to(observer_, window, rx, ry);
                               button(true, 3);
                             }),
                             settled(open)}));
      const bool opened = open();
      ASSERT_TRUE(run_steps({acted([&] { xtest_move_to(observer_, window, list.view.x1 - 30, list.view.y1 - 10); }),
                             acted([&] { button(false, 3); }), settled([&] { return !open(); })}));
      ASSERT_TRUE(opened) << "the right press on the row opened no menu";
      EXPECT_FALSE(open()) << "the release away from the menu left it open";
      EXPECT_EQ(list.current_row, row);
    }
  }
};

// The level window's item strip, on a row that was not the current one (the first press makes
// it current).
TEST_F(ListMenuDismissedProgram, TheItemStripMenuOpensAgain) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(paint_strip_opening("dismissed", &w, {"a001", "a002", "a003"})));
  ASSERT_TRUE(wait_idle());
  LevelWindow* l = w->level_window;
  const uint32_t row = l->item_strip.current_row == 2 ? 1 : 2;
  menu_dismissed_rounds(&l->window, l->item_strip, row, l->strip_menu);
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("dismissed"));
}

// The scene list's row menu.
// Fault: the dialog kept a mark of its own for the open row menu, which only a chosen entry
// ended; after a dismissal every later right press on the list opened nothing.
TEST_F(ListMenuDismissedProgram, TheSceneListRowMenuOpensAgain) {
  ASSERT_NE(scene_made("dismissed-a", {"main"}), nullptr);
  ASSERT_NE(scene_made("dismissed-b", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(scene_list_opening()));
  ASSERT_TRUE(wait_idle());
  SceneListDialog* d = &main_window()->scene_list;
  menu_dismissed_rounds(&d->window, d->scene_list, 1, d->popup_menu);
  EXPECT_TRUE(scene_removed("dismissed-a"));
  EXPECT_TRUE(scene_removed("dismissed-b"));
}

}  // namespace
