// Timing a run in the x-sheet window of the program as it is assembled: the boundary between
// two runs of a level pressed with the real pointer and dragged over the rows while the button
// is held, in the Overwrite mode the window opens with; the drag is one step that Undo takes
// back, and it leaves the other levels and the steps made before it alone.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

namespace {

class XsheetRunTimingProgram : public XsheetTableDriving {
 protected:
  // The steps that fill the x-sheet window of a new scene (opened with the main window's
  // "Editor..."): a001, a002 and a003 typed into A1 to A3, b001 and b002 into B1 and B2.
  std::vector<Step> filled(XsheetWindow** w) {
    std::vector<Step> steps = activate(&(*w)->window);
    steps.push_back({[w] {
      items_made(*w, {"a001", "a002", "a003", "b001", "b002"});
      return true;
    }, 5});
    const std::vector<std::vector<Step>> parts = {
        cursor_to(w, 0, 0), typed_entry(w, "a001", 1), typed_entry(w, "a002", 2), typed_entry(w, "a003", 3),
        cursor_to(w, 1, 0), typed_entry(w, "b001", 1), typed_entry(w, "b002", 2)};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
  }

  // A press on the top edge of the row of a frame of A (the boundary of the run that starts
  // there), the pointer then on the middle of each row of the frames while the button is held,
  // the release on the last one.
  std::vector<Step> boundary_dragging(XsheetWindow** w, uint32_t boundary, std::vector<uint32_t> frames) {
    return button_held_through(frames.size() + 1, [this, w, boundary, frames](size_t i) {
      XsheetTable* t = (*w)->active_table;
      int x, y;
      cell_point(t, 0, i == 0 ? boundary : frames[i - 1], &x, &y);
      if (i == 0) y = xsheet_table_row_y(t, boundary) + 1;
      xtest_move_to(observer_, xid(&(*w)->window), x, y);
    });
  }
};

struct DragCase {
  const char* what;
  std::vector<uint32_t> frames;  // the rows the pointer goes over after the press
  std::vector<std::string> a;    // what A holds after the drag
};

// Fault: the first move of a drag (the pointer still on the boundary's row) made no step, and
// the next move took back the newest step there was instead, so that B lost the b002 typed
// before; and a run of one frame grown by the drag was shortened again at once, so that the
// drag changed nothing in A.
TEST_F(XsheetRunTimingProgram, ADraggedBoundaryTimesTheRunAsOneStepAndKeepsTheWorkBefore) {
  const DragCase cases[] = {
      {"a001 dragged down two rows", {1, 2, 3}, {"a001", "a001", "a001", "a002", "a003"}},
      {"dragged down, back to the start and down again", {2, 1, 2}, {"a001", "a001", "a002", "a003"}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = filled(&w);
    for (const Step& s : boundary_dragging(&w, 1, c.frames)) steps.push_back(s);
    steps.push_back(settled([&] { return column_texts(w, 0) == c.a; }));
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_TRUE(wait_idle());
    if (!w) continue;
    EXPECT_EQ(column_texts(w, 0), c.a);
    EXPECT_EQ(column_texts(w, 1), (std::vector<std::string>{"b001", "b002"}));
    // Undo takes back the drag alone.
    EXPECT_TRUE(run_steps({{[&] {
                             click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsUndo));
                             return true;
                           }, 5},
                           settled([&] { return column_texts(w, 0).size() == 3; })}));
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003"}));
    EXPECT_EQ(column_texts(w, 1), (std::vector<std::string>{"b001", "b002"}));
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
