// One stored row of a run-coded picture copied item by item.
#pragma once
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
