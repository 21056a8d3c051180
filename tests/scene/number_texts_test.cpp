// Number texts against exact values: every case's fixed-point word is the exact fraction
// n / 131072 written as an integer, so a rounding or order-of-operations fault shows.
#include "scene/number_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/byte_order.h"

namespace {

struct NumberCase {
  const char* text;
  uint32_t options;
  int32_t word;       // the fixed-point (or plain, with 0x10) result
  uint32_t consumed;
};

// Expressions are worked strictly from left to right: 2+3*4 is (2+3)*4 = 20, not 14. One
// fixed-point unit is 131072, so 1.5 gives 196608, which is 0x00030000.
TEST(NumberTexts, ReadsExpressionsIntoExactWords) {
  // Reading stops at a blank or a line end, so "3 + 2" gives 3 with one character consumed.
  // Without kNumberNoClamp 100000 is held at 16383. kNumberInteger cuts the fraction toward zero,
  // and 4294967295 wraps to -1 in the 32-bit word.
  static const NumberCase kCases[] = {
      {"1.5", 0, 0x00030000, 3},
      {"1e2", 0, 100 << 17, 3},
      {"2.5e-1", 0, 1 << 15, 6},
      {"/4", 0, 1 << 15, 2},
      {"2+3*4", 0, 20 << 17, 5},
      {"3--2", 0, 5 << 17, 4},
      {"3 + 2", 0, 3 << 17, 1},
      {"-0.25", 0, -(1 << 15), 5},
      {"50%", kNumberPercent, 1 << 16, 3},
      {"100000", 0, 16383 << 17, 6},
      {"-100000", 0, -(16383 << 17), 7},
      {"100000", kNumberInteger | kNumberNoClamp, 100000, 6},
      {"7.9", kNumberInteger, 7, 3},
      {"-7.9", kNumberInteger, -7, 4},
      {"4294967295", kNumberInteger | kNumberNoClamp, -1, 10},
      {"512p", kNumberPixels, 4 << 17, 4},  // scale 32768: 512 x 256 / 32768
      {"1.5\n", 0, 0x00030000, 3},
  };
  for (const NumberCase& c : kCases) {
    int32_t word = 0;
    uint32_t consumed = 0;
    ASSERT_EQ(number_text_parse(c.text, &word, nullptr, &consumed, 32768, c.options), STATUS_OK)
        << c.text;
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
}

// A suffix counts as malformed when its option is not set: "50%" is accepted above with
// kNumberPercent and refused here with 0. A division by zero is refused in the same way.
TEST(NumberTexts, RefusesMalformedTextsAndWritesNothing) {
  static const struct {
    const char* text;
    uint32_t options;
  } kBad[] = {{"1..2", 0}, {"1e2e3", 0}, {"1e2.5", 0}, {"50%", 0}, {"2p", 0}, {"1rad", 0},
              {"1/0", 0},  {"", 0},      {"abc", 0},   {"1+", 0}, {"1x", 0}, {" 5", kNumberRelative},
              {"e5", 0},   {"1e", 0}};
  for (const auto& c : kBad) {
    // The three outputs start with values that no case would produce, so a partial write before
    // the refusal shows up.
    int32_t word = 12345;
    double real = 6.5;
    uint32_t consumed = 99;
    EXPECT_EQ(number_text_parse(c.text, &word, &real, &consumed, 0, c.options), STATUS_DAMAGED)
        << '"' << c.text << '"';
    EXPECT_EQ(word, 12345) << c.text;
    EXPECT_EQ(real, 6.5) << c.text;
    EXPECT_EQ(consumed, 99u) << c.text;
  }
}

TEST(NumberTexts, LeadingOperatorAppliesTheTextToTheCurrentValue) {
  // The current value is the left operand of the first operator, again without precedence: "-3*2"
  // on 10 is (10-3)*2 = 14. A plain "7" replaces the value.
  static const struct {
    const char* text;
    double result;
  } kCases[] = {{"+5", 15}, {"*2", 20}, {"/4", 2.5}, {"7", 7}, {"-3*2", 14}};
  for (const auto& c : kCases) {
    double real = 10;
    ASSERT_EQ(number_text_parse(c.text, nullptr, &real, nullptr, 0, kNumberRelative), STATUS_OK);
    EXPECT_EQ(real, c.result) << c.text;
    // The same from a fixed-point current value when no double is given.
    int32_t word = 10 << 17;
    ASSERT_EQ(number_text_parse(c.text, &word, nullptr, nullptr, 0, kNumberRelative), STATUS_OK);
    // The results are exact in binary, for example 2.5 * 131072 = 327680, so the cast loses
    // nothing.
    EXPECT_EQ(word, int32_t(c.result * 131072)) << c.text;
  }
  // Without the option a leading '-' is the sign of the value, not an operator.
  double real = 10;
  ASSERT_EQ(number_text_parse("-3", nullptr, &real, nullptr, 0, 0), STATUS_OK);
  EXPECT_EQ(real, -3);
}

TEST(NumberTexts, AnglesReadInDegreesAndComeBackInRadians) {
  double real = 0;
  ASSERT_EQ(number_text_parse("90", nullptr, &real, nullptr, 0, kNumberAngle), STATUS_OK);
  EXPECT_DOUBLE_EQ(real, 90 * kDegree);
  // The rad suffix overrides the degree reading, so 1 comes back unconverted.
  ASSERT_EQ(number_text_parse("1rad", nullptr, &real, nullptr, 0, kNumberAngle), STATUS_OK);
  EXPECT_DOUBLE_EQ(real, 1.0);
  ASSERT_EQ(number_text_parse("45\\_o", nullptr, &real, nullptr, 0, kNumberAngle), STATUS_OK);
  EXPECT_DOUBLE_EQ(real, 45 * kDegree);
  // A relative edit works on the degrees the user sees.
  real = 90 * kDegree;
  ASSERT_EQ(number_text_parse("+90", nullptr, &real, nullptr, 0, kNumberAngle | kNumberRelative),
            STATUS_OK);
  // The value goes from radians to degrees and back, so a small rounding difference is allowed.
  EXPECT_NEAR(real, 180 * kDegree, 1e-12);
}

TEST(NumberTexts, FormatsStoredWordsWithSixDecimals) {
  static const struct {
    int32_t word;
    const char* text;
  } kCases[] = {{0x00030000, "     1.500000"}, {-(1 << 15), "    -0.250000"},
                {0, "     0.000000"},          {-(3 << 17), "    -3.000000"},
                {16383 << 17, " 16383.000000"}, {1, "     0.000008"}};
  for (const auto& c : kCases) {
    uint8_t stored[4];
    be32_write(stored, uint32_t(c.word));
    // The text is 13 characters wide, so 14 bytes leave room for just the terminator. The '#'
    // filling makes a missing terminator visible.
    char text[14];
    std::memset(text, '#', sizeof text);
    fixed17_format(text, stored);
    EXPECT_STREQ(text, c.text) << c.word;
  }
}

}  // namespace
