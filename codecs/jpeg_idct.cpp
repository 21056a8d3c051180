// Inverse transform of decoded blocks into sample planes. The AVX2 path computes both passes of
// the fixed-point transform in 32-bit lanes. Every value it shifts is a sum of the inputs
// weighted by at most 30608 in all (the largest row sum of the pass's factors), so inputs below
// 65536 in magnitude keep it below 2^31 and the result is the one the 64-bit arithmetic gives;
// wrap-around in partial sums cancels out. Blocks with larger values take the scalar transform.
#include "codecs/jpeg_idct.h"

#include <cstring>

#include "codecs/dct8x8.h"
#include "codecs/jpeg_avx2.h"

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

// One 8-point inverse pass over eight lines at once: s[i] holds element i of every line.
template <int kShift>
TAMLO_AVX2 void inverse_lines(__m256i* s) {
  const __m256i round = _mm256_set1_epi32((1 << (kShift - 1)) - 1);
  __m256i z1 = avx2_mul(_mm256_add_epi32(s[2], s[6]), 2217);
  __m256i t2 = _mm256_sub_epi32(z1, avx2_mul(s[6], 7568));
  __m256i t3 = _mm256_add_epi32(z1, avx2_mul(s[2], 3135));
  __m256i t0 = _mm256_slli_epi32(_mm256_add_epi32(s[0], s[4]), 12);
  __m256i t1 = _mm256_slli_epi32(_mm256_sub_epi32(s[0], s[4]), 12);
  t0 = _mm256_add_epi32(t0, round);
  t1 = _mm256_add_epi32(t1, round);
  __m256i tmp10 = _mm256_add_epi32(t0, t3), tmp13 = _mm256_sub_epi32(t0, t3);
  __m256i tmp11 = _mm256_add_epi32(t1, t2), tmp12 = _mm256_sub_epi32(t1, t2);

  __m256i a = s[7], b = s[5], c = s[3], d = s[1];
  __m256i y1 = avx2_mul(_mm256_add_epi32(a, d), 3686);
  __m256i y2 = avx2_mul(_mm256_add_epi32(b, c), 10498);
  __m256i y3 = avx2_mul(_mm256_add_epi32(a, c), 8035);
  __m256i y4 = avx2_mul(_mm256_add_epi32(b, d), 1598);
  __m256i z5 = avx2_mul(_mm256_add_epi32(_mm256_add_epi32(a, c), _mm256_add_epi32(b, d)), 4816);
  __m256i o0 = _mm256_sub_epi32(_mm256_add_epi32(avx2_mul(a, 1223), z5), _mm256_add_epi32(y1, y3));
  __m256i o1 = _mm256_sub_epi32(_mm256_add_epi32(avx2_mul(b, 8410), z5), _mm256_add_epi32(y2, y4));
  __m256i o2 =
      _mm256_sub_epi32(_mm256_add_epi32(avx2_mul(c, 12586), z5), _mm256_add_epi32(y2, y3));
  __m256i o3 = _mm256_sub_epi32(_mm256_add_epi32(avx2_mul(d, 6149), z5), _mm256_add_epi32(y1, y4));

  s[0] = _mm256_srai_epi32(_mm256_add_epi32(tmp10, o3), kShift);
  s[7] = _mm256_srai_epi32(_mm256_sub_epi32(tmp10, o3), kShift);
  s[1] = _mm256_srai_epi32(_mm256_add_epi32(tmp11, o2), kShift);
  s[6] = _mm256_srai_epi32(_mm256_sub_epi32(tmp11, o2), kShift);
  s[2] = _mm256_srai_epi32(_mm256_add_epi32(tmp12, o1), kShift);
  s[5] = _mm256_srai_epi32(_mm256_sub_epi32(tmp12, o1), kShift);
  s[3] = _mm256_srai_epi32(_mm256_add_epi32(tmp13, o0), kShift);
  s[4] = _mm256_srai_epi32(_mm256_sub_epi32(tmp13, o0), kShift);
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

// False when a value between the passes is too large for 32-bit lanes (nothing written).
__attribute__((target("avx2"))) bool write_avx2(const int32_t* block, uint8_t* out,
                                                int64_t stride) {
  __m256i s[8];
  for (int i = 0; i < 8; ++i)
    s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * i));
  inverse_lines<9>(s);
  __m256i any = _mm256_abs_epi32(s[0]);
  for (int i = 1; i < 8; ++i) any = _mm256_or_si256(any, _mm256_abs_epi32(s[i]));
  if (!_mm256_testz_si256(any, _mm256_set1_epi32(int32_t(0xFFFF0000u)))) return false;
  avx2_transpose8x8(s);
  inverse_lines<18>(s);
  avx2_transpose8x8(s);
  store_rows(s, out, stride);
  store_rows(s + 4, out + 4 * stride, stride);
  return true;
}

const bool kHasAvx2 = jpeg_avx2_present();

}  // namespace

bool jpeg_avx2_present() {
  // The feature words may not be filled in yet while constructors of other files run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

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
