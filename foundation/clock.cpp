// Date stamps, the UTC offset, the tick clock and the whole-second wait.
#include "foundation/clock.h"

#include <sys/time.h>
#include <unistd.h>

#include <ctime>

void date_now(DateStamp* stamp) {
  time_t now = time(nullptr);
  if (now == time_t(-1) || now < 0) {
    stamp->day = 0;
    stamp->second = 0;
    return;
  }
  uint64_t seconds = uint64_t(now);
  stamp->day = uint32_t(seconds / kSecondsPerDay + kUnixEpochDay);
  stamp->second = uint32_t(seconds % kSecondsPerDay);
}

int32_t utc_offset() {
  time_t now = time(nullptr);
  struct tm local;
  if (now == time_t(-1) || !localtime_r(&now, &local)) return 0;
  return int32_t(local.tm_gmtoff);
}

uint32_t civil_day_number(int64_t year, int32_t month, int32_t day) {
  // Count from 1 March so that the leap day ends the counted year.
  int64_t y = year - (month < 2 ? 1 : 0);
  int64_t m = month < 2 ? month + 10 : month - 2;  // 0 = March
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t year_of_era = y - era * 400;
  int64_t day_of_year = (153 * m + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Day 0 of this count is 1 March of year 0, which is day 60 of year 0 (a leap year).
  return uint32_t(era * 146097 + day_of_era + 60);
}

int32_t tick_clock_start(TickClock* clock) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  clock->start_seconds = now.tv_sec;
  clock->start_microseconds = now.tv_usec;
  clock->divisor = 64000;
  return 0;
}

int64_t ticks_now(const TickClock* clock) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return (int64_t(now.tv_sec) - clock->start_seconds) * 250 + int64_t(now.tv_usec) / 4000;
}

void sleep_seconds(uint32_t n) {
  time_t start = time(nullptr);
  do {
    usleep(1000);
  } while (time(nullptr) - start < time_t(n));
}
