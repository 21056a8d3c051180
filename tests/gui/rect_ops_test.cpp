// Rectangle algebra, by tables of cases.
#include "gui/rect_ops.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Compares all four edges exactly, so even an inverted rectangle has to match number for number.
bool same(const Rect& a, const Rect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The second argument is both input and result, and it is written even when nothing overlaps. The
// starts take the larger value and the ends the smaller, so two rectangles apart give the inverted
// {20, 20, 10, 10} along with STATUS_NONE.
TEST(RectIntersect, Cases) {
  struct Case {
    Rect a, b, result;
    Status status;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, STATUS_OK},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, STATUS_NONE},  // shares an edge
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, STATUS_OK},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, STATUS_NONE},
  };
  for (const Case& c : cases) {
    Rect b = c.b;
    EXPECT_EQ(rect_intersect(&c.a, &b), c.status);
    EXPECT_TRUE(same(b, c.result));
  }
}

// The union also lands in the second argument: the smaller starts 0 and 5 and the larger ends 20
// and 30. Two empty inputs give STATUS_NONE.
TEST(RectUnion, Cases) {
  Rect b = {5, 5, 20, 20};
  Rect a = {0, 8, 10, 30};
  EXPECT_EQ(rect_union(&a, &b), STATUS_OK);
  EXPECT_TRUE(same(b, {0, 5, 20, 30}));
  Rect e1 = {0, 0, 0, 0}, e2 = {0, 0, 0, 0};
  EXPECT_EQ(rect_union(&e1, &e2), STATUS_NONE);
}

// The order of the parts is checked too: the full-width bands above and below the hole come first,
// then the left and right pieces, cut to the hole's rows.
TEST(RectSubtract, Cases) {
  struct Case {
    Rect hole, r;
    std::vector<Rect> parts;
  } cases[] = {
      {{0, 0, 100, 100}, {10, 10, 20, 20}, {}},                   // hole covers r
      {{0, 0, 30, 10}, {0, 10, 30, 20}, {{0, 10, 30, 20}}},       // hole only touches the top
      {{10, 10, 20, 20}, {5, 5, 5, 30}, {}},                      // r empty
      {{10, 10, 20, 20},
       {0, 0, 30, 30},
       {{0, 0, 30, 10}, {0, 20, 30, 30}, {0, 10, 10, 20}, {20, 10, 30, 20}}},
      {{10, 0, 20, 40}, {0, 10, 30, 20}, {{0, 10, 10, 20}, {20, 10, 30, 20}}},
      {{-5, 5, 15, 40}, {0, 0, 10, 10}, {{0, 0, 10, 5}}},
  };
  for (const Case& c : cases) {
    Rect out[4];
    int32_t n = rect_subtract(&c.hole, &c.r, out);
    // Stops on a wrong count, since the loop below indexes the expected parts by n.
    ASSERT_EQ(n, int32_t(c.parts.size()));
    for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(same(out[i], c.parts[size_t(i)])) << i;
  }
}

// Line ends are inclusive while the rectangle's x2 and y2 are not, so a line running out to x = 20
// is cut at 10, not 11. The coordinates are compared only when some of the line is left.
TEST(LineClip, Cases) {
  Rect r = {0, 0, 11, 11};  // pixels 0 to 10 inside
  struct Case {
    int32_t in[4];
    Status status;
    int32_t out[4];
  } cases[] = {
      {{2, 2, 8, 8}, STATUS_OK, {2, 2, 8, 8}},
      {{-10, 5, 20, 5}, STATUS_OK, {0, 5, 10, 5}},
      {{5, -10, 5, 30}, STATUS_OK, {5, 0, 5, 10}},
      {{-10, -10, 20, 20}, STATUS_OK, {0, 0, 10, 10}},
      {{-10, 20, -1, 30}, STATUS_NONE, {}},
      {{12, 0, 20, 10}, STATUS_NONE, {}},
  };
  for (const Case& c : cases) {
    int32_t line[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    ASSERT_EQ(line_clip(&r, line), c.status);
    if (c.status == STATUS_OK)
      for (int i = 0; i < 4; ++i) EXPECT_EQ(line[i], c.out[i]) << i;
  }
}

}  // namespace
