// The default colour-correction record.
#include "image/gamma_record.h"

#include <cstring>

// Fills a record with the default curves and finds which settings of two records differ, checking
// the curve sets from the last down and then the flags.
void gamma_record_init(GammaRecord* gamma) {
  gamma->block = nullptr;
  gamma->flags = 0;
  static const uint8_t kCurve[10] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0};
  for (auto& curve : gamma->curves) std::memcpy(curve, kCurve, sizeof curve);
}

int32_t gamma_settings_compare(const GammaRecord* record, const GammaRecord* other) {
  GammaRecord defaults;
  if (!record) {
    gamma_record_init(&defaults);
    record = &defaults;
  }
  for (int k = 3; k >= 0; --k) {
    if (std::memcmp(record->curves[k], other->curves[k], 10) != 0) return k + 2;
  }
  // Masking the difference lets flags 0x41 and 0x01 compare equal.
  return (record->flags ^ other->flags) & ~kGammaBuilt ? 1 : 0;
}
