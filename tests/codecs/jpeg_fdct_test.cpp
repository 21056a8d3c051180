// The encoder's block transform and quantisation (32-bit lanes, division by multiplication,
// zig-zag non-zero mask) against the 64-bit reference transform and plain integer division.
#include "codecs/jpeg_fdct.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "codecs/dct8x8.h"
#include "codecs/jpeg_state.h"

namespace {

int32_t divided(int32_t c, int32_t q) { return c >= 0 ? (c + q / 2) / q : -((q / 2 - c) / q); }

// Transforms the block from a plane with other bytes around it and compares coefficients and
// mask with the reference.
void expect_reference(const uint8_t* samples, const int32_t* quant, const std::string& what) {
  SCOPED_TRACE(what);
  constexpr int kStride = 21;
  uint8_t plane[kStride * 8];
  for (int i = 0; i < kStride * 8; ++i) plane[i] = uint8_t(i * 37);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) plane[y * kStride + 3 + x] = samples[8 * y + x];
  int32_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = int32_t(samples[i]) - 128;
  dct8x8_forward(block);

  JpegQuantiser quantiser;
  jpeg_quantiser_init(quant, &quantiser);
  int16_t out[64];
  const uint64_t mask = jpeg_fdct_quantise(plane + 3, kStride, &quantiser, out);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], divided(block[i], quant[i])) << "index " << i;
  for (int k = 0; k < 64; ++k)
    ASSERT_EQ((mask >> k & 1) != 0, out[kJpegZigzag[k]] != 0) << "zig-zag " << k;
}

TEST(JpegFdct, SameCoefficientsAsTheReference) {
  std::mt19937 rng(3);
  int32_t ones[64], coarse[64], mixed[64];
  for (int i = 0; i < 64; ++i) {
    ones[i] = 1;
    coarse[i] = 254;
    mixed[i] = 1 + int32_t(rng() % 254);
  }
  const int32_t* tables[] = {ones, coarse, mixed};
  uint8_t samples[64];
  // Extremes that drive single frequencies to their largest values.
  const char* kinds[] = {"black", "white", "checker", "columns", "rows", "halves"};
  for (int kind = 0; kind < 6; ++kind) {
    for (int i = 0; i < 64; ++i) {
      const int y = i / 8, x = i % 8;
      const bool on[] = {false, true, ((x ^ y) & 1) != 0, (x & 1) != 0, (y & 1) != 0, x < 4};
      samples[i] = on[kind] ? 255 : 0;
    }
    for (const int32_t* quant : tables) expect_reference(samples, quant, kinds[kind]);
  }
  for (int round = 0; round < 2000; ++round) {
    const int spread = 1 + round % 256;
    const int base = int(rng() % 256);
    for (uint8_t& s : samples) {
      const int v = base + int(rng() % spread) - spread / 2;
      s = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    expect_reference(samples, tables[round % 3], "random " + std::to_string(round));
  }
}

// The division by multiplication holds for every table value over the whole range it allows.
TEST(JpegFdct, QuantisingEqualsDivision) {
  int32_t quant[64];
  for (int32_t q = 1; q <= 255; ++q) {
    for (int32_t& v : quant) v = q;
    JpegQuantiser quantiser;
    jpeg_quantiser_init(quant, &quantiser);
    const int32_t limit = 4095 - q / 2;
    for (int32_t c = -limit; c <= limit; ++c)
      ASSERT_EQ(jpeg_quantise(c, &quantiser, int(c & 63)), divided(c, q)) << c << " / " << q;
  }
}

}  // namespace
