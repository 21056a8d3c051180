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

class XsheetLevelMoveProgram : public XsheetTableDriving {
 protected:
  // The window point on a sizer of a column's head: the right one, or the left one.
  static void sizer_point(XsheetTable* t, int column, bool right, int* x, int* y) {
    TableColumn* c = column_at(t, column);
    const int32_t edge = right ? c->x_end - t->sizer_width / 2 - 1 : c->x_start + t->sizer_width / 2;
    *x = xsheet_table_window_x(t, edge);
    *y = xsheet_table_inner(t).y1 + t->header_height / 2;
  }

  // Shift held, a press on the sizer of a column's head, the pointer moved along the head band
  // to the middle of each column given (as the columns stood at the press), or else nudged by a
  // few pixels, while the button is held, the release there, Shift let go.
  std::vector<Step> level_dragging(XsheetWindow** w, int column, bool right, std::vector<int> over, int nudge) {
    auto points = std::make_shared<std::vector<std::pair<int, int>>>();
    const size_t moves = over.empty() ? 1 : over.size();
    std::vector<Step> steps = {{[this, w, column, right, over, nudge, points] {
      XsheetTable* t = (*w)->active_table;
      int x, y;
      sizer_point(t, column, right, &x, &y);
      points->push_back({x, y});
      for (int to : over) {
        TableColumn* c = column_at(t, to);
        points->push_back({(xsheet_table_window_x(t, c->x_start) + xsheet_table_window_x(t, c->x_end)) / 2, y});
      }
      if (over.empty()) points->push_back({x + nudge, y});
      XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), True, CurrentTime);
      return true;
    }, 5}};
    for (const Step& s : button_held_through(moves + 1, [this, w, points](size_t i) {
           xtest_move_to(observer_, xid(&(*w)->window), (*points)[i].first, (*points)[i].second);
         }))
      steps.push_back(s);
    steps.push_back({[this] {
      XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), False, CurrentTime);
      XFlush(observer_);
      return true;
    }, 5});
    return steps;
  }

  // What the first columns hold, one text per column: its first cell, "" for an empty column.
  static std::vector<std::string> first_cells(XsheetWindow* w, int columns) {
    std::vector<std::string> out;
    for (int i = 0; i < columns; ++i) {
      const std::vector<std::string> texts = column_texts(w, i);
      out.push_back(texts.empty() ? "" : texts[0]);
    }
    return out;
  }
};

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
        cursor_to(&w, 1, 2), level_dragging(&w, c.column, c.right, c.over, c.nudge)};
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
