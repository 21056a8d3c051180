// Framebuffer views: the picture-area fit, markers and their hit test, symbols through a path
// sink, overlays; the view window's test is in tests/windows/view_window_test.cpp.
#include <gtest/gtest.h>

#include "gui/framebuffer_view.h"
#include "tests/gui/widget_test_support.h"

#include <cstring>
#include <vector>

#include "display/display_framebuffer.h"
#include "display/display_state.h"
#include "display/framebuffer_state.h"
#include "display/view_colour.h"
#include "foundation/byte_order.h"
#include "gui/symbols.h"

namespace {

// The views need the framebuffer state and the display framebuffer device; the engine is the
// widget fixture's. The framebuffer module (scene/framebuffer_module.h) starts the same parts
// with the sheet, which the views do not use.
class FramebufferViewTest : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    ASSERT_EQ(fb_state_create(), STATUS_OK);
    ASSERT_EQ(display_fb_init(), STATUS_OK);
    ASSERT_EQ(fb_state_register(), STATUS_OK);
  }
  void TearDown() override {
    fb_state_release();
    display_fb_exit();
    WidgetFixture::TearDown();
  }
};

// A hidden windowed view without a window: only the geometry is computed.
FramebufferView* bare_view(FramebufferView* view, Rect gadget, uint32_t flags) {
  view_init(view, nullptr, nullptr);
  view->device.flags = flags;
  view->gadget.box.rect = gadget;
  view->gadget.flags &= ~kViewShown;
  return view;
}

TEST_F(FramebufferViewTest, PictureAreaFitsTheFrameAspect) {
  struct Case {
    Rect gadget;
    uint32_t percent;
    Rect area;
    int32_t width, height;
  };
  for (const Case c : {Case{{0, 0, 401, 251}, 100, {32, 0, 365, 250}, 333, 250},
                       Case{{0, 0, 641, 481}, 100, {0, 0, 640, 480}, 640, 480},
                       Case{{0, 0, 641, 481}, 0, {0, 0, 640, 480}, 640, 480},
                       // Within two pixels of the area height the full height is taken.
                       Case{{0, 0, 641, 482}, 100, {0, 0, 640, 481}, 640, 481},
                       Case{{0, 0, 641, 485}, 100, {0, 2, 640, 482}, 640, 480}}) {
    FramebufferView view;
    bare_view(&view, c.gadget, kFbWindowed);
    view.device.size_percent = c.percent;
    ASSERT_EQ(view_framebuffer(&view), STATUS_OK);
    EXPECT_EQ(view.picture_area.x1, c.area.x1) << c.gadget.x2 << "x" << c.gadget.y2;
    EXPECT_EQ(view.picture_area.y1, c.area.y1) << c.gadget.y2;
    EXPECT_EQ(view.picture_area.x2, c.area.x2) << c.gadget.x2;
    EXPECT_EQ(view.picture_area.y2, c.area.y2) << c.gadget.y2;
    EXPECT_EQ(view.device.head.width, c.width);
    EXPECT_EQ(view.device.head.height, c.height);
    EXPECT_FALSE(view.device.flags & kFbOpen);
  }
  // Too small for a picture.
  FramebufferView tiny;
  bare_view(&tiny, {0, 0, 2, 40}, kFbWindowed);
  view_framebuffer(&tiny);
  EXPECT_TRUE(tiny.gadget.flags & kViewTooSmall);
}

TEST_F(FramebufferViewTest, MarkerHitsAndMoves) {
  FramebufferView view;
  bare_view(&view, {0, 0, 641, 481}, kFbWindowed);
  view.marker_half[0] = view.marker_half[1] = 3 * 8;
  FbPoint points[2] = {{100, 100}, {103, 101}};
  view.markers = points;
  view.marker_count = 2;
  // Both under the pointer: the higher index wins, unless the selected one is hit.
  EXPECT_EQ(view_marker_hit(&view, 101, 100, false), STATUS_NONE);
  EXPECT_EQ(view.hover_marker, 1);
  EXPECT_EQ(view.grab_offset.x, 2);
  EXPECT_EQ(view.grab_offset.y, 1);
  view.selected_marker = 0;
  EXPECT_EQ(view_marker_hit(&view, 101, 100, false), STATUS_NONE);
  EXPECT_EQ(view.hover_marker, 0);
  EXPECT_EQ(view_marker_hit(&view, 200, 200, false), STATUS_OK);
  EXPECT_EQ(view.hover_marker, -1);
  // Setting the same points changes nothing; a moved one answers the box to redraw.
  FbPoint same[2] = {{100, 100}, {103, 101}};
  Rect out = {1, 2, 3, 4};
  EXPECT_EQ(view_markers_set(&view, same, &out), STATUS_OK);
  EXPECT_EQ(out.x1, 1);
  FbPoint moved[2] = {{100, 100}, {110, 90}};
  EXPECT_EQ(view_markers_set(&view, moved, &out), STATUS_NONE);
  EXPECT_EQ(out.x1, 100);
  EXPECT_EQ(out.y1, 87);
  EXPECT_EQ(out.x2, 114);
  EXPECT_EQ(out.y2, 105);
  EXPECT_EQ(points[1].x, 110);
}

struct RecordingSink {
  SymbolPathSink sink;
  std::vector<std::vector<DrawPoint>> paths;
};

void record_path(SymbolPathSink* sink, const DrawPoint* points, int32_t count) {
  reinterpret_cast<RecordingSink*>(sink)->paths.emplace_back(points, points + count);
}

TEST_F(FramebufferViewTest, SymbolsThroughAPathSink) {
  struct Case {
    uint32_t letter, variant;
    Rect rect;
    size_t paths;
    uint32_t code;
  };
  for (const Case c : {Case{'D', 0, {0, 0, 10, 4}, 0, 0x4A0}, Case{'D', 0, {0, 0, 10, 9}, 1, 0x4A0},
                       Case{'P', 30, {0, 0, 16, 12}, 4, 0x6A0}, Case{'P', 0, {0, 0, 16, 12}, 4, 0x600},
                       Case{'P', 1, {0, 0, 16, 12}, 7, 0x6A0}, Case{'P', 9, {0, 0, 16, 12}, 6, 0x640},
                       Case{'M', 9, {0, 0, 16, 12}, 5, 0x6C0}, Case{'M', 20, {0, 0, 16, 12}, 4, 0x640},
                       Case{'S', 3, {0, 0, 16, 12}, 1, 0x620}, Case{'Q', 0, {0, 0, 16, 12}, 0, 0x4A0}}) {
    RecordingSink r{{record_path}, {}};
    symbol_draw(&c.rect, c.letter, c.variant, &r.sink);
    EXPECT_EQ(r.paths.size(), c.paths) << char(c.letter) << c.variant;
    EXPECT_EQ(symbol_theme_code(c.letter, c.variant), c.code) << char(c.letter) << c.variant;
  }
  // Single lines reach the sink as two points: the plus of variant 1.
  RecordingSink r{{record_path}, {}};
  const Rect rect = {0, 0, 16, 12};
  symbol_draw(&rect, 'P', 1, &r.sink);
  ASSERT_EQ(r.paths.size(), 7u);
  EXPECT_EQ(r.paths[5].size(), 2u);
  RecordingSink o{{record_path}, {}};
  const Rect box = {0, 0, 8, 8};
  symbol_draw_outline(&box, 7, &o.sink);
  symbol_draw_outline(&box, 8, &o.sink);
  ASSERT_EQ(o.paths.size(), 3u);
  EXPECT_EQ(o.paths[0].size(), 5u);
  EXPECT_EQ(o.paths[1][1].x, 7);
}

TEST_F(FramebufferViewTest, OverlaysLinesAndOutlinesAreClippedAndErased) {
  TestWindow* w = open_window("W", 10, 10, 400, 300);
  FramebufferView view;
  view_init(&view, nullptr, &w->window);
  view.device.flags = kFbWindowed;  // no themed frame: the picture fills the gadget
  view.gadget.box.rect = {0, 0, 401, 301};
  view.gadget.flags |= kViewShown;
  ASSERT_EQ(view_framebuffer(&view), STATUS_OK);
  ASSERT_TRUE(view.device.flags & kFbOpen);
  const int32_t pw = view.device.head.width, ph = view.device.head.height;
  std::vector<uint32_t> black(size_t(pw) * size_t(ph), 0xFF000000);
  view.device.head.picture.words = black.data();
  view.device.head.control(view.device.head.target, kFbRender, 0);
  view_refresh(&view);
  const Rect p = view_picture_rect(&view);
  const uint32_t c = 0xC0C0C0, second = 0x000080;  // the dialog-look view colour and its variant
  EXPECT_EQ(pixel(w, p.x1 + 120, p.y1 + 120), 0x000000u);

  // A double outline; a 3 x 3 rectangle has no room for the inner one.
  Rect shown = {0, 0, 0, 0};
  const Rect box = {p.x1 + 100, p.y1 + 100, p.x1 + 140, p.y1 + 130};
  ASSERT_EQ(view_draw_overlay(&view, &shown, &box, nullptr, 0), STATUS_OK);
  EXPECT_EQ(pixel(w, box.x1, box.y1), c);
  EXPECT_EQ(pixel(w, box.x1 + 1, box.y1 + 1), second);
  EXPECT_EQ(pixel(w, box.x1 + 5, box.y1 + 5), 0x000000u);
  EXPECT_EQ(shown.x1, box.x1);
  {
    DrawStackEntry entry;
    draw_push(&entry, &w->window.target);
    const Rect small = {p.x1 + 50, p.y1 + 50, p.x1 + 53, p.y1 + 53};
    view_draw_double_rect(0x430, &small);
    draw_pop();
    EXPECT_EQ(pixel(w, small.x1, small.y1), c);
    EXPECT_EQ(pixel(w, small.x1 + 1, small.y1 + 1), 0x000000u);
  }
  // Moved elsewhere: the old outline is erased by putting the picture under it again.
  const Rect moved = {p.x1 + 200, p.y1 + 150, p.x1 + 230, p.y1 + 170};
  view_draw_overlay(&view, &shown, &moved, nullptr, 0);
  EXPECT_EQ(pixel(w, box.x1, box.y1), 0x000000u);
  EXPECT_EQ(pixel(w, moved.x1, moved.y1), c);
  // An ellipse inscribed in the rectangle: its left and top points are drawn, the corners not.
  Rect oval_shown = {0, 0, 0, 0};
  const Rect oval = {p.x1 + 20, p.y1 + 200, p.x1 + 120, p.y1 + 260};
  view_draw_overlay(&view, &oval_shown, &oval, nullptr, 0x1);
  EXPECT_EQ(pixel(w, oval.x1, (oval.y1 + oval.y2) / 2), c);
  EXPECT_EQ(pixel(w, oval.x1 + 1, (oval.y1 + oval.y2) / 2), second);
  EXPECT_EQ(pixel(w, oval.x1, oval.y1), 0x000000u);
  // A line overlay reaching outside the picture is cut at its edge; the second line lies one
  // pixel below a flat line.
  const Rect line = {p.x1 - 50, p.y1 + 10, p.x1 + 50, p.y1 + 10};
  view_draw_line_overlay(&view, &line);
  EXPECT_EQ(pixel(w, p.x1, p.y1 + 10), c);
  EXPECT_EQ(pixel(w, p.x1, p.y1 + 11), second);
  EXPECT_EQ(pixel(w, p.x1 + 51, p.y1 + 10), 0x000000u);
  view_close(&view);
  EXPECT_FALSE(view.device.flags & kFbOpen);
}

}  // namespace
