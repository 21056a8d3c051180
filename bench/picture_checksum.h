// A checksum of a run-coded picture's pixels (expanded, so that the words a run leaves
// unused do not count): the benchmarks compare their output with the figure the code gave
// before a change to its speed, so that a faster path that changes a pixel shows at once.
#pragma once
#include <cstdint>
#include <vector>

#include "image/run_coded_image.h"

inline uint64_t runs_checksum(const uint32_t* picture, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(picture, picture + int64_t(width) * height);
  expand_runs(pixels.data(), width, height);
  uint64_t h = 0xcbf29ce484222325u;
  for (uint32_t w : pixels) h = (h ^ w) * 0x100000001b3u;
  return h;
}
