// The value texts of the mover panel.
#include "windows/camera/value_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/fixed17.h"

namespace {

// Writes the integer part and, when the fraction is not zero, '.' and its decimals with trailing
// zeros dropped.
int write_decimal(char* text, size_t room, uint64_t whole, uint64_t decimals, int digits) {
  int n = std::snprintf(text, room, "%llu", static_cast<unsigned long long>(whole));
  if (decimals == 0) return n;
  char frac[8];
  std::snprintf(frac, sizeof frac, "%0*llu", digits, static_cast<unsigned long long>(decimals));
  // Stripping stops at a digit that is not zero, so 500000 becomes "5".
  int len = digits;
  while (len > 0 && frac[len - 1] == '0') --len;
  frac[len] = '\0';
  return n + std::snprintf(text + n, room - n, ".%s", frac);
}

}  // namespace

void value_text_format(char* text, int32_t v, int32_t type) {
  size_t room = kValueTextBytes - 1;
  size_t at = 0;
  uint64_t magnitude = uint32_t(v);
  if (type == kValueNegative) {
    text[at++] = '-';
  } else if ((type == kValueStored || type == kValueAngle) && v < 0) {
    text[at++] = '-';
    // Widening before the negation keeps the lowest 32-bit value from overflowing.
    magnitude = uint64_t(-int64_t(v));
  }
  if (type == kValueAngle) {
    // One degree is about 2287.64 units; taking off roughly one part in 3581 lets the whole number
    // 2287 divide instead. For 90 degrees, 205887 - 57 = 205830, which is exactly 90 * 2287.
    uint64_t c = magnitude - (magnitude + 120) / 3581;
    uint64_t thousandths = (c % 2287) * 7164 / 16384;
    at += write_decimal(text + at, room + 1 - at, c / 2287, thousandths, 3);
    std::snprintf(text + at, room + 1 - at, "\\_o");
    return;
  }
  uint64_t f = magnitude & 0x1FFFF;
  // 15625 / 2048 equals 1000000 / 131072, so this gives rounded millionths: f = 65536 gives
  // 500000. The largest f gives 999992, so no carry into the whole part is needed.
  uint64_t decimals = f != 0 ? (f * 15625 + 1023) >> 11 : 0;
  at += write_decimal(text + at, room + 1 - at, magnitude >> 17, decimals, 6);
  if (type == kValuePercent) std::snprintf(text + at, room + 1 - at, "%%");
}

void value_text_from_double(char* text, double value) {
  int32_t fixed = fixed17_from_double(value);
  if (fixed < 0) {
    // A negative number goes on as its magnitude; that of the lowest value does not fit an int32_t
    // and is cut to INT32_MAX.
    value_text_format(text, int32_t(-int64_t(fixed) > INT32_MAX ? INT32_MAX : -int64_t(fixed)),
                      kValueNegative);
  } else {
    value_text_format(text, fixed, kValuePlain);
  }
}
