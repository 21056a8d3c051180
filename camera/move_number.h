// Numbers in camera-move texts: a decimal with optional sign, point and exponent, or several
// joined by '+', '-', '*' and '/' and worked left to right, read in one of the forms the text
// file uses (plain field units, degrees, percent, integers, bytes, frame entries).
#pragma once
#include <cstdint>

#include "foundation/status.h"

enum class MoveNumberForm : uint8_t {
  kPlain,    // the value, clamped to -16383..16383
  kAngle,    // degrees, or radians with "rad" after the value; the result is in radians
  kPercent,  // '%' after a value divides it by 100
  kInteger,  // clamped, then truncated toward zero
  kByte,     // as kInteger; outside 0..255 the number is refused
  kEntry,    // a frame entry: truncated, not clamped; -1 (empty) to 4294967295
};

constexpr double kDegree = 0.01745329252;

// Reads the number at text[0..length): 0 with the value and the bytes read, or 1004 when the
// text is no valid number (a bad character after a term, division by zero, a value of the
// wrong range for the form). The expression ends at a byte of 32 or less.
Status move_number_parse(const char* text, uint32_t length, MoveNumberForm form, double* value,
                         uint32_t* consumed);
