// The shared picture display views on a private X server: a composed run-coded picture shown in
// a window reaches the screen at its place, clipped to the window; a view of the right size and
// window is reused without re-opening; two windows take view 0 from each other; a window with
// three sizes re-opens the nearest for a fourth; closing the views starts again at view 0.
#include <gtest/gtest.h>

#include "tests/compositor/fx_fixture.h"

#include <vector>

#include "compositor/display_views.h"
#include "compositor/fx_module.h"
#include "display/display_framebuffer.h"
#include "image/run_coded_image.h"
#include "raster/runs_compositing.h"

namespace {

class DisplayViewsTest : public FxFixture {
 protected:

  // A picture of w x h run-coded words: an opaque red field with a half-size blue square put
  // over its middle.
  struct Picture {
    std::vector<uint32_t> words;
    ImageDescriptor head{};
  };
  static void compose(Picture& p, int32_t w, int32_t h) {
    std::vector<uint32_t> square(size_t(w) * h, 0x0000FFFF);
    p.words.assign(size_t(w) * h, 0xFFFF0000);
    for (int32_t y = h / 4; y < h / 4 + h / 2; ++y)
      for (int32_t x = w / 4; x < w / 4 + w / 2; ++x) square[size_t(y) * w + x] = 0xFF0000FF;
    compress_runs(p.words.data(), w, h);
    compress_runs(square.data(), w, h);
    runs_over(p.words.data(), square.data(), w, h);
    image_desc_init(&p.head);
    p.head.width = w;
    p.head.height = h;
    p.head.word_count = w * h;
    p.head.picture.words = p.words.data();
    p.head.picture.form = kPictureRunCoded;
  }

  static const void* state_of(int view) { return display_view(view)->device_data; }
};

TEST_F(DisplayViewsTest, AComposedPictureReachesTheWindowAtItsPlace) {
  TestWindow* w = open_window("W", 10, 10, 200, 150);
  Picture p;
  compose(p, 80, 60);
  picture_display_show(&w->window, &p.head, nullptr, 30, 20);
  EXPECT_EQ(pixel(w, 30 + 2, 20 + 2), 0xFF0000u) << "the red field";
  EXPECT_EQ(pixel(w, 30 + 40, 20 + 30), 0x0000FFu) << "the blue square composed over it";
  EXPECT_NE(pixel(w, 30 + 85, 20 + 2), 0xFF0000u) << "nothing right of the picture";
  screenshot(w, "display_view_composed");
  EXPECT_EQ(display_view_window(0), &w->window);

  // Clipped at the window's right edge: only the part inside is put.
  Picture wide;
  compose(wide, 100, 40);
  picture_display_show(&w->window, &wide.head, nullptr, 150, 100);
  EXPECT_EQ(pixel(w, 199, 101), 0xFF0000u);
}

TEST_F(DisplayViewsTest, ViewsAreReusedByWindowAndSize) {
  TestWindow* a = open_window("A", 10, 10, 200, 150);
  TestWindow* b = open_window("B", 260, 10, 200, 150);
  Picture small, large, third, fourth;
  compose(small, 40, 30);
  compose(large, 120, 90);
  compose(third, 60, 60);
  compose(fourth, 58, 62);
  picture_display_show(&a->window, &small.head, nullptr, 0, 0);
  ASSERT_NE(state_of(0), nullptr);
  const void* first_state = state_of(0);
  picture_display_show(&a->window, &small.head, nullptr, 10, 10);
  EXPECT_EQ(state_of(0), first_state) << "same window and size: not re-opened";

  // Wholly outside: nothing changes.
  picture_display_show(&a->window, &large.head, nullptr, 200, 0);
  picture_display_show(&a->window, &large.head, nullptr, 0, 150);
  EXPECT_FALSE(display_view(1)->flags & kFbOpen);

  // Two windows showing pictures in turn take view 0 from each other, re-opening it each time.
  picture_display_show(&b->window, &small.head, nullptr, 0, 0);
  EXPECT_EQ(display_view_window(0), &b->window);
  EXPECT_FALSE(display_view(1)->flags & kFbOpen);
  picture_display_show(&a->window, &small.head, nullptr, 0, 0);
  EXPECT_EQ(display_view_window(0), &a->window);
  // A second size in the same window goes to the next view.
  picture_display_show(&a->window, &large.head, nullptr, 0, 0);
  EXPECT_EQ(display_view_window(1), &a->window);
  EXPECT_EQ(display_view(1)->head.width, 120);
  EXPECT_EQ(pixel(a, 60, 45), 0x0000FFu);

  // Three sizes in one window, then a fourth: the nearest size is re-opened.
  display_views_close();
  picture_display_show(&a->window, &small.head, nullptr, 0, 0);
  picture_display_show(&a->window, &large.head, nullptr, 0, 0);
  picture_display_show(&a->window, &third.head, nullptr, 0, 0);
  ASSERT_EQ(display_view(2)->head.width, 60);
  picture_display_show(&a->window, &fourth.head, nullptr, 0, 0);
  EXPECT_EQ(display_view(2)->head.width, 58) << "60x60 is nearest to 58x62";
  EXPECT_EQ(display_view(0)->head.width, 40);
  EXPECT_EQ(display_view(1)->head.width, 120);
  EXPECT_EQ(pixel(a, 29, 31), 0x0000FFu);

  // After closing, the next show opens view 0 again.
  display_views_close();
  for (int i = 0; i < kDisplayViews; ++i) {
    EXPECT_FALSE(display_view(i)->flags & kFbOpen);
    EXPECT_EQ(display_view_window(i), nullptr);
  }
  picture_display_show(&b->window, &third.head, nullptr, 5, 5);
  EXPECT_EQ(display_view_window(0), &b->window);
  EXPECT_TRUE(display_view(0)->flags & kFbOpen);
}

TEST_F(DisplayViewsTest, EqualDistancesReuseTheLowerView) {
  TestWindow* a = open_window("A", 10, 10, 300, 200);
  Picture p1, p2, p3, p4;
  compose(p1, 50, 50);
  compose(p2, 70, 50);
  compose(p3, 90, 50);
  compose(p4, 60, 50);  // 10 from the first and the second
  picture_display_show(&a->window, &p1.head, nullptr, 0, 0);
  picture_display_show(&a->window, &p2.head, nullptr, 0, 0);
  picture_display_show(&a->window, &p3.head, nullptr, 0, 0);
  picture_display_show(&a->window, &p4.head, nullptr, 0, 0);
  EXPECT_EQ(display_view(0)->head.width, 60);
  EXPECT_EQ(display_view(1)->head.width, 70);
}

}  // namespace

namespace {

// A view stays bound to the window it last drew into after that window is gone; taking it for
// another window closes it without reaching into the freed window.
TEST_F(DisplayViewsTest, AViewOfAClosedWindowIsTakenOverSafely) {
  TestWindow* gone = open_window("Gone", 10, 10, 200, 150);
  Picture first, second;
  compose(first, 40, 30);
  compose(second, 50, 20);
  picture_display_show(&gone->window, &first.head, nullptr, 0, 0);
  ASSERT_EQ(display_view_window(0), &gone->window);
  window_remove(&gone->window);
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() == gone) {
      windows_.erase(it);  // the record is freed, as a closed window's is
      break;
    }
  }
  TestWindow* next = open_window("Next", 260, 10, 200, 150);
  picture_display_show(&next->window, &second.head, nullptr, 5, 5);
  EXPECT_EQ(display_view_window(0), &next->window);
  EXPECT_EQ(pixel(next, 5 + 2, 5 + 2), 0xFF0000u);
}

}  // namespace
