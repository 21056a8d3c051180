// The Paint variant opened again on the tool it was left with, in the program as it is
// assembled: the side panel built at the opening greys the options of that tool as a choice of
// the tool does.
#include "tests/program/paint_driving.h"

#include <vector>

namespace {

class PaintReopenedToolProgram : public PaintWindowDriving {
 protected:
  static bool greyed(const GadgetRecord& g) { return (g.flags & GADGET_INACTIVE_LOOK) != 0; }
};

// The draw tool chosen, the level window closed with its Close and opened again with the x-sheet
// window's Record: the window opens in Paint on the draw tool with "Line smoothing:" and its menu
// usable, as they are after choosing the tool.
// Fault: the panel was built greyed for no tool and the opening then took the draw tool without
// the tool's greying, so the label and its "None" menu stayed greyed though the menu opened.
TEST_F(PaintReopenedToolProgram, TheDrawToolsLineSmoothingIsUsableAfterReopening) {
  XsheetWindow* w = nullptr;
  PictureWindow* p = nullptr;
  LevelWindow* l = nullptr;
  std::vector<Step> steps = paint_strip_opening("reopened draw", &w, {"a1"});
  steps.push_back({[&] {
    l = w->level_window;
    p = picture_window_of(l);
    return p && p->picture_window_variant == kVariantPaint && p->panel.attached;
  }, 10});
  for (const Step& s : tool_choosing(&p, 5)) steps.push_back(s);  // D
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_FALSE(greyed(p->panel.smoothing.gadget.gadget)) << "the draw tool's smoothing menu is usable once chosen";
  ASSERT_TRUE(run_steps({{[&] {
                            click_gadget_of(&l->window, l->close_button.gadget);
                            return true;
                          }, 5},
                         {[&] { return !(l->window.flags & WINDOW_OPEN); }, 10},
                         {[&] {
                            click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsRecord));
                            return true;
                          }, 5},
                         {[&] {
                            l = w->level_window;
                            p = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
                            return p && p->picture_window_variant == kVariantPaint && p->panel.attached;
                          }, 20}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(p->state.tool_page, kToolDraw) << "the window opens again on the draw tool";
  EXPECT_FALSE(greyed(p->panel.smoothing_label.gadget.gadget)) << "\"Line smoothing:\" is not greyed";
  EXPECT_FALSE(greyed(p->panel.smoothing.gadget.gadget)) << "its menu is not greyed";
  EXPECT_FALSE(greyed(p->panel.pensize.gadget.gadget)) << "the pen size is not greyed";
  // The x-sheet window closed, a question about its scene answered "Close".
  ASSERT_TRUE(run_steps({close_clicked(&w), {[] {
                           return message_of(kTextCloseUnsavedScene) || !xsheet_windows_first();
                         }, 10}}));
  if (message_of(kTextCloseUnsavedScene)) ASSERT_TRUE(run_steps(message_answer(kTextCloseUnsavedScene, 1)));
  EXPECT_TRUE(run_until([] { return xsheet_windows_first() == nullptr; }));
}

}  // namespace
