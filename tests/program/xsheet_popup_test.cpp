// The x-sheet window's Print menu opened with the right button and let go outside the window:
// the gadgets the menu lay over (Help, Close) are drawn again as they were when it closes.
#include "tests/support/program_widgets.h"

#include "gui/button.h"
#include "gui/rect_ops.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetPopupProgram : public ProgramWidgetFixture {};

TEST_F(XsheetPopupProgram, MenuLetGoOutsideTheWindowLeavesTheGadgetsItCoveredDrawn) {
  XsheetWindow* x = nullptr;
  std::vector<Step> steps = editor_opening(&x);
  ASSERT_TRUE(run_steps(steps));
  steps = activate(&x->window);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  GadgetRecord* print = xsheet_window_gadget(x, kXsPrint);
  ASSERT_NE(print, nullptr);
  // The button's own flags tell the later steps when its menu has opened and closed.
  auto* menu = static_cast<ButtonGadget*>(print->owner);
  const uint32_t covered_codes[] = {kXsHelp, kXsClose};
  std::vector<std::vector<uint32_t>> before;
  // Taken before the press, as the reference for the final comparison; the entries follow the
  // order of covered_codes, which the last loop relies on.
  for (uint32_t code : covered_codes) before.push_back(region_pixels(xid(&x->window), xsheet_window_gadget(x, code)->box.rect));
  steps.clear();
  steps.push_back({[&] {
    int px, py;
    hit_centre(*print, &px, &py);
    xtest_move_to(observer_, xid(&x->window), px, py);
    // Button 3 goes down here and stays held through the next steps until button(false, 3) lets it
    // go.
    button(true, 3);
    return true;
  }});
  steps.push_back({[&] { return (menu->button_flags & BUTTON_POPUP_OPEN) != 0; }, 10});
  steps.push_back({[&] {
    EXPECT_TRUE(x->window.flags & WINDOW_OVERLAY);
    const Rect& over = x->window.overlay_rect;
    // Without a real overlap with both gadgets, the pixel comparison at the end would pass without
    // testing any redrawing.
    for (uint32_t code : covered_codes) {
      Rect r = xsheet_window_gadget(x, code)->box.rect;
      EXPECT_EQ(rect_intersect(&over, &r), STATUS_OK) << "the menu lies over gadget " << code;
    }
    // Halfway across and 40 pixels below the bottom edge: a window 600 high gives y = 640, so the
    // release falls outside it.
    xtest_move_to(observer_, xid(&x->window), x->window.width / 2, x->window.height + 40);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false, 3);
    return true;
  }, 5});
  steps.push_back({[&] { return !(menu->button_flags & BUTTON_POPUP_OPEN); }, 10});
  ASSERT_TRUE(run_steps(steps));
  // Drawing has to settle before the pixels are read, since the cleared flag alone says nothing
  // about the redraw.
  ASSERT_TRUE(wait_idle());
  for (size_t i = 0; i < before.size(); ++i) {
    const Rect r = xsheet_window_gadget(x, covered_codes[i])->box.rect;
    EXPECT_EQ(region_pixels(xid(&x->window), r), before[i])
        << "gadget " << covered_codes[i] << " is not drawn as it was before the menu opened";
  }
}

}  // namespace
