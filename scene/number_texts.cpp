// Reading number expressions and writing the stored fixed-point form back as text.
#include "scene/number_texts.h"

#include <strings.h>

#include <cmath>

#include "foundation/byte_order.h"
#include "scene/fixed17.h"

namespace {
constexpr double kClamp = 16383;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// One term: sign, digits with at most one point, an optional exponent. False when malformed.
bool term_read(const char* s, uint32_t* i, double* out) {
  bool negative = false;
  // The sign is part of the term, so "3*-2" works: the parser takes the '*' and this line the '-'.
  if (s[*i] == '+' || s[*i] == '-') negative = s[(*i)++] == '-';
  double mantissa = 0, place = 1;
  bool point = false;
  uint32_t digits = 0;
  for (;; ++*i) {
    char c = s[*i];
    if (is_digit(c)) {
      if (point) {
        // For "12.5" the mantissa goes 1, 12, then place becomes 0.1 and 5 * 0.1 is added.
        place /= 10;
        mantissa += (c - '0') * place;
      } else {
        mantissa = mantissa * 10 + (c - '0');
      }
      ++digits;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, "." and a lone sign do
  // not.
  if (digits == 0) return false;
  if (s[*i] == 'e' || s[*i] == 'E') {
    ++*i;
    bool exponent_negative = false;
    if (s[*i] == '+' || s[*i] == '-') exponent_negative = s[(*i)++] == '-';
    int32_t exponent = 0;
    uint32_t exponent_digits = 0;
    for (; is_digit(s[*i]); ++*i, ++exponent_digits) {
      // Further digits are consumed but no longer added, so the exponent stays below 1000000 and
      // cannot overflow.
      if (exponent < 100000) exponent = exponent * 10 + (s[*i] - '0');
    }
    if (exponent_digits == 0) return false;
    if (s[*i] == '.' || s[*i] == 'e' || s[*i] == 'E') return false;
    mantissa *= std::exp((exponent_negative ? -exponent : exponent) * std::log(10.0));
  }
  *out = negative ? -mantissa : mantissa;
  return true;
}

// A unit suffix directly after a term, when its option allows it.
void suffix_apply(const char* s, uint32_t* i, int32_t scale, uint32_t options, double* term) {
  // At most one suffix is taken. With scale 128, "10p" becomes 10 * 256 / 128 = 20; with scale 0
  // the 'p' is consumed and the number kept. Radians are turned into degrees because
  // number_text_parse converts the whole result back at its end.
  const char* p = s + *i;
  if ((options & kNumberPercent) && p[0] == '%') {
    *term /= 100;
    *i += 1;
  } else if ((options & kNumberPixels) && p[0] == 'p') {
    if (scale != 0) *term = *term * 256 / scale;
    *i += 1;
  } else if ((options & kNumberAngle) && strncasecmp(p, "rad", 3) == 0) {
    *term /= kDegree;
    *i += 3;
  } else if ((options & kNumberAngle) && p[0] == '\\' && p[1] == '_' && p[2] == 'o') {
    *i += 3;
  }
}

bool apply(char op, double term, double* running) {
  switch (op) {
    case '+': *running += term; break;
    case '-': *running -= term; break;
    case '*': *running *= term; break;
    case '/':
      if (term == 0) return false;
      *running /= term;
      break;
    // No operator yet: the first term becomes the running value.
    default: *running = term; break;
  }
  return true;
}

// Gives an angle in degrees, the unit the terms are worked in.
double current_value(const int32_t* integer, const double* real, uint32_t options) {
  double value = 0;
  if (real) value = *real;
  else if (options & kNumberInteger) value = *integer;
  else value = fixed17_to_double(*integer);
  return (options & kNumberAngle) ? value / kDegree : value;
}

int32_t integer_from(double value, uint32_t options) {
  if (!(options & kNumberInteger)) return fixed17_from_double(value);
  // The fraction is cut towards zero: -2.7 gives -2.
  double whole = std::trunc(value);
  // Wide values (no clamping) keep their low 32 bits, so 4294967295 reads as 0xFFFFFFFF.
  if (whole >= -9.2e18 && whole <= 9.2e18) return int32_t(uint32_t(uint64_t(int64_t(whole))));
  return whole < 0 ? INT32_MIN : INT32_MAX;
}
}  // namespace

// Operators have no precedence: "2+3*4" runs 2, 5, 20. The outs are written only after the last
// check, so a failure leaves them as they were.
Status number_text_parse(const char* s, int32_t* integer, double* real, uint32_t* consumed,
                         int32_t scale, uint32_t options) {
  uint32_t i = 0;
  double running = 0;
  char op = 0;
  // With a current value of 10, "-5" gives 5 here; without this option term_read takes the sign
  // and the result is -5.
  if ((options & kNumberRelative) && (integer || real) && is_operator(s[0])) {
    running = current_value(integer, real, options);
    op = s[0];
    i = 1;
  } else if (s[0] == '/') {
    // A leading '/' with no current value to work on divides one: "/4" gives 0.25.
    running = 1;
    op = '/';
    i = 1;
  }
  for (;;) {
    double term = 0;
    if (!term_read(s, &i, &term)) return STATUS_DAMAGED;
    suffix_apply(s, &i, scale, options, &term);
    char next = s[i];
    // A blank ends the expression, so "5 + 3" reads as 5 with one byte consumed. The cast makes
    // bytes above 127 count as large, not negative.
    if (!is_operator(next) && uint8_t(next) > 32) return STATUS_DAMAGED;
    if (!apply(op, term, &running)) return STATUS_DAMAGED;
    if (!is_operator(next)) break;
    op = next;
    ++i;
  }
  // Reached by "0e999999", for example, where zero is multiplied by infinity.
  if (std::isnan(running)) return STATUS_DAMAGED;
  if (options & kNumberAngle) running *= kDegree;
  // The clamp comes after the conversion, so for angles it limits radians, not degrees.
  if (!(options & kNumberNoClamp)) running = std::fmin(std::fmax(running, -kClamp), kClamp);
  if (integer) *integer = integer_from(running, options);
  if (real) *real = running;
  if (consumed) *consumed = i;
  return STATUS_OK;
}

void fixed17_format(char* buffer, const uint8_t* stored) {
  fixed17_format(buffer, int32_t(be32_read(stored)));
  buffer[13] = 0;
}
