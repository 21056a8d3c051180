// The "Ease other effects" product over an entry's layers: which cells count, the ramp over the
// run (also on twos), and the product of several cells.
#include <gtest/gtest.h>

#include <vector>

#include "camera/column_layer.h"
#include "renderer/ease_level.h"

namespace {

// Checks ease_level_product on hand-built layer lists, with expected values worked out in the same
// 16-bit fixed point. A cell packs its kind in the top byte, the on-twos switch in bit 23, the
// column in the bits below that, and the end and start levels in the two low bytes. product_of
// turns such cells into linked layers, and both tests read their answers through it.
struct Cell {
  uint32_t code, offset, length;
};

uint32_t product_of(const std::vector<Cell>& cells, const uint32_t set[4], ColumnEntry* level = nullptr) {
  // Sized once, because the next pointers set below point into this vector and would dangle if it
  // grew.
  std::vector<ColumnLayer> layers(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    layers[i].cell_code = cells[i].code;
    layers[i].run_offset = cells[i].offset;
    layers[i].run_length = cells[i].length;
    layers[i].level = level;
    layers[i].next = i + 1 < cells.size() ? &layers[i + 1] : nullptr;
  }
  return ease_level_product(set, layers.empty() ? nullptr : layers.data());
}

TEST(EaseLevel, TableOfCells) {
  const uint32_t column3[4] = {1u << 3, 0, 0, 0};
  // A set holds 32 columns per word, so column 100 (0x64 in the cell) is bit 4 of word 3.
  const uint32_t column100[4] = {0, 0, 0, 1u << (100 - 96)};
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    const uint32_t* set;
    uint32_t want;
  };
  const std::vector<Case> cases = {
      {"empty list", {}, column3, 65535},
      {"other kind", {{0x52038080u, 0, 0}}, column3, 65535},
      {"column outside the set", {{0x53048080u, 0, 0}}, column3, 65535},
      {"full level leaves the product", {{0x5303FFFFu, 0, 4}}, column3, 65535},
      {"half level", {{0x53038080u, 0, 0}}, column3, (65535ull * 0x8080) >> 16},
      {"column 100", {{0x53648080u, 0, 0}}, column100, (65535ull * 0x8080) >> 16},
      {"two cells multiply", {{0x53038080u, 0, 0}, {0x53034040u, 0, 0}}, column3,
       (((65535ull * 0x8080) >> 16) * 0x4040) >> 16},
      // From 0 toward 255 over 10 frames, at frame 5: 65535 x 5 / 10.
      {"ramp up", {{0x5303FF00u, 5, 10}}, column3, (65535ull * 32767) >> 16},
      // From 255 down to 0 at frame 3 of 4.
      {"ramp down", {{0x530300FFu, 3, 4}}, column3, (65535ull * (65535 - 49151)) >> 16},
      // On twos frame 5 counts as frame 4.
      {"ramp on twos", {{0x5383FF00u, 5, 10}}, column3, (65535ull * 26214) >> 16},
      {"long run does not wrap", {{0x5303FF00u, 100000, 200000}}, column3, (65535ull * 32767) >> 16},
  };
  for (const Case& c : cases) EXPECT_EQ(product_of(c.cells, c.set), c.want) << c.name;
}

TEST(EaseLevel, CellWithoutColumnActsOnItsOwnLevelsColumn) {
  ColumnEntry level{};
  level.settings[kLevelOwnGroupByte] = 3;
  const uint32_t column3[4] = {1u << 3, 0, 0, 0};
  const uint32_t column4[4] = {1u << 4, 0, 0, 0};
  // The column byte is 0, so column 3 is taken from the level's settings. column3 holds it, giving
  // 65535 x 32896 >> 16 = 32895, while column4 does not and the product stays full.
  EXPECT_EQ(product_of({{0x53008080u, 0, 0}}, column3, &level), (65535ull * 0x8080) >> 16);
  EXPECT_EQ(product_of({{0x53008080u, 0, 0}}, column4, &level), 65535u);
}

}  // namespace
