// Palette look-up tables for showing true-colour pictures on displays with a palette: the
// inverse colour cube (the nearest palette entry of each of 4,096 colour cells), its dithered
// form with a second entry and a mix level per cell, and the grey ramp.
#pragma once
#include <cstdint>

constexpr int32_t kPaletteCubeCells = 4096;
constexpr int32_t kPaletteTableSize = 12288;

// The colour cell of a pixel word 0xAARRGGBB: (R >> 4) << 8 | (G >> 4) << 4 | (B >> 4).
inline uint32_t colour_cell(uint32_t pixel) {
  return (pixel >> 12 & 0xF00) | (pixel >> 8 & 0xF0) | (pixel >> 4 & 0xF);
}

// The grey level of a pixel word, 0 to 253: green weighs about five eighths, red a quarter and
// blue an eighth.
inline uint32_t grey_level(uint32_t pixel) {
  uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
  return ((g + (g >> 2)) >> 1) + (b >> 3) + (r >> 2);
}

// Colour entries are four bytes each (blue, green, red, one more); pixel values one byte each,
// or none for the entries' own indices.
void build_inverse_colour_cube(uint8_t* table, const uint8_t* colours, const uint8_t* pixels,
                               int32_t count);
// Bytes 0-4,095 as the plain cube; 4,096-8,191 the pixel value of a second entry; 8,192-12,287
// the mix level: 0 none, 1 three parts nearest and one part second, 2 equal parts.
void palette_cube_build_dithered(uint8_t* table, const uint8_t* colours, const uint8_t* pixels,
                                 int32_t count);
// Bytes 0-255: the pixel value of the entry whose grey level is nearest to each level.
void palette_grey_ramp_build(uint8_t* table, const uint8_t* colours, const uint8_t* pixels,
                             int32_t count);

// Maps n words: below the threshold (unsigned) the fixed value, else base + the cube cell.
void raw_map_to_cube(uint32_t* pixels, const uint8_t* cube, uint32_t base, uint32_t threshold,
                     uint32_t fixed, int64_t n);
// The same on the pixel words of a run-coded picture, in place; it stays walkable as long as
// base keeps the mapped words at or above 0x8000.
void runs_map_to_cube(uint32_t* image, const uint8_t* cube, uint32_t base, uint32_t threshold,
                      uint32_t fixed, int32_t width, int32_t rows);
// Error-diffused mapping of width x rows raw words: half of each quantisation error goes to the
// right neighbour; partly transparent words become the fixed value in proportion to their
// transparency (unless alpha_dither is false). palette holds the colour words of the cube's
// positions.
void raw_map_to_cube_dithered(uint32_t* pixels, const uint32_t* palette, const uint8_t* cube,
                              uint32_t base, uint32_t threshold, uint32_t fixed, int32_t width,
                              int32_t rows, bool alpha_dither = true);
// n bytes of the 8.8 fixed-point ramp start + k x step, clamped to 0..255.
void byte_ramp_fill(uint8_t* bytes, int32_t start, int32_t step, int32_t n);
