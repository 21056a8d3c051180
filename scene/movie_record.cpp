// Gamma records of movies.
#include "scene/movie_record.h"

#include <cstring>

namespace {
// Resets gamma records to default curves and compares two by curves and kind, leaving tables out.
const uint8_t kDefaultCurve[10] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0};
}  // namespace

void gamma_record_init(GammaRecord* gamma) {
  gamma->tables = nullptr;
  gamma->kind = 0;
  for (auto& curve : gamma->curves) std::memcpy(curve, kDefaultCurve, sizeof curve);
}

int gamma_settings_compare(const GammaRecord* first, const GammaRecord* second) {
  GammaRecord plain;
  if (!first) {
    gamma_record_init(&plain);
    first = &plain;
  }
  // The highest differing curve decides: if 1 and 3 differ, the result is 5; 1 means only kind
  // differs.
  for (int curve = 3; curve >= 0; --curve) {
    if (std::memcmp(first->curves[curve], second->curves[curve], 10) != 0) return curve + 2;
  }
  return first->kind != second->kind ? 1 : 0;
}
