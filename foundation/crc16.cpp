// Table-driven CRC-16/XMODEM; the table is built at compile time.
#include "foundation/crc16.h"

#include <array>

namespace {
constexpr std::array<uint16_t, 256> build_table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    // crc may grow past 16 bits; only bit 15 is tested and the cast drops the rest. Index 1
    // reaches 0x8000 after seven shifts and 0x1021 after the eighth.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    table[i] = uint16_t(crc);
  }
  return table;
}
constexpr std::array<uint16_t, 256> kTable = build_table();
static_assert(kTable[1] == 0x1021 && kTable[255] == 0x1EF0);
}  // namespace

uint16_t crc16_buffer(const void* bytes, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint16_t crc = 0;
  // Starting from 0, an empty buffer gives 0 and the single byte 0x01 gives kTable[1].
  for (size_t i = 0; i < length; ++i) crc = uint16_t((crc << 8) ^ kTable[(crc >> 8) ^ p[i]]);
  return crc;
}

const uint16_t* crc16_table() { return kTable.data(); }
