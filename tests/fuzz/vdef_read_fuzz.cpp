// Fuzzes the capture settings reader ('VDEF') with hostile bytes: every section must stay
// inside the bytes read, the crop it gives is never inverted and never past the whole picture,
// the delay never above its limit, and the trigger texts always end inside their buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/capture_settings_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 9000) return 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(size + 1));
  std::memcpy(copy, data, size);
  if (size >= 8) std::memcpy(copy, "ZEMBVDEF", 8);
  CaptureSettingsValues v{};
  if (capture_settings_decode(copy, size, 0xFF, &v) == STATUS_OK) {
    if (v.crop[2] < v.crop[0] || v.crop[3] < v.crop[1] || v.crop[2] > 16384 || v.crop[3] > 16384) std::abort();
    if (v.delay > 120 || v.border > 63 || v.sublayer > 7) std::abort();
    if (std::memchr(v.host, 0, sizeof v.host) == nullptr || std::memchr(v.port, 0, sizeof v.port) == nullptr)
      std::abort();
  }
  std::free(copy);
  return 0;
}
