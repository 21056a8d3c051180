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
