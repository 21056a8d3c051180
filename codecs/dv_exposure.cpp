// Frame-rate conversion for DV import by a running remainder in 256ths of a frame.
#include "codecs/dv_exposure.h"

uint32_t dv_exposure_cells(uint32_t* remainder, uint32_t xsheet_rate, bool is625) {
  // The stream's rate x 256: 25 or 30 frames a second.
  const uint32_t stream_rate = is625 ? 6400 : 7680;
  const uint64_t sum = uint64_t(*remainder) + xsheet_rate;
  *remainder = uint32_t(sum % stream_rate);
  return uint32_t(sum / stream_rate);
}
