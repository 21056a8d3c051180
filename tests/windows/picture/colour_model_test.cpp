// The colour editor's colour model without a window: HSV to RGB and the hue ramps against
// Python's colorsys, the slider stops, the ramps' pointer values and drag words, the field's place
// and the slot swatches' size, pixels and tips.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/windows/picture/python_cases.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/colour_ramps.h"
#include "windows/picture/colour_slot_looks.h"

namespace {

void colorsys_check(const char* stem, const std::function<void(std::ofstream&)>& write) {
  python_cases_check("colour_model_check.py", "colorsys", stem, write);
}

TEST(ColourModel, HsvToRgbFollowsColorsysWithinOneAndAHalf) {
  colorsys_check("colour_model_hsv_", [](std::ofstream& out) {
    for (int32_t h = 0; h < 360; ++h) {
      for (int32_t s = 0; s <= 100; s += 3) {
        for (int32_t v = 0; v <= 100; v += 4) {
          int32_t r, g, b;
          hsv_to_panel_rgb(h, s, v, &r, &g, &b);
          out << "hsv " << h << ' ' << s << ' ' << v << ' ' << r << ' ' << g << ' ' << b << '\n';
        }
      }
    }
    // Full saturation and value at every hue, and the ends of the scales.
    for (int32_t h = 0; h < 360; ++h) {
      for (int32_t sv : {1, 99, 100}) {
        int32_t r, g, b;
        hsv_to_panel_rgb(h, sv, 100, &r, &g, &b);
        out << "hsv " << h << ' ' << sv << " 100 " << r << ' ' << g << ' ' << b << '\n';
        hsv_to_panel_rgb(h, 100, sv, &r, &g, &b);
        out << "hsv " << h << " 100 " << sv << ' ' << r << ' ' << g << ' ' << b << '\n';
      }
    }
  });
}

TEST(ColourModel, HsvCornersAreExact) {
  const struct {
    int32_t h, s, v, r, g, b;
  } cases[] = {
      {120, 100, 100, 0, 255, 0}, {0, 100, 100, 255, 0, 0},   {240, 100, 100, 0, 0, 255},
      {300, 100, 100, 255, 0, 255}, {60, 100, 100, 255, 255, 0}, {200, 0, 100, 255, 255, 255},
      {77, 0, 50, 128, 128, 128},  {33, 80, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t r, g, b;
    hsv_to_panel_rgb(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.h << ' ' << c.s << ' ' << c.v;
    EXPECT_EQ(g, c.g) << c.h << ' ' << c.s << ' ' << c.v;
    EXPECT_EQ(b, c.b) << c.h << ' ' << c.s << ' ' << c.v;
  }
}

// The hue row (type 4) and the hue field (type 12) at 1536 pixels: one hue position a pixel,
// each against colorsys at the row's brightness and colourfulness.
TEST(ColourModel, HueRampsFollowColorsysAtEveryPosition) {
  constexpr int32_t kWide = 1536, kRows = 6;
  colorsys_check("colour_model_hue_", [](std::ofstream& out) {
    char hex[16];
    for (uint32_t colour : {0xFFFF0000u, 0xFF336699u, 0xFF10F020u, 0xFF808080u, 0xFF200408u}) {
      std::snprintf(hex, sizeof hex, "%08x", colour);
      std::vector<uint32_t> row(kWide + 1), field(size_t(kWide) * kRows);
      colour_ramp_render(row.data(), colour, kWide, 1, kRampHue);
      colour_ramp_render(field.data(), colour, kWide, kRows, kRampField + kRampHue);
      for (int32_t q = 0; q < kWide; ++q) {
        const uint32_t p = row[q];
        out << "ramp 4 " << hex << " 1 0 " << q << ' ' << (p >> 16 & 0xFF) << ' ' << (p >> 8 & 0xFF) << ' '
            << (p & 0xFF) << '\n';
        for (int32_t y = 0; y < kRows; ++y) {
          const uint32_t f = field[size_t(y) * kWide + q];
          out << "ramp 12 " << hex << ' ' << kRows << ' ' << y << ' ' << q << ' ' << (f >> 16 & 0xFF) << ' '
              << (f >> 8 & 0xFF) << ' ' << (f & 0xFF) << '\n';
        }
      }
    }
  });
}

// The stops of the alpha slider and of a colour slider, from the slider's present value.
TEST(ColourModel, SliderStopsJumpToTheNextStop) {
  const struct {
    uint32_t c, mode, answer;
  } alpha[] = {
      {200, 0, 128}, {128, 0, 0}, {0, 0, 255}, {50, 3, 128}, {128, 3, 255}, {255, 3, 0}, {129, 0, 128},
      {127, 3, 128}, {60, 1, 77}, {60, 2, 77},
  };
  for (const auto& a : alpha) EXPECT_EQ(alpha_slider_stops(a.c, a.mode, 77), a.answer) << a.c << " mode " << a.mode;
  // The red slider at 200 with green 150 and blue 60.
  const uint32_t rgb[3] = {200, 150, 60};
  const struct {
    uint32_t c, mode, answer;
  } colour[] = {
      {200, 0, 150}, {200, 3, 255}, {150, 0, 128}, {128, 0, 60}, {60, 0, 0}, {0, 0, 255}, {255, 3, 0},
      {60, 3, 128}, {100, 3, 128}, {128, 3, 150}, {150, 3, 200}, {201, 0, 200}, {90, 2, 77},
  };
  for (const auto& c : colour) EXPECT_EQ(colour_slider_stops(c.c, c.mode, 77, rgb), c.answer) << c.c << " mode " << c.mode;
}

TEST(ColourModel, RampValuesAtThePointer) {
  // A ramp at x 100, 102 wide, frame 1: its track is the 100 pixels inside the frame.
  const struct {
    int32_t margin, x, value;
  } at[] = {{0, 90, 0}, {0, 101, 0}, {0, 102, 3}, {0, 151, 128}, {0, 200, 253}, {0, 201, 255}, {0, 260, 255}, {4, 105, 0}, {4, 106, 3}};
  for (const auto& a : at) EXPECT_EQ(ramp_value_at(a.margin, 1, 100, 102, a.x), a.value) << a.margin << ' ' << a.x;
  EXPECT_EQ(ramp_value_at(0, 1, 100, 2, 101), 0) << "no track at all";
  // The same to a maximum; a drag word answers the complement of its position scaled to it.
  EXPECT_EQ(ramp_value_at_max(1, 100, 102, 151, 359, 0), 180);
  EXPECT_EQ(ramp_value_at_max(1, 100, 102, 500, 100, 0), 100);
  EXPECT_EQ(~ramp_value_at_max(1, 100, 102, 0, 359, kRampDragMark | 0xFFF), 359);
  EXPECT_EQ(~ramp_value_at_max(1, 100, 102, 0, 100, kRampDragMark | 0x800), 50);
  EXPECT_EQ(~ramp_value_at_max(1, 100, 102, 0, 100, kRampDragMark), 0) << "a drag at the left end is still a drag";
  // A pad position: py << 12 | px; the amount is 0 at the field's top and 255 at its bottom.
  EXPECT_EQ(ramp_drag_word(0), kRampDragMark);
  EXPECT_EQ(ramp_drag_word(0xFFF000u | 0x123u), kRampDragMark | 255u << 16 | 0x123u);
  EXPECT_EQ(ramp_drag_word(0x800000u | 0xFFFu) >> 16 & 0xFF, 127u);
}

TEST(ColourModel, TheFieldStandsAboveTheRampsMiddle) {
  const Rect narrow = colour_ramp_field_place(20, 10);
  EXPECT_EQ(narrow.x2 - narrow.x1, 20);
  EXPECT_EQ(narrow.y2, 5) << "its bottom at half the ramp's height";
  EXPECT_EQ(narrow.y2 - narrow.y1, 30) << "at least 30 pixels high";
  const Rect wide = colour_ramp_field_place(160, 12);
  EXPECT_GE(wide.y2 - wide.y1, 150) << "about as high as the ramp is wide";
  EXPECT_EQ(wide.y2, 6);
}

TEST(ColourModel, SwatchesTakeHalfOrThreeQuartersOfTheButton) {
  const Rect inner{10, 20, 50, 36};  // 40 x 16
  const struct {
    uint32_t word;
    Rect swatch;
  } cases[] = {
      {0xFF123456u, {15, 22, 45, 34}},  // a direct colour: three quarters, centred
      {0xFFFFu, {15, 22, 45, 34}},      // the transparent word too
      {0x00800301u, {20, 24, 40, 32}},  // a palette reference: half
  };
  for (const auto& c : cases) {
    const Rect r = slot_swatch_rect(inner, c.word);
    EXPECT_EQ(r.x1, c.swatch.x1) << std::hex << c.word;
    EXPECT_EQ(r.y1, c.swatch.y1) << std::hex << c.word;
    EXPECT_EQ(r.x2, c.swatch.x2) << std::hex << c.word;
    EXPECT_EQ(r.y2, c.swatch.y2) << std::hex << c.word;
  }
  const Rect tiny = slot_swatch_rect(Rect{0, 0, 3, 2}, 0xFF000000u);
  EXPECT_EQ(tiny.x2 - tiny.x1, 4) << "at least 4 x 4";
  EXPECT_EQ(tiny.y2 - tiny.y1, 4);
}

TEST(ColourModel, SlotTipsTellTheColour) {
  char text[64];
  slot_colour_tip_text(0x80FF4020u, text, sizeof text);
  EXPECT_STREQ(text, "R:255 G:64 B:32 A:128");
  slot_colour_tip_text(0xFFFFu, text, sizeof text);
  EXPECT_STREQ(text, "Transparent color");
  slot_colour_tip_text(0x00C00307u, text, sizeof text);
  EXPECT_STREQ(text, "Palette: 3 Index: 7 A: 192");
}

TEST(ColourModel, TheCurrentSlotsSwatchHasADashedFrame) {
  constexpr int32_t W = 12, H = 6;
  std::vector<uint32_t> plain(W * H), current(W * H);
  slot_swatch_pixels(plain.data(), W, H, 0xFF00FF00u, false);
  slot_swatch_pixels(current.data(), W, H, 0xFF00FF00u, true);
  for (uint32_t p : plain) EXPECT_EQ(p, 0xFF00FF00u) << "an opaque colour covers the checker";
  // Clockwise from the top left in dashes of four: black, white, black ...
  EXPECT_EQ(current[0], 0xFF000000u);
  EXPECT_EQ(current[3], 0xFF000000u);
  EXPECT_EQ(current[4], 0xFFFFFFFFu);
  EXPECT_EQ(current[8], 0xFF000000u);
  EXPECT_EQ(current[size_t(W) + W - 1], 0xFFFFFFFFu) << "the right edge goes on where the top ended";
  EXPECT_EQ(current[size_t(5) * W + W - 1], 0xFF000000u) << "and changes after four";
  EXPECT_EQ(current[size_t(W) + 1], 0xFF00FF00u) << "the inside keeps the colour";
  // A colour with alpha shows the checker through it.
  std::vector<uint32_t> half(W * H);
  slot_swatch_pixels(half.data(), W, H, 0x80FF0000u, false);
  EXPECT_NE(half[0], half[4]) << "the checker's cells differ under the colour";
  for (uint32_t p : half) EXPECT_EQ(p >> 24, 0xFFu);
}

}  // namespace
