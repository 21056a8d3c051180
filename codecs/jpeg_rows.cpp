// Row kernels of the JPEG decoder's finishing. The plain loops state the rule; the SSE2 and
// AVX2 kernels are one template over 16-bit lanes (8 or 16 pixels a step) that computes the
// same integers: the colour factors times 1024 applied to Cb - 128 and Cr - 128 exactly,
// through the high half of 16-bit products for red and blue and through paired products
// summed in 32 bits for green. Pixels past the last whole step take the plain loops.
#include "codecs/jpeg_rows.h"

#include <immintrin.h>

#include "codecs/jpeg_state.h"
#include "foundation/cpu_features.h"

namespace {

#define TAMLO_INLINE __attribute__((always_inline)) inline
#define TAMLO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Fixed-point colour conversion with factors times 1024.
TAMLO_INLINE int32_t cr_r(int32_t cr) { return (1435 * cr - 183680) >> 10; }
TAMLO_INLINE int32_t cbcr_g(int32_t cb, int32_t cr) {
  return (352 * cb - 45056 + 731 * cr - 93568) >> 10;
}
TAMLO_INLINE int32_t cb_b(int32_t cb) { return (1814 * cb - 232192) >> 10; }

TAMLO_INLINE uint32_t clamp255(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

TAMLO_INLINE uint32_t ycc_pixel(int32_t y, int32_t cb, int32_t cr) {
  uint32_t r = clamp255(y + cr_r(cr));
  uint32_t g = clamp255(y - cbcr_g(cb, cr));
  uint32_t b = clamp255(y + cb_b(cb));
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Adobe CMYK stores inverted inks (255 is no ink): each stored ink times the stored K is the
// colour.
TAMLO_INLINE uint32_t cmyk_pixel(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
  return 0xFF000000u | ((c * k + 255) >> 8) << 16 | ((m * k + 255) >> 8) << 8 |
         ((y * k + 255) >> 8);
}

// Adobe's YCCK codes the stored inks as YCbCr codes red, green and blue, so that Y, Cb and Cr
// give 255 minus the stored C, M and Y.
TAMLO_INLINE uint32_t ycck_pixel(int32_t y, int32_t cb, int32_t cr, int32_t k) {
  const uint32_t rgb = ycc_pixel(y, cb, cr);
  return cmyk_pixel(255 - (rgb >> 16 & 255), 255 - (rgb >> 8 & 255), 255 - (rgb & 255),
                    uint32_t(k));
}

// Plain interpolation across from output pixel x on (x is 0, or just past a vector kernel's
// whole steps: 1 + 2 * pairs for ratio 2).
TAMLO_INLINE void upsample_body(const uint8_t* s, int32_t n, int32_t r, uint8_t* out,
                                int32_t width, int32_t done) {
  int32_t x = 0;
  if (r == 2) {
    out[x++] = s[0];
    int32_t pairs = n - 1 < (width - 1) / 2 ? n - 1 : (width - 1) / 2;
    uint8_t* pair = out + 1;
    for (int32_t i = done; i < pairs; ++i) {
      uint32_t a = s[i], b = s[i + 1];
      pair[2 * i] = uint8_t((3 * a + b + 2) >> 2);
      pair[2 * i + 1] = uint8_t((a + 3 * b + 2) >> 2);
    }
    if (pairs > 0) x += 2 * pairs;
  } else if (r == 4) {
    out[x++] = s[0];
    if (x < width) out[x++] = s[0];
    for (int32_t i = 0; i + 1 < n && x + 3 < width; ++i, x += 4) {
      int32_t a = s[i], b = s[i + 1];
      out[x] = uint8_t((7 * a + b + 4) >> 3);
      out[x + 1] = uint8_t((5 * a + 3 * b + 4) >> 3);
      out[x + 2] = uint8_t((3 * a + 5 * b + 4) >> 3);
      out[x + 3] = uint8_t((a + 7 * b + 4) >> 3);
    }
  } else {
    for (; x < width && x / r < n; ++x) out[x] = s[x / r];
  }
  for (; x < width; ++x) out[x] = s[n - 1];
}

TAMLO_INLINE void blend_body(const uint8_t* a, const uint8_t* b, JpegTap v, uint8_t* out,
                             int32_t x, int32_t width) {
  // Weights add up to 8 at most, so sums stay within 16 bits.
  const uint16_t wa = v.wa, wb = v.wb, round = v.round, shift = v.shift;
  for (; x < width; ++x) out[x] = uint8_t(uint16_t(wa * a[x] + wb * b[x] + round) >> shift);
}

TAMLO_INLINE void convert_body(uint8_t kind, const uint8_t* const* chan, uint32_t* line,
                               int32_t x, int32_t width) {
  const uint8_t* c0 = chan[0];
  const uint8_t* c1 = chan[1];
  const uint8_t* c2 = chan[2];
  const uint8_t* c3 = chan[3];
  switch (kind) {
    case kJpegGrey:
      for (; x < width; ++x) line[x] = 0xFF000000u | uint32_t(c0[x]) * 0x010101u;
      break;
    case kJpegRgb:
      for (; x < width; ++x)
        line[x] = 0xFF000000u | uint32_t(c0[x]) << 16 | uint32_t(c1[x]) << 8 | c2[x];
      break;
    case kJpegYcck:
      for (; x < width; ++x) line[x] = ycck_pixel(c0[x], c1[x], c2[x], c3[x]);
      break;
    case kJpegCmyk:
      for (; x < width; ++x) line[x] = cmyk_pixel(c0[x], c1[x], c2[x], c3[x]);
      break;
    default:
      for (; x < width; ++x) line[x] = ycc_pixel(c0[x], c1[x], c2[x]);
      break;
  }
}

// 16-bit lanes of SSE2: eight pixels a step.
struct Sse2Lanes {
  using V = __m128i;
  static constexpr int kPixels = 8;
  // kPixels bytes as 16-bit lanes, in order.
  static TAMLO_INLINE V load(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
  }
  // The lanes (each 0..255) as kPixels bytes.
  static TAMLO_INLINE void store_bytes(uint8_t* p, V v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
  }
  // The lanes as 2 * kPixels bytes.
  static TAMLO_INLINE void store_words(uint8_t* p, V v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  }
  // kPixels words made by interleave_lo and interleave_hi of lanes in order.
  static TAMLO_INLINE void store_pixels(uint32_t* p, V lo, V hi) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4), hi);
  }
  static TAMLO_INLINE V set16(int16_t k) { return _mm_set1_epi16(k); }
  static TAMLO_INLINE V set32(int32_t k) { return _mm_set1_epi32(k); }
  static TAMLO_INLINE V add(V a, V b) { return _mm_add_epi16(a, b); }
  static TAMLO_INLINE V sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static TAMLO_INLINE V mul(V a, V b) { return _mm_mullo_epi16(a, b); }
  static TAMLO_INLINE V mul_high(V a, V b) { return _mm_mulhi_epi16(a, b); }
  static TAMLO_INLINE V pair_mul(V a, V b) { return _mm_madd_epi16(a, b); }
  static TAMLO_INLINE V shift_left(V a, int n) { return _mm_slli_epi16(a, n); }
  static TAMLO_INLINE V shift_right(V a, int n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(n)); }
  static TAMLO_INLINE V shift_right32(V a, int n) { return _mm_srai_epi32(a, n); }
  static TAMLO_INLINE V narrow32(V a, V b) { return _mm_packs_epi32(a, b); }
  static TAMLO_INLINE V interleave_lo(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static TAMLO_INLINE V interleave_hi(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static TAMLO_INLINE V clamp_byte(V a) {
    return _mm_min_epi16(_mm_max_epi16(a, _mm_setzero_si128()), _mm_set1_epi16(255));
  }
  static TAMLO_INLINE V or_(V a, V b) { return _mm_or_si128(a, b); }
};

// 16-bit lanes of AVX2: sixteen pixels a step.
struct Avx2Lanes {
  using V = __m256i;
  static constexpr int kPixels = 16;
  static TAMLO_AVX2_INLINE V load(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static TAMLO_AVX2_INLINE void store_bytes(uint8_t* p, V v) {
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
  }
  static TAMLO_AVX2_INLINE void store_words(uint8_t* p, V v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  // Interleaving works within 128-bit halves: lo holds pixels 0-3 and 8-11, hi 4-7 and 12-15.
  static TAMLO_AVX2_INLINE void store_pixels(uint32_t* p, V lo, V hi) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  static TAMLO_AVX2_INLINE V set16(int16_t k) { return _mm256_set1_epi16(k); }
  static TAMLO_AVX2_INLINE V set32(int32_t k) { return _mm256_set1_epi32(k); }
  static TAMLO_AVX2_INLINE V add(V a, V b) { return _mm256_add_epi16(a, b); }
  static TAMLO_AVX2_INLINE V sub(V a, V b) { return _mm256_sub_epi16(a, b); }
  static TAMLO_AVX2_INLINE V mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static TAMLO_AVX2_INLINE V mul_high(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  static TAMLO_AVX2_INLINE V pair_mul(V a, V b) { return _mm256_madd_epi16(a, b); }
  static TAMLO_AVX2_INLINE V shift_left(V a, int n) { return _mm256_slli_epi16(a, n); }
  static TAMLO_AVX2_INLINE V shift_right(V a, int n) {
    return _mm256_srl_epi16(a, _mm_cvtsi32_si128(n));
  }
  static TAMLO_AVX2_INLINE V shift_right32(V a, int n) { return _mm256_srai_epi32(a, n); }
  static TAMLO_AVX2_INLINE V narrow32(V a, V b) { return _mm256_packs_epi32(a, b); }
  static TAMLO_AVX2_INLINE V interleave_lo(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static TAMLO_AVX2_INLINE V interleave_hi(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static TAMLO_AVX2_INLINE V clamp_byte(V a) {
    return _mm256_min_epi16(_mm256_max_epi16(a, _mm256_setzero_si256()), _mm256_set1_epi16(255));
  }
  static TAMLO_AVX2_INLINE V or_(V a, V b) { return _mm256_or_si256(a, b); }
};

void plain_upsample(const uint8_t* s, int32_t n, int32_t r, uint8_t* out, int32_t width) {
  upsample_body(s, n, r, out, width, 0);
}
void plain_blend(const uint8_t* a, const uint8_t* b, JpegTap v, uint8_t* out, int32_t width) {
  blend_body(a, b, v, out, 0, width);
}
void plain_convert(uint8_t kind, const uint8_t* const* chan, uint32_t* line, int32_t width) {
  convert_body(kind, chan, line, 0, width);
}

namespace sse2 {
using L = Sse2Lanes;
#include "codecs/jpeg_rows_lanes.inc"
}  // namespace sse2

// Every function of the AVX2 set is compiled for AVX2, so the lane helpers inline into it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using L = Avx2Lanes;
#include "codecs/jpeg_rows_lanes.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const JpegRowKernels kSets[3] = {
    {plain_upsample, plain_blend, plain_convert},
    {sse2::upsample, sse2::blend, sse2::convert},
    {avx2::upsample, avx2::blend, avx2::convert},
};

}  // namespace

JpegTap jpeg_tap_for(int32_t p, int32_t r, int32_t n) {
  auto at = [n](int32_t i) { return i < n ? i : n - 1; };
  if (r == 2) {
    if (p == 0 || p >= 2 * n - 1) return {at(p / 2), at(p / 2), 1, 0, 0, 0};
    int32_t i = (p - 1) / 2;
    return (p & 1) ? JpegTap{at(i), at(i + 1), 3, 1, 2, 2} : JpegTap{at(i), at(i + 1), 1, 3, 2, 2};
  }
  if (r == 4) {
    if (p < 2 || p >= 4 * n - 2) return {at(p / 4), at(p / 4), 1, 0, 0, 0};
    int32_t i = (p - 2) / 4, t = (p - 2) % 4;
    static const uint8_t wa[4] = {7, 5, 3, 1};
    return {at(i), at(i + 1), wa[t], uint8_t(8 - wa[t]), 3, 4};
  }
  return {at(p / r), at(p / r), 1, 0, 0, 0};
}

namespace {
// Asked on first use: other files' constructors take their kernels before this file's run.
bool has_avx2() {
  static const bool has = cpu_has_avx2();
  return has;
}
}  // namespace

const JpegRowKernels& jpeg_row_kernels(int set) {
  return kSets[set == kJpegRowsAvx2 && !has_avx2() ? kJpegRowsSse2 : set];
}

const JpegRowKernels& jpeg_row_kernels_best() {
  return jpeg_row_kernels(has_avx2() ? kJpegRowsAvx2 : kJpegRowsSse2);
}

void jpeg_ycc_to_rgb(uint32_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t w = pixels[i];
    pixels[i] = ycc_pixel(int32_t(w >> 8 & 255), int32_t(w >> 24), int32_t(w >> 16 & 255));
  }
}

void jpeg_ycck_to_rgb(uint32_t* pixels, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    uint32_t w = pixels[i];
    pixels[i] = ycck_pixel(int32_t(w >> 8 & 255), int32_t(w >> 24), int32_t(w >> 16 & 255),
                           int32_t(w & 255));
  }
}
