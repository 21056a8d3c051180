// Fuzzes the stored sample decoders with hostile block data: whatever the bytes, a decode of
// count samples reads only up to the end of the record and writes at most count values; what
// it accepts is resampled in place within its array.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint32_t bits = 1 + data[0] % 16;
  const uint32_t coding = data[1] % 3;
  const uint32_t count = 1 + (uint32_t(data[2]) << 8 | data[3]) % 3000;
  const uint32_t n_out = 1 + data[4] * 23u;
  // Exact-size copies, so that the sanitizer sees any step outside them.
  std::vector<uint8_t> record(data + 5, data + size);
  std::vector<int64_t> values(std::max(count, n_out));
  const uint8_t* begin = record.data();
  const uint8_t* end = begin + record.size();
  const uint8_t* p = sound_samples_decode(begin, end, values.data(), bits, coding, count);
  if (p && (p < begin || p > end)) std::abort();
  if (p) p = sound_samples_decode(p, end, nullptr, bits, coding, count);
  if (p && (p < begin || p > end)) std::abort();
  sound_resample(values.data(), count, n_out, data[4] & 1);
  return 0;
}
