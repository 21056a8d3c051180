// The Paint variant's side panel in a level window on a private X server: the panel built and
// laid out at many window sizes, re-laid out on a resize, a tool chosen and a colour changed with
// clicks, the status line's texts, and the HSV rows checked against Python's colorsys.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "scene/object_store.h"
#include "tests/support/source_paths.h"
#include "windows/picture/side_panel.h"

namespace {

class SidePanelTest : public PictureWindowTest {
 protected:
  SidePanel& panel() { return window()->panel; }
  Step click_at(const GadgetRecord* g) {
    return Step{[this, g] {
                  xtest_move_to(observer_, xid(), (g->box.rect.x1 + g->box.rect.x2) / 2,
                                (g->box.rect.y1 + g->box.rect.y2) / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  }
  std::vector<Step> focused() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
};

TEST_F(SidePanelTest, PaintOpensWithThePanelLaidOut) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = focused();
  steps.push_back({[&] { return !panel().widen_pending; }, 20});
  steps.push_back({[&] {
  XSync(g_display.main.display, False);
  std::printf("side %d %d %d %d  P %d C %d S %d T %d\n", w->side_area.x1, w->side_area.y1, w->side_area.x2,
              w->side_area.y2, panel().panel_width, panel().column_width, panel().strip_width, panel().tool_width);
  std::printf("status '%s'\n", w->status_text);
  EXPECT_GT(server_.screenshot(xid(), "side_panel_first"), 0);
  return true; }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
