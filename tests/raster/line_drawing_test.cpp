// Lines into raw pictures: the Bresenham walk from either end, clipping by arithmetic against a
// pixel-by-pixel reference, levels, contrast pens, patterns, long segments in pieces; blocks and
// 8 x 8 text into run-coded pictures.
#include "raster/line_drawing.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "image/pixel_word.h"
#include "raster/font8x8.h"
#include "tests/raster/picture_fixture.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

constexpr uint32_t kGround = 0xFF102030;
constexpr uint32_t kMark = 0xFFFFFFFF;

// The points a segment drew on a ground of kGround, painting kMark at level 255.
Points drawn(const Rect& seg, const Rect* clip, uint32_t flags, int w = 16, int h = 8) {
  Words p(size_t(w) * h, kGround);
  raw_draw_line(p.data(), clip, &seg, kMark, 255, w, 0, 0, flags);
  Points out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p[size_t(y) * w + x] != kGround) out.push_back({x, y});
  return out;
}

// The walk stepped pixel by pixel, in order.
Points walk(int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  bool xm = dx >= dy;
  int mj = xm ? dx : dy, mn = xm ? dy : dx, e = mj >> 1;
  Points out;
  int x = x0, y = y0;
  for (int i = 0; i <= mj; ++i) {
    out.push_back({x, y});
    if (xm) x += sx; else y += sy;
    e += mn;
    if (e >= mj && mj > 0) {
      e -= mj;
      if (xm) y += sy; else x += sx;
    }
  }
  return out;
}

Points sorted(Points p) {
  std::sort(p.begin(), p.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  return p;
}

TEST(RawDrawLine, WalkFromEitherEnd) {
  const Points forward = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 4}, {11, 4}};
  const Points backward = {{11, 4}, {10, 4}, {9, 3}, {8, 3}, {7, 3}, {6, 2}, {5, 2}, {4, 2}, {3, 2}, {2, 1}, {1, 1}};
  EXPECT_EQ(drawn({1, 1, 11, 4}, nullptr, 0), sorted(forward));
  EXPECT_EQ(drawn({11, 4, 1, 1}, nullptr, 0), sorted(backward));
  Points skipped = forward;
  skipped.erase(skipped.begin());
  EXPECT_EQ(drawn({1, 1, 11, 4}, nullptr, kLineSkipFirst), sorted(skipped));
  EXPECT_EQ(drawn({3, 3, 3, 3}, nullptr, 0), (Points{{3, 3}}));
}

TEST(RawDrawLine, ClippingKeepsExactlyTheWalksInsidePixels) {
  std::mt19937 rng(5);
  for (int t = 0; t < 400; ++t) {
    const int x0 = int(rng() % 40) - 12, y0 = int(rng() % 30) - 10, x1 = int(rng() % 40) - 12, y1 = int(rng() % 30) - 10;
    const Rect clip{int(rng() % 6), int(rng() % 4), 10 + int(rng() % 6), 4 + int(rng() % 4)};
    const uint32_t flags = rng() % 2;
    Points expect;
    Points all = walk(x0, y0, x1, y1);
    for (size_t i = 0; i < all.size(); ++i) {
      auto [x, y] = all[i];
      if (i == 0 && flags) continue;
      if (x >= clip.x1 && x < clip.x2 && y >= clip.y1 && y < clip.y2) expect.push_back({x, y});
    }
    ASSERT_EQ(drawn({x0, y0, x1, y1}, &clip, flags), sorted(expect))
        << x0 << "," << y0 << " " << x1 << "," << y1 << " clip " << clip.x1 << "," << clip.y1 << "," << clip.x2 << ","
        << clip.y2 << " flags " << flags;
  }
}

TEST(RawDrawLine, LevelsAndPens) {
  const uint32_t p = 0xFF102030;  // bytes red 16, green 32, blue 48
  struct Case {
    uint32_t colour;
    int32_t level;
    uint32_t flags;
    uint32_t expect;
  };
  const Case cases[] = {
      {0xFF0000FF, 128, 0, 0xFF081097},    // red 8, green 16, blue 255 + ((48 - 255) * 128 >> 8) = 151
      {0x000000FF, 128, 0, 0x7F102030},    // no alpha: only the alpha halves
      {0xFF0000FF, 0, 0, 0xFF80807F},      // contrast pen on all channels
      {0xFF0000FF, 255, 0, 0xFF0000FF},
      {0xFF0000FF, 0x180, 0, 0xFF081097},  // only the low byte of the level counts
      {0xFF0000FF, 77, kLineContrastRed, 0xFF802030},  // patterns ignore the level
      {0xFF0000FF, 77, kLineContrastGreenBlue | kLineSkipFirst, 0xFF10807F},
      {0xFF0000FF, 77, kLineContrastRedGreen, 0xFF808030},
      {0xFF0000FF, 77, kLineContrastBlue, 0xFF10207F},
      {0xFF0000FF, 77, kLineContrastGreen, 0xFF108030},
      {0xFF0000FF, 77, kLineContrastRedBlue, 0xFF80207F},
      {0xFF0000FF, 128, 4, 0xFF081097},    // flags below 8 never pick a pattern
  };
  for (const Case& c : cases) {
    Words px(3, p);
    const Rect seg{0, 0, 2, 0};
    raw_draw_line_segment(px.data(), nullptr, &seg, c.colour, c.level, 3, 0, 0, c.flags);
    EXPECT_EQ(px[2], c.expect) << std::hex << c.colour << " level " << c.level << " flags " << c.flags;
  }
}

// A colour without alpha never leaves a word below the direct colours other than the
// transparent word: not at any level, not on any pixel, not with the contrast pen.
TEST(RawDrawLine, ColourWithoutAlphaLeavesNoPaletteLookalikes) {
  const Words ground = {0x01FFFFFF, 0x02102030, 0xFF102030, 0x00FF0305, kPixelTransparent, 0x80000000};
  for (uint32_t colour : {0x00000000u, 0x000000FFu, 0x00FF0305u}) {
    for (int32_t level : {0, 1, 100, 128, 254, 255}) {
      for (uint32_t flags : {0u, kLineDotsEvenColumns, kLineContrastRed}) {
        Words px = ground;
        const Rect seg{0, 0, 5, 0};
        raw_draw_line(px.data(), nullptr, &seg, colour, level, 6, 0, 0, flags);
        for (size_t i = 0; i < px.size(); ++i) {
          const bool ok = px[i] >= 0x01000000 || px[i] == kPixelTransparent || px[i] == ground[i];
          EXPECT_TRUE(ok) << std::hex << colour << " level " << std::dec << level << " flags " << flags << " pixel " << i
                          << " became " << std::hex << px[i];
        }
      }
    }
  }
}

TEST(RawDrawLine, DottedPatternsUseSegmentParities) {
  struct Case {
    uint32_t mode;
    bool (*keep)(int x, int y);
  };
  const Case cases[] = {
      {kLineDotsEvenColumns, [](int x, int) { return x % 2 == 0; }},
      {kLineDotsOddColumns, [](int x, int) { return x % 2 == 1; }},
      {kLineDotsEvenChecker, [](int x, int y) { return (x + y) % 2 == 0; }},
      {kLineDotsOddChecker, [](int x, int y) { return (x + y) % 2 == 1; }},
      {kLineDotsOddRows, [](int, int y) { return y % 2 == 1; }},
      {kLineDotsEvenRows, [](int, int y) { return y % 2 == 0; }},
  };
  for (const Case& c : cases) {
    Points expect;
    for (auto [x, y] : walk(1, 1, 9, 5))
      if (c.keep(x, y)) expect.push_back({x, y});
    // The offsets move the pixels in the buffer, not the parities.
    Words p(16 * 8, kGround);
    const Rect seg{1, 1, 9, 5};
    raw_draw_line(p.data(), nullptr, &seg, 0xFF0000FF, 255, 16, 3, 1, c.mode);
    Points got;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        if (p[y * 16 + x] != kGround) got.push_back({x - 3, y - 1});
    EXPECT_EQ(got, sorted(expect)) << c.mode;
  }
}

TEST(RawDrawLine, DoubleLinesShiftAcrossTheDirection) {
  Points flat = drawn({1, 1, 6, 2}, nullptr, kLineDouble);
  Points expect = walk(1, 1, 6, 2);
  for (auto [x, y] : walk(1, 1, 6, 2)) expect.push_back({x, y + 1});
  EXPECT_EQ(flat, sorted(expect));
  Points steep = drawn({2, 0, 3, 6}, nullptr, kLineDouble);
  Points expect2 = walk(2, 0, 3, 6);
  for (auto [x, y] : walk(2, 0, 3, 6)) expect2.push_back({x + 1, y});
  std::set<std::pair<int, int>> unique(expect2.begin(), expect2.end());
  EXPECT_EQ(steep, sorted(Points(unique.begin(), unique.end())));
}

TEST(RawDrawLine, LongSegmentsInPiecesDrawJointsOnce) {
  // 70,001 pixels in one row; a colour without alpha at level 128 halves the alpha of each
  // pixel it reaches, so a pixel drawn twice would show a quarter.
  const int n = 70001;
  Words p(n, 0xFF000000);
  const Rect seg{0, 0, n - 1, 0};
  raw_draw_line(p.data(), nullptr, &seg, 0x00000000, 128, n, 0, 0, 0);
  for (int x = 0; x < n; ++x) ASSERT_EQ(p[x], 0x7F000000u) << x;
  // A long diagonal-ish segment through pieces keeps every row's pixel count of the single walk.
  const int w = 70001, h = 3;
  Words q(size_t(w) * h, 0xFF000000);
  const Rect slope{0, 0, w - 1, 2};
  raw_draw_line(q.data(), nullptr, &slope, 0x00000000, 128, w, 0, 0, 0);
  int64_t touched = 0;
  for (uint32_t v : q) {
    ASSERT_TRUE(v == 0xFF000000u || v == 0x7F000000u);
    touched += v == 0x7F000000u;
  }
  EXPECT_EQ(touched, w);
}

TEST(RunsText, BlocksAndText) {
  Words row(10, 0);
  runs_put_block(row.data(), 3, 2, 5, 0xFF00FF00);
  EXPECT_EQ(row, (Words{2, 0xFF00FF00, 0, 0, 0, 2, 0xFF00FF00, 0, 0, 0}));
  runs_put_block(row.data(), 1, 1, 0, 0xFF123456);
  EXPECT_EQ(row[0], 0xFF123456u);
  runs_put_block(row.data(), 0, 3, 1, 0xFF000000);
  runs_put_block(row.data(), 3, 0, 1, 0xFF000000);
  EXPECT_EQ(row[1], 0xFF00FF00u);

  // "A" with margins 2 and 1 in a picture 11 wide: a valid run-coded picture of the glyph.
  const uint32_t ink = 0xFFFFFFFF, paper = 0xFF000000;
  const int w = 11;
  Words pic(size_t(w) * 8, 0x1234);
  runs_draw_text8(pic.data(), "A", w, ink, paper, 2, 1);
  ASSERT_EQ(runs_form_error(pic, w, 8), "");
  Words raw = runs_expanded(pic, w, 8);
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(pic[r * w], 1u);
    EXPECT_EQ(raw[r * w], paper);
    EXPECT_EQ(raw[r * w + 1], paper);
    for (int b = 0; b < 8; ++b)
      EXPECT_EQ(raw[r * w + 2 + b], (font8x8[('A' - 32) * 8 + r] >> (7 - b)) & 1 ? ink : paper);
    EXPECT_EQ(raw[r * w + 10], paper);
  }
}

TEST(RunsText, CharactersOutsideTheFontAndNegativeMargins) {
  const int w = 8;
  Words a(size_t(w) * 8, 0), b(size_t(w) * 8, 0);
  const char high[] = {char(200), 0};
  const char del[] = {char(127), 0};
  runs_draw_text8(a.data(), high, w, 0xFFFFFFFF, 0xFF000000, 0, 0);
  runs_draw_text8(b.data(), del, w, 0xFFFFFFFF, 0xFF000000, 0, 0);
  EXPECT_EQ(a, b);
  // A negative left margin starts the text to the left; a negative right margin writes nothing.
  Words c(size_t(12) * 8, 7);
  runs_draw_text8(c.data() + 3, "!", 12, 0xFFFFFFFF, 0xFF000000, -3, -2);
  for (int r = 0; r < 8; ++r) {
    for (int x = 8; x < 12; ++x) EXPECT_EQ(c[r * 12 + x], 7u);
    EXPECT_NE(c[r * 12], 7u);
  }
  Words d(size_t(4) * 8, 7);
  runs_draw_text8(d.data(), nullptr, 4, 0, 0xFF000000, 4, 0);
  EXPECT_EQ(d[0], 3u);
  EXPECT_EQ(d[1], 0xFF000000u);
}

}  // namespace
