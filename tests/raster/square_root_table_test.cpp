// The square-root table of the light-correct operations.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/square_root_table.h"

TEST(SquareRootTable, Values) {
  const uint8_t* t = sqrt_table();
  for (int v = 0; v < 256; ++v) EXPECT_EQ(t[v * v], v) << v;
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 1);      // ceil(sqrt(65535)) = 256
  EXPECT_EQ(t[2], 1);      // 363
  EXPECT_EQ(t[32766], 181);
  EXPECT_EQ(t[65535], 255);
  // Samples the range in steps of 97. An entry is the rounded-up root of 65535 * k without its low
  // eight bits: k = 32766 gives 46340, and 46340 >> 8 is 181.
  for (int k = 1; k < 65536; k += 97) {
    double exact = std::ceil(std::sqrt(65535.0 * k) - 1e-9);
    EXPECT_EQ(t[k], int(exact) >> 8) << k;
  }
  EXPECT_EQ(sqrt_table(), t) << "built once";
}
