// Values of the file module's chain of configuration lines: each line begins with its key; the
// value is the text after the key and its blanks. The chain is empty unless a caller fills it.
#pragma once
#include <cstdint>

// The value of the first line that begins with the key, or fallback when none does.
const char* config_line_text(const char* key, const char* fallback);
// The number after the key (decimal, 0x hexadecimal or 0 octal), or fallback when no line has
// the key or its value is no number that fits 32 bits.
int32_t config_line_number(const char* key, int32_t fallback);
