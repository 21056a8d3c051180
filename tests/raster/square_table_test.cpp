// The square table of byte products.
#include "raster/square_table.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SquareTable, RoundedSquaresOver1020) {
  const uint8_t* t = square_table();
  // Negative indexes down to -510 must work, so the pointer lies inside the table. 383 squared is
  // 146689, and 146689 / 1020 = 143.8 rounds to 144.
  for (int k = -510; k <= 510; ++k) EXPECT_EQ(t[k], std::lround(double(k) * k / 1020.0)) << k;
  EXPECT_EQ(t[127], 16);
  EXPECT_EQ(t[255], 64);
  EXPECT_EQ(t[383], 144);
  EXPECT_EQ(t[510], 255);
}

TEST(SquareTable, ProductsOfBytesWithinOneOfTheExactValue) {
  const uint8_t* t = square_table();
  // Both sides are scaled by 255, so a difference of 255 is one byte step.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) ASSERT_LE(std::abs(square_product(t, a, b) * 255 - a * b), 255) << a << " " << b;
  EXPECT_EQ(square_product(t, 255, 200), 200);
  EXPECT_EQ(square_product(t, 0, 200), 0);
}
