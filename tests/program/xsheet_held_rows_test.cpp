// How the x-sheet window's table shows the timing of a column, in the program as it is assembled
// and with its own theme: the rows a drawing is held over look otherwise than the empty rows a
// blank leaves, so that an animator reads a hold as a hold and a gap as a gap.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

namespace {

class XsheetHeldRowsProgram : public XsheetTableDriving {
 protected:
  // The pixels of a cell of the active table as the window shows them.
  std::vector<uint32_t> cell_pixels(XsheetWindow* w, int column, uint32_t frame) {
    XsheetTable* t = w->active_table;
    TableColumn* c = column_at(t, column);
    int32_t a = xsheet_table_window_x(t, c->x_start), b = xsheet_table_window_x(t, c->x_end);
    if (a > b) std::swap(a, b);
    const int32_t y = xsheet_table_row_y(t, frame);
    return region_pixels(xid(&w->window), Rect{a, y, b, y + t->row_height});
  }

};

// A001 is held over A1 to A3, "Blank" leaves A4 to A6 empty, a002 follows at A7; with the
// program's own theme and with a plain one (every look at complexity "poor").
// Fault: every row but the run's first was filled alike, so A2 and A3, held, looked exactly as
// the empty A5 and A6 inside the blank.
TEST_F(XsheetHeldRowsProgram, HeldRowsLookOtherwiseThanTheEmptyRowsOfABlank) {
  struct Case {
    const char* what;
    int complexity;  // -1: the theme's own
  };
  for (const Case& theme : {Case{"the program's theme", -1}, Case{"a plain theme", 0}}) {
    SCOPED_TRACE(theme.what);
    if (theme.complexity >= 0) case_complexity(uint32_t(theme.complexity));
    XsheetWindow* w = nullptr;
    const char* scene = theme.complexity < 0 ? "held" : "held plain";
    std::vector<Step> steps = opened_at_a1(scene, &w, {"a001", "a002"});
    steps.push_back(step_typed(&w, "3"));
    steps.push_back(step_is(&w, 3));
    for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
    for (const Step& s : typed_entry(&w, "a001", 3)) steps.push_back(s);
    steps.push_back({[&] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[&] { return !(w->active_table->flags & kTableEditorOpen); }, 5});
    steps.push_back({[&] {
      click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsBlank));
      return true;
    }, 5});
    steps.push_back({[&] { return column_texts(w, 0).size() == 6; }, 10});
    for (const Step& s : cursor_to(&w, 0, 6)) steps.push_back(s);
    for (const Step& s : typed_entry(&w, "a002", 9)) steps.push_back(s);
    steps.push_back({[&] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[&] { return !(w->active_table->flags & kTableEditorOpen); }, 5});
    for (const Step& s : cursor_to(&w, 0, 10)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps, 4000));
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(column_texts(w, 0),
              (std::vector<std::string>{"a001", "a001", "a001", "", "", "", "a002", "a002", "a002"}));
    const std::vector<uint32_t> held_a2 = cell_pixels(w, 0, 1), held_a3 = cell_pixels(w, 0, 2);
    const std::vector<uint32_t> empty_a4 = cell_pixels(w, 0, 3), empty_a5 = cell_pixels(w, 0, 4),
                                empty_a6 = cell_pixels(w, 0, 5);
    ASSERT_FALSE(held_a2.empty());
    EXPECT_EQ(held_a2, held_a3) << "the rows of one hold look alike";
    EXPECT_EQ(empty_a4, empty_a5) << "the rows of one blank look alike";
    EXPECT_EQ(empty_a5, empty_a6);
    EXPECT_NE(held_a2, empty_a5) << "a held row looks as an empty one";
    // A held row of the later run looks as those of the first.
    EXPECT_EQ(cell_pixels(w, 0, 7), held_a2);
    // The window keeps its Step for the next one: it goes back to 1.
    ASSERT_TRUE(run_steps({step_typed(&w, "1"), step_is(&w, 1)}));
    ASSERT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
