// Chroma key: the rule of the dominant channel, the distance, the brightness window, the mask,
// the alpha curve and the spill correction.
#include "raster/chroma_key.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "image/pixel_word.h"
#include "raster/square_table.h"
#include "tests/raster/picture_fixture.h"

namespace {

// A curve whose entry i is i, so the alpha shows the scaled distance.
struct Curve {
  uint8_t v[256];
  Curve() {
    for (int i = 0; i < 256; ++i) v[i] = uint8_t(i);
  }
};

uint32_t key1(uint32_t pixel, uint32_t key, uint32_t tolerance = 255, uint32_t softness = 255,
              uint32_t spill = 0, const uint8_t* curve = Curve().v) {
  Words p = {pixel};
  chroma_key(p.data(), key, tolerance, 0, 255, softness, spill, nullptr, 0, 0, 1, 1, 1, curve);
  return p[0];
}

TEST(ChromaKey, ExactKeyGetsCurveEntryZero) {
  Curve ones;
  for (auto& x : ones.v) x = 200;
  ones.v[0] = 0;
  EXPECT_EQ(key1(0xFF0000FF, 0x000000FF, 255, 255, 0, ones.v), kPixelTransparent);
  EXPECT_EQ(key1(0xFF00FF00, 0x0000FF00, 255, 255, 0, ones.v), kPixelTransparent);
  EXPECT_EQ(key1(0xFFFF0000, 0x00FF0000, 255, 255, 0, ones.v), kPixelTransparent);
  // Tolerance 0 keys nothing.
  EXPECT_EQ(key1(0xFF0000FF, 0x000000FF, 0, 255, 0, ones.v), 0xFF0000FFu);
}

TEST(ChromaKey, DistanceOfTheRules) {
  // Blue key (0, 0, 200): a pixel (20, 30, 180): blue rule, p = G, q = R.
  // d = |(30 - 180) * 256 / 181 + (200 - 0) * 256 / 201| + |(180 - 20) * 256 / 181 - (200 - 0) * 256 / 201|
  const int64_t d = std::llabs(int64_t((30 - 180) * 256 / 181) + (200 * 256) / 201) +
                    std::llabs(int64_t((180 - 20) * 256 / 181) - (200 * 256) / 201);
  ASSERT_LT(d, 255);
  EXPECT_EQ(key1(0xFF141EB4, 0x000000C8) >> 24, uint32_t(d));
  // A darker shade of a red key is further away than the same ratios under a blue key.
  const uint32_t red_shade = key1(0xFF640000, 0x00C80000), blue_shade = key1(0xFF000064, 0x000000C8);
  EXPECT_GT(red_shade >> 24, blue_shade >> 24);
  // A grey key takes the green rule: a pure grey pixel is at distance 0.
  EXPECT_EQ(key1(0xFF505050, 0x00808080), kPixelTransparent);
}

TEST(ChromaKey, WindowMaskAndSkips) {
  Curve c;
  Words p = {0xFF0000C8, 0xFF000010, 0x0000FFFF, 0xFF0000C8};
  Bitmask mask{};
  ASSERT_EQ(bitmask_alloc(&mask, 64, 4), STATUS_OK);
  mask.buffer[2 * 2] |= 1u << 13;  // protects picture pixel 3 at mask (10 + 3, 2)
  chroma_key(p.data(), 0x000000C8, 255, 20, 253, 255, 0, &mask, 10, 2, 4, 1, 4, c.v);
  EXPECT_EQ(p[0], kPixelTransparent);
  EXPECT_EQ(p[1], 0xFF000010u) << "darker than the window";
  EXPECT_EQ(p[2], kPixelTransparent);
  EXPECT_EQ(p[3], 0xFF0000C8u) << "protected";
  bitmask_free(&mask);
  // Rows follow the stride.
  Words q = {0xFF0000C8, 7, 0xFF0000C8, 7};
  chroma_key(q.data(), 0x000000C8, 255, 0, 255, 255, 0, nullptr, 0, 0, 1, 2, 2, c.v);
  EXPECT_EQ(q, (Words{kPixelTransparent, 7, kPixelTransparent, 7}));
}

TEST(ChromaKey, SpillMovesPartialPixelsTowardKeyRemoved) {
  Curve half;
  for (auto& x : half.v) x = 128;
  const uint32_t pixel = 0xFF3040C0;
  const uint8_t* t = square_table();
  for (uint32_t f : {0u, 128u, 255u}) {
    const uint32_t out = key1(pixel, 0x000000FF, 255, 255, f, half.v);
    ASSERT_EQ(out >> 24, 128u);
    for (int ch = 0; ch < 3; ++ch) {
      const int c = int((pixel >> (8 * ch)) & 0xFF), k = ch == 0 ? 255 : 0;
      const int m = t[127 + k] - t[127 - k];
      const int x = m > c ? 0 : std::min(255, (c - m) * 256 / 128);
      const int want = c + t[int(f) + (x - c)] - t[int(f) - (x - c)];
      EXPECT_EQ(int((out >> (8 * ch)) & 0xFF), want) << "spill " << f << " channel " << ch;
      EXPECT_TRUE((want - c) * (want - x) <= 0) << "between the colour and the target";
    }
  }
  EXPECT_EQ(key1(pixel, 0x000000FF, 255, 255, 0, half.v) & 0xFFFFFF, pixel & 0xFFFFFF) << "spill 0 keeps the colour";
}

}  // namespace
