// Lookup in the chain of configuration lines.
#include "files/config_lines.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/config_text.h"
#include "files/file_module.h"
#include "foundation/handle_memory.h"

// Walks a chain of blocks, each holding the next block's handle and then its line, and returns the
// value of the first match, which config_line_number parses.
const char* config_line_text(const char* key, const char* fallback) {
  FileModuleState* state = file_state();
  if (!state || !key) return fallback;
  size_t length = std::strlen(key);
  for (MemHandle handle = state->config_lines; handle;) {
    const char* block = static_cast<const char*>(mem4_translate(handle));
    if (!block) break;
    const char* line = block + sizeof(MemHandle);
    if (std::strncmp(line, key, length) == 0) return config_value_after(line + length);
    std::memcpy(&handle, block, sizeof handle);
  }
  return fallback;
}

int32_t config_line_number(const char* key, int32_t fallback) {
  const char* text = config_line_text(key, nullptr);
  if (!text) return fallback;
  char* end = nullptr;
  // strtoll leaves errno alone on success, so an earlier ERANGE would reject a good number.
  errno = 0;
  long long value = std::strtoll(text, &end, 0);
  // Text after the digits is accepted: "12 px" gives 12.
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return fallback;
  return int32_t(value);
}
