// The x-sheet window's layout: the side panel's width is clamped or the panel hidden, a pane too
// narrow for its rulers and scroll bars shows its tables alone, panes share the table area's
// height, and a table scrolled sideways takes along only the tables that showed the same place.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetLayoutTest : public XsheetFixture {
 protected:
  XsheetWindow* window_on(int32_t levels) {
    XsheetRecord* x = new_xsheet(levels);
    if (!x) return nullptr;
    for (int32_t i = 0; i < levels; ++i) expose(level_at(x, i), {{20, item_cell(add_object(("l" + std::to_string(i)).c_str(), 'P'))}});
    return xsheet_window_open(nullptr, x, nullptr, 0);
  }

  // A window on an x-sheet of `levels` levels with a second pane under the first.
  XsheetWindow* two_panes(int32_t levels) {
    XsheetWindow* w = window_on(levels);
    if (!w) return nullptr;
    XsheetPane* first = w->panes;
    EXPECT_EQ(pane_create(&first->next, first, &w->window, w->xsheet, 0, 0), STATUS_OK);
    return first->next ? w : nullptr;
  }

  static void resize(XsheetWindow* w, int32_t width, int32_t height) {
    w->window.width = width;
    w->window.height = height;
    xsheet_window_build(w);
  }
};

TEST_F(XsheetLayoutTest, TheSidePanelIsClampedOrHidden) {
  XsheetWindow* w = window_on(2);
  ASSERT_NE(w, nullptr);
  GadgetRecord* list = xsheet_window_gadget(w, kXsSideList);
  ASSERT_NE(list, nullptr);
  const int32_t t = theme_frame(w->window.style) + 2;
  struct SideCase {
    const char* what;
    int32_t stored;
    bool shown;
    int32_t table_width;  // -1: not checked
  } cases[] = {
      {"an ordinary width", 200, true, 800 - 200},
      {"wider than three quarters: clamped", 790, true, 800 / 4 + 2 * t},
      {"no wider than four frames and 7: hidden", 4 * t + 7, false, 800},
  };
  for (const SideCase& c : cases) {
    SCOPED_TRACE(c.what);
    w->side_width = c.stored;
    resize(w, 800, 600);
    EXPECT_EQ((list->flags & GADGET_ACTIVE) != 0, c.shown);
    EXPECT_EQ(w->table_width, c.table_width);
  }
}

TEST_F(XsheetLayoutTest, ANarrowPaneShowsItsTablesWithoutScrollBars) {
  XsheetWindow* w = window_on(2);
  ASSERT_NE(w, nullptr);
  w->side_width = 0;
  XsheetPane* p = w->panes;
  ASSERT_NE(p, nullptr);
  resize(w, 900, 500);
  EXPECT_TRUE(p->vscroll.gadget.flags & GADGET_ACTIVE);
  EXPECT_TRUE(p->rulers[0].gadget.flags & GADGET_ACTIVE);
  // Narrower than the bar, the split and two tables at their least.
  w->side_width = 1;
  resize(w, 60, 500);
  EXPECT_FALSE(p->vscroll.gadget.flags & GADGET_ACTIVE);
  EXPECT_FALSE(p->hscroll[0].gadget.flags & GADGET_ACTIVE);
  EXPECT_TRUE(p->tables[0].gadget.flags & GADGET_ACTIVE);
  EXPECT_TRUE(p->tables[1].gadget.flags & GADGET_ACTIVE);
}

TEST_F(XsheetLayoutTest, PanesShareTheTableAreaByTheirShares) {
  XsheetWindow* w = two_panes(2);
  ASSERT_NE(w, nullptr);
  XsheetPane* first = w->panes;
  first->share = 1;
  first->next->share = 3;
  resize(w, 800, 600);
  const int32_t area = 600 - w->command_height;
  EXPECT_EQ(first->top, w->command_height);
  EXPECT_EQ(first->bottom - first->top, (area + 3) / 4);
  EXPECT_EQ(first->next->top, first->bottom);
  EXPECT_EQ(first->next->bottom, 600);
  // Only the pane with another after it has its divider.
  EXPECT_TRUE(first->divider.gadget.flags & GADGET_ACTIVE);
  EXPECT_FALSE(first->next->divider.gadget.flags & GADGET_ACTIVE);
}

TEST_F(XsheetLayoutTest, ASidewaysScrollTakesAlongOnlyTheTablesAtTheSamePlace) {
  XsheetWindow* w = two_panes(12);
  ASSERT_NE(w, nullptr);
  XsheetPane* first = w->panes;
  w->side_width = 150;
  resize(w, 900, 600);
  XsheetTable* moved = &first->tables[0];
  XsheetTable* same = &first->next->tables[0];
  XsheetTable* elsewhere = &first->next->tables[1];
  ASSERT_EQ(moved->gadget.box.rect.x1, same->gadget.box.rect.x1);
  moved->scroll_x = same->scroll_x = 0;
  elsewhere->scroll_x = 200;
  const int32_t old = moved->scroll_x;
  moved->scroll_x = 90;
  pane_scroll_follow(moved, old);
  EXPECT_EQ(same->scroll_x, 90);
  EXPECT_EQ(elsewhere->scroll_x, 200);
}

}  // namespace

namespace {

// Neighbouring file buttons of the command area that end in one row are joined and meet; a
// narrow window that breaks them into rows joins only the ones still side by side. "+" and "-"
// of the cell buttons are joined the same way.
TEST_F(XsheetLayoutTest, NeighbouringCommandButtonsInOneRowAreJoined) {
  XsheetWindow* w = window_on(1);
  ASSERT_NE(w, nullptr);
  constexpr uint64_t kLeft = 0x2000, kRight = 0x8000;
  auto check_pair = [&](uint32_t a_code, uint32_t b_code) {
    GadgetRecord* a = xsheet_window_gadget(w, a_code);
    GadgetRecord* b = xsheet_window_gadget(w, b_code);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const bool same_row = a->box.rect.y1 == b->box.rect.y1;
    EXPECT_EQ((a->flags & kRight) != 0, same_row) << a_code;
    EXPECT_EQ((b->flags & kLeft) != 0, same_row) << b_code;
    if (same_row) EXPECT_EQ(a->box.rect.x2, b->box.rect.x1) << a_code << " meets " << b_code;
  };
  for (int32_t width : {1200, 260}) {
    SCOPED_TRACE(width);
    resize(w, width, 700);
    const uint32_t file[] = {kXsPlay, kXsRecord, kXsSave, kXsSaveAs, kXsLoadFrom, kXsStartNew, kXsPrint};
    std::vector<uint32_t> shown;
    for (uint32_t code : file)
      if (xsheet_window_gadget(w, code)) shown.push_back(code);
    ASSERT_GE(shown.size(), 2u);
    for (size_t i = 1; i < shown.size(); ++i) check_pair(shown[i - 1], shown[i]);
    if (width == 1200) EXPECT_TRUE(xsheet_window_gadget(w, shown[0])->flags & kRight) << "one row";
    check_pair(kXsPlus, kXsMinus);
    EXPECT_FALSE(xsheet_window_gadget(w, kXsHelp)->flags & (kLeft | kRight)) << "Help is never joined";
  }
}

}  // namespace
