// The decoder's inverse transform of one block straight into its sample plane: the same bits
// as dct8x8_inverse followed by the level shift and clamping, with shortcuts for blocks that
// carry only their first coefficient and, on processors with AVX2, eight lines at a time in
// 32-bit arithmetic whenever the block's values are small enough for that to be exact.
#pragma once
#include <cstdint>

// Transforms block (64 dequantised coefficients, natural order; left as it is) and writes its
// samples plus 128, clamped to 0..255, to out with stride bytes between rows. magnitude is the
// bitwise or of the coefficients' absolute values; dc_only says that all but the first are 0.
void jpeg_idct_write(const int32_t* block, uint32_t magnitude, bool dc_only, uint8_t* out,
                     int64_t stride);
