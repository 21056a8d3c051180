// Monochrome, matte, alpha rounding, luma into alpha and premultiplying: the rules on chosen
// pixels, run-coded pictures kept well-formed, and raw band results equal for 1 and 4 threads.
#include "raster/pixel_conversions.h"

#include <gtest/gtest.h>

#include <random>

#include "image/pixel_word.h"
#include "tests/raster/picture_fixture.h"

namespace {

TEST(Monochrome, ChannelTypes) {
  struct Case {
    int32_t type;
    uint32_t expect;
  };
  // For (200, 100, 50), types 2, 3 and 4 keep red, green or blue and set the other two channels to
  // half of it: type 2 gives 200, 100, 100. Types 0 and 9 both give the luma 118 = 0x76 in all
  // three.
  const Case cases[] = {{2, 0x80C86464}, {3, 0x80326432}, {4, 0x80191932}, {0, 0x80767676}, {9, 0x80767676}};
  for (const Case& c : cases) {
    Words raw = {0x80C86432, 0x80C86432, kPixelTransparent, 0x00FF0102};
    // The first two pixels become a run, so the count word must survive and the shared pixel be
    // converted once.
    Words runs = compressed(raw, 4, 1);
    runs_monochrome_channel(runs.data(), 4, 1, c.type);
    EXPECT_EQ(runs_expanded(runs, 4, 1), (Words{c.expect, c.expect, kPixelTransparent, 0x00FF0102})) << c.type;
    Words flat = raw;
    raw_monochrome_channel(flat.data(), 4, c.type);
    EXPECT_EQ(flat, (Words{c.expect, c.expect, kPixelTransparent, 0x00FF0102})) << c.type;
  }
}

TEST(InvertMatte, RunsSwapOpaqueAndTransparent) {
  const int w = 6, h = 3;
  Words raw = {0xFF112233, 0xFF112233, 0xFF112233, kPixelTransparent, kPixelTransparent, 0x40010203,
               0xFF112233, 0xFF112233, 0xFF112233, kPixelTransparent, kPixelTransparent, 0x40010203,
               0x00FF0305, 0x01000000, 0x01000000, 0x01000000, 0x01000000, 0x01000000};
  Words runs = compressed(raw, w, h);
  runs_invert_matte(runs.data(), w, h);
  ASSERT_EQ(runs_form_error(runs, w, h), "");
  // An opaque pixel turns into the transparent word and not 0x00112233, which would read as a
  // palette reference. The other way round the colour bytes stay, so 0x0000FFFF becomes
  // 0xFF00FFFF. Partial alphas become 255 - a: 0x40 gives 0xBF.
  Words expect = {kPixelTransparent, kPixelTransparent, kPixelTransparent, 0xFF00FFFF, 0xFF00FFFF, 0xBF010203,
                  kPixelTransparent, kPixelTransparent, kPixelTransparent, 0xFF00FFFF, 0xFF00FFFF, 0xBF010203,
                  0xFFFF0305, 0xFE000000, 0xFE000000, 0xFE000000, 0xFE000000, 0xFE000000};
  EXPECT_EQ(runs_expanded(runs, w, h), expect);
}

TEST(OpaqueHighAlpha, RoundsAtHalf) {
  // No two neighbours are equal, so these literals are a valid run-coded row as they stand.
  Words p = {0x7F010203, 0x80010203, kPixelTransparent};
  runs_opaque_high_alpha(p.data(), 3, 1);
  EXPECT_EQ(p, (Words{0x7F010203, 0xFF010203, kPixelTransparent}));
}

TEST(LumaAlphaSaturation, Levels) {
  Words white = {0xFFFFFFFF};
  raw_luma_alpha_saturation(white.data(), 256, 1, 1, 1);
  // The alpha becomes the luma. White gives 253 and not 255 because the shares are rounded down
  // one by one: 63 + 159 + 31.
  EXPECT_EQ(white[0], 0xFDFFFFFF);
  // (200, 100, 50): luma 50 + 6 + 62 = 118.
  struct Case {
    int32_t level;
    uint32_t expect;
  };
  const Case cases[] = {
      {255, 0x76C86432},  // the colour kept
      {0, 0x76767575},    // 118 + ((x - 118) >> 8), rounded down: nearly grey
      {511, 0x76FF5200},  // 200 + 82 -> 255; 100 - 18 = 82; 50 - 68 -> 0
      {300, 0x76D66026},  // 200 + (82 * 45 >> 8) = 214; 100 + (-18 * 45 >> 8) = 96; 50 + (-68 * 45 >> 8) = 38
  };
  for (const Case& c : cases) {
    // Two rows of two pixels in a stride of three: the third word of each row stays.
    Words p = {0xFFC86432, 0xFFC86432, 7, 0xFFC86432, 0xFFC86432, 7};
    // The arguments after the level are width, height and stride.
    raw_luma_alpha_saturation(p.data(), c.level, 2, 2, 3);
    EXPECT_EQ(p[0], c.expect) << c.level;
    EXPECT_EQ(p[4], c.expect) << c.level;
    EXPECT_EQ(p[2], 7u);
    EXPECT_EQ(p[5], 7u);
  }
}

TEST(Premultiply, EightBit) {
  Words p = {0xFF6432C8, 0x7F327FFF, 0x00FF0102, kPixelTransparent};
  raw_premultiply(p.data(), 4);
  // Colours are scaled by (alpha + 1) / 256: under alpha 127, 50 becomes 128 * 50 >> 8 = 25 and
  // 255 becomes 127. Words of alpha 0 pass unchanged, since their low bytes are no colour to
  // scale.
  EXPECT_EQ(p, (Words{0xFF6432C8, 0x7F193F7F, 0x00FF0102, kPixelTransparent}));
  Words q = {0x7F327FFF};
  raw_unpremultiply(q.data(), 1);
  // 50 * 255 / 127 gives 100 = 0x64. The 255 is greater than its alpha, would come out at 512 and
  // is held at 255.
  EXPECT_EQ(q[0], 0x7F64FFFF);
}

TEST(Premultiply, SixteenBit) {
  // A = 0x8000: X = 0xFFFF becomes (0x8001 * 0xFFFF) >> 16 = 0x8000.
  Words hi = {0x80FF0000, 0x00AABBCC, 0xFFFFFFFF}, lo = {0x00FF0000, 0x40112233, 0xFF112233};
  // Each 16-bit channel is split: hi holds the upper bytes and lo the lower ones, alpha included.
  raw_premultiply_deep(hi.data(), lo.data(), 3);
  EXPECT_EQ(hi[0], 0x80800000u);
  EXPECT_EQ(lo[0], 0x00000000u);
  EXPECT_EQ(hi[1], 0x00AABBCCu) << "high colour bytes stay";
  EXPECT_EQ(lo[1], 0x40000000u) << "low colour bytes cleared";
  EXPECT_EQ(hi[2], 0xFFFFFFFFu);
  EXPECT_EQ(lo[2], 0xFF112233u) << "A = 0xFFFF stays";

  // The second pixel has the alpha 0x0080, held entirely in the low picture.
  Words uh = {0x80800000, 0x00000000}, ul = {0x00000000, 0x80010080};
  raw_unpremultiply_deep(uh.data(), ul.data(), 2);
  EXPECT_EQ(uh[0], 0x80FF0000u);
  EXPECT_EQ(ul[0], 0x00FF0000u);  // X = 0x8000 under A = 0x8000 becomes 0xFFFF
  // Low alpha only: y = x * 0xFFFF * 257 / 0x80; x = 1 gives 131,585 > 0xFFFF -> 255.
  EXPECT_EQ(ul[1], 0x80FF00FFu);
}

TEST(PixelConversions, SameResultForOneAndManyThreads) {
  const int64_t n = 1 << 17;
  std::mt19937 rng(3);
  Words base(n), hi(n), lo(n);
  for (int64_t i = 0; i < n; ++i) {
    base[i] = rng();
    hi[i] = rng();
    lo[i] = rng();
  }
  auto run = [&](int threads) {
    ThreadScope scope(threads);
    // The functions work in place, so each call gets its own copy. The pairs d, e and f, g are the
    // high and low halves of deep pictures.
    Words a = base, b = base, c = base, d = hi, e = lo, f = hi, g = lo;
    raw_monochrome_channel(a.data(), n, 0);
    raw_premultiply(b.data(), n);
    // The input is random and not premultiplied, so many colours exceed their alpha and the
    // limiting is compared too.
    raw_unpremultiply(c.data(), n);
    raw_premultiply_deep(d.data(), e.data(), n);
    raw_unpremultiply_deep(f.data(), g.data(), n);
    return std::vector<Words>{a, b, c, d, e, f, g};
  };
  EXPECT_EQ(run(1), run(4));
}

}  // namespace
