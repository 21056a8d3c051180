// Mixed 64-bit samples (16-bit scale) to the PCM bytes of the movie writers: 8-bit unsigned or
// 16-bit signed little-endian, mono or stereo. Without a right array the left one stands for
// both channels. Loud values are held at full scale, never wrapped into a click.
#pragma once
#include <cstdint>

void sound_to_u8_mono(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n);
void sound_to_u8_stereo(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n);
void sound_to_s16le_mono(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n);
void sound_to_s16le_stereo(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n);
