// The 8x8 discrete cosine transform shared by the JPEG and DV codecs: integer, separable,
// bit-exact fixed-point forms of the forward and inverse transform, working in place on 64
// signed 32-bit values (row r, column c at index 8r + c). Forward input is level-shifted
// samples; its output is in the normalisation where a flat block of s gives 8s at index 0.
// The inverse gives samples without level shift or clamping.
#pragma once
#include <cstdint>

void dct8x8_forward(int32_t* block);
// The first (row) stage of the forward transform alone.
void dct8x8_forward_rows(int32_t* block);
void dct8x8_inverse(int32_t* block);
// The second (row) stage of the inverse alone, for blocks whose columns were transformed in
// another way in the same scale.
void dct8x8_inverse_rows(int32_t* block);
