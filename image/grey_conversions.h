// Grey rows of the capture path (a grey value in the green byte of each word) turned into
// pixels by mode, grey from colour, colour rebuilt from grey and colour offsets, the tint of
// visible pixels in a capture view, and the byte selection mask (64 selected) of a picture's dark
// line pixels that the painting tools fill from.
#pragma once
#include <cstdint>

#include "image/bitmask.h"

// Modes of grey_row_convert (g the green byte, a the colour word):
// 0 grey with alpha a >> 24; 1 ink of a (colour or palette reference) with coverage 255 - g,
// g = 255 transparent; 2 luma grey with alpha a >> 24; 3 two levels (g < 128 transparent, else a);
// 4 to 10 table[g >> (11 - mode)] (2 to 128 levels; the table is required); 11 a + g.
// A grey whose alpha comes out 0 is written as the transparent word.
void grey_row_convert(uint32_t* row, int64_t n, int32_t mode, uint32_t a, const uint32_t* table);
// Each word becomes 257 x its luma (blue and green the luma, red and alpha 0).
void raw_luma_low_bytes(uint32_t* pixels, int64_t n);
// Rebuilds colours from rows of grey (green byte) and offsets R - grey (red byte) and B - grey
// (alpha byte); alpha a >> 24 when a has alpha, else 255 - grey (grey 255 transparent).
void raw_colour_from_grey(uint32_t* pixels, int64_t n, uint32_t a);
// Recolours the visible pixels of columns first..width-1 of each row (stride = width): alpha 255
// stays opaque, any other alpha a becomes (a >> 1) + 32. Row bands for wide ranges.
void raw_tint_visible(uint32_t* pixels, uint32_t colour, int32_t first, int32_t width, int32_t rows);
// Writes 64 into the mask bytes of pixels darker than a threshold set between the darkest and
// the mean grey; grey by type (4, 5 green byte; 7 255 - alpha; 6 selects every pixel whose green
// byte is not 0; else luma). Pixels under set bits of the bitmask count as white (type 7 ignores
// the bitmask; type 6 selects them).
void bytemask_dark_pixels(const uint32_t* pixels, uint8_t* mask, const Bitmask* protect, int32_t width,
                          int32_t rows, int32_t type);
