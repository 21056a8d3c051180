// Expanding sequence name patterns and reading their number fields.
#include "files/sequence_patterns.h"

#include <cstdio>
#include <cstring>

#include "foundation/number_text.h"
#include "foundation/text_string.h"

namespace {
// Expands a pattern piece by piece into a bounded buffer and reads the number fields in it.
// pattern_expand copies plain characters and passes fields that begin with a digit to
// number_field_write, which adds the frame to the field's start value. That value comes from
// number_field_read, which pattern_number_field uses too, so both agree on where a sequence
// starts. The digits value found there also selects how the number is written.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// A number field read from its first digit: its value and form, and where it ends.
struct NumberFieldRead {
  int64_t value;
  int32_t digits;
  const char* end;  // the '>' or terminator that ended it
};

int64_t read_number(const char** p) {
  int64_t n = 0;
  // Further digits are still consumed once the value reaches 100000000, so it never exceeds
  // 999999999 and the caller continues after the whole number.
  for (; is_digit(**p); ++*p)
    if (n < 100000000) n = n * 10 + (**p - '0');
  return n;
}

NumberFieldRead number_field_read(const char* p, int32_t rate) {
  int64_t numbers[8] = {};
  int count = 0;
  int32_t digits = -1;
  bool separated = false;
  for (;;) {
    int64_t n = read_number(&p);
    // From the ninth number on, the last place is overwritten, so the final number remains the
    // frame part.
    if (count < 8) numbers[count++] = n;
    else numbers[7] = n;
    if (*p == '%') {
      ++p;
      // "%4" gives a width of 4, a bare "%" gives 0 and so the time code form.
      digits = is_digit(*p) ? int32_t(read_number(&p)) : 0;
      break;
    }
    if (*p == 0 || *p == '>') break;
    separated = true;
    ++p;
    while (*p == ' ') ++p;
    if (!is_digit(*p)) break;
  }
  if (digits < 0 && separated) digits = 6;
  int64_t seconds = 0;
  // All numbers but the last are places in base 60. "1.2.3" at rate 6400 (25 frames per second) is
  // 62 seconds, 62 * 6400 / 256 = 1550 frames, plus 3 makes 1553.
  for (int i = 0; i + 1 < count; ++i) seconds = seconds * 60 + numbers[i];
  int64_t value = numbers[count - 1] + seconds * rate / 256;
  while (*p && *p != '>') ++p;
  return {value, digits, p};
}

// The output with its bound: a piece that does not fit ends the expansion.
struct Output {
  char* text;
  uint32_t length;
  bool full;
  void add(const char* piece, uint32_t n) {
    if (full) return;
    // The limit leaves out the terminator, for which the buffer has one more byte. A piece is
    // added whole or not at all.
    if (length + n > kPatternResultSize) {
      full = true;
      return;
    }
    std::memcpy(text + length, piece, n);
    length += n;
    text[length] = 0;
  }
  void add(const char* piece) { add(piece, uint32_t(std::strlen(piece))); }
};

// The time code of a frame count: hours (at least two digits), minutes and seconds, frames.
void time_code(char* out, size_t size, int64_t frames, int32_t rate) {
  if (frames < 0) frames = 0;
  // Whole frames per second, at least 1 so that rates below 256 do not divide by zero.
  int64_t per_second = rate / 256 > 0 ? rate / 256 : 1;
  int64_t f = frames % per_second, s = frames / per_second;
  // Frames below ten get a leading zero only up to rate 25600, which is 100 frames per second.
  const char* form = rate <= 25600 && f < 10 ? "%02lld.%02lld.%02lld.%02lld"
                                               : "%02lld.%02lld.%02lld.%lld";
  std::snprintf(out, size, form, (long long)(s / 3600), (long long)(s / 60 % 60),
                (long long)(s % 60), (long long)f);
}

// Writes one number field (the text from its first digit to its end) for the frame.
void number_field_write(Output* out, const char* start, const char* end, int32_t frame,
                        int32_t rate) {
  NumberFieldRead field = number_field_read(start, rate);
  char text[64];
  int64_t total = field.value + frame;
  // A single number is stepped as text, from a copy cut to 30 characters.
  if (field.digits == -1) {
    uint32_t n = uint32_t(end - start);
    if (n > 30) n = 30;
    std::memcpy(text, start, n);
    text[n] = 0;
    text_number_step(text, frame, int32_t(sizeof text), 0, 0, 0);
  } else if (field.digits == 0) {
    time_code(text, sizeof text, total == 0 ? 0 : total - 1, rate);
  } else {
    // The width is a minimum, capped so that the padded number fits text.
    int width = field.digits > 30 ? 30 : field.digits;
    std::snprintf(text, sizeof text, "%0*lld", width, (long long)total);
  }
  out->add(text);
}

const char* or_base(const char* name, const char* base) { return name ? name : base; }
}  // namespace

int32_t pattern_number_field(const char* text, int32_t rate, int32_t* digits_out) {
  for (const char* p = text; *p; p += text_next_char(p, 0)) {
    if (*p != '<' || !is_digit(p[1])) continue;
    NumberFieldRead field = number_field_read(p + 1, rate);
    if (digits_out) *digits_out = field.digits;
    return int32_t(field.value);
  }
  if (digits_out) *digits_out = -1;
  return 0;
}

uint32_t pattern_expand(char* output, const char* pattern, const char* base, const char* second,
                        const char* third, const char* group, const char* extension,
                        int32_t frame, int32_t rate) {
  Output out{output, 0, false};
  output[0] = 0;
  bool numbered = false;
  const char* p = pattern;
  while (*p && !out.full) {
    if (*p != '<') {
      uint32_t n = text_next_char(p, 0);
      if (n == 0) break;
      out.add(p, n);
      p += n;
      continue;
    }
    const char* field = p + 1;
    const char* end = field;
    while (*end && *end != '>') ++end;
    switch (upper(*field)) {
      case 'F': out.add(base); break;
      case 'N': out.add(or_base(second, base)); break;
      case 'D': out.add(or_base(third, base)); break;
      case 'X': out.add(extension); break;
      case 'G':
        // Without a group the field supplies its own text: "<Gab>" gives "ab".
        if (group) out.add(group);
        else out.add(field + 1, uint32_t(end - field - 1));
        break;
      default:
        if (is_digit(*field)) {
          numbered = true;
          number_field_write(&out, field, end, frame, rate);
        }
        break;
    }
    // A field without '>' runs to the end of the pattern and ends the loop.
    p = *end ? end + 1 : end;
  }
  // Without a number field the frame is appended, so that frames still get different names: "<F>"
  // with base "walk" and frame 7 gives "walk7".
  if (!numbered && !out.full) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", frame);
    out.add(number);
  }
  return out.length;
}
