// The SSE2 and AVX2 builds of the plain OVER block kernel, and the choice between them.
#include "paint/pen_over_rows.h"

#include "foundation/cpu_features.h"
#include "paint/pen_over_blocks.h"
#include "raster/square_root_table.h"

using pen_blocks::PenOverBlock;

namespace {

// Runs the plain OVER block kernel four or eight wide, each with and without the light-correct
// mix. Each width is one table of two function pointers, and callers run a job through the table
// that the processor check picks.
void plain_sse2(const PenRowJob& job) { PenOverBlock<4>::rows<false>(job, nullptr); }
void light_sse2(const PenRowJob& job) { PenOverBlock<4>::rows<true>(job, sqrt_table()); }

const PenOverRows kSse2{"SSE2", plain_sse2, light_sse2};

#if defined(__x86_64__)
#define TAMLO_AVX2 __attribute__((target("avx2")))

TAMLO_AVX2 void plain_avx2(const PenRowJob& job) { PenOverBlock<8>::rows<false>(job, nullptr); }
TAMLO_AVX2 void light_avx2(const PenRowJob& job) { PenOverBlock<8>::rows<true>(job, sqrt_table()); }

const PenOverRows kAvx2{"AVX2", plain_avx2, light_avx2};
#else
const PenOverRows kAvx2 = kSse2;
#endif

}  // namespace

const PenOverRows& pen_over_rows_sse2() { return kSse2; }

const PenOverRows* pen_over_rows_avx2() { return cpu_has_avx2() ? &kAvx2 : nullptr; }

const PenOverRows& pen_over_rows() {
  // The static is set on the first call only, so later calls skip the processor check.
  static const PenOverRows* chosen = pen_over_rows_avx2() ? &kAvx2 : &kSse2;
  return *chosen;
}
