/*
 * Checks the conversions between numbers and text, and the finding and stepping of a number inside
 * a name, mostly from tables of inputs with the expected text and answer. Output variables in the
 * reading tables start at 77, so a row that expects 77 shows that the failing call stored nothing.
 * The last test loads a comma as the separator and runs in a process of its own, so the comma
 * can't reach the other tests.
 */
#include "foundation/number_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/handle_memory.h"
#include "foundation/text_sets.h"
#include "tests/support/fresh_process.h"

TEST(NumberText, DecimalConversionsMatchPrintf) {
  const uint32_t values[] = {0, 1, 9, 10, 99, 100, 1999999999, 2000000000, 4294967295u,
                             3999999999u, 1234567890};
  for (uint32_t v : values) {
    char got[12], want[12];
    std::snprintf(want, sizeof want, "%u", v);
    EXPECT_EQ(uint_to_text(v, got), std::strlen(want));
    EXPECT_STREQ(got, want);
    EXPECT_EQ(uint_digit_count(v), std::strlen(want));
    if (v >= 10) {
      uint_to_text_long(v, got);
      EXPECT_STREQ(got, want);
    }
  }
  const int32_t signed_values[] = {0, -5, 7, -1000000000, -999999999, -2147483647,
                                   INT32_MIN, INT32_MAX};
  for (int32_t v : signed_values) {
    char got[12], want[12];
    std::snprintf(want, sizeof want, "%d", v);
    EXPECT_EQ(int_to_text(v, got), std::strlen(want)) << v;
    EXPECT_STREQ(got, want);
    // The minus sign counts as a digit here: -5 answers 2.
    EXPECT_EQ(int_digit_count(v), std::strlen(want)) << v;
  }
}

TEST(NumberText, Hexadecimal) {
  char b[9];
  // The last argument is the number of digits: 0 writes as many as the value needs, 4 pads with
  // zeros, and 1 keeps only the lowest digit, so 255 gives F.
  uint_to_hex(255, b, 0);
  EXPECT_STREQ(b, "FF");
  uint_to_hex(255, b, 4);
  EXPECT_STREQ(b, "00FF");
  uint_to_hex(255, b, 1);
  EXPECT_STREQ(b, "F");
  uint_to_hex(0, b, 0);
  EXPECT_STREQ(b, "0");
  uint_to_hex(0xDEADBEEF, b, 0);
  EXPECT_STREQ(b, "DEADBEEF");
}

TEST(NumberText, ReadingUnsignedAndSigned) {
  struct Case {
    const char* text;
    Status status;
    uint32_t value;
  } cases[] = {{"4294967295", 0, 4294967295u}, {"4294967296", STATUS_NONE, 77},
               {"12ab", 0, 12},                {"abc", 0, 0},
               {"99999999999", STATUS_NONE, 77}};
  // Reading stops at the first character that is no digit, so "12ab" gives 12 and "abc" gives 0
  // with success. 4294967296 is one past 32 bits and fails.
  for (const Case& c : cases) {
    uint32_t v = 77;
    EXPECT_EQ(text_to_uint(c.text, &v), c.status) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  struct SCase {
    const char* text;
    Status status;
    int32_t value;
  } scases[] = {{"-2147483648", 0, INT32_MIN},
                {"2147483647", 0, INT32_MAX},
                {"+15", 0, 15},
                {"2147483648", STATUS_SIGNED_RANGE, 77},
                {"-2147483649", STATUS_SIGNED_RANGE, 77},
                {"-", STATUS_SIGNED_RANGE, 0},
                {"-x", STATUS_SIGNED_RANGE, 0},
                {"-5000000000", STATUS_NONE, 77}};
  // A number that fits 32 bits unsigned but not signed answers STATUS_SIGNED_RANGE, one past 32
  // bits STATUS_NONE, and both leave the output alone. A minus sign without digits also fails, yet
  // stores 0.
  for (const SCase& c : scases) {
    int32_t v = 77;
    EXPECT_EQ(text_to_int(c.text, &v), c.status) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(NumberText, FixedPointToText) {
  // The number is value divided by 2 to the power of bits: 0x380 with 8 bits is 896 / 256 = 3.5.
  // Uneven fractions are rounded up, not to the nearest: 255 / 256 = 0.99609 gives 0.997. Reading
  // back cuts off, and 0.996 * 256 = 254.98 would return 254.
  struct Case {
    uint32_t value, bits;
    const char* text;
  } cases[] = {{0x300, 8, "3"},     {0x380, 8, "3.5"},
               {1, 8, "0.004"},     {0x140, 8, "1.25"},
               {5, 0, "5"},         {0x18000, 16, "1.5"},
               {0x600, 10, "1.5"},  {1, 31, "0.00001"},
               // A player's frame rate: 97.65625 frames a second, not "97.66".
               {25000, 8, "97.657"}, {0x1F, 5, "0.969"},
               {0xFF, 8, "0.997"},  {0x3FF, 10, "0.9991"}};
  for (const Case& c : cases) {
    char b[24];
    EXPECT_EQ(fixed_to_text(c.value, c.bits, b), std::strlen(c.text));
    EXPECT_STREQ(b, c.text) << c.value << "/" << c.bits;
  }
  char b[24];
  EXPECT_EQ(fixed_to_text_signed(-0x380, 8, b), 4u);
  EXPECT_STREQ(b, "-3.5");
}

TEST(NumberText, TextToFixedPoint) {
  struct Case {
    const char* text;
    Status status;
    uint32_t value;
  } cases[] = {{"1,5", 0, 0x180},
               {"1.5", 0, 0x180},
               {"1.2345", 0, 0x13B},
               {"0.503", 0, 128},
               {"7", 0, 0x700},
               {"16777215", 0, 0xFFFFFF00u},
               {"16777216", STATUS_NONE, 16777216},
               // Past 32 bits the number must not read as 0 with success.
               {"99999999999", STATUS_NONE, 77},
               {"99999999999.5", STATUS_NONE, 77}};
  // Reading gives 8 fraction bits and cuts off: 1.2345 counts as 1.234, and 0.234 * 256 = 59.9
  // gives 0x3B. The integer part has 24 bits, so 16777216 fails, but unlike the longer numbers it
  // leaves the unshifted integer in the output.
  for (const Case& c : cases) {
    uint32_t v = 77;
    EXPECT_EQ(text_to_fixed(c.text, &v), c.status) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Writing and reading back gives the same value for every step of 8 fraction bits.
  for (uint32_t v = 0; v < 0x400; ++v) {
    char b[24];
    fixed_to_text(v, 8, b);
    uint32_t back = 0;
    ASSERT_EQ(text_to_fixed(b, &back), 0);
    EXPECT_EQ(back, v) << b;
  }
  int32_t s = 0;
  EXPECT_EQ(text_to_fixed_signed("-1.5", &s), 0);
  EXPECT_EQ(s, -0x180);
  EXPECT_EQ(text_to_fixed_signed("9000000", &s), STATUS_SIGNED_RANGE);
  // The lowest signed value: -8388608 * 256 is exactly INT32_MIN.
  EXPECT_EQ(text_to_fixed_signed("-8388608", &s), 0);
  EXPECT_EQ(s, INT32_MIN);
}

TEST(NumberText, FindNumbersInText) {
  NumberField f;
  text_number_find_first("take-12x34", &f);
  // length is that of the whole text; start and end enclose the number, end one past its last
  // digit. The dash before 12 belongs to the field, so it starts at 4.
  EXPECT_EQ(f.length, 10);
  EXPECT_EQ(f.start, 4);
  EXPECT_EQ(f.end, 7);
  text_number_find_first("none", &f);
  EXPECT_EQ(f.start, 4);
  EXPECT_EQ(f.end, 4);
  text_number_find_first(nullptr, &f);
  EXPECT_EQ(f.length + f.start + f.end, 0);
  // An escape's letter is no digit.
  text_number_find_first("a\\0b7", &f);
  EXPECT_EQ(f.start, 4);
  text_number_find_last("a12b345c", &f, 0);
  EXPECT_EQ(f.start, 4);
  EXPECT_EQ(f.end, 7);
  // A limit above 0 makes the search see only that many bytes: "a12b" has 12 as its last number,
  // and length becomes 4.
  text_number_find_last("a12b345c", &f, 4);
  EXPECT_EQ(f.length, 4);
  EXPECT_EQ(f.start, 1);
  EXPECT_EQ(f.end, 3);
  text_number_find_last("x-5", &f, 0);
  EXPECT_EQ(f.start, 1);
  text_number_find_last("abc", &f, 2);
  EXPECT_EQ(f.start, 2);
  EXPECT_EQ(f.end, 2);
}

TEST(NumberText, SetWidthMovesTheRest) {
  char t[16] = "ab12cd";
  NumberField f{6, 2, 4};
  // The field grows from 2 to 5 characters, so "cd" and the terminator move up by 3 and the length
  // goes from 6 to 9.
  EXPECT_EQ(text_number_set_width(t, &f, 5, 16), 5);
  EXPECT_EQ(f.length, 9);
  EXPECT_STREQ(t + 7, "cd");
  // Cut to the capacity: 10 bytes hold 2 + w + 2 + terminator.
  char u[10] = "ab12cd";
  NumberField g{6, 2, 4};
  EXPECT_EQ(text_number_set_width(u, &g, 9, 10), 5);
  char v[4] = "ab1";
  NumberField h{3, 3, 3};
  // Three characters and the terminator fill all four bytes, so no width is left.
  EXPECT_EQ(text_number_set_width(v, &h, 2, 4), 0);
}

TEST(NumberText, DecimalTextAdd) {
  struct Case {
    const char *a, *b;
    int strip;
    const char* sum;
  } cases[] = {{"0009", "1", 0, "0010"},
               {"9999", "1", 0, "10000"},
               {"-5", "10", 1, "5"},
               {"-5", "10", 0, "05"},
               {"5", "-10", 0, "-05"},
               {"-1", "1", 0, "0"},
               {"-0001", "1", 0, "0000"},
               {"123456789012345678901234567890", "1", 0, "123456789012345678901234567891"},
               {"+7", "-3", 0, "4"},
               {"0100", "-1", 1, "99"}};
  // Without strip the sum keeps the digit count of the longer operand, so 5 + -10 gives -05. A
  // zero sum has no minus sign. The 30-digit row fits no 64-bit integer, so the addition has to
  // work on the digits.
  for (const Case& c : cases) {
    char d[64];
    EXPECT_EQ(decimal_text_add(c.a, c.b, d, c.strip), std::strlen(c.sum));
    EXPECT_STREQ(d, c.sum) << c.a << " + " << c.b;
  }
}

TEST(NumberText, DigitTextIncrement) {
  char a[8] = "129";
  EXPECT_EQ(digit_text_increment(a), 0);
  EXPECT_STREQ(a, "130");
  char b[8] = "999";
  // The answer 1 tells that the text grew by a digit.
  EXPECT_EQ(digit_text_increment(b), 1);
  EXPECT_STREQ(b, "1000");
  char c[8] = "";
  EXPECT_EQ(digit_text_increment(c), 0);
  EXPECT_STREQ(c, "1");
}

TEST(NumberText, SteppingNames) {
  struct Case {
    const char* before;
    // value is added to the number, or replaces it when set is 1. In these rows limit 0 answers
    // the new length of the text, while -1 keeps the step ahead of the extension and answers the
    // offset behind the number, 9 for frame0010.tga.
    int32_t value, limit;
    // With decimal 1 the step counts in the last decimal place: 9.9 becomes 10.0. With set 1
    // leading zeros hold the width: 7 turns take0012 into take0007, but take12 into take7.
    int decimal, set;
    const char* after;
    int32_t answer;
  } cases[] = {
      {"frame0009.tga", 1, -1, 0, 0, "frame0010.tga", 9},
      {"frame0009.tga", 1, 0, 0, 0, "frame0010.tga", 13},
      {"frame9", 1, 0, 0, 0, "frame10", 7},
      {"frame0099", 1, 0, 0, 0, "frame0100", 9},
      {"frame9999", 1, 0, 0, 0, "frame10000", 10},
      {"frame0010", -1, 0, 0, 0, "frame0009", 9},
      {"picture.tga", 1, -1, 0, 0, "picture1.tga", 8},
      {"picture", 3, 0, 0, 0, "picture3", 8},
      // A dash inside a name separates its number; it is no minus sign.
      {"shot-1", 1, 0, 0, 0, "shot-2", 6},
      {"shot-9.tga", 1, -1, 0, 0, "shot-10.tga", 7},
      {"-5", 10, 0, 0, 0, "5", 1},
      {"x = -5", 10, 0, 0, 0, "x = 5", 5},
      {"9.9", 1, 0, 1, 0, "10.0", 4},
      {"-0.5", 1, 0, 1, 0, "-0.4", 4},
      {"x-0.5", 1, 0, 1, 0, "x-0.6", 5},
      {"0.0", -1, 0, 1, 0, "-0.1", 4},
      {"take0012", 7, 0, 0, 1, "take0007", 8},
      {"take12", 7, 0, 0, 1, "take7", 5},
      {"take0012", 12345, 0, 0, 1, "take12345", 9},
      {"frame0009.tga", 0, -1, 0, 0, "frame0009.tga", 9},
      {"take5.tar.gz", 1, -1, 0, 0, "take6.tar.gz", 5},
      {"archive.tar.gz", 2, -1, 0, 0, "archive2.tar.gz", 8},
      {"dir.d/file", 1, -1, 0, 0, "dir.d/file1", 11},
  };
  for (const Case& c : cases) {
    char t[64];
    std::strcpy(t, c.before);
    EXPECT_EQ(text_number_step(t, c.value, 64, c.limit, c.decimal, c.set), c.answer) << c.before;
    EXPECT_STREQ(t, c.after) << c.before;
  }
}

TEST(NumberText, SteppingKeepsTheCapacity) {
  char t[8] = "ab9999";
  // 10000 needs five digits; a capacity of 7 leaves room for four behind "ab": the lowest
  // digits are kept.
  EXPECT_EQ(text_number_step(t, 1, 7, 0, 0, 0), 6);
  EXPECT_STREQ(t, "ab0000");
  char u[8] = "ab9";
  // 9 + 123456 = 123465 has six digits, and four fit between "ab" and the terminator.
  EXPECT_EQ(text_number_step(u, 123456, 7, 0, 0, 0), 6);
  EXPECT_STREQ(u, "ab3465");
}

TEST(NumberTextSeparator, ComesFromTheBaseTexts) {
  run_in_fresh_process([] {
    Problems problems;
    init_mem();
    char b[24];
    // Converting once before the load also shows that the default point isn't kept when text 38
    // then brings another separator.
    fixed_to_text(0x180, 8, b);
    problems.expect(std::string(b) == "1.5", std::string("before the texts: ") + b);
    const TextTableEntry comma[] = {{38, 0, ","}, {0, 0, nullptr}};
    texts_load(text_set_base(), nullptr, comma, 0);
    fixed_to_text(0x180, 8, b);
    problems.expect(std::string(b) == "1,5", std::string("with the texts: ") + b);
    uint32_t v = 0;
    problems.expect(text_to_fixed("2,25", &v) == 0 && v == 0x240, "reading with a comma");
    text_set_release(text_set_base());
    exit_mem();
    return problems.text;
  });
}
