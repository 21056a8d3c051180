// The integer DCT against the floating-point definition and its fixed rounding cases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codecs/dct8x8.h"

namespace {

double basis(int u) { return u == 0 ? 1.0 / std::sqrt(2.0) : 1.0; }

// F(v,u) = 1/4 C(u) C(v) sum f(y,x) cos((2x+1)u pi/16) cos((2y+1)v pi/16)
void float_forward(const int32_t* in, double* out) {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          sum += in[8 * y + x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                 std::cos((2 * y + 1) * v * M_PI / 16);
      out[8 * v + u] = 0.25 * basis(u) * basis(v) * sum;
    }
}

void float_inverse(const int32_t* in, double* out) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
          sum += basis(u) * basis(v) * in[8 * v + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                 std::cos((2 * y + 1) * v * M_PI / 16);
      out[8 * y + x] = 0.25 * sum;
    }
}

TEST(Dct8x8, ForwardFollowsTheDefinitionWithinOneUnit) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    int32_t block[64];
    for (int32_t& v : block) v = int32_t(random() % 256) - 128;
    double expected[64];
    float_forward(block, expected);
    dct8x8_forward(block);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], expected[i], 1.0) << i;
  }
}

TEST(Dct8x8, InverseFollowsTheDefinitionWithinOneUnit) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    int32_t block[64] = {};
    // Coefficients of the size quantised photographs give: large at low frequencies.
    for (int i = 0; i < 64; ++i) {
      int range = 2048 >> (i / 8 + i % 8) / 2;
      block[i] = int32_t(random() % (2 * range + 1)) - range;
    }
    double expected[64];
    float_inverse(block, expected);
    dct8x8_inverse(block);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], expected[i], 1.0) << i;
  }
}

TEST(Dct8x8, FlatBlocksAndTheirRounding) {
  struct Case {
    int32_t dc;
    int32_t sample;
  } cases[] = {{4, 0}, {12, 1}, {16, 2}, {-4, -1}};
  for (const Case& c : cases) {
    int32_t block[64] = {c.dc};
    dct8x8_inverse(block);
    for (int32_t v : block) ASSERT_EQ(v, c.sample) << "dc " << c.dc;
  }
  for (int32_t level : {1, -128}) {
    int32_t block[64];
    for (int32_t& v : block) v = level;
    dct8x8_forward(block);
    EXPECT_EQ(block[0], 8 * level);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
  }
}

TEST(Dct8x8, SingleHorizontalFrequency) {
  int32_t block[64] = {0, 1024};
  dct8x8_inverse(block);
  const int32_t row[8] = {178, 150, 101, 35, -35, -101, -151, -178};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(block[8 * r + c], row[c]) << r << "," << c;
}

TEST(Dct8x8, RoundTripAndLargeCoefficients) {
  std::mt19937 random(3);
  for (int round = 0; round < 100; ++round) {
    int32_t samples[64], block[64];
    for (int i = 0; i < 64; ++i) samples[i] = block[i] = int32_t(random() % 256) - 128;
    dct8x8_forward(block);
    dct8x8_inverse(block);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], samples[i], 1) << i;
  }
  int32_t big[64];
  for (int i = 0; i < 64; ++i) big[i] = (i & 1) ? (1 << 20) : -(1 << 20);
  double expected[64];
  float_inverse(big, expected);
  dct8x8_inverse(big);
  // The 12-bit constants leave a relative error of a few tenths of a percent at this size; a
  // 32-bit overflow would be off by far more.
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(big[i], expected[i], 2000.0) << i;
}

}  // namespace
