// The four PCM converters, one tight loop each.
#include "sound/sample_converters.h"

#include <algorithm>

namespace {

inline uint8_t to_u8(int64_t value) {
  // Silence lands at 128, and clamping after the shift holds 40000, which gives 284, at 255.
  return uint8_t(std::clamp<int64_t>((value + 32768) >> 8, 0, 255));
}

inline void put_s16le(uint8_t* out, int64_t value) {
  const auto v = uint16_t(int16_t(std::clamp<int64_t>(value, -32768, 32767)));
  out[0] = uint8_t(v);
  out[1] = uint8_t(v >> 8);
}

}  // namespace

void sound_to_u8_mono(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n) {
  if (!right) {
    for (uint32_t i = 0; i < n; ++i) out[i] = to_u8(left[i]);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // One shift by 9 both averages the channels and scales to 8 bits; the offset is doubled to
    // 65536 to suit the sum, so silence stays at 128.
    out[i] = uint8_t(std::clamp<int64_t>((left[i] + right[i] + 65536) >> 9, 0, 255));
  }
}

void sound_to_u8_stereo(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n) {
  if (!right) right = left;
  for (uint32_t i = 0; i < n; ++i) {
    out[2 * i] = to_u8(left[i]);
    out[2 * i + 1] = to_u8(right[i]);
  }
}

void sound_to_s16le_mono(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n) {
  if (!right) {
    for (uint32_t i = 0; i < n; ++i) put_s16le(out + 2 * i, left[i]);
    return;
  }
  // The average is taken before put_s16le clamps, so 40000 and 20000 give an unclipped 30000; an
  // odd negative sum rounds down, -3 to -2.
  for (uint32_t i = 0; i < n; ++i) put_s16le(out + 2 * i, (left[i] + right[i]) >> 1);
}

void sound_to_s16le_stereo(const int64_t* left, const int64_t* right, uint8_t* out, uint32_t n) {
  if (!right) right = left;
  for (uint32_t i = 0; i < n; ++i) {
    put_s16le(out + 4 * i, left[i]);
    put_s16le(out + 4 * i + 2, right[i]);
  }
}
