// Row kernels of the block rules (pixel_blocks.h) in the forms this processor runs: SSE2 always,
// AVX2 where the processor has it. block_rows() answers the widest, chosen once at first use.
#pragma once
#include <cstdint>

struct BlockRows {
  const char* name;
  void (*over)(uint32_t* first, const uint32_t* second, int64_t n);
  void (*over_flatten)(uint32_t* first, const uint32_t* second, int64_t n);
  // depth = level + 1 for levels 1 ... 254
  void (*blend_copy)(uint32_t* destination, const uint32_t* source, int32_t depth, int64_t n);
};

const BlockRows& block_rows();
const BlockRows& block_rows_sse2();
// Null when the processor has no AVX2.
const BlockRows* block_rows_avx2();
