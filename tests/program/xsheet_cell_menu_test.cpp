// The cell menu of the x-sheet window's table in the program as it is assembled, opened with
// the right button held on a cell and an entry chosen by letting go on it: a cell that shows an
// item made with "New item" (an item of no kind until it is drawn) offers the item's entries,
// and they select what they name; "Delete frame" deletes the frame it was opened on.
#include "tests/program/xsheet_table_driving.h"

#include <functional>
#include <string>
#include <vector>

#include "gui/button.h"

namespace {

class XsheetCellMenuProgram : public XsheetTableDriving {
 protected:
  // The right button pressed on a cell of A and held until the cell menu is open, the pointer
  // moved onto the entry, the button let go there.
  std::vector<Step> menu_choosing(XsheetWindow** w, uint32_t frame, int entry) {
    auto popup = [w] { return reinterpret_cast<ButtonGadget*>((*w)->window.popup_menu); };
    return {{[this, w, frame] {
               pointer_to_cell(*w, 0, frame);
               button(true, 3);
               return true;
             }, 5},
            {[w, popup] {
              return ((*w)->active_table->flags & kTableMenuOpen) && popup() &&
                     (popup()->button_flags & BUTTON_POPUP_OPEN);
            }, 10},
            {[this, w, popup, entry] {
              int x, y;
              popup_entry_centre(*popup(), entry, &x, &y);
              xtest_move_to(observer_, xid(&(*w)->window), x, y);
              return true;
            }, 5},
            {[this] {
              button(false, 3);
              return true;
            }, 5}};
  }
};

struct MenuCase {
  const char* what;
  int entry;      // the entry chosen in the menu of A2
  uint32_t last;  // the last frame of the block it selects from A1
};

// Fault: the menu offered the item entries only for cells of items with a kind, so a cell of
// an item not yet drawn had no "Select same prefixes", "Select all" or "Reveal this item".
TEST_F(XsheetCellMenuProgram, ACellOfAnItemNotYetDrawnOffersTheItemEntries) {
  const MenuCase cases[] = {
      {"Select same prefixes", 7, 2},
      {"Select all", 8, 3},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    ASSERT_TRUE(run_steps(editor_opening(&w)));
    std::vector<Step> steps = activate(&w->window);
    const std::vector<std::vector<Step>> parts = {
        items_new(&w, {"a001", "a002", "a003", "b001"}),
        cursor_to(&w, 0, 0),
        typed_entry(&w, "a001", 1),
        typed_entry(&w, "a002", 2),
        typed_entry(&w, "a003", 3),
        typed_entry(&w, "b001", 4),
        menu_choosing(&w, 1, c.entry)};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    steps.push_back(settled([&] { return w->active_table->selection_column == w->active_table->columns; }));
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_TRUE(wait_idle());
    if (!w) continue;
    const XsheetTable* t = w->active_table;
    EXPECT_EQ(t->selection_column, t->columns) << "the block lies in A";
    EXPECT_EQ(t->selection_first, 0u);
    EXPECT_EQ(t->selection_last, c.last);
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

// Fault: "Delete frame" of the cell menu, and the Delete button, deleted the frame above the
// cursor (the frame the Backspace-like delete key takes), so the menu of A3 took A2 away.
TEST_F(XsheetCellMenuProgram, DeleteFrameDeletesTheCursorFrame) {
  struct DeleteCase {
    const char* what;
    const char* scene;
    std::function<std::vector<Step>(XsheetWindow**)> deleting;
  };
  const DeleteCase cases[] = {
      {"the cell menu of A3", "delete from the menu", [this](XsheetWindow** w) { return menu_choosing(w, 2, 5); }},
      {"the Delete button with the cursor on A3", "delete with the button",
       [this](XsheetWindow** w) {
         std::vector<Step> steps = {{[this, w] {
                                       click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsTabItems));
                                       return true;
                                     }, 5},
                                    {[w] { return !((*w)->state & kXsheetWindowActionsTab); }, 10}};
         for (const Step& s : cursor_to(w, 0, 2)) steps.push_back(s);
         steps.push_back({[this, w] {
                            click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsDelete));
                            return true;
                          }, 5});
         return steps;
       }},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = entered(c.scene, &w, {"a001", "a002", "a003", "a004"});
    for (const Step& s : c.deleting(&w)) steps.push_back(s);
    steps.push_back(settled([&] { return w && column_texts(w, 0).size() == 3; }));
    EXPECT_TRUE(run_steps(steps, 4000));
    EXPECT_TRUE(wait_idle());
    if (!w) continue;
    EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a004"}));
    EXPECT_EQ(w->active_table->cursor_row, 2u) << "the cursor stays on the frame that followed";
    EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  }
}

}  // namespace
