// Pixel words (0xAARRGGBB) as the picture tests write and read them: the transparent word, T in
// tables of words, and a word's alpha.
#pragma once
#include <cstdint>

constexpr uint32_t T = 0x0000FFFF;

inline uint32_t alpha(uint32_t word) { return word >> 24; }
