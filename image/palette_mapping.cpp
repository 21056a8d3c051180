// Mapping pictures onto a palette through the inverse colour cube, plainly or with error
// diffusion, and the byte ramps of the capture adjustment tables.
#include <algorithm>

#include "image/palette_cube.h"
#include "image/run_rows.h"

namespace {

uint32_t cube_word(uint32_t w, const uint8_t* cube, uint32_t base, uint32_t threshold,
                   uint32_t fixed) {
  return w < threshold ? fixed : base + cube[colour_cell(w)];
}

int32_t clamp_byte(int32_t v) { return std::clamp(v, 0, 255); }

}  // namespace

void raw_map_to_cube(uint32_t* pixels, const uint8_t* cube, uint32_t base, uint32_t threshold,
                     uint32_t fixed, int64_t n) {
  for (int64_t i = 0; i < n; ++i) pixels[i] = cube_word(pixels[i], cube, base, threshold, fixed);
}

void runs_map_to_cube(uint32_t* image, const uint8_t* cube, uint32_t base, uint32_t threshold,
                      uint32_t fixed, int32_t width, int32_t rows) {
  run_pixels_rewrite(image, width, rows,
                     [&](uint32_t w) { return cube_word(w, cube, base, threshold, fixed); });
}

void raw_map_to_cube_dithered(uint32_t* pixels, const uint32_t* palette, const uint8_t* cube,
                              uint32_t base, uint32_t threshold, uint32_t fixed, int32_t width,
                              int32_t rows) {
  if (width <= 0 || rows <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* row = pixels + int64_t(y) * width;
    // The alpha phase alternates between rows, set by the parity of the rows still to do.
    int32_t coverage = ((rows - y) & 1) ? 112 : -144;
    int32_t error[3] = {0, 0, 0};  // red, green, blue
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t w = row[x];
      if (w < threshold) {
        row[x] = fixed;
        continue;
      }
      if (coverage > 128) {
        row[x] = fixed;
        coverage -= 255;
        continue;
      }
      coverage += 255 - int32_t(w >> 24);
      int32_t wanted[3];
      for (int c = 0; c < 3; ++c) wanted[c] = clamp_byte(int32_t(w >> (16 - 8 * c) & 0xFF) - error[c]);
      const uint32_t cell =
          uint32_t(wanted[0] >> 4) << 8 | uint32_t(wanted[1] >> 4) << 4 | uint32_t(wanted[2] >> 4);
      const uint8_t position = cube[cell];
      row[x] = base + position;
      const uint32_t got = palette[position];
      for (int c = 0; c < 3; ++c) error[c] = (int32_t(got >> (16 - 8 * c) & 0xFF) >> 1) - (wanted[c] >> 1);
    }
  }
}

void byte_ramp_fill(uint8_t* bytes, int32_t start, int32_t step, int32_t n) {
  int64_t v = start;
  for (int32_t k = 0; k < n; ++k, v += step) bytes[k] = uint8_t(v < 0 ? 0 : v > 0xFFFF ? 255 : v >> 8);
}
