// Four-character tags: 32-bit values whose bytes, most significant first, are the tag's
// characters ('NAMS' is 0x4E414D53). They name classes, folders, files, chunks and attributes.
#pragma once
#include <cstdint>

using Tag = uint32_t;

constexpr Tag make_tag(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

// Writes the tag's four characters and a terminator into out (5 bytes).
inline void tag_to_text(Tag tag, char out[5]) {
  out[0] = char(tag >> 24);
  out[1] = char(tag >> 16);
  out[2] = char(tag >> 8);
  out[3] = char(tag);
  out[4] = 0;
}
