// Turns, mirrors and rectangle copies: exact rearrangements of raw pictures (rows of pixel words)
// for bottom-up and mirrored file layouts, orientation commands and sub-rectangle copies. No
// pixel value changes. The in-place operations split into bands that touch disjoint words, so
// their results never depend on the thread count.
#pragma once
#include <cstdint>

// Reverses the order of n words in place (a half turn of a whole picture). n < 2 does nothing.
void reverse_pixels(uint32_t* pixels, int64_t n);

// Writes the w x h source turned by a quarter into the destination, which becomes h wide and
// w high. Clockwise (on screen) moves source (x, y) to column h - 1 - y, row x; anticlockwise to
// column y, row w - 1 - x. Source and destination must not overlap. w or h below 1 does nothing.
void rotate_quarter(const uint32_t* source, uint32_t* destination, int32_t w, int32_t h, bool clockwise);

// Reverses every row in place. Width below 2 or rows below 1 does nothing.
void mirror_rows(uint32_t* pixels, int32_t width, int32_t rows);

// Exchanges row y with row rows - 1 - y in place. Width below 1 or rows below 2 does nothing.
void flip_rows(uint32_t* pixels, int32_t width, int32_t rows);

// Copies w words of each of rows rows, advancing source and destination by their own strides
// (in words). w or rows below 1 does nothing.
void copy_rect_rows(const uint32_t* source, uint32_t* destination, int32_t w, int32_t rows,
                    int64_t source_stride, int64_t destination_stride);
