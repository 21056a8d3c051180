// Index-map positions: each code read back to absolute positions, and the reduced-grid coding
// read back to the positions it was made from.
#include "image/index_map_positions.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pixel_words.h"

namespace {

TEST(IndexMapPositions, EachCodeReadsBackToAbsolutePositions) {
  // 3 x 2 maps; the absolute positions 5, 2, 7 in row 0 and 1, 4 in row 1 (first word absent).
  const std::vector<uint32_t> absolute = {0xFF000005, 0x11000002, 0x22000007, T, 0x33000001, 0x44000004};
  const struct {
    int mode;
    std::vector<uint32_t> coded;
  } cases[] = {
      // One running sum in row order.
      {0, {0xFF000005, 0x11FFFFFD, 0x22000005, T, 0x33FFFFFA, 0x44000003}},
      // Along each row; a row that starts absent continues from the last row start (5).
      {1, {0xFF000005, 0x11FFFFFD, 0x22000005, T, 0x33FFFFFC, 0x44000003}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> map = c.coded;
    indexmap_positions_absolute(map.data(), 3, 2, c.mode);
    EXPECT_EQ(map, absolute) << "mode " << c.mode;
  }
  // Mode 2: 31-bit positions marked by bit 31; words without it are left alone.
  std::vector<uint32_t> wide = {0x80000009, 0xFFFFFFFF, 0x00FF0001, T, 0x80000003, 0x80000002};
  indexmap_positions_absolute(wide.data(), 3, 2, 2);
  EXPECT_EQ(wide, (std::vector<uint32_t>{0x80000009, 0x80000008, 0x00FF0001, T, 0x8000000C, 0x8000000E}));
}

TEST(IndexMapPositions, ReducedCodingReadsBackToTheReducedPositions) {
  // Absolute full-size positions of a 6 x 4 map already sampled down to 3 x 2.
  for (bool wide : {false, true}) {
    const uint32_t mark = wide ? 0x80000000u : 0x7F000000u;
    std::vector<uint32_t> map = {mark | 0, mark | 9, T, mark | 14, T, mark | 23};
    if (wide) {
      indexmap_reduce_rows_wide(map.data(), 6, 4, 1, 1);
    } else {
      indexmap_reduce_rows(map.data(), 6, 4, 1, 1);
    }
    indexmap_positions_absolute(map.data(), 3, 2, wide ? 2 : 1);
    // 9 = (row 1, column 3) -> (0, 1); 14 = (2, 2) -> (1, 1); 23 = (3, 5) -> (1, 2).
    EXPECT_EQ(map, (std::vector<uint32_t>{mark | 0, mark | 1, T, mark | 4, T, mark | 5}))
        << (wide ? "wide" : "narrow");
  }
}

}  // namespace
