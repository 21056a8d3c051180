// Exposure of DV frames in x-sheets of other rates.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/dv_exposure.h"

namespace {

TEST(DvExposure, StreamRatesAgainstXsheetRates) {
  struct Case {
    bool is625;
    uint32_t xsheet_rate;  // x256
    int frames;            // one second of stream
    std::vector<uint32_t> first_cells;
    uint32_t total;
  };
  const Case cases[] = {
      {true, 25 * 256, 25, {1, 1, 1, 1}, 25},     // 25 into 25: every picture once
      {true, 24 * 256, 25, {0, 1, 1, 1}, 24},     // 25 into 24: the first picture not exposed
      {true, 30 * 256, 25, {1, 1, 1, 1, 2}, 30},  // 25 into 30: every fifth picture twice
      {true, 12 * 256, 25, {0, 0, 1, 0, 1}, 12},  // 25 into 12: about every other picture
      {false, 30 * 256, 30, {1, 1, 1, 1}, 30},    // 30 into 30: every picture once
      {false, 24 * 256, 30, {0, 1, 1, 1, 1}, 24}, // 30 into 24: one in five not exposed
      {false, 25 * 256, 30, {0, 1, 1, 1, 1, 1}, 25},
      {false, 60 * 256, 30, {2, 2, 2}, 60},       // 30 into 60: every picture twice
  };
  for (const Case& c : cases) {
    uint32_t remainder = 0, total = 0;
    for (int f = 0; f < c.frames; ++f) {
      const uint32_t cells = dv_exposure_cells(&remainder, c.xsheet_rate, c.is625);
      if (size_t(f) < c.first_cells.size())
        EXPECT_EQ(cells, c.first_cells[f]) << c.xsheet_rate << " frame " << f;
      total += cells;
    }
    EXPECT_EQ(total, c.total) << c.xsheet_rate;
    EXPECT_EQ(remainder, 0u) << c.xsheet_rate;  // whole seconds leave no fraction
  }
}

}  // namespace
