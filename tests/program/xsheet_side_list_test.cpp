// The x-sheet window's side list in the program as it is assembled, beside a Record panel that
// captures into the scene: the tabs show which page is chosen, and the Actions page lists the
// pictures captured while it is shown at once; Control and Shift clicks span a range of items.
#include "tests/program/record_driving.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/list_view.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/side_list_items.h"

namespace {

class XsheetSideListProgram : public RecordDriving {
 protected:
  ButtonGadget* tab(uint32_t code) { return &xsheet_gadget_entry(w_, code)->button; }
  // The rows the side list shows, by their names.
  std::vector<std::string> side_rows() {
    std::vector<std::string> names;
    XsheetGadget* g = xsheet_gadget_entry(w_, kXsSideList);
    const uint32_t n = list_row_count(&g->list);
    for (uint32_t i = 0; i < n; ++i) {
      const NameNode* e = side_list_entry(w_, i);
      names.push_back(e && e->name ? e->name : "");
    }
    return names;
  }
  bool side_lists(const std::string& name) {
    for (const std::string& row : side_rows())
      if (row == name) return true;
    return false;
  }
  // The pixels of a tab with the pointer away from the tabs (a hovered tab looks lit).
  std::vector<uint32_t> tab_face(uint32_t code) {
    const Rect& r = tab(code)->gadget.box.rect;
    return region_pixels(xid(&w_->window), r);
  }
  int strip_count() const {
    int n = 0;
    for (const NameNode* e = l_->strip_head; e; e = e->next) ++n;
    return n;
  }
  Step pointer_away() {
    return {[this] {
              const Rect& r = xsheet_gadget_entry(w_, kXsSideList)->list.view;
              xtest_move_to(observer_, xid(&w_->window), (r.x1 + r.x2) / 2, r.y2 - 2);
              return true;
            }, 5};
  }
  Step tab_click(uint32_t code) {
    return {[this, code] {
              click_gadget_of(&w_->window, tab(code)->gadget);
              return true;
            }, 5};
  }

  XsheetWindow* w_ = nullptr;
  LevelWindow* l_ = nullptr;
  PictureWindow* p_ = nullptr;
};

// Each tab chosen in turn is drawn chosen and the others not; a tab drawn chosen looks otherwise
// than when it is not.
TEST_F(XsheetSideListProgram, TheChosenTabIsDrawnChosen) {
  ASSERT_NE(scene_made("tabs", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(xsheet_opening("tabs", 0, &w_)));
  ASSERT_TRUE(wait_idle());
  const uint32_t codes[] = {kXsTabActions, kXsTabItems, kXsTabEffects};
  // The faces of the three tabs, each while chosen and while not.
  std::vector<uint32_t> chosen[3], plain[3];
  ASSERT_TRUE(run_steps({pointer_away()}));
  EXPECT_TRUE(tab(kXsTabItems)->button_flags & BUTTON_ON) << "a new window starts on Items";
  for (uint32_t pick : {kXsTabActions, kXsTabEffects, kXsTabItems}) {
    ASSERT_TRUE(run_steps({tab_click(pick), pointer_away()}));
    ASSERT_TRUE(wait_idle());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ((tab(codes[i])->button_flags & BUTTON_ON) != 0, codes[i] == pick) << codes[i] << " after " << pick;
      (codes[i] == pick ? chosen[i] : plain[i]) = tab_face(codes[i]);
    }
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(chosen[i].empty());
    EXPECT_TRUE(chosen[i] != plain[i]) << "tab " << codes[i] << " looks the same chosen and not";
  }
  EXPECT_TRUE(run_steps(closing(&w_)));
}

// Captures into the level while the side list shows either items page: each new picture is
// listed and drawn in its row as soon as it is filed, with no tab switched.
// Fault: the list kept the count of rows it had, so a picture added to the folder it showed came
// only with a tab switch.
TEST_F(XsheetSideListProgram, TheItemsPagesListNewCapturesAtOnce) {
  for (const uint32_t page : {kXsTabActions, kXsTabItems}) {
    SCOPED_TRACE(page == kXsTabActions ? "Actions" : "Items");
    std::vector<Step> steps = record_opening(page == kXsTabActions ? "sideactions" : "sideitems", &w_, &l_, &p_);
    steps.push_back(tab_click(page));
    steps.push_back({[&, page] { return ((w_->state & kXsheetWindowActionsTab) != 0) == (page == kXsTabActions); }, 5});
    for (const Step& s : first_capture(&l_, &p_)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps, 40000));
    // The first capture fills the current item; each "Next" captures into a new one.
    for (int capture = 0; capture < 3; ++capture) {
      if (capture > 0) {
        const int before = strip_count();
        ASSERT_TRUE(run_steps({{[&] {
                                 click_gadget_of(&l_->window, p_->record.next.gadget);
                                 return true;
                               }, 5},
                               {[&] { return strip_count() == before + 1; }, 5}}, 40000));
      }
      ASSERT_TRUE(wait_idle());
      EXPECT_EQ(side_rows().size(), size_t(strip_count())) << "capture " << capture;
      for (const NameNode* e = l_->strip_head; e; e = e->next) {
        const std::string name = e->name ? e->name : "";
        EXPECT_TRUE(side_lists(name)) << "capture " << capture << ": \"" << name << "\" not listed";
      }
      // The last row shows its name: its pixels are not all the list's background.
      const ListGadget& list = xsheet_gadget_entry(w_, kXsSideList)->list;
      const int32_t top = list.view.y1 + (strip_count() - 1) * list.row_height -
                          (int32_t(list.top_row) * list.row_height + list.top_offset);
      const std::vector<uint32_t> row = region_pixels(xid(&w_->window), Rect{list.view.x1, top, list.view.x2, top + list.row_height});
      ASSERT_FALSE(row.empty());
      EXPECT_NE(std::count(row.begin(), row.end(), row.front()), std::ptrdiff_t(row.size()))
          << "capture " << capture << ": the last row is blank";
    }
    EXPECT_EQ((w_->state & kXsheetWindowActionsTab) != 0, page == kXsTabActions) << "the page stayed";
    EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  }
}

// An Items page with more items than the list shows: its scroll bar brings the lowest row into
// view, and a click there makes it the chosen row.
// Fault: the side list went into the window without its scroll bars, so the rows below its view
// could not be reached with the pointer.
TEST_F(XsheetSideListProgram, TheItemsPageScrollsToItsLastRow) {
  ASSERT_NE(scene_made("sidemany", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(xsheet_opening("sidemany", 0, &w_)));
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("item" + std::to_string(100 + i));
  std::vector<const char*> texts;
  for (const std::string& n : names) texts.push_back(n.c_str());
  ListGadget& list = xsheet_gadget_entry(w_, kXsSideList)->list;
  // The items are made while the program runs, and the scene tells its root's contents changed.
  ASSERT_TRUE(run_steps({{[&] {
                           items_made(w_, texts);
                           scene_notify_contents(w_->xsheet->scene, 0);
                           return true;
                         }},
                         {[&] { return list_row_count(&list) >= names.size(); }, 10}}));
  ASSERT_TRUE(wait_idle());
  const int32_t last = int32_t(list_row_count(&list)) - 1;
  ASSERT_GT((last + 1) * list.row_height, list.view.y2 - list.view.y1) << "the list shows every row whole";
  const std::vector<Step> steps = {
      {[&, passes = 0]() mutable { return list_row_click_by_arrows(&w_->window, list, last, &passes); }, 5},
      settled([&] { return w_->side_row == uint32_t(last); }),
  };
  EXPECT_TRUE(run_steps(steps)) << "the list's scroll bar does not bring its last row into view";
  EXPECT_EQ(w_->side_row, uint32_t(last));
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
}

// Items chosen for a save or a copy: a click on an item, Control and a click and Shift and a
// click span the range from the item clicked last.
TEST_F(XsheetSideListProgram, ControlAndShiftClicksSpanARangeOfItems) {
  ASSERT_NE(scene_made("sidepick", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(xsheet_opening("sidepick", 0, &w_)));
  ListGadget& list = xsheet_gadget_entry(w_, kXsSideList)->list;
  ASSERT_TRUE(run_steps({{[&] {
                           items_made(w_, {"p1", "p2", "p3", "p4", "p5"});
                           scene_notify_contents(w_->xsheet->scene, 0);
                           return true;
                         }},
                         {[&] { return list_row_count(&list) == 5; }, 10}}));
  const struct {
    uint32_t row;
    KeySym modifier;
    uint32_t first, end;  // the range's rows, the end after the last
  } clicks[] = {
      {0, 0, 0, 0},
      {2, XK_Control_L, 0, 3},
      {4, XK_Shift_L, 2, 5},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(run_steps({{[&] {
                             list_row_press(&w_->window, list, c.row, c.modifier);
                             return true;
                           }},
                           handled()}));
    EXPECT_EQ(w_->side_row, c.row);
    EXPECT_EQ(w_->range_end > w_->range_first ? w_->range_first : 0, c.first);
    EXPECT_EQ(w_->range_end > w_->range_first ? w_->range_end : 0, c.end);
  }
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
}

}  // namespace
