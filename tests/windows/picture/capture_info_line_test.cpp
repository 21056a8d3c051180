// The Record variant's info line under Xvfb: the flipped item while flipping, the custom line of
// a camera-stand script while the time-lapse window is open, and the info label widened with the
// panel laid out again when the line outgrows it.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>
#include <vector>

#include "capture/capture_parameters.h"
#include "windows/level/timelapse_panel.h"
#include "windows/picture/live_video.h"
#include "windows/picture/picture_layout.h"
#include "windows/picture/record_panel.h"

namespace {

class CaptureInfoLineTest : public PictureWindowTest {
 protected:
  // Record on a live canvas of 40 x 30 with a 4:3 field shape.
  PictureWindow* record_window() {
    EXPECT_EQ(open(kLevelModeCapture), STATUS_OK);
    PictureWindow* w = window();
    if (!w) return nullptr;
    int32_t* p = w->capture.parameters.values;
    p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
    p[kCapZoom] = 255;
    p[kCapResolution] = 4000;
    p[kCapFieldAspect] = 37449 - 100;
    w->capture.rotation = 0;
    std::vector<uint32_t> frame(size_t(40) * 30, 0xFFFFFFFFu);
    live_frame_to_canvas(w, frame.data(), 40, 30, kVdigiFormatColour);
    return w;
  }
  // A stand script's info line shown in the open time-lapse window: a length byte and the text.
  void script_info(PictureWindow* w, const std::string& text) {
    // The page's "Timelapse" opens the window.
    ASSERT_NE(w->state.timelapse, nullptr);
    if (!(w->state.timelapse->window.flags & WINDOW_OPEN)) record_page_command(w, nullptr, kRecTimelapse);
    ASSERT_TRUE(w->state.timelapse->window.flags & WINDOW_OPEN);
    info_.assign(1, uint8_t(text.size()));
    info_.insert(info_.end(), text.begin(), text.end());
    w->state.timelapse->script_info = info_.data();
    w->state.timelapse->script_flags |= kScriptInfoShown;
  }
  std::vector<uint8_t> info_;
};

TEST_F(CaptureInfoLineTest, TheLineFollowsTheFlipAndTheStandScript) {
  PictureWindow* w = record_window();
  ASSERT_NE(w, nullptr);
  capture_info_update(level_);
  EXPECT_STREQ(w->status_text, "Resolution: 40x30 (TV 4:3)");
  // Flipping names the flipped item and how far it is; "?" once it is gone.
  w->flip_item = int32_t(picture_);
  w->capture.flip_distance = -2;
  capture_info_update(level_);
  EXPECT_STREQ(w->status_text, "Flip: -2 \\^\"drawing\\'\"");
  w->flip_item = int32_t(0x80FFFFF0u);
  capture_info_update(level_);
  EXPECT_STREQ(w->status_text, "Flip: -2 \\^\"?\\'\"");
  w->flip_item = 0;
  // A stand script's line with the size, the shape and a doubled percent sign.
  script_info(w, "Shot %W by %h (%R) 100%%");
  capture_info_update(level_);
  EXPECT_STREQ(w->status_text, "Shot 40 by 30 (TV 4:3) 100%");
  // Closing the time-lapse window (the page's "Timelapse" again) gives the plain line back.
  record_page_command(w, nullptr, kRecTimelapse);
  EXPECT_FALSE(w->state.timelapse->window.flags & WINDOW_OPEN);
  capture_info_update(level_);
  EXPECT_STREQ(w->status_text, "Resolution: 40x30 (TV 4:3)");
}

TEST_F(CaptureInfoLineTest, ALineThatOutgrowsTheLabelLaysThePanelOutAgain) {
  PictureWindow* w = record_window();
  ASSERT_NE(w, nullptr);
  GadgetRecord& label = w->record.info.gadget;
  capture_info_update(level_);
  ASSERT_TRUE(label.flags & GADGET_ACTIVE) << "the info label is placed";
  const int32_t before = label.box.rect.x2 - label.box.rect.x1;
  // A short line fits the label as it is: no new layout moves it.
  script_info(w, "%W");
  const Rect placed = label.box.rect;
  capture_info_update(level_);
  EXPECT_EQ(label.box.rect.x1, placed.x1);
  EXPECT_EQ(label.box.rect.x2, placed.x2);
  // A line far wider than the label: the label widens to show it whole.
  script_info(w, std::string(30, 'W') + " %W x %H");
  capture_info_update(level_);
  EXPECT_EQ(std::strlen(w->status_text), 30u + 8u);
  const int32_t after = label.box.rect.x2 - label.box.rect.x1;
  EXPECT_GT(after, before);
  EXPECT_GE(after, label.box.min_width) << "the whole line is shown";
  EXPECT_LE(label.box.rect.x2, level_->window.width);
  EXPECT_TRUE(label.flags & GADGET_ACTIVE);
  EXPECT_GT(screenshot(xid(), "record_info_line"), 0);
}

}  // namespace
