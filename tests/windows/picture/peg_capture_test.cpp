// The Record variant's peg work under Xvfb: "Rotate:" chosen from its menu turns the field guides
// and the peg markers on and off and moves the peg region between the capture mask and the peg
// mask; the mask undo brings back a peg configuration filed with it; the recognition and
// "By pegs" modes turn a live frame into the canvas.
#include "tests/windows/picture/picture_window_fixture.h"

#include <X11/Xutil.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "capture/capture_field.h"
#include "capture/capture_parameters.h"
#include "gui/framebuffer_view.h"
#include "image/bitmask.h"
#include "image/image_descriptor.h"
#include "raster/resample.h"
#include "scene/bitmask_storing.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/live_video.h"
#include "windows/picture/chroma_key_dialog.h"
#include "windows/picture/peg_capture.h"
#include "windows/picture/record_panel.h"

namespace {

class PegCaptureTest : public PictureWindowTest {
 protected:
  // View pixels on the screen in the field guides' dark green.
  int64_t guide_green_pixels(const GadgetRecord& view) {
    XSync(g_display.main.display, False);
    const Rect& r = view.box.rect;
    XImage* image = XGetImage(observer_, xid(), r.x1, r.y1, unsigned(r.x2 - r.x1), unsigned(r.y2 - r.y1), AllPlanes,
                              ZPixmap);
    if (!image) return -1;
    int64_t n = 0;
    for (int y = 0; y < r.y2 - r.y1; ++y)
      for (int x = 0; x < r.x2 - r.x1; ++x)
        if ((XGetPixel(image, x, y) & 0xFFFFFF) == 0x003F00) ++n;
    XDestroyImage(image);
    return n;
  }
  static uint32_t first_word(const Bitmask& m) { return m.buffer ? m.buffer[0] : 0xDEADu; }
  // The window opened for capture with the configured peg frame (pegs, centre and up vector), a
  // 4:3 field aspect, no field width or height, and "By pegs" chosen, a live frame of
  // kFrameWidth x kFrameHeight put on its canvas; null when it cannot open.
  static constexpr int32_t kFrameWidth = 320, kFrameHeight = 240;
  PictureWindow* by_pegs(const double (&frame_pegs)[8], std::vector<uint32_t>& frame) {
    if (open(kLevelModeCapture) != STATUS_OK) return nullptr;
    PictureWindow* w = window();
    if (!w) return nullptr;
    std::memcpy(w->input.peg_placement, frame_pegs, sizeof frame_pegs);
    w->capture.parameters.values[kCapFieldAspect] = 37449 - 100;
    w->input.peg_aspect = 37449;
    w->capture.parameters.values[kCapFieldWidth] = w->capture.parameters.values[kCapFieldHeight] = 0;
    capture_rotation_change(w, 7);
    live_frame_to_canvas(w, frame.data(), kFrameWidth, kFrameHeight, kVdigiFormatColour);
    return w;
  }
};

TEST_F(PegCaptureTest, TheRotateMenuMovesThePegRegionIntoThePegMask) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  CaptureState& c = w->capture;
  const int32_t pw = w->state.picture_width, ph = w->state.picture_height;
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, pw, ph), STATUS_OK);
  c.clip_mask.buffer[0] = 0x9;  // the capture mask before the pegs are configured
  std::vector<uint32_t> frame(size_t(pw) * size_t(ph), 0xFF808080u);
  int64_t green_on = -1, green_off = -1;
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return (level_->window.flags & WINDOW_ACTIVE) != 0;
                              }, 10}};
  for (const Step& s : popup_choose(xid(), r.rotate, 4)) steps.push_back(s);  // "Configure pegs"
  steps.push_back({[&] { return c.rotation == 4; }, 20});
  steps.push_back(act([&] {
    EXPECT_TRUE(w->state.flags & kDisplayFieldGuides) << "the field guides come on";
    EXPECT_EQ(w->canvas_view.marker_count, 8) << "the peg points are the view's markers";
    EXPECT_EQ(w->canvas_view.markers, w->peg_markers);
    // A live frame while the guides are on: the peg mask keeps what the capture mask held.
    live_frame_to_canvas(w, frame.data(), pw, ph, kVdigiFormatColour);
    EXPECT_EQ(first_word(c.peg_mask), 0x9u);
    EXPECT_EQ(c.clip_store_state, 2);
    // The user draws the peg region into the capture mask.
    c.clip_mask.buffer[0] = 0x30;
    canvas_refresh(w, kRefreshRequest);
  }, 30));
  steps.push_back({[&] { return (green_on = guide_green_pixels(w->canvas_view.gadget)) > 0; }, 0});
  steps.push_back(act([&] { EXPECT_GT(screenshot(xid(), "record_field_guides"), 0); }, 0));
  for (const Step& s : popup_choose(xid(), r.rotate, 0)) steps.push_back(s);  // "None"
  steps.push_back({[&] { return c.rotation == 0; }, 30});
  steps.push_back(act([&] {
    EXPECT_FALSE(w->state.flags & kDisplayFieldGuides) << "the field guides go off";
    EXPECT_EQ(w->canvas_view.marker_count, 0);
    EXPECT_EQ(first_word(c.peg_mask), 0x30u) << "the region drawn under the guides is the peg mask";
    EXPECT_EQ(c.clip_mask.buffer, nullptr) << "the capture mask is dropped without pegs";
    EXPECT_EQ(c.peg_mask_width, pw);
    EXPECT_EQ(c.peg_mask_height, ph);
    canvas_refresh(w, kRefreshRequest);
  }, 30));
  steps.push_back(act([&] {
    green_off = guide_green_pixels(w->canvas_view.gadget);
    // The mask that the guides set aside comes back with undo.
    record_page_command(w, nullptr, kRecMaskUndo);
    EXPECT_EQ(first_word(c.clip_mask) & 0xFFu, 0x9u);
  }, 0));
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_GT(green_on, 0);
  EXPECT_EQ(green_off, 0) << "no guides drawn once they are off";
}

TEST_F(PegCaptureTest, MaskUndoBringsBackThePegsFiledWithTheMask) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  PictureWindowState& s = w->state;
  capture_rotation_change(w, 4);
  ASSERT_TRUE(s.flags & kDisplayFieldGuides);
  // A mask step, then the pegs and field aspect of the configured frame over it.
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, s.picture_width, s.picture_height), STATUS_OK);
  c.clip_mask.buffer[0] = 0x5;
  ASSERT_EQ(bitmask_store(&c.clip_mask, nullptr, &c.clip_stored, level_->scene, nullptr, kMaskStoreMaskCode),
            STATUS_OK);
  bitmask_free(&c.clip_mask);
  const double filed[8] = {-0.5, -0.75, 0.5, -0.75, 0.0, 0.1, 0.0, 0.7};
  std::memcpy(w->input.peg_placement, filed, sizeof filed);
  w->input.peg_aspect = 41943;
  configured_frame_from_points(w);
  capture_geometry_undo_record(&s, level_->scene, 9);
  // The pegs are dragged away and the field shape changed.
  const double moved[8] = {-0.2, -0.5, 0.3, -0.5, 0.1, 0.2, 0.0, 0.6};
  std::memcpy(w->input.peg_placement, moved, sizeof moved);
  w->input.peg_aspect = 37449;
  c.parameters.values[kCapFieldAspect] = 37449 - 100;

  // "Test recognition" takes no peg data: the step stays filed.
  c.rotation = 5;
  EXPECT_EQ(capture_mask_restore(w), 9);
  EXPECT_EQ(w->input.peg_placement[0], moved[0]);

  c.rotation = 4;
  record_page_command(w, nullptr, kRecMaskUndo);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(w->input.peg_placement[i], filed[i], 1.0 / 131072) << i;
  EXPECT_EQ(w->input.peg_aspect, 41943u);
  EXPECT_EQ(c.parameters.values[kCapFieldAspect], 41943 - 100) << "the field shape follows";
  EXPECT_EQ(c.clip_mask.buffer, nullptr) << "the pegs came back, not yet the mask";
  record_page_command(w, nullptr, kRecMaskUndo);
  ASSERT_NE(c.clip_mask.buffer, nullptr) << "the mask step under the pegs comes next";
  EXPECT_EQ(c.clip_mask.buffer[0] & 0xFu, 0x5u);
}

// The chroma mask is filed away while the field guides are on, and the mask undo brings it back
// once the chroma keys are being set up again; with the chroma-key dialog open the mask keys act
// on the chroma mask, not on the capture mask.
TEST_F(PegCaptureTest, TheChromaMaskIsKeptAcrossTheFieldGuides) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  const int32_t pw = w->state.picture_width, ph = w->state.picture_height;
  ASSERT_EQ(bitmask_alloc(&c.chroma_limit_mask, pw, ph), STATUS_OK);
  c.chroma_limit_mask.buffer[0] = 0x66;
  std::vector<uint32_t> frame(size_t(pw) * size_t(ph), 0xFF808080u);
  capture_rotation_change(w, 4);
  live_frame_to_canvas(w, frame.data(), pw, ph, kVdigiFormatColour);
  EXPECT_EQ(c.chroma_limit_mask.buffer, nullptr) << "no chroma mask while the pegs are set up";
  capture_rotation_change(w, 0);
  // A capture mask drawn since.
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, pw, ph), STATUS_OK);
  c.clip_mask.buffer[0] = 0x3;
  ASSERT_EQ(chroma_key_dialog_build(w, 0), STATUS_OK);
  c.chroma.flags = kChromaKeysOn | 1;
  record_page_command(w, nullptr, kRecMaskUndo);
  ASSERT_NE(c.chroma_limit_mask.buffer, nullptr) << "the undo brings the chroma mask back";
  EXPECT_EQ(c.chroma_limit_mask.buffer[0], 0x66u);
  // "Invert" with the chroma keys in use inverts the chroma mask only.
  const Bitmask clip_before = c.clip_mask;
  const uint32_t clip_word = first_word(c.clip_mask);
  record_page_command(w, nullptr, kRecMaskInvert);
  EXPECT_EQ(c.chroma_limit_mask.buffer[0], ~0x66u);
  EXPECT_EQ(first_word(c.clip_mask), clip_word);
  EXPECT_EQ(c.clip_mask.buffer, clip_before.buffer);
  // The undo of the invert is the chroma mask's too.
  record_page_command(w, nullptr, kRecMaskUndo);
  EXPECT_EQ(c.chroma_limit_mask.buffer[0], 0x66u);
  // Without the dialog the keys go back to the capture mask.
  chroma_key_dialog_close(w, 0);
  c.chroma.flags = kChromaKeysOn | 1;
  record_page_command(w, nullptr, kRecMaskInvert);
  EXPECT_EQ(first_word(c.clip_mask), ~clip_word);
  EXPECT_EQ(c.chroma_limit_mask.buffer[0], 0x66u);
}

// A white frame with dark round holes at the given centres (radius 4).
std::vector<uint32_t> holes_frame(int32_t w, int32_t h, const std::vector<std::pair<int, int>>& holes) {
  std::vector<uint32_t> f(size_t(w) * size_t(h), 0xFFFFFFFFu);
  for (const auto& [cx, cy] : holes)
    for (int y = cy - 4; y <= cy + 4; ++y)
      for (int x = cx - 4; x <= cx + 4; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 16)
          f[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u;
  return f;
}

TEST_F(PegCaptureTest, TestRecognitionShowsTheHolesOnlyWithinTheCaptureMask) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  const int32_t fw = 160, fh = 120;
  const std::vector<uint32_t> frame = holes_frame(fw, fh, {{40, 100}, {120, 100}});
  capture_rotation_change(w, 5);
  // The search region: the left half of the frame only.
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, fw, fh), STATUS_OK);
  const int32_t words = c.clip_mask.row_stride / 4;
  for (int32_t y = 0; y < fh; ++y)
    for (int32_t x = 0; x < fw / 2; ++x) c.clip_mask.buffer[y * words + x / 32] |= 1u << (x % 32);
  c.clip_store_state = 2;  // the region is what the guides hold
  std::vector<uint32_t> live = frame;
  live_frame_to_canvas(w, live.data(), fw, fh, kVdigiFormatColour);
  ASSERT_EQ(w->state.canvas_width, fw) << "the peg image keeps the frame size";
  ASSERT_EQ(w->state.canvas_height, fh);
  ASSERT_NE(c.peg_image, nullptr);
  const uint32_t* canvas = w->state.canvas_map.buffer;
  auto at = [&](int x, int y) { return canvas[size_t(y) * size_t(fw) + size_t(x)]; };
  EXPECT_NE(at(40, 100), 0xFFFFFFFFu) << "a hole inside the region is marked";
  EXPECT_EQ(at(120, 100), 0xFFFFFFFFu) << "a hole outside the region counts as paper";
  EXPECT_EQ(at(80, 20), 0xFFFFFFFFu);
  EXPECT_TRUE(w->state.flags & kPictureFlagOwnPegFrame) << "the frame found is the one shown";

  // Leaving for a mode without recognition lets the peg image go.
  capture_rotation_change(w, 7);
  EXPECT_EQ(c.peg_image, nullptr);
}

// Dark ellipses (centre, radii in pixels) on a white frame of w x h.
std::vector<uint32_t> ellipse_frame(int32_t w, int32_t h, const std::vector<std::array<double, 4>>& holes) {
  std::vector<uint32_t> f(size_t(w) * size_t(h), 0xFFFFFFFFu);
  for (const auto& [cx, cy, rx, ry] : holes)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
        if (dx * dx + dy * dy <= 1) f[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u;
      }
  return f;
}

// "Test recognition" finds the pegs of either system on a sheet: three holes (side slots and a
// round centre hole) and two round holes, each at the configured pegs; a sheet without holes
// finds none.
TEST_F(PegCaptureTest, TestRecognitionFindsThreeHoleAndTwoHoleSheets) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  const int32_t fw = 800, fh = 600;
  // Pegs at (-0.6, -0.8) and (0.6, -0.8) of the field: in frame pixels (220, 540) and (580, 540).
  const double pegs[8] = {-0.6, -0.8, 0.6, -0.8, 0.0, 0.1, 0.0, 0.8};
  const double px1 = fw / 2.0 - 0.6 * fh / 2.0, px2 = fw / 2.0 + 0.6 * fh / 2.0, py = fh / 2.0 + 0.8 * fh / 2.0;
  struct Case {
    const char* sheet;
    std::vector<std::array<double, 4>> holes;
    bool found;
  } cases[] = {
      {"three holes", {{px1, py, 10, 5.8}, {(px1 + px2) / 2, py, 6, 6}, {px2, py, 10, 5.8}}, true},
      {"two holes", {{px1, py, 12, 12}, {px2, py, 12, 12}}, true},
      {"no holes", {}, false},
  };
  for (const Case& k : cases) {
    capture_rotation_change(w, 5);
    std::memcpy(w->input.peg_placement, pegs, sizeof pegs);
    w->input.peg_aspect = uint32_t(frame_aspect_fraction(fw, fh));
    w->state.flags &= ~0x40000u;
    std::vector<uint32_t> frame = ellipse_frame(fw, fh, k.holes);
    live_frame_to_canvas(w, frame.data(), fw, fh, kVdigiFormatColour);
    EXPECT_EQ((w->state.flags & 0x40000u) != 0, k.found) << k.sheet;
    if (!k.found) continue;
    const PegFrame& seen = w->peg_frames[1];
    // The recognised pegs lie on the holes (either order), within a pixel or two.
    const double unit = 2.0 / fh;
    const double a = std::min(std::abs(seen.peg1_x + 0.6), std::abs(seen.peg1_x - 0.6));
    EXPECT_LT(a, 3 * unit) << k.sheet;
    EXPECT_NEAR(seen.peg1_y, -0.8, 3 * unit) << k.sheet;
    EXPECT_NEAR(seen.peg2_y, -0.8, 3 * unit) << k.sheet;
  }
}

TEST_F(PegCaptureTest, ByPegsMapsTheConfiguredFieldOntoTheCanvas) {
  // The configured field: centred on the frame, half its height, the frame's own shape.
  const double frame_pegs[8] = {-0.4, -0.45, 0.4, -0.45, 0.0, 0.0, 0.0, 0.5};
  const int32_t fw = kFrameWidth, fh = kFrameHeight;
  // White sheet, black square over the frame's middle quarter (the field's extent).
  std::vector<uint32_t> frame(size_t(fw) * size_t(fh), 0xFFFFFFFFu);
  for (int y = 60; y < 180; ++y)
    for (int x = 80; x < 240; ++x) frame[size_t(y) * fw + size_t(x)] = 0xFF000000u;
  PictureWindow* w = by_pegs(frame_pegs, frame);
  ASSERT_NE(w, nullptr);
  const int32_t cw = w->state.canvas_width, ch = w->state.canvas_height;
  EXPECT_EQ(ch, 120) << "the field is half the frame's height";
  EXPECT_NEAR(cw, 160, 1);
  const uint32_t* canvas = w->state.canvas_map.buffer;
  // Inside a border of two pixels (nearest sampling may take the square's edge) every pixel is
  // the square's: opaque black ink.
  int64_t ink = 0, inner = 0;
  for (int y = 2; y < ch - 2; ++y)
    for (int x = 2; x < cw - 2; ++x, ++inner) ink += canvas[size_t(y) * size_t(cw) + size_t(x)] == 0xFF000000u;
  EXPECT_EQ(ink, inner) << "the field lands on the black square";
  // Outside the field the frame is not shown: a field twice as large takes in the white sheet.
  const double wide[8] = {-0.8, -0.9, 0.8, -0.9, 0.0, 0.0, 0.0, 1.0};
  std::memcpy(w->input.peg_placement, wide, sizeof wide);
  live_frame_to_canvas(w, frame.data(), fw, fh, kVdigiFormatColour);
  ASSERT_EQ(w->state.canvas_height, 240);
  EXPECT_GE(w->state.canvas_map.buffer[0] & 0xFF, 0xF0u) << "the frame's white corner";
}

// A field configured twice as large as the frame shows the frame in its middle, on paper: a
// black frame covers every column and row of the place the field's map gives it, and the paper
// every pixel beside that place.
// Fault: the frame was drawn up to one pixel before its place's right edge, where the paper
// showed.
TEST_F(PegCaptureTest, ByPegsDrawsTheFrameOverItsWholePlace) {
  const double twice[8] = {-1.6, -1.8, 1.6, -1.8, 0.0, 0.0, 0.0, 2.0};
  const int32_t fw = kFrameWidth, fh = kFrameHeight;
  std::vector<uint32_t> frame(size_t(fw) * size_t(fh), 0xFF000000u);
  PictureWindow* w = by_pegs(twice, frame);
  ASSERT_NE(w, nullptr);
  ResampleRequest place{};
  place.source_width = fw;
  place.source_height = fh;
  capture_field_map(&w->peg_frames[0], &place, int32_t(frame_aspect_fraction(fw, fh)), 0, 0,
                    w->capture.parameters.values[kCapResolution]);
  const int32_t cw = w->state.canvas_width, ch = w->state.canvas_height;
  ASSERT_EQ(cw, place.dest_width);
  ASSERT_EQ(ch, place.dest_height);
  ASSERT_TRUE(place.x0 > 0 && place.x1 < cw && place.y0 > 0 && place.y2 < ch) << "the frame lies inside the field";
  const uint32_t* canvas = w->state.canvas_map.buffer;
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x) {
      const bool inside = x >= place.x0 && x < place.x1 && y >= place.y0 && y < place.y2;
      ASSERT_EQ(canvas[size_t(y) * cw + x] == 0xFF000000u, inside) << "pixel " << x << ", " << y;
    }
}

// "Configure pegs" and "Test recognition" tell what a capture by the pegs would give: the field
// sized from the frame by "Resolution", or by "Field width" and "Field height" when set, shown
// in the info line beside the frame's size.
TEST_F(PegCaptureTest, ConfigurePegsShowsTheSizeTheFieldWillHave) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  int32_t* p = w->capture.parameters.values;
  const int32_t fw = 320, fh = 240;
  // The field: half the frame's height, the frame's own shape.
  const double pegs[8] = {-0.4, -0.45, 0.4, -0.45, 0.0, 0.0, 0.0, 0.5};
  struct Case {
    int32_t rotate, field_width, field_height, resolution;
    int32_t want_width, want_height;
    bool derived_width;  // 4/3 of the field's height in the frame, give or take a pixel
  } cases[] = {
      {4, 0, 0, 4000, 160, 120, true},  {4, 0, 0, 2000, 80, 60, true},      {4, 300, 200, 4000, 300, 200, false},
      {5, 0, 90, 4000, 160, 90, true},  {4, 250, 0, 8000, 250, 240, false},
  };
  for (const Case& k : cases) {
    p[kCapFieldAspect] = 37449 - 100;
    p[kCapFieldWidth] = k.field_width;
    p[kCapFieldHeight] = k.field_height;
    p[kCapResolution] = k.resolution;
    capture_rotation_change(w, k.rotate);
    std::memcpy(w->input.peg_placement, pegs, sizeof pegs);
    w->input.peg_aspect = 37449;
    std::vector<uint32_t> frame(size_t(fw) * size_t(fh), 0xFFFFFFFFu);
    live_frame_to_canvas(w, frame.data(), fw, fh, kVdigiFormatColour);
    const FbSize field = w->record.field_size;
    EXPECT_EQ(field.height, k.want_height) << k.rotate << " " << k.field_height << " " << k.resolution;
    if (k.derived_width) EXPECT_NEAR(field.width, k.want_width, 1) << k.resolution;
    else EXPECT_EQ(field.width, k.want_width);
    char want[80];
    std::snprintf(want, sizeof want, "Resolution: %dx%d Field: %dx%d (TV 4:3)", w->state.picture_width,
                  w->state.picture_height, field.width, field.height);
    EXPECT_STREQ(w->status_text, want);
  }
  // Without pegs the line shows the picture alone.
  capture_rotation_change(w, 0);
  EXPECT_EQ(std::strstr(w->status_text, "Field:"), nullptr) << w->status_text;
}

TEST_F(PegCaptureTest, TheFieldShapeFollowsTheFrameInThePegAndOriginalModes) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  int32_t* p = w->capture.parameters.values;
  const int32_t fw = 320, fh = 180;  // a 16:9 frame
  const int32_t wide = int32_t(frame_aspect_fraction(fw, fh));
  struct Case {
    int32_t rotate;
    bool view_follows, parameter_follows;
  } cases[] = {{9, true, true}, {8, true, true}, {4, true, false}, {0, false, false}};
  for (const Case& k : cases) {
    capture_rotation_change(w, k.rotate);
    p[kCapFieldAspect] = 37449 - 100;
    w->canvas_view.device.aspect = 37449;
    std::vector<uint32_t> frame(size_t(fw) * size_t(fh), 0xFF404040u);
    live_frame_to_canvas(w, frame.data(), fw, fh, kVdigiFormatColour);
    EXPECT_EQ(w->canvas_view.device.aspect, k.view_follows ? wide : 37449) << "rotate " << k.rotate;
    EXPECT_EQ(p[kCapFieldAspect], k.parameter_follows ? wide - 100 : 37449 - 100) << "rotate " << k.rotate;
  }
}

TEST_F(PegCaptureTest, PaintGetsNeitherTheFieldGuidesNorThePegMarkers) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, w->state.picture_width, w->state.picture_height), STATUS_OK);
  c.clip_mask.buffer[0] = 0x3;
  capture_rotation_change(w, 4);
  peg_guides_masks_update(w);
  ASSERT_TRUE(w->state.flags & kDisplayFieldGuides);
  ASSERT_EQ(picture_variant_switch(level_, kVariantPaint), STATUS_OK);
  w = window();
  ASSERT_NE(w, nullptr);
  // The same flag bit means something else to the Paint variant.
  EXPECT_FALSE(w->state.flags & kDisplayFieldGuides);
  EXPECT_EQ(w->canvas_view.marker_count, 0);
  EXPECT_EQ(w->canvas_view.markers, nullptr);
  EXPECT_EQ(first_word(c.peg_mask), 0x3u) << "the peg region is kept as the peg mask";
}

}  // namespace
