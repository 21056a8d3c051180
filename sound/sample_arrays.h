// Helpers over arrays of 64-bit samples on the 16-bit scale: adding with a constant or ramped
// gain (gains in 1/1024), clamping, clearing, resampling in place, and the one shared work
// buffer of the sound code (main thread only).
#pragma once
#include <cstdint>

constexpr uint32_t kSoundWorkLimit = 200000;  // values
constexpr uint32_t kResampleEnvelope = 0x1;  // levels for drawing instead of sound

// destination[i] += (gain_i * source[i]) >> shift, the gain moving evenly from gain_from to
// gain_to over the count values.
void samples_gain_ramp(const int64_t* source, int64_t* destination, uint32_t count,
                       uint32_t gain_from, uint32_t gain_to, uint32_t shift);
void samples_add(const int64_t* source, int64_t* destination, uint32_t count);
void samples_add_gain(const int64_t* source, int64_t* destination, uint32_t count, uint32_t gain);
void samples_clamp16(int64_t* values, uint32_t count);
void samples_clear(int64_t* values, uint32_t count);

// Resamples n_in values to n_out in place; the array holds the larger of the two counts.
void sound_resample(int64_t* values, uint32_t n_in, uint32_t n_out, uint32_t flags);

// The shared work buffer of at least count values, or null (above 200000 values, or no memory).
int64_t* samples_work_buffer(uint32_t count);
void samples_work_buffer_free();
