// Builds the square-root table once, by summing odd numbers (the root only grows with k).
// The high bytes of all entries come first, their low bytes after them.
#include "raster/square_root_table.h"

namespace {

struct SquareRootTable {
  uint8_t planes[2 * 65536];
  SquareRootTable() {
    // s is the smallest value with s * s >= 65535 * k; sq tracks s * s.
    uint64_t s = 0, sq = 0;
    planes[0] = 0;
    planes[65536] = 0;
    for (uint64_t k = 1; k < 65536; ++k) {
      uint64_t target = 65535 * k;
      while (sq < target) {
        sq += 2 * s + 1;
        ++s;
      }
      planes[k] = static_cast<uint8_t>(s >> 8);
      planes[65536 + k] = static_cast<uint8_t>(s);
    }
  }
};

}  // namespace

const uint8_t* sqrt_table() {
  static const SquareRootTable table;
  return table.planes;
}
