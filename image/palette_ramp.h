// Colour ramps for the palettes of indexed displays and image files: a brightness ramp with a
// slow turn through the hues, a warm ramp from black through red and yellow, and a grey ramp.
// Entries are four bytes in memory order blue, green, red and a fourth byte left untouched.
#pragma once
#include <cstdint>

// Each fills n entries; nothing for n below 2.
void palette_ramp_fill(uint8_t* entries, int32_t n);
void palette_ramp_warm(uint8_t* entries, int32_t n);
void palette_ramp_grey(uint8_t* entries, int32_t n);
