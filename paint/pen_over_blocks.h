// Block form of the plain OVER kernel with a direct colour: W pixels at a time in vector
// registers, bit for bit the results of the one-pixel rule (paint_rules::over with the weight
// (opacity + 1) * coverage >> 8). Spans of 32 coverage bytes of one value are taken whole: 0
// passes over them, a weight of 255 puts the colour, and onto opaque pixels any other mixes by
// one weight for the whole span. The other spans are mixed without a test on their coverage,
// lanes of weight 0 keeping their pixels: a span onto opaque pixels as a whole, else block by
// block; blocks onto opaque pixels mix without a division, the others divide by the new
// opacity. Written once over the lane count; pen_over_rows.cpp builds it for 4 lanes (SSE2)
// and 8 lanes (AVX2).
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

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

// The high halves of the 16-bit products a * b, and the smaller of a and b (both below 32,768),
// per 16-bit lane.
inline void high_products(const tamlo::blocks::Lanes<4>::H& a, const tamlo::blocks::Lanes<4>::H& b,
                          tamlo::blocks::Lanes<4>::H* out) {
  *out = tamlo::blocks::Lanes<4>::H(_mm_mulhi_epu16(__m128i(a), __m128i(b)));
}
inline void lanes_min16(const tamlo::blocks::Lanes<4>::H& a, const tamlo::blocks::Lanes<4>::H& b,
                        tamlo::blocks::Lanes<4>::H* out) {
  *out = tamlo::blocks::Lanes<4>::H(_mm_min_epi16(__m128i(a), __m128i(b)));
}
__attribute__((target("avx2"))) inline void high_products(const tamlo::blocks::Lanes<8>::H& a,
                                                          const tamlo::blocks::Lanes<8>::H& b,
                                                          tamlo::blocks::Lanes<8>::H* out) {
  *out = tamlo::blocks::Lanes<8>::H(_mm256_mulhi_epu16(__m256i(a), __m256i(b)));
}
__attribute__((target("avx2"))) inline void lanes_min16(const tamlo::blocks::Lanes<8>::H& a,
                                                        const tamlo::blocks::Lanes<8>::H& b,
                                                        tamlo::blocks::Lanes<8>::H* out) {
  *out = tamlo::blocks::Lanes<8>::H(_mm256_min_epi16(__m256i(a), __m256i(b)));
}

// Coverage bytes taken whole by the row walk.
constexpr int32_t kSpan = 32;
// Asks for the two cache lines of canvas words that lie 4 KB past a span at p: empty spans
// leave gaps in the reads that the processor's own prefetching does not bridge in time. The
// address is only a hint, so it may lie past the canvas.
inline void ask_ahead(const uint32_t* p) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p) + 4096;
  __builtin_prefetch(reinterpret_cast<const void*>(at), 1);
  __builtin_prefetch(reinterpret_cast<const void*>(at + 64), 1);
}

// True when the 32 coverage bytes of a span all hold the value of the first.
inline bool one_value(const uint64_t (&span)[4]) {
  const uint64_t first = (span[0] & 0xFF) * 0x0101010101010101ull;
  return ((span[0] ^ first) | (span[1] ^ first) | (span[2] ^ first) | (span[3] ^ first)) == 0;
}

template <int W>
struct PenOverBlock {
  using U = typename tamlo::blocks::Lanes<W>::U;
  using S = typename tamlo::blocks::Lanes<W>::S;
  using F = typename tamlo::blocks::Lanes<W>::F;
  using H = typename tamlo::blocks::Lanes<W>::H;
  typedef uint8_t Bytes __attribute__((vector_size(W)));
  using Base = tamlo::blocks::Block<W>;

  // What every block of a job reads: the colour, its opacity + 1 (o1) in 32-bit and in 16-bit
  // lanes, and its even bytes (blue, red) and odd bytes (green, with 255 for alpha) in the
  // 16-bit halves of a lane.
  struct Pen {
    uint32_t colour;
    int32_t o1;
    U o1s;
    H o1h, even, odd;
    const uint8_t* root;  // the square-root table of the light-correct mix
  };

  static TAMLO_BLOCK Pen pen_of(uint32_t colour, const uint8_t* root) {
    const int32_t o1 = paint_rules::opacity_of(colour) + 1;
    const U c = Base::splat(colour | 0xFF000000u);
    return Pen{colour, o1, Base::splat(uint32_t(o1)), H(Base::splat(uint32_t(o1) * 0x10001u)), H(c & 0xFF00FFu),
               H(c) >> 8, root};
  }

  // a * b per lane for a and b whose product stays below 65,536: one 16-bit multiply, the
  // high halves of the lanes being 0.
  static TAMLO_BLOCK U product(U a, U b) { return U(H(a) * H(b)); }

  static TAMLO_BLOCK bool opaque(U d) { return Base::none(~d & 0xFF000000u); }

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

  // Opaque pixels mixed toward the colour by w, per pixel in both 16-bit halves of its lane
  // (0 ... 256), as mix_rgb mixes: each byte d * (256 - w) + c * w >> 8, worked as
  // d * 256 + (c - d) * w, whose true value lies in 0 ... 65,280 so that the wrap-around of the
  // 16-bit lanes gives it exactly. The alpha byte mixes 255 toward 255; w 0 keeps the pixel.
  static TAMLO_BLOCK U mix_opaque(U d, H w, const Pen& pen) {
    const H even = H(d & 0xFF00FFu), odd = H(d) >> 8;
    const H e = (even << 8) + (pen.even - even) * w;
    const H o = H(d & 0xFF00FF00u) + (pen.odd - odd) * w;
    return U(e >> 8) | (U(o) & 0xFF00FF00u);
  }

  // The same with one weight for every pixel: keep = 256 - w, and the colour's bytes times w.
  struct OneWeight {
    H keep, even, odd;
  };
  static TAMLO_BLOCK OneWeight one_weight(const Pen& pen, int32_t w) {
    const H weight = H(Base::splat(uint32_t(w) * 0x10001u));
    return OneWeight{256 - weight, pen.even * weight, pen.odd * weight};
  }
  static TAMLO_BLOCK U mix_opaque_one(U d, const OneWeight& one) {
    const H e = H(d & 0xFF00FFu) * one.keep + one.even;
    const H o = (H(d) >> 8) * one.keep + one.odd;
    return U(e >> 8) | (U(o) & 0xFF00FF00u);
  }

  // Each coverage byte m as m << 8 in both 16-bit halves of its pixel's lane: the odd bytes
  // take the coverage, the even ones the 0 past the block's bytes.
  typedef uint8_t Quads __attribute__((vector_size(4 * W)));
  template <size_t... I>
  static TAMLO_BLOCK H shifted_twice(Bytes m, std::index_sequence<I...>) {
    return H(Quads(__builtin_shufflevector(m, Bytes{}, (I % 2 ? int(I / 4) : W)...)));
  }

  // The weights of a block of coverage m onto opaque pixels: k + 1 for k = (o1 * m) >> 8 (the
  // high half of (m << 8) * o1), but 0 where k is 0, in both 16-bit halves of each lane.
  static TAMLO_BLOCK H opaque_weights(Bytes m, const Pen& pen) {
    H k, one_unless_zero;
    high_products(shifted_twice(m, std::make_index_sequence<4 * W>()), pen.o1h, &k);
    lanes_min16(k, H{} + 1, &one_unless_zero);
    return k + one_unless_zero;
  }

  // A block of coverage m onto opaque pixels d.
  template <bool L>
  static TAMLO_BLOCK U onto_opaque(U d, Bytes m, const Pen& pen) {
    if constexpr (L) {
      const U k = product(pen.o1s, __builtin_convertvector(m, U)) >> 8;
      const U out = 0xFF000000u | mix_light(d, k + 1, Base::splat(pen.colour & 0xFFFFFFu), pen.root);
      return k != 0 ? out : d;
    } else {
      return mix_opaque(d, opaque_weights(m, pen), pen);
    }
  }

  // A block of coverage m onto any pixels: the weights k = (o1 * m) >> 8, then over() with a
  // non-empty direct colour. The new opacity is o + ((256 - o) * k >> 8) for the pixel's
  // opacity o (its alpha, else its strength); a pixel of alpha 0 takes the colour's channels,
  // any other mixes toward them by k * 255 / new opacity + 1. Lanes of weight 0 keep the pixel.
  template <bool L>
  static TAMLO_BLOCK U onto_any(U d, U m, const Pen& pen) {
    const U k = product(pen.o1s, m) >> 8;
    const U a = d >> 24, strength = (d >> 16) & 255u;
    const U o = a != 0 ? a : strength;
    const U na = o + (product(256 - o, k) >> 8);
    // k * 255 < 65,536 and 1 <= na <= 255 where k is not 0: the float quotient truncates to
    // the exact one (it errs by less than 1 / na). Lanes of k 0 divide 0 by at least 1.
    const F quotient = __builtin_convertvector(S((k << 8) - k), F) / __builtin_convertvector(S(na | (U(na == 0) & 1u)), F);
    const U w = U(__builtin_convertvector(quotient, S)) + 1;
    const U colour = Base::splat(pen.colour & 0xFFFFFFu);
    const U out = (na << 24) | (a != 0 ? mixed<L>(d, w, pen.colour, pen.root) : colour);
    return k != 0 ? out : d;
  }

  // True when the kSpan canvas words at p are all opaque.
  static TAMLO_BLOCK bool opaque_span(const uint32_t* p) {
    U all = Base::load(p);
    for (int32_t t = W; t < kSpan; t += W) all &= Base::load(p + t);
    return opaque(all);
  }

  // The W coverage bytes at m.
  static TAMLO_BLOCK Bytes coverage_at(const uint8_t* m) {
    Bytes mb;
    std::memcpy(&mb, m, W);
    return mb;
  }

  // One block of coverage m.
  template <bool L>
  static TAMLO_BLOCK void block(uint32_t* p, const uint8_t* m, const Pen& pen) {
    const Bytes mb = coverage_at(m);
    const U d = Base::load(p);
    Base::store(p, opaque(d) ? onto_opaque<L>(d, mb, pen) : onto_any<L>(d, __builtin_convertvector(mb, U), pen));
  }

  // A span block by block, each tested for opaque pixels.
  template <bool L>
  static TAMLO_BLOCK void span_of_blocks(uint32_t* p, const uint8_t* m, const Pen& pen) {
    for (int32_t t = 0; t < kSpan; t += W) block<L>(p + t, m + t, pen);
  }

  // A span onto opaque pixels with the plain mix: its blocks need no test of their own.
  static TAMLO_BLOCK void span_onto_opaque(uint32_t* p, const uint8_t* m, const Pen& pen) {
    for (int32_t t = 0; t < kSpan; t += W)
      Base::store(p + t, onto_opaque<false>(Base::load(p + t), coverage_at(m + t), pen));
  }

  // A span whose coverage is all m[0] (not 0).
  template <bool L>
  static TAMLO_BLOCK void span_of_one_value(uint32_t* p, const uint8_t* m, const Pen& pen) {
    const int32_t k = (pen.o1 * m[0]) >> 8;
    if (k == 0) return;
    if (k == 255) {
      for (int32_t t = 0; t < kSpan; t += W) Base::store(p + t, Base::splat(pen.colour));
      return;
    }
    if (!L && opaque_span(p)) {
      const OneWeight one = one_weight(pen, k + 1);
      for (int32_t t = 0; t < kSpan; t += W) Base::store(p + t, mix_opaque_one(Base::load(p + t), one));
      return;
    }
    span_of_blocks<L>(p, m, pen);
  }

  // The rows of the job: spans of kSpan coverage bytes, then blocks of W; the last cols % W
  // pixels of each row go through the one-pixel rule.
  template <bool L>
  static TAMLO_BLOCK void rows(const PenRowJob& job, const uint8_t* root) {
    const Pen pen = pen_of(job.colour, root);
    uint32_t* p = job.canvas;
    const uint8_t* m = job.mask;
    const int64_t stride = int64_t(job.cols) + job.skip;
    for (int32_t j = 0; j < job.rows; ++j, p += stride, m += stride) {
      int32_t i = 0;
      for (; i + kSpan <= job.cols; i += kSpan) {
        ask_ahead(p + i);
        uint64_t span[4];
        std::memcpy(span, m + i, kSpan);
        if ((span[0] | span[1] | span[2] | span[3]) == 0) continue;
        if (one_value(span)) span_of_one_value<L>(p + i, m + i, pen);
        else if (!L && opaque_span(p + i)) span_onto_opaque(p + i, m + i, pen);
        else span_of_blocks<L>(p + i, m + i, pen);
      }
      for (; i + W <= job.cols; i += W) block<L>(p + i, m + i, pen);
      for (; i < job.cols; ++i) {
        const int32_t k = (pen.o1 * m[i]) >> 8;
        if (k != 0) paint_rules::over<L>(root, p[i], job.colour, k);
      }
    }
  }
};

}  // namespace pen_blocks
