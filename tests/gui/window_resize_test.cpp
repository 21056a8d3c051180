// Size changes of a real window reach its handler through the engine's loop: one resize message
// for each change of size, none for the exposures and other traffic that follow it.
#include "tests/gui/x_engine_support.h"

#include <cstring>

namespace {

class WindowResize : public XEngineFixture {
 protected:
  static Rect before(const Received& r) {
    Rect rect;
    std::memcpy(&rect, r.payload, sizeof rect);
    return rect;
  }
};

TEST_F(WindowResize, OneMessagePerChangeOfSize) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  int step = 0, quiet = 0;
  run_loop([&](int) {
    switch (step) {
      case 0:
        XResizeWindow(observer_, xid(a), 260, 190);
        XFlush(observer_);
        ++step;
        break;
      case 1:
        if (!received_by("A", MESSAGE_RESIZED).empty()) {
          // Exposures and other windows' traffic after the change are not size changes.
          XClearArea(observer_, xid(a), 0, 0, 40, 40, True);
          XClearArea(observer_, xid(a), 100, 100, 40, 40, True);
          XFlush(observer_);
          ++step;
        }
        break;
      case 2:
        if (++quiet == 300) {
          XResizeWindow(observer_, xid(a), 240, 170);
          XFlush(observer_);
          ++step;
        }
        break;
      case 3:
        if (received_by("A", MESSAGE_RESIZED).size() >= 2) quiet = 0, ++step;
        break;
      case 4:
        XClearArea(observer_, xid(a), 0, 0, 40, 40, True);
        XFlush(observer_);
        ++step;
        break;
      case 5:
        return ++quiet == 300;
    }
    return false;
  });
  auto resized = received_by("A", MESSAGE_RESIZED);
  ASSERT_EQ(resized.size(), 2u);
  EXPECT_EQ(before(resized[0]).x2 - before(resized[0]).x1, 200);
  EXPECT_EQ(before(resized[0]).y2 - before(resized[0]).y1, 150);
  EXPECT_EQ(before(resized[1]).x2 - before(resized[1]).x1, 260);
  EXPECT_EQ(before(resized[1]).y2 - before(resized[1]).y1, 190);
  EXPECT_EQ(a->window.width, 240);
  EXPECT_EQ(a->window.height, 170);
}

}  // namespace
