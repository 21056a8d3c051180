// Sequence name patterns and the text marks of printed x-sheet cells.
#include "files/sequence_patterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/print_cell_marks.h"
#include "scene/cell_texts.h"

namespace {
constexpr int32_t k25 = 25 * 256;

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
  std::memset(out, '#', sizeof out);
  uint32_t n = pattern_expand(out, "<F><F>.<0000>", base.c_str(), nullptr, nullptr, nullptr, "x",
                              1, k25);
  EXPECT_EQ(n, 300u) << "the second base name does not fit and ends the expansion";
  EXPECT_EQ(std::string(out), base);
  EXPECT_EQ(out[kPatternResultSize + 1], '#');
}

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

std::string marks(int32_t kind, int32_t width, int64_t v0, int64_t v1 = 0, int32_t* answer = nullptr) {
  char line[16];
  std::memset(line, 'o', sizeof line);
  line[15] = 0;
  int64_t values[2] = {v0, v1};
  int32_t a = print_cell_marks(line, kind, 2, width, values);
  if (answer) *answer = a;
  return std::string(line, 12);
}

TEST(PrintCellMarks, WritesTheMarkOfEachKind) {
  const int64_t two_keys = cell_key_pair_encode(0x12, 1, 1);
  const int64_t one_key = cell_key_pair_encode(0x33, 1, 1);
  static const char* const kNothing = "oooooooooooo";
  const struct {
    int32_t kind, width;
    int64_t v0, v1;
    const char* line;
  } kCases[] = {
      {0, 4, 0, 0, "oo----oooooo"},
      {1, 2, 0, 0, "oo--oooooooo"},
      {3, 1, 0, 0, "oo|ooooooooo"},
      {4, 1, 0, 0, "oo%ooooooooo"},
      {5, 1, 0, 0, "oo%ooooooooo"},
      {6, 1, 0, 0, "oo ooooooooo"},
      // Bars in a field of 8 (positions 2..9), drawn from the right end.
      {8, 8, 16383, 0, "oo  o=====oo"},  // level 10: the third position keeps its character
      {8, 8, 99999, 0, "oo  o=====oo"},  // values above 0x3FFF count as 0x3FFF
      {8, 8, 4300, 0, "oo      -=oo"},   // level 3
      {8, 8, 4000, 0, "oo      o=oo"},   // level 2
      {8, 8, 800, 0, kNothing},           // level 0 leaves the field untouched
      {8, 0, 16383, 0, kNothing},         // so does a width of 0
      {17, 8, 9000, 9000, "oo    o===oo"}, // level 6
      {17, 8, 40000, 40000, "oo  o=====oo"},
      {9, 1, 'E', 0, "oo*ooooooooo"},
      {9, 1, 'M', 0, "oo%ooooooooo"},
      {9, 1, 'P', 0, "oo#ooooooooo"},
      {9, 1, 'S', 0, "oo~ooooooooo"},
      {9, 1, 'X', 0, "oo@ooooooooo"},
      {9, 1, 'Q', 0, "oo ooooooooo"},
      {11, 0, 255, 0, "oo100ooooooo"},
      {14, 0, 128, 0, "oo51%ooooooo"},
      {11, 0, 1, 0, "oo 1%ooooooo"},
      {11, 0, 0, 0, "oo 0%ooooooo"},
      {12, 0, two_keys, 0, "oo BCooooooo"},
      {15, 0, one_key, 0, "oo D ooooooo"},
      {2, 4, 0, 0, kNothing},
      {13, 4, 0, 0, kNothing},
  };
  for (const auto& c : kCases) {
    int32_t answer = -1;
    EXPECT_EQ(marks(c.kind, c.width, c.v0, c.v1, &answer), c.line) << c.kind << " " << c.v0;
    EXPECT_EQ(answer, 0) << c.kind;
  }
  int32_t answer = 0;
  EXPECT_EQ(marks(7, 4, 0, 0, &answer), kNothing);
  EXPECT_EQ(answer, 1);
}

}  // namespace
