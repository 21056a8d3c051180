// Test helpers for raster operations: raw and run-coded pictures as vectors, an independent
// form checker and expander for run-coded pictures, and a scope that fixes the thread count.
#pragma once

#include <omp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/loop_threads.h"
#include "image/run_coded_image.h"

using Words = std::vector<uint32_t>;

// Checks the run-coded form: rows of items covering exactly the width, counts 1 ... 0x7FFF with
// a pixel word after them, repeat words only at the start of rows after a stored row, never past
// the last row. Answers an empty string or what is wrong.
inline std::string runs_form_error(const Words& p, int width, int height) {
  bool after_stored = false;
  int y = 0;
  while (y < height) {
    const uint32_t* row = p.data() + int64_t(y) * width;
    if (y > 0 && row[0] >= 0x8000 && row[0] <= 0xFFFD) {
      if (!after_stored) return "repeat word at row " + std::to_string(y);
      int k = int(row[0]) - 0x7FFF;
      if (y + k > height) return "repeat past the last row at row " + std::to_string(y);
      y += k;
      after_stored = false;
      continue;
    }
    int x = 0;
    while (x < width) {
      uint32_t w = row[x];
      if (w == 0) return "count 0 at row " + std::to_string(y);
      if (w <= 0x7FFF) {
        if (x + int(w) + 1 > width) return "run past the row end at row " + std::to_string(y);
        if (row[x + 1] < 0xFFFF) return "run pixel below 0xFFFF at row " + std::to_string(y);
        x += int(w) + 1;
      } else if (w < 0xFFFF) {
        return "control word in a row at row " + std::to_string(y);
      } else {
        x += 1;
      }
    }
    after_stored = true;
    ++y;
  }
  return "";
}

// Expands into a new vector, independently of the library's expander.
inline Words runs_expanded(const Words& p, int width, int height) {
  Words out(size_t(width) * height);
  int y = 0;
  while (y < height) {
    const uint32_t* row = p.data() + int64_t(y) * width;
    uint32_t* o = out.data() + int64_t(y) * width;
    if (y > 0 && row[0] >= 0x8000 && row[0] <= 0xFFFD) {
      int k = int(row[0]) - 0x7FFF;
      for (int i = 0; i < k; ++i) std::copy(o - width, o, o + int64_t(i) * width);
      y += k;
      continue;
    }
    int x = 0;
    while (x < width) {
      uint32_t w = row[x];
      if (w <= 0x7FFF) {
        for (uint32_t i = 0; i <= w; ++i) o[x + int(i)] = row[x + 1];
        x += int(w) + 1;
      } else {
        o[x++] = w;
      }
    }
    ++y;
  }
  return out;
}

inline Words compressed(Words raw, int width, int height) {
  compress_runs(raw.data(), width, height);
  return raw;
}

// A picture of blocky content with runs, row repeats, transparent areas, palette words and
// partial alphas, reproducible from the seed.
inline Words blocky_picture(int width, int height, uint32_t seed, bool with_transparency = true) {
  std::mt19937 rng(seed);
  Words p(size_t(width) * height);
  const uint32_t alphas[] = {0xFF, 0xFF, 0xFF, 0x80, 0x40, 0x01, 0xFE, 0xC0};
  auto pixel = [&]() -> uint32_t {
    uint32_t r = rng();
    if (with_transparency && r % 7 == 0) return 0x0000FFFF;
    if (with_transparency && r % 11 == 0) return 0x00010000 | (rng() & 0xFFFF) | 0x00FF0000;
    uint32_t a = with_transparency ? alphas[(r >> 3) % 8] : 0xFF;
    return (a << 24) | (rng() & 0xFFFFFF);
  };
  int y = 0;
  while (y < height) {
    int copies = 1 + int(rng() % 4);
    uint32_t* row = p.data() + int64_t(y) * width;
    int x = 0;
    while (x < width) {
      int n = 1 + int(rng() % 9);
      uint32_t v = pixel();
      for (int i = 0; i < n && x < width; ++i) row[x++] = v;
    }
    for (int c = 1; c < copies && y + c < height; ++c) std::copy(row, row + width, row + int64_t(c) * width);
    y += copies;
  }
  return p;
}

// Fixes the thread count of picture loops for the life of the scope.
class ThreadScope {
 public:
  explicit ThreadScope(int threads) : saved_(omp_get_max_threads()) { omp_set_num_threads(threads); }
  ~ThreadScope() { omp_set_num_threads(saved_); }

 private:
  int saved_;
};
