// The error-diffusion walk shared by the palette mappings: row by row, each colour channel
// carries an error to its right neighbour, and partly transparent pixels are turned into the
// fixed (transparent) value in proportion to their transparency, with the phase of each row set
// by the parity of the rows still to do.
#pragma once
#include <algorithm>
#include <cstdint>

// pick(wanted, error) answers the mapped word for the wanted red, green and blue and sets the
// errors for the next pixel. With alpha_dither false, partly transparent pixels keep their
// colour: only words below the threshold become the fixed value.
template <typename Pick>
inline void dither_rows(uint32_t* pixels, int32_t width, int32_t rows, uint32_t threshold,
                        uint32_t fixed, bool alpha_dither, Pick&& pick) {
  if (width <= 0 || rows <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* row = pixels + int64_t(y) * width;
    int32_t coverage = ((rows - y) & 1) ? 112 : -144;
    int32_t error[3] = {0, 0, 0};  // red, green, blue
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t w = row[x];
      if (w < threshold) {
        row[x] = fixed;
        continue;
      }
      if (alpha_dither) {
        if (coverage > 128) {
          row[x] = fixed;
          coverage -= 255;
          continue;
        }
        coverage += 255 - int32_t(w >> 24);
      }
      int32_t wanted[3];
      for (int c = 0; c < 3; ++c)
        wanted[c] = std::clamp(int32_t(w >> (16 - 8 * c) & 0xFF) - error[c], 0, 255);
      row[x] = pick(wanted, error);
    }
  }
}

// The colour cell of wanted red, green and blue bytes.
inline uint32_t wanted_cell(const int32_t wanted[3]) {
  return uint32_t(wanted[0] >> 4) << 8 | uint32_t(wanted[1] >> 4) << 4 | uint32_t(wanted[2] >> 4);
}
