// Test helpers for raster operations: raw and run-coded pictures as vectors, the form checked
// by the independent reader of the image tests, and a scope that fixes the thread count.
#pragma once

#include <omp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/loop_threads.h"
#include "image/run_coded_image.h"
#include "tests/image/run_form.h"

using Words = std::vector<uint32_t>;

// The form checked and the picture expanded by the independent reader of the image tests.
// That reader takes one-pixel-wide pictures as raw; the form also allows repeat words in them
// (the resamplers and resizers write them), so those are expanded by the library's expander
// and checked to hold pixel words only.
inline Words runs_expanded(const Words& p, int width, int height) {
  if (width != 1) return run_form_read(p.data(), width, height).raw;
  Words raw = p;
  expand_runs(raw.data(), width, height);
  return raw;
}

inline std::string runs_form_error(const Words& p, int width, int height) {
  if (width != 1) {
    RunForm f = run_form_read(p.data(), width, height);
    return f.valid ? "" : f.problem;
  }
  if (height > 0 && p[0] < 0xFFFF) return "row 0 holds no pixel";
  for (uint32_t w : runs_expanded(p, width, height))
    if (w < 0xFFFF) return "a word that is no pixel";
  return "";
}

inline Words compressed(Words raw, int width, int height) {
  compress_runs(raw.data(), width, height);
  return raw;
}

// The picture with every word that its run-coded form leaves unread (behind a run's pixel word,
// under a repeat word) overwritten by a run count: a walk that reads one of them as an item goes
// astray instead of finding the run's pixel there by chance.
inline Words runs_scribbled(Words p, int width, int height) {
  for (int y = 0; y < height; ++y) {
    uint32_t* row = p.data() + int64_t(y) * width;
    if (y > 0 && row[0] >= 0x8000u && row[0] <= 0xFFFDu) {
      for (int x = 1; x < width; ++x) row[x] = 3;
      continue;
    }
    int x = 0;
    while (x < width) {
      if (row[x] > 0x7FFFu) {
        ++x;
        continue;
      }
      int end = x + int(row[x]) + 1;
      for (int i = x + 2; i < end; ++i) row[i] = 3;
      x = end;
    }
  }
  return p;
}

// A picture of blocky content with runs (1 to `longest` pixels), row repeats, transparent areas,
// palette words and partial alphas, reproducible from the seed.
inline Words blocky_picture(int width, int height, uint32_t seed, bool with_transparency = true, int longest = 9) {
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
      int n = 1 + int(rng() % uint32_t(longest));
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
