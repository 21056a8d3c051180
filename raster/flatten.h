// Flattening onto a background: a picture with alpha laid onto an opaque colour or onto the grey
// checkerboard (0xFF404040 and 0xFFC0C0C0, dark cell at the top-left), raw or run-coded, plain
// or light-correct; the threshold forms keep only pixels above an alpha threshold. Alpha 0
// (the transparent word and palette references) counts as transparent; alpha 255 stays.
#pragma once
#include <cstdint>

void flatten_on_colour(uint32_t* pixels, uint32_t background, int64_t count);
void flatten_on_colour_gamma(uint32_t* pixels, uint32_t background, int64_t count);
void runs_flatten_on_colour(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void runs_flatten_on_colour_gamma(uint32_t* picture, uint32_t background, int32_t width, int32_t height);
void flatten_on_checker(uint32_t* pixels, int32_t width, int32_t height, int32_t cell_width, int32_t cell_height);
void flatten_on_checker_gamma(uint32_t* pixels, int32_t width, int32_t height, int32_t cell_width,
                              int32_t cell_height);
void flatten_threshold(uint32_t* pixels, uint32_t background, int32_t threshold, int64_t count);
void runs_flatten_threshold(uint32_t* picture, uint32_t background, int32_t threshold, int32_t width,
                            int32_t height);
// Writes a complete run-coded checkerboard over the picture (its contents are ignored).
void runs_checker_fill(uint32_t* picture, int32_t width, int32_t height, int32_t cell_width, int32_t cell_height);
