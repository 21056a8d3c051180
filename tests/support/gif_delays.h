// The delays of a GIF file's images read from its blocks, so that a test sees how long a viewer
// shows each image without a tool of its own: one entry per image, in 1/100 s (0 for an image
// without a graphic control extension); empty when the file is not a whole GIF.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<int> gif_delays(const std::vector<uint8_t>& f) {
  std::vector<int> delays;
  if (f.size() < 13 || f[0] != 'G' || f[1] != 'I' || f[2] != 'F') return {};
  size_t at = 13;
  if (f[10] & 0x80) at += size_t(3) << ((f[10] & 7) + 1);
  // Skips a chain of sub-blocks; false when the file ends inside it.
  auto skip_blocks = [&f, &at] {
    while (at < f.size() && f[at] != 0) at += size_t(f[at]) + 1;
    if (at >= f.size()) return false;
    ++at;
    return true;
  };
  int pending = 0;
  while (at < f.size()) {
    const uint8_t kind = f[at++];
    if (kind == 0x3B) return delays;
    if (kind == 0x21) {
      if (at >= f.size()) return {};
      const uint8_t label = f[at++];
      if (label == 0xF9 && at + 5 < f.size() && f[at] == 4) pending = f[at + 2] | f[at + 3] << 8;
      if (!skip_blocks()) return {};
    } else if (kind == 0x2C) {
      if (at + 9 >= f.size()) return {};
      const uint8_t packed = f[at + 8];
      at += 9;
      if (packed & 0x80) at += size_t(3) << ((packed & 7) + 1);
      ++at;  // the LZW minimum code size
      if (!skip_blocks()) return {};
      delays.push_back(pending);
      pending = 0;
    } else {
      return {};
    }
  }
  return {};
}
