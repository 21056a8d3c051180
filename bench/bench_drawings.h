// Drawings for the benchmarks: a few filled shapes with dark outlines two pixels wide on
// transparency, the way an animator's cleaned-up drawings look, placed at random by a seed.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint32_t> drawing_raw(int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint32_t> p(size_t(width) * size_t(height), 0x0000FFFF);
  std::mt19937 rng(seed);
  for (int shape = 0; shape < 6; ++shape) {
    const int32_t cx = int32_t(rng() % uint32_t(width)), cy = int32_t(rng() % uint32_t(height));
    const int32_t rx = 60 + int32_t(rng() % 200), ry = 50 + int32_t(rng() % 150);
    const uint32_t fill = 0xFF000000u | (rng() & 0xFFFFFF);
    for (int32_t y = std::max(0, cy - ry); y < std::min(height, cy + ry); ++y) {
      const double dy = double(y - cy) / ry;
      const int32_t half = int32_t(rx * std::sqrt(std::max(0.0, 1 - dy * dy)));
      for (int32_t x = std::max(0, cx - half); x < std::min(width, cx + half); ++x) {
        const bool line = x < cx - half + 2 || x >= cx + half - 2 || y < cy - ry + 2 || y >= cy + ry - 2;
        p[size_t(y) * size_t(width) + size_t(x)] = line ? 0xFF101010u : fill;
      }
    }
  }
  return p;
}
