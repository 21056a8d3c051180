// Texts in list rows: measured and drawn in the display's charset, cut to the room they have.
#pragma once
#include <cstdint>

// An internal-form text (its first length bytes) in the display's charset; answers the bytes
// written, 0 when it cannot be converted.
uint32_t row_text_encode(const char* text, uint32_t length, char* out, uint32_t capacity);
// The width of a text in the current font.
int32_t row_text_width(const char* text);
// Draws as much of the text as fits in width pixels from x; answers the drawn width.
int32_t row_text_draw(const char* text, int32_t x, int32_t baseline, int32_t width);
