// The stored geometry number: a signed 32-bit value in units of 1/131072 (15.17 fixed point),
// big-endian in the document. Geometry becomes doubles only when it is evaluated; these are the
// conversions at that boundary and the fixed-width text form of a value.
#pragma once
#include <cstdint>

constexpr double kFixed17One = 131072.0;

inline double fixed17_to_double(int32_t value) { return double(value) / kFixed17One; }

// Rounds half up (floor(v * 131072 + 0.5)); values beyond the 32-bit range saturate and a NaN
// gives 0, so no out-of-range float ever becomes an integer.
int32_t fixed17_from_double(double value);

double fixed17_read(const uint8_t* p);
void fixed17_write(uint8_t* p, double value);

// Writes exactly 13 characters (no terminator): 5 - d blanks for d digits of the integer part,
// '-' or a blank, the integer part, '.', six decimals rounded up from the 17 fraction bits.
// Answers 13.
int fixed17_format(char* destination, int32_t value);
