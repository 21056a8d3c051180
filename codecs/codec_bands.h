// How many threads a codec pass over rows takes: none below two (the pass then runs serially),
// else as many as the loop-thread setting grants for the amount of work. Shared by the JPEG
// decoder's finishing passes and the encoder's plane and block passes.
#pragma once
#include <cstdint>

#include "foundation/loop_threads.h"

// Rows of blocks (or of pixels) a band of the parallel loops takes at the least.
constexpr int32_t kBlockRowsPerUnit = 8;
constexpr int32_t kPixelRowsPerUnit = 64;

inline int32_t codec_threads_for(int32_t rows, int32_t rows_per_unit) {
  int32_t threads = loop_thread_count(rows / rows_per_unit);
  return threads < 2 ? 0 : threads;
}
