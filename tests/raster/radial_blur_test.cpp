// Radial blur: a streak's fade worked out along a row and a column, the shares of the kinds,
// inward streaks, the strongest setting ending streaks at once (diagonals included), the red
// bytes keeping the alphas, full coverage from a centre inside, the two-picture form's colour,
// and pictures of many sizes and centres handled without a stray write.
#include <gtest/gtest.h>

#include "raster/radial_blur.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/pixel_words.h"

namespace {

constexpr int64_t kSquare = 32768;  // a 1:1 display aspect

// The expected alpha k straight steps from the start of a streak of value a, fading t a step.
int streak_alpha(int a, int k, int64_t t) {
  const int64_t r = (int64_t(a) << 24) - int64_t(k) * (t << 16);
  return r >= (int64_t(1) << 24) ? int(r >> 24) : -1;  // -1: past the streak's end
}

// On a 101 x 101 picture with a square aspect and strength 512 both fades are 2595 (about ten
// alpha units a pixel): ((262144 / 512) << 9) / 101.
constexpr int kSide = 101;
constexpr int64_t kFade = 2595;

Words single_dot(uint32_t dot, int x, int y) {
  Words p(size_t(kSide) * kSide, T);
  p[size_t(y) * kSide + x] = dot;
  return p;
}

TEST(RadialBlur, OutwardStreakFadesAlongRowsAndColumns) {
  for (int kind = 0; kind < 3; ++kind) {
    Words p = single_dot(0xFF204060u, 50, 50);
    radial_blur(p.data(), 50, 50, kSide, kSide, kSide, kSide, kSquare, 512, kind);
    const int start = kind == 0 ? 255 : kind == 1 ? 192 : 128;
    EXPECT_EQ(p[size_t(50) * kSide + 50], uint32_t(start) << 24 | 0xFF4060u) << kind;
    for (int k = 1; k <= 50; ++k) {
      const int a = streak_alpha(start, k, kFade);
      const uint32_t expected = a < 0 ? T : uint32_t(a) << 24 | 0x00FFFFu;
      ASSERT_EQ(p[size_t(50) * kSide + 50 + k], expected) << "right " << k << " kind " << kind;
      ASSERT_EQ(p[size_t(50 + k) * kSide + 50], expected) << "down " << k << " kind " << kind;
      ASSERT_EQ(p[size_t(50) * kSide + 50 - k], expected) << "left " << k << " kind " << kind;
    }
  }
}

TEST(RadialBlur, InwardStreakRunsFromTheBorder) {
  Words p = single_dot(0xFF000000u, 0, 50);
  radial_blur(p.data(), 50, 50, kSide, kSide, kSide, kSide, kSquare, -512, 0);
  // From the 25th pixel on the rays to the border pixels above and below cross the row later,
  // with nothing visible on their way: the last ray's word stands.
  for (int k = 0; k < 25; ++k) {
    const int a = streak_alpha(255, k, kFade);
    ASSERT_EQ(alpha(p[size_t(50) * kSide + k]), a < 0 ? 0u : uint32_t(a)) << k;
  }
  for (int k = 25; k < kSide; ++k) EXPECT_EQ(p[size_t(50) * kSide + k], T) << k;
}

TEST(RadialBlur, StrongestSettingEndsStreaksAtOnce) {
  // Strength 0 acts as 1: both fades reach their limit. Straight and diagonal steps alike end
  // the streak at the first move (a diagonal fade wrapped in 32 bits would let it run on).
  Words p = single_dot(0xFF000000u, 50, 50);
  radial_blur(p.data(), 50, 50, kSide, kSide, kSide, kSide, kSquare, 0, 0);
  EXPECT_EQ(alpha(p[size_t(50) * kSide + 50]), 255u);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) EXPECT_EQ(p[size_t(50 + dy) * kSide + 50 + dx], T) << dx << "," << dy;
}

TEST(RadialBlur, NothingVisible) {
  Words p(size_t(30) * 20, T);
  p[5] = 0x00FF0102u;  // a palette reference is invisible
  radial_blur(p.data(), 10, 10, 30, 20, 30, 20, 37449, 3000, 0);
  for (uint32_t v : p) ASSERT_EQ(v, T);
  Words source(size_t(30) * 20, T), dest(size_t(30) * 20, 0x00001234u);
  const Words cleared = dest;
  radial_blur_two_images(source.data(), dest.data(), 10, 10, 0, 0, 30, 20, 30, 20, 37449, 3000, 0);
  EXPECT_EQ(dest, cleared);
}

TEST(RadialBlur, RedBytesKeepTheStartingAlphas) {
  const int w = 90, h = 70;
  const Words in = blocky_picture(w, h, 17);
  Words p = in;
  radial_blur(p.data(), 30, 40, w, h, w, h, 37449, 2000, 1);
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == T) continue;
    ASSERT_EQ((p[i] >> 16) & 0xFF, alpha(in[i])) << i;
    ASSERT_NE(alpha(p[i]), 0u) << i;
  }
}

TEST(RadialBlur, EveryPixelCrossedFromACentreInside) {
  // An opaque source with a long reach: each destination pixel a ray crosses takes a streak.
  const int sizes[][2] = {{1, 1}, {1, 7}, {6, 1}, {2, 2}, {17, 9}, {40, 41}, {64, 33}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    const Words source(size_t(w) * h, 0xFF336699u);
    for (int cx = 0; cx < w; cx += std::max(1, w / 3))
      for (int cy = 0; cy < h; cy += std::max(1, h / 3))
        for (int strength : {30000, -30000}) {
          Words dest(source.size(), T);
          radial_blur_two_images(source.data(), dest.data(), cx, cy, 0, 0, w, h, w, h, kSquare, strength, 0);
          for (uint32_t v : dest) ASSERT_EQ(v & 0xFFFFFF, 0x336699u) << w << "x" << h << " at " << cx << "," << cy;
        }
  }
}

TEST(RadialBlur, TwoPictureStreakCarriesColourAndKeepsTheStrongest) {
  Words source = single_dot(0xFFC08040u, 50, 50);
  Words dest(source.size(), T);
  radial_blur_two_images(source.data(), dest.data(), 50, 50, 0, 0, kSide, kSide, kSide, kSide, kSquare, 512, 0);
  for (int k = 0; k <= 50; ++k) {
    const int a = streak_alpha(255, k, kFade);
    ASSERT_EQ(dest[size_t(50) * kSide + 50 + k], a < 0 ? T : uint32_t(a) << 24 | 0xC08040u) << k;
  }
  EXPECT_EQ(source[size_t(50) * kSide + 50], 0xFFC08040u) << "the source is only read";
  // A destination already holding something stronger keeps it.
  Words strong(source.size(), 0xFFFFFFFFu);
  radial_blur_two_images(source.data(), strong.data(), 50, 50, 0, 0, kSide, kSide, kSide, kSide, kSquare, 512, 0);
  for (uint32_t v : strong) ASSERT_EQ(v, 0xFFFFFFFFu);
}

TEST(RadialBlur, CentresOutsideAndOffsetsStayInBounds) {
  const int w = 33, h = 20;
  const Words in = blocky_picture(w, h, 23);
  const int64_t centres[][2] = {{-5, 10}, {40, 10}, {16, -3}, {16, 25}, {-9, -9}, {50, 30}, {-1000000, 7},
                                {INT64_MAX, INT64_MIN}};
  for (const auto& c : centres)
    for (int strength : {800, -800}) {
      Words p = in;
      radial_blur(p.data(), c[0], c[1], w, h, w, h, 37449, strength, 2);
      for (uint32_t v : p) ASSERT_GE(v, T);
      Words dest(size_t(20) * 12, T);
      radial_blur_two_images(in.data(), dest.data(), c[0], c[1], 5, 4, 20, 12, w, h, 37449, strength, 0);
      for (uint32_t v : dest) ASSERT_GE(v, T);
    }
}

}  // namespace
