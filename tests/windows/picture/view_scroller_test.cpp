// The picture window's view scroller: the six values of the canvas scroll bars in one two-way
// scroller above the canvas, and a drag of its knob moving the visible part both ways at once.
#include "tests/windows/picture/picture_window_fixture.h"

#include "windows/picture/canvas_view.h"

namespace {

class PictureViewScrollerTest : public PictureWindowTest {};

TEST_F(PictureViewScrollerTest, ItShowsBothScrollBarsAndADragMovesBoth) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ViewScroller& s = w->top.view_scroller;
  uint32_t x_before = 0, y_before = 0;
  int32_t visible_x_before = 0;
  auto knob_centre = [&](int32_t* x, int32_t* y) {
    *x = s.gadget.box.rect.x1 + s.gadget.hit_x0 + s.knob_x + s.knob_w / 2;
    *y = s.gadget.box.rect.y1 + s.gadget.hit_y0 + s.knob_y + s.knob_h / 2;
  };
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  steps.push_back({[&] {
    // An empty canvas of 320 x 240 seen five times enlarged: a small part of it shows.
    w->state.canvas_width = 320;
    w->state.canvas_height = 240;
    canvas_zoom_set(w, 400, nullptr);
    return true;
  }, 10});
  steps.push_back({[&] {
    // The scroller holds the six values of the two bars, and its knob is smaller both ways.
    EXPECT_EQ(s.total_x, level_->hscroll_value.total);
    EXPECT_EQ(s.total_y, level_->vscroll_value.total);
    EXPECT_EQ(s.visible_x, level_->hscroll_value.visible);
    EXPECT_EQ(s.visible_y, level_->vscroll_value.visible);
    EXPECT_EQ(w->top.scroller_value.x, level_->hscroll_value.position);
    EXPECT_EQ(w->top.scroller_value.y, level_->vscroll_value.position);
    EXPECT_LT(s.visible_x, s.total_x);
    EXPECT_LT(s.visible_y, s.total_y);
    EXPECT_GT(s.aspect, 0u) << "the frame takes the field's shape";
    EXPECT_FALSE(s.gadget.flags & GADGET_TOO_SMALL);
    x_before = level_->hscroll_value.position;
    y_before = level_->vscroll_value.position;
    visible_x_before = w->state.view_visible.x1;
    int32_t x, y;
    knob_centre(&x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    return true;
  }, 10});
  steps.push_back({[&] {
    // Toward the bottom right: both positions go up at once.
    int32_t x, y;
    knob_centre(&x, &y);
    xtest_move_to(observer_, xid(), x + s.knob_w, y + s.knob_h);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return level_->hscroll_value.position > x_before && level_->vscroll_value.position > y_before; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(w->top.scroller_value.x, level_->hscroll_value.position);
    EXPECT_GT(w->state.view_visible.x1, visible_x_before) << "the canvas shows the part the scroller chose";
    EXPECT_GT(screenshot(xid(), "picture_view_scroller"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
