// The stored geometry number against exact fractions (tables/fixed17_model.py), and placements
// against 3x3 matrices: mapping, composition and inversion.
#include "scene/fixed17.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "camera/similarity.h"
#include "tests/camera/tables/fixed17_cases.h"

namespace {

TEST(Fixed17, ReadsExactlyAndFormatsAsTheRationalModel) {
  for (const Fixed17TextCase& c : kFixed17TextCases) {
    EXPECT_EQ(fixed17_to_double(c.word), c.value) << c.word;
    char text[16];
    // The '#' fill makes a terminator or extra character at text[13] show up. No terminator is
    // expected, which is why the strings are built with an explicit length of 13.
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(fixed17_format(text, c.word), 13);
    EXPECT_EQ(std::string(text, 13), c.text) << c.word;
    EXPECT_EQ(text[13], '#') << "nothing past the 13 characters";
    // The text stands within half a millionth of the value.
    EXPECT_NEAR(std::stod(std::string(text, 13)), c.value, 0.5e-6) << c.word;
  }
}

TEST(Fixed17, WritesRoundHalfUpAndSaturates) {
  for (const Fixed17WriteCase& c : kFixed17WriteCases) {
    EXPECT_EQ(fixed17_from_double(c.value), c.word) << c.value;
  }
  // NaN must give 0, while the infinities land on the two ends of the int32 range.
  EXPECT_EQ(fixed17_from_double(NAN), 0);
  EXPECT_EQ(fixed17_from_double(INFINITY), INT32_MAX);
  EXPECT_EQ(fixed17_from_double(-INFINITY), INT32_MIN);
}

TEST(Fixed17, StoredBigEndian) {
  uint8_t bytes[4];
  // -0.75 * 131072 is -98304, which is 0xFFFE8000 in two's complement, stored high byte first.
  fixed17_write(bytes, -0.75);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(bytes[2], 0x80);
  EXPECT_EQ(bytes[3], 0x00);
  // One unit is 2^17: 0x00020000 is 1.0 and 0x00040000 is 2.0.
  const uint8_t one[4] = {0x00, 0x02, 0x00, 0x00};
  EXPECT_EQ(fixed17_read(one), 1.0);
  const uint8_t minus_two[4] = {0xFF, 0xFC, 0x00, 0x00};
  EXPECT_EQ(fixed17_read(minus_two), -2.0);
  const uint8_t three_quarters[4] = {0x00, 0x01, 0x80, 0x00};
  EXPECT_EQ(fixed17_read(three_quarters), 0.75);
}

// The 3x3 matrix of a placement, built from how it maps a point.
struct Matrix {
  double m[3][3];
};

// A point maps to (a*x + b*y + tx, -b*x + a*y + ty), so b enters the two rows with opposite signs.
Matrix matrix_of(const Similarity& s) {
  return {{{s.a, s.b, s.tx}, {-s.b, s.a, s.ty}, {0, 0, 1}}};
}

// The product maps a point through y first and then through x. The result starts zeroed because
// the loop accumulates into it.
Matrix multiply(const Matrix& x, const Matrix& y) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[i][j] += x.m[i][k] * y.m[k][j];
  return r;
}

// The general inverse through cofactors.
Matrix inverse(const Matrix& x) {
  const auto& m = x.m;
  // For a placement this comes to a*a + b*b, so the inverse needs a pair that is not zero.
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Taking the indices cyclically gives each cofactor its sign without a separate factor, and
      // using j for rows and i for columns transposes them as the inverse requires.
      int a0 = (j + 1) % 3, a1 = (j + 2) % 3, b0 = (i + 1) % 3, b1 = (i + 2) % 3;
      r.m[i][j] = (m[a0][b0] * m[a1][b1] - m[a0][b1] * m[a1][b0]) / det;
    }
  }
  return r;
}

void expect_matrix(const Similarity& s, const Matrix& want, const std::string& what) {
  Matrix got = matrix_of(s);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-9) << what;
}

// Values stand in the order tx, ty, b, a. No row has both b and a zero, so each one can be
// inverted; the smallest scale, 0.000001, inverts to entries of a million.
const Similarity kCases[] = {
    {0, 0, 0, 1},          {1, 0, 0, 1},          {-0.5, 2, 0, 2},
    {0.25, -1, 1, 0},      {3, 4, -0.6, 0.8},     {-1.3125, 0.75, 0.5, -0.25},
    {10, -7, -2.5, -1.5},  {0, 0, 0.000001, 0},   {0.1, 0.2, 3, 4},
};

TEST(Similarity, MapsComposesAndInvertsAsMatrices) {
  for (const Similarity& s : kCases) {
    for (const Similarity& p : kCases) {
      std::string what = std::to_string(s.tx) + "," + std::to_string(p.tx);
      // Composing s with p must act as p first, then s. The loops take every pair in both orders,
      // so swapped operands would fail.
      expect_matrix(similarity_compose(s, p), multiply(matrix_of(s), matrix_of(p)), what);
    }
    double x, y;
    similarity_map(s, 0.3, -1.7, &x, &y);
    Matrix m = matrix_of(s);
    EXPECT_NEAR(x, m.m[0][0] * 0.3 + m.m[0][1] * -1.7 + m.m[0][2], 1e-12);
    EXPECT_NEAR(y, m.m[1][0] * 0.3 + m.m[1][1] * -1.7 + m.m[1][2], 1e-12);
    Similarity inv;
    ASSERT_TRUE(similarity_inverse(s, &inv));
    Matrix want = inverse(m);
    Matrix got = matrix_of(inv);
    // The bottom row is always 0, 0, 1 and is skipped. The tolerance grows with the entry because
    // inverses here reach 1e6.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-6 * (1 + std::fabs(want.m[i][j])));
  }
}

TEST(Similarity, ZeroScaleHasNoInverseAndClampsToAFiniteOne) {
  // The sevens are a marker that shows whether a refused inverse wrote to its output.
  Similarity out{7, 7, 7, 7};
  EXPECT_FALSE(similarity_inverse({1, 2, 0, 0}, &out));
  EXPECT_EQ(out.tx, 7);  // untouched
  EXPECT_FALSE(similarity_inverse({1, 2, NAN, 1}, &out));
  Similarity clamped = similarity_clamp_scale({1, 2, 0, 0}, 0.000001);
  ASSERT_TRUE(similarity_inverse(clamped, &out));
  EXPECT_TRUE(std::isfinite(out.tx) && std::isfinite(out.ty) && std::isfinite(out.a));
  // The zero pair was raised to a scale of 0.000001 with no turn, so its inverse has a near 1e6.
  EXPECT_NEAR(out.a, 1e6, 1e-3);
  // A small pair keeps its direction.
  Similarity turned = similarity_clamp_scale({0, 0, 1e-9, 0}, 0.000001);
  // The pair is lengthened from 1e-9 to 0.000001 along b alone, leaving a exactly 0.
  EXPECT_NEAR(turned.b, 0.000001, 1e-15);
  EXPECT_EQ(turned.a, 0);
}

}  // namespace
