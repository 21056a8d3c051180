// Line reading of the text configuration files (user and GUI configuration): the file is read
// in blocks of 2,048 bytes and handed on line by line; lines end at a line feed or a carriage
// return. A line of 2,048 bytes or more is dropped whole, so it can never be taken for a shorter
// line with another meaning.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kConfigLineMax = 2048;
constexpr uint32_t kConfigWorkSize = kConfigLineMax + 1;

using ConfigLineHandler = void (*)(void* context, const char* line);

// 0 at the end of the file; 1008 after a read error (logged as error_text), the lines before it
// handed on. work is at least 2,049 bytes.
Status config_text_read(int file, char* work, ConfigLineHandler handler, void* context,
                        const char* error_text);

// After a key: the value after its blanks and tabs.
const char* config_value_after(const char* text);
// True when the value is the word "default" alone (trailing blanks and tabs allowed).
bool config_value_is_default(const char* value);
// Writes all of the bytes; false on a short write or an error.
bool config_write_all(int file, const char* bytes, uint32_t length);
