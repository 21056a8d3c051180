// Host clocks: the UTC date stamp that records and files carry, the local offset from UTC, the
// 4-millisecond tick clock of the engine's timers and a whole-second wait.
#pragma once
#include <cstdint>

#include "foundation/date_stamp.h"

constexpr uint32_t kUnixEpochDay = 719528;  // day number of 1 January 1970
constexpr uint32_t kSecondsPerDay = 86400;

// The tick clock's fields, held in the engine's timer task.
struct TickClock {
  int64_t start_seconds;
  int64_t start_microseconds;
  int32_t divisor;
};

// The present moment in UTC; {0, 0} when the clock cannot be read.
void date_now(DateStamp* stamp);
// The offset of local time from UTC at this moment in seconds, positive east of Greenwich
// (UTC+1 answers 3600): local = UTC + utc_offset().
int32_t utc_offset();
// Day number (days since 1 January of year 0, proleptic Gregorian, year 0 a leap year) of a
// calendar date; month 0-11, day of the month from 1.
uint32_t civil_day_number(int64_t year, int32_t month, int32_t day);

int32_t tick_clock_start(TickClock* clock);
// (now seconds - start seconds) * 250 + now microseconds / 4000: ticks of 4 ms.
int64_t ticks_now(const TickClock* clock);
// Waits until the whole-second clock has advanced by n, checking after every 1 ms sleep.
void sleep_seconds(uint32_t n);
