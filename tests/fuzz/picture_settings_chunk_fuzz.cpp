// The picture window's settings chunk read from arbitrary bytes: the chunk is handed over in a
// buffer of exactly the size its length byte gives (as the layout file reader does), written
// back, and the rewritten chunk read again must give the same chunk once more.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/picture_settings_chunk.h"
#include "foundation/handle_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = init_mem() == STATUS_OK;
  if (!started || size < 8) return 0;
  const int32_t x_ratio = 2 + data[0] % 31, y_ratio = 2 + data[1] % 31;
  data += 2, size -= 2;
  const size_t length = std::min<size_t>(data[4], size - 6);
  std::vector<uint8_t> chunk(data, data + length + 6);
  chunk[4] = uint8_t(length);
  picture_settings_reset();
  picture_settings_chunk(chunk.data(), x_ratio, y_ratio);
  const uint8_t* out = picture_settings_chunk(nullptr, 8, 8);
  std::vector<uint8_t> first(out, out + out[4] + 6);
  picture_settings_reset();
  picture_settings_chunk(first.data(), 8, 8);
  out = picture_settings_chunk(nullptr, 8, 8);
  if (std::memcmp(first.data(), out, first.size()) != 0) __builtin_trap();
  return 0;
}
