// CRC-16/XMODEM (polynomial 0x1021, most significant bit first, initial value 0, no reflection,
// no final XOR): the checksum that protects records of the program's own files.
#pragma once
#include <cstddef>
#include <cstdint>

uint16_t crc16_buffer(const void* bytes, size_t length);

// The 256-entry table: entry i is the CRC of the single byte i.
const uint16_t* crc16_table();
