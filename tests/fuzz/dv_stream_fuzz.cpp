// Fuzzes the DV stream decoder: the input's first bytes choose the target rectangle, the
// grey flag and the piece sizes; the rest is the stream, handed over piece by piece.
#include <cstdint>
#include <vector>

#include "codecs/dv_stream_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t width = 1 + data[0] % 720, height = 1 + data[1] * 3;
  const int32_t x = data[2] % (721 - width), y = data[3] * 2;
  const bool grey = data[4] & 1;
  const size_t piece = 80 * (1 + data[5] % 64) + (data[4] >> 1) % 80;
  data += 6;
  size -= 6;
  std::vector<uint32_t> target(size_t(width) * height);
  DvState* state = nullptr;
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    const Status status = dv_decode_stream(data + at, n, target.data(), width, height, x, y,
                                           &state, grey);
    if (status == STATUS_NO_MEMORY || status == STATUS_DENIED) break;
  }
  dv_decode_stream(nullptr, 0, target.data(), width, height, x, y, &state, grey);
  return 0;
}
