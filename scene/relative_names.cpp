// Relative names: texts beginning with "//" that derive a name from a base name (the same name,
// another prefix, its number plus or minus n, a range cycled by a counter), and the small text
// helpers they use.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/number_text.h"
#include "foundation/text_string.h"
#include "scene/object_paths.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Digits {
  uint32_t start;
  uint32_t end;  // start == end: no number
};

// The last run of digits of the text before end (with the "." joined numbers of
// path_number_start).
Digits last_digits(const std::string& text) {
  uint32_t end = uint32_t(text.size());
  while (end > 0 && !is_digit(text[end - 1])) --end;
  if (end == 0) return {uint32_t(text.size()), uint32_t(text.size())};
  uint32_t start = end;
  while (start > 0 && is_digit(text[start - 1])) --start;
  return {start, end};
}

// Reads an unsigned decimal at text; advances it. False when there is no digit.
bool read_number(const char*& text, int64_t* value, uint32_t* digits) {
  *value = 0;
  *digits = 0;
  while (is_digit(*text) && *digits < 10) {
    *value = *value * 10 + (*text++ - '0');
    *digits += 1;
  }
  return *digits > 0;
}

// A range end or start: "a", "+a", "-a" (relative to the base's number e), "." (e itself).
bool read_bound(const char*& text, int64_t e, int64_t* value) {
  if (*text == '.') {
    ++text;
    *value = e;
    return true;
  }
  int sign = 0;
  if (*text == '+' || *text == '-') sign = *text++ == '+' ? 1 : -1;
  int64_t n = 0;
  uint32_t digits = 0;
  if (!read_number(text, &n, &digits)) return false;
  *value = sign == 0 ? n : e + sign * n;
  return true;
}

// The built name's number changed by delta, padded with zeros to width digits.
void number_change(std::string& name, int64_t delta, uint32_t width) {
  Digits d = last_digits(name);
  int64_t value = 0;
  for (uint32_t i = d.start; i < d.end && i < d.start + 10; ++i) value = value * 10 + (name[i] - '0');
  const uint32_t old_width = d.end - d.start;
  if (old_width > 1 && name[d.start] == '0' && width < old_width) width = old_width;
  int64_t result = value + delta;
  if (result < 0) result = 0;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", int(width), static_cast<long long>(result));
  name.replace(d.start, old_width, digits);
}

// The marker's number form: delta and zero width, or a range cycled by the counter.
struct NumberForm {
  int64_t delta = 0;
  uint32_t width = 0;
  bool counted = false;  // a range: the counter was used
  bool valid = false;
};

NumberForm number_form_read(const char* form, const char* form_end, int64_t e, int64_t counter) {
  NumberForm result;
  std::string text(form, size_t(form_end - form));
  const char* p = text.c_str();
  if (*p == '+' || *p == '-') {
    const char* q = p + 1;
    int64_t n = 0;
    uint32_t digits = 0;
    if (read_number(q, &n, &digits) && *q == 0) {
      result.delta = *p == '+' ? n : -n;
      if (p[1] == '0' && digits > 1) result.width = digits - 1;
      result.valid = true;
      return result;
    }
  }
  int64_t d = e;
  int64_t f = 0;
  if (std::strncmp(p, "...", 3) == 0) {
    p += 3;
  } else {
    if (!read_bound(p, e, &d) || std::strncmp(p, "..", 2) != 0) return result;
    p += 2;
  }
  if (!read_bound(p, e, &f) || *p != 0) return result;
  if (counter < 0) counter = 0;
  int64_t value = d < f ? d + counter % (f - d + 1) : d - counter % (d - f + 1);
  result.delta = value - e;
  result.counted = true;
  result.valid = true;
  return result;
}

std::string last_name(const char* base) {
  const char* slash = std::strrchr(base, '/');
  return slash ? slash + 1 : base;
}

void write_out(const std::string& text, char* out) {
  size_t n = text.size() < kPathTextSize - 1 ? text.size() : kPathTextSize - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  if (n < text.size()) out[text_fit_length(out, kPathTextSize)] = 0;
}
}  // namespace

void path_cut_last_name(char* text) {
  uint32_t length = text_length(text);
  if (length > 0 && text[length - 1] == '/') --length;
  while (length > 0 && text[length - 1] != '/') --length;
  text[length] = 0;
}

Status text_trim_trailing_blanks(char* text) {
  uint32_t length = text_length(text);
  uint32_t end = length;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  text[end] = 0;
  return end < length ? STATUS_NONE : STATUS_OK;
}

uint32_t path_number_start(const char* text, uint32_t end) {
  if (end == 0) end = text_length(text);
  std::string head(text, end);
  Digits d = last_digits(head);
  if (d.start == d.end) return end;
  uint32_t start = d.start;
  while (start >= 2 && text[start - 1] == '.' && is_digit(text[start - 2])) {
    start -= 1;
    while (start > 0 && is_digit(text[start - 1])) --start;
  }
  return start;
}

void path_resolve_relative(const char* base, const char* text, char* out, int32_t* counter) {
  if (std::strncmp(text, "//", 2) != 0) {
    write_out(text, out);
    return;
  }
  const char* literal = text + 2;
  const char* marker = std::strstr(literal, "//");
  std::string built(literal, marker ? size_t(marker - literal) : std::strlen(literal));
  const size_t n = built.size();
  if (n >= 2 && built.compare(n - 2, 2, "==") == 0) {
    built.erase(n - 2);
    built += last_name(base);
  } else if (n >= 2 && built.compare(n - 2, 2, ".=") == 0) {
    built.erase(n - 2, 1);
    built += base + path_number_start(base, 0);
  } else if (n >= 1 && built[n - 1] == '=') {
    built.pop_back();
    built += last_name(base);
  } else {
    built += base + path_number_start(base, 0);
  }
  if (marker) {
    const char* form = marker + 2;
    const char* form_end = std::strchr(form, '/');
    if (!form_end) form_end = form + std::strlen(form);
    Digits d = last_digits(built);
    int64_t e = 0;
    for (uint32_t i = d.start; i < d.end && i < d.start + 10; ++i) e = e * 10 + (built[i] - '0');
    NumberForm number = number_form_read(form, form_end, e, counter ? *counter : 0);
    const char* rest = form_end;
    if (!number.valid) {
      // A bare number without a range is not a number form: the text from the marker's second
      // "/" on stays as a literal rest.
      rest = marker + 1;
    } else if (number.delta != 0 || number.width > 0) {
      number_change(built, number.delta, number.width);
    }
    if (counter && !number.counted) *counter = -1;
    if (std::strncmp(rest, "//", 2) == 0) {
      Digits after = last_digits(built);
      built.erase(after.end);
      built += rest + 2;
    } else if (*rest == '/') {
      built += number.valid ? rest + 1 : rest;
    }
  } else if (counter) {
    *counter = -1;
  }
  write_out(built, out);
}

void path_make_relative(char* path, const char* base, PathContext* context) {
  if (std::strncmp(path, "//", 2) == 0) return;
  if (!path[0] || !base[0]) {
    std::strcpy(path, "//=");
    return;
  }
  uint32_t skip_path = context ? path_container_prefix(context, path) : 0;
  uint32_t skip_base = context ? path_container_prefix(context, base) : 0;
  std::string p(path + skip_path);
  std::string b(base + skip_base);
  Digits pd = last_digits(p);
  Digits bd = last_digits(b);
  if (pd.start == pd.end || bd.start == bd.end) return;
  // The common part before the numbers, walking back, ending at a "/" of the base, the base's
  // start or the start of the path's prefix.
  uint32_t common = 0;
  uint32_t usable = 0;
  bool usable_found = false;
  for (;;) {
    bool at_base_boundary = common == bd.start || b[bd.start - common - 1] == '/';
    if (at_base_boundary || common == pd.start) {
      usable = common;
      usable_found = true;
    }
    if (common == pd.start || common == bd.start) break;
    if (p[pd.start - common - 1] != b[bd.start - common - 1]) break;
    ++common;
  }
  std::string literal;
  if (usable_found && (usable > 0 || pd.start == 0 || common == pd.start)) {
    literal = p.substr(0, pd.start - usable);
    char before = literal.empty() ? 0 : literal.back();
    literal += (before == '=' || before == '.') ? "==" : "=";
  } else {
    literal = p.substr(0, pd.start);
    if (!literal.empty() && literal.back() == '=') literal.insert(literal.size() - 1, ".");
  }
  std::string result = "//" + literal;
  const std::string pn = p.substr(pd.start, pd.end - pd.start);
  const std::string bn = b.substr(bd.start, bd.end - bd.start);
  const std::string p_after = p.substr(pd.end);
  const std::string b_after = b.substr(bd.end);
  const bool zeros = pn.size() > 1 && pn[0] == '0';
  int64_t pv = std::stoll(pn.substr(0, 18));
  int64_t bv = std::stoll(bn.substr(0, 18));
  if (pv != bv || pn.size() != bn.size() || zeros != (bn.size() > 1 && bn[0] == '0')) {
    int64_t diff = pv - bv;
    char number[40];
    unsigned long long magnitude = static_cast<unsigned long long>(diff < 0 ? -diff : diff);
    if (zeros) {
      std::snprintf(number, sizeof number, "%c0%0*llu", diff < 0 ? '-' : '+', int(pn.size()),
                    magnitude);
    } else {
      std::snprintf(number, sizeof number, "%c%llu", diff < 0 ? '-' : '+', magnitude);
    }
    result += "//";
    result += number;
  } else if (p_after != b_after) {
    result += "//+0";
  }
  if (p_after != b_after) result += "//" + p_after;
  if (result.size() > 495) return;
  std::memcpy(path, result.c_str(), result.size() + 1);
}
