// Pictures placed with their corners on their edges: each covers exactly its place, moved,
// scaled, mirrored, flipped or turned by a quarter, raw and run-coded alike; a picture only moved
// is its own words at its place.
#include <gtest/gtest.h>

#include <string>

#include "raster/resample.h"
#include "tests/raster/picture_fixture.h"

namespace {

constexpr uint32_t kOutside = 0x0000FFFFu;
constexpr int kFrameW = 24, kFrameH = 18;

Words placed_source(int w, int h) {
  Words s(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s[size_t(y) * w + x] = 0xFF000000u | uint32_t(y << 8 | x);
  return s;
}

// The destination pixels the picture covers, as a picture of '#' and '.' for the messages.
std::string covered_pixels(const Words& frame) {
  std::string s;
  for (int y = 0; y < kFrameH; ++y) {
    for (int x = 0; x < kFrameW; ++x) s += frame[size_t(y) * kFrameW + x] == kOutside ? '.' : '#';
    s += '\n';
  }
  return s;
}

std::string place_pixels(int left, int top, int right, int bottom) {
  std::string s;
  for (int y = 0; y < kFrameH; ++y) {
    for (int x = 0; x < kFrameW; ++x) s += x >= left && x < right && y >= top && y < bottom ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(ResamplePlaced, APictureCoversItsPlaceAndNothingBesideIt) {
  const struct {
    const char* what;
    int sw, sh;
    int64_t x0, y0, x1, y1, x2, y2;
    int left, top, right, bottom;  // the place, right and bottom exclusive
  } cases[] = {
      {"moved", 8, 6, 5, 4, 13, 4, 5, 10, 5, 4, 13, 10},
      {"moved over the right and bottom edges", 8, 6, 19, 15, 27, 15, 19, 21, 19, 15, 24, 18},
      {"moved over the left and top edges", 8, 6, -3, -2, 5, -2, -3, 4, 0, 0, 5, 4},
      {"enlarged twice", 8, 6, 2, 3, 18, 3, 2, 15, 2, 3, 18, 15},
      {"reduced by half", 8, 6, 4, 4, 8, 4, 4, 7, 4, 4, 8, 7},
      {"mirrored", 8, 6, 13, 4, 5, 4, 13, 10, 5, 4, 13, 10},
      {"flipped", 8, 6, 5, 10, 13, 10, 5, 4, 5, 4, 13, 10},
      {"turned a quarter to the right", 8, 6, 16, 2, 16, 10, 10, 2, 10, 2, 16, 10},
      {"turned a quarter to the left", 8, 6, 10, 10, 10, 2, 16, 10, 10, 2, 16, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Words source = placed_source(c.sw, c.sh);
    Words raw(size_t(kFrameW) * kFrameH, 7u), runs(size_t(kFrameW) * kFrameH, 7u);
    const ResampleRequest placed{source.data(), raw.data(), c.sw, c.sh, kFrameW, kFrameH, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2};
    resample_placed_raw(placed, kOutside);
    EXPECT_EQ(covered_pixels(raw), place_pixels(c.left, c.top, c.right, c.bottom));
    ResampleRequest coded = placed;
    coded.dest = runs.data();
    resample_placed_runs(coded);
    ASSERT_EQ(runs_form_error(runs, kFrameW, kFrameH), "");
    EXPECT_EQ(runs_expanded(runs, kFrameW, kFrameH), raw);
  }
}

// Moved by whole pixels a picture keeps every column and row: each pixel of its place shows the
// source pixel at the same offset, its first and last columns and rows included.
TEST(ResamplePlaced, AMovedPictureIsCopiedWordForWord) {
  const Words source = placed_source(8, 6);
  for (const int64_t x : {-3, 0, 5, 16, 19}) {
    for (const int64_t y : {-2, 0, 4, 12, 15}) {
      Words frame(size_t(kFrameW) * kFrameH, 7u);
      resample_placed_raw({source.data(), frame.data(), 8, 6, kFrameW, kFrameH, x, y, x + 8, y, x, y + 6}, kOutside);
      for (int fy = 0; fy < kFrameH; ++fy)
        for (int fx = 0; fx < kFrameW; ++fx) {
          const int64_t sx = fx - x, sy = fy - y;
          const uint32_t want = sx >= 0 && sx < 8 && sy >= 0 && sy < 6 ? source[size_t(sy * 8 + sx)] : kOutside;
          ASSERT_EQ(frame[size_t(fy) * kFrameW + fx], want) << "moved to " << x << ", " << y << ": pixel " << fx << ", " << fy;
        }
    }
  }
}

}  // namespace
