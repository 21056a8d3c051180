// "Feedback from items" in the Record variant: with the box ticked the level's picture at the
// item strip's cursor is the frame the canvas shows, and "By pegs" maps it through the pegs with
// the picture resampler, which averages what it shrinks (a one-pixel checkerboard halved turns
// grey) where a live frame is sampled.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <vector>

#include "capture/capture_parameters.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/live_video.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/record_panel.h"

namespace {

class ItemFeedbackTest : public PictureWindowTest {
 protected:
  // Ticks "Feedback from items" as its box does and puts the strip's cursor on the item.
  void feed_from(PictureWindow* w, ObjectId item) {
    w->record.feedback_value.choice = 1;
    record_page_command(w, nullptr, kRecFeedback);
    level_->current_item = item;
  }
  // The poll that draws the item (the refresh asks for it).
  void draw_item(PictureWindow* w) {
    canvas_refresh(w, kRefreshFrameSize);
    w->state.flags &= ~kDisplayRedrawPending;
    canvas_refresh(w, kRefreshPoll);
  }
};

std::vector<uint32_t> checkerboard(int32_t w, int32_t h) {
  std::vector<uint32_t> p(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = (x + y) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
  return p;
}

TEST_F(ItemFeedbackTest, TheCursorItemIsTheFrameTheCanvasShows) {
  constexpr int32_t kW = 40, kH = 30;
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t g = uint32_t(x * 6);
      pixels[size_t(y) * kW + size_t(x)] = 0xFF000000u | g << 16 | g << 8 | g;
    }
  const ObjectId item = picture_item("fed", pixels, kW, kH);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  int32_t* p = w->capture.parameters.values;
  p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
  p[kCapFieldAspect] = 37449 - 100;  // the item's own 4:3 shape
  p[kCapZoom] = 255;
  p[kCapStretch] = 127;  // no stretch
  capture_rotation_change(w, 0);
  feed_from(w, item);
  ASSERT_TRUE(w->state.flags & kDisplayItemSource);
  draw_item(w);
  ASSERT_EQ(w->state.canvas_width, kW) << "the canvas takes the item's size";
  ASSERT_EQ(w->state.canvas_height, kH);
  for (int32_t x : {0, 7, 39})
    EXPECT_NEAR(int(w->state.canvas_map.buffer[size_t(12) * kW + size_t(x)] & 0xFF), x * 6, 1) << x;  // luma grey
  // "Zoom" keeps a part of the item, "Horizontal" and "Vertical" place it.
  struct Case {
    int32_t zoom, horizontal, vertical;
    int32_t width, height, first_x;
  } cases[] = {{128, 0, 0, 20, 15, 0}, {128, 255, 255, 20, 15, 20}, {128, 128, 128, 20, 15, 10}, {255, 0, 0, kW, kH, 0}};
  for (const Case& k : cases) {
    p[kCapZoom] = k.zoom;
    p[kCapHorizontal] = k.horizontal;
    p[kCapVertical] = k.vertical;
    draw_item(w);
    ASSERT_EQ(w->state.canvas_width, k.width) << k.zoom << " " << k.horizontal;
    ASSERT_EQ(w->state.canvas_height, k.height);
    EXPECT_NEAR(int(w->state.canvas_map.buffer[0] & 0xFF), k.first_x * 6, 2) << k.zoom << " " << k.horizontal;
    EXPECT_NEAR(int(w->state.canvas_map.buffer[size_t(k.width - 1)] & 0xFF), (k.first_x + k.width - 1) * 6, 2);  // luma grey
  }
  // A wider field shape keeps a band of the item's full width.
  p[kCapZoom] = 255;
  p[kCapHorizontal] = p[kCapVertical] = 0;
  p[kCapFieldAspect] = 41943 - 100;  // 16:9
  draw_item(w);
  EXPECT_EQ(w->state.canvas_width, kW);
  EXPECT_NEAR(w->state.canvas_height, kW * 9 / 16, 1);
  // No item at the cursor: the canvas keeps what it showed.
  level_->current_item = 0;
  draw_item(w);
  EXPECT_NEAR(int(w->state.canvas_map.buffer[size_t(12) * kW + 7] & 0xFF), 42, 1);
}

TEST_F(ItemFeedbackTest, ByPegsShrinksAnItemByAveragingWhereALiveFrameIsSampled) {
  constexpr int32_t kW = 160, kH = 120;
  const ObjectId item = picture_item("sheet", checkerboard(kW, kH), kW, kH);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  int32_t* p = w->capture.parameters.values;
  p[kCapFieldWidth] = p[kCapFieldHeight] = 0;
  p[kCapResolution] = 4000;
  p[kCapFieldAspect] = 37449 - 100;
  // The configured field: centred, half the frame's height, so the canvas halves the frame.
  const double pegs[8] = {-0.4, -0.45, 0.4, -0.45, 0.0, 0.0, 0.0, 0.5};
  capture_rotation_change(w, 7);
  std::memcpy(w->input.peg_placement, pegs, sizeof pegs);
  w->input.peg_aspect = 37449;
  // Counts the inner canvas pixels that are neither black nor white.
  auto grey_share = [&] {
    const int32_t cw = w->state.canvas_width, ch = w->state.canvas_height;
    int64_t grey = 0, all = 0;
    for (int32_t y = 2; y < ch - 2; ++y)
      for (int32_t x = 2; x < cw - 2; ++x, ++all) {
        const uint32_t v = w->state.canvas_map.buffer[size_t(y) * size_t(cw) + size_t(x)] & 0xFF;
        grey += v > 0x30 && v < 0xD0;
      }
    return all ? double(grey) / double(all) : 0.0;
  };
  // A live frame of the same sheet.
  std::vector<uint32_t> live = checkerboard(kW, kH);
  live_frame_to_canvas(w, live.data(), kW, kH, kVdigiFormatColour);
  ASSERT_EQ(w->state.canvas_height, kH / 2);
  EXPECT_LT(grey_share(), 0.1) << "the live frame is sampled";
  feed_from(w, item);
  draw_item(w);
  ASSERT_EQ(w->state.canvas_height, kH / 2) << "the field halves the item too";
  EXPECT_GT(grey_share(), 0.9) << "the item is averaged as it shrinks";
}

}  // namespace
