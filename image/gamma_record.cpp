// The default colour-correction record.
#include "image/gamma_record.h"

#include <cstring>

void gamma_record_init(GammaRecord* gamma) {
  gamma->block = nullptr;
  gamma->flags = 0;
  static const uint8_t kCurve[10] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0};
  for (auto& curve : gamma->curves) std::memcpy(curve, kCurve, sizeof curve);
}
