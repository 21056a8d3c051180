// Palette tables: nearest entries by the weighted distance, dithered mixes and the grey ramp.
#include <gtest/gtest.h>

#include <vector>

#include "image/palette_cube.h"

namespace {

// Entries are blue, green, red, unused.
std::vector<uint8_t> palette(std::initializer_list<uint32_t> rgb) {
  std::vector<uint8_t> out;
  for (uint32_t c : rgb) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c >> 16));
    out.push_back(0);
  }
  return out;
}

TEST(PaletteCube, NearestEntryAndPixelValues) {
  auto colours = palette({0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF});
  const uint8_t pixels[] = {10, 20, 30, 40};
  std::vector<uint8_t> table(kPaletteTableSize);
  build_inverse_colour_cube(table.data(), colours.data(), pixels, 4);
  EXPECT_EQ(table[colour_cell(0xFF000000u)], 10);
  EXPECT_EQ(table[colour_cell(0xFFFFFFFFu)], 20);
  EXPECT_EQ(table[colour_cell(0xFFF01010u)], 30);
  EXPECT_EQ(table[colour_cell(0xFF1010F0u)], 40);
  // Red weighs four times blue: dark red is nearer black than dark blue is.
  build_inverse_colour_cube(table.data(), colours.data(), nullptr, 4);
  EXPECT_EQ(table[colour_cell(0xFF000070u)], 0);
  EXPECT_EQ(table[colour_cell(0xFF700000u)], 0);
  EXPECT_EQ(table[colour_cell(0xFF900000u)], 2);
  EXPECT_EQ(table[colour_cell(0xFF0000A0u)], 3);
}

TEST(PaletteCube, DitheredMixesAndGreyRamp) {
  auto colours = palette({0x000000, 0xFFFFFF});
  std::vector<uint8_t> table(kPaletteTableSize);
  palette_cube_build_dithered(table.data(), colours.data(), nullptr, 2);
  auto level = [&](uint32_t p) { return table[2 * kPaletteCubeCells + colour_cell(p)]; };
  EXPECT_EQ(level(0xFF000000u), 0);  // black itself needs no mix
  EXPECT_EQ(level(0xFF888888u), 2);  // half way: equal parts
  EXPECT_EQ(level(0xFF444444u), 1);  // a quarter of white
  EXPECT_EQ(table[kPaletteCubeCells + colour_cell(0xFF444444u)], 1);
  EXPECT_EQ(table[colour_cell(0xFF444444u)], 0);

  auto greys = palette({0x000000, 0x808080, 0xFFFFFF});
  std::vector<uint8_t> ramp(256);
  palette_grey_ramp_build(ramp.data(), greys.data(), nullptr, 3);
  EXPECT_EQ(ramp[0], 0);
  EXPECT_EQ(ramp[grey_level(0xFF808080u)], 1);
  EXPECT_EQ(ramp[253], 2);
}

}  // namespace

namespace {

TEST(PaletteMapping, CubeCellsThresholdAndRunCodedRows) {
  auto colours = palette({0x000000, 0xFFFFFF, 0xFF0000});
  std::vector<uint8_t> cube(kPaletteCubeCells);
  build_inverse_colour_cube(cube.data(), colours.data(), nullptr, 3);
  // Alpha-0 words, references and the transparent pixel fall below the threshold.
  std::vector<uint32_t> raw = {0xFFFFFFFF, 0x00FFFFFF, 0x0000FFFF, 0x01F01010, 0xFF101010};
  raw_map_to_cube(raw.data(), cube.data(), 0x80000000, 0x01000000, 0x80000099, 5);
  EXPECT_EQ(raw, (std::vector<uint32_t>{0x80000001, 0x80000099, 0x80000099, 0x80000002,
                                        0x80000000}));
  EXPECT_EQ(colour_cell(0xFF10F0E0), 0x1FEu);
  // Row 0: literal, run of 3 (count 2), literal; row 1 repeats it.
  std::vector<uint32_t> runs = {0xFFFFFFFF, 2, 0xFFF00000, 0x1234, 0x0000FFFF, 0x8000, 0, 0, 0, 0};
  runs_map_to_cube(runs.data(), cube.data(), 0x80000000, 0x01000000, 0x80000099, 5, 2);
  EXPECT_EQ(runs, (std::vector<uint32_t>{0x80000001, 2, 0x80000002, 0x1234, 0x80000099, 0x8000,
                                         0, 0, 0, 0}));
}

TEST(PaletteMapping, DitherSpreadsErrorsAndAlpha) {
  auto colours = palette({0x000000, 0xFFFFFF});
  const uint32_t words[] = {0xFF000000, 0xFFFFFFFF};
  std::vector<uint8_t> cube(kPaletteCubeCells);
  build_inverse_colour_cube(cube.data(), colours.data(), nullptr, 2);
  // Mid grey dithers into a mix of black and white, about half each.
  const int32_t width = 64;
  std::vector<uint32_t> grey(width, 0xFF808080);
  raw_map_to_cube_dithered(grey.data(), words, cube.data(), 0x80000000, 0x01000000, 7, width, 1);
  int white = 0;
  for (uint32_t w : grey) {
    ASSERT_TRUE(w == 0x80000000 || w == 0x80000001);
    white += w == 0x80000001;
  }
  EXPECT_NEAR(white, width / 2, 3);
  // Alpha 64: every mapped word adds 191 to the accumulator and every fixed one takes 255 off,
  // so 191 of 446 words become the fixed value; the phase depends on the number of rows left.
  std::vector<uint32_t> faint(width * 2, 0x40FFFFFF);
  raw_map_to_cube_dithered(faint.data(), words, cube.data(), 0x80000000, 0x01000000, 7, width, 2);
  int fixed = 0;
  for (uint32_t w : faint) fixed += w == 7;
  EXPECT_NEAR(fixed, 2 * width * 191 / 446, 2);
  EXPECT_EQ(faint[2], 7u);  // the last-but-one row starts low: -144, 47, 238
  EXPECT_EQ(faint[width + 1], 7u);  // the last row starts high: 112, 303
  EXPECT_NE(faint[1], faint[width + 1]);
}

TEST(PaletteMapping, ByteRampsClampAtBothEnds) {
  uint8_t bytes[4] = {9, 9, 9, 9};
  byte_ramp_fill(bytes, 0x10000, -256, 3);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{255, 255, 254, 9}));
  byte_ramp_fill(bytes, -1, 256, 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0, 0, 1, 2}));
  byte_ramp_fill(bytes, 0, 256, 0);
  EXPECT_EQ(bytes[0], 0);
}

}  // namespace
