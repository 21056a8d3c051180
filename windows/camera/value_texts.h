// The texts of the mover panel's four value inputs, written from 15.17 fixed-point values: a
// number with up to six decimals (trailing zeros dropped), a percentage, or an angle in degrees
// with three decimals followed by the degree escape.
#pragma once
#include <cstdint>

constexpr uint32_t kValueTextBytes = 20;

enum ValueTextType : int32_t {
  kValueStored = 0,     // v signed 15.17 (the stored value read big-endian)
  kValuePlain = 1,      // v a non-negative 15.17 number
  kValueNegative = 2,   // v the magnitude of a negative number
  kValueAngle = 3,      // v signed 15.17 radians, written in degrees
  kValuePercent = 4,    // as 1, with '%' after it
};

// Writes the text (at most 18 characters and a terminator) into text[kValueTextBytes].
void value_text_format(char* text, int32_t v, int32_t type);
// A double through the fixed-point form: floor(value * 131072 + 0.5), signed.
void value_text_from_double(char* text, double value);
