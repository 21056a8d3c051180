// Halving: pictures halved in width or height in place by averaging pairs of neighbouring
// pixels, raw or run-coded, plain or light-correct, for opaque pictures or with alpha. Sizes are
// the sizes after halving (the input holds twice as many pixels or rows); the result is packed at
// the start of the same buffer. Sizes below 1 do nothing.
#pragma once
#include <cstdint>

void row_halve_opaque(uint32_t* words, int64_t count);
void row_halve_opaque_gamma(uint32_t* words, int64_t count);
void row_halve_alpha(uint32_t* words, int64_t count);
void row_halve_alpha_gamma(uint32_t* words, int64_t count);
void runs_halve_width(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_width_gamma(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_width_alpha(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_width_alpha_gamma(uint32_t* picture, int32_t width, int32_t rows);
void rows_halve_opaque(uint32_t* picture, int32_t width, int32_t rows);
void rows_halve_gamma(uint32_t* picture, int32_t width, int32_t rows);
void rows_halve_alpha(uint32_t* picture, int32_t width, int32_t rows);
void rows_halve_alpha_gamma(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_height(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_height_gamma(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_height_alpha(uint32_t* picture, int32_t width, int32_t rows);
void runs_halve_height_alpha_gamma(uint32_t* picture, int32_t width, int32_t rows);
