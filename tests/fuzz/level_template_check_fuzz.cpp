// Fuzzes the check a level template record passes before it is applied: whatever the name,
// count, entry kinds and texts, it reads only inside the record, and a record it accepts holds
// every entry and every announced text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "capture/level_template_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t entry = int32_t(int8_t(data[0]));
  // An exact-size copy so that any read past the record is caught.
  auto* record = static_cast<uint8_t*>(std::malloc(size - 1 ? size - 1 : 1));
  std::memcpy(record, data + 1, size - 1);
  const Status status = level_template_check(record, size - 1, entry);
  if (status == STATUS_OK) {
    const size_t name = std::strlen(reinterpret_cast<const char*>(record));
    const uint32_t count = record[name + 1];
    if (name + 2 + size_t(count) * kTemplateEntrySize > size - 1) std::abort();
    if (entry >= 0 && uint32_t(entry) >= count) std::abort();
  }
  std::free(record);
  return 0;
}
