// Builds the square table of byte products once.
#include "raster/square_table.h"

namespace {

struct SquareTable {
  uint8_t entries[1021];
  SquareTable() {
    for (int32_t k = -510; k <= 510; ++k) entries[k + 510] = uint8_t((k * k + 510) / 1020);
  }
};

}  // namespace

const uint8_t* square_table() {
  static const SquareTable table;
  return table.entries + 510;
}
