// Pictures placed with their corners on their edges: each covers exactly its place, moved,
// scaled, mirrored, flipped or turned by a quarter, raw and run-coded alike, with each source
// column and row where it belongs; a picture only moved is its own words at its place; any
// placement takes the source pixel under each pixel's centre on any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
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

// Places the picture raw into the request's frame (kFrameW x kFrameH) and run-coded into a frame
// of its own, which must be a sound run-coded picture of the same pixels.
void placed_raw_and_runs(const ResampleRequest& placed) {
  resample_placed_raw(placed, kOutside);
  Words runs(size_t(kFrameW) * kFrameH, 7u);
  ResampleRequest coded = placed;
  coded.dest = runs.data();
  resample_placed_runs(coded);
  ASSERT_EQ(runs_form_error(runs, kFrameW, kFrameH), "");
  EXPECT_EQ(runs_expanded(runs, kFrameW, kFrameH), Words(placed.dest, placed.dest + size_t(kFrameW) * kFrameH));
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
    Words raw(size_t(kFrameW) * kFrameH, 7u);
    placed_raw_and_runs({source.data(), raw.data(), c.sw, c.sh, kFrameW, kFrameH, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2});
    EXPECT_EQ(covered_pixels(raw), place_pixels(c.left, c.top, c.right, c.bottom));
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

// A frame large enough to be copied in bands of rows on several threads: the moved picture is
// the same words on any thread count, raw and run-coded, its rows cut by the frame's edges.
TEST(ResamplePlaced, AMovedPictureIsTheSameInBandsOfRows) {
  constexpr int kW = 400, kH = 300, kSw = 250, kSh = 220;
  const Words source = placed_source(kSw, kSh);
  for (const int64_t x : {-40, 90, 200})
    for (const int64_t y : {-30, 50, 120}) {
      Words want(size_t(kW) * kH);
      for (int fy = 0; fy < kH; ++fy)
        for (int fx = 0; fx < kW; ++fx) {
          const int64_t sx = fx - x, sy = fy - y;
          want[size_t(fy) * kW + fx] = sx >= 0 && sx < kSw && sy >= 0 && sy < kSh ? source[size_t(sy * kSw + sx)] : kOutside;
        }
      for (const int threads : {1, 4}) {
        ThreadScope scope(threads);
        const ResampleRequest placed{source.data(), nullptr, kSw, kSh, kW, kH, x, y, x + kSw, y, x, y + kSh};
        Words raw(size_t(kW) * kH, 7u), runs(size_t(kW) * kH, 7u);
        ResampleRequest r = placed;
        r.dest = raw.data();
        resample_placed_raw(r, kOutside);
        EXPECT_EQ(raw, want) << "moved to " << x << ", " << y << " on " << threads << " threads";
        r.dest = runs.data();
        resample_placed_runs(r);
        ASSERT_EQ(runs_form_error(runs, kW, kH), "");
        EXPECT_EQ(runs_expanded(runs, kW, kH), want) << "run-coded, moved to " << x << ", " << y;
      }
    }
}

// The source pixel drawn at each pixel of the place, as "column,row" cells, or the fault's
// message when a pixel outside the place was drawn.
std::string drawn_sources(const Words& frame, int left, int top, int right, int bottom) {
  std::ostringstream s;
  for (int y = 0; y < kFrameH; ++y)
    for (int x = 0; x < kFrameW; ++x) {
      const uint32_t word = frame[size_t(y) * kFrameW + x];
      const bool inside = x >= left && x < right && y >= top && y < bottom;
      if (!inside && word != kOutside) return "drawn outside the place at " + std::to_string(x) + "," + std::to_string(y);
      if (!inside) continue;
      s << (word == kOutside ? std::string("-") : std::to_string(word & 0xFF) + "," + std::to_string(word >> 8 & 0xFF));
      s << (x + 1 == right ? '\n' : ' ');
    }
  return s.str();
}

// Scaled by whole factors, mirrored, flipped and turned by quarters, an 8 x 6 picture shows at
// offset (i, j) of its place the source column and row the table gives: enlarged, every column
// and row the factor's times, its first and last ones included; halved, one of each pair.
TEST(ResamplePlaced, EachSourceColumnAndRowLandsWhereItBelongs) {
  constexpr int w = 8, h = 6;
  using Index = int (*)(int i, int j);
  const struct {
    const char* what;
    int64_t x0, y0, x1, y1, x2, y2;
    int left, top, right, bottom;
    Index col, row;
  } cases[] = {
      {"enlarged twice", 2, 3, 18, 3, 2, 15, 2, 3, 18, 15, [](int i, int) { return i / 2; },
       [](int, int j) { return j / 2; }},
      {"enlarged three times over the whole frame", 0, 0, 24, 0, 0, 18, 0, 0, 24, 18,
       [](int i, int) { return i / 3; }, [](int, int j) { return j / 3; }},
      {"enlarged twice across, three times down", 3, 0, 19, 0, 3, 18, 3, 0, 19, 18,
       [](int i, int) { return i / 2; }, [](int, int j) { return j / 3; }},
      {"halved", 4, 4, 8, 4, 4, 7, 4, 4, 8, 7, [](int i, int) { return 2 * i + 1; },
       [](int, int j) { return 2 * j + 1; }},
      {"enlarged twice and mirrored", 20, 2, 4, 2, 20, 14, 4, 2, 20, 14,
       [](int i, int) { return w - 1 - i / 2; }, [](int, int j) { return j / 2; }},
      {"enlarged twice and flipped", 4, 14, 20, 14, 4, 2, 4, 2, 20, 14, [](int i, int) { return i / 2; },
       [](int, int j) { return h - 1 - j / 2; }},
      {"turned a half", 13, 10, 5, 10, 13, 4, 5, 4, 13, 10, [](int i, int) { return w - 1 - i; },
       [](int, int j) { return h - 1 - j; }},
      {"turned a quarter to the right", 16, 2, 16, 10, 10, 2, 10, 2, 16, 10, [](int, int j) { return j; },
       [](int i, int) { return h - 1 - i; }},
      {"turned a quarter to the left", 10, 10, 10, 2, 16, 10, 10, 2, 16, 10,
       [](int, int j) { return w - 1 - j; }, [](int i, int) { return i; }},
      {"turned a quarter to the right and enlarged twice", 22, 1, 22, 17, 10, 1, 10, 1, 22, 17,
       [](int, int j) { return j / 2; }, [](int i, int) { return h - 1 - i / 2; }},
      {"turned a quarter to the left and enlarged twice", 2, 17, 2, 1, 14, 17, 2, 1, 14, 17,
       [](int, int j) { return w - 1 - j / 2; }, [](int i, int) { return i / 2; }},
      {"turned a quarter to the right and halved", 13, 5, 13, 9, 10, 5, 10, 5, 13, 9,
       [](int, int j) { return 2 * j + 1; }, [](int i, int) { return h - 1 - 2 * i; }},
  };
  const Words source = placed_source(w, h);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream want;
    for (int j = 0; j < c.bottom - c.top; ++j)
      for (int i = 0; i < c.right - c.left; ++i)
        want << c.col(i, j) << "," << c.row(i, j) << (i + 1 == c.right - c.left ? '\n' : ' ');
    for (const int threads : {1, 4}) {
      ThreadScope scope(threads);
      Words raw(size_t(kFrameW) * kFrameH, 7u);
      placed_raw_and_runs({source.data(), raw.data(), w, h, kFrameW, kFrameH, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2});
      EXPECT_EQ(drawn_sources(raw, c.left, c.top, c.right, c.bottom), want.str()) << threads << " threads";
    }
  }
}

// Any placement (turned by any angle, sheared, scaled, mirrored, partly outside the frame) draws
// the pixels whose centres lie on the picture and nothing else, each with the source pixel under
// its centre as a floating-point inverse of the map finds it (pixels within a hair of a source
// pixel's edge are not judged), raw and run-coded alike, on one thread and on several, across
// band seams included.
TEST(ResamplePlaced, AnyPlacementTakesThePixelUnderEachCentreOnAnyThreadCount) {
  std::mt19937 rng(31);
  for (int n = 0; n < 40; ++n) {
    SCOPED_TRACE(n);
    const int sw = 1 + int(rng() % 60), sh = 1 + int(rng() % 60);
    const int dw = 64 + int(rng() % 150), dh = 130 + int(rng() % 250);
    const Words source = placed_source(sw, sh);
    auto coord = [&](int range) { return int64_t(int(rng() % (3 * range)) - range); };
    int64_t x0 = coord(dw), y0 = coord(dh), x1 = coord(dw), y1 = coord(dh), x2 = coord(dw), y2 = coord(dh);
    const bool over_the_frame = n % 3 == 0;
    if (over_the_frame) {  // turned a little, over most of the frame, with repeated rows
      x0 = -3;
      y0 = -5;
      x1 = dw + 9;
      y1 = -5 + n % 5;
      x2 = -3 + n % 4;
      y2 = dh + 4;
    }
    Words one(size_t(dw) * dh), many(size_t(dw) * dh), runs_one(size_t(dw) * dh), runs_many(size_t(dw) * dh);
    const ResampleRequest placed{source.data(), one.data(), sw, sh, dw, dh, x0, y0, x1, y1, x2, y2};
    {
      ThreadScope scope(1);
      resample_placed_raw(placed, kOutside);
      ResampleRequest coded = placed;
      coded.dest = runs_one.data();
      resample_placed_runs(coded);
    }
    {
      ThreadScope scope(8);
      ResampleRequest r = placed;
      r.dest = many.data();
      resample_placed_raw(r, kOutside);
      r.dest = runs_many.data();
      resample_placed_runs(r);
    }
    ASSERT_EQ(many, one);
    ASSERT_EQ(runs_form_error(runs_one, dw, dh), "");
    ASSERT_EQ(runs_form_error(runs_many, dw, dh), "");
    ASSERT_EQ(runs_expanded(runs_one, dw, dh), one);
    ASSERT_EQ(runs_expanded(runs_many, dw, dh), one);
    const double ax = double(x1 - x0), ay = double(y1 - y0), bx = double(x2 - x0), by = double(y2 - y0);
    const double det = ax * by - ay * bx;
    int judged = 0;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const double px = x + 0.5 - double(x0), py = y + 0.5 - double(y0);
        const double u = det == 0 ? -1 : sw * (px * by - py * bx) / det;
        const double v = det == 0 ? -1 : sh * (ax * py - ay * px) / det;
        const double hair = 1e-7 * (sw + sh);
        if (std::abs(u - std::round(u)) < hair || std::abs(v - std::round(v)) < hair) continue;
        const bool on = u > 0 && u < sw && v > 0 && v < sh;
        const uint32_t want = on ? source[size_t(std::floor(v)) * sw + size_t(std::floor(u))] : kOutside;
        ASSERT_EQ(one[size_t(y) * dw + x], want) << "pixel " << x << "," << y << " of a " << sw << " x " << sh
                                                 << " picture at (" << x0 << "," << y0 << ") (" << x1 << ","
                                                 << y1 << ") (" << x2 << "," << y2 << ")";
        judged += on;
      }
    if (over_the_frame) EXPECT_GT(judged, dw * dh / 2);
  }
}

// A picture magnified so far that its map needs more than 64 bits per row is still drawn with the
// pixel under each centre; one placed farther out than the map can reach draws nothing.
TEST(ResamplePlaced, AFarMagnifiedPictureIsDrawnExactlyUpToTheMapsReach) {
  constexpr int sw = 3000, sh = 2, dw = 100, dh = 80;
  const Words source = placed_source(sw, sh);
  const int64_t reach = int64_t(1) << 24;
  for (const int64_t far : {reach, reach + 1}) {
    SCOPED_TRACE(far);
    Words frame(size_t(dw) * dh, 7u);
    resample_placed_raw({source.data(), frame.data(), sw, sh, dw, dh, -far, -far, far, -far, -far, far}, kOutside);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        const int64_t col = sw * (2 * (x + far) + 1) / (4 * far), row = sh * (2 * (y + far) + 1) / (4 * far);
        const uint32_t want = far > reach ? kOutside : source[size_t(row * sw + col)];
        ASSERT_EQ(frame[size_t(y) * dw + x], want) << "pixel " << x << "," << y;
      }
  }
}

}  // namespace
