/*
 * Checks calendar day numbers, the UTC date stamp, the zone offset, the tick clock and
 * whole-second sleeping. Day numbers count from 1 January of year 0, which makes 1 January 1970
 * day 719528; the later tests use that number to turn stamps into Unix seconds. Results are held
 * against fixed dates, the C library and the date program.
 */
#include "foundation/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/fresh_process.h"

TEST(Clock, DayNumbersOfKnownDates) {
  struct Case {
    int year, month, day;
    uint32_t number;
  };
  // Months count from 0 and days from 1, so {2000, 2, 1} is 1 March 2000, one more than 29
  // February. Year 0 is a leap year, so year 1 starts at 366.
  const Case cases[] = {
      {1970, 0, 1, 719528}, {2000, 2, 1, 730545}, {0, 0, 1, 0},       {0, 11, 31, 365},
      {1, 0, 1, 366},       {2000, 1, 29, 730544}, {1900, 2, 1, 694020}, {2026, 2, 5, 740045},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil_day_number(c.year, c.month, c.day), c.number)
        << c.year << "-" << c.month + 1 << "-" << c.day;
  }
}

TEST(Clock, DayNumbersAgreeWithTheCLibraryCalendar) {
  // timegm counts days from 1970 independently of this code.
  for (int64_t day = -200000; day < 200000; day += 997) {
    // The days run about 547 years to either side of 1970.
    time_t seconds = time_t(day) * 86400;
    struct tm broken;
    ASSERT_NE(gmtime_r(&seconds, &broken), nullptr);
    EXPECT_EQ(civil_day_number(int64_t(broken.tm_year) + 1900, broken.tm_mon, broken.tm_mday),
              uint32_t(day + 719528));
  }
}

TEST(Clock, DateNowIsTheUtcDayAndSecond) {
  DateStamp stamp;
  // Reading the time on both sides keeps the test valid when a second passes during date_now.
  time_t before = time(nullptr);
  date_now(&stamp);
  time_t after = time(nullptr);
  int64_t seconds = (int64_t(stamp.day) - 719528) * 86400 + stamp.second;
  EXPECT_GE(seconds, int64_t(before));
  EXPECT_LE(seconds, int64_t(after));
  EXPECT_LT(stamp.second, 86400u);
}

// The offset is positive east of Greenwich: local time = UTC + utc_offset(). The date program
// (a separate calendar implementation) gives the local time of the same moment.
TEST(Clock, UtcOffsetIsPositiveEastAgainstTheDateProgram) {
  // POSIX zone texts count west as positive, so XYZ-5:30 lies five and a half hours east.
  for (const char* zone : {"Asia/Tokyo", "America/New_York", "UTC", "XYZ-5:30"}) {
    run_in_fresh_process([zone] {
      setenv("TZ", zone, 1);
      tzset();
      int32_t offset = utc_offset();
      DateStamp stamp;
      date_now(&stamp);
      std::string command = std::string("TZ=") + zone + " date -d @" +
                            std::to_string((int64_t(stamp.day) - 719528) * 86400 + stamp.second) +
                            " +%H:%M:%S";
      FILE* pipe = popen(command.c_str(), "r");
      int h = 0, m = 0, s = 0;
      bool read = pipe && std::fscanf(pipe, "%d:%d:%d", &h, &m, &s) == 3;
      if (pipe) pclose(pipe);
      if (!read) return std::string("date gave nothing");
      // Adding a day first keeps the remainder positive: 02:00 UTC at -18000 gives 7200 - 18000 +
      // 86400 = 75600, or 21:00.
      int64_t local = (int64_t(stamp.second) + offset + 86400) % 86400;
      if (local != h * 3600 + m * 60 + s) {
        return std::string(zone) + ": offset " + std::to_string(offset) + " gives " +
               std::to_string(local) + " where date says " + std::to_string(h * 3600 + m * 60 + s);
      }
      return std::string();
    });
  }
}

TEST(Clock, TicksStartAtTheStartsWholeSecond) {
  TickClock clock;
  EXPECT_EQ(tick_clock_start(&clock), 0);
  EXPECT_EQ(clock.divisor, 64000);
  int64_t ticks = ticks_now(&clock);
  // A tick is 4000 microseconds, 250 to the second. A start half a second in therefore reads at
  // least 125.
  EXPECT_GE(ticks, clock.start_microseconds / 4000);
  EXPECT_LT(ticks, 250 + 250);
}

TEST(Clock, SleepSecondsWaitsForTheWholeSecondClock) {
  time_t before = time(nullptr);
  sleep_seconds(0);
  // Even without a wait the whole-second clock may step once between the two readings.
  EXPECT_LE(time(nullptr) - before, 1);
  sleep_seconds(1);
  EXPECT_GE(time(nullptr) - before, 1);
}
