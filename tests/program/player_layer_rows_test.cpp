// The player's layer list in the program as it is assembled: each level's row shows the cell of
// the frame on screen, also when the frames are stepped with the transport buttons while another
// row is chosen.
#include "tests/program/xsheet_table_driving.h"

#include <vector>

#include "player/player_window.h"

namespace {

class PlayerLayerRowsProgram : public XsheetTableDriving {
 protected:
  // The pixels of a row of the player's layer list as they are on screen.
  std::vector<uint32_t> row_pixels(PlayerWindow* p, int32_t row) {
    const ListGadget& list = p->layer_list;
    int x, y;
    row_point(list, row, &x, &y);
    const Rect r{list.view.x1, y - list.row_height / 2, list.view.x2, y - list.row_height / 2 + list.row_height};
    return region_pixels(xid(&p->window), r);
  }

  // A click on one of the five transport buttons ("-", "P", "S", "C", "+").
  Step transport_clicked(PlayerWindow** p, int button) {
    return {[this, p, button] {
              click_gadget_of(&(*p)->window, (*p)->transport[button].gadget);
              return true;
            }, 5};
  }
};

// Level A holds a001 and a002, level B a001 twice; with B's row chosen, "+" steps to the second
// frame and A's row shows a002, "-" steps back and it shows a001 as at first.
// Fault: only a change of rows redrew the list, so A's row went on showing the cell of the frame
// the player had opened on.
TEST_F(PlayerLayerRowsProgram, AStepRedrawsTheCellOfEveryLevelRow) {
  constexpr int kBack = 0, kForward = 4;
  constexpr int32_t kRowA = 1, kRowB = 2;  // under the scene's row
  XsheetWindow* w = nullptr;
  PlayerWindow* p = nullptr;
  // The main window's "Editor" opens a new scene with the program's levels A, B, ...
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  std::vector<Step> steps = activate(&w->window);
  for (const Step& s : two_levels_entered(&w)) steps.push_back(s);
  for (const Step& s : player_opening(&w, &p)) steps.push_back(s);
  steps.push_back({[this, &p] {
    xtest_focus(observer_, xid(&p->window));
    key(XK_Home);
    return true;
  }, 5});
  steps.push_back({[&p] { return p->shown_frame == 0; }, 5});
  steps.push_back({[this, &p, passes = 0]() mutable { return list_row_click(&p->window, p->layer_list, kRowB, &passes); }, 5});
  steps.push_back({[&p] { return p->layer_list.current_row == uint32_t(kRowB); }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_GE(p->row_count, uint32_t(kRowB + 1));
  ASSERT_EQ(p->rows[kRowA].layer->level, column_level(column_at(w->active_table, 0)));
  const std::vector<uint32_t> first = row_pixels(p, kRowA);

  ASSERT_TRUE(run_steps({transport_clicked(&p, kForward), {[&p] { return p->shown_frame == 1; }, 5}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(p->layer_list.current_row, uint32_t(kRowB));
  EXPECT_NE(row_pixels(p, kRowA), first) << "A's row still shows the first frame's cell";

  ASSERT_TRUE(run_steps({transport_clicked(&p, kBack), {[&p] { return p->shown_frame == 0; }, 5}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(row_pixels(p, kRowA), first);

  EXPECT_TRUE(run_steps({{[this, &p] {
                            click_gadget_of(&p->window, p->close_button.gadget);
                            return true;
                          }, 5},
                         {[&w] { return !w->player || !w->player->view.open; }, 5}}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

}  // namespace
