// Fixed-point 8x8 DCT in the Loeffler-Ligtenberg-Moschytz factorisation: one 8-point pass over
// the rows and one over the columns, 12 constant multiplications each, all in 64-bit integers
// with arithmetic right shifts, so that every caller gets the same bits. On processors with
// AVX2 the inverse runs eight lines at a time in 32-bit lanes whenever the block's values are
// small enough for that to give the same bits, and so does the forward transform of samples
// (-128 to 127), where every value it shifts stays below 2^28 in magnitude.
#include "codecs/dct8x8.h"

#include "codecs/dct_lanes.h"
#include "foundation/cpu_features.h"

namespace {

// Factors times 4096.
constexpr int64_t K1 = 1223, K2 = 1598, K3 = 2217, K4 = 3135, K5 = 3686, K6 = 4816, K7 = 6149,
                  K8 = 7568, K9 = 8035, K10 = 8410, K11 = 10498, K12 = 12586;

// One forward 8-point transform of elements d[0], d[stride], ...; `last` selects the column
// pass with its own descaling.
inline void forward_line(int32_t* d, int stride, bool last) {
  int64_t d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
  int64_t d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
  int64_t tmp0 = d0 + d7, tmp7 = d0 - d7, tmp1 = d1 + d6, tmp6 = d1 - d6;
  int64_t tmp2 = d2 + d5, tmp5 = d2 - d5, tmp3 = d3 + d4, tmp4 = d3 - d4;
  int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  const int64_t round = last ? 131071 : 255;
  const int shift = last ? 18 : 9;
  if (last) {
    d[0] = int32_t((tmp10 + tmp11 + 31) >> 6);
    d[4 * stride] = int32_t((tmp10 - tmp11 + 31) >> 6);
  } else {
    d[0] = int32_t((tmp10 + tmp11) * 8);
    d[4 * stride] = int32_t((tmp10 - tmp11) * 8);
  }
  int64_t z1 = (tmp12 + tmp13) * K3 + round;
  d[2 * stride] = int32_t((z1 + tmp13 * K4) >> shift);
  d[6 * stride] = int32_t((z1 - tmp12 * K8) >> shift);

  int64_t o1 = tmp4 + tmp7, o2 = tmp5 + tmp6, o3 = tmp4 + tmp6, o4 = tmp5 + tmp7;
  int64_t z5 = (o3 + o4) * K6 + round;
  d[7 * stride] = int32_t((tmp4 * K1 - o1 * K5 - o3 * K9 + z5) >> shift);
  d[5 * stride] = int32_t((tmp5 * K10 - o2 * K11 - o4 * K2 + z5) >> shift);
  d[3 * stride] = int32_t((tmp6 * K12 - o2 * K11 - o3 * K9 + z5) >> shift);
  d[1 * stride] = int32_t((tmp7 * K7 - o1 * K5 - o4 * K2 + z5) >> shift);
}

inline void inverse_line(int32_t* s, int stride, int64_t round, int shift) {
  int64_t s0 = s[0], s1 = s[stride], s2 = s[2 * stride], s3 = s[3 * stride];
  int64_t s4 = s[4 * stride], s5 = s[5 * stride], s6 = s[6 * stride], s7 = s[7 * stride];
  // Most lines of a decoded picture carry only their first coefficient: every product below
  // is then zero and all eight outputs are the same value.
  if ((s1 | s2 | s3 | s4 | s5 | s6 | s7) == 0) {
    int32_t flat = int32_t((s0 * 4096 + round) >> shift);
    for (int i = 0; i < 8; ++i) s[i * stride] = flat;
    return;
  }
  int64_t z1 = (s2 + s6) * K3;
  int64_t t2 = z1 - s6 * K8, t3 = z1 + s2 * K4;
  int64_t t0 = (s0 + s4) * 4096, t1 = (s0 - s4) * 4096;
  int64_t tmp10 = t0 + t3, tmp13 = t0 - t3, tmp11 = t1 + t2, tmp12 = t1 - t2;

  int64_t a = s7, b = s5, c = s3, d = s1;
  int64_t y1 = a + d, y2 = b + c, y3 = a + c, y4 = b + d;
  int64_t z5 = (y3 + y4) * K6;
  int64_t o0 = a * K1 - y1 * K5 - y3 * K9 + z5;
  int64_t o1 = b * K10 - y2 * K11 - y4 * K2 + z5;
  int64_t o2 = c * K12 - y2 * K11 - y3 * K9 + z5;
  int64_t o3 = d * K7 - y1 * K5 - y4 * K2 + z5;

  s[0] = int32_t((tmp10 + o3 + round) >> shift);
  s[7 * stride] = int32_t((tmp10 - o3 + round) >> shift);
  s[1 * stride] = int32_t((tmp11 + o2 + round) >> shift);
  s[6 * stride] = int32_t((tmp11 - o2 + round) >> shift);
  s[2 * stride] = int32_t((tmp12 + o1 + round) >> shift);
  s[5 * stride] = int32_t((tmp12 - o1 + round) >> shift);
  s[3 * stride] = int32_t((tmp13 + o0 + round) >> shift);
  s[4 * stride] = int32_t((tmp13 - o0 + round) >> shift);
}

// False (block untouched) when a value is too large for 32-bit lanes.
__attribute__((target("avx2"))) bool inverse_avx2(int32_t* block) {
  __m256i s[8];
  if (!dct_inverse_block_lanes(block, s)) return false;
  for (int i = 0; i < 8; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), s[i]);
  return true;
}

// False (block untouched) when an input lies outside -128..127.
__attribute__((target("avx2"))) bool forward_avx2(int32_t* block) {
  __m256i s[8], outside = _mm256_setzero_si256();
  const __m256i high = _mm256_set1_epi32(127), low = _mm256_set1_epi32(-128);
  for (int i = 0; i < 8; ++i) {
    s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * i));
    outside = _mm256_or_si256(outside, _mm256_or_si256(_mm256_cmpgt_epi32(s[i], high), _mm256_cmpgt_epi32(low, s[i])));
  }
  if (!_mm256_testz_si256(outside, outside)) return false;
  avx2_transpose8x8(s);  // s[i]: element i of every row
  dct_forward_lanes<false>(s);
  avx2_transpose8x8(s);  // s[i]: element i of every column
  dct_forward_lanes<true>(s);
  for (int i = 0; i < 8; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(block + 8 * i), s[i]);
  return true;
}

const bool kHasAvx2 = cpu_has_avx2();

}  // namespace

void dct8x8_forward(int32_t* block) {
  if (kHasAvx2 && forward_avx2(block)) return;
  dct8x8_forward_rows(block);
  for (int c = 0; c < 8; ++c) forward_line(block + c, 8, true);
}

void dct8x8_forward_rows(int32_t* block) {
  for (int r = 0; r < 8; ++r) forward_line(block + 8 * r, 1, false);
}

void dct8x8_inverse(int32_t* block) {
  if (kHasAvx2 && inverse_avx2(block)) return;
  for (int c = 0; c < 8; ++c) inverse_line(block + c, 8, 255, 9);
  dct8x8_inverse_rows(block);
}

void dct8x8_inverse_rows(int32_t* block) {
  for (int r = 0; r < 8; ++r) inverse_line(block + 8 * r, 1, 131071, 18);
}
