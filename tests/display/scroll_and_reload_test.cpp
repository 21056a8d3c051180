// Scrolling a window area, the playback screen's second display and the configuration reload.
#include "tests/display/display_test_support.h"

#include "display/display_options.h"
#include "display/draw_target.h"
#include "display/startup_progress.h"

namespace {

// The repaint hook gets no pointer to the fixture, so the rectangles are kept in a static list. It
// outlives a single test, which is why SetUp empties it.
std::vector<Rect>& repainted() {
  static std::vector<Rect> rects;
  return rects;
}
// Stores a copy, so the list does not depend on how long the caller's rectangle lives.
void note_repaint(WindowRecord*, const Rect* rect) { repainted().push_back(*rect); }

bool same(const Rect& a, const Rect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

class ScrollTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    repainted().clear();
    g_display_hooks.window_redraw_rect = note_repaint;
    open_display({{0, "white"}, {0x80, "red"}, {0xA0, "blue"}});
    window_ = make_window(0, 0, 200, 200, "Scroll");
    ASSERT_NE(window_, nullptr);
    // Makes the window the target of the drawing calls. The entry is a member because it is handed
    // over by pointer here and has to last until draw_pop in TearDown.
    draw_push(&entry_, &window_->target);
  }
  void TearDown() override {
    draw_pop();
    DisplayFixture::TearDown();
  }
  WindowRecord* window_ = nullptr;
  DrawStackEntry entry_{};
};

TEST_F(ScrollTest, ShiftAsWideAsTheRectRepaintsIt) {
  Rect rect{0, 0, 100, 50};
  // The shift equals the width of 100, so no old content stays inside and the whole rectangle
  // needs one repaint. The zero shift below must cause none.
  draw_scroll_area(window_, &rect, 100, 0);
  ASSERT_EQ(repainted().size(), 1u);
  EXPECT_TRUE(same(repainted()[0], rect));
  repainted().clear();
  draw_scroll_area(window_, &rect, 0, 0);
  EXPECT_TRUE(repainted().empty());
}

TEST_F(ScrollTest, ContentMovesAndTheUncoveredStripsAreRepainted) {
  draw_set_colour(0x80);
  Rect red{10, 10, 20, 20};
  draw_fill_rect(&red);
  draw_set_colour(0xA0);
  Rect blue{40, 40, 50, 50};
  draw_fill_rect(&blue);
  Rect area{0, 0, 100, 100};
  draw_scroll_area(window_, &area, 30, -10);
  // The observer reads over its own connection, so the server must have finished the drawing
  // first.
  XSync(g_display.main.display, False);
  Window w = window_->platform.x_window;
  EXPECT_EQ(observer_->pixel(w, 45, 5), 0xFF0000u);   // red moved from 10,10 to 40,0
  EXPECT_EQ(observer_->pixel(w, 75, 35), 0x0000FFu);  // blue moved from 40,40 to 70,30
  ASSERT_GE(repainted().size(), 2u);
  // The left strip has the full height, and the bottom strip starts at x = 30, so the shared
  // corner is not repainted twice.
  EXPECT_TRUE(same(repainted()[0], Rect{0, 0, 30, 100}));
  EXPECT_TRUE(same(repainted()[1], Rect{30, 90, 100, 100}));
}

class SecondDisplayTest : public DisplayFixture {};

TEST_F(SecondDisplayTest, PlaybackScreenOnASecondConnection) {
  open_display({{0, "white"}});
  // The rest of the line after xdpy is the display name.
  window_options_parse(("percent=90 xdpy=" + server_.name()).c_str());
  ASSERT_NE(g_display.second, nullptr);
  // Both connections lead to the same test server, so a different display pointer shows that a
  // second one was really opened.
  EXPECT_NE(g_display.second->display, g_display.main.display);
  EXPECT_NE(g_display.second->gc, nullptr);
  EXPECT_EQ(g_display_options.play_percent, 90);
  fullscreen_blank_show(0);
  std::string tree = server_.run("xwininfo -root -children");
  size_t first = tree.find("1280x1024+0+0");
  ASSERT_NE(first, std::string::npos) << tree;
  // Searching from behind the first match demands two windows of that size at the origin.
  EXPECT_NE(tree.find("1280x1024+0+0", first + 1), std::string::npos) << tree;
  display_close(0);
  EXPECT_EQ(g_display.second, nullptr);
}

TEST_F(SecondDisplayTest, ReloadRepaintsWindowBackgrounds) {
  open_display({{0, "white"}});
  WindowRecord* window = make_window(0, 0, 60, 60, "Reload");
  ASSERT_NE(window, nullptr);
  // The window stays in place while resources and connection are given up and taken again. The
  // colour is set between opening and starting.
  display_resources_free(1);
  display_close(1);
  ASSERT_EQ(display_open(1), 0);
  ASSERT_EQ(theme_colour_set(0, "#336699", 0), 0);
  ASSERT_EQ(display_start(1), 0);
  XSync(g_display.main.display, False);
  // Clearing makes the server fill the window with its background, so the pixel shows the
  // background itself and not something drawn over it.
  XClearWindow(observer_->display(), window->platform.x_window);
  XSync(observer_->display(), False);
  EXPECT_EQ(observer_->pixel(window->platform.x_window, 30, 30), 0x336699u);
}

}  // namespace
