// Mapping pictures onto a palette through the inverse colour cube, plainly or with error
// diffusion, and the byte ramps of the capture adjustment tables.
#include "image/dither_rows.h"
#include "image/palette_cube.h"
#include "image/run_rows.h"

namespace {

// Turns 32-bit pixel words in place into base plus a palette position read from a cube of colour
// cells. The raw and run-coded forms share one rule per word, in which a word below threshold
// becomes fixed. The dithered form also looks up the chosen palette colour, so that its distance
// from the wanted one can be passed on. Separately, byte tables are filled along a clamped
// straight line.
uint32_t cube_word(uint32_t w, const uint8_t* cube, uint32_t base, uint32_t threshold,
                   uint32_t fixed) {
  return w < threshold ? fixed : base + cube[colour_cell(w)];
}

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
                              int32_t rows, bool alpha_dither) {
  dither_rows(pixels, width, rows, threshold, fixed, alpha_dither,
              [&](const int32_t wanted[3], int32_t error[3]) {
                const uint8_t position = cube[wanted_cell(wanted)];
                // The palette is indexed by the bare position; base is added only to the word
                // returned.
                const uint32_t got = palette[position];
                // Half of the quantisation error goes to the right neighbour.
                for (int c = 0; c < 3; ++c)
                  error[c] = (int32_t(got >> (16 - 8 * c) & 0xFF) >> 1) - (wanted[c] >> 1);
                return base + position;
              });
}

void byte_ramp_fill(uint8_t* bytes, int32_t start, int32_t step, int32_t n) {
  // Steps in 1/256 of a byte, in 64 bits so that the sum cannot overflow before the clamp. From
  // 128 with step 512, entry 127 is 65152 >> 8 = 254 and entry 128, at 65664, is held at 255.
  int64_t v = start;
  for (int32_t k = 0; k < n; ++k, v += step) bytes[k] = uint8_t(v < 0 ? 0 : v > 0xFFFF ? 255 : v >> 8);
}
