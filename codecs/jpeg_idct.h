// The decoder's inverse transform of one block straight into its sample plane: the same bits
// as dct8x8_inverse followed by the level shift and clamping, with shortcuts for blocks that
// carry only their first coefficient and, on processors with AVX2, eight lines at a time in
// 32-bit arithmetic whenever the block's values are small enough for that to be exact.
#pragma once
#include <emmintrin.h>

#include <cstdint>

// Transforms block (64 dequantised coefficients, natural order; left as it is) and writes its
// samples plus 128, clamped to 0..255, to out with stride bytes between rows. magnitude is the
// bitwise or of the coefficients' absolute values; dc_only says that all but the first are 0.
void jpeg_idct_write(const int32_t* block, uint32_t magnitude, bool dc_only, uint8_t* out,
                     int64_t stride);

// Bit k set for each non-zero value k of a block of 64 stored coefficients.
inline uint64_t jpeg_coef_nonzero(const int16_t* coef) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i* at = reinterpret_cast<const __m128i*>(coef + 16 * i);
    const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(at), zero),
                                          _mm_cmpeq_epi16(_mm_loadu_si128(at + 1), zero));
    mask |= uint64_t(~uint32_t(_mm_movemask_epi8(zeros)) & 0xFFFF) << (16 * i);
  }
  return mask;
}
