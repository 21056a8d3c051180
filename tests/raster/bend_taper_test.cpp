// Bend and taper: identities, the vertical taper's column heights and sampling, bends keeping
// both ends and moving the middle by about m x n / 4096, extreme factors, the run-coded form
// agreeing with the raw one, and results that do not depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster/bend_taper.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

// Each pixel names its position: 0xFF000000 | y << 12 | x.
Words positions(int w, int h) {
  Words p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
  return p;
}
int x_of(uint32_t v) { return int(v & 0xFFF); }
int y_of(uint32_t v) { return int((v >> 12) & 0xFFF); }

TEST(BendTaper, IdentitiesLeaveThePictureAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TransformParams cases[] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, -3}, {nan, 0, 1, 1}, {0, 0, INFINITY, 1}};
  for (const TransformParams& t : cases) {
    Words p = positions(40, 30);
    bend_and_taper(p.data(), 40, 30, &t);
    EXPECT_EQ(p, positions(40, 30)) << t.a << " " << t.b << " " << t.c << " " << t.d;
  }
  const TransformParams strong{1, 1, 1, 1};
  Words line = positions(1, 30);
  bend_and_taper(line.data(), 1, 30, &strong);
  EXPECT_EQ(line, positions(1, 30));
  Words row = positions(30, 1);
  runs_bend_and_taper(row.data(), 30, 1, &strong);
  EXPECT_EQ(row, positions(30, 1));
}

TEST(BendTaper, VerticalTaperShrinksColumnsTowardsTheTop) {
  const int w = 50, h = 41;
  Words p = positions(w, h);
  const TransformParams t{1, 0, 0, 1};
  bend_and_taper(p.data(), w, h, &t);
  int previous = h;
  for (int x = 0; x < w; ++x) {
    int height = 0;
    while (height < h && p[size_t(height) * w + x] != T) ++height;
    for (int y = height; y < h; ++y) ASSERT_EQ(p[size_t(y) * w + x], T) << x << "," << y;
    ASSERT_LE(height, previous) << x;
    ASSERT_GE(height, 1);
    // Nearest rows of the same column, from the top down, the first row kept.
    ASSERT_EQ(p[x], positions(w, h)[x]);
    for (int y = 1; y < height; ++y) {
      ASSERT_EQ(x_of(p[size_t(y) * w + x]), x);
      ASSERT_GT(y_of(p[size_t(y) * w + x]), y_of(p[size_t(y - 1) * w + x]));
    }
    previous = height;
  }
  int first = 0, last = 0;
  while (p[size_t(first) * w] != T && first + 1 < h) ++first;
  while (p[size_t(last) * w + w - 1] != T) ++last;
  EXPECT_GE(first, h - 1);
  EXPECT_EQ(last, 21);  // floor(41 / 2 + 0.5)
}

// Where the middle pixel of a bent line comes from, counted from the line's start end.
TEST(BendTaper, BendsKeepBothEndsAndShiftTheMiddle) {
  const int w = 400, h = 3;
  Words rows = positions(w, h);
  const TransformParams along_rows{1, 0, 1, 1};  // amount 723, walked from the right
  bend_and_taper(rows.data(), w, h, &along_rows);
  const uint32_t* row = rows.data();
  EXPECT_EQ(x_of(row[w - 1]), w - 1);
  EXPECT_EQ(x_of(row[0]), 0);
  for (int x = 1; x < w; ++x) ASSERT_GE(x_of(row[x]), x_of(row[x - 1]));
  const int moved = (w - 1 - x_of(row[200])) - (w - 1 - 200);
  EXPECT_NEAR(moved, 723.0 * w / 4096, 3);

  const int cw = 3, ch = 300;
  Words columns = positions(cw, ch);
  const TransformParams along_columns{0, 0, 1, 0};  // amount 1023, walked from the bottom
  bend_and_taper(columns.data(), cw, ch, &along_columns);
  EXPECT_EQ(y_of(columns[size_t(ch - 1) * cw + 1]), ch - 1);
  EXPECT_EQ(y_of(columns[1]), 0);
  const int from_bottom = ch - 1 - y_of(columns[size_t(ch - 1 - 150) * cw + 1]);
  EXPECT_NEAR(from_bottom - 150, 1023.0 * ch / 4096, 3);
  const TransformParams from_top{0, 0, -1, 0};
  Words top = positions(cw, ch);
  bend_and_taper(top.data(), cw, ch, &from_top);
  EXPECT_NEAR(y_of(top[size_t(150) * cw]) - 150, 1023.0 * ch / 4096, 3);
}

TEST(BendTaper, ExtremeTapersEmptyTheFarLines) {
  const int w = 30, h = 20;
  Words p = positions(w, h);
  const TransformParams t{1e9, -1e9, 0.5, 2};
  bend_and_taper(p.data(), w, h, &t);
  for (uint32_t v : p) ASSERT_TRUE(v == T || v >> 24 == 0xFF);
  for (int y = 0; y < h; ++y) EXPECT_EQ(p[size_t(y) * w + w - 1], T);
}

TEST(BendTaper, RunCodedFormAndThreadCounts) {
  const int w = 300, h = 260;
  const Words raw = blocky_picture(w, h, 77);
  const TransformParams cases[] = {{0.7, 0.4, 0.3, 1}, {-0.5, 0, -2, 1}, {0, -0.8, 1, -1}, {2, 3, 0, 0.25}};
  for (const TransformParams& t : cases) {
    Words one = raw, many = raw;
    {
      Threads threads(1);
      bend_and_taper(one.data(), w, h, &t);
    }
    {
      Threads threads(4);
      bend_and_taper(many.data(), w, h, &t);
    }
    EXPECT_EQ(one, many) << t.a << " " << t.b;
    EXPECT_NE(one, raw) << t.a << " " << t.b;
    Words runs = compressed(raw, w, h);
    runs_bend_and_taper(runs.data(), w, h, &t);
    ASSERT_EQ(runs_form_error(runs, w, h), "");
    EXPECT_EQ(runs_expanded(runs, w, h), one) << t.a << " " << t.b;
  }
}

}  // namespace
