// Rows of levels in a layer list laid out from compositor entries.
#include <gtest/gtest.h>

#include "player/layer_row_of_column.h"
#include "tests/compositor/compositor_fixture.h"

namespace {

class LayerRows : public CompositorTest {};

TEST_F(LayerRows, EntriesThenTheirLevels) {
  entry(0);
  entry(10);
  // Entry row 0, levels 1-8; the second entry's row 9, its levels 10-17.
  EXPECT_EQ(layer_row_of_column(list(), level(0), false), 1);
  EXPECT_EQ(layer_row_of_column(list(), level(3), false), 4);
  EXPECT_EQ(layer_row_of_column(list()->next, level(2), false), 3);
  // Hidden levels take no row when only shown ones are listed; a hidden one answers the row
  // before it.
  level(1)->groups[0] &= ~1u;
  EXPECT_EQ(layer_row_of_column(list(), level(3), true), 3);
  EXPECT_EQ(layer_row_of_column(list(), level(1), true), 1);
  EXPECT_EQ(layer_row_of_column(list(), level(3), false), 4);
  // Absent level or list.
  ColumnEntry stranger{};
  EXPECT_EQ(layer_row_of_column(list(), &stranger, false), 0);
  EXPECT_EQ(layer_row_of_column(nullptr, level(0), false), 0);
}

}  // namespace
