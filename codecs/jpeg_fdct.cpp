// Forward transform and quantisation of the encoder's blocks. The AVX2 path computes both
// passes of the fixed-point transform in 32-bit lanes: for samples of -128 to 127 every value it
// shifts stays below 2^28 in magnitude (the row pass weighs the eight inputs by at most 30276
// in all), so the result is the one the 64-bit arithmetic gives; wrap-around in partial sums
// cancels out. The coefficients then stay below 1100 in magnitude, where multiplying by
// 2^20 / q + 1 gives exactly the integer quotient. The non-zero mask comes from byte shuffles
// of the coefficients' zero flags into zig-zag order.
#include "codecs/jpeg_fdct.h"

#include "codecs/dct8x8.h"
#include "codecs/dct_lanes.h"
#include "codecs/jpeg_idct.h"
#include "codecs/jpeg_state.h"
#include "foundation/cpu_features.h"

namespace {

// For each 16 zig-zag positions and each 16 natural positions, the byte shuffle that moves
// those of the second that belong to the first into place (0x80 for the others).
struct ZigzagShuffles {
  alignas(16) uint8_t control[4][4][16];
};

ZigzagShuffles zigzag_shuffles_make() {
  ZigzagShuffles shuffles;
  for (int chunk = 0; chunk < 4; ++chunk)
    for (int source = 0; source < 4; ++source)
      for (int j = 0; j < 16; ++j) {
        const int natural = kJpegZigzag[16 * chunk + j];
        shuffles.control[chunk][source][j] =
            uint8_t(natural / 16 == source ? natural % 16 : 0x80);
      }
  return shuffles;
}

const ZigzagShuffles kZigzagShuffles = zigzag_shuffles_make();

// Quantised coefficients of the block in natural order; answers the zig-zag non-zero mask.
__attribute__((target("avx2"))) uint64_t transform_avx2(const uint8_t* in, int64_t stride,
                                                        const JpegQuantiser* quantiser,
                                                        int16_t* natural) {
  const __m256i level = _mm256_set1_epi32(128);
  __m256i s[8];
  for (int r = 0; r < 8; ++r) {
    __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + r * stride));
    s[r] = _mm256_sub_epi32(_mm256_cvtepu8_epi32(row), level);
  }
  avx2_transpose8x8(s);  // s[i]: column i of every row
  dct_forward_lanes<false>(s);
  avx2_transpose8x8(s);  // s[i]: row i of every column
  dct_forward_lanes<true>(s);
  __m128i zero_flags[4];  // 0xFF for each zero coefficient, 16 natural positions each
  for (int r = 0; r < 8; r += 2) {
    __m256i q[2];
    for (int j = 0; j < 2; ++j) {
      const __m256i c = s[r + j];
      const auto* half = reinterpret_cast<const __m256i*>(quantiser->half + 8 * (r + j));
      const auto* recip = reinterpret_cast<const __m256i*>(quantiser->recip + 8 * (r + j));
      __m256i n = _mm256_add_epi32(_mm256_abs_epi32(c), _mm256_loadu_si256(half));
      __m256i quotient = _mm256_srli_epi32(_mm256_mullo_epi32(n, _mm256_loadu_si256(recip)), 20);
      q[j] = _mm256_sign_epi32(quotient, c);
    }
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[0], q[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(natural + 8 * r), packed);
    __m256i zero = _mm256_cmpeq_epi16(packed, _mm256_setzero_si256());
    zero_flags[r / 2] = _mm_packs_epi16(_mm256_castsi256_si128(zero),
                                        _mm256_extracti128_si256(zero, 1));
  }
  uint64_t zero_mask = 0;
  for (int chunk = 0; chunk < 4; ++chunk) {
    __m128i zigzag = _mm_setzero_si128();
    for (int source = 0; source < 4; ++source) {
      const auto* control =
          reinterpret_cast<const __m128i*>(kZigzagShuffles.control[chunk][source]);
      zigzag = _mm_or_si128(zigzag, _mm_shuffle_epi8(zero_flags[source], *control));
    }
    zero_mask |= uint64_t(uint32_t(_mm_movemask_epi8(zigzag))) << (16 * chunk);
  }
  return ~zero_mask;
}

uint64_t transform_scalar(const uint8_t* in, int64_t stride, const JpegQuantiser* quantiser,
                          int16_t* natural) {
  int32_t block[64];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) block[8 * y + x] = int32_t(in[y * stride + x]) - 128;
  dct8x8_forward(block);
  for (int k = 0; k < 64; ++k) natural[k] = int16_t(jpeg_quantise(block[k], quantiser, k));
  uint64_t nonzero = 0;
  for (int k = 0; k < 64; ++k) nonzero |= uint64_t(natural[kJpegZigzag[k]] != 0) << k;
  return nonzero;
}

const bool kHasAvx2 = cpu_has_avx2();

}  // namespace

void jpeg_quantiser_init(const int32_t* quant, JpegQuantiser* quantiser) {
  for (int k = 0; k < 64; ++k) {
    quantiser->half[k] = uint32_t(quant[k] / 2);
    quantiser->recip[k] = (1u << 20) / uint32_t(quant[k]) + 1;
  }
}

uint64_t jpeg_fdct_quantise(const uint8_t* in, int64_t stride, const JpegQuantiser* quantiser,
                            int16_t* out) {
  return kHasAvx2 ? transform_avx2(in, stride, quantiser, out)
                  : transform_scalar(in, stride, quantiser, out);
}
