// The value texts of the mover panel against exact fraction arithmetic of the fixed-point rule:
// decimals with trailing zeros dropped, percentages, the sign of negatives, angles in degrees
// with the degree escape, and degrees close to the exact conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "windows/camera/value_texts.h"

namespace {

TEST(ValueTexts, FixedPointValuesBecomeTheirTexts) {
  const struct {
    int32_t value;
    int32_t type;
    const char* text;
  } cases[] = {
      {0x20000, kValuePlain, "1"},
      {0x30000, kValuePlain, "1.5"},
      {0, kValuePlain, "0"},
      {1, kValuePlain, "0.000008"},
      {0x1FFFF, kValuePlain, "0.999992"},
      {0x7FFFFFFF, kValuePlain, "16383.999992"},
      {0x1900000, kValuePercent, "200%"},
      {0x30000, kValueNegative, "-1.5"},
      {-0x30000, kValueStored, "-1.5"},
      {0x30000, kValueStored, "1.5"},
      {65536, kValueAngle, "28.648\\_o"},
      {-65536, kValueAngle, "-28.648\\_o"},
      {0, kValueAngle, "0\\_o"},
      {0x6487E, kValueAngle, "179.999\\_o"},
  };
  for (const auto& c : cases) {
    char text[kValueTextBytes];
    std::memset(text, 'x', sizeof text);
    value_text_format(text, c.value, c.type);
    EXPECT_STREQ(text, c.text) << c.value << " type " << c.type;
    EXPECT_LE(std::strlen(text), 18u);
  }
}

TEST(ValueTexts, AnglesAreWithinAThousandthOfADegree) {
  for (double radians : {0.1, 1.0, 2.5, -0.75, 3.14159, -3.0, 0.001}) {
    char text[kValueTextBytes];
    value_text_format(text, int32_t(std::floor(radians * 131072 + 0.5)), kValueAngle);
    const std::string s(text);
    ASSERT_EQ(s.substr(s.size() - 3), "\\_o") << radians;
    const double shown = std::strtod(s.c_str(), nullptr);
    EXPECT_NEAR(shown, radians * 180.0 / M_PI, 0.001) << radians << " " << s;
  }
}

TEST(ValueTexts, DoublesRoundThroughTheFixedPointForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1.5, "1.5"}, {-1.5, "-1.5"}, {0.25, "0.25"}, {-0.0000001, "0"}, {2.0, "2"}};
  for (const auto& c : cases) {
    char text[kValueTextBytes];
    value_text_from_double(text, c.value);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

}  // namespace
