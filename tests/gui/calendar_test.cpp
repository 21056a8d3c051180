// Calendar conversions against GNU date, local offsets of the day in question, and the date and
// time patterns.
#include "gui/calendar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/handle_memory.h"
#include "foundation/text_sets.h"
#include "foundation/text_tables.h"

namespace {

// Collects everything the shell command writes to standard output. A pipe that cannot be opened
// gives an empty string, and the command's exit status is dropped, so callers notice a failure
// only by parsing the text.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Day 719528 is 1 January 1970. The day is widened to a signed type before the subtraction, so
// days before 1970 give negative seconds instead of wrapping; day 719527 gives -86400.
int64_t unix_of_day(uint32_t day) { return (int64_t(day) - 719528) * 86400; }

// Switches the process to another time zone for one scope. The C library rereads TZ on tzset, so
// both the change and the restoration end with that call.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = getenv("TZ");
    // An unset TZ and an empty one mean different things, so the destructor needs to know which it
    // found. The text is copied because setenv may invalidate the pointer from getenv.
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

// Day 0 is 1 January of year 0, which counts as a leap year: day 59 is 29 February, day 60 is 1
// March and year 1 starts at day 366. Months run from 0, days of the month from 1.
TEST(Calendar, EdgeDays) {
  struct Case {
    uint32_t day;
    int32_t year, month, mday;
  } cases[] = {{719528, 1970, 0, 1}, {0, 0, 0, 1}, {59, 0, 1, 29}, {60, 0, 2, 1},
               {365, 0, 11, 31},     {366, 1, 0, 1}, {730485, 2000, 0, 1}, {730544, 2000, 1, 29}};
  for (const Case& c : cases) {
    DateRecord r{};
    day_to_date(c.day, &r);
    EXPECT_EQ(r.year, c.year) << c.day;
    EXPECT_EQ(r.month, c.month) << c.day;
    EXPECT_EQ(r.day, c.mday) << c.day;
    EXPECT_EQ(date_to_day(&r), c.day);
  }
  // 1 January 1970 was a Thursday, so 4 fixes the numbering with Sunday as 0.
  EXPECT_EQ(weekday_of_day(719528), 4u);
}

TEST(Calendar, InverseOverYearsOneTo9999) {
  DateRecord r{};
  // The marker must survive every conversion: day_to_date may set only the fields of the date and
  // has to leave the rest of the record alone.
  r.reserved = 0x5A5A;
  uint32_t first = civil_day_number(1, 0, 1), last = civil_day_number(9999, 11, 31);
  for (uint32_t day = first; day <= last; ++day) {
    day_to_date(day, &r);
    // An assertion rather than an expectation, so that a broken conversion stops at its first day
    // instead of reporting millions.
    ASSERT_EQ(date_to_day(&r), day);
  }
  EXPECT_EQ(r.reserved, 0x5A5A);
  EXPECT_EQ(r.year, 9999);
}

TEST(Calendar, MatchesGnuDate) {
  // Every 37th day from 1600 to 2400 and the days around each turn of a century.
  std::vector<uint32_t> days;
  for (uint32_t day = civil_day_number(1600, 0, 1); day < civil_day_number(2400, 0, 1); day += 37)
    days.push_back(day);
  // Offsets -2 to 60 run from 30 December past the end of February. In a leap year such as 2000
  // offset 59 is 29 February; in 1900 it is already 1 March.
  for (int year = 1600; year <= 2400; year += 100)
    for (int d = -2; d <= 60; ++d) days.push_back(uint32_t(civil_day_number(year, 0, 1) + d));
  std::string input;
  // GNU date reads "@" and a number as seconds since 1970. All days go into one file, so a single
  // process answers them, one line each in the same order.
  for (uint32_t day : days) input += "@" + std::to_string(unix_of_day(day)) + "\n";
  char path[] = "/tmp/calendar_daysXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* file = fdopen(fd, "w");
  fputs(input.c_str(), file);
  // Closing flushes the buffered lines and also closes the descriptor, so date finds the whole
  // file.
  fclose(file);
  std::string out = run(std::string("date -u -f ") + path + " '+%Y %m %d %w'");
  unlink(path);
  size_t at = 0;
  for (uint32_t day : days) {
    int y, m, d, w;
    ASSERT_EQ(sscanf(out.c_str() + at, "%d %d %d %d", &y, &m, &d, &w), 4);
    at = out.find('\n', at) + 1;
    DateRecord r{};
    day_to_date(day, &r);
    EXPECT_EQ(r.year, y) << day;
    EXPECT_EQ(r.month + 1, m) << day;
    EXPECT_EQ(r.day, d) << day;
    EXPECT_EQ(weekday_of_day(day), uint32_t(w)) << day;
  }
}

TEST(Calendar, TimeOfDay) {
  DateRecord r{};
  seconds_to_time(86399, &r);
  EXPECT_EQ(r.hour, 23);
  EXPECT_EQ(r.minute, 59);
  EXPECT_EQ(r.second, 59);
  EXPECT_EQ(time_to_seconds(&r), 86399u);
  seconds_to_time(3661, &r);
  EXPECT_EQ(time_to_seconds(&r), 3661u);
  EXPECT_EQ(r.minute, 1);
}

// The seconds carry into the day in both directions. In the last case 5 - 6 leaves -1 second,
// which borrows a further day: 10 - 3 - 1 = 6, at second 86399.
TEST(Calendar, AddAndDiffSeconds) {
  struct Case {
    DateStamp from;
    int64_t n;
    DateStamp to;
  } cases[] = {{{10, 100}, -200, {9, 86300}},  {{10, 100}, 0, {10, 100}},
               {{10, 86399}, 1, {11, 0}},      {{10, 0}, -1, {9, 86399}},
               {{10, 5}, 3 * 86400LL, {13, 5}}, {{10, 5}, -3 * 86400LL - 6, {6, 86399}}};
  for (const Case& c : cases) {
    DateStamp s = c.from;
    date_add_seconds(&s, c.n);
    EXPECT_EQ(s.day, c.to.day);
    EXPECT_EQ(s.second, c.to.second);
    // The difference is the second stamp minus the first, so it must give back the very number
    // that was added, sign included.
    EXPECT_EQ(date_diff_seconds(&c.from, &s), c.n);
  }
}

TEST(Calendar, LocalOffsetIsThatOfTheDayInQuestion) {
  // A zone with summer time: a summer date keeps its summer offset whatever today is.
  TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Summer time starts on 31 March 2024 at 01:00 UTC, so second 0 of that day is still at +3600
  // and second 7200 at +7200. The 2023 case is the very moment summer time ends. The 1999 case is
  // 23:53:20 UTC, which is already 2000 in local time.
  struct Case {
    int year, month, day;
    uint32_t second;
  } cases[] = {{2024, 6, 15, 43200}, {2024, 0, 15, 43200}, {2024, 2, 31, 0},
               {2024, 2, 31, 7200}, {2023, 9, 29, 3600}, {1999, 11, 31, 86000}};
  for (const Case& c : cases) {
    DateStamp utc{civil_day_number(c.year, c.month, c.day), c.second};
    int64_t t = unix_of_day(utc.day) + c.second;
    std::string z = run("TZ='CET-1CEST,M3.5.0,M10.5.0/3' date -d @" + std::to_string(t) +
                        " '+%z %Y %m %d %H %M %S'");
    // The offset comes as sign, two digits of hours and two of minutes: "+0200" gives 2 * 3600 =
    // 7200.
    int sign = z[0] == '-' ? -1 : 1;
    int hh = std::stoi(z.substr(1, 2)), mm = std::stoi(z.substr(3, 2));
    int32_t expected = sign * (hh * 3600 + mm * 60);
    EXPECT_EQ(utc_offset_at(&utc), expected) << z;
    DateStamp local = utc;
    date_to_local(&local);
    EXPECT_EQ(date_diff_seconds(&utc, &local), expected);
    DateRecord r{};
    day_to_date(local.day, &r);
    seconds_to_time(local.second, &r);
    int y, mo, d, h, mi, s;
    // Six characters are skipped: the five of the offset and the space after it.
    ASSERT_EQ(sscanf(z.c_str() + 6, "%d %d %d %d %d %d", &y, &mo, &d, &h, &mi, &s), 6);
    EXPECT_EQ(r.year, y);
    EXPECT_EQ(r.month + 1, mo);
    EXPECT_EQ(r.day, d);
    EXPECT_EQ(r.hour, h);
    EXPECT_EQ(r.minute, mi);
    EXPECT_EQ(r.second, s);
    // The way back has only the local time to go by. On 29 October 2023 02:00 occurs twice, at
    // 00:00 and at 01:00 UTC; the case expects the later one, in standard time.
    date_to_utc(&local);
    EXPECT_EQ(local.day, utc.day);
    EXPECT_EQ(local.second, utc.second);
  }
}

TEST(Calendar, ZeroOffsetChangesNothing) {
  TimeZone zone("UTC0");
  DateStamp s{740000, 500};
  EXPECT_EQ(date_to_local(&s), 0u);
  EXPECT_EQ(s.second, 500u);
  EXPECT_EQ(date_to_utc(&s), 0u);
  EXPECT_EQ(s.day, 740000u);
}

// Patterns and month names come from the base text set, so each test loads it after the memory
// module starts, and TearDown undoes the steps in reverse.
class DatePatterns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    ASSERT_EQ(texts_load(text_set_base(), kBaseKeyTable, kBaseTextTable, make_tag("BASE")),
              STATUS_OK);
    date_patterns_forget();
  }
  void TearDown() override {
    date_patterns_forget();
    text_set_release(text_set_base());
    exit_mem();
  }
};

TEST_F(DatePatterns, EnglishDefaults) {
  DateRecord r{};
  day_to_date(civil_day_number(2026, 2, 5), &r);
  char buffer[kDateTextCapacity];
  EXPECT_EQ(format_date(&r, buffer), 1);
  EXPECT_STREQ(buffer, "05 Mar. 2026");
  seconds_to_time(9 * 3600 + 5 * 60 + 7, &r);
  format_time(&r, buffer);
  EXPECT_STREQ(buffer, "09:05:07");
}

TEST_F(DatePatterns, PatternTable) {
  DateRecord r{};
  day_to_date(civil_day_number(2026, 2, 5), &r);
  r.hour = 7;
  r.minute = 3;
  r.second = 59;
  // The time flag decides what 'm' means: the month when 0, the minute when 1. The last column is
  // the expected return value, the letter of the last field written in lower case, or 0 if there
  // was none. A month without a digit gives its name; with one it gives the number, padded to that
  // width, so "%0m" is "3" and "%2m" is "03".
  struct Case {
    const char* pattern;
    int time;
    const char* out;
    char last;
  } cases[] = {
      {"%2d %m %y", 0, "05 Mar. 2026", 'y'},
      {"%2m", 0, "03", 'm'},
      {"%m/%D/%Y", 0, "Mar./5/2026", 'y'},
      {"%0m", 0, "3", 'm'},
      {"%2y", 0, "2026", 'y'},          // the year is never cut
      {"%6y", 0, "002026", 'y'},
      {"%y %d", 0, "2026 5", 'd'},
      {"%q%%", 0, "q%", 0},             // other letters are copied
      {"%3q", 0, "q", 0},
      {"ab%", 0, "ab", 0},              // '%' at the end ends the output
      {"%2h:%2m:%2s", 1, "07:03:59", 's'},
      {"%H.%M", 1, "7.3", 'm'},
      {"\\'e %d", 0, "\\'e 5", 'd'},    // an escape is copied whole
      {"\xc3\xa9%2d", 0, "\xc3\xa9" "05", 'd'},
      // 31 bytes at most: the piece that does not fit ends the output.
      {"0123456789012345678901234567%y", 0, "0123456789012345678901234567", 0},
      {"012345678901234567890123456%y", 0, "0123456789012345678901234562026", 'y'},
      {"0123456789012345678901234567890\xc3\xa9", 0, "0123456789012345678901234567890", 0},
  };
  for (const Case& c : cases) {
    char buffer[kDateTextCapacity];
    // The capacity rows count bytes: 27 characters and a four-digit year make 31 and fit, while 28
    // and the year would make 32, so the year is dropped whole and 0 is returned.
    EXPECT_EQ(date_pattern_format(c.pattern, &r, c.time, buffer), c.last) << c.pattern;
    EXPECT_STREQ(buffer, c.out) << c.pattern;
  }
}

TEST_F(DatePatterns, MonthNumberWithoutNameText) {
  // A text set without the month names writes the number.
  text_set_release(text_set_base());
  // Forgetting comes after the release, so that nothing remembered from the loaded set can still
  // supply a pattern or a name.
  date_patterns_forget();
  DateRecord r{};
  // Month 11 is December and is written as 12. The full stop seen in "Mar." belongs to the name,
  // so it goes with it.
  day_to_date(civil_day_number(2024, 11, 24), &r);
  char buffer[kDateTextCapacity];
  EXPECT_EQ(format_date(&r, buffer), 1);
  EXPECT_STREQ(buffer, "24 12 2024");
}
