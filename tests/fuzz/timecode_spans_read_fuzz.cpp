// Fuzzes the timecode list reader of the sound fragmenting: at any frame rate and sample rate
// (up to 100,000 samples a second) every span lies inside the range and is not empty, and every
// name is one path component: no '/', no "." or "..", no control character.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_order.h"
#include "windows/camera/sound/sound_fragments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const uint32_t frame_rate = be32_read(data) % (1000 * 256) + 1;
  const uint32_t sample_rate = be32_read(data + 4) % 100000 + 1;
  const uint32_t range_end = be32_read(data + 8);
  const auto spans = timecode_list_spans(reinterpret_cast<const char*>(data + 12), size - 12,
                                         frame_rate, sample_rate, range_end);
  for (const FragmentSpan& span : spans) {
    if (span.from >= span.to || span.to > range_end) std::abort();
    if (span.name.empty() || span.name == "." || span.name == "..") std::abort();
    for (char c : span.name)
      if (c == '/' || uint8_t(c) < 0x20) std::abort();
  }
  return 0;
}
