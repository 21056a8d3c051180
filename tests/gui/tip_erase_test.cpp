// Tips shown by hovering real gadgets with the real pointer (XTest) through the engine's loop:
// a tip is erased when the next one comes and when the pointer leaves, so tips never pile up.
#include "tests/gui/x_engine_support.h"
#include "tests/support/xtest_input.h"

#include <vector>

namespace {

class TipErase : public XEngineFixture {
 protected:
  std::vector<uint32_t> whole(TestWindow* w) {
    // The engine draws over its own connection and the observer reads over another. Syncing the
    // engine's first makes the server finish its drawing before the picture is taken.
    XSync(g_display.main.display, False);
    std::vector<uint32_t> out;
    XImage* image = XGetImage(observer_, xid(w), 0, 0, unsigned(w->window.width),
                              unsigned(w->window.height), AllPlanes, ZPixmap);
    // A failed read gives an empty picture, which changed() answers with -1, so it cannot pass as
    // "nothing differs".
    if (!image) return out;
    for (int y = 0; y < w->window.height; ++y)
      for (int x = 0; x < w->window.width; ++x)
        out.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
  }

  // The pixels of a rect, less another, that differ between two pictures of the window.
  static int changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                     const Rect& in, const Rect& except) {
    // Pictures of different size have no pixels to pair, and -1 cannot be mistaken for a count.
    if (a.size() != b.size() || a.empty()) return -1;
    int n = 0;
    for (int y = in.y1; y < in.y2; ++y)
      for (int x = in.x1; x < in.x2; ++x) {
        // Rects are half open: x2 and y2 lie just outside. An all-zero rect therefore excludes
        // nothing.
        if (x >= except.x1 && x < except.x2 && y >= except.y1 && y < except.y2) continue;
        // Pictures are stored row by row: with a width of 300, the point (20, 2) is at 2 * 300 +
        // 20 = 620.
        size_t at = size_t(y) * size_t(width) + size_t(x);
        if (a[at] != b[at]) ++n;
      }
    return n;
  }
};

TEST_F(TipErase, ATipGoesWhenTheNextComesAndWhenThePointerLeaves) {
  gui_tips_option_set(1);
  theme_complexity_set(THEME_HELP, 2);
  theme_frame_set(THEME_HELP, 2);
  theme_style_set(THEME_HELP, 2);
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  TestGadget* one = make_gadget("one", a, {10, 10, 60, 40});
  TestGadget* two = make_gadget("two", a, {100, 10, 160, 40});
  one->gadget.tip_text = 65792;
  two->gadget.tip_text = 65794;
  std::vector<uint32_t> before, second, left;
  Rect first_tip{}, second_tip{};
  int step = 0;
  // Each pass does at most one step and moves on only when the window shows the awaited state, so
  // the loop can serve the pointer between steps.
  run_loop([&](int) {
    switch (step) {
      case 0: xtest_focus(observer_, xid(a)); ++step; break;
      case 1:
        if (a->window.flags & WINDOW_ACTIVE) {
          // This point lies over neither gadget, so the picture taken in the next step holds no
          // tip.
          xtest_move_to(observer_, xid(a), 250, 180);
          ++step;
        }
        break;
      case 2:
        // The reference picture has to be taken before the pointer enters the first gadget.
        before = whole(a);
        xtest_move_to(observer_, xid(a), 20, 20);
        ++step;
        break;
      case 3:
        if (a->window.flags & WINDOW_OVERLAY) {
          first_tip = a->window.overlay_rect;
          xtest_move_to(observer_, xid(a), 140, 30);
          ++step;
        }
        break;
      case 4:
        // The overlay flag alone could still belong to the first tip; a different left edge shows
        // that the second has replaced it.
        if ((a->window.flags & WINDOW_OVERLAY) && a->window.overlay_rect.x1 != first_tip.x1) {
          second_tip = a->window.overlay_rect;
          second = whole(a);
          xtest_move_to(observer_, xid(a), 250, 180);
          ++step;
        }
        break;
      case 5:
        if (!(a->window.flags & WINDOW_OVERLAY)) {
          left = whole(a);
          return true;
        }
        break;
    }
    return false;
  }, 20000);
  // The last step returns without counting on, so 5 means it was reached; a smaller number tells
  // where the loop gave up.
  ASSERT_EQ(step, 5);
  ASSERT_GT(first_tip.x2 - first_tip.x1, 8);
  // Where the two tips overlap the second one rightly covers the window, so its area is left out.
  EXPECT_EQ(changed(before, second, 300, first_tip, second_tip), 0) << "the first tip stayed";
  EXPECT_EQ(changed(before, left, 300, Rect{0, 0, 300, 200}, Rect{}), 0) << "a tip stayed";
}

// A tip over a gadget in the window's bottom right corner is moved to lie whole in the window:
// its frame shows at all four corners.
TEST_F(TipErase, ATipAtTheCornerLiesWholeInTheWindow) {
  gui_tips_option_set(1);
  theme_complexity_set(THEME_HELP, 2);
  theme_frame_set(THEME_HELP, 2);
  TestWindow* a = open_window("A", 10, 10, 200, 90);
  // The gadget ends exactly at the window's right and bottom edges, leaving no room for a tip
  // beyond it.
  TestGadget* corner = make_gadget("corner", a, {150, 60, 200, 90});
  corner->gadget.tip_text = 65792;
  Rect tip{};
  std::vector<uint32_t> corners;
  int step = 0;
  run_loop([&](int) {
    switch (step) {
      case 0: xtest_focus(observer_, xid(a)); ++step; break;
      case 1:
        if (a->window.flags & WINDOW_ACTIVE) {
          xtest_move_to(observer_, xid(a), 195, 85);
          ++step;
        }
        break;
      case 2:
        if (a->window.flags & WINDOW_OVERLAY) {
          tip = a->window.overlay_rect;
          // Points three pixels in from each edge. As x2 is exclusive, x2 - 4 mirrors x1 + 3: in a
          // tip from 0 to 10 these are 6 and 3.
          for (int x : {tip.x1 + 3, tip.x2 - 4})
            for (int y : {tip.y1 + 3, tip.y2 - 4}) corners.push_back(pixel(a, x, y));
          return true;
        }
        break;
    }
    return false;
  }, 20000);
  ASSERT_EQ(step, 2);
  EXPECT_GE(tip.x1, 0);
  EXPECT_GE(tip.y1, 0);
  EXPECT_LE(tip.x2, 200);
  EXPECT_LE(tip.y2, 90);
  // The pointer rests at y = 85 and the tip's bottom is exclusive, so 85 is the lowest edge that
  // leaves it free.
  EXPECT_LE(tip.y2, 85) << "the tip covers the pointer";
  // If the tip did not show, the corner list is empty and fails against these four.
  std::vector<uint32_t> help(4, kHelpRgb);
  EXPECT_EQ(corners, help);
}

}  // namespace
