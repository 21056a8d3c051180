// The renderer's 16-bit pixel, its linear-light (squared) forms and the way back through the
// shared square-root table. Buffers are w x h pixels row after row with no padding.
#pragma once
#include <cstdint>

#include "raster/square_root_table.h"

// Memory order alpha, red, green, blue; straight alpha, 0 transparent, 65535 opaque.
struct Pixel16 {
  uint16_t a, r, g, b;
};

// Linear light of a stored word, rounded: 0 gives 1, 65535 gives 65535.
inline uint64_t square_rounded(uint64_t v) { return (v * v + 131070) >> 16; }
// Linear light of a stored word, floored: 0 gives 0, 65535 gives 65534.
inline uint64_t square_floor(uint64_t v) { return (v * v) >> 16; }
// The stored word of linear value l (0..65535): ceil(sqrt(65535 l)), from the two table planes.
inline uint16_t root16(const uint8_t* table, uint64_t l) {
  return static_cast<uint16_t>((table[l] << 8) | table[65536 + l]);
}

// The slice [t n / T, (t + 1) n / T) of n items that thread t of T takes.
struct Slice {
  int64_t first, count;
};
Slice slice_of(int64_t n, int64_t t, int64_t threads);
