// Moving a level in the x-sheet window of the program as it is assembled: Shift and the left
// button held on a sizer of a level's head swap the level with its neighbour, and while the
// button stays down the level follows the pointer past every column it crosses.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class XsheetLevelMoveProgram : public XsheetTableDriving {};

struct MoveCase {
  const char* what;
  int column;                        // the column whose head is pressed
  bool right;                        // on its right sizer, else its left one
  std::vector<int> over;             // the columns the pointer then goes to
  int nudge;                         // without them, the pixels it goes right from the press
  std::vector<std::string> columns;  // the first cell of A to D afterwards
};

// Fault: the swap made the columns anew and dropped the hover part, which the level move
// follows only while it is a sizer; so the level went one column and no further. Following the
// pointer, a level swapped by its sizer went straight back at the next move of the pointer, as
// the pointer still lay over the far end of the column it had passed.
TEST_F(XsheetLevelMoveProgram, ALevelDraggedByItsSizerFollowsThePointerPastTheColumnsItCrosses) {
  const MoveCase cases[] = {
      {"A dragged right over B and C", 0, true, {1, 2}, 0, {"b001", "", "a001", ""}},
      {"C dragged left over B and A", 2, false, {1, 0}, 0, {"", "a001", "b001", ""}},
      {"A swapped right, the pointer nudged left", 0, true, {}, -2, {"b001", "a001", "", ""}},
      {"B swapped left, the pointer nudged right", 1, false, {}, 2, {"b001", "a001", "", ""}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    closed_window_layout_forget();
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = editor_items_made(&w, {"a001", "b001"});
    const std::vector<std::vector<Step>> parts = {
        cursor_to(&w, 0, 0), typed_entry(&w, "a001", 1), cursor_to(&w, 1, 0), typed_entry(&w, "b001", 1),
        cursor_to(&w, 1, 2), sizer_dragging(&w, c.column, c.right, c.over, c.nudge)};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    steps.push_back(settled([&] { return first_cells(w, 4) == c.columns; }));
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_TRUE(wait_idle());
    if (!w) continue;
    EXPECT_EQ(first_cells(w, 4), c.columns);
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
