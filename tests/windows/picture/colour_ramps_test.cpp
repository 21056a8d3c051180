// The colour ramps: the positions spread evenly over any width, each ramp type sweeps its own
// channel (or hue, saturation, value) from the left end to the right, the row types come out as
// one row and a row-repeat word, and every pixel is opaque.
#include <gtest/gtest.h>

#include <vector>

#include "windows/picture/colour_ramps.h"

namespace {

std::vector<uint32_t> ramp_of(uint32_t colour, int32_t width, int32_t height, int32_t type) {
  std::vector<uint32_t> out(size_t(width) * height + 1, 0xDEADBEEFu);
  colour_ramp_render(out.data(), colour, width, height, type);
  return out;
}

uint32_t rgb_of(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

TEST(ColourRampRows, TheHueRowStepsEvenlyOverItsWidth) {
  // Pure red holds its brightness and colourfulness through the whole hue circle.
  const std::vector<uint32_t> wide = ramp_of(0xFFFF0000u, 1536, 1, kRampHue);
  EXPECT_EQ(wide[0], rgb_of(255, 0, 0));
  EXPECT_EQ(wide[256], rgb_of(255, 255, 0)) << "one hue position a pixel: yellow at 256";
  EXPECT_EQ(wide[768], rgb_of(0, 255, 255)) << "cyan half way";
  EXPECT_EQ(wide[1280], rgb_of(255, 0, 255)) << "magenta at 1280";
  // Half the width: two positions a pixel, starting one position in.
  const std::vector<uint32_t> half = ramp_of(0xFFFF0000u, 768, 1, kRampHue);
  EXPECT_EQ(half[128], wide[257]);
  EXPECT_EQ(half[384], wide[769]);
  // A grey has no hue: the row is flat.
  const std::vector<uint32_t> grey = ramp_of(0xFF808080u, 97, 1, kRampHue);
  for (int i = 0; i < 97; ++i) EXPECT_EQ(grey[i], rgb_of(128, 128, 128)) << i;
}

TEST(ColourRampRows, TheAlphaRowBlendsStripesTowardTheColour) {
  // Black over stripes of 192 and 64, eight pixels each: plain at the left, black at the right.
  const std::vector<uint32_t> row = ramp_of(0xFF000000u, 32, 1, kRampAlpha);
  for (int i = 0; i < 32; ++i) {
    const int level = (i % 16) < 8 ? 192 : 64;
    const int p = 4 + 8 * i;  // the position of column i on a 32-pixel ramp
    const int c = level + ((-level * p) >> 8);
    EXPECT_EQ(row[i], rgb_of(c, c, c)) << i;
  }
  EXPECT_GT(row[0] & 0xFF, 180u);
  EXPECT_LT(row[8] & 0xFF, 70u);
  EXPECT_LT(row[31] & 0xFF, 4u);
}

// The channel rows: the swept channel runs 0..255 across the width, the others stay.
TEST(ColourRampRows, EachChannelRowSweepsItsChannel) {
  const uint32_t colour = 0xFF336699u;
  const struct {
    int32_t type;
    int shift;
  } rows[] = {{kRampRed, 16}, {kRampGreen, 8}, {kRampBlue, 0}};
  for (const auto& r : rows) {
    const std::vector<uint32_t> row = ramp_of(colour, 256, 1, r.type);
    for (int i = 0; i < 256; i += 17) {
      EXPECT_EQ(int(row[i] >> r.shift & 0xFF), i) << r.type << " at " << i;
      EXPECT_EQ(row[i] & ~(0xFFu << r.shift), colour & ~(0xFFu << r.shift)) << r.type << " at " << i;
    }
  }
  // Narrower than the positions: they still reach from near 0 to near 255.
  const std::vector<uint32_t> narrow = ramp_of(colour, 100, 1, kRampRed);
  EXPECT_LE(int(narrow[0] >> 16 & 0xFF), 2);
  EXPECT_GE(int(narrow[99] >> 16 & 0xFF), 250);
  for (int i = 1; i < 100; ++i) EXPECT_GT(narrow[i] >> 16 & 0xFF, narrow[i - 1] >> 16 & 0xFF) << i;
}

// Saturation and value rows take hue << 16 | saturation << 8 | value.
TEST(ColourRampRows, SaturationAndValueRowsRunFromGreyAndFromBlack) {
  // Green at full value: white at the left, pure green at the right.
  const std::vector<uint32_t> s = ramp_of(120u << 16 | 50u << 8 | 100u, 256, 1, kRampSaturation);
  EXPECT_EQ(s[0], rgb_of(255, 255, 255));
  EXPECT_EQ(s[255], rgb_of(0, 255, 0));
  // Red at full saturation: black at the left, pure red at the right.
  const std::vector<uint32_t> v = ramp_of(0u << 16 | 100u << 8 | 30u, 256, 1, kRampValue);
  EXPECT_EQ(v[0], rgb_of(0, 0, 0));
  EXPECT_EQ(v[255], rgb_of(255, 0, 0));
  EXPECT_EQ(v[127], rgb_of(127, 0, 0));
  // Half the saturation lifts the low channels of the value row's right end.
  const std::vector<uint32_t> pale = ramp_of(0u << 16 | 50u << 8 | 30u, 256, 1, kRampValue);
  EXPECT_EQ(pale[255] >> 16 & 0xFF, 255u);
  EXPECT_NEAR(int(pale[255] >> 8 & 0xFF), 127, 1);
}

TEST(ColourRampRows, ARowTypeIsOneRowAndARepeatWord) {
  const std::vector<uint32_t> tall = ramp_of(0xFFFF8000u, 40, 6, kRampGreen);
  EXPECT_EQ(tall[40], uint32_t(6 + 32766)) << "five copies of the row above";
  EXPECT_EQ(tall[41], 0xDEADBEEFu) << "nothing written past the repeat word";
  const std::vector<uint32_t> flat = ramp_of(0xFFFF8000u, 40, 1, kRampGreen);
  EXPECT_EQ(flat[40], 0xDEADBEEFu) << "one row needs no repeat word";
  for (int i = 0; i < 40; ++i) EXPECT_EQ(tall[i] >> 24, 0xFFu) << "opaque";
}

TEST(ColourRampFields, FieldsWriteEveryRowBetweenTheirEnds) {
  const int32_t W = 64, H = 16;
  // The red field: the top row sweeps every channel with red, the bottom row keeps green and blue.
  const std::vector<uint32_t> red = ramp_of(0xFF2080C0u, W, H, kRampField + kRampRed);
  const uint32_t top = red[W - 1], bottom = red[size_t(H - 1) * W + W - 1];
  EXPECT_EQ(top >> 16 & 0xFF, top >> 8 & 0xFF) << "at the top the others follow the swept channel";
  EXPECT_NEAR(int(bottom >> 8 & 0xFF), 0x80, 8);
  EXPECT_NEAR(int(bottom & 0xFF), 0xC0, 12);
  // The hue field opens toward full saturation at the top, even for a grey.
  const std::vector<uint32_t> hue = ramp_of(0xFF808080u, W, H, kRampField + kRampHue);
  EXPECT_EQ(hue[0] & 0xFF00FF, 0xFF0000u) << "the top row is fully saturated and bright";
  EXPECT_LT(int(hue[0] >> 8 & 0xFF), 16);
  EXPECT_NEAR(int(hue[size_t(H - 1) * W] >> 16 & 0xFF), 136, 8) << "the bottom row stays near the grey";
  // The value field: grey ramp at the top, the colour's own saturation at the bottom.
  const std::vector<uint32_t> value = ramp_of(0u << 16 | 100u << 8 | 100u, W, H, kRampField + kRampValue);
  const uint32_t t = value[W - 1];
  EXPECT_TRUE((t >> 16 & 0xFF) == (t & 0xFF) && (t >> 8 & 0xFF) == (t & 0xFF)) << std::hex << t;
  const uint32_t below = value[size_t(H - 1) * W + W - 1];
  EXPECT_GT(int(below >> 16 & 0xFF), 240) << "nearly pure red below";
  EXPECT_LT(int(below >> 8 & 0xFF), 20);
  EXPECT_LT(int(below & 0xFF), 20);
  for (int i = 0; i < W * H; ++i) ASSERT_NE(hue[i], 0xDEADBEEFu) << "every row written: " << i;
  EXPECT_EQ(hue[size_t(W) * H], 0xDEADBEEFu) << "no repeat word after a field";
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(value[i] >> 24, 0xFFu) << i;
}

TEST(ColourRampFields, NothingIsWrittenForAnEmptyRamp) {
  std::vector<uint32_t> out(4, 0xDEADBEEFu);
  colour_ramp_render(out.data(), 0xFFFFFFFFu, 0, 4, kRampRed);
  colour_ramp_render(out.data(), 0xFFFFFFFFu, 4, 0, kRampField + kRampRed);
  for (uint32_t word : out) EXPECT_EQ(word, 0xDEADBEEFu);
}

}  // namespace
