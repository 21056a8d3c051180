// Blending onto one colour: the result of every blend kind for a partly and a fully opaque
// source pixel, the transparent and no-background cases, the whole-run shortcuts, the squared
// light forms and the thread split.
#include "renderer/uniform_blend.h"

#include <gtest/gtest.h>

#include <vector>

#include "renderer/layer_blend.h"
#include "tests/renderer/test_pictures.h"

namespace {

// Source colour word 40000 on a colour of 20000 (byte values are avoided: the kernel takes
// channel values directly).
uint16_t blended(uint32_t kind, uint16_t alpha) {
  // Source and background each have three equal channels, so the result must be a grey opaque
  // pixel and its red word can stand for all three.
  Pixel16 p{alpha, 40000, 40000, 40000};
  uniform_blend(&p, 20000, 20000, 20000, 1, kind);
  EXPECT_EQ(p.a, 65535);
  EXPECT_TRUE(p.r == p.g && p.g == p.b);
  return p.r;
}

// At full alpha the plain formulas show: multiply is 40000 * 20000 / 65535 = 12207 and screen is
// 40000 + 20000 - 12207 = 47793. Alpha 32768 is about half, so multiply lands midway between
// background and full result, (20000 + 12207) / 2 = 16103. Kinds 0 and 11 match recolour: the
// source simply covers the background, by half to 30000 or wholly to 40000.
TEST(UniformBlend, EveryKindOnAPartlyAndAFullyOpaquePixel) {
  const struct {
    uint32_t kind;
    uint16_t half, full;
  } cases[] = {
      {kBlendAdd, 40000, 60000},        {kBlendSubtract, 7233, 0},   {kBlendMultiply, 16103, 12207},
      {kBlendDifference, 20000, 20000}, {kBlendScreen, 33897, 47793}, {kBlendOverlay, 21533, 23066},
      {kBlendRecolour, 30000, 40000},   {0, 30000, 40000},            {11, 30000, 40000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blended(c.kind, 32768), c.half) << "kind " << c.kind;
    EXPECT_EQ(blended(c.kind, 65535), c.full) << "kind " << c.kind;
  }
}

TEST(UniformBlend, SquaredLightForms) {
  const uint8_t* T = sqrt_table();
  // The squares are scaled back to 16 bits: qc is 24414 and qx is 6103, so the opaque add below
  // takes the root of 30517.
  const uint64_t qc = (40000ull * 40000) >> 16, qx = (20000ull * 20000) >> 16;
  // Add of a half-transparent source scales q(c) by (a + 1) / 65536.
  EXPECT_EQ(blended(kBlendAdd | kBlendSquaredLight, 32768), root16(T, ((qc * 32769) >> 16) + qx));
  EXPECT_EQ(blended(kBlendAdd | kBlendSquaredLight, 65535), root16(T, qc + qx));
  // 6103 - 24414 is negative, so the result must stop at 0 instead of wrapping.
  EXPECT_EQ(blended(kBlendSubtract | kBlendSquaredLight, 65535), 0);
  EXPECT_EQ(blended(kBlendDifference | kBlendSquaredLight, 65535), root16(T, qc - qx));
  // Alpha 32768 becomes a weight of 16384 out of 32768, so the root is taken of 6103 + 18311 / 2,
  // cut to 15258.
  EXPECT_EQ(blended(kBlendRecolour | kBlendSquaredLight, 32768), root16(T, qx + (((qc - qx) * 16384) >> 15)));
  EXPECT_EQ(blended(kBlendRecolour | kBlendSquaredLight, 65535), 40000);
  // Multiply, screen and overlay have no squared form: bit 7 changes nothing.
  for (const uint32_t op : {kBlendMultiply, kBlendScreen, kBlendOverlay})
    for (const uint16_t a : {uint16_t{32768}, uint16_t{65535}}) EXPECT_EQ(blended(op | kBlendSquaredLight, a), blended(op, a));
}

TEST(UniformBlend, TransparentPixelsBecomeTheOpaqueColourForEveryKind) {
  for (uint32_t kind = 0; kind < 32; ++kind)
    for (const uint32_t squared : {0u, kBlendSquaredLight}) {
      // The colour words under alpha 0 are not zero, so a kind that let them into the result would
      // be caught.
      std::vector<Pixel16> run(5, Pixel16{0, 1, 2, 3});
      uniform_blend_apply(run.data(), 0x00102030, 5, kind | squared);
      for (const Pixel16& p : run) ASSERT_TRUE(p.a == 65535 && p.r == 0x1010 && p.g == 0x2020 && p.b == 0x3030) << kind;
    }
}

TEST(UniformBlend, ColourZeroMeansNoBackground) {
  const std::vector<Pixel16> picture = shapes_picture(20, 10, 4);
  for (uint32_t kind = 0; kind < 32; ++kind) {
    std::vector<Pixel16> run = picture;
    uniform_blend_apply(run.data(), 0, int64_t(run.size()), kind);
    // With no background these seven kinds zero the whole run, whatever its pixels held; the other
    // kinds below 32 must not touch it.
    const bool clears = kind == 7 || kind == 8 || kind == 16 || kind == 20 || kind == 21 || kind == 22 || kind == 24;
    if (clears) {
      for (const Pixel16& p : run) ASSERT_TRUE(p.a == 0 && p.r == 0 && p.g == 0 && p.b == 0) << kind;
    } else {
      EXPECT_TRUE(same_pixels(run, picture)) << "kind " << kind << " is left bit for bit";
    }
  }
}

TEST(UniformBlend, WholeRunShortcutsFillWithTheColour) {
  // The filling cases have results that do not depend on the source: add onto 255 saturates,
  // screen onto 255 stays 255, and overlay keeps a channel that is already 0 or 255. That is why
  // overlay also fills for mixed colours such as 0xFF00FF.
  const struct {
    uint32_t kind, colour;
  } cases[] = {{kBlendAdd, 0xFFFFFF},       {kBlendScreen, 0xFFFFFF},      {kBlendAdd | kBlendSquaredLight, 0xFFFFFF},
               {kBlendSubtract, 0x000001},  {kBlendOverlay, 0xFF00FF},     {kBlendOverlay, 0x00FF00},
               {kBlendOverlay | kBlendSquaredLight, 0xFFFFFF}};
  const std::vector<Pixel16> picture = shapes_picture(20, 10, 6);
  for (const auto& c : cases) {
    std::vector<Pixel16> run = picture;
    uniform_blend_apply(run.data(), c.colour, int64_t(run.size()), c.kind);
    // A byte widens to a word by 257, so 255 becomes exactly 65535 and 0xFF00FF becomes 65535, 0,
    // 65535.
    const Pixel16 want{65535, uint16_t(((c.colour >> 16) & 255) * 257), uint16_t(((c.colour >> 8) & 255) * 257),
                       uint16_t((c.colour & 255) * 257)};
    const bool fills = c.colour != 0x000001;
    for (const Pixel16& p : run)
      if (fills) ASSERT_TRUE(p.a == want.a && p.r == want.r && p.g == want.g && p.b == want.b) << c.kind;
  }
  // Subtract and multiply onto black give black, opaque; kind 24 is over.
  std::vector<Pixel16> run = picture, over = picture;
  // Black has to go through uniform_blend, because uniform_blend_apply takes colour 0 as no
  // background.
  uniform_blend(run.data(), 0, 0, 0, int64_t(run.size()), kBlendMultiply);
  for (const Pixel16& p : run) ASSERT_TRUE(p.a == 65535 && p.r == 0 && p.g == 0 && p.b == 0);
  run = picture;
  uniform_blend_apply(run.data(), 0x405060, int64_t(run.size()), kBlendRecolour);
  uniform_blend_apply(over.data(), 0x405060, int64_t(over.size()), 0);
  EXPECT_TRUE(same_pixels(run, over));
}

TEST(UniformBlend, ResultsDoNotDependOnTheThreadCount) {
  const std::vector<Pixel16> picture = shapes_picture(300, 260, 8);
  for (const uint32_t kind : {kBlendScreen, kBlendDifference | kBlendSquaredLight, 0u}) {
    // The whole picture goes in as one run of 78,000 pixels, and each later result must equal the
    // first.
    const auto r = results_by_threads(picture, [kind](Pixel16* p) { uniform_blend_apply(p, 0x336699, 300 * 260, kind); });
    for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i])) << kind;
  }
}

}  // namespace
