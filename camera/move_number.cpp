// Reading the number expressions of camera-move texts.
#include "camera/move_number.h"

#include <strings.h>

#include <cmath>

namespace {
// Bounds the finished result, not the single terms: "20000-10000" gives 10000, while "20000" alone
// gives 16383.
constexpr double kClamp = 16383;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// One term: sign, digits with at most one point, an optional exponent. False when malformed.
bool term_read(const char* s, uint32_t n, uint32_t* i, double* out) {
  bool negative = false;
  if (*i < n && (s[*i] == '+' || s[*i] == '-')) negative = s[(*i)++] == '-';
  double mantissa = 0, place = 1;
  bool point = false;
  uint32_t digits = 0;
  for (; *i < n; ++*i) {
    char c = s[*i];
    if (is_digit(c)) {
      if (point) {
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
  // Accepts "5." and ".5" but refuses a lone sign or point, which also catches an operator with
  // nothing after it.
  if (digits == 0) return false;
  if (*i < n && (s[*i] == 'e' || s[*i] == 'E')) {
    ++*i;
    bool exponent_negative = false;
    if (*i < n && (s[*i] == '+' || s[*i] == '-')) exponent_negative = s[(*i)++] == '-';
    int32_t exponent = 0;
    uint32_t exponent_digits = 0;
    for (; *i < n && is_digit(s[*i]); ++*i, ++exponent_digits) {
      // Stops growing at six digits, so a long exponent cannot overflow the int32_t; pow then
      // yields infinity or zero.
      if (exponent < 100000) exponent = exponent * 10 + (s[*i] - '0');
    }
    if (exponent_digits == 0) return false;
    if (*i < n && (s[*i] == '.' || s[*i] == 'e' || s[*i] == 'E')) return false;
    mantissa *= std::pow(10.0, exponent_negative ? -exponent : exponent);
  }
  *out = negative ? -mantissa : mantissa;
  return true;
}

// A unit suffix directly after a term, by form.
void suffix_apply(const char* s, uint32_t n, uint32_t* i, MoveNumberForm form, double* term) {
  if (form == MoveNumberForm::kPercent && *i < n && s[*i] == '%') {
    *term /= 100;
    ++*i;
  } else if (form == MoveNumberForm::kAngle && n - *i >= 3) {
    // Radians become degrees here because move_number_parse multiplies the whole sum by kDegree at
    // the end: "1rad+90" is summed as about 147.3 degrees.
    if (strncasecmp(s + *i, "rad", 3) == 0) {
      *term /= kDegree;
      *i += 3;
    } else if (s[*i] == '\\' && s[*i + 1] == '_' && s[*i + 2] == 'o') {
      *i += 3;
    }
  }
}
}  // namespace

// Folds each term into the running value as soon as it is read, without precedence: "2+3*4" gives
// 20. A sign after an operator belongs to the next term, so "5--3" gives 8. The outputs are
// written on success alone, and the ending byte is not counted as consumed.
Status move_number_parse(const char* s, uint32_t n, MoveNumberForm form, double* value,
                         uint32_t* consumed) {
  uint32_t i = 0;
  double running = 0;
  char op = 0;
  if (n > 0 && s[0] == '/') {
    // A leading slash divides one by the first term: "/4" gives 0.25.
    running = 1;
    op = '/';
    i = 1;
  }
  for (;;) {
    double term = 0;
    if (!term_read(s, n, &i, &term)) return STATUS_DAMAGED;
    suffix_apply(s, n, &i, form, &term);
    char next = i < n ? s[i] : 0;
    if (!is_operator(next) && uint8_t(next) > 32) return STATUS_DAMAGED;
    switch (op) {
      case '+': running += term; break;
      case '-': running -= term; break;
      case '*': running *= term; break;
      case '/':
        if (term == 0) return STATUS_DAMAGED;
        running /= term;
        break;
      default: running = term; break;
    }
    if (!is_operator(next)) break;
    op = next;
    ++i;
  }
  // Must come before the clamp, since fmax would turn NaN into -16383. "0e999999" gets here as
  // zero times infinity.
  if (std::isnan(running)) return STATUS_DAMAGED;
  if (form == MoveNumberForm::kAngle) running *= kDegree;
  if (form == MoveNumberForm::kEntry) {
    running = std::trunc(running);
    if (running < -1 || running > 4294967295.0) return STATUS_DAMAGED;
  } else {
    running = std::fmin(std::fmax(running, -kClamp), kClamp);
    if (form == MoveNumberForm::kInteger || form == MoveNumberForm::kByte) {
      running = std::trunc(running);
    }
    // Tested after truncation, so 255.9 passes as 255 and -0.5 as zero.
    if (form == MoveNumberForm::kByte && (running < 0 || running > 255)) return STATUS_DAMAGED;
  }
  *value = running;
  *consumed = i;
  return STATUS_OK;
}
