// The clamp table the colour operations read: 512 bytes used from their entry 256, so that
// indices -256 to 255 are valid. Indices below 0 read 0, 0..160 map onto 0..255 and larger ones
// read 255. The colour module makes it at its start and frees it at its end.
#pragma once
#include <cstdint>

constexpr int kClampTableSize = 512;
constexpr int kClampTableZero = 256;

// Entry 0 of the table (valid from -256 to 255), or null while the colour module is down.
const uint8_t* clamp_table();
// Makes the table; false without memory.
bool clamp_table_make();
void clamp_table_free();
