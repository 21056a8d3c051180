// Frame offsets under a stand-in window manager that shifts every window's inner area.
#include "tests/display/display_test_support.h"

#include <atomic>
#include <thread>

namespace {

// A window manager in a thread of its own, on a connection of its own: it redirects the
// top-level windows and maps and moves each one shifted by dx, dy.
class ShiftingWindowManager {
 public:
  ShiftingWindowManager(const std::string& name, int dx, int dy) : dx_(dx), dy_(dy) {
    display_ = XOpenDisplay(name.c_str());
    XSelectInput(display_, DefaultRootWindow(display_),
                 SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~ShiftingWindowManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }

 private:
  void run() {
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapRequest) {
          XMapWindow(display_, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
          const XConfigureRequestEvent& r = event.xconfigurerequest;
          XWindowChanges changes{};
          changes.x = r.x + dx_;
          changes.y = r.y + dy_;
          changes.width = r.width;
          changes.height = r.height;
          XConfigureWindow(display_, r.window, unsigned(r.value_mask & (CWX | CWY | CWWidth | CWHeight)),
                           &changes);
        }
        XSync(display_, False);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  Display* display_;
  int dx_, dy_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FrameOffsetTest : public DisplayFixture {};

TEST_F(FrameOffsetTest, DecorationOffsetsAreMeasuredAndTheRequestedOriginReported) {
  ShiftingWindowManager wm(server_.name(), 1, 22);
  open_display({{0, "white"}});
  WindowRecord* window = make_window(100, 80, 200, 150, "Framed");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->platform.frame_dx, -1);
  EXPECT_EQ(window->platform.frame_dy, -22);
  EXPECT_EQ(window->x, 100);
  EXPECT_EQ(window->y, 80);
  x11_window_position_get(window);
  EXPECT_EQ(window->x, 100);
  EXPECT_EQ(window->y, 80);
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
