// The Record variant's canvas overlays and the crop window's "Select all", seen through the
// level window under Xvfb: "Guide lines" draws the field guide over the live canvas, and
// "Select all" switches cropping on with the whole picture.
#include "tests/windows/picture/picture_window_fixture.h"

#include <X11/Xutil.h>

#include <functional>
#include <vector>

#include "capture/capture_parameters.h"
#include "capture/display_panels.h"
#include "gui/framebuffer_view.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/record_panel.h"

namespace {

// Runs an open Record window through lists of steps and checks both its state and the pixels that
// reach the screen. A step either acts once or is tried again until its condition holds, so each
// action is followed by a wait for the result that the next step relies on. The steps share locals
// by reference, which must therefore outlive run_steps. Some tests send real clicks and keys,
// which need the right window focused first; others set a value and call the handler directly.
// Capture parameters, the crop rectangle and the display flags are changed in place on the
// window's own state.
class RecordOverlaysTest : public PictureWindowTest {
 protected:
  // Closes the crop window before the base class ends the script. Both the level window and its
  // panels may be absent by then, so each is checked first.
  void script_ending() override {
    if (PictureWindow* w = window(); w && w->record.panels) crop_panel_close(&w->record.panels->crop_panel);
    PictureWindowTest::script_ending();
  }
  // The canvas view's pixels on the screen in the guide's dark blue.
  int64_t guide_pixels(const GadgetRecord& view) {
    // The drawing goes out on the program's own display connection while the image is read through
    // observer_. Waiting for the server to work off the drawing requests keeps the read from
    // seeing an older picture.
    XSync(g_display.main.display, False);
    const Rect& r = view.box.rect;
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes,
                              ZPixmap);
    // -1 keeps a failed read apart from a view without guide pixels, so the test that expects 0
    // fails instead of passing by accident.
    if (!image) return -1;
    int64_t n = 0;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x) {
        const uint32_t p = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
        // Red and green must be zero and blue at least 0x20: 0x000040 counts, black does not, and
        // neither does 0x102060, since its red and green are set.
        if ((p & 0xFFFF00) == 0 && (p & 0xFF) >= 0x20) ++n;
      }
    XDestroyImage(image);
    return n;
  }
};

TEST_F(RecordOverlaysTest, GuideLinesDrawTheFieldGuideOverTheCanvas) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  int32_t* p = w->capture.parameters.values;
  // -1 is a count no successful read gives, so a step that never ran cannot pass for a measured
  // zero.
  int64_t without = -1, with = -1;
  std::vector<Step> steps = {
      act([&] {
        p[kCapGuideLines] = 0;
        canvas_refresh(w, kRefreshRequest);
      }, 30),
      act([&] {
        // The old state is counted before the parameter changes; the refresh asked for here is
        // measured only in the next step, once the window has had time to draw.
        without = guide_pixels(w->canvas_view.gadget);
        p[kCapGuideLines] = 1;
        canvas_refresh(w, kRefreshRequest);
      }, 30),
      act([&] {
        with = guide_pixels(w->canvas_view.gadget);
        EXPECT_GT(screenshot(xid(), "record_guide_lines"), 0);
      }, 0)};
  ASSERT_TRUE(run_steps(steps, 4000));
  // A zero count without the guide shows that nothing else in the view has this colour, so the
  // pixels counted below come from the guide.
  EXPECT_EQ(without, 0);
  EXPECT_GT(with, 20) << "the guide crosses the canvas";
}

TEST_F(RecordOverlaysTest, SelectAllSwitchesCroppingOnWithTheWholePicture) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  ASSERT_NE(r.panels, nullptr);
  CropToContentPanel& panel = r.panels->crop_panel;
  uint16_t* crop = w->capture.crop;
  // Cropping starts switched off, otherwise the check that "Select all" switched it on would prove
  // nothing.
  r.panels->crop.options &= ~kDisplayCropEnabled;
  record_crop_sync(w);
  // All four values differ from those of the whole picture (0, 0, 0x4000, 0x4000), so each check
  // below needs a real write.
  const uint16_t part[4] = {100, 200, 3000, 4000};
  std::copy(part, part + 4, crop);
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return (level_->window.flags & WINDOW_ACTIVE) != 0;
                              }, 10},
                             {[&] {
                                click_gadget(xid(), r.crop.gadget);
                                return true;
                              }, 20},
                             {[&] { return panel.built && panel.window.platform.x_window != 0; }, 10},
                             {[&] {
                                click_gadget(panel.window.platform.x_window, panel.select_all.gadget);
                                return true;
                              }, 20},
                             {[&] { return crop[2] == 0x4000; }, 5}};
  steps.push_back(act([&] {
    EXPECT_EQ(crop[0], 0);
    EXPECT_EQ(crop[1], 0);
    EXPECT_EQ(crop[3], 0x4000);
    EXPECT_TRUE(r.panels->crop.options & kDisplayCropEnabled) << "cropping was switched on";
    EXPECT_EQ(panel.box_values[2].choice, 1u) << "its box shows it";
    EXPECT_TRUE(w->state.flags & kDisplayCropping);
    EXPECT_TRUE(r.crop.button_flags & BUTTON_ON) << "the page's \"Crop\" lights";
    // While a capture waits nothing changes.
    std::copy(part, part + 4, crop);
    // The rectangle was just put back to the part; had it stayed whole, a reset that went through
    // could not be told from one that was refused.
    w->state.flags |= kDisplayCapturePending;
    crop_reset(w);
    EXPECT_EQ(crop[2], 3000);
    w->state.flags &= ~kDisplayCapturePending;
  }, 0));
  EXPECT_TRUE(run_steps(steps, 4000));
}

// Keys over the crop window: Control-A crops to the whole picture even while cropping is on
// (its markers follow the new rectangle), "I" flips "Crop enabled" with the page's toggle, the
// display flag and the window's other gadgets; a key the window does not know is the level
// window's.
TEST_F(RecordOverlaysTest, CropWindowKeysSelectAllAndFlipCropping) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  ASSERT_NE(r.panels, nullptr);
  CropToContentPanel& panel = r.panels->crop_panel;
  uint16_t* crop = w->capture.crop;
  // Of a full span of 0x4000 = 16384, 4096 is a quarter and 8192 a half, so every corner lies
  // inside the picture and has room to move outwards.
  const uint16_t part[4] = {4096, 4096, 8192, 8192};
  FbPoint before[4] = {};
  auto crop_window_focused = [&] {
    xtest_focus(observer_, panel.window.platform.x_window);
    return (panel.window.flags & WINDOW_ACTIVE) != 0;
  };
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return (level_->window.flags & WINDOW_ACTIVE) != 0;
       }, 10},
      act([&] {
        std::copy(part, part + 4, crop);
        r.panels->crop.options |= kDisplayCropEnabled;
        record_crop_sync(w);
        capture_markers_update(w);
        // A failed ASSERT leaves only this lambda: the click is then skipped and the wait for the
        // crop window is not met.
        ASSERT_EQ(w->canvas_view.marker_count, 4);
        std::copy(w->crop_corners, w->crop_corners + 4, before);
        click_gadget(xid(), r.crop.gadget);
      }, 20),
      {[&] { return panel.built && panel.window.platform.x_window != 0; }, 10},
      {crop_window_focused, 10},
      act([&] { key(XK_a, true); }, 20),
      {[&] { return crop[2] == 0x4000; }, 5},
      act([&] {
        EXPECT_EQ(crop[0], 0);
        EXPECT_EQ(crop[3], 0x4000);
        EXPECT_EQ(w->canvas_view.marker_count, 4);
        EXPECT_LT(w->crop_corners[0].x, before[0].x) << "the markers moved out to the whole picture";
        EXPECT_GT(w->crop_corners[3].y, before[3].y);
      }, 0),
      act([&] { key(XK_i); }, 20),
      {[&] { return panel.box_values[2].choice == 0; }, 5},
      act([&] {
        EXPECT_FALSE(w->state.flags & kDisplayCropping) << "cropping went off with its box";
        EXPECT_FALSE(r.crop.button_flags & BUTTON_ON) << "the page's \"Crop\" goes dark";
        EXPECT_TRUE(panel.enclose.gadget.flags & kPanelInactive) << "the options wait for cropping";
        EXPECT_EQ(w->canvas_view.marker_count, 0) << "no crop corners are shown";
      }, 0),
      act([&] { key(XK_i); }, 20),
      {[&] {
         // The second "I" has to bring back everything the first one took away, so all four signs
         // are awaited together.
         return panel.box_values[2].choice == 1 && (w->state.flags & kDisplayCropping) &&
                (r.crop.button_flags & BUTTON_ON) && !(panel.enclose.gadget.flags & kPanelInactive);
       }, 5},
      act([&] {
        // While a capture waits, the box flips but cropping itself stays.
        w->state.flags |= kDisplayCapturePending;
        key(XK_i);
      }, 20),
      {[&] { return panel.box_values[2].choice == 0; }, 5},
      act([&] {
        EXPECT_TRUE(w->state.flags & kDisplayCropping);
        w->state.flags &= ~kDisplayCapturePending;
      }, 0)};
  EXPECT_TRUE(run_steps(steps, 4000));
}

TEST_F(RecordOverlaysTest, TheShadowMaskShadesFromItsSlidersColumn) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  int32_t* p = w->capture.parameters.values;
  uint32_t left = 0, right = 0;
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return (level_->window.flags & WINDOW_ACTIVE) != 0;
       }, 10},
      act([&] {
        // "The paper is white": the black canvas is content, which the shadow shades.
        p[kCapWhitePaper] = 1;
        // The mask starts at 0, so the double click turns it on rather than off.
        p[kCapShadowMask] = 0;
        canvas_refresh(w, kRefreshParameters);
        list_scroll_to(&r.parameter_list, kCapMirrorX, 0, 0);
      }),
      // A double click on "Shadow mask" switches it on; its slider comes under the canvas.
      list_row_click(r.parameter_list, kCapShadowMask, 2),
      {[&] { return p[kCapShadowMask] == 1 && (r.shadow_slider.gadget.flags & GADGET_ACTIVE); }, 10},
      act([&] {
        const Rect view = view_picture_rect(&w->canvas_view);
        const Rect& slider = r.shadow_slider.gadget.box.rect;
        EXPECT_EQ(slider.x1, view.x1) << "lined up under the canvas";
        EXPECT_EQ(slider.x2, view.x2);
        EXPECT_GE(slider.y1, w->canvas_view.gadget.box.rect.y2);
        // The slider counts the visible canvas columns: with 400 visible, total is 400 and the
        // position set below is 200, the middle.
        EXPECT_EQ(r.shadow_value.total, uint32_t(w->state.view_visible.x2 - w->state.view_visible.x1));
        r.shadow_value.position = r.shadow_value.total / 2;
        // The position was written by hand, without a drag to report it, so the page's command is
        // called directly.
        record_page_command(w, nullptr, kRecShadowColumn);
      }, 30),
      // The redraw comes on an idle pass: wait until the right half is shaded.
      {[&] {
         const Rect view = view_picture_rect(&w->canvas_view);
         const int mid_y = (view.y1 + view.y2) / 2;
         // The samples lie a quarter and three quarters across: in a view 400 wide, columns 100
         // and 300, one on each side of the shadow's start at 200.
         left = pixel(xid(), view.x1 + (view.x2 - view.x1) / 4, mid_y);
         right = pixel(xid(), view.x1 + 3 * (view.x2 - view.x1) / 4, mid_y);
         return right == 0x102060u;
       }, 0},
      act([&] { EXPECT_GT(screenshot(xid(), "record_shadow_mask"), 0); }, 0)};
  // On failure the last colour read on the right is printed in hex, to compare with the awaited
  // 0x102060.
  EXPECT_TRUE(run_steps(steps, 4000)) << std::hex << right;
  EXPECT_NE(left, right) << "left of the column the canvas shows";
}

}  // namespace
