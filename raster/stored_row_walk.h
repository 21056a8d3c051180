// Walks the stored rows of a run-coded picture and hands every pixel word (each literal, and
// each run's pixel once) to a function that rewrites it in place; rows covered by repeat words
// are passed over, since they copy the changed row above.
#pragma once

#include <cstdint>

#include "raster/run_walk.h"

template <class F>
void runs_map_pixels(uint32_t* picture, int32_t width, int32_t height, F change) {
  if (width <= 0 || height <= 0) return;
  int32_t y = 0;
  while (y < height) {
    uint32_t* row = picture + static_cast<int64_t>(y) * width;
    if (y > 0 && tamlo::walk::is_repeat(row[0])) {
      y += static_cast<int32_t>(row[0]) - 0x7FFF;
      continue;
    }
    int32_t x = 0;
    while (x < width) {
      uint32_t w = row[x];
      if (tamlo::walk::is_count(w)) {
        row[x + 1] = change(row[x + 1]);
        x += static_cast<int32_t>(w) + 1;
      } else {
        row[x] = change(w);
        x += 1;
      }
    }
    ++y;
  }
}
