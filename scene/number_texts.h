// Number texts: what numeric fields and text files accept — a number with fraction, exponent and
// unit suffix, several numbers joined by '+', '-', '*' and '/' worked left to right, and, in
// fields that edit a value, a leading operator that applies the text to the current value.
// Results go into 15.17 fixed point, plain integers or doubles.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Option bits of number_text_parse.
constexpr uint32_t kNumberPercent = 0x04;    // '%' after a number divides it by 100
constexpr uint32_t kNumberAngle = 0x08;      // degrees in the text, radians in the values
constexpr uint32_t kNumberInteger = 0x10;    // the integer is plain, not fixed point
constexpr uint32_t kNumberNoClamp = 0x20;    // the result is not clamped to -16383..16383
constexpr uint32_t kNumberPixels = 0x40;     // 'p' after a number: x 256 / scale
constexpr uint32_t kNumberRelative = 0x80;   // a leading operator applies the text to the value

// One degree in radians, as the texts convert it.
constexpr double kDegree = 0.01745329252;

// Reads the expression at the start of text (ended by a byte of 32 or less, or a character that
// follows no term). The current value (option 0x80) is taken from *real when given, else from
// *integer. On success every out given receives the result: *integer as fixed point (or a plain
// truncated integer with 0x10), *real as a double, *consumed the bytes read. Answers 1004 for
// a malformed expression or a division by zero, and then writes nothing.
Status number_text_parse(const char* text, int32_t* integer, double* real, uint32_t* consumed,
                         int32_t scale, uint32_t options);

// Writes the stored (big-endian) fixed-point value as 13 characters and a terminator: the
// integer part right-aligned in six with its sign before the digits, '.', six decimals.
void fixed17_format(char* buffer, const uint8_t* stored);
