// The text marks of printed x-sheet cells.
#include "formats/print_cell_marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/cell_texts.h"

namespace {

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
