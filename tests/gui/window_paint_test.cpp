// Window repainting, overlays and the backing store under Xvfb.
#include "tests/gui/x_engine_support.h"

#include "gui/layout_box.h"
#include "gui/rect_ops.h"

namespace {

// The gadget, the overlay and the background each have their own colour, so one pixel read tells
// which of them was painted last at that point.
constexpr uint32_t kGadgetCode = kFill | 4;  // red
constexpr uint32_t kOverlayCode = THEME_HELP;

// A 300 by 200 window with a background box over all of it, one gadget at 50..150 by 50..100, and
// an overlay painter that stays idle until a test sets an overlay rect.
class WindowPaint : public XEngineFixture {
 protected:
  void SetUp() override {
    XEngineFixture::SetUp();
    window_ = open_window("w", 20, 20, 300, 200);
    box_init(&background_);
    background_.rect = {0, 0, 300, 200};
    background_.colour = kFill;  // role 0, dark
    window_->window.background_boxes = &background_;
    gadget_ = make_gadget("g", window_, {50, 50, 150, 100},
                          GADGET_ACTIVE | GADGET_TAKES_MESSAGES | GADGET_VISIBLE);
    // Answers only draw messages. The payload begins with the rect to paint, copied out with
    // memcpy as it is raw bytes. Filling just that rect, and logging it in draws_, lets tests
    // check both the pixels and the clipping.
    gadget_->behaviour = [this](MessageRecord* m) {
      if (m->code != MSG_DRAW) return 0;
      Rect area;
      std::memcpy(&area, m->payload, sizeof area);
      draws_.push_back(area);
      DrawStackEntry entry{};
      draw_push(&entry, &window_->window.target);
      draw_set_colour(kGadgetCode);
      draw_fill_rect(&area);
      draw_pop();
      return 1;
    };
    // Captures nothing, so whatever it needs comes through the window. Its return value 5 is
    // passed on by the calls that paint the overlay, which is how tests see that it ran.
    window_->window.overlay_painter = [](WindowRecord* w) {
      DrawStackEntry entry{};
      draw_push(&entry, &w->target);
      draw_set_colour(kOverlayCode);
      draw_fill_rect(&w->overlay_rect);
      draw_pop();
      return 5;
    };
  }
  uint32_t at(int x, int y) { return pixel(window_, x, y); }

  TestWindow* window_ = nullptr;
  TestGadget* gadget_ = nullptr;
  LayoutBox background_{};
  std::vector<Rect> draws_;
};

TEST_F(WindowPaint, RedrawPaintsBackgroundThenGadgets) {
  window_redraw_rect(&window_->window, nullptr);
  EXPECT_EQ(at(10, 10), kRoleRgb[0]);
  EXPECT_EQ(at(100, 75), kRoleRgb[4]);
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].x1, 50);
  // A rect that only touches the gadget's right edge does not reach it.
  draws_.clear();
  // Rects exclude their right and bottom edges: the gadget's last column is 149, so a rect
  // starting at 150 shares no pixel with it.
  Rect touching = {150, 50, 200, 100};
  window_redraw_rect(&window_->window, &touching);
  EXPECT_TRUE(draws_.empty());
  // The gadget is asked for the intersection only: 140..200 against 50..150 leaves 140..150, and
  // the top stays at 60.
  Rect overlapping = {140, 60, 200, 70};
  window_draw_gadgets(&window_->window, &overlapping);
  ASSERT_EQ(draws_.size(), 1u);
  EXPECT_EQ(draws_[0].x1, 140);
  EXPECT_EQ(draws_[0].x2, 150);
  EXPECT_EQ(draws_[0].y1, 60);
}

TEST_F(WindowPaint, OverlayIsKeptOutOfClearingAndRestoredWhenRemoved) {
  window_redraw_rect(&window_->window, nullptr);
  // Covers the gadget's lower right corner (120..150 by 80..100) and plain background beyond it,
  // so taking it away must bring back both.
  Rect tip = {120, 80, 200, 120};
  EXPECT_EQ(window_overlay_set(&window_->window, &tip), 5);
  EXPECT_EQ(at(130, 90), kHelpRgb);
  EXPECT_EQ(window_overlay_set(&window_->window, &tip), 0);  // unchanged: nothing done
  // Clearing the whole window leaves the overlay alone.
  window_clear(&window_->window, nullptr);
  EXPECT_EQ(at(130, 90), kHelpRgb);
  // This point lies inside the gadget, yet shows the background: clearing paints no gadgets.
  EXPECT_EQ(at(60, 60), kRoleRgb[0]);
  EXPECT_EQ(gadget_overlay_test(&gadget_->gadget), STATUS_OK);
  EXPECT_EQ(notify_activate(&gadget_->gadget), 5);  // the overlay is painted again over it
  // Moving the overlay restores what the old place covered.
  window_redraw_rect(&window_->window, nullptr);
  // Clear of the gadget, so the overlay test changes from STATUS_OK to STATUS_NONE; with no
  // overlay set at all it gives STATUS_REFUSED.
  Rect moved = {200, 150, 280, 190};
  window_overlay_set(&window_->window, &moved);
  EXPECT_EQ(at(130, 90), kRoleRgb[4]);
  EXPECT_EQ(at(180, 110), kRoleRgb[0]);
  EXPECT_EQ(at(210, 160), kHelpRgb);
  EXPECT_EQ(gadget_overlay_test(&gadget_->gadget), STATUS_NONE);
  window_overlay_remove(&window_->window);
  EXPECT_EQ(at(210, 160), kRoleRgb[0]);
  EXPECT_EQ(gadget_overlay_test(&gadget_->gadget), STATUS_REFUSED);
  EXPECT_EQ(window_overlay_refresh(&window_->window, nullptr), 0);
}

TEST_F(WindowPaint, BackingStoreGrowsOneBuffer) {
  DrawTarget* a = backing_store_get(&window_->window, 100, 40);
  ASSERT_NE(a, nullptr);
  DrawTarget* b = backing_store_get(&window_->window, 120, 40);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 120);
  EXPECT_EQ(b->height, 40);
  int used = 0;
  // Adds one for each slot that has an owner. The larger request must have replaced the window's
  // first buffer, not taken a second slot.
  for (int i = 0; i < BACKING_STORE_SLOTS; ++i) used += backing_store_slots()[i].window != nullptr;
  EXPECT_EQ(used, 1);
  // The buffer keeps its 120 by 40 size when a smaller one is asked for, so callers may get more
  // room than they requested.
  EXPECT_EQ(backing_store_get(&window_->window, 50, 20), b);  // large enough: reused
  backing_store_release(&window_->window);
  EXPECT_EQ(window_->window.backing_slot, nullptr);
  // An empty size is refused and leaves the window without a slot.
  EXPECT_EQ(backing_store_get(&window_->window, 0, 20), nullptr);
  EXPECT_EQ(window_->window.backing_slot, nullptr);
  for (int i = 0; i < BACKING_STORE_SLOTS; ++i) EXPECT_EQ(backing_store_slots()[i].window, nullptr);
}

TEST_F(WindowPaint, SeventhWindowTakesTheLeastRecentlyUsedSlot) {
  std::vector<TestWindow*> windows = {window_};
  for (int i = 1; i < 7; ++i)
    windows.push_back(open_window("w" + std::to_string(i), 20 + 10 * i, 20, 100, 80));
  for (int i = 0; i < 6; ++i) ASSERT_NE(backing_store_get(&windows[size_t(i)]->window, 30, 30), nullptr);
  // The order of use, oldest first, is now 1, 2, 3, 4, 5, 0. Window 6 therefore evicts window 1,
  // and when window 1 asks again it evicts window 2.
  backing_store_get(&windows[0]->window, 30, 30);  // window 0 used again: window 1 is oldest
  ASSERT_NE(backing_store_get(&windows[6]->window, 30, 30), nullptr);
  EXPECT_EQ(windows[1]->window.backing_slot, nullptr);
  EXPECT_NE(windows[0]->window.backing_slot, nullptr);
  ASSERT_NE(backing_store_get(&windows[1]->window, 30, 30), nullptr);
  EXPECT_NE(windows[1]->window.backing_slot, nullptr);
  EXPECT_EQ(windows[2]->window.backing_slot, nullptr);
}

TEST_F(WindowPaint, DrawingOffScreenAppearsInOneCopy) {
  window_redraw_rect(&window_->window, nullptr);
  Rect big = {0, 0, 200, 200};
  DrawStackEntry entry{};
  // A rect of this size gets no buffer: the result is null, the rect is unchanged and the window's
  // own target is current. The entry has still been pushed, so the pop below is needed.
  EXPECT_EQ(backing_store_for_rect(&window_->window, &entry, &big), nullptr);
  EXPECT_EQ(draw_current(), &window_->window.target);
  EXPECT_EQ(big.x2, 200);
  draw_pop();
  Rect small = {20, 120, 60, 150};
  Rect drawn = small;
  // With a buffer, the rect is moved to the origin (20..60 becomes 0..40) and drawing goes to the
  // buffer, while the returned target is the window's, the place to copy to later.
  DrawTarget* target = backing_store_for_rect(&window_->window, &entry, &drawn);
  ASSERT_EQ(target, &window_->window.target);
  EXPECT_EQ(drawn.x1, 0);
  EXPECT_EQ(drawn.x2, 40);
  EXPECT_NE(draw_current(), &window_->window.target);
  draw_set_colour(kFill | 6);
  draw_fill_rect(&drawn);
  EXPECT_EQ(at(30, 130), kRoleRgb[0]);  // not on the screen yet
  backing_store_show(target, &small, small.x1, small.y1);
  EXPECT_EQ(at(30, 130), kRoleRgb[6]);
  // The last pixel inside the copied rect; its neighbour at x = 60 is already outside and keeps
  // the background.
  EXPECT_EQ(at(59, 149), kRoleRgb[6]);
  EXPECT_EQ(at(60, 149), kRoleRgb[0]);
}

TEST_F(WindowPaint, CopiesAndFillsLeaveTheOverlayOut) {
  window_redraw_rect(&window_->window, nullptr);
  // Lies wholly inside the rect copied below, so the copy has to go around it on all four sides.
  Rect tip = {30, 130, 50, 140};
  window_overlay_set(&window_->window, &tip);
  Rect small = {20, 120, 60, 150};
  Rect drawn = small;
  DrawStackEntry entry{};
  DrawTarget* target = backing_store_for_rect(&window_->window, &entry, &drawn);
  draw_set_colour(kFill | 6);
  draw_fill_rect(&drawn);
  backing_store_show_outside(target, &small, small.x1, small.y1, &window_->window);
  EXPECT_EQ(at(25, 125), kRoleRgb[6]);
  EXPECT_EQ(at(35, 135), kHelpRgb);
  DrawStackEntry direct{};
  draw_push(&direct, &window_->window.target);
  draw_set_colour(kFill | 5);
  // Crosses the overlay as well: (10, 130) takes the new colour, while (40, 135), inside 30..50 by
  // 130..140, keeps the overlay's.
  Rect fill = {0, 125, 100, 145};
  window_fill_rect(&fill, &window_->window);
  draw_pop();
  EXPECT_EQ(at(10, 130), kRoleRgb[5]);
  EXPECT_EQ(at(40, 135), kHelpRgb);
}

}  // namespace
