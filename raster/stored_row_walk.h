// Hands every pixel word of a run-coded picture's stored rows (each literal, and each run's
// pixel once) to a function that rewrites it in place; rows under repeat words are passed
// over, since they copy the changed row above.
#pragma once

#include <cstdint>

#include "image/run_rows.h"
#include "raster/run_walk.h"

template <class F>
void runs_map_pixels(uint32_t* picture, int32_t width, int32_t height, F change) {
  if (width <= 0 || height <= 0) return;
  run_rows_walk(
      picture, width, height,
      [&](uint32_t* row) {
        int32_t x = 0;
        while (x < width) {
          uint32_t w = row[x];
          if (word_is_count(w)) {
            row[x + 1] = change(row[x + 1]);
            x += static_cast<int32_t>(w) + 1;
          } else {
            row[x] = change(w);
            x += 1;
          }
        }
        return true;
      },
      [](uint32_t*, int32_t) {});
}
