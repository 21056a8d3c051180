// Light-correct blends on run-coded pictures: the over rules and add, subtract, difference and
// recolour mixed in squared light and brought back through the square-root table. Alpha handling
// is that of the plain operation of the same name. Width or height of 0 or less does nothing.
#pragma once
#include <cstdint>

void runs_over_gamma(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_over_flatten_gamma(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_add_gamma(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_subtract_gamma(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_difference_gamma(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
void runs_recolor_gamma(uint32_t* first, const uint32_t* second, int32_t width, int32_t height);
