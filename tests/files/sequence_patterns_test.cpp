// Sequence name patterns.
#include "files/sequence_patterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Rates are frames per second times 256, so fractional rates fit an integer: 7672 / 256 is about
// 29.97.
constexpr int32_t k25 = 25 * 256;

// One expansion with base name "shot" and extension "tga". A null second name makes <N> use the
// base name, and a null group makes <G(none)> give the text in its parentheses.
struct ExpandCase {
  const char* pattern;
  const char* second;
  const char* group;
  int32_t frame;
  int32_t rate;
  const char* result;
};

TEST(SequencePatterns, ExpandsFieldsForOneFrame) {
  static const ExpandCase kCases[] = {
      {"<F>.<0000>.<X>", nullptr, nullptr, 7, k25, "shot.0007.tga"},
      {"<f>.<0000>.<x>", nullptr, nullptr, 12, k25, "shot.0012.tga"},
      {"<F>_<100>", nullptr, nullptr, 12, k25, "shot_112"},
      {"<F>.<X>", nullptr, nullptr, 5, k25, "shot.tga5"},
      {"<N>-<D>.<0>", nullptr, nullptr, 3, k25, "shot-shot.3"},
      {"<N>.<0>", "take2", nullptr, 3, k25, "take2.3"},
      {"<G(none)>/<F><00>", nullptr, nullptr, 1, k25, "(none)/shot01"},
      {"<G(none)>/<F><00>", nullptr, "grp", 1, k25, "grp/shot01"},
      {"<F>.<1:00:00%0>", nullptr, nullptr, 1, k25, "shot.00.01.00.00"},
      {"<F>.<0%0>", nullptr, nullptr, 0, k25, "shot.00.00.00.00"},
      {"<F>.<0%0>", nullptr, nullptr, 26, k25, "shot.00.00.01.00"},
      {"<F>.<1:10%4>", nullptr, nullptr, 2, k25, "shot.0037"},
      {"<F>.<1:10>", nullptr, nullptr, 2, k25, "shot.000037"},
      {"<F><Q>.<0>", nullptr, nullptr, 4, k25, "shot.4"},
      {"s\\'ehot<0>", nullptr, nullptr, 4, k25, "s\\'ehot4"},
  };
  for (const ExpandCase& c : kCases) {
    char out[kPatternResultSize + 1];
    uint32_t n = pattern_expand(out, c.pattern, "shot", c.second, nullptr, c.group, "tga", c.frame,
                                c.rate);
    EXPECT_STREQ(out, c.result) << c.pattern;
    EXPECT_EQ(n, std::strlen(c.result)) << c.pattern;
  }
}

TEST(SequencePatterns, TheResultNeverPassesItsBound) {
  std::string base(300, 'b');
  char out[kPatternResultSize + 8];
  // The '#' filling makes a write behind the terminator visible at index kPatternResultSize + 1.
  std::memset(out, '#', sizeof out);
  uint32_t n = pattern_expand(out, "<F><F>.<0000>", base.c_str(), nullptr, nullptr, nullptr, "x",
                              1, k25);
  EXPECT_EQ(n, 300u) << "the second base name does not fit and ends the expansion";
  EXPECT_EQ(std::string(out), base);
  EXPECT_EQ(out[kPatternResultSize + 1], '#');
}

// Digits are -1 for a plain number, 6 for a colon form without "%", and otherwise the digit after
// "%", or 0 if none follows. <1:2:3:4> at 25 is 90000 + 3000 + 75 + 4 = 93079.
TEST(SequencePatterns, ReadsNumberFields) {
  static const struct {
    const char* text;
    int32_t value, digits;
  } kCases[] = {{"<F>.<0000>", 0, -1}, {"a<12>", 12, -1},     {"<1:00:00%0>", 1500, 0},
                {"<2:5>", 55, 6},      {"<1: 5%3>", 30, 3},   {"<F>", 0, -1},
                {"<7%>", 7, 0},        {"<1:2:3:4>", 93079, 6}, {"<1:x>", 1, 6}};
  for (const auto& c : kCases) {
    int32_t digits = 99;
    EXPECT_EQ(pattern_number_field(c.text, k25, &digits), c.value) << c.text;
    EXPECT_EQ(digits, c.digits) << c.text;
  }
  // The seconds are converted at the rate, rounded down: 1 s at 29.97 is 29 frames.
  EXPECT_EQ(pattern_number_field("<1:0>", 7672, nullptr), 29);
}

}  // namespace
