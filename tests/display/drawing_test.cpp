// Drawing into a real window under Xvfb, read back by another client.
#include "tests/display/display_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "display/draw_target.h"

namespace {

// Each test draws through the current draw target into a 300 by 200 window, waits in sync(), and
// then reads pixels through observer_, a second client, so the server's own picture is what gets
// checked. SetUp binds colour codes to X colour names and pushes the window's target; tests draw
// by code but compare with 0xRRGGBB values. The sync must stand between the last drawing call and
// the first read, because Xlib buffers requests on the drawing connection.
constexpr uint32_t kRed = 0x0E0, kGreen = 0x100, kBlue = 0x120, kWhite = 0x140;

class DrawingTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // Code 0 is the canvas: gray50 is 0x7F7F7F in X, the value expected wherever nothing was
    // drawn.
    open_display({{0, "gray50"}, {kRed, "red"}, {kGreen, "#00ff00"}, {kBlue, "blue"},
                  {kWhite, "white"}});
    window_ = make_window(100, 100, 300, 200, "Drawing");
    ASSERT_NE(window_, nullptr);
    // The entry is a fixture member, so it outlives the test body and still exists when TearDown
    // pops it.
    draw_push(&entry_, &window_->target);
  }
  void TearDown() override {
    draw_pop();
    DisplayFixture::TearDown();
  }
  // Waits until the server has carried out every request so far; False keeps queued events.
  void sync() { XSync(g_display.main.display, False); }
  uint32_t at(int x, int y) { return observer_->pixel(window_->platform.x_window, x, y); }

  WindowRecord* window_ = nullptr;
  DrawStackEntry entry_{};
};

TEST_F(DrawingTest, WindowBackgroundIsTheCanvasColour) {
  sync();
  EXPECT_EQ(at(5, 5), 0x7F7F7Fu);
  EXPECT_EQ(at(299, 199), 0x7F7F7Fu);
}

TEST_F(DrawingTest, RectanglesInEitherCornerOrder) {
  draw_set_colour(kRed);
  Rect rect{10, 20, 4, 8};  // fills 6 x 12 pixels at 4, 8
  draw_fill_rect(&rect);
  // Both x values are 50, so the width is zero and no blue may appear, whatever the height.
  Rect empty{50, 50, 50, 90};
  draw_set_colour(kBlue);
  draw_fill_rect(&empty);
  sync();
  // 6 x 12 = 72. The larger coordinates are exclusive: column 9 is filled, column 10 is canvas.
  EXPECT_EQ(observer_->count(window_->platform.x_window, 0, 0, 40, 40, 0xFF0000), 72);
  EXPECT_EQ(at(4, 8), 0xFF0000u);
  EXPECT_EQ(at(9, 19), 0xFF0000u);
  EXPECT_EQ(at(10, 19), 0x7F7F7Fu);
  EXPECT_EQ(observer_->count(window_->platform.x_window, 40, 40, 20, 60, 0x0000FF), 0);
}

TEST_F(DrawingTest, LinesPointsAndSegments) {
  draw_set_colour(kGreen);
  draw_line(0, 50, 99, 50);
  draw_set_colour(kBlue);
  draw_point(150, 150);
  DrawSegment segments[2] = {{200, 10, 200, 19}, {210, 10, 219, 10}};
  draw_segments(segments, 2);
  draw_line_twin(0, 60, 9, 60);
  sync();
  // Both end points are drawn, so x 0 to 99 gives 100 pixels. The strip is 300 wide, so a line
  // running too far would fail as well.
  EXPECT_EQ(observer_->count(window_->platform.x_window, 0, 50, 300, 1, 0x00FF00), 100);
  EXPECT_EQ(at(150, 150), 0x0000FFu);
  EXPECT_EQ(observer_->count(window_->platform.x_window, 200, 10, 1, 10, 0x0000FF), 10);
  EXPECT_EQ(observer_->count(window_->platform.x_window, 210, 10, 10, 1, 0x0000FF), 10);
  EXPECT_EQ(observer_->count(window_->platform.x_window, 0, 60, 20, 1, 0x0000FF), 10);
}

TEST_F(DrawingTest, PolylineKeepsTheFirst128Points) {
  std::vector<DrawPoint> points;
  // The points lie one pixel apart, so the pixel count equals the number of points kept: x 0 to
  // 127 is 128.
  for (int i = 0; i < 200; ++i) points.push_back({i, 100});
  draw_set_colour(kRed);
  draw_polyline(points.data(), 200);
  DrawPoint one{5, 150};
  draw_polyline(&one, 1);
  sync();
  EXPECT_EQ(observer_->count(window_->platform.x_window, 0, 100, 300, 1, 0xFF0000), 128);
  EXPECT_EQ(at(5, 150), 0x7F7F7Fu);
}

TEST_F(DrawingTest, SegmentsKeepTheFirst64) {
  std::vector<DrawSegment> segments;
  // Each segment is a single pixel on an even column, so the count of green pixels is the count of
  // segments drawn.
  for (int i = 0; i < 70; ++i) segments.push_back({i * 2, 150, i * 2, 150});
  draw_set_colour(kGreen);
  draw_segments(segments.data(), 70);
  draw_segments(segments.data(), 0);
  sync();
  EXPECT_EQ(observer_->count(window_->platform.x_window, 0, 150, 300, 1, 0x00FF00), 64);
}

TEST_F(DrawingTest, CopyAreaIntoAnotherTarget) {
  DrawTarget pixmap{};
  ASSERT_EQ(pixmap_target_create(30, 30, &pixmap, window_), 0);
  draw_set_colour(kRed);
  Rect square{40, 40, 50, 50};
  draw_fill_rect(&square);
  Rect from{35, 35, 55, 55};
  // Here the rectangle is the source and 0, 0 the destination; in draw_copy_from the numbers are
  // the source and the rectangle the destination. The 10 x 10 square at 40 lands at 5 in the
  // pixmap, then at 205, 105 in the window.
  draw_copy_area(&pixmap, &from, 0, 0);  // window to pixmap
  Rect back{200, 100, 220, 120};
  draw_copy_from(&pixmap, 0, 0, &back);  // pixmap to window
  sync();
  EXPECT_EQ(observer_->count(window_->platform.x_window, 195, 95, 30, 30, 0xFF0000), 100);
  EXPECT_EQ(at(205, 105), 0xFF0000u);
  EXPECT_EQ(at(204, 104), 0x7F7F7Fu);
  pixmap_target_destroy(&pixmap);
}

TEST_F(DrawingTest, FilledPolygon) {
  DrawPoint triangle[3] = {{20, 120}, {60, 120}, {20, 160}};
  draw_set_colour(kBlue);
  draw_fill_polygon(triangle, 3);
  sync();
  EXPECT_EQ(at(25, 125), 0x0000FFu);
  EXPECT_EQ(at(55, 155), 0x7F7F7Fu);
  int filled = observer_->count(window_->platform.x_window, 15, 115, 50, 50, 0x0000FF);
  // The legs are 40 long, so the area is 800; the margin allows for how edge pixels are counted.
  EXPECT_GT(filled, 700);
  EXPECT_LT(filled, 900);
}

TEST_F(DrawingTest, PixmapTargetInsideWindowDrawingRestoresColour) {
  draw_set_colour(kRed);
  Rect a{0, 0, 10, 10};
  draw_fill_rect(&a);
  DrawTarget pixmap{};
  ASSERT_EQ(pixmap_target_create(20, 20, &pixmap, window_), 0);
  DrawStackEntry inner{};
  draw_push(&inner, &pixmap);
  draw_set_colour(kGreen);
  Rect all{0, 0, 20, 20};
  draw_fill_rect(&all);
  draw_pop();
  // The window target is current again; its red is sent again before the next primitive.
  Rect b{20, 0, 30, 10};
  draw_fill_rect(&b);
  // Covers x 0 to 19 only, so the second red rectangle, which starts at x 20, stays visible.
  Rect copy{0, 0, 20, 20};
  draw_copy_from(&pixmap, 0, 0, &copy);
  sync();
  EXPECT_EQ(at(25, 5), 0xFF0000u);
  EXPECT_EQ(at(5, 5), 0x00FF00u);  // the pixmap was copied over the first rectangle
  pixmap_target_destroy(&pixmap);
  EXPECT_EQ(pixmap.drawable, 0u);
}

TEST_F(DrawingTest, RetargetSendsTheNewTargetsColour) {
  DrawTarget pixmap{};
  ASSERT_EQ(pixmap_target_create(10, 10, &pixmap, window_), 0);
  draw_set_colour(kRed);
  Rect dot{0, 0, 1, 1};
  draw_fill_rect(&dot);  // the GC now holds red
  draw_retarget(&pixmap);
  EXPECT_EQ(draw_current(), &pixmap);
  Rect all{0, 0, 10, 10};
  draw_fill_rect(&all);  // in the pixmap target's own colour, black
  // Retargeting pushed no stack entry, so the window is made current by hand; the copy below must
  // land in it.
  draw_retarget(&window_->target);
  Rect into{100, 100, 110, 110};
  draw_copy_from(&pixmap, 0, 0, &into);
  sync();
  EXPECT_EQ(observer_->count(window_->platform.x_window, 100, 100, 10, 10, 0x000000), 100);
  pixmap_target_destroy(&pixmap);
  display_bell();
}

TEST_F(DrawingTest, ColourIsCurrent) {
  draw_set_colour(kRed);
  // The result is a status, not a truth value: 0 when the given code is current, 3 when another
  // one is.
  EXPECT_EQ(colour_is_current(kRed), 0);
  EXPECT_EQ(colour_is_current(kBlue), 3);
}

TEST_F(DrawingTest, TextIsDrawnInTheThemeColour) {
  draw_set_colour(kBlue);
  draw_set_font(0);
  draw_text("Tamlo", 5, 20, 40);
  Rect extent{};
  text_extent("Tamlo", 5, &extent);
  sync();
  EXPECT_LT(extent.y1, 0);
  EXPECT_GT(extent.x2 - extent.x1, 15);
  Window w = window_->platform.x_window;
  // The extent is relative to the text origin and y1 is negative, so the box begins above the
  // baseline at 40.
  int ink = observer_->count_blue(w, 20 + extent.x1, 40 + extent.y1, extent.x2 - extent.x1,
                                  extent.y2 - extent.y1);
  EXPECT_GT(ink, 20);
  // Nothing is drawn beyond the measured box.
  EXPECT_EQ(observer_->count(w, 20 + extent.x2 + 2, 0, 100, 80, 0x7F7F7F, true), 0);
  // The last argument inverts the count: pixels that differ from the canvas are counted, and none
  // may exist.
  EXPECT_EQ(observer_->count(w, 0, 40 + extent.y2 + 1, 120, 30, 0x7F7F7F, true), 0);
}

TEST_F(DrawingTest, ScreenshotWithXwd) {
  draw_set_colour(kRed);
  Rect rect{10, 10, 60, 40};
  draw_fill_rect(&rect);
  DrawPoint star[5] = {{150, 20}, {170, 80}, {120, 40}, {180, 40}, {130, 80}};
  draw_set_colour(kBlue);
  draw_fill_polygon(star, 5);
  draw_set_colour(kGreen);
  draw_line(0, 199, 299, 0);
  draw_set_colour(kWhite);
  draw_text("Tamlo display", 13, 20, 150);
  sync();
  // 300 x 200 x 3 is 180000, so an empty or cut capture fails.
  EXPECT_GE(server_.screenshot(window_->platform.x_window, "display_primitives"), 300L * 200 * 3);
}

}  // namespace
