// Fuzzes the selection undo data decoder with hostile codes and mask sizes: it must read only
// the data it was given and write only the mask, leave the mask untouched when it refuses, and
// every mask coded by the coder must decode back to itself.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "scene/bitmask_storing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int64_t n = int64_t(data[0]) * 3 + data[1] % 3;
  const int64_t length = int64_t(size) - 2;
  auto* code = static_cast<uint8_t*>(std::malloc(size_t(length > 0 ? length : 1)));
  std::memcpy(code, data + 2, size_t(length));
  auto* mask = static_cast<uint8_t*>(std::malloc(size_t(n > 0 ? n : 1)));
  for (int64_t i = 0; i < n; ++i) mask[i] = uint8_t(i * 7);
  const std::vector<uint8_t> before(mask, mask + n);
  if (byte_run_xor(code, length, mask, n) != STATUS_OK && !std::equal(before.begin(), before.end(), mask))
    std::abort();
  // The input as a mask: coded and decoded again it is itself.
  std::vector<uint8_t> coded(size_t(length > 0 ? length : 1));
  const int64_t got = byte_run_encode(code, length, coded.data());
  std::vector<uint8_t> back(size_t(length > 0 ? length : 1), 0);
  const Status status = got < 0 ? byte_run_xor(code, length, back.data(), length)
                                : byte_run_xor(coded.data(), got, back.data(), length);
  if (status != STATUS_OK || std::memcmp(back.data(), code, size_t(length)) != 0) std::abort();
  std::free(code);
  std::free(mask);
  return 0;
}
