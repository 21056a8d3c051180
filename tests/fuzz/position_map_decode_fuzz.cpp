// Fuzzes the position-map decoder with hostile words, sizes and forms: it must read only the
// words it was given (a map whose rows run past them is refused), and every map it accepts names
// only pixels of itself and codes back to the same words.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/deformation_store.h"
#include "scene/morph_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t width = data[0] % 40, height = data[1] % 40, form = data[2] % 4;
  const int64_t count = int64_t(size - 3) / 4;
  // Exactly count words, so that a read past them is caught.
  auto* words = static_cast<uint32_t*>(std::malloc(size_t(count > 0 ? count : 1) * 4));
  std::memcpy(words, data + 3, size_t(count) * 4);
  std::vector<uint32_t> out(size_t(width) * size_t(height) + 1);
  const Status status = position_map_decode(words, count, width, height, form, out.data());
  if (status == STATUS_OK) {
    if (int64_t(width) * height > count) std::abort();
    const int kind = form == 2 ? 2 : 1;
    if (morph_map_check(out.data(), width, height, kind) != STATUS_OK) std::abort();
    if (form != 0) {
      std::vector<uint32_t> again(out.begin(), out.end() - 1);
      if (morph_map_code(again.data(), width, height, kind) != STATUS_OK) std::abort();
      for (int64_t i = 0; i < int64_t(width) * height; ++i) {
        const bool present = morph_entry_present(words[i], kind);
        if (present && again[size_t(i)] != words[i]) std::abort();
      }
    }
  }
  std::free(words);
  return 0;
}
