// The encoder's forward transform and quantisation of one block of 8-bit samples: the same
// coefficients as dct8x8_forward on the level-shifted samples followed by rounding division by
// the quantisation table, computed on processors with AVX2 eight lines at a time in 32-bit
// lanes (exact for 8-bit samples), with the divisions done as multiplications.
#pragma once
#include <cstdint>

// A quantisation table (natural order) prepared for division by multiplication.
struct JpegQuantiser {
  uint32_t half[64];   // q / 2
  uint32_t recip[64];  // 2^20 / q + 1: (n x recip) >> 20 is n / q for n below 4096
};
void jpeg_quantiser_init(const int32_t* quant, JpegQuantiser* quantiser);

// Rounds c / q half away from zero, as (c + q/2) / q for c >= 0 and -((q/2 - c) / q) below.
// |c| must stay below 4096 - q/2, which every coefficient of 8-bit samples does.
inline int32_t jpeg_quantise(int32_t c, const JpegQuantiser* quantiser, int k) {
  uint32_t n = uint32_t(c < 0 ? -c : c) + quantiser->half[k];
  int32_t quotient = int32_t((n * quantiser->recip[k]) >> 20);
  return c < 0 ? -quotient : quotient;
}

// Transforms the 8 x 8 samples at in (stride bytes from row to row) and writes the quantised
// coefficients in natural order to out. Answers the mask of the non-zero ones in zig-zag order:
// bit k for the coefficient at out[kJpegZigzag[k]].
uint64_t jpeg_fdct_quantise(const uint8_t* in, int64_t stride, const JpegQuantiser* quantiser,
                            int16_t* out);
