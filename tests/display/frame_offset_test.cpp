// Frame offsets under a stand-in window manager that shifts every window's inner area, and the
// placement of a window whose window manager chooses the place itself when it maps it.
#include "tests/display/display_test_support.h"

#include "tests/display/shifting_window_manager.h"

namespace {

class FrameOffsetTest : public DisplayFixture {};

// The offsets are measured once the window manager has carried out the move after the map, so
// they are right also when it chose a place of its own at the map (that case first, while no
// offsets are known yet to stand in for wrong ones); the window lies where it was asked.
TEST_F(FrameOffsetTest, DecorationOffsetsAreMeasuredAndTheRequestedOriginReported) {
  open_display({{0, "white"}});
  for (const bool places_itself : {true, false}) {
    ShiftingWindowManager wm(server_.name(), 1, 22, places_itself);
    WindowRecord* window = make_window(100, 80, 200, 150, places_itself ? "Placed" : "Framed");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->platform.frame_dx, -1) << places_itself;
    EXPECT_EQ(window->platform.frame_dy, -22) << places_itself;
    EXPECT_EQ(window->x, 100);
    EXPECT_EQ(window->y, 80);
    int x = 0, y = 0;
    Window child;
    Display* d = observer_->display();
    ASSERT_TRUE(XTranslateCoordinates(d, window->platform.x_window, DefaultRootWindow(d), 0, 0, &x,
                                      &y, &child));
    EXPECT_EQ(x, 101) << places_itself;
    EXPECT_EQ(y, 102) << places_itself;
    x11_window_position_get(window);
    EXPECT_EQ(window->x, 100);
    EXPECT_EQ(window->y, 80);
  }
}

TEST_F(FrameOffsetTest, ImplausibleOffsetsAreReplacedByMeasuredOnes) {
  {
    ShiftingWindowManager wm(server_.name(), 0, 200);
    open_display({{0, "white"}});
    WindowRecord* odd = make_window(100, 80, 200, 150, "Late");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->platform.frame_dx, 0);
    EXPECT_EQ(odd->platform.frame_dy, 0);
    EXPECT_EQ(odd->platform.flags, WINDOW_PLATFORM_UNMEASURED_ORDINARY);
  }
  ShiftingWindowManager wm(server_.name(), 2, 10);
  WindowRecord* good = make_window(300, 300, 100, 100, "Good");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->platform.frame_dx, -2);
  EXPECT_EQ(good->platform.frame_dy, -10);
  // The first window takes the measured offsets once they exist.
  WindowRecord* odd = test_windows().back();
  x11_window_position_get(odd);
  EXPECT_EQ(odd->platform.flags, 0u);
  EXPECT_EQ(odd->platform.frame_dy, -10);
}

}  // namespace
