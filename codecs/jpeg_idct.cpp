// Inverse transform of decoded blocks into sample planes. The AVX2 path computes both passes of
// the fixed-point transform in 32-bit lanes. Every value it shifts is a sum of the inputs
// weighted by at most 30608 in all (the largest row sum of the pass's factors), so inputs below
// 65536 in magnitude keep it below 2^31 and the result is the one the 64-bit arithmetic gives;
// wrap-around in partial sums cancels out. Blocks with larger values take the scalar transform.
#include "codecs/jpeg_idct.h"

#include <cstring>

#include "codecs/dct8x8.h"
#include "codecs/dct_lanes.h"
#include "foundation/cpu_features.h"

namespace {

inline uint8_t sample_of(int32_t v) {
  v += 128;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void write_scalar(const int32_t* coefficients, uint8_t* out, int64_t stride) {
  int32_t block[64];
  std::memcpy(block, coefficients, sizeof(block));
  dct8x8_inverse(block);
  for (int y = 0; y < 8; ++y, out += stride)
    for (int x = 0; x < 8; ++x) out[x] = sample_of(block[8 * y + x]);
}

// Four rows of samples (plus 128, saturated to bytes) to out.
TAMLO_AVX2 void store_rows(const __m256i* r, uint8_t* out, int64_t stride) {
  const __m256i shift = _mm256_set1_epi32(128);
  __m256i a = _mm256_packs_epi32(_mm256_add_epi32(r[0], shift), _mm256_add_epi32(r[1], shift));
  __m256i b = _mm256_packs_epi32(_mm256_add_epi32(r[2], shift), _mm256_add_epi32(r[3], shift));
  __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b),
                                              _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), lo);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), _mm_unpackhi_epi64(lo, lo));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * stride), hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * stride), _mm_unpackhi_epi64(hi, hi));
}

// False when a value is too large for 32-bit lanes (nothing written).
__attribute__((target("avx2"))) bool write_avx2(const int32_t* block, uint8_t* out,
                                                int64_t stride) {
  __m256i s[8];
  if (!dct_inverse_block_lanes(block, s)) return false;
  store_rows(s, out, stride);
  store_rows(s + 4, out + 4 * stride, stride);
  return true;
}

const bool kHasAvx2 = cpu_has_avx2();

}  // namespace

void jpeg_idct_write(const int32_t* block, uint32_t magnitude, bool dc_only, uint8_t* out,
                     int64_t stride) {
  if (dc_only) {
    // Both passes turn a lone first coefficient into flat lines: the column pass gives
    // 8 x block[0] (kept to 32 bits), the row pass the rounded sample.
    int32_t column = int32_t(uint32_t(block[0]) * 8u);
    uint8_t v = sample_of(int32_t((int64_t(column) * 4096 + 131071) >> 18));
    for (int y = 0; y < 8; ++y, out += stride)
      for (int x = 0; x < 8; ++x) out[x] = v;
    return;
  }
  if (kHasAvx2 && magnitude < 65536 && write_avx2(block, out, stride)) return;
  write_scalar(block, out, stride);
}
