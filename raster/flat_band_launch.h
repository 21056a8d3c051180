// The work measure of flat operations over pixel words: one work unit per 4,096 words, so jobs
// below 8,192 words always run on the calling thread.
#pragma once

#include <cstdint>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"

inline int32_t pixel_words_threads(int64_t n) {
  int64_t units = n >> 12;
  return loop_thread_count(units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units));
}

// Runs kernel(begin, end) over n pixel words in flat bands (of one work unit at the least)
// when the job is large enough.
template <class Kernel>
void pixel_bands_run(int64_t n, Kernel&& kernel) {
  if (n <= 0) return;
  flat_bands_run(pixel_words_threads(n), n, kernel, int64_t(1) << 12);
}
