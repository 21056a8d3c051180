// Fuzzes the camera-stand script compiler with hostile text: the program it builds stays within
// its 1,000 bytes (the rest of the buffer is never touched), ends with a 0, and an error always
// names its text, its status and a line within the script's lines.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "windows/level/stand_scripts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kGuard = 64;
  uint8_t program[kStandProgramMax + kGuard];
  std::memset(program, 0xA5, sizeof program);
  uint32_t length = 0;
  StandScriptError error{};
  const Status status = stand_script_compile_text(reinterpret_cast<const char*>(data), size, program,
                                                  &length, &error);
  for (uint32_t i = kStandProgramMax; i < sizeof program; ++i) {
    if (program[i] != 0xA5) std::abort();
  }
  if (length >= kStandProgramMax || program[length] != 0) std::abort();
  int32_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  if (status == STATUS_OK) {
    if (error.text) std::abort();
    // Every code of the program is one the runner knows how to step over.
    for (uint32_t i = 0; i < length;) {
      const uint8_t code = program[i++];
      if (code == 0 || (code >= 24 && code <= 26)) std::abort();
      if (code == kStandAffix) i += 1 + (program[i] & 0x7F);
      else if (code == kStandInfo) i += 1 + program[i];
      else if (code == kStandSet || code == kStandAdd) i += 5;
      if (i > length) std::abort();
    }
    return 0;
  }
  if (!error.text || error.status != status || error.line < 1 || error.line > lines) std::abort();
  return 0;
}
