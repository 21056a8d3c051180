// Builds the reciprocal table once.
#include "raster/reciprocal_table.h"

#include <cmath>

namespace {

struct ReciprocalTable {
  float entry[kReciprocalCount];
  ReciprocalTable() {
    entry[0] = 0.0f;
    for (int k = 1; k < kReciprocalCount; ++k) {
      float f = 1.0f / static_cast<float>(k);
      // The float for 1/25 rounds to about 0.039999999, below the true value, so it moves up one
      // step; a low entry could truncate exact multiples wrongly.
      if (static_cast<double>(f) < 1.0 / k) f = std::nextafter(f, 2.0f);
      entry[k] = f;
    }
  }
};

}  // namespace

const float* reciprocal_table() {
  static const ReciprocalTable table;
  return table.entry;
}
