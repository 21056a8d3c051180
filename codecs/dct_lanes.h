// The fixed-point 8x8 DCT (codecs/dct8x8.h) eight lines at a time in AVX2 32-bit lanes, shared
// by the JPEG and DV transforms: a constant multiplication of eight lanes, the transposition of
// an 8 x 8 block held as eight rows of lanes, the forward 8-point pass, and the inverse 8-point
// pass (in 16-bit pairs when the values allow, else in 32-bit products).
#pragma once
#include <immintrin.h>

#include <cstdint>

#define TAMLO_AVX2 __attribute__((target("avx2"), always_inline)) inline

TAMLO_AVX2 __m256i avx2_mul(__m256i a, int32_t k) {
  return _mm256_mullo_epi32(a, _mm256_set1_epi32(k));
}

TAMLO_AVX2 void avx2_transpose8x8(__m256i* r) {
  __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The last butterflies of an inverse pass: the even part from t0 and t1 (rounding included)
// and t2 and t3, the odd part o0 to o3, the sums shifted down.
template <int kShift>
TAMLO_AVX2 void dct_inverse_outputs(__m256i* s, __m256i t0, __m256i t1, __m256i t2, __m256i t3,
                                    __m256i o0, __m256i o1, __m256i o2, __m256i o3) {
  const __m256i tmp10 = _mm256_add_epi32(t0, t3), tmp13 = _mm256_sub_epi32(t0, t3);
  const __m256i tmp11 = _mm256_add_epi32(t1, t2), tmp12 = _mm256_sub_epi32(t1, t2);
  s[0] = _mm256_srai_epi32(_mm256_add_epi32(tmp10, o3), kShift);
  s[7] = _mm256_srai_epi32(_mm256_sub_epi32(tmp10, o3), kShift);
  s[1] = _mm256_srai_epi32(_mm256_add_epi32(tmp11, o2), kShift);
  s[6] = _mm256_srai_epi32(_mm256_sub_epi32(tmp11, o2), kShift);
  s[2] = _mm256_srai_epi32(_mm256_add_epi32(tmp12, o1), kShift);
  s[5] = _mm256_srai_epi32(_mm256_sub_epi32(tmp12, o1), kShift);
  s[3] = _mm256_srai_epi32(_mm256_add_epi32(tmp13, o0), kShift);
  s[4] = _mm256_srai_epi32(_mm256_sub_epi32(tmp13, o0), kShift);
}

// One 8-point inverse pass over eight lines at once: s[i] holds element i of every line. Each
// result is exact while the inputs stay below 65536 in magnitude (see dct8x8_inverse_avx2).
template <int kShift>
TAMLO_AVX2 void dct_inverse_lanes(__m256i* s) {
  const __m256i round = _mm256_set1_epi32((1 << (kShift - 1)) - 1);
  __m256i z1 = avx2_mul(_mm256_add_epi32(s[2], s[6]), 2217);
  __m256i t2 = _mm256_sub_epi32(z1, avx2_mul(s[6], 7568));
  __m256i t3 = _mm256_add_epi32(z1, avx2_mul(s[2], 3135));
  __m256i t0 = _mm256_slli_epi32(_mm256_add_epi32(s[0], s[4]), 12);
  __m256i t1 = _mm256_slli_epi32(_mm256_sub_epi32(s[0], s[4]), 12);
  t0 = _mm256_add_epi32(t0, round);
  t1 = _mm256_add_epi32(t1, round);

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

  dct_inverse_outputs<kShift>(s, t0, t1, t2, t3, o0, o1, o2, o3);
}

// One forward 8-point pass over eight lines at once: s[i] holds element i of every line; the
// column pass (kLast) removes the row pass's factor 8 with its own descaling.
template <bool kLast>
TAMLO_AVX2 void dct_forward_lanes(__m256i* s) {
  constexpr int kShift = kLast ? 18 : 9;
  const __m256i round = _mm256_set1_epi32((1 << (kShift - 1)) - 1);
  __m256i tmp0 = _mm256_add_epi32(s[0], s[7]), tmp7 = _mm256_sub_epi32(s[0], s[7]);
  __m256i tmp1 = _mm256_add_epi32(s[1], s[6]), tmp6 = _mm256_sub_epi32(s[1], s[6]);
  __m256i tmp2 = _mm256_add_epi32(s[2], s[5]), tmp5 = _mm256_sub_epi32(s[2], s[5]);
  __m256i tmp3 = _mm256_add_epi32(s[3], s[4]), tmp4 = _mm256_sub_epi32(s[3], s[4]);
  __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3), tmp13 = _mm256_sub_epi32(tmp0, tmp3);
  __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2), tmp12 = _mm256_sub_epi32(tmp1, tmp2);
  if (kLast) {
    const __m256i dc_round = _mm256_set1_epi32(31);
    s[0] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(tmp10, tmp11), dc_round), 6);
    s[4] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(tmp10, tmp11), dc_round), 6);
  } else {
    s[0] = _mm256_slli_epi32(_mm256_add_epi32(tmp10, tmp11), 3);
    s[4] = _mm256_slli_epi32(_mm256_sub_epi32(tmp10, tmp11), 3);
  }
  __m256i z1 = _mm256_add_epi32(avx2_mul(_mm256_add_epi32(tmp12, tmp13), 2217), round);
  s[2] = _mm256_srai_epi32(_mm256_add_epi32(z1, avx2_mul(tmp13, 3135)), kShift);
  s[6] = _mm256_srai_epi32(_mm256_sub_epi32(z1, avx2_mul(tmp12, 7568)), kShift);

  __m256i o1 = avx2_mul(_mm256_add_epi32(tmp4, tmp7), 3686);
  __m256i o2 = avx2_mul(_mm256_add_epi32(tmp5, tmp6), 10498);
  __m256i o3 = _mm256_add_epi32(tmp4, tmp6), o4 = _mm256_add_epi32(tmp5, tmp7);
  __m256i z5 = _mm256_add_epi32(avx2_mul(_mm256_add_epi32(o3, o4), 4816), round);
  o3 = avx2_mul(o3, 8035);
  o4 = avx2_mul(o4, 1598);
  __m256i out7 = _mm256_add_epi32(avx2_mul(tmp4, 1223), z5);
  __m256i out5 = _mm256_add_epi32(avx2_mul(tmp5, 8410), z5);
  __m256i out3 = _mm256_add_epi32(avx2_mul(tmp6, 12586), z5);
  __m256i out1 = _mm256_add_epi32(avx2_mul(tmp7, 6149), z5);
  s[7] = _mm256_srai_epi32(_mm256_sub_epi32(out7, _mm256_add_epi32(o1, o3)), kShift);
  s[5] = _mm256_srai_epi32(_mm256_sub_epi32(out5, _mm256_add_epi32(o2, o4)), kShift);
  s[3] = _mm256_srai_epi32(_mm256_sub_epi32(out3, _mm256_add_epi32(o2, o3)), kShift);
  s[1] = _mm256_srai_epi32(_mm256_sub_epi32(out1, _mm256_add_epi32(o1, o4)), kShift);
}

// Two lanes of values within 16 bits as one lane of 16-bit pairs: lo in the low half.
TAMLO_AVX2 __m256i avx2_pair(__m256i lo, __m256i hi) {
  return _mm256_blend_epi16(lo, _mm256_slli_epi32(hi, 16), 0xAA);
}

// lo * k_lo + hi * k_hi of each lane of pairs, exact in 32 bits.
TAMLO_AVX2 __m256i avx2_pair_mul(__m256i pair, int16_t k_lo, int16_t k_hi) {
  const uint32_t k = uint32_t(uint16_t(k_lo)) | uint32_t(k_hi) << 16;
  return _mm256_madd_epi16(pair, _mm256_set1_epi32(int32_t(k)));
}

// The same pass as dct_inverse_lanes for inputs below 32768 in magnitude, with each output
// written out as one weighted sum of the inputs and the products taken two at a time in
// 16-bit pairs. Integer sums are the same modulo 2^32 in any order, and the true values fit
// in 32 bits, so the results are the same bits.
template <int kShift>
TAMLO_AVX2 void dct_inverse_pairs(__m256i* s) {
  const __m256i round = _mm256_set1_epi32((1 << (kShift - 1)) - 1);
  const __m256i p04 = avx2_pair(s[0], s[4]), p26 = avx2_pair(s[2], s[6]);
  const __m256i p13 = avx2_pair(s[1], s[3]), p57 = avx2_pair(s[5], s[7]);
  __m256i t0 = _mm256_add_epi32(avx2_pair_mul(p04, 4096, 4096), round);
  __m256i t1 = _mm256_add_epi32(avx2_pair_mul(p04, 4096, -4096), round);
  __m256i t3 = avx2_pair_mul(p26, 5352, 2217);   // (s2 + s6) K3 + s2 K4
  __m256i t2 = avx2_pair_mul(p26, 2217, -5351);  // (s2 + s6) K3 - s6 K8

  // The odd part with d = s1, c = s3, b = s5, a = s7 (dct_inverse_lanes) expanded.
  __m256i o0 =
      _mm256_add_epi32(avx2_pair_mul(p13, 1130, -3219), avx2_pair_mul(p57, 4816, -5682));
  __m256i o1 =
      _mm256_add_epi32(avx2_pair_mul(p13, 3218, -5682), avx2_pair_mul(p57, 1130, 4816));
  __m256i o2 =
      _mm256_add_epi32(avx2_pair_mul(p13, 4816, -1131), avx2_pair_mul(p57, -5682, -3219));
  __m256i o3 =
      _mm256_add_epi32(avx2_pair_mul(p13, 5681, 4816), avx2_pair_mul(p57, 3218, 1130));

  dct_inverse_outputs<kShift>(s, t0, t1, t2, t3, o0, o1, o2, o3);
}

// The bitwise or of the magnitudes of every lane of the eight rows.
TAMLO_AVX2 __m256i dct_lanes_magnitude(const __m256i* s) {
  __m256i any = _mm256_abs_epi32(s[0]);
  for (int i = 1; i < 8; ++i) any = _mm256_or_si256(any, _mm256_abs_epi32(s[i]));
  return any;
}

// One pass of the inverse transform in whichever lanes are exact for the eight rows' values:
// false when a value is 65536 or more in magnitude.
template <int kShift>
TAMLO_AVX2 bool dct_inverse_pass(__m256i* s) {
  const __m256i magnitude = dct_lanes_magnitude(s);
  if (_mm256_testz_si256(magnitude, _mm256_set1_epi32(int32_t(0xFFFF8000u)))) {
    dct_inverse_pairs<kShift>(s);
    return true;
  }
  if (!_mm256_testz_si256(magnitude, _mm256_set1_epi32(int32_t(0xFFFF0000u)))) return false;
  dct_inverse_lanes<kShift>(s);
  return true;
}

// Both passes of the inverse transform of block (64 values, natural order) into s, eight rows
// of samples. False when an input or a value between the passes is 65536 or more in magnitude:
// only below that do the 32-bit lanes give what the 64-bit transform gives.
TAMLO_AVX2 bool dct_inverse_block_lanes(const int32_t* block, __m256i* s) {
  for (int i = 0; i < 8; ++i)
    s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 8 * i));
  if (!dct_inverse_pass<9>(s)) return false;
  avx2_transpose8x8(s);
  if (!dct_inverse_pass<18>(s)) return false;
  avx2_transpose8x8(s);
  return true;
}
