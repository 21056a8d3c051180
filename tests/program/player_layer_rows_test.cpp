// The player's layer list in the program as it is assembled: each level's row shows the cell of
// the frame on screen, also when the frames are stepped with the transport buttons while another
// row is chosen; a row wider than the list is reached with its horizontal scroll bar; with
// thumbnails each level's row shows its picture.
#include "tests/program/xsheet_table_driving.h"

#include <algorithm>
#include <vector>

#include "gui/gadget_measure.h"
#include "player/layer_rows.h"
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

  // The steps that open the player on a new scene whose level A shows a picture of the name.
  std::vector<Step> player_on(XsheetWindow** w, PlayerWindow** p, const char* name) {
    std::vector<Step> steps = editor_opening(w);
    steps.push_back({[this, w] {
      xtest_focus(observer_, xid(&(*w)->window));
      return true;
    }});
    steps.push_back({[w] { return ((*w)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this, w, name] {
      items_made(*w, {name});
      return true;
    }, 5});
    for (const Step& s : cursor_to(w, 0, 0)) steps.push_back(s);
    for (const Step& s : typed_entry(w, name, 1)) steps.push_back(s);
    for (const Step& s : player_opening(w, p)) steps.push_back(s);
    return steps;
  }

  // The steps that close the player with its Close and the x-sheet window without saving.
  std::vector<Step> closing_all(XsheetWindow** w, PlayerWindow** p) {
    std::vector<Step> steps = {{[this, p] {
                                  click_gadget_of(&(*p)->window, (*p)->close_button.gadget);
                                  return true;
                                }, 5},
                               {[w] { return !(*w)->player || !(*w)->player->view.open; }, 5}};
    for (const Step& s : closing_unsaved(w)) steps.push_back(s);
    return steps;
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

// A level row whose names and cell text are wider than the list: the list shows a horizontal
// scroll bar, and its right arrow brings the rest of the row into view.
// Fault: the list had no horizontal scroll bar, so the row's texts were cut at the list's edge
// with no way to see the rest.
TEST_F(PlayerLayerRowsProgram, ARowWiderThanTheListIsReachedSideways) {
  constexpr int32_t kRowA = 1;  // under the scene's row
  XsheetWindow* w = nullptr;
  PlayerWindow* p = nullptr;
  ASSERT_TRUE(run_steps(player_on(&w, &p, "the_background_of_the_long_walk")));
  ASSERT_TRUE(wait_idle());
  ListGadget& list = p->layer_list;
  ASSERT_GT(list.content_width, list.view.x2 - list.view.x1) << "the row fits the list";
  ASSERT_TRUE(list.hscroll.gadget.flags & GADGET_ACTIVE) << "the list shows no horizontal scroll bar";
  const std::vector<uint32_t> before = row_pixels(p, kRowA);
  const Rect& bar = list.hscroll.gadget.box.rect;
  std::vector<Step> steps;
  for (int i = 0; i < 8; ++i)
    steps.push_back(acted([&] {
      xtest_move_to(observer_, xid(&p->window), bar.x2 - 4, (bar.y1 + bar.y2) / 2);
      button(true);
      button(false);
    }));
  steps.push_back(settled([&] { return list.h_offset > 0; }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_GT(list.h_offset, 0);
  EXPECT_NE(row_pixels(p, kRowA), before) << "the row shows what it showed before the scroll";
  EXPECT_TRUE(run_steps(closing_all(&w, &p)));
}

// With thumbnails chosen, a level's row shows the thumbnail of its picture in the room it keeps
// for it before its names.
// Fault: the player's rows kept the room but drew nothing in it.
TEST_F(PlayerLayerRowsProgram, ThumbnailRowsShowTheirPictures) {
  constexpr int32_t kRowA = 1;
  XsheetWindow* w = nullptr;
  PlayerWindow* p = nullptr;
  std::vector<Step> steps = player_on(&w, &p, "a001");
  steps.push_back({[&] { return p->thumbs_present; }});
  steps.push_back(acted([&] { click_gadget_of(&p->window, p->thumb_buttons[1].gadget); }));
  steps.push_back(settled([&] { return (p->row_kind & kLayerRowThumbnail) != 0; }));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(p->rows[kRowA].layer->level, column_level(column_at(w->active_table, 0)));
  // The room before the names: from the state mark's square to where the label begins.
  const ListGadget& list = p->layer_list;
  int x, y;
  row_point(list, kRowA, &x, &y);
  const int32_t top = y - list.row_height / 2;
  const int32_t u = gui_unscale(list.text_height);
  const int32_t from = list.view.x1 + u + 2 * list.hmargin + 2;
  const int32_t to = from + 3 * gui_unscale(list.row_height) / 2;
  const std::vector<uint32_t> room = region_pixels(xid(&p->window), Rect{from, top + list.hmargin, to, top + list.row_height - list.hmargin});
  ASSERT_FALSE(room.empty());
  EXPECT_NE(std::count(room.begin(), room.end(), room.front()), std::ptrdiff_t(room.size()))
      << "the thumbnail's room is blank";
  steps = {acted([&] { click_gadget_of(&p->window, p->thumb_buttons[0].gadget); }),
           settled([&] { return (p->row_kind & kLayerRowThumbnail) == 0; })};
  EXPECT_TRUE(run_steps(steps)) << "the rows without thumbnails again";
  EXPECT_TRUE(run_steps(closing_all(&w, &p)));
}

}  // namespace
