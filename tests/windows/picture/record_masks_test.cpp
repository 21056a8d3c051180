// The Record variant's masks when the picture leaves them behind: leaving for Paint and a canvas
// of another size file the capture mask and the chroma mask for undo and free them (a mask only
// fits the size it was drawn at), and the mask undo brings them back; a shutter flash cut short by
// the switch leaves no blank view in Paint.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "capture/capture_frame.h"
#include "capture/capture_parameters.h"
#include "image/bitmask.h"
#include "scene/bitmask_storing.h"
#include "windows/picture/capture_into_level.h"
#include "windows/picture/live_video.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/record_panel.h"

namespace {

class RecordMasksTest : public PictureWindowTest {
 protected:
  // Record on a live canvas of w x h made from a black frame, all ink on the white paper of
  // the capture's first values (no turn, no field size, the frame's own shape).
  PictureWindow* record_on_canvas(int32_t w, int32_t h) {
    EXPECT_EQ(open(kLevelModeCapture), STATUS_OK);
    PictureWindow* win = window();
    if (!win) return nullptr;
    int32_t* p = win->capture.parameters.values;
    p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
    p[kCapZoom] = 255;
    p[kCapResolution] = 4000;
    win->capture.rotation = 0;
    frame_source_attach(&win->record.client);
    live_frame(win, w, h);
    return win;
  }
  static void live_frame(PictureWindow* win, int32_t w, int32_t h) {
    std::vector<uint32_t> frame(size_t(w) * size_t(h), 0xFF000000u);
    live_frame_to_canvas(win, frame.data(), w, h, kVdigiFormatColour);
  }
  // A mask of the picture size with the left half of its columns set.
  static void left_half(Bitmask* mask, int32_t w, int32_t h) {
    ASSERT_EQ(bitmask_alloc(mask, w, h), STATUS_OK);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w / 2; ++x) mask->buffer[int64_t(y) * mask->row_stride / 4 + x / 32] |= 1u << (x % 32);
  }
  static std::vector<uint32_t> words(const Bitmask& m) {
    return m.buffer ? std::vector<uint32_t>(m.buffer, m.buffer + m.size / 4) : std::vector<uint32_t>{};
  }
  // How many pixels of a black frame (all ink) of the canvas size the capture's processing makes
  // transparent.
  static int64_t cut_pixels(PictureWindow* win) {
    const int32_t w = win->state.picture_width, h = win->state.picture_height;
    std::vector<uint32_t> frame(size_t(w) * size_t(h), 0xFF000000u);
    const Rect whole{0, 0, w, h};
    capture_frame_process(&win->state, frame.data(), &whole, 0, kCaptureFrame);
    int64_t n = 0;
    for (uint32_t v : frame) n += (v >> 24) == 0;
    return n;
  }
};

TEST_F(RecordMasksTest, ACanvasOfAnotherSizeFilesTheMasksAndUndoBringsThemBackAtTheirSize) {
  PictureWindow* w = record_on_canvas(40, 30);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->state.picture_width, 40);
  CaptureState& c = w->capture;
  left_half(&c.clip_mask, 40, 30);
  left_half(&c.chroma_limit_mask, 40, 30);
  const std::vector<uint32_t> drawn = words(c.clip_mask);
  const int64_t cut = cut_pixels(w);
  EXPECT_EQ(cut, 20 * 30) << "the mask cuts the left half";
  // A frame of the same size keeps the masks.
  live_frame(w, 40, 30);
  EXPECT_EQ(words(c.clip_mask), drawn);
  // The frame grows: the old masks no longer fit, so nothing of the new canvas is cut.
  live_frame(w, 80, 60);
  ASSERT_EQ(w->state.picture_width, 80);
  EXPECT_EQ(c.clip_mask.buffer, nullptr);
  EXPECT_EQ(c.chroma_limit_mask.buffer, nullptr);
  EXPECT_EQ(cut_pixels(w), 0) << "no corner of the bigger canvas is cut by the old mask";
  EXPECT_TRUE(w->record.page.mask_buttons[1].gadget.flags & GADGET_INACTIVE_LOOK)
      << "\"Clear\" has no mask to clear";
  // Back at the old size the mask undo brings the capture mask back whole.
  live_frame(w, 40, 30);
  ASSERT_EQ(capture_mask_restore(w), STATUS_OK);
  EXPECT_EQ(words(c.clip_mask), drawn);
  EXPECT_EQ(cut_pixels(w), cut);
  ASSERT_EQ(bitmask_load(&c.chroma_limit_mask, &w->record.chroma_stored, scene_, nullptr, 40, 30), STATUS_OK);
  EXPECT_EQ(words(c.chroma_limit_mask), drawn) << "the chroma mask has its own undo";
}

TEST_F(RecordMasksTest, LeavingRecordFilesBothMasksAndComingBackUndoesIt) {
  PictureWindow* w = record_on_canvas(40, 30);
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  left_half(&c.clip_mask, 40, 30);
  left_half(&c.chroma_limit_mask, 40, 30);
  const std::vector<uint32_t> drawn = words(c.clip_mask);
  picture_variant_switch(level_, kVariantPaint);
  ASSERT_EQ(w->picture_window_variant, kVariantPaint);
  EXPECT_EQ(c.clip_mask.buffer, nullptr) << "Paint keeps no capture mask";
  EXPECT_EQ(c.chroma_limit_mask.buffer, nullptr);
  picture_variant_switch(level_, kVariantRecord);
  ASSERT_EQ(w->picture_window_variant, kVariantRecord);
  live_frame(w, 40, 30);
  ASSERT_EQ(capture_mask_restore(w), STATUS_OK);
  EXPECT_EQ(words(c.clip_mask), drawn);
  ASSERT_EQ(bitmask_load(&c.chroma_limit_mask, &w->record.chroma_stored, scene_, nullptr, 40, 30), STATUS_OK);
  EXPECT_EQ(words(c.chroma_limit_mask), drawn);
}

TEST_F(RecordMasksTest, ASwitchDuringTheShutterFlashLeavesNoBlankView) {
  PictureWindow* w = record_on_canvas(40, 30);
  ASSERT_NE(w, nullptr);
  level_->flags |= kLevelShutterFlash;
  std::strcpy(level_->item_name, "flashed");
  ASSERT_EQ(capture_start(w, 1, w->state.flags), STATUS_OK);
  ASSERT_EQ(w->canvas_view.device.flags & kViewFlash, kViewFlash) << "the flash is on";
  picture_variant_switch(level_, kVariantPaint);
  EXPECT_EQ(w->canvas_view.device.flags & kViewFlash, 0u) << "Paint's view is not left blank";
  EXPECT_TRUE(w->canvas_view.device.flags & kFbOpen) << "the view opened again for Paint";
}

}  // namespace
