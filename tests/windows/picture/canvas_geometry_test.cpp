// The canvas view's arithmetic against an independent model of the rules (a small Python
// transliteration run once to produce these tables): the field fit and zoom, "Align pixels", the
// scroll positions and the zoom steps and presets.
#include <gtest/gtest.h>

#include <cstring>

#include "capture/capture_parameters.h"
#include "windows/picture/canvas_geometry.h"
#include "windows/picture/capture_value_texts.h"
#include "windows/picture/canvas_render.h"
#include "windows/picture/item_memories.h"

namespace {

TEST(CanvasGeometry, FitAndZoomMatchTheModel) {
  const struct {
    CanvasFitInput in;
    CanvasFit out;
  } cases[] = {
      // Zoom 0 shows the whole 4:3 field.
      {{640, 480, 37449, 256, 256, 0, 640, 480}, {640, 480, 640, 480, 640, 480}},
      // A fitted width more than 2 pixels short of the inner width is kept ...
      {{700, 480, 37449, 256, 256, 0, 640, 480}, {639, 480, 640, 480, 639, 480}},
      // ... within 2 pixels the whole inner width is used.
      {{641, 480, 37449, 256, 256, 0, 640, 480}, {641, 480, 640, 480, 641, 480}},
      {{500, 500, 41943, 256, 256, 0, 1920, 1080}, {500, 281, 1920, 1080, 500, 281}},
      {{500, 500, 41943, 256, 256, 245, 1920, 1080}, {500, 281, 979, 981, 500, 500}},
      // The deepest zoom on a tiny picture still shows one pixel.
      {{400, 300, 37449, 256, 256, 490, 64, 48}, {400, 300, 1, 1, 400, 300}},
      // Non-square screen pixels.
      {{800, 600, 37449, 300, 256, 114, 320, 240}, {681, 600, 290, 185, 800, 600}},
      {{300, 700, 32767, 256, 256, 457, 100, 100}, {300, 300, 8, 20, 300, 700}},
  };
  for (const auto& c : cases) {
    const CanvasFit f = canvas_fit(c.in);
    SCOPED_TRACE(testing::Message() << c.in.inner_width << "x" << c.in.inner_height << " zoom " << c.in.zoom);
    EXPECT_EQ(f.display_width, c.out.display_width);
    EXPECT_EQ(f.display_height, c.out.display_height);
    EXPECT_EQ(f.visible_width, c.out.visible_width);
    EXPECT_EQ(f.visible_height, c.out.visible_height);
    EXPECT_EQ(f.shown_width, c.out.shown_width);
    EXPECT_EQ(f.shown_height, c.out.shown_height);
  }
}

TEST(CanvasGeometry, SmallPictureIsScaledUpToTheFittedSize) {
  const CanvasFit f = canvas_fit({600, 450, 37449, 256, 256, 0, 64, 48});
  EXPECT_EQ(f.visible_width, 64);
  EXPECT_EQ(f.visible_height, 48);
  EXPECT_EQ(f.shown_width, 600);
  EXPECT_EQ(f.shown_height, 450);
}

TEST(CanvasGeometry, AlignPixelsMatchesTheModel) {
  const struct {
    int32_t iw, ih, vw, vh, W, H;
    int64_t a, px, py;
    CanvasAlign out;
  } cases[] = {
      // 3 screen pixels per picture pixel across 116 columns; the rows keep the 4:3 field.
      {350, 300, 100, 100, 116, 200, 37449, 256, 256, {116, 100, 348, 100}},
      {350, 300, 100, 100, 1000, 1000, 37449, 256, 256, {116, 100, 348, 200}},
      {640, 480, 320, 240, 640, 480, 37449, 256, 256, {320, 240, 640, 480}},
      {640, 480, 300, 240, 640, 480, 41943, 256, 256, {213, 240, 639, 480}},
      {200, 600, 50, 50, 400, 400, 32767, 256, 256, {50, 50, 200, 200}},
      // A visible window wider than the view: one screen pixel per picture pixel.
      {100, 100, 300, 300, 300, 300, 37449, 256, 256, {100, 100, 100, 100}},
  };
  for (const auto& c : cases) {
    const CanvasAlign g = canvas_align(c.iw, c.ih, c.vw, c.vh, c.W, c.H, c.a, c.px, c.py);
    SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " visible " << c.vw << "x" << c.vh);
    EXPECT_EQ(g.columns, c.out.columns);
    EXPECT_EQ(g.rows, c.out.rows);
    EXPECT_EQ(g.display_width, c.out.display_width);
    EXPECT_EQ(g.display_height, c.out.display_height);
  }
}

TEST(CanvasGeometry, ZoomStepsAndPresets) {
  EXPECT_EQ(zoom_stepped(0, 1), 32);
  EXPECT_EQ(zoom_stepped(480, 1), 482);
  EXPECT_EQ(zoom_stepped(489, 5), 490);
  EXPECT_EQ(zoom_stepped(10, -3), 0);
  const int32_t levels[] = {0, 114, 213, 297, 366, 419, 457, 480, 488};
  for (int32_t k = 1; k <= 9; ++k) EXPECT_EQ(zoom_preset_level(k), levels[k - 1]) << k;
}

TEST(CanvasGeometry, ScrollPositionsKeepTheCentreAndStayInside) {
  const struct {
    int32_t position, visible, total, new_total, new_visible, expected;
  } cases[] = {
      {0, 0, 0, 640, 320, 0},        // no old total: top-left
      {160, 320, 640, 640, 160, 240},  // zoomed in about the centre
      {600, 40, 640, 640, 320, 320},   // held to total - visible
      {0, 640, 640, 640, 640, 0},      // everything visible
      {100, 200, 400, 800, 200, 300},  // the total doubled
  };
  for (const auto& c : cases)
    EXPECT_EQ(scroll_keep_centre(c.position, c.visible, c.total, c.new_total, c.new_visible), c.expected)
        << c.position << " " << c.visible << " " << c.total;
  EXPECT_EQ(scroll_follow(100, 30, 640, 320), 70);
  EXPECT_EQ(scroll_follow(100, -500, 640, 320), 320);  // clamped at the end
  EXPECT_EQ(scroll_follow(10, 30, 640, 320), 0);       // clamped at 0
  EXPECT_EQ(view_offset_to_picture(10, -1, 100, 400), 9);  // floor toward minus infinity
}

TEST(CanvasRenderRules, OnionWeightsAndMixCurve) {
  const int32_t weights[] = {2, 3, 4, 5, 4, 3, 2};
  for (int32_t p = 0; p < 7; ++p) EXPECT_EQ(onion_weight(p), weights[p]);
  // Layers at -1 and +1 only: the second is blended at 4 * 256 / 8 = 128.
  EXPECT_EQ(onion_weight(4) * 256 / (onion_weight(2) + onion_weight(4)), 128);
  EXPECT_EQ(mix_level_curved(255), 255);
  EXPECT_EQ(mix_level_curved(128), 128 * 128 / 512 + 64);
  EXPECT_EQ(mix_level_curved(0), 0);
}

TEST(CanvasRenderRules, ViewModes) {
  uint32_t p[4] = {0x80FF8040, 0x80FF8040, 0x80FF8040, 0x80FF8040};
  raw_view_mode(p, 1, 1);
  EXPECT_EQ(p[0], 0x80000000u | (255 / 4 + 5 * 128 / 8 + 64 / 8) * 0x010101u);
  raw_view_mode(p + 1, 1, 2);
  EXPECT_EQ(p[1], 0x80FFFFFFu);
  raw_view_mode(p + 2, 1, 3);
  EXPECT_EQ(p[2], 0x80808080u);
  raw_view_mode(p + 3, 1, 4);
  EXPECT_EQ(p[3], 0x80404040u);
}

TEST(ItemPanelSettings, SlotRecordsAreWrittenOnlyWhereTheAttributeHoldsThem) {
  // Record size 8, slots 0 and 2 set, room for three slots.
  uint8_t payload[2 + 3 * 8] = {8, 0x05};
  const uint8_t bytes[6] = {1, 2, 3, 4, 251, 2};
  EXPECT_TRUE(panel_settings_write(payload, sizeof payload, 2, bytes));
  EXPECT_FALSE(panel_settings_write(payload, sizeof payload, 2, bytes)) << "no change the second time";
  uint8_t read[6] = {};
  ASSERT_TRUE(panel_settings_read(payload, sizeof payload, 2, read));
  EXPECT_EQ(0, std::memcmp(read, bytes, 6));
  EXPECT_FALSE(panel_settings_read(payload, sizeof payload, 1, read)) << "slot bit clear";
  EXPECT_FALSE(panel_settings_write(payload, sizeof payload, 3, bytes)) << "too short for slot 3";
  uint8_t small_size[20] = {5, 0x3F};
  EXPECT_FALSE(panel_settings_write(small_size, sizeof small_size, 0, bytes)) << "record size below 6";
  EXPECT_FALSE(panel_settings_write(payload, 1, 0, bytes)) << "shorter than 2 bytes";
}

}  // namespace

namespace {

TEST(CaptureValueTexts, StoredValuesReadAsTheUserSeesThem) {
  const char* inputs[] = {"Composite", "S-Video"};
  const struct {
    int32_t p, x;
    const char* text;
  } cases[] = {
      {kCapBrightness, 256, "0"}, {kCapContrast, 300, "44"}, {kCapStretch, 127, "0"},
      {kCapFieldWidth, 0, "Off"}, {kCapFilter, 0, "Off"},    {kCapFilter, 3, "3"},
      {kCapQuantize, 0, "1"},     {kCapGamma, 60, "-4"},     {kCapHorizontal, 0, "-128"},
      {kCapFieldAspect, 37349, "TV 4:3"}, {kCapInput, 1, "S-Video"}, {kCapInput, 5, "5"},
  };
  for (const auto& c : cases) {
    char buffer[kCaptureValueTextSize];
    EXPECT_STREQ(capture_value_text(c.p, c.x, inputs, 2, buffer), c.text) << c.p << " " << c.x;
  }
  char buffer[kCaptureValueTextSize];
  EXPECT_STREQ(capture_value_text(kCapInput, 1, nullptr, 0, buffer), "1");
}

}  // namespace
