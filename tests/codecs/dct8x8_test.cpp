// The integer DCT against the floating-point definition and its fixed rounding cases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codecs/dct8x8.h"

namespace {

// Weights frequency 0 by 1/sqrt(2). With the factor 1/4 this makes the pair orthonormal, so
// float_inverse undoes float_forward. A flat block of level L then gives 1/4 * 1/2 * 64 L = 8 L at
// index 0.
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

// The weights depend on the summed indices here, so they stay inside the sum. Both float versions
// need out to be a different array from in, which is read again for each result.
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
    // The float version must run first: dct8x8_forward overwrites block with its coefficients.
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
      // Division binds tighter than the shift, so the shift is half of row plus column: index 0
      // gets 2048 and index 63 gets 2048 >> 7 = 16.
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
  // A lone DC value spreads to dc / 8 in every sample, and exact halves go down: 4 gives 0.5 and
  // so 0, 12 gives 1.5 and so 1, -4 gives -0.5 and so -1.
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
  // The row is 1024 / (4 sqrt 2) = 181.02 times the cosine, the same in each row because the
  // vertical frequency is 0. In the fixed-point steps the second sample is exactly 150.5, and
  // halves go down, so it is 150 while its mirror is -151.
  const int32_t row[8] = {178, 150, 101, 35, -35, -101, -151, -178};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(block[8 * r + c], row[c]) << r << "," << c;
}

// The inverse transform's fixed-point steps in 64-bit integers, one line at a time: the bits
// every faster path (eight lines in 32-bit lanes) must give.
void reference_inverse_line(int64_t* s, int stride, int64_t round, int shift) {
  const int64_t s0 = s[0], s1 = s[stride], s2 = s[2 * stride], s3 = s[3 * stride];
  const int64_t s4 = s[4 * stride], s5 = s[5 * stride], s6 = s[6 * stride], s7 = s[7 * stride];
  const int64_t z1 = (s2 + s6) * 2217, t2 = z1 - s6 * 7568, t3 = z1 + s2 * 3135;
  const int64_t t0 = (s0 + s4) * 4096, t1 = (s0 - s4) * 4096;
  const int64_t e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;
  const int64_t y1 = s7 + s1, y2 = s5 + s3, y3 = s7 + s3, y4 = s5 + s1;
  const int64_t z5 = (y3 + y4) * 4816;
  const int64_t o0 = s7 * 1223 - y1 * 3686 - y3 * 8035 + z5;
  const int64_t o1 = s5 * 8410 - y2 * 10498 - y4 * 1598 + z5;
  const int64_t o2 = s3 * 12586 - y2 * 10498 - y3 * 8035 + z5;
  const int64_t o3 = s1 * 6149 - y1 * 3686 - y4 * 1598 + z5;
  const int64_t out[8] = {e0 + o3, e1 + o2, e2 + o1, e3 + o0, e3 - o0, e2 - o1, e1 - o2, e0 - o3};
  // The shift floors, and round is one less than half the divisor, so ties go down: (256 + 255) >>
  // 9 = 0 but (257 + 255) >> 9 = 1.
  for (int i = 0; i < 8; ++i) s[i * stride] = int32_t((out[i] + round) >> shift);
}

void reference_inverse(const int32_t* in, int32_t* out) {
  int64_t v[64];
  for (int i = 0; i < 64; ++i) v[i] = in[i];
  // Columns go first and keep three fraction bits (12 - 9); rows then drop 18 = 12 + 3 + 3, the
  // last three for the division by 8. DC 16 becomes 128 after the columns and 2 after the rows.
  // The first pass rounds, so swapping the passes could change the bits.
  for (int c = 0; c < 8; ++c) reference_inverse_line(v + c, 8, 255, 9);
  for (int r = 0; r < 8; ++r) reference_inverse_line(v + 8 * r, 1, 131071, 18);
  for (int i = 0; i < 64; ++i) out[i] = int32_t(v[i]);
}

// The forward transform's fixed-point steps in 64-bit integers, one line at a time.
void reference_forward_line(int64_t* d, int stride, bool last) {
  const int64_t d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
  const int64_t d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
  const int64_t t0 = d0 + d7, t7 = d0 - d7, t1 = d1 + d6, t6 = d1 - d6;
  const int64_t t2 = d2 + d5, t5 = d2 - d5, t3 = d3 + d4, t4 = d3 - d4;
  const int64_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  const int64_t round = last ? 131071 : 255;
  const int shift = last ? 18 : 9;
  // These two outputs need no multiplication by a cosine, so they are only scaled: times 8 for
  // three fraction bits in the first pass, then >> 6 to drop them and divide by 8. Level 1 gives 8
  // * 8 = 64 per row, then (512 + 31) >> 6 = 8.
  d[0] = last ? (t10 + t11 + 31) >> 6 : (t10 + t11) * 8;
  d[4 * stride] = last ? (t10 - t11 + 31) >> 6 : (t10 - t11) * 8;
  // round enters the shared product once, so both outputs built from z1 carry it; z5 does the same
  // for the odd outputs.
  const int64_t z1 = (t12 + t13) * 2217 + round;
  d[2 * stride] = (z1 + t13 * 3135) >> shift;
  d[6 * stride] = (z1 - t12 * 7568) >> shift;
  const int64_t o1 = t4 + t7, o2 = t5 + t6, o3 = t4 + t6, o4 = t5 + t7;
  const int64_t z5 = (o3 + o4) * 4816 + round;
  d[7 * stride] = (t4 * 1223 - o1 * 3686 - o3 * 8035 + z5) >> shift;
  d[5 * stride] = (t5 * 8410 - o2 * 10498 - o4 * 1598 + z5) >> shift;
  d[3 * stride] = (t6 * 12586 - o2 * 10498 - o3 * 8035 + z5) >> shift;
  d[1 * stride] = (t7 * 6149 - o1 * 3686 - o4 * 1598 + z5) >> shift;
}

TEST(Dct8x8, ForwardGivesTheBitsOfTheSixtyFourBitSteps) {
  std::mt19937 random(5);
  // Samples (the eight-line path), the extremes, and values past them (the line-by-line path).
  for (int32_t low : {-128, -300, -5000}) {
    for (int round = 0; round < 400; ++round) {
      int32_t block[64];
      int64_t expected[64];
      const int32_t span = -2 * low;
      for (int i = 0; i < 64; ++i) {
        // Rounds 0 and 1 are flat at the lowest and the highest value, 2 and 3 are checkerboards
        // of opposite phase (row plus column picks the cell). Later rounds are random from low to
        // -low - 1, such as -128 to 127.
        block[i] = round < 4 ? (round == 0 ? low : round == 1 ? -low - 1 : ((i + i / 8 + round) & 1) ? low : -low - 1)
                             : low + int32_t(random() % uint32_t(span));
        expected[i] = block[i];
      }
      for (int r = 0; r < 8; ++r) reference_forward_line(expected + 8 * r, 1, false);
      for (int c = 0; c < 8; ++c) reference_forward_line(expected + c, 8, true);
      dct8x8_forward(block);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], int32_t(expected[i])) << "low " << low << ", " << i;
    }
  }
}

TEST(Dct8x8, InverseGivesTheBitsOfTheSixtyFourBitStepsAtEverySize) {
  std::mt19937 random(11);
  // Magnitudes up to the limit of the eight-line path, across it and far beyond it.
  for (int32_t limit : {64, 2048, 16320, 65535, 65536, 70000, 1 << 22}) {
    for (int round = 0; round < 300; ++round) {
      int32_t block[64], expected[64];
      const int filled = 1 + int(random() % 64);
      for (int i = 0; i < 64; ++i)
        block[i] = i < filled ? int32_t(random() % (2 * uint32_t(limit) + 1)) - limit : 0;
      // Forces the exact limit into every third block; it can land past the filled part. Bit 3 of
      // round picks the sign: round 0 gives -limit, round 9 gives +limit.
      if (round % 3 == 0) block[random() % 64] = (round & 8) ? limit : -limit;
      reference_inverse(block, expected);
      dct8x8_inverse(block);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], expected[i]) << "limit " << limit << ", " << i;
    }
  }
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
