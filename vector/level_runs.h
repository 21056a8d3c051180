// Walks over run-coded level pictures for the shader commands: the runs of equal pixels in
// picture order, and the pixel words themselves so that a command can rewrite them in place
// without expanding the picture.
#pragma once
#include <algorithm>
#include <cstdint>

#include "image/pixel_word.h"

// Calls fn(index of the first pixel, count, pixel) for every run of equal pixels, row by row; a
// repeated row is walked again from the row it copies.
template <class F>
void runs_for_each(const uint32_t* words, int32_t width, int32_t height, F fn) {
  const uint32_t* last = words;
  for (int64_t y = 0; y < height;) {
    const uint32_t* row = words + y * width;
    int64_t copies = 1;
    if (y > 0 && word_is_repeat(row[0])) {
      copies = std::min<int64_t>(int64_t(row[0]) - kRepeatWordBase, height - y);
      row = last;
    } else {
      last = row;
    }
    for (int64_t c = 0; c < copies; ++c, ++y) {
      const int64_t base = y * width;
      for (int64_t x = 0; x < width;) {
        const uint32_t w = row[x];
        if (word_is_count(w) && x + 1 < width) {
          const int64_t n = std::min<int64_t>(int64_t(w) + 1, width - x);
          fn(base + x, n, row[x + 1]);
          x += n;
        } else {
          fn(base + x, 1, w);
          ++x;
        }
      }
    }
  }
}

// Calls fn(pixel word&) once for every stored pixel word (rows covered by a repeat word have
// none of their own); fn may replace the word by another pixel word.
template <class F>
void runs_pixel_words(uint32_t* words, int32_t width, int32_t height, F fn) {
  for (int64_t y = 0; y < height;) {
    uint32_t* row = words + y * width;
    if (y > 0 && word_is_repeat(row[0])) {
      y += int64_t(row[0]) - kRepeatWordBase;
      continue;
    }
    for (int64_t x = 0; x < width;) {
      const uint32_t w = row[x];
      if (word_is_count(w) && x + 1 < width) {
        fn(row[x + 1]);
        x += std::min<int64_t>(int64_t(w) + 1, width - x);
      } else {
        fn(row[x]);
        ++x;
      }
    }
    ++y;
  }
}
