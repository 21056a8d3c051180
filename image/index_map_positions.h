// Index-map pictures (morph maps) hold, in their marked words, positions r = y x w + x of the
// full-size grid, stored as differences: mode 0 one running 24-bit sum over the whole picture in
// row order; mode 1 24-bit differences along each row, a row's first word continuing from the
// first word of the last row that began with a marked word; mode 2 as mode 1 with 31-bit
// positions. In modes 0 and 1 a word is marked when its top byte is not 0 (the top byte is kept
// beside the position); in mode 2 when bit 31 is set. Other words keep their value.
#pragma once
#include <cstdint>

// Rewrites the marked words of a raw width x height map from their coded form (mode 0, 1 or 2)
// to absolute positions.
void indexmap_positions_absolute(uint32_t* words, int32_t width, int32_t height, int32_t mode);

// Rewrites the marked words of a reduced raw index-map picture, which hold absolute positions
// r of the full-size grid, to positions of the grid reduced by 2^shift_x and 2^shift_y:
// m = e x ((r div w) >> shift_y) + ((r mod w) >> shift_x) with e the reduced width, coded as in
// mode 1 (24-bit) or, for the wide form, mode 2 (31-bit). The picture holds
// ceil(h / 2^shift_y) rows of e words.
void indexmap_reduce_rows(uint32_t* words, int32_t full_width, int32_t full_height,
                          int32_t shift_x, int32_t shift_y);
void indexmap_reduce_rows_wide(uint32_t* words, int32_t full_width, int32_t full_height,
                               int32_t shift_x, int32_t shift_y);
