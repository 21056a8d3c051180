// Checksums of benchmark outputs (FNV-1a over 32-bit words): the benchmarks compare their
// output with the figure the code gave before a change to its speed, so that a faster path
// that changes a pixel or a byte shows at once.
#pragma once
#include <cstdint>
#include <vector>

#include "image/run_coded_image.h"

constexpr uint64_t kChecksumStart = 0xcbf29ce484222325u;

// n words taken into the checksum h (a first call starts from kChecksumStart).
inline uint64_t words_checksum(const uint32_t* words, int64_t n, uint64_t h = kChecksumStart) {
  for (int64_t i = 0; i < n; ++i) h = (h ^ words[i]) * 0x100000001b3u;
  return h;
}

// A run-coded picture's pixels, expanded so that the words a run leaves unused do not count.
inline uint64_t runs_checksum(const uint32_t* picture, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(picture, picture + int64_t(width) * height);
  expand_runs(pixels.data(), width, height);
  return words_checksum(pixels.data(), int64_t(pixels.size()));
}
