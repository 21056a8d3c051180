// Conversions of the stored 15.17 geometry number.
#include "scene/fixed17.h"

#include <cmath>

#include "foundation/byte_order.h"

// Turns doubles into clamped 15.17 integers and back, moves them through big-endian storage and
// prints them as 13-character fields.
int32_t fixed17_from_double(double value) {
  double scaled = std::floor(value * kFixed17One + 0.5);
  if (!(scaled == scaled)) return 0;
  if (scaled <= -2147483648.0) return INT32_MIN;
  if (scaled >= 2147483647.0) return INT32_MAX;
  return int32_t(scaled);
}

double fixed17_read(const uint8_t* p) { return fixed17_to_double(int32_t(be32_read(p))); }

void fixed17_write(uint8_t* p, double value) { be32_write(p, uint32_t(fixed17_from_double(value))); }

int fixed17_format(char* destination, int32_t value) {
  // Negating as unsigned keeps INT32_MIN right: its magnitude 2^31 gives a whole part of 16384,
  // still five digits.
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  uint32_t whole = magnitude >> 17;
  // 15625/2048 is 1000000/131072 reduced; the largest fraction, 131071, gives 999992, so nothing
  // carries into the integer part.
  uint32_t decimals = uint32_t((uint64_t(magnitude & 0x1FFFF) * 15625 + 1023) >> 11);
  char digits[6];
  int d = 0;
  do {
    digits[d++] = char('0' + whole % 10);
    whole /= 10;
  } while (whole);
  char* out = destination;
  for (int i = d; i < 5; ++i) *out++ = ' ';
  *out++ = value < 0 ? '-' : ' ';
  while (d) *out++ = digits[--d];
  *out++ = '.';
  for (int i = 5; i >= 0; --i) {
    out[i] = char('0' + decimals % 10);
    decimals /= 10;
  }
  return 13;
}
