// Calendar conversions and the date and time patterns.
#include "gui/calendar.h"

#include <time.h>

#include <cstring>

#include "display/theme_fonts.h"
#include "foundation/charmap.h"
#include "foundation/clock.h"
#include "foundation/text_sets.h"
#include "foundation/text_string.h"

namespace {

// Turns day numbers into dates and back, shifts stamps by seconds and zone offsets, and writes
// dates and times by patterns. The patterns and month names are fetched at the first formatting
// call and shared through file-level pointers until date_patterns_forget drops them. The
// formatting functions fetch first, then run format_by_pattern, which appends pieces to a bounded
// buffer. date_time_text_width sends extreme records through the same path and measures the
// results.
constexpr int64_t kDaysPer400Years = 146097;
// Day 60 is 1 March of year 0; counting from there puts the leap day at the end of a year.
constexpr int64_t kMarchZero = 60;

const char* g_date_pattern;
const char* g_time_pattern;
const char* g_month_names[12];
bool g_patterns_kept;

void patterns_fetch() {
  if (g_patterns_kept) return;
  // A missing pattern gets a built-in default, while a missing month name stays null and makes
  // format_by_pattern write the month as a number.
  g_date_pattern = text_by_id(nullptr, kTextDatePattern, nullptr);
  if (!g_date_pattern) g_date_pattern = "%2d %m %y";
  g_time_pattern = text_by_id(nullptr, kTextTimePattern, nullptr);
  if (!g_time_pattern) g_time_pattern = "%2h:%2m:%2s";
  for (int month = 0; month < 12; ++month)
    g_month_names[month] = text_by_id(nullptr, kTextMonthFirst + 2 * month, nullptr);
  g_patterns_kept = true;
}

// The output of one pattern: at most 31 bytes; a piece that does not fit ends the output.
struct PatternOutput {
  char* buffer;
  uint32_t used;
  bool full;
};

bool put_piece(PatternOutput* out, const char* piece, uint32_t length) {
  // One byte stays reserved for the zero: with 30 bytes used, a piece of 2 is refused whole. The
  // full mark then holds, so a shorter later piece cannot slip in behind the gap.
  if (out->full || out->used + length > kDateTextCapacity - 1) {
    out->full = true;
    return false;
  }
  std::memcpy(out->buffer + out->used, piece, length);
  out->used += length;
  out->buffer[out->used] = 0;
  return true;
}

bool put_number(PatternOutput* out, int64_t value, int width) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  while (n < width && n < 20) digits[n++] = '0';
  // Digits are collected lowest first and reversed below, so the sign goes on last; -5 with width
  // 2 gives -05.
  if (negative) digits[n++] = '-';
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return put_piece(out, text, uint32_t(n));
}

enum class FieldKind { kDate, kTime };

// Answers the letter of the last field written (0 when none).
char format_by_pattern(const char* pattern, const DateRecord* record, FieldKind kind,
                       char* buffer) {
  PatternOutput out{buffer, 0, false};
  buffer[0] = 0;
  char last_field = 0;
  uint32_t position = 0;
  while (pattern[position] && !out.full) {
    if (pattern[position] != '%') {
      uint32_t next = text_next_char(pattern, position);
      // Stops when the position does not advance, which would otherwise loop forever.
      if (next <= position) break;
      put_piece(&out, pattern + position, next - position);
      position = next;
      continue;
    }
    ++position;
    int width = -1;
    // The width is a single digit: in %12d the 1 is the width, 2 is an unknown letter, and the
    // output is 2d.
    if (pattern[position] >= '0' && pattern[position] <= '9') width = pattern[position++] - '0';
    char letter = pattern[position];
    if (!letter) break;
    char lower = char(letter | 0x20);
    const char* name = nullptr;
    int64_t value = 0;
    bool field = true;
    if (kind == FieldKind::kDate && lower == 'd') value = record->day;
    else if (kind == FieldKind::kDate && lower == 'y') value = record->year;
    else if (kind == FieldKind::kDate && lower == 'm') {
      value = int64_t(record->month) + 1;
      // A month without a width is written by name; a width, a month out of range or a missing
      // name leaves the number.
      if (width < 0 && record->month >= 0 && record->month < 12)
        name = g_month_names[record->month];
    } else if (kind == FieldKind::kTime && lower == 'h') value = record->hour;
    else if (kind == FieldKind::kTime && lower == 'm') value = record->minute;
    else if (kind == FieldKind::kTime && lower == 's') value = record->second;
    else field = false;
    // An unknown letter is copied without its percent sign, so %% gives one %.
    if (!field) {
      uint32_t next = text_next_char(pattern, position);
      put_piece(&out, pattern + position, next - position);
      position = next;
      continue;
    }
    bool written = name ? put_piece(&out, name, text_length(name)) : put_number(&out, value, width);
    if (written) last_field = lower;
    ++position;
  }
  return last_field;
}

int64_t stamp_unix_seconds(const DateStamp* stamp) {
  return (int64_t(stamp->day) - kUnixEpochDay) * kSecondsPerDay + stamp->second;
}

int32_t offset_at_unix(int64_t seconds) {
  time_t moment = time_t(seconds);
  struct tm local;
  if (!localtime_r(&moment, &local)) return 0;
  return int32_t(local.tm_gmtoff);
}

int32_t text_width(const char* text) {
  char encoded[kDateTextCapacity * 4];
  uint32_t written = 0;
  if (text_encode_into(text, encoded, sizeof encoded, &written) != STATUS_OK &&
      written == 0)
    return 0;
  Rect extent;
  text_extent(encoded, text_length(encoded), &extent);
  return extent.x2 - extent.x1;
}

}  // namespace

void day_to_date(uint32_t day, DateRecord* record) {
  int64_t z = int64_t(day) - kMarchZero;
  // Rounds the division down for days before 1 March of year 0: day 0 gives z = -60, era -1 and
  // day_of_era 146037, not a negative day.
  int64_t era = (z >= 0 ? z : z - (kDaysPer400Years - 1)) / kDaysPer400Years;
  int64_t day_of_era = z - era * kDaysPer400Years;
  // Takes out the leap days so that division by 365 holds on a leap day too: day_of_era 1460 gives
  // 1459 / 365 = 3, still the fourth year.
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March on span 153 days; day_of_year 30 gives 152 / 153 = 0, March, and 31
  // gives 157 / 153 = 1, April.
  int64_t march_month = (5 * day_of_year + 2) / 153;  // 0 = March
  int64_t month = march_month < 10 ? march_month + 2 : march_month - 10;
  record->year = int32_t(year_of_era + era * 400 + (month < 2 ? 1 : 0));
  record->month = int32_t(month);
  record->day = int32_t(day_of_year - (153 * march_month + 2) / 5 + 1);
}

uint32_t date_to_day(const DateRecord* record) {
  return civil_day_number(record->year, record->month, record->day);
}

void seconds_to_time(uint32_t second, DateRecord* record) {
  record->hour = int32_t(second / 3600);
  record->minute = int32_t(second % 3600 / 60);
  record->second = int32_t(second % 60);
}

uint32_t time_to_seconds(const DateRecord* record) {
  return uint32_t(record->hour * 3600 + record->minute * 60 + record->second);
}

// Day 0 gives 6, a Saturday; the sum is widened so that the largest day numbers do not wrap.
uint32_t weekday_of_day(uint32_t day) { return uint32_t((uint64_t(day) + 6) % 7); }

void date_add_seconds(DateStamp* stamp, int64_t n) {
  if (n == 0) return;
  int64_t total = int64_t(stamp->second) + n;
  int64_t days = total / kSecondsPerDay;
  int64_t second = total % kSecondsPerDay;
  // Division truncates toward zero, so a negative remainder borrows a day: second 10 shifted by
  // -20 leaves -10, which becomes 86390 of the day before.
  if (second < 0) {
    second += kSecondsPerDay;
    --days;
  }
  stamp->day = uint32_t(int64_t(stamp->day) + days);
  stamp->second = uint32_t(second);
}

int32_t utc_offset_at(const DateStamp* stamp) {
  return offset_at_unix(stamp_unix_seconds(stamp));
}

// Midnight is also second 0, so an answer of 0 does not prove that the stamp stayed unchanged.
uint32_t date_to_local(DateStamp* stamp) {
  int32_t offset = utc_offset_at(stamp);
  if (offset == 0) return 0;
  date_add_seconds(stamp, offset);
  return stamp->second;
}

uint32_t date_to_utc(DateStamp* stamp) {
  // The offset that applies to the UTC moment this local time names: first guess from the
  // local reading, then once more from the moment that guess gives.
  int64_t local = stamp_unix_seconds(stamp);
  // Near a change the second lookup matters: if the offset goes from 3600 to 7200 at 01:00 UTC,
  // local 01:30 first finds 7200, then asks at 23:30 and gets the right 3600.
  int32_t offset = offset_at_unix(local - offset_at_unix(local));
  if (offset == 0) return 0;
  date_add_seconds(stamp, -int64_t(offset));
  return stamp->second;
}

int64_t date_diff_seconds(const DateStamp* a, const DateStamp* b) {
  return (int64_t(b->day) - int64_t(a->day)) * kSecondsPerDay + int64_t(b->second) -
         int64_t(a->second);
}

char date_pattern_format(const char* pattern, const DateRecord* record, int time, char* buffer) {
  patterns_fetch();
  return format_by_pattern(pattern, record, time ? FieldKind::kTime : FieldKind::kDate, buffer);
}

int format_date(const DateRecord* record, char* buffer) {
  patterns_fetch();
  return format_by_pattern(g_date_pattern, record, FieldKind::kDate, buffer) == 'y' ? 1 : 0;
}

void format_time(const DateRecord* record, char* buffer) {
  patterns_fetch();
  format_by_pattern(g_time_pattern, record, FieldKind::kTime, buffer);
}

int32_t date_time_text_width(int32_t* time_width) {
  int32_t widths[10];
  int widest = 0, widest_nonzero = 1;
  for (int digit = 0; digit < 10; ++digit) {
    char text[2] = {char('0' + digit), 0};
    widths[digit] = text_width(text);
    if (widths[digit] > widths[widest]) widest = digit;
    if (digit > 0 && widths[digit] > widths[widest_nonzero]) widest_nonzero = digit;
  }
  char buffer[kDateTextCapacity];
  // The widest digit with the widest nonzero one in front: 88 if 8 is widest. The record need not
  // be a real time, as the formatter does not check its range.
  int32_t two_digit = widest_nonzero * 10 + widest;
  DateRecord record{};
  if (time_width) {
    int32_t best = 0;
    // Zero cannot lead two_digit, so when 0 is the widest digit a text of zeros is measured as
    // well.
    if (widest == 0) {
      format_time(&record, buffer);
      best = text_width(buffer);
    }
    record.hour = record.minute = record.second = two_digit;
    format_time(&record, buffer);
    int32_t w = text_width(buffer);
    *time_width = w > best ? w : best;
  }
  record.year = widest_nonzero * 1000 + widest * 111;
  int32_t best = 0;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0 && widest != 0) continue;
    record.day = pass == 0 ? 0 : two_digit;
    for (int month = 0; month < 12; ++month) {
      record.month = month;
      format_date(&record, buffer);
      int32_t w = text_width(buffer);
      if (w > best) best = w;
    }
  }
  return best;
}

void date_patterns_forget() {
  g_patterns_kept = false;
  g_date_pattern = g_time_pattern = nullptr;
  for (const char*& name : g_month_names) name = nullptr;
}
