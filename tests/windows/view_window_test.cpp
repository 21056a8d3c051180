// A view window in the program: it shows a colour-corrected picture with markers,
// hovers and picks a marker through XTest input, and remembers its geometry.
#include <gtest/gtest.h>  // first: gtest before the X headers

#include "windows/view_window.h"

#include <vector>

#include "display/display_state.h"
#include "display/framebuffer_state.h"
#include "display/theme_colours.h"
#include "display/view_colour.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/scene_record.h"
#include "gui/message_routing.h"
#include "gui/theme.h"
#include "tests/windows/program_windows_fixture.h"

namespace {

class FramebufferViewTest : public ProgramWindowsFixture {
 protected:
  void TearDown() override {
    ProgramWindowsFixture::TearDown();
    // The display's curves the case set go back to the program's.
    view_colour_tables(&kept_, kColourTablesSet, nullptr);
  }
  GammaRecord kept_{};
};

// The colour of a marker's box in the theme, hovered or not: the marker's code, its select
// variant when hovered, and the code's fill when the theme gives it no style.
uint32_t marker_colour(const FramebufferView& view, bool hovered) {
  uint32_t code = hovered ? view.marker_code | THEME_PLANE_SELECT : view.marker_code;
  if (theme_style(code) == 0) code |= 3;
  return uint32_t(theme_colour_pixel(code) & 0xFFFFFF);
}

// The device's message receiver of the window test: counts the marker notices.
std::vector<uint32_t>& picked() {
  static std::vector<uint32_t> list;
  return list;
}

void record_notice(FramebufferDevice*, MessageRecord* message) {
  if (message->code == kViewNoticeCode) picked().push_back(payload_u32(message));
}

TEST_F(FramebufferViewTest, ViewWindowShowsACorrectedPictureWithMarkers) {
  // The display's window curves darken mid grey to a quarter: 0x80 becomes 0x40.
  view_colour_tables(&kept_, kColourTablesRead, nullptr);
  GammaRecord curves;
  gamma_record_init(&curves);
  curves.flags = kGammaSet1;
  for (int ch = 0; ch < 3; ++ch) curves.curves[0][3 * ch + 1] = 64;
  ASSERT_EQ(view_colour_tables(&curves, kColourTablesSet, nullptr), STATUS_OK);

  MovieRecord movie{};
  gamma_record_init(&movie.gamma);
  AttributeRecord* size = attribute_add(&movie.attributes, 4);
  size->tag = 'P';
  size->subtag = 100;
  be16_write(attribute_data(size), 640);
  be16_write(attribute_data(size) + 2, 480);

  auto vw = std::make_unique<ViewWindow>();
  ASSERT_EQ(view_create(vw.get(), &movie, nullptr, 0, 0, false), STATUS_OK);
  EXPECT_EQ(vw->placement_slot, 0);
  EXPECT_EQ(vw->view.device.aspect, 37449);
  DisplayGeometry geometry{};
  display_geometry_get(&geometry);
  EXPECT_EQ(vw->window.x, geometry.width - geometry.width / 16 - vw->window.width);
  FramebufferView& view = vw->view;
  ASSERT_TRUE(view.device.flags & kFbOpen);
  view.device.message = record_notice;
  picked().clear();

  // Left half mid grey, right half blue; markers on both halves.
  const int32_t w = view.device.head.width, h = view.device.head.height;
  std::vector<uint32_t> picture(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture[size_t(y) * size_t(w) + size_t(x)] = x < w / 2 ? 0xFF808080 : 0xFF0000FF;
  view.device.head.picture.words = picture.data();
  view.device.head.picture.form = 0;
  view_colour_apply(&view.device, &movie, kDisplayTypeAuto);
  EXPECT_EQ(picture[0], 0xFF404040u);
  ASSERT_EQ(view.device.head.control(view.device.head.target, kFbRender, 0), STATUS_OK);
  const Rect p = view_picture_rect(&view);
  FbPoint points[2] = {{p.x1 + w / 4, p.y1 + h / 2}, {p.x1 + 3 * w / 4, p.y1 + h / 2}};
  view.markers = points;
  view.marker_count = 2;
  view_marker_sizes(&view);
  view_refresh(&view);

  Window xid = vw->window.platform.x_window;
  auto pixel = [&](int x, int y) {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFu;
    uint32_t value = uint32_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
    XDestroyImage(image);
    return value;
  };
  EXPECT_EQ(pixel(p.x1 + 4, p.y1 + 4), 0x404040u);
  EXPECT_EQ(pixel(p.x2 - 5, p.y2 - 5), 0x0000FFu);
  // Marker boxes are filled with the marker colour, the hovered one with its select variant.
  ASSERT_GE(theme_complexity(view.marker_code), 2u) << "the theme draws the markers as boxes";
  EXPECT_EQ(pixel(points[0].x, points[0].y), marker_colour(view, false));
  EXPECT_EQ(pixel(points[1].x, points[1].y), marker_colour(view, false));
  EXPECT_NE(marker_colour(view, true), marker_colour(view, false));

  uint32_t hovered = 0, left = 0;
  long shot = 0;
  int32_t width = 0, height = 0, resized_height = 0, frame = 0;
  bool resized_open = false;
  std::vector<Step> steps = {
      {[&] {
         xtest_focus(observer_, xid);
         return true;
       }},
      {[&] { return bool(vw->window.flags & WINDOW_ACTIVE); }, 20},
      {[&] {
         xtest_move_to(observer_, xid, points[1].x, points[1].y);
         return true;
       }},
      {[&] {
         if (view.hover_marker != 1) return false;
         hovered = pixel(points[1].x, points[1].y);
         xtest_move_to(observer_, xid, p.x1 + 10, p.y1 + 10);
         return true;
       }},
      {[&] {
         if (view.hover_marker != -1) return false;
         left = pixel(points[1].x, points[1].y);
         xtest_move_to(observer_, xid, points[0].x + 1, points[0].y);
         return true;
       }},
      {[&] {
         if (view.hover_marker != 0) return false;
         xtest_button(observer_, true);
         xtest_button(observer_, false);
         return true;
       }},
      {[&] {
         if (picked().empty()) return false;
         // A resize reaches the window handler, which fits the picture again and reopens the
         // device at the new size: as wide as the window inside its frame, 4:3 high.
         frame = vw->window.width - view.device.head.width;
         XResizeWindow(observer_, xid, 500, 400);
         XFlush(observer_);
         return true;
       }},
      {[&] {
         if (vw->window.width != 500 || view.device.head.width != 500 - frame) return false;
         resized_height = view.device.head.height;
         resized_open = view.device.flags & kFbOpen;
         return true;
       }},
      // The shot first, then the window closes and remembers its geometry.
      {[&] {
         shot = screenshot(xid, "framebuffer_view");
         width = vw->window.width;
         height = vw->window.height;
         view_window_close(vw.get(), false);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  if (vw->window.flags & WINDOW_OPEN) view_window_close(vw.get(), false);
  EXPECT_EQ(hovered, marker_colour(view, true));
  EXPECT_EQ(left, marker_colour(view, false));
  ASSERT_EQ(picked().size(), 1u);
  EXPECT_EQ(picked()[0], 0u);
  EXPECT_EQ(view.selected_marker, 0);
  EXPECT_GT(shot, 0);
  EXPECT_GT(frame, 0);
  EXPECT_EQ(resized_height, (500 - frame) * 3 / 4);
  EXPECT_TRUE(resized_open);

  // Closing remembered the geometry; the next view window takes it once.
  EXPECT_EQ(view_slots_in_use(), 0u);
  EXPECT_EQ(fb_view_geometry()->width, width);
  auto again = std::make_unique<ViewWindow>();
  ASSERT_EQ(view_create(again.get(), nullptr, nullptr, 0, 0, false), STATUS_OK);
  EXPECT_EQ(again->placement_slot, kViewSlotRemembered);
  EXPECT_EQ(again->window.width, width);
  EXPECT_EQ(again->window.height, height);
  EXPECT_EQ(fb_view_geometry()->width, -1);
  view_window_close(again.get(), true);
  view_window_close(again.get(), false);
  chain_free_at(movie.attributes);
}

}  // namespace
