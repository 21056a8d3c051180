// One stored row of a run-coded picture: copied item by item, or made from a raw row.
#pragma once
#include <algorithm>
#include <cstdint>

#include "image/pixel_word.h"

// Copies the meaningful words of one stored row (literals, count words and their pixels).
inline void copy_stored_row(const uint32_t* from, uint32_t* to, int width) {
  int x = 0;
  while (x < width) {
    uint32_t w = from[x];
    to[x] = w;
    if (word_is_count(w)) {
      to[x + 1] = from[x + 1];
      x += static_cast<int>(w) + 1;
    } else {
      x += 1;
    }
  }
}

// Turns every stretch of two or more equal words of a raw row into a run item.
inline void compress_stored_row(uint32_t* row, int32_t width) {
  int32_t i = 0;
  while (i < width) {
    uint32_t v = row[i];
    int32_t limit = std::min(width, i + int32_t(kRunCountMax) + 1);
    int32_t j = i + 1;
    while (j < limit && row[j] == v) ++j;
    if (j - i >= 2) row[i] = uint32_t(j - i - 1);
    i = j;
  }
}
