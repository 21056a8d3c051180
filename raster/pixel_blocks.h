// Block forms of the over, over-onto-opaque and blend-copy rules of pixel_rules.h: W pixels at a
// time in vector registers, bit for bit the results of the one-pixel rules. The case splits of
// those rules become lane selects, and their divisions products with the reciprocal table. Each
// row kernel passes over blocks whose second pixels leave the first ones as they are, copies
// blocks that replace them outright, and blends the rest. Written once over the lane count;
// block_rows.cpp builds them for 4 lanes (SSE2) and 8 lanes (AVX2).
#pragma once

#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "image/pixel_word.h"
#include "raster/pixel_rules.h"

#define TAMLO_BLOCK inline __attribute__((always_inline))

// The 8-lane forms are only ever inlined into functions built for AVX2, so the calling
// convention of 32-byte vectors outside AVX2 never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tamlo::blocks {

template <int W>
struct Lanes;
template <>
struct Lanes<4> {
  typedef uint32_t U __attribute__((vector_size(16)));
  typedef int32_t S __attribute__((vector_size(16)));
  typedef float F __attribute__((vector_size(16)));
  typedef uint16_t H __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  typedef uint32_t U __attribute__((vector_size(32)));
  typedef int32_t S __attribute__((vector_size(32)));
  typedef float F __attribute__((vector_size(32)));
  typedef uint16_t H __attribute__((vector_size(32)));
};

// Table look-ups per lane and the all-zero test, in the best form each width has. Vectors pass
// by reference: the AVX2 forms are called from code built for any processor (and inlined only
// into AVX2 functions), where a 32-byte vector passed by value would change the calling
// convention.
inline void lanes_gather(const float* table, const Lanes<4>::U& k, Lanes<4>::F* out) {
  for (int i = 0; i < 4; ++i) (*out)[i] = table[k[i]];
}
inline bool lanes_none(const Lanes<4>::U& v) {
  __m128i zero = _mm_setzero_si128();
  return _mm_movemask_epi8(_mm_cmpeq_epi32(__m128i(v), zero)) == 0xFFFF;
}
__attribute__((target("avx2"))) inline void lanes_gather(const float* table, const Lanes<8>::U& k, Lanes<8>::F* out) {
  *out = Lanes<8>::F(_mm256_i32gather_ps(table, __m256i(k), 4));
}
__attribute__((target("avx2"))) inline bool lanes_none(const Lanes<8>::U& v) {
  return _mm256_testz_si256(__m256i(v), __m256i(v)) != 0;
}

// The first n lanes (0 < n < the lane count) read from p or written to p; the other lanes read
// as 0 and are not written, and no word past the n-th is touched.
inline void lanes_load_first(const uint32_t* p, int n, Lanes<4>::U* v) {
  *v = Lanes<4>::U{};
  for (int i = 0; i < 4; ++i)
    if (i < n) (*v)[i] = p[i];
}
inline void lanes_store_first(uint32_t* p, const Lanes<4>::U& v, int n) {
  for (int i = 0; i < 4; ++i)
    if (i < n) p[i] = v[i];
}
__attribute__((target("avx2"))) inline __m256i lanes_mask_first(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
__attribute__((target("avx2"))) inline void lanes_load_first(const uint32_t* p, int n, Lanes<8>::U* v) {
  *v = Lanes<8>::U(_mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes_mask_first(n)));
}
__attribute__((target("avx2"))) inline void lanes_store_first(uint32_t* p, const Lanes<8>::U& v, int n) {
  _mm256_maskstore_epi32(reinterpret_cast<int*>(p), lanes_mask_first(n), __m256i(v));
}

template <int W>
struct Block {
  using U = typename Lanes<W>::U;
  using S = typename Lanes<W>::S;
  using F = typename Lanes<W>::F;
  using H = typename Lanes<W>::H;

  static TAMLO_BLOCK U load(const uint32_t* p) {
    U v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static TAMLO_BLOCK void store(uint32_t* p, U v) { std::memcpy(p, &v, sizeof v); }
  static TAMLO_BLOCK U splat(uint32_t v) { return U{} + v; }

  // True when every lane is 0.
  static TAMLO_BLOCK bool none(U v) { return lanes_none(v); }

  // x / k per lane, for x from 0 to 65,025 and k from 0 to 511 (0 / 0 gives 0).
  static TAMLO_BLOCK S quotient(U x, U k, const float* reciprocals) {
    F r;
    lanes_gather(reciprocals, k, &r);
    return __builtin_convertvector(__builtin_convertvector(S(x), F) * r, S);
  }

  // Each colour byte c moved toward the second picture's byte by c + (((s.c - c) * w) >> 8), w
  // from 0 to 256; the alpha byte comes out as 0. That is (c * (256 - w) + s.c * w) >> 8, whose
  // products and sum stay below 65,536, so the even and the odd bytes are each worked in 16-bit
  // lanes, two bytes of a pixel at a time.
  static TAMLO_BLOCK U mix(U d, U s, S w) {
    const H weight = H(U(w) * 0x10001u), rest = 256 - weight;
    const U bytes = splat(0x00FF00FFu);
    const H even = (H(d & bytes) * rest + H(s & bytes) * weight) >> 8;
    const H odd = (H((d >> 8) & bytes) * rest + H((s >> 8) & bytes) * weight) >> 8;
    return (U(even) | (U(odd) << 8)) & 0xFFFFFFu;
  }

  // The over rule (rules::Over without table). A first pixel of alpha 0 comes out as the
  // second word and equal colours keep their bytes by the same formula, so only the second
  // alpha 0 needs a select.
  static TAMLO_BLOCK U over(U d, U s, const float* reciprocals) {
    U sa = s >> 24, da = d >> 24;
    U na = da + (((256 - da) * sa) >> 8);
    // Onto opaque pixels na is 255 and the weight sa + 1: the quotient (a table look-up per lane)
    // is needed only where a blended pixel lies on a pixel that is not opaque.
    S e = none(U(da != 255) & U(sa != 0)) ? S(sa + 1) : quotient(sa * 255, na, reciprocals) + 1;
    U out = (na << 24) | mix(d, s, e);
    return sa == 0 ? d : out;
  }

  // Over onto an opaque first picture (rules::OverFlatten without table).
  static TAMLO_BLOCK U over_flatten(U d, U s) {
    U sa = s >> 24, da = d >> 24;
    U mixed = (da << 24) | mix(d, s, S(sa + 1));
    mixed = da == 0 ? splat(kPixelTransparent) : mixed;
    U out = ((d ^ s) & 0xFFFFFFu) == 0 ? d : mixed;
    out = sa == 255 ? s : out;
    return sa == 0 ? d : out;
  }

  // Blend copy at depth level + 1 (rules::BlendCopy::pixel without table).
  static TAMLO_BLOCK U blend_copy(U d, U s, int32_t depth, const float* reciprocals) {
    S g = S(s >> 24), f = S(d >> 24);
    S h = (depth * g) >> 8;
    S na = f + (((g - f) * depth) >> 8);
    S divisor = f + h - ((depth * f) >> 8);
    S w = quotient(U(h * 255), U(divisor), reciprocals);
    U out = (U(na) << 24) | mix(d, s, w);
    out = na <= 0 ? splat(kPixelTransparent) : out;
    U onto_clear = h != 0 ? ((s & 0xFFFFFFu) | (U(h) << 24)) : d;
    return f == 0 ? onto_clear : out;
  }

  // Blend copy of a transparent source: the alpha fades, the colour bytes stay (no division).
  static TAMLO_BLOCK U fade(U d, int32_t depth) {
    S f = S(d >> 24);
    S na = f + ((-f * depth) >> 8);
    U out = (d & 0xFFFFFFu) | (U(na) << 24);
    out = na <= 0 ? splat(kPixelTransparent) : out;
    return f == 0 ? d : out;
  }

  // Row kernels; the last n % W pixels of over go through one block padded with transparent
  // second pixels (so that short rows, which the run walk's literal spans mostly are, are blended
  // in lanes too), those of blend copy through the one-pixel rules.
  // Over (or over onto an opaque picture): blocks of transparent second pixels are passed
  // over, blocks of opaque ones copied, the rest blended.
  template <bool kOntoOpaque>
  static TAMLO_BLOCK void over_row(uint32_t* first, const uint32_t* second, int64_t n, const float* reciprocals) {
    int64_t i = 0;
    for (; i + W <= n; i += W) {
      U s = load(second + i);
      U alpha = s & 0xFF000000u;
      if (none(alpha)) continue;
      if (none(alpha ^ 0xFF000000u)) {
        store(first + i, s);
        continue;
      }
      U d = load(first + i);
      store(first + i, kOntoOpaque ? over_flatten(d, s) : over(d, s, reciprocals));
    }
    if (i == n) return;
    const int tail = static_cast<int>(n - i);
    U s, d;
    lanes_load_first(second + i, tail, &s);
    if (none(s & 0xFF000000u)) return;
    lanes_load_first(first + i, tail, &d);
    lanes_store_first(first + i, kOntoOpaque ? over_flatten(d, s) : over(d, s, reciprocals), tail);
  }

  // Blocks where every source word equals its destination word, or both are transparent, stay.
  static TAMLO_BLOCK void blend_copy_row(uint32_t* destination, const uint32_t* source, int32_t depth, int64_t n,
                                         const float* reciprocals) {
    int64_t i = 0;
    for (; i + W <= n; i += W) {
      U s = load(source + i), d = load(destination + i);
      U stays = U(s == d) | U(((s | d) >> 24) == 0);
      if (none(~stays)) continue;
      if (none(s & 0xFF000000u)) {
        store(destination + i, fade(d, depth));
        continue;
      }
      store(destination + i, blend_copy(d, s, depth, reciprocals));
    }
    const rules::BlendCopy rule{depth};
    for (; i < n; ++i) destination[i] = rule.pixel(destination[i], source[i]);
  }
};

// The block form a rule record has for the run walk's short spans of literals, four lanes at a
// time (SSE2, which every x86-64 processor runs, so that it inlines into the walk): over and
// over onto an opaque picture without the light-correct table. in_effect() tells whether the
// record uses it; apply() is the rule over the lanes.
template <class Rule>
struct SpanBlock {
  static constexpr bool kExists = false;
};
template <>
struct SpanBlock<rules::Over> {
  static constexpr bool kExists = true;
  static bool in_effect(const rules::Over& rule) { return rule.table == nullptr; }
  static TAMLO_BLOCK Block<4>::U apply(Block<4>::U d, Block<4>::U s, const float* reciprocals) {
    return Block<4>::over(d, s, reciprocals);
  }
};
template <>
struct SpanBlock<rules::OverFlatten> {
  static constexpr bool kExists = true;
  static bool in_effect(const rules::OverFlatten& rule) { return rule.table == nullptr; }
  static TAMLO_BLOCK Block<4>::U apply(Block<4>::U d, Block<4>::U s, const float*) { return Block<4>::over_flatten(d, s); }
};

// The number of lanes from the first on that hold pixel words (not run counts), 0 to 4.
inline int pixel_lanes(const Lanes<4>::U& v) {
  const Lanes<4>::S counts = Lanes<4>::S(v <= kRunCountMax);
  return __builtin_ctz(unsigned(_mm_movemask_ps(__m128(counts))) | 16u);
}

}  // namespace tamlo::blocks
