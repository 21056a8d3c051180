// "Enabled levels only" in the x-sheet window of the program as it is assembled: the columns of
// disabled levels take no room, and the cursor never rests on one, so what is typed goes into a
// level the animator sees.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

namespace {

class XsheetEnabledLevelsProgram : public XsheetTableDriving {
 protected:
  // A click on the enable box of a column's head.
  Step enable_box_clicked(XsheetWindow** w, int column) {
    return acted([this, w, column] {
      XsheetTable* t = (*w)->active_table;
      TableColumn* c = column_at(t, column);
      const int x = xsheet_table_window_x(t, c->x_start + (t->sizer_width + t->column_width) / 2);
      const int y = xsheet_table_inner(t).y1 + t->header_height / 2;
      xtest_move_to(observer_, xid(&(*w)->window), x, y);
      button(true);
      button(false);
    });
  }

  Step enabled_only_clicked(XsheetWindow** w) {
    return acted([this, w] { click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsEnabledOnly)); });
  }
};

struct HiddenCursorCase {
  const char* what;
  bool hide_first;  // "Enabled levels only" switched on before B is disabled, else after
};

// The cursor and a block on B when B is hidden (disabled while "Enabled levels only" is on, or
// the check box switched on over a disabled B): the cursor goes on to C, the next column shown,
// and the block is dropped; "+" and a001 typed then leave B as it was, and a001 goes into C.
// Fault: the cursor and the block stayed on B's column of no width: nothing showed them, and "+"
// lengthened b001 and the name typed went in beside it, in the hidden level, where the animator
// could not see it.
TEST_F(XsheetEnabledLevelsProgram, TheCursorLeavesALevelThatIsHidden) {
  const HiddenCursorCase cases[] = {
      {"B disabled while disabled levels are hidden", true},
      {"disabled levels hidden while B is disabled", false},
  };
  for (const HiddenCursorCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = editor_items_made(&w, {"a001", "b001"});
    const std::vector<std::vector<Step>> parts = {cursor_to(&w, 1, 0), typed_entry(&w, "b001", 1),
                                                  cursor_to(&w, 1, 0)};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    // B1 made a block with Shift+click, which an entry would fill.
    steps.push_back(acted([&] { click_cell(w, 1, 0, true); }));
    steps.push_back(settled([&] { return w->active_table->selection_column == column_at(w->active_table, 1); }));
    if (c.hide_first) steps.push_back(enabled_only_clicked(&w));
    steps.push_back(enable_box_clicked(&w, 1));
    if (!c.hide_first) steps.push_back(enabled_only_clicked(&w));
    steps.push_back(settled([&] {
      TableColumn* b = column_at(w->active_table, 1);
      return b && b->x_end == b->x_start;
    }));
    ASSERT_TRUE(run_steps(steps, 4000));
    ASSERT_TRUE(wait_idle());
    XsheetTable* t = w->active_table;
    EXPECT_EQ(t->cursor_column, column_at(t, 2)) << "the cursor is on C";
    EXPECT_EQ(t->cursor_row, 0u);
    EXPECT_EQ(t->selection_column, nullptr) << "no block";
    // "+" lengthens the block's runs, or the cursor's run when there is no block.
    ASSERT_TRUE(run_steps({acted([this] { key(XK_KP_Add); })}));
    EXPECT_EQ(column_texts(w, 1), (std::vector<std::string>{"b001"})) << "B after +";
    ASSERT_TRUE(run_steps(typed_entry(&w, "a001", 1)));
    EXPECT_EQ(column_texts(w, 1), (std::vector<std::string>{"b001"})) << "B";
    EXPECT_EQ(column_texts(w, 2), (std::vector<std::string>{"a001"})) << "C";
    steps = {acted([this] { key(XK_Escape); }), enabled_only_clicked(&w)};
    for (const Step& s : closing_unsaved(&w)) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps));
  }
}

}  // namespace
