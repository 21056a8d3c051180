// The pen-shape menu's footprint icons and the "Whole" choice's greyed "Pen transition": the
// sizes and icons as functions, then both pop-ups opened with XTest in a picture window.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "windows/picture/panel_menu_looks.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/side_panel.h"

namespace {

TEST(PanelMenuLooks, EntriesGrowForTheirIcons) {
  int32_t height = 0, icon = 0;
  // Text height 10 gives 10 * 3 / 2 = 15 for both the entry and its icon. Height 2 would give only
  // 3, so the lower limit of 7 applies.
  pen_shape_item_size(10, &height, &icon);
  EXPECT_EQ(height, 15) << "one and a half times the text";
  EXPECT_EQ(icon, 15);
  pen_shape_item_size(2, &height, &icon);
  EXPECT_EQ(height, 7) << "at least 7";
  EXPECT_EQ(icon, 7);
}

TEST(PanelMenuLooks, AShapesIconIsItsFootprintBlackOnWhite) {
  constexpr int32_t W = 16, H = 15;
  for (const int32_t shape : {0, 1, 3, 12}) {
    // The buffer starts as zeros, so a pixel the drawing skips keeps alpha 0 and fails the opacity
    // check below.
    std::vector<uint32_t> icon(W * H, 0);
    pen_shape_icon(icon.data(), W, H, shape);
    const uint32_t centre = icon[size_t(H / 2) * W + W / 2], corner = icon[0];
    EXPECT_EQ(corner, 0xFFFFFFFFu) << "shape " << shape << ": white outside the pen";
    // The lowest byte is enough to judge darkness, because the loop below requires the three
    // colour bytes to be equal.
    EXPECT_LT(centre & 0xFF, 0x80u) << "shape " << shape << ": dark in the pen's middle";
    for (uint32_t p : icon) {
      EXPECT_EQ(p >> 24, 0xFFu);
      EXPECT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF)) << "grey";
    }
  }
}

TEST(PanelMenuLooks, PenTransitionNeedsTwoItemsInTheStrip) {
  // The two arguments are a range with its end left out: 0 to 0 is empty, 3 to 4 holds one item, 3
  // to 5 holds two. Only the last leaves nothing greyed.
  EXPECT_EQ(fill_extent_disabled(0, 0), 2u);
  EXPECT_EQ(fill_extent_disabled(3, 4), 2u);
  EXPECT_EQ(fill_extent_disabled(3, 5), 0u);
}

class PanelMenuLooksTest : public PictureWindowTest {};

// The pen-shape menu opens with taller entries holding the icons; a chosen entry sets the shape.
// The outline tool's "Whole" opens with "Pen transition" greyed out for a strip of one item.
TEST_F(PanelMenuLooksTest, ThePopupsShowIconsAndGreyedEntries) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  ASSERT_EQ(p.pen_shape.gadget.face_drawer, &w->menu_looks.pen_shape.drawer) << "the fixture's theme is fancy";
  tool_page_switch(w, kToolDraw, 0);
  // The steps run later, inside run_steps, and fill these by reference; they are compared after it
  // returns.
  int32_t row_height = 0, icon_height = 0;
  std::vector<Step> steps{{[this] {
                             xtest_focus(observer_, xid());
                             return (level_->window.flags & WINDOW_ACTIVE) != 0;
                           }, 10}};
  steps.push_back(until([&] { return shown(p.pen_shape.gadget.gadget); }));
  for (const Step& s : popup_choose(xid(), p.pen_shape.gadget, 3)) steps.push_back(s);
  // The menu position is not the shape number: kPenShapeOrder maps entry 3 to the shape the state
  // stores.
  steps.push_back(until([&] { return w->state.pen_shape == kPenShapeOrder[3]; }, 5));
  // The sizes are read before the switch to the outline page, while the pen-shape menu has just
  // been used.
  steps.push_back(act([&] {
    row_height = p.pen_shape.gadget.popup_row_height;
    icon_height = w->menu_looks.pen_shape.icon_height;
    EXPECT_GT(w->menu_looks.pen_shape.icon_width, 3);
    tool_page_switch(w, kToolOutline, 0);
  }, 10));
  steps.push_back(until([&] { return shown(p.whole.gadget.gadget); }));
  // The button goes down here and is released only after the checks, so the pop-up stays open
  // while it is examined.
  steps.push_back(act([&] {
    int x, y;
    hit_centre(p.whole.gadget.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
  }, 5));
  // Held and moved off the button, the choice opens its pop-up.
  steps.push_back(act([&] {
    const Rect& r = p.whole.gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, r.y2 + 6);
  }, 5));
  // The greyed entries are read only once the pop-up reports itself open.
  steps.push_back(until([&] { return (p.whole.gadget.button_flags & BUTTON_POPUP_OPEN) != 0; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(p.whole.gadget.disabled_entries, 2u) << "one item: no pen transition";
    EXPECT_GT(screenshot(xid(), "panel_menu_whole"), 0);
    int x, y;
    // Entry 1 is the greyed one, matching the value 2 (1 << 1) checked above.
    popup_entry_centre(p.whole.gadget, 1, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
  }, 5));
  // Letting go over an entry is what would choose it, so the pointer is moved there in an earlier
  // step.
  steps.push_back(act([&] { button(false); }, 10));
  steps.push_back(act([&] { EXPECT_NE(p.whole.value.choice, 2u) << "the greyed entry cannot be chosen"; }, 1));
  ASSERT_TRUE(run_steps(steps));
  // Both heights start at 0, so this also fails if they were never recorded.
  EXPECT_GT(row_height, icon_height) << "the entries took the icons' height";
  EXPECT_GE(icon_height, 7);
}

}  // namespace
