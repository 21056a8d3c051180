// The x-sheet module's settings chunk read from arbitrary bytes, handed over as the layout file
// reader does (the chunk's L + 6 bytes in a zero-filled buffer of 262), written back, and the
// rewritten chunk read again must give the same chunk once more.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "windows/xsheet/shgui_module.h"

namespace {

void read_padded(const uint8_t* chunk, size_t size, int32_t h, int32_t v) {
  uint8_t copy[262] = {};
  std::memcpy(copy, chunk, std::min(size, sizeof copy));
  shgui_settings_chunk(copy, h, v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started =
      init_mem() == STATUS_OK && registry_init() == STATUS_OK && shgui_state_start() == STATUS_OK;
  if (!started || size < 8) return 0;
  const int32_t h = 2 + data[0] % 31, v = 2 + data[1] % 31;
  data += 2, size -= 2;
  const size_t length = std::min<size_t>(data[4], size - 6);
  std::vector<uint8_t> chunk(data, data + length + 6);
  chunk[4] = uint8_t(length);
  shgui_settings_reset(&shgui_state()->settings);
  read_padded(chunk.data(), chunk.size(), h, v);
  const uint8_t* out = shgui_settings_chunk(nullptr, 8, 8);
  std::vector<uint8_t> first(out, out + out[4] + 6);
  shgui_settings_reset(&shgui_state()->settings);
  read_padded(first.data(), first.size(), 8, 8);
  out = shgui_settings_chunk(nullptr, 8, 8);
  if (out[4] + 6u != first.size() || std::memcmp(first.data(), out, first.size()) != 0) __builtin_trap();
  return 0;
}
