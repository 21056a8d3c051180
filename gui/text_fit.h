// Fitting a text into a box: the longest prefix whose rendering in the current font fits.
#pragma once
#include <cstdint>

// The byte length of the longest prefix (whole characters) of an internal-form text that,
// encoded through the active charmap and measured in the current font, is at most width wide
// and height high. Negative limits count as 0.
uint32_t text_fit_width(const char* text, int32_t width, int32_t height);
