// The Record variant's live video: the requested frame size, the frame rate and time-lapse
// counter, the averaging filter against a numpy model, and a level window in the Record variant
// fed by a stand-in digitizer that reads a PNG sequence (answering "no new frame" until a frame
// is ready) and shows each frame on the canvas.
#include "tests/windows/picture/picture_window_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_frame.h"
#include "capture/capture_parameters.h"
#include "capture/capture_tables.h"
#include "display/png_glue.h"
#include "image/handler_image.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "tests/windows/picture/png_digitizer.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/live_video.h"
#include "windows/picture/record_panel.h"

namespace {

TEST(LiveVideoFrameSize, ZoomResolutionAndFieldShape) {
  const struct {
    CaptureSizeInput in;
    int32_t w, h;
  } cases[] = {
      {{640, 480, 0, 255, 4000, 37449}, 640, 480},  // the size's own shape stays
      {{640, 480, 0, 255, 4000, 41943}, 640, 360},  // "HDTV 16:9" cuts the height
      {{640, 480, 0, 255, 4000, 32767}, 479, 480},  // a square cuts the width
      {{640, 480, 0, 255, 2000, 37449}, 320, 240},  // half the resolution
      {{640, 480, 0, 51, 4000, 37449}, 128, 96},    // zoom 51 / 255
      {{640, 480, 1, 255, 4000, 37449}, 360, 480},  // fitted to the turned source, given back unturned
      {{1, 1, 0, 0, 4000, 37449}, 2, 2},             // never below 2
  };
  for (const auto& c : cases) {
    const FbSize s = capture_frame_size(c.in);
    EXPECT_EQ(s.width, c.w) << c.in.source_width << "x" << c.in.source_height << " f " << c.in.fraction;
    EXPECT_EQ(s.height, c.h) << c.in.source_width << "x" << c.in.source_height << " f " << c.in.fraction;
  }
  EXPECT_EQ(natural_fraction(640, 480), 37449);
  EXPECT_EQ(natural_fraction(1920, 1080), 41943);
  EXPECT_EQ(natural_fraction(100, 100), 32767);
}

TEST(LiveVideoFrameRate, TheRateFollowsTheFramesAndDrivesTheTimeLapse) {
  FrameRate r{};
  r.timelapse_counter = -1;
  EXPECT_FALSE(frame_rate_count(&r, 100));
  EXPECT_EQ(r.fps, 1) << "the first frame";
  r.fps = 10;
  r.second_stamp = 101;
  r.frames_this_second = 0;
  for (int i = 0; i < 30; ++i) frame_rate_count(&r, 101);
  frame_rate_count(&r, 102);
  EXPECT_EQ(r.fps, 20) << "(10 + 30) / 2";
  // The counter advances every fps / 4 + 1 = 6 frames.
  r.timelapse_counter = 0;
  r.timelapse_ticks = 0;
  int advanced = 0;
  for (int i = 1; i <= 18; ++i) {
    if (frame_rate_count(&r, 102)) {
      ++advanced;
      EXPECT_EQ(i % 6, 0) << "advanced at frame " << i;
    }
  }
  EXPECT_EQ(advanced, 3);
  EXPECT_EQ(r.timelapse_counter, 3);
  // A gap of more than a second restarts the count without a rate from it.
  const int32_t fps = r.fps;
  frame_rate_count(&r, 110);
  EXPECT_EQ(r.fps, fps);
  EXPECT_EQ(r.frames_this_second, 1);
  r.timelapse_counter = 0x7FFFFFFF;
  r.timelapse_ticks = 100;
  frame_rate_count(&r, 110);
  EXPECT_EQ(r.timelapse_counter, 0) << "the counter wraps within 31 bits";
}

std::vector<uint32_t> noisy_frame(int32_t n, uint32_t salt) {
  std::vector<uint32_t> f(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) f[size_t(i)] = 0xFF000000u | ((uint32_t(i) * 2654435761u + salt * 40503u) & 0xFFFFFF);
  return f;
}

TEST(LiveVideoAverage, FourFrameMeanMatchesTheNumpyModelInEveryFormat) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  constexpr int32_t kW = 5, kH = 3, kN = kW * kH;
  std::string json = "{\"cases\":[";
  std::vector<std::vector<uint32_t>> got;
  const char* names[] = {"colour", "grey", "luma"};
  const uint32_t formats[] = {kVdigiFormatColour, kVdigiFormatGrey, 5};
  for (int32_t f = 0; f < 3; ++f) {
    const uint32_t format = formats[f];
    AverageHistory history{};
    std::vector<std::vector<uint32_t>> frames;
    for (uint32_t k = 0; k < 6; ++k) {
      frames.push_back(noisy_frame(kN, k + format * 7));
      if (format == 5)  // the luma form's alpha byte is its second colour difference
        for (uint32_t& p : frames.back()) p = (p & 0xFFFFFF) | ((p * 7) & 0xFF) << 24;
    }
    json += std::string(f ? "," : "") + "{\"name\":\"" + names[f] + "\",\"format\":" + std::to_string(format) +
            ",\"frames\":[";
    for (size_t k = 0; k < frames.size(); ++k) {
      json += (k ? "," : "") + json_list(frames[k]);
      std::vector<uint32_t> f = frames[k];
      ASSERT_TRUE(average_frame(&history, f.data(), kW, kH, format));
      got.push_back(f);
    }
    json += "]}";
    average_history_free(&history);
  }
  const ModelResults model = run_numpy_models(source_path("tests/windows/picture/live_video_models.py"), json + "]}");
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string key = "average " + std::to_string(i) + " " + names[i / 6];
    const auto found = model.find(key);
    ASSERT_NE(found, model.end()) << key;
    ASSERT_EQ(found->second.size(), got[i].size());
    for (size_t p = 0; p < got[i].size(); ++p)
      EXPECT_EQ(got[i][p], uint32_t(found->second[p])) << key << " pixel " << p;
  }
}

TEST(LiveVideoAverage, ANewFrameSizeStartsTheHistoryAgain) {
  AverageHistory history{};
  std::vector<uint32_t> a(4, 0xFF000000), b(6, 0xFFFFFFFF);
  ASSERT_TRUE(average_frame(&history, a.data(), 2, 2, kVdigiFormatColour));
  ASSERT_TRUE(average_frame(&history, b.data(), 3, 2, kVdigiFormatColour));
  EXPECT_EQ(b[0], 0xFFFFFFFFu) << "the black frames of another size are not mixed in";
  average_history_free(&history);
}

class LiveVideoWindowTest : public PictureWindowTest {};

TEST_F(LiveVideoWindowTest, FramesOfAStandInDigitizerReachTheCanvas) {
  if (!numpy_available()) GTEST_SKIP() << "python3 is needed to write the PNG frames";
  ASSERT_EQ(png_library_load(), STATUS_OK);
  constexpr int32_t kW = 64, kH = 48;
  std::vector<std::vector<uint32_t>> frames;
  for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
    std::vector<uint32_t> f(size_t(kW) * kH);
    for (int32_t i = 0; i < kW * kH; ++i) f[size_t(i)] = (i % kW) < kW / 2 ? colour : 0xFF808080u;
    frames.push_back(f);
  }
  PngDigitizer d;
  d.folder = testing::TempDir() + "live_frames_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + d.folder).c_str()), 0);
  std::string frames_json = "{\"width\":" + std::to_string(kW) + ",\"height\":" + std::to_string(kH) + ",\"frames\":[";
  for (size_t k = 0; k < frames.size(); ++k) frames_json += (k ? "," : "") + json_list(frames[k]);
  {
    std::ofstream out(d.folder + "/frames.json");
    out << frames_json << "]}";
  }
  ASSERT_EQ(std::system(("/usr/bin/python3 " + source_path("tests/windows/picture/live_video_models.py") + " png " +
                         d.folder + "/frames.json " + d.folder)
                            .c_str()),
            0);
  d.frames = int32_t(frames.size());
  d.client.owner = &d;
  d.client.message = png_digitizer_message;
  d.client.format = kVdigiFormatColour;
  d.client.flags = kVdigiColour;
  d.client.frame_sizes[1] = {kW, kH};

  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureParameters& p = w->capture.parameters;
  p.values[kCapZoom] = 255;
  p.values[kCapResolution] = 4000;
  p.values[kCapFieldAspect] = 37449 - 100;
  p.values[kCapFieldWidth] = p.values[kCapFieldHeight] = 0;
  p.values[kCapAverage] = 0;
  p.values[kCapTransparency] = 0;
  w->capture.rotation = 0;
  record_running_set(w, 1);  // "Running picture": every new frame, not one per start
  w->state.capture_client = &d.client;
  canvas_refresh(w, kRefreshParameters | kRefreshFrameSize);
  EXPECT_EQ(d.client.frame_sizes[0].width, kW);
  EXPECT_EQ(d.client.frame_sizes[0].height, kH);
  ASSERT_NE(w->state.canvas_map.buffer, nullptr) << "the canvas waits in opaque black";
  EXPECT_EQ(w->state.canvas_map.buffer[0], 0xFF000000u);

  std::vector<uint32_t> shown;
  std::vector<Step> steps;
  for (size_t k = 0; k < frames.size(); ++k) {
    steps.push_back({[&, k] { return d.next == int32_t(k + 1); }});
    steps.push_back({[&, k] {
      EXPECT_EQ(0, std::memcmp(w->state.canvas_map.buffer, frames[k].data(), frames[k].size() * 4))
          << "frame " << k << " is the canvas";
      const Rect r = view_picture_rect(&w->canvas_view);
      shown.push_back(pixel(xid(), r.x1 + (r.x2 - r.x1) / 4, (r.y1 + r.y2) / 2));
      return true;
    }});
  }
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "canvas_live_video"), 0);
    // A device that stopped and fails its grab ends the polling; the canvas keeps its last frame.
    d.client.flags |= 0x4;
    d.answer_after_last = 1004;
    EXPECT_EQ(live_frame_poll(w), 0);
    EXPECT_EQ(0, std::memcmp(w->state.canvas_map.buffer, frames.back().data(), frames.back().size() * 4));
    w->state.capture_client = nullptr;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(shown.size(), frames.size());
  // The window shows each frame's left half: red, green, then blue dominate in turn.
  for (size_t k = 0; k < shown.size(); ++k) {
    const uint32_t c = shown[k];
    const uint32_t channel = (c >> (16 - 8 * k)) & 0xFF;
    EXPECT_GT(channel, 0x80u) << "frame " << k << " shows " << std::hex << c;
  }
  std::system(("rm -rf " + d.folder).c_str());
  png_library_unload();
}

}  // namespace

namespace {

// A frame of 4 x 2 distinct opaque words turned and mirrored onto the canvas, each canvas pixel
// checked against the source pixel that should land there.
TEST(LiveVideoFrameGeometry, TurnsAndMirrorsPlaceEverySourcePixel) {
  constexpr int32_t kW = 4, kH = 2;
  auto source_word = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y * 16 + x + 1) * 0x010101u; };
  const struct {
    int32_t rotate;
    bool mirror_x, mirror_y;
    // Where canvas pixel (cx, cy) of a cw x ch canvas comes from.
    std::pair<int32_t, int32_t> (*from)(int32_t cx, int32_t cy);
  } cases[] = {
      {0, false, false, [](int32_t x, int32_t y) { return std::make_pair(x, y); }},
      {0, true, false, [](int32_t x, int32_t y) { return std::make_pair(kW - 1 - x, y); }},
      {0, false, true, [](int32_t x, int32_t y) { return std::make_pair(x, kH - 1 - y); }},
      {2, false, false, [](int32_t x, int32_t y) { return std::make_pair(kW - 1 - x, kH - 1 - y); }},
      // A quarter right: source (x, y) lands at column h - 1 - y, row x.
      {1, false, false, [](int32_t x, int32_t y) { return std::make_pair(y, kH - 1 - x); }},
      {3, false, false, [](int32_t x, int32_t y) { return std::make_pair(kW - 1 - y, x); }},
      {1, true, false, [](int32_t x, int32_t y) { return std::make_pair(y, x); }},
  };
  for (const auto& c : cases) {
    auto* w = static_cast<PictureWindow*>(std::calloc(1, sizeof(PictureWindow)));
    ASSERT_NE(w, nullptr);
    capture_parameters_default(&w->capture.parameters);
    w->capture.parameters.values[kCapFieldWidth] = w->capture.parameters.values[kCapFieldHeight] = 0;
    w->capture.parameters.values[kCapMirrorX] = c.mirror_x;
    w->capture.parameters.values[kCapMirrorY] = c.mirror_y;
    w->capture.rotation = c.rotate;
    VdigiClient client{};
    client.flags = kVdigiColour;
    w->state.capture_client = &client;
    std::vector<uint32_t> frame(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) frame[size_t(y) * kW + x] = source_word(x, y);
    live_frame_to_canvas(w, frame.data(), kW, kH, kVdigiFormatColour);
    const bool turned = c.rotate == 1 || c.rotate == 3;
    const int32_t cw = turned ? kH : kW, ch = turned ? kW : kH;
    ASSERT_EQ(w->state.canvas_width, cw) << c.rotate;
    ASSERT_EQ(w->state.canvas_height, ch) << c.rotate;
    for (int32_t y = 0; y < ch; ++y) {
      for (int32_t x = 0; x < cw; ++x) {
        const auto [sx, sy] = c.from(x, y);
        EXPECT_EQ(w->state.canvas_map.buffer[y * cw + x], source_word(sx, sy))
            << "rotate " << c.rotate << " mirrors " << c.mirror_x << c.mirror_y << " at " << x << "," << y;
      }
    }
    pixmap_release(&w->state.canvas_map);
    pixmap_release(&w->state.work_map);
    std::free(w);
  }
}

}  // namespace

namespace {

// The picture as the eye switch saves it: adjusted as captured.
std::vector<uint32_t> captured(PictureWindow* w, uint32_t colour, int32_t n) {
  std::vector<uint32_t> p(size_t(n), colour);
  const Rect whole{0, 0, w->state.picture_width, w->state.picture_height};
  capture_frame_process(&w->state, p.data(), &whole, 0, kCaptureFrame);
  for (uint32_t& v : p)
    if ((v >> 24) == 0) v = 0x0000FFFF;
  return p;
}

void canvas_fill(PictureWindow* w, uint32_t colour, int32_t width, int32_t height) {
  PictureWindowState& s = w->state;
  s.canvas_map.requested = int64_t(width) * height;
  uint32_t* c = pixmap_reserve(&s.canvas_map);
  ASSERT_NE(c, nullptr);
  std::fill(c, c + s.canvas_map.requested, colour);
  s.canvas_width = s.picture_width = width;
  s.canvas_height = s.picture_height = height;
}

TEST_F(LiveVideoWindowTest, EyeSwitchesSaveTheLiveEyeAndShowTheOtherAsTheSecondImage) {
  constexpr int32_t kW = 32, kH = 24, kN = kW * kH;
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  capture_tables_build(&w->state);
  canvas_fill(w, 0xFFC02020u, kW, kH);
  const std::vector<uint32_t> neutral = captured(w, 0xFFC02020u, kN);
  eye_capture_switch(w, 1);
  EXPECT_TRUE(w->live.left_lit);
  EXPECT_FALSE(w->live.right_lit);
  ASSERT_NE(w->live.eyes[0].frame.buffer, nullptr) << "the neutral capture is saved";
  EXPECT_EQ(0, std::memcmp(w->live.eyes[0].frame.buffer, neutral.data(), neutral.size() * 4));
  EXPECT_EQ(w->live.eyes[0].frame_width, kW);
  eye_capture_switch(w, 1);  // already the left eye
  EXPECT_TRUE(w->live.left_lit);
  // The left eye's picture, then the right eye becomes live: the left picture is kept.
  canvas_fill(w, 0xFF2040C0u, kW, kH);
  const std::vector<uint32_t> left = captured(w, 0xFF2040C0u, kN);
  eye_capture_switch(w, 2);
  EXPECT_FALSE(w->live.left_lit);
  EXPECT_TRUE(w->live.right_lit);
  ASSERT_NE(w->live.eyes[1].frame.buffer, nullptr);
  EXPECT_EQ(0, std::memcmp(w->live.eyes[1].frame.buffer, left.data(), left.size() * 4));
  eye_capture_switch(w, 7);  // no such eye
  EXPECT_TRUE(w->live.right_lit);
  // In "Left and Right captures" the saved left eye is the second image of the view.
  w->state.stereo_mode = 3;
  w->stereo_method = 0;
  picture_view_scroll_update(&w->state, 0);
  std::vector<Step> steps = {{[&] {
    EXPECT_TRUE(canvas_compose(w));
    EXPECT_EQ(w->stereo_second_kind, 8) << "the saved left eye while the right is live";
    return true;
  }, 5}};
  steps.push_back({[&] {
    eye_capture_switch(w, 0);
    EXPECT_FALSE(w->live.left_lit || w->live.right_lit);
    EXPECT_TRUE(canvas_compose(w));
    EXPECT_EQ(w->stereo_second_kind, 0) << "no eye is live: no second image";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The accumulation gadgets show the eye that is live: an eye without accumulated frames leaves
// "Clear", the level slider and its field out of use at the level of one frame, and going back
// brings the neutral capture's frames, level and gadgets back.
TEST_F(LiveVideoWindowTest, TheAccumulationGadgetsFollowTheLiveEye) {
  constexpr int32_t kW = 32, kH = 24;
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  capture_tables_build(&w->state);
  canvas_fill(w, 0xFF808080u, kW, kH);
  auto in_use = [](const GadgetRecord& g) { return !(g.flags & GADGET_INACTIVE_LOOK); };
  w->capture.average_count = 3;
  blend_weight_update(&w->state);
  ASSERT_EQ(r.accu_slider_value.position, 64u) << "256 / (3 + 1)";
  ASSERT_TRUE(in_use(r.accu_clear.gadget));
  eye_capture_switch(w, 1);
  EXPECT_EQ(w->capture.average_count, 0);
  EXPECT_EQ(r.accu_slider_value.position, 128u) << "the left eye has no frames yet";
  EXPECT_EQ(r.accu_field_value.magnitude, 128u);
  EXPECT_FALSE(in_use(r.accu_clear.gadget));
  EXPECT_FALSE(in_use(r.accu_slider.gadget));
  EXPECT_FALSE(in_use(r.accu_field.gadget));
  eye_capture_switch(w, 0);
  EXPECT_EQ(w->capture.average_count, 3);
  EXPECT_EQ(r.accu_slider_value.position, 64u);
  EXPECT_TRUE(in_use(r.accu_clear.gadget));
  EXPECT_TRUE(in_use(r.accu_field.gadget));
}

}  // namespace
