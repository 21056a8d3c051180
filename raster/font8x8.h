// The built-in 8 x 8 font of the text written into pictures (glyphs for 32 to 127).
#pragma once
#include <cstdint>

extern const uint8_t font8x8[768];

// The 8 rows of a character's glyph; characters outside 32 to 127 take the checker of 127.
inline const uint8_t* font8x8_glyph(uint8_t c) {
  return font8x8 + (c >= 32 && c <= 127 ? c - 32 : 127 - 32) * 8;
}
