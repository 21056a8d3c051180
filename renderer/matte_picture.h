// Applying a level's second picture to a rendered Pixel16 picture: as a matte (the picture's
// alpha scales the target's alpha), as an inverted matte, or as a colour multiply.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

constexpr uint32_t kMatteAlpha = 0x80;
constexpr uint32_t kMatteInverted = 8;

// picture: n 32-bit pixel words (memory order B, G, R, A) in a buffer with room for n Pixel16;
// it is rewritten in place (into 16-bit mask words, or expanded to Pixel16 for the multiply).
void matte_picture_apply(Pixel16* target, uint32_t* picture, int64_t n, uint32_t kind);
