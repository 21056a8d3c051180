// The chroma key of the capture path: pixels whose colour ratios (relative to the key's dominant
// channel, so that shading of the screen does not matter) lie close to a key colour, within a
// brightness window, get an alpha from the caller's curve; partly transparent ones lose the key's
// share of their colour. A bitmask can protect pixels. The capture pipeline calls it band by band
// with up to four keys in turn.
#pragma once
#include <cstdint>

#include "image/bitmask.h"

// Keys rows x width pixels (rows stride words apart) in place. Key colour bytes 2, 1, 0 are red,
// green, blue; a pixel is keyed when its distance is below the tolerance; brightness low and high
// are inclusive; softness scales the distance into the 256-entry alpha curve; spill (0 to 255)
// moves partly transparent pixels toward their colour without the key. Mask bits (the picture's
// first pixel at mask_x, mask_y) protect pixels; a null mask or one without buffer protects none.
// A pixel keyed to alpha 0 becomes the transparent word.
void chroma_key(uint32_t* picture, uint32_t key, uint32_t tolerance, uint32_t brightness_low,
                uint32_t brightness_high, uint32_t softness, uint32_t spill, const Bitmask* mask, int32_t mask_x,
                int32_t mask_y, int32_t width, int32_t rows, int64_t stride, const uint8_t* curve);
