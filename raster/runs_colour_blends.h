// Colour blends on run-coded pictures: the second picture's colour laid onto the visible pixels
// of the first, in place; the first keeps its alpha, transparent pixels stay transparent, and the
// strength follows the second picture's alpha. Width or height of 0 or less does nothing.
#pragma once
#include <cstdint>

void runs_add(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
// Takes away the complement of the second colour (blend kind 8, "Subtract").
void runs_subtract(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_multiply(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_difference(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
// The screen rule (blend kind 21, "Screen").
void runs_screen(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_overlay(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_recolor(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
