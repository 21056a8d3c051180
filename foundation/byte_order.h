// Big-endian reading and writing of 16- and 32-bit values: every own binary format and every
// attribute's data stores its numbers most significant byte first.
#pragma once
#include <cstdint>

inline uint16_t be16_read(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

inline uint32_t be32_read(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void be16_write(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

inline void be32_write(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Little-endian forms, for the foreign formats that store their numbers least significant first.
inline uint16_t le16_read(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t le32_read(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void le16_write(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void le32_write(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
