// Pen footprints: sizes and profiles by kind, the cache, the scratch-buffer fallback and the
// sub-pixel shifted copy.
#include "paint/pen_footprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/paint/pen_shapes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes footprint(int32_t a, int32_t b, uint8_t s, int32_t shape) {
  const uint8_t* f = pen_footprint_build(a, b, s, shape);
  if (!f) return {};
  return Bytes(f, f + ((a >> 2) + 1) * ((b >> 2) + 1));
}

class PenFootprint : public ::testing::Test {
 protected:
  void SetUp() override { pen_footprint_reset(false); }
  void TearDown() override { pen_footprint_reset(false); }
};

// The distance term of a cell k cells from the centre of an odd-sized grid, summed in closed
// form: soft kinds add 16384 j + 20480 per step, the cone j * 4194304 (j the doubled offset).
int64_t odd_term(int64_t k, bool cone) { return cone ? 4194304 * k * (k - 1) : 16384 * k * k + 4096 * k; }

TEST_F(PenFootprint, RoundPenOfFiveByFiveCells) {
  const Bytes f = footprint(16, 16, 200, kRound);
  ASSERT_EQ(f.size(), 25u);
  const int widths[5] = {3, 5, 5, 5, 3};
  for (int r = 0; r < 5; ++r) {
    const int margin = (5 - widths[r]) / 2;
    for (int c = 0; c < 5; ++c)
      EXPECT_EQ(f[r * 5 + c], c >= margin && c < 5 - margin ? 200 : 0) << r << "," << c;
  }
}

TEST_F(PenFootprint, OneCellPens) {
  struct Case {
    int32_t shape;
    uint8_t s;
    int32_t expected;
  } cases[] = {{kSquare, 255, 255}, {kSquare, 77, 77},      {kAirbrush, 255, 50 + (255 >> 6)},
               {kAirbrush, 64, 51}, {kSmooth, 90, 90},      {kConical, 13, 13},
               {5 /* PENCIL */, 128, (128 * 128 + 255) >> 8}, {4 /* SOFT */, 255, ((255 * 255 + 255) >> 8 >> 6) + 50}};
  for (const Case& c : cases) {
    const Bytes f = footprint(0, 0, c.s, c.shape);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], c.expected) << "shape " << c.shape;
  }
  // Below four quarter pixels a pen stays one cell; four makes two.
  EXPECT_EQ(footprint(3, 3, 50, kAirbrush), Bytes{uint8_t(((4 * 50 * 4) >> 6) + 50)});
  EXPECT_EQ(footprint(4, 0, 9, kSquare).size(), 2u);
}

TEST_F(PenFootprint, SmoothPenWithoutTheFinerGrid) {
  // Past 39 quarter pixels: d = C / a^2 + R / a^2 from the centre; at 48 some cells fall in the
  // soft rim (d from 224 to 255).
  for (int32_t a : {40, 48}) {
    const int n = (a >> 2) + 1, centre = n / 2;
    const Bytes f = footprint(a, a, 255, kSmooth);
    ASSERT_EQ(f.size(), size_t(n * n));
    int rim = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        const int64_t d = odd_term(std::abs(c - centre), false) / (a * a) + odd_term(std::abs(r - centre), false) / (a * a);
        const int expected = d <= 223 ? 255 : d <= 255 ? int((255 - d) * 8) : 0;
        rim += expected > 0 && expected < 255;
        EXPECT_EQ(f[r * n + c], expected) << a << ": " << r << "," << c << " d=" << d;
      }
    EXPECT_EQ(rim > 0, a == 48);
  }
}

TEST_F(PenFootprint, SoftPenOnTheFinerGridIsAveraged) {
  // 8 quarter pixels: 3 x 3 cells from a 7 x 7 grid with sizes 2a + 4 = 20.
  const Bytes f = footprint(8, 8, 255, kFuzzy);
  ASSERT_EQ(f.size(), 9u);
  auto fine = [](int i, int j) {
    const int64_t d = odd_term(std::abs(i - 3), false) / 410 + odd_term(std::abs(j - 3), false) / 410;
    return d > 255 ? 0 : int(255 - d);
  };
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int sum = fine(2 * i, 2 * j) + fine(2 * i + 1, 2 * j) + fine(2 * i, 2 * j + 1) + fine(2 * i + 1, 2 * j + 1);
      EXPECT_EQ(f[j * 3 + i], sum >> 2) << i << "," << j;
    }
}

TEST_F(PenFootprint, ConeFallsFromTheCentre) {
  const Bytes f = footprint(40, 40, 255, kConical);
  ASSERT_EQ(f.size(), 121u);
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 11; ++c) {
      const int64_t d = odd_term(std::abs(r - 5), true) / 1600 + odd_term(std::abs(c - 5), true) / 1600;
      const int expected = d > 65535 ? 0 : 255 - int(std::floor(std::sqrt(double(d))));
      EXPECT_EQ(f[r * 11 + c], expected) << r << "," << c;
    }
}

TEST_F(PenFootprint, OneColumnPensTakeTheRowTermAlone) {
  // A width below four quarter pixels has no column term; the disc and the cone must not divide
  // by the zero width.
  for (int32_t a : {0, 3}) {
    const Bytes disc = footprint(a, 40, 255, kSmooth), cone = footprint(a, 40, 255, kConical);
    ASSERT_EQ(disc.size(), 11u);
    ASSERT_EQ(cone.size(), 11u);
    for (int r = 0; r < 11; ++r) {
      const int64_t d = odd_term(std::abs(r - 5), false) / 1600;
      EXPECT_EQ(disc[r], d <= 223 ? 255 : d <= 255 ? int((255 - d) * 8) : 0) << r;
      const int64_t e = odd_term(std::abs(r - 5), true) / 1600;
      EXPECT_EQ(cone[r], e > 65535 ? 0 : 255 - int(std::floor(std::sqrt(double(e))))) << r;
    }
  }
}

TEST_F(PenFootprint, StrengthScalesTheSoftProfile) {
  const Bytes full = footprint(100, 60, 255, kFuzzy);
  const Bytes half = footprint(100, 60, 128, kFuzzy);
  ASSERT_EQ(full.size(), half.size());
  for (size_t i = 0; i < full.size(); ++i) EXPECT_NEAR(half[i], full[i] * 128 / 255.0, 1.0) << i;
}

TEST_F(PenFootprint, SameKindAndSizeComesFromTheCache) {
  // AIRBRUSH and FUZZY share kind 2: the second build returns the same footprint.
  const uint8_t* first = pen_footprint_build(16, 16, 200, kAirbrush);
  const Bytes copy(first, first + 25);
  EXPECT_EQ(pen_footprint_build(16, 16, 200, kFuzzy), first);
  EXPECT_EQ(Bytes(first, first + 25), copy);
  // A large non-smooth pen leaves no room behind it for a shifted copy; the smooth shape of the
  // same kind needs that room and gets a new buffer first.
  const uint8_t* big = pen_footprint_build(200, 200, 200, kAirbrush);
  EXPECT_EQ(pen_footprint_shift(big, 10, 10), nullptr);
  const uint8_t* smooth = pen_footprint_build(200, 200, 200, kFuzzy);
  EXPECT_NE(pen_footprint_shift(smooth, 10, 10), nullptr);
}

TEST_F(PenFootprint, ScratchBufferWhenMemoryRunsOut) {
  pen_footprint_reset(true);
  const Bytes square = footprint(236, 236, 99, kSquare);  // 60 x 60 cells
  ASSERT_EQ(square.size(), 3600u);
  for (uint8_t v : square) ASSERT_EQ(v, 99);
  EXPECT_EQ(pen_footprint_build(276, 276, 99, kSquare), nullptr);  // 70 x 70 cells
  EXPECT_EQ(pen_footprint_shift(nullptr, 0, 0), nullptr);
}

TEST_F(PenFootprint, ShiftWithoutFractionsAppendsZeros) {
  const Bytes f = footprint(16, 8, 180, kSmooth);  // 5 x 3
  const uint8_t* g = pen_footprint_shift(pen_footprint_build(16, 8, 180, kSmooth), 0, 0);
  ASSERT_NE(g, nullptr);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) EXPECT_EQ(g[r * 6 + c], r < 3 && c < 5 ? f[r * 5 + c] : 0) << r << "," << c;
}

TEST_F(PenFootprint, ShiftInterpolatesLinearly) {
  const Bytes f = footprint(30, 22, 255, kFuzzy);  // 8 x 6
  const int cols = 8, rows = 6;
  for (auto [fx, fy] : {std::pair{100, 60}, std::pair{255, 255}, std::pair{1, 200}}) {
    const uint8_t* g = pen_footprint_shift(pen_footprint_build(30, 22, 255, kFuzzy), uint8_t(fx), uint8_t(fy));
    ASSERT_NE(g, nullptr);
    const double x = fx / 255.0, y = fy / 255.0;
    auto at = [&](int r, int c) { return r < 0 || c < 0 || r >= rows || c >= cols ? 0.0 : double(f[r * cols + c]); };
    for (int r = 0; r <= rows; ++r)
      for (int c = 0; c <= cols; ++c) {
        auto h = [&](int rr) { return at(rr, c) * (1 - x) + at(rr, c - 1) * x; };
        EXPECT_NEAR(g[r * (cols + 1) + c], h(r) * (1 - y) + h(r - 1) * y, 2.0) << fx << "," << fy << " " << r << "," << c;
      }
  }
}

TEST_F(PenFootprint, NoShiftWithoutAFootprintInHand) {
  EXPECT_EQ(pen_footprint_shift(nullptr, 5, 5), nullptr);
  uint8_t other[4] = {};
  pen_footprint_build(8, 8, 255, kSmooth);
  EXPECT_EQ(pen_footprint_shift(other, 5, 5), nullptr);
}

}  // namespace
