// The plain OVER kernel with a direct colour in the vector forms this processor runs: SSE2
// always, AVX2 where the processor has it; pen_over_rows() answers the widest, chosen once at
// first use. Each gives the pixels of the one-pixel rule.
#pragma once

#include "paint/pen_row_kernels.h"

struct PenOverRows {
  const char* name;
  void (*plain)(const PenRowJob& job);  // job.colour a direct colour (from 0x1000000)
  void (*light)(const PenRowJob& job);  // the same with the light-correct mix
};

const PenOverRows& pen_over_rows();
const PenOverRows& pen_over_rows_sse2();
// Null when the processor has no AVX2.
const PenOverRows* pen_over_rows_avx2();
