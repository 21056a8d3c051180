// The JPEG decoder's row kernels of finishing: a subsampled component's row interpolated
// across, two such rows mixed by a vertical tap, and a row of components converted to pixel
// words. Three sets give the same bytes: the plain loops (the rule), SSE2 and AVX2; the
// decoder takes the widest one the processor runs.
#pragma once
#include <cstdint>

// Source taps of output position p for a ratio r over n samples: out = (wa*a + wb*b + round)
// >> shift. Ratio 2 and 4 interpolate linearly between sample centres; others replicate.
struct JpegTap {
  int32_t a, b;
  uint8_t wa, wb, shift, round;
};

JpegTap jpeg_tap_for(int32_t p, int32_t r, int32_t n);

struct JpegRowKernels {
  // Interpolates one sample row of n samples to width pixels at ratio r.
  void (*upsample)(const uint8_t* s, int32_t n, int32_t r, uint8_t* out, int32_t width);
  // Mixes two rows with the weights of a vertical tap.
  void (*blend)(const uint8_t* a, const uint8_t* b, JpegTap v, uint8_t* out, int32_t width);
  // Converts one row of components (Y Cb Cr K, R G B or C M Y K lanes) of a colour kind
  // (jpeg_state.h) to 0xAARRGGBB words.
  void (*convert)(uint8_t kind, const uint8_t* const* chan, uint32_t* line, int32_t width);
};

constexpr int kJpegRowsPlain = 0;
constexpr int kJpegRowsSse2 = 1;
constexpr int kJpegRowsAvx2 = 2;

// The kernels of one set (the AVX2 set only where the processor runs it).
const JpegRowKernels& jpeg_row_kernels(int set);
// The widest set this processor runs.
const JpegRowKernels& jpeg_row_kernels_best();
