// Numbers in text: decimal and hexadecimal conversions of 32-bit values, fixed-point values
// written with the language's decimal separator, and numbers that stand inside texts: finding
// the first or last one, widening a number field in place and stepping the number of a name
// (frame0009.tga becomes frame0010.tga) with digit strings of any length.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// Answered by the signed readers when the magnitude does not fit a signed 32-bit value, or a
// '-' is not followed by a digit.
constexpr Status STATUS_SIGNED_RANGE = 13;

// The place of a number inside a text. When the text holds no number, start and end both equal
// the length.
struct NumberField {
  int32_t length;  // the text's length, or the search limit when one was given
  int32_t start;   // index of the number's first character (its minus sign or first digit)
  int32_t end;     // index just past its last digit
};

uint32_t uint_to_text(uint32_t value, char* buffer);
uint32_t uint_to_text_long(uint32_t value, char* buffer);
uint32_t int_to_text(int32_t value, char* buffer);
uint32_t uint_digit_count(uint32_t value);
uint32_t int_digit_count(int32_t value);
void uint_to_hex(uint32_t value, char* buffer, uint32_t width);

Status text_to_uint(const char* text, uint32_t* value_out);
Status text_to_int(const char* text, int32_t* value_out);

uint32_t fixed_to_text(uint32_t value, uint32_t fraction_bits, char* buffer);
uint32_t fixed_to_text_signed(int32_t value, uint32_t fraction_bits, char* buffer);
Status text_to_fixed(const char* text, uint32_t* value_out);
Status text_to_fixed_signed(const char* text, int32_t* value_out);

// The first byte of the base text "decimalpoint", looked up once; forgotten when the names
// module starts again.
char decimal_separator();
void decimal_separator_forget();

void text_number_find_first(const char* text, NumberField* field);
void text_number_find_last(const char* text, NumberField* field, int32_t limit);
int32_t text_number_set_width(char* text, NumberField* field, int32_t width, int32_t capacity);
uint32_t decimal_text_add(const char* first, const char* second, char* destination,
                          int strip);
int digit_text_increment(char* digits);
int32_t text_number_step(char* text, int32_t value, int32_t capacity, int32_t limit,
                         int decimal_flag, int set_flag);
