// The SSE2 and AVX2 builds of the block row kernels, and the choice between them.
#include "raster/block_rows.h"

#include "raster/pixel_blocks.h"
#include "raster/reciprocal_table.h"

using tamlo::blocks::Block;

namespace {

// Wraps one block template in row kernels of 4 pixels for SSE2 and 8 for AVX2, and picks a set for
// the running processor. Over::rows and OverFlatten::rows use the chosen set unless their rule
// carries a table, in which case they go pixel by pixel.
void over_sse2(uint32_t* a, const uint32_t* b, int64_t n) { Block<4>::over_row<false>(a, b, n, reciprocal_table()); }
void over_flatten_sse2(uint32_t* a, const uint32_t* b, int64_t n) { Block<4>::over_row<true>(a, b, n, nullptr); }
void blend_copy_sse2(uint32_t* d, const uint32_t* s, int32_t depth, int64_t n) {
  Block<4>::blend_copy_row(d, s, depth, n, reciprocal_table());
}

const BlockRows kSse2{"SSE2", over_sse2, over_flatten_sse2, blend_copy_sse2};

#if defined(__x86_64__)
// The attribute enables AVX2 for the marked functions only, so they may be called only after
// has_avx2() has answered true.
#define TAMLO_AVX2 __attribute__((target("avx2")))

TAMLO_AVX2 void over_avx2(uint32_t* a, const uint32_t* b, int64_t n) { Block<8>::over_row<false>(a, b, n, reciprocal_table()); }
TAMLO_AVX2 void over_flatten_avx2(uint32_t* a, const uint32_t* b, int64_t n) { Block<8>::over_row<true>(a, b, n, nullptr); }
TAMLO_AVX2 void blend_copy_avx2(uint32_t* d, const uint32_t* s, int32_t depth, int64_t n) {
  Block<8>::blend_copy_row(d, s, depth, n, reciprocal_table());
}

const BlockRows kAvx2{"AVX2", over_avx2, over_flatten_avx2, blend_copy_avx2};

bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#else
// This keeps the name defined on other targets, where block_rows_avx2() still answers null.
const BlockRows kAvx2 = kSse2;
bool has_avx2() { return false; }
#endif

}  // namespace

const BlockRows& block_rows_sse2() { return kSse2; }

const BlockRows* block_rows_avx2() { return has_avx2() ? &kAvx2 : nullptr; }

const BlockRows& block_rows() {
  // The processor is asked once; the initialisation of a local static is thread-safe, so bands may
  // call this concurrently.
  static const BlockRows* chosen = block_rows_avx2() ? &kAvx2 : &kSse2;
  return *chosen;
}

namespace tamlo::rules {

namespace {
template <class Rule>
void rows_one_by_one(const Rule& rule, uint32_t* d, const uint32_t* s, int64_t n) {
  // A neutral source pixel leaves the destination word untouched.
  for (int64_t i = 0; i < n; ++i)
    if (!rule.neutral(s[i])) d[i] = rule.pixel(d[i], s[i]);
}
}  // namespace

void Over::rows(uint32_t* d, const uint32_t* s, int64_t n) const {
  // The block kernels have no parameter for the rule's table, so a rule with one cannot use them.
  if (table) {
    rows_one_by_one(*this, d, s, n);
  } else {
    block_rows().over(d, s, n);
  }
}

void OverFlatten::rows(uint32_t* d, const uint32_t* s, int64_t n) const {
  if (table) {
    rows_one_by_one(*this, d, s, n);
  } else {
    block_rows().over_flatten(d, s, n);
  }
}

}  // namespace tamlo::rules
