// The CSV exchange file's fields and numbers: splitting a line into fields, decimal numbers
// read as and written from 16.16 fixed point, and the check of a cell's file name.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/tvpaint_csv.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Handles one field a call; callers loop until the answer is -1. A separator at the very end of a
// line still announces one more field, which comes back empty.
int32_t csv_field_next(const char* line, int32_t position, char* field, char separator) {
  int32_t p = position;
  uint32_t n = 0;
  auto add = [&](char c) {
    // Surplus characters are dropped but still scanned, so the next position stays right.
    if (n < kTvpcFieldSize - 1) field[n++] = c;
  };
  while (blank(line[p])) ++p;
  if (!line[p]) {
    field[0] = 0;
    return -1;
  }
  if (line[p] == '"') {
    ++p;
    while (line[p]) {
      if (line[p] == '"') {
        // A doubled quote is content and a single one closes the field: "a""b" in quotes reads as
        // a"b.
        if (line[p + 1] != '"') {
          ++p;
          break;
        }
        ++p;
      }
      add(line[p++]);
    }
    while (line[p] && line[p] != separator) ++p;
  } else {
    while (line[p] && line[p] != separator) add(line[p++]);
    while (n > 0 && blank(field[n - 1])) --n;
  }
  field[n] = 0;
  return line[p] == separator ? p + 1 : -1;
}

int32_t csv_fixed_parse(const char* text) {
  const char* p = text;
  while (blank(*p)) ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (!digit(*p) && *p != '.' && *p != ',') return 0;
  int64_t whole = 0;
  // Capping at 32767 keeps the largest result, 32767 * 65536 + 65535, within 32 bits.
  for (; digit(*p); ++p) whole = std::min<int64_t>(whole * 10 + (*p - '0'), 32767);
  int64_t fraction = 0, scale = 1;
  if (*p == '.' || *p == ',') {
    for (++p; digit(*p); ++p) {
      if (scale < 1000000000) {
        fraction = fraction * 10 + (*p - '0');
        scale *= 10;
      }
    }
  }
  // "1,25" gives 65536 + 25 * 65536 / 100 = 81920.
  const int64_t value = whole * 65536 + fraction * 65536 / scale;
  return int32_t(negative ? -value : value);
}

std::string csv_fixed_text(int64_t value) {
  char text[48];
  // 15625 / 1024 is 1000000 / 65536 reduced, so 32768 becomes 500000.
  const int64_t six = ((value & 0xFFFF) * 15625 / 1024 + 1000000) % 1000000;
  std::snprintf(text, sizeof text, "%d.%06d", int32_t(value >> 16), int32_t(six));
  return text;
}

bool csv_file_name_safe(const char* name) {
  if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    const auto c = uint8_t(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}
