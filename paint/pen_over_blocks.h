// Block form of the plain OVER kernel with a direct colour: W pixels at a time in vector
// registers, bit for bit the results of the one-pixel rule (paint_rules::over with the weight
// (opacity + 1) * coverage >> 8). Blocks of coverage 0 are passed over with one test. Written
// once over the lane count; pen_over_rows.cpp builds it for 4 lanes (SSE2) and 8 lanes (AVX2).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "paint/paint_rules.h"
#include "paint/pen_row_kernels.h"
#include "raster/pixel_blocks.h"

namespace pen_blocks {

// Byte lanes gathered from a byte table, in the best form each width has; the table must be
// readable three bytes past every index (the square-root table is).
inline void bytes_gather(const uint8_t* table, const tamlo::blocks::Lanes<4>::U& k, tamlo::blocks::Lanes<4>::U* out) {
  for (int i = 0; i < 4; ++i) (*out)[i] = table[k[i]];
}
__attribute__((target("avx2"))) inline void bytes_gather(const uint8_t* table, const tamlo::blocks::Lanes<8>::U& k,
                                                         tamlo::blocks::Lanes<8>::U* out) {
  const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), __m256i(k), 1);
  *out = tamlo::blocks::Lanes<8>::U(_mm256_and_si256(words, _mm256_set1_epi32(0xFF)));
}

template <int W>
struct PenOverBlock {
  using U = typename tamlo::blocks::Lanes<W>::U;
  using S = typename tamlo::blocks::Lanes<W>::S;
  using F = typename tamlo::blocks::Lanes<W>::F;
  typedef uint16_t H __attribute__((vector_size(sizeof(U))));
  typedef uint8_t Bytes __attribute__((vector_size(W)));
  using Word = std::conditional_t<W == 4, uint32_t, uint64_t>;  // the coverage bytes of a block
  using Base = tamlo::blocks::Block<W>;

  // a * b per lane for a and b whose product stays below 65,536: one 16-bit multiply, the
  // high halves of the lanes being 0.
  static TAMLO_BLOCK U product(U a, U b) { return U(H(a) * H(b)); }

  // The channels of d mixed toward the colour by w (1 ... 256) as mix_rgb does it: red and blue
  // side by side in 16-bit halves, then green, each (d * (256 - w) + c * w) >> 8.
  static TAMLO_BLOCK U mix_plain(U d, U w, U colour_rb, U colour_g) {
    const U keep = 256 - w;
    const H keep2 = H(keep | (keep << 16)), take2 = H(w | (w << 16));
    const U rb = U((H(d & 0xFF00FFu) * keep2 + H(colour_rb) * take2) >> 8);
    const U g = U((H((d >> 8) & 0xFFu) * keep2 + H(colour_g) * take2) >> 8);
    return rb | (g << 8);
  }

  // The light-correct mix: each channel root[c * c + (((t * t - c * c) * w) >> 8)].
  static TAMLO_BLOCK U mix_light(U d, U w, U colour, const uint8_t* root) {
    U out{};
    for (int shift = 16; shift >= 0; shift -= 8) {
      const S c = S((d >> shift) & 255), t = S((colour >> shift) & 255);
      const S c2 = c * c;
      U ch;
      bytes_gather(root, U(c2 + (((t * t - c2) * S(w)) >> 8)), &ch);
      out |= ch << shift;
    }
    return out;
  }

  // The channels of d mixed toward the colour's by w, plain or light-correct.
  template <bool L>
  static TAMLO_BLOCK U mixed(U d, U w, uint32_t colour, const uint8_t* root) {
    const U rgb = Base::splat(colour & 0xFFFFFFu);
    if constexpr (L) return mix_light(d, w, rgb, root);
    else return mix_plain(d, w, rgb & 0xFF00FFu, (rgb >> 8) & 0xFFu);
  }

  // One block: the weights k = (o1 * m) >> 8, then over() with a non-empty direct colour. The
  // new opacity is o + ((256 - o) * k >> 8) for the pixel's opacity o (its alpha, else its
  // strength); a pixel of alpha 0 takes the colour's channels, any other mixes toward them by
  // k * 255 / new opacity + 1. Lanes of weight 0 keep the pixel. Opaque pixels stay opaque
  // and mix by k + 1, which a block of them takes without the division.
  template <bool L>
  static TAMLO_BLOCK U pixels(U d, U m, U o1, uint32_t colour, const uint8_t* root) {
    const U k = product(o1, m) >> 8;
    if (Base::none(~d & 0xFF000000u)) {
      const U out = 0xFF000000u | mixed<L>(d, k + 1, colour, root);
      return k != 0 ? out : d;
    }
    const U a = d >> 24, strength = (d >> 16) & 255u;
    const U o = a != 0 ? a : strength;
    const U na = o + (product(256 - o, k) >> 8);
    // k * 255 < 65,536 and 1 <= na <= 255 where k is not 0: the float quotient truncates to
    // the exact one (it errs by less than 1 / na). Lanes of k 0 divide 0 by at least 1.
    const F quotient = __builtin_convertvector(S((k << 8) - k), F) / __builtin_convertvector(S(na | (U(na == 0) & 1u)), F);
    const U w = U(__builtin_convertvector(quotient, S)) + 1;
    const U out = (na << 24) | (a != 0 ? mixed<L>(d, w, colour, root) : Base::splat(colour & 0xFFFFFFu));
    return k != 0 ? out : d;
  }

  // One block unless its coverage is all 0.
  template <bool L>
  static TAMLO_BLOCK void block(uint32_t* p, const uint8_t* m, U o1s, uint32_t colour, const uint8_t* root) {
    Word word;
    std::memcpy(&word, m, W);
    if (word == 0) return;
    Bytes mb;
    std::memcpy(&mb, &word, W);
    Base::store(p, pixels<L>(Base::load(p), __builtin_convertvector(mb, U), o1s, colour, root));
  }

  // The rows of the job: spans of 32 coverage bytes of 0 are passed over with one test, then
  // blocks of W; the last cols % W pixels of each row go through the one-pixel rule.
  template <bool L>
  static TAMLO_BLOCK void rows(const PenRowJob& job, const uint8_t* root) {
    const uint32_t colour = job.colour;
    const int32_t o1 = paint_rules::opacity_of(colour) + 1;
    const U o1s = Base::splat(uint32_t(o1));
    uint32_t* p = job.canvas;
    const uint8_t* m = job.mask;
    const int64_t stride = int64_t(job.cols) + job.skip;
    for (int32_t j = 0; j < job.rows; ++j, p += stride, m += stride) {
      int32_t i = 0;
      for (; i + 32 <= job.cols; i += 32) {
        uint64_t span[4];
        std::memcpy(span, m + i, 32);
        if ((span[0] | span[1] | span[2] | span[3]) == 0) continue;
        for (int32_t t = i; t < i + 32; t += W) block<L>(p + t, m + t, o1s, colour, root);
      }
      for (; i + W <= job.cols; i += W) block<L>(p + i, m + i, o1s, colour, root);
      for (; i < job.cols; ++i) {
        const int32_t k = (o1 * m[i]) >> 8;
        if (k != 0) paint_rules::over<L>(root, p[i], colour, k);
      }
    }
  }
};

}  // namespace pen_blocks
