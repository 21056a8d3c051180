// The calendar: day numbers of the proleptic Gregorian calendar (day 0 is 1 January of year 0,
// a leap year) turned into broken-down dates and times and back, shifts of date stamps by
// seconds and time zones, and the formatting of dates and times by the patterns and month
// names of the GUI texts (which a language file can change).
#pragma once
#include <cstdint>

#include "foundation/date_stamp.h"

struct DateRecord {
  int32_t year;
  int32_t reserved;  // left untouched by the calendar operations
  int32_t month;     // 0 to 11
  int32_t day;       // 1 to 31
  int32_t hour;
  int32_t minute;
  int32_t second;
};

// Capacity of a formatted date or time: 31 bytes and the terminating zero.
constexpr uint32_t kDateTextCapacity = 32;

// GUI texts of the patterns and the month names (January at 132, then every second number).
constexpr uint32_t kTextDatePattern = 128;
constexpr uint32_t kTextTimePattern = 130;
constexpr uint32_t kTextMonthFirst = 132;

void day_to_date(uint32_t day, DateRecord* record);
uint32_t date_to_day(const DateRecord* record);
void seconds_to_time(uint32_t second, DateRecord* record);
uint32_t time_to_seconds(const DateRecord* record);
// 0 is Sunday.
uint32_t weekday_of_day(uint32_t day);

// Shifts the stamp by n seconds; the second stays within the day, whole days carry.
void date_add_seconds(DateStamp* stamp, int64_t n);
// A UTC stamp into local time by the offset in force at that moment (so a summer date keeps
// its summer offset read in winter); answers the new second of the day, 0 without a change
// when the offset is 0. date_to_utc turns a local stamp back.
uint32_t date_to_local(DateStamp* stamp);
uint32_t date_to_utc(DateStamp* stamp);
// The local offset east of UTC, in seconds, at the moment of a UTC stamp.
int32_t utc_offset_at(const DateStamp* stamp);
// b - a in seconds.
int64_t date_diff_seconds(const DateStamp* a, const DateStamp* b);

// Write the date or the time by its pattern into buffer (kDateTextCapacity bytes).
// format_date answers 1 when the last field written was the year, else 0.
int format_date(const DateRecord* record, char* buffer);
void format_time(const DateRecord* record, char* buffer);
// The pixel width of the widest date text in the current font; with an out parameter also the
// widest time text.
int32_t date_time_text_width(int32_t* time_width);
// Formats by a given pattern: the date letters d, m, y, or with time set h, m, s. Answers the
// letter (lower case) of the last field written, 0 when none.
char date_pattern_format(const char* pattern, const DateRecord* record, int time, char* buffer);
// Drops the kept patterns and month names (the texts were reloaded).
void date_patterns_forget();
