// Numbers in text.
#include "foundation/number_text.h"

#include <cstring>
#include <string>

#include "foundation/text_chars.h"
#include "foundation/text_string.h"
#include "foundation/text_tables.h"

namespace {
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
inline uint8_t byte_at(const char* text, int32_t index) { return uint8_t(text[index]); }

char cached_separator = 0;

// Reads decimal digits from the start of the text; 41487 when the value passes 4,294,967,295
// (the digits are then still skipped). Answers the index after the digits.
Status read_decimal(const char* text, uint32_t* value_out, int32_t* index_out) {
  uint32_t value = 0;
  int32_t i = 0;
  Status status = STATUS_OK;
  for (; is_digit(byte_at(text, i)); ++i) {
    uint32_t digit = byte_at(text, i) - '0';
    if (status == STATUS_OK && (value < 429496729u || (value == 429496729u && digit <= 5))) {
      value = value * 10 + digit;
    } else {
      status = STATUS_NONE;
    }
  }
  *value_out = value;
  *index_out = i;
  return status;
}

// Writes the digits of a value of at least one digit by subtracting powers of ten.
uint32_t write_digits(uint32_t value, char* buffer) {
  if (value < 10) {
    buffer[0] = char('0' + value);
    buffer[1] = 0;
    return 1;
  }
  int power = 0;
  while (kPowersOfTen[power] > value) ++power;
  uint32_t n = 0;
  for (; kPowersOfTen[power] != 0; ++power) {
    uint32_t step = kPowersOfTen[power];
    char digit = '0';
    // Twice the power while it fits (the top power's double would overflow, so compare by
    // subtraction), then the power once more.
    while (value >= step && value - step >= step) {
      value -= 2 * step;
      digit = char(digit + 2);
    }
    if (value >= step) {
      value -= step;
      digit = char(digit + 1);
    }
    buffer[n++] = digit;
  }
  buffer[n] = 0;
  return n;
}

// Splits an operand of decimal_text_add into its sign and digit run.
struct DecimalOperand {
  bool negative = false;
  const char* digits = nullptr;
  uint32_t count = 0;
};

DecimalOperand parse_operand(const char* text) {
  DecimalOperand op;
  if (!text) text = "";
  if (*text == '+' || *text == '-') {
    op.negative = *text == '-';
    ++text;
  }
  op.digits = text;
  while (is_digit(uint8_t(text[op.count]))) ++op.count;
  return op;
}

// Digit i (0 the lowest) of an operand; 0 beyond its run.
inline int digit_from_low(const DecimalOperand& op, uint32_t i) {
  return i < op.count ? op.digits[op.count - 1 - i] - '0' : 0;
}

// Compares the magnitudes of two operands: -1, 0 or 1.
int compare_magnitude(const DecimalOperand& a, const DecimalOperand& b) {
  uint32_t width = a.count > b.count ? a.count : b.count;
  for (uint32_t i = width; i-- > 0;) {
    int da = digit_from_low(a, i), db = digit_from_low(b, i);
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

// In a name a dash that follows another character separates the number (shot-1, shot-2); only
// a dash at the start or after a blank is a minus sign.
bool is_minus_sign(const char* text, int32_t index) {
  return index == 0 || byte_at(text, index - 1) <= ' ';
}

// Finds where the name's extension begins: the position of its dot, 0 when it has none.
int32_t extension_position(const char* text) {
  int32_t p = int32_t(text_length(text));
  int32_t extension = 0;
  while (p > 0) {
    int32_t q = int32_t(text_prev_char(text, uint32_t(p)));
    uint8_t c = byte_at(text, q);
    if (c == '/' || is_digit(c)) break;
    if (c == '\\' && byte_at(text, q + 1) == '\\') break;
    if (c == '.') {
      int32_t k = q - 1;
      while (k >= 0 && text[k] == '.') --k;
      if (k >= 0 && text[k] != '/') extension = q;
    }
    p = q;
  }
  return extension;
}
// An optional sign, then the magnitude as the unsigned reader reads it; 13 when the result does
// not fit the signed range.
Status read_signed(const char* text, Status (*read)(const char*, uint32_t*),
                   int32_t* value_out) {
  bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++text;
  uint32_t magnitude;
  Status status = read(text, &magnitude);
  if (status != STATUS_OK) return status;
  if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) return STATUS_SIGNED_RANGE;
  *value_out = negative ? int32_t(0u - magnitude) : int32_t(magnitude);
  return STATUS_OK;
}
}  // namespace

uint32_t uint_to_text(uint32_t value, char* buffer) { return write_digits(value, buffer); }

uint32_t uint_to_text_long(uint32_t value, char* buffer) { return write_digits(value, buffer); }

uint32_t int_to_text(int32_t value, char* buffer) {
  if (value >= 0) return write_digits(uint32_t(value), buffer);
  buffer[0] = '-';
  return 1 + write_digits(0u - uint32_t(value), buffer + 1);
}

uint32_t uint_digit_count(uint32_t value) {
  uint32_t count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

uint32_t int_digit_count(int32_t value) {
  if (value >= 0) return uint_digit_count(uint32_t(value));
  return 1 + uint_digit_count(0u - uint32_t(value));
}

void uint_to_hex(uint32_t value, char* buffer, uint32_t width) {
  static const char kHex[] = "0123456789ABCDEF";
  if (width == 0) {
    width = 1;
    while (width < 8 && (value >> (4 * width)) != 0) ++width;
  }
  if (width > 8) width = 8;
  for (uint32_t i = 0; i < width; ++i) buffer[i] = kHex[(value >> (4 * (width - 1 - i))) & 15];
  buffer[width] = 0;
}

Status text_to_uint(const char* text, uint32_t* value_out) {
  uint32_t value;
  int32_t end;
  if (read_decimal(text, &value, &end) != STATUS_OK) return STATUS_NONE;
  *value_out = value;
  return STATUS_OK;
}

Status text_to_int(const char* text, int32_t* value_out) {
  if (text[0] == '-' && !is_digit(uint8_t(text[1]))) {
    *value_out = 0;
    return STATUS_SIGNED_RANGE;
  }
  return read_signed(text, text_to_uint, value_out);
}

uint32_t fixed_to_text(uint32_t value, uint32_t fraction_bits, char* buffer) {
  fraction_bits &= 31;
  uint32_t n = write_digits(value >> fraction_bits, buffer);
  uint64_t fraction = value & ((uint64_t(1) << fraction_bits) - 1);
  if (fraction == 0) return n;
  uint64_t scale = fraction_bits <= 8 ? 1000 : fraction_bits <= 10 ? 10000 : 100000;
  // Rounding up by one step of the fraction (not by one step of the decimal digits) keeps the
  // text close to the value and still reads back to the same value.
  const uint64_t step = (uint64_t(1) << fraction_bits) - 1;
  uint32_t digits = uint32_t((fraction * scale + step) >> fraction_bits);
  // The leading '1' of digits + scale keeps the fraction's leading zeros; it becomes the
  // separator.
  uint32_t m = write_digits(digits + uint32_t(scale), buffer + n);
  buffer[n] = decimal_separator();
  n += m;
  while (buffer[n - 1] == '0') --n;
  if (buffer[n - 1] == decimal_separator()) --n;  // every fraction digit was 0
  buffer[n] = 0;
  return n;
}

uint32_t fixed_to_text_signed(int32_t value, uint32_t fraction_bits, char* buffer) {
  if (value >= 0) return fixed_to_text(uint32_t(value), fraction_bits, buffer);
  buffer[0] = '-';
  return 1 + fixed_to_text(0u - uint32_t(value), fraction_bits, buffer + 1);
}

Status text_to_fixed(const char* text, uint32_t* value_out) {
  uint32_t whole;
  int32_t i;
  // A number past 32 bits is as much out of range as one past 24: neither may read as 0.
  if (read_decimal(text, &whole, &i) != STATUS_OK) return STATUS_NONE;
  if (whole > 0xFFFFFF) {
    *value_out = whole;
    return STATUS_NONE;
  }
  uint32_t value = whole << 8;
  uint8_t c = byte_at(text, i);
  if (c == ',' || c == '.' || c == uint8_t(decimal_separator())) {
    ++i;
    uint32_t thousandths = 0;
    uint32_t scale = 100;
    for (int k = 0; k < 3 && is_digit(byte_at(text, i)); ++k, ++i, scale /= 10) {
      thousandths += (byte_at(text, i) - '0') * scale;
    }
    value += thousandths * 256 / 1000;
  }
  *value_out = value;
  return STATUS_OK;
}

Status text_to_fixed_signed(const char* text, int32_t* value_out) {
  return read_signed(text, text_to_fixed, value_out);
}

char decimal_separator() {
  if (cached_separator == 0) {
    // Before the base texts are loaded the point stands in, without being remembered.
    const char* text = base_text_by_id(kTextDecimalPoint);
    if (!text || !text[0]) return '.';
    cached_separator = text[0];
  }
  return cached_separator;
}

void decimal_separator_forget() { cached_separator = 0; }

void text_number_find_first(const char* text, NumberField* field) {
  if (!text || !*text) {
    *field = {0, 0, 0};
    return;
  }
  int32_t length = int32_t(text_length(text));
  int32_t p = 0;
  while (p < length) {
    uint8_t c = byte_at(text, p);
    if (is_digit(c) || (c == '-' && is_digit(byte_at(text, p + 1)))) break;
    p = int32_t(text_next_char(text, uint32_t(p)));
  }
  field->length = length;
  field->start = p;
  if (p >= length) {
    field->start = field->end = length;
    return;
  }
  int32_t e = p + 1;
  while (e < length && is_digit(byte_at(text, e))) ++e;
  field->end = e;
}

void text_number_find_last(const char* text, NumberField* field, int32_t limit) {
  int32_t length = limit > 0 ? limit : int32_t(text_length(text));
  field->length = length;
  field->start = field->end = length;
  int32_t p = length;
  while (p > 0) {
    int32_t q = int32_t(text_prev_char(text, uint32_t(p)));
    if (is_digit(byte_at(text, q))) break;
    p = q;
  }
  if (p == 0) return;
  field->end = p;
  int32_t start = int32_t(text_prev_char(text, uint32_t(p)));
  while (start > 0) {
    int32_t q = int32_t(text_prev_char(text, uint32_t(start)));
    if (!is_digit(byte_at(text, q))) break;
    start = q;
  }
  if (start > 0 && byte_at(text, start - 1) == '-') --start;
  field->start = start;
}

int32_t text_number_set_width(char* text, NumberField* field, int32_t width, int32_t capacity) {
  if (capacity - field->start <= 1) return 0;
  int32_t most = capacity - 1 - field->start - (field->length - field->end);
  if (width > most) width = most;
  if (width < 0) width = 0;
  int32_t old_width = field->end - field->start;
  if (width == old_width) return width;
  std::memmove(text + field->start + width, text + field->end,
               size_t(field->length - field->end) + 1);
  field->length += width - old_width;
  return width;
}

uint32_t decimal_text_add(const char* first, const char* second, char* destination,
                          int strip) {
  DecimalOperand a = parse_operand(first), b = parse_operand(second);
  uint32_t width = a.count > b.count ? a.count : b.count;
  if (width == 0) width = 1;
  // Digits are produced lowest first into the tail of the destination's room, then moved.
  std::string digits;
  digits.reserve(width + 1);
  bool negative;
  if (a.negative == b.negative) {
    int carry = 0;
    for (uint32_t i = 0; i < width; ++i) {
      int sum = digit_from_low(a, i) + digit_from_low(b, i) + carry;
      carry = sum >= 10;
      digits.push_back(char('0' + sum % 10));
    }
    if (carry) digits.push_back('1');
    negative = a.negative;
  } else {
    const DecimalOperand* big = &a;
    const DecimalOperand* small = &b;
    if (compare_magnitude(a, b) < 0) std::swap(big, small);
    int borrow = 0;
    for (uint32_t i = 0; i < width; ++i) {
      int diff = digit_from_low(*big, i) - digit_from_low(*small, i) - borrow;
      borrow = diff < 0;
      digits.push_back(char('0' + (diff + 10) % 10));
    }
    negative = big->negative;
  }
  while (strip && digits.size() > 1 && digits.back() == '0') digits.pop_back();
  bool all_zero = digits.find_first_not_of('0') == std::string::npos;
  uint32_t n = 0;
  if (negative && !all_zero) destination[n++] = '-';
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) destination[n++] = *it;
  destination[n] = 0;
  return n;
}

int digit_text_increment(char* digits) {
  if (!digits || !*digits) {
    if (digits) {
      digits[0] = '1';
      digits[1] = 0;
    }
    return 0;
  }
  size_t length = std::strlen(digits);
  int carry = 1;
  for (size_t i = length; i-- > 0 && carry;) {
    digits[i] = char(digits[i] + carry);
    carry = 0;
    if (digits[i] > '9') {
      digits[i] = char(digits[i] - 10);
      carry = 1;
    }
  }
  if (!carry) return 0;
  std::memmove(digits + 1, digits, length + 1);
  digits[0] = '1';
  return 1;
}

int32_t text_number_step(char* text, int32_t value, int32_t capacity, int32_t limit,
                         int decimal_flag, int set_flag) {
  if (limit < 0) limit = extension_position(text);
  if (value == 0) return limit;
  int32_t length = int32_t(text_length(text));
  NumberField field;
  if (limit > 0 && limit < length) {
    text_number_find_last(text, &field, limit);
  } else {
    text_number_find_last(text, &field, 0);
    limit = 0;
  }
  field.length = length;
  if (field.start < field.end && text[field.start] == '-' && !is_minus_sign(text, field.start)) {
    ++field.start;
  }

  char value_text[12];
  int_to_text(value, value_text);

  // With the decimal flag, the digits before a '.' join the number (9.9 steps as 99).
  int32_t fraction_digits = -1;
  std::string old_number(text + field.start, size_t(field.end - field.start));
  if (decimal_flag && field.start < field.end && field.start > 0 && text[field.start] != '-' &&
      text[field.start - 1] == '.') {
    int32_t dot = field.start - 1;
    int32_t s = dot;
    while (s > 0 && is_digit(byte_at(text, s - 1))) --s;
    if (s > 0 && text[s - 1] == '-' && is_minus_sign(text, s - 1)) --s;
    if (s < dot) {
      fraction_digits = field.end - field.start;
      old_number = std::string(text + s, size_t(dot - s)) + old_number;
      field.start = s;
    }
  }

  std::string number;
  if (field.start == field.end) {
    number = value_text;
  } else if (!set_flag) {
    size_t first_digit = old_number[0] == '-' ? 1 : 0;
    int strip = fraction_digits < 0 && old_number[first_digit] != '0';
    number.resize(old_number.size() + sizeof value_text + 2);
    number.resize(decimal_text_add(old_number.c_str(), value_text, number.data(), strip));
  } else {
    number = value_text;
    size_t first_digit = old_number[0] == '-' ? 1 : 0;
    size_t old_width = old_number.size();
    if (old_number[first_digit] == '0' && old_width - first_digit > 1 &&
        number.size() < old_width) {
      size_t sign = number[0] == '-' ? 1 : 0;
      number.insert(sign, old_width - number.size(), '0');
    }
  }
  if (fraction_digits >= 0) {
    int32_t before = int32_t(number.size()) - fraction_digits;
    if (before < 0) before = 0;
    number.insert(size_t(before), 1, '.');
  }

  if (capacity - field.start <= 1) return limit == 0 ? length : limit;
  int32_t old_width = field.end - field.start;
  int32_t width = text_number_set_width(text, &field, int32_t(number.size()), capacity);
  // Cut to the capacity: only the lowest digits are kept.
  std::memcpy(text + field.start, number.data() + number.size() - size_t(width), size_t(width));
  if (limit == 0) return field.length;
  return limit + width - old_width;
}
