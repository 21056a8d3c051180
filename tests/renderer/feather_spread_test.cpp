// The feather and the spreading blur: hand-followed rows, the properties every picture keeps
// (alpha never rises under the feather, colour untouched, transparent pictures unchanged), the
// rates of both drivers, the mask-driven forms against the fixed ones, and thread-count
// independence of the passes with a barrier.
#include "renderer/feather_spread.h"

#include <gtest/gtest.h>

#include <vector>

#include "renderer/placement.h"
#include "tests/renderer/test_pictures.h"

namespace {

std::vector<Pixel16> row_of(const std::vector<uint16_t>& alpha) {
  std::vector<Pixel16> row;
  for (size_t i = 0; i < alpha.size(); ++i) row.push_back({alpha[i], uint16_t(1000 * i), 2, 3});
  return row;
}

std::vector<uint16_t> row_alphas(const std::vector<Pixel16>& row) {
  std::vector<uint16_t> out;
  for (const Pixel16& p : row) out.push_back(p.a);
  return out;
}

TEST(Feather, ARowFollowedByHand) {
  // Rate one half. Forward: the skip after the second pixel is left at 20000 / 2, alpha then
  // climbs by half the difference; backward the same from the end.
  std::vector<Pixel16> row = row_of({60000, 60000, 0, 0, 20000, 65535, 65535});
  feather_rows(row.data(), 7, 1, 16384);
  EXPECT_EQ(row_alphas(row), (std::vector<uint16_t>{45000, 30000, 0, 0, 10000, 37767, 51651}));
  for (size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i].r, 1000 * i) << "colour words are never touched";
}

TEST(Feather, EntryValuesAfterATransparentStretch) {
  const struct {
    std::vector<uint16_t> in, out;
    int64_t rate;
  } cases[] = {
      // The first visible pixel after a skip takes floor(e r / 32768); 0 makes it transparent and the next is tried.
      {{0, 0, 100, 40000, 40000}, {0, 0, 0, 3, 6}, 3},
      // A row ending in exactly one transparent pixel is swept back from the skip: the last visible pixel gets the
      // entry value.
      {{50000, 50000, 0}, {37500, 25000, 0}, 16384},
      // A row that never leaves its first skip has no sweep back.
      {{0, 0, 0, 5}, {0, 0, 0, 0}, 100},
      // Uniform alpha is unchanged.
      {{30000, 30000, 30000}, {30000, 30000, 30000}, 1},
  };
  for (const auto& c : cases) {
    std::vector<Pixel16> row = row_of(c.in);
    feather_rows(row.data(), int64_t(row.size()), 1, c.rate);
    EXPECT_EQ(row_alphas(row), c.out);
  }
}

TEST(SpreadBlur, AnEdgeSpillsItsColourWithFallingAlpha) {
  std::vector<Pixel16> row(6, Pixel16{0, 0, 0, 0});
  row[0] = {65535, 60000, 0, 0};
  spread_rows(row.data(), 6, 1, 16384);
  EXPECT_EQ(row_alphas(row), (std::vector<uint16_t>{43711, 21887, 11007, 5631, 3071, 2048}));
  for (const Pixel16& p : row) EXPECT_TRUE(p.r == 60000 && p.g == 0 && p.b == 0);
  // A long transparent stretch: alpha falls pixel by pixel until it reaches 0.
  std::vector<Pixel16> longer(40, Pixel16{0, 0, 0, 0});
  longer[0] = {65535, 100, 200, 300};
  spread_rows(longer.data(), 40, 1, 16384);
  EXPECT_EQ(longer[39].a, 0);
  for (size_t i = 1; i < longer.size(); ++i) {
    EXPECT_TRUE(longer[i].a < longer[i - 1].a || longer[i].a == 0) << i;
    if (longer[i].a) EXPECT_TRUE(longer[i].r == 100 && longer[i].g == 200 && longer[i].b == 300);
  }
}

TEST(SpreadBlur, VisibleColourIsSmoothedTowardItsNeighbours) {
  std::vector<Pixel16> row = {{65535, 0, 0, 0}, {65535, 0, 0, 0}, {65535, 65535, 0, 0}, {65535, 65535, 0, 0}};
  spread_rows(row.data(), 4, 1, 16384);
  EXPECT_GT(row[1].r, 0);
  EXPECT_LT(row[2].r, 65535);
  for (const Pixel16& p : row) EXPECT_EQ(p.a, 65535);
}

TEST(Softening, TransparentPicturesAreUnchangedByAllFourAndTheFeatherKeepsUniformAlpha) {
  const int64_t w = 40, h = 30;
  const std::vector<Pixel16> clear(size_t(w * h), Pixel16{0, 7, 8, 9});
  const std::vector<Pixel16> mask = shapes_picture(w, h, 2);
  const std::function<void(Pixel16*)> filters[] = {
      [&](Pixel16* p) { pixel16_feather(p, 300, w, h, 0); },
      [&](Pixel16* p) { pixel16_spread_blur(p, 300, w, h, 0); },
      [&](Pixel16* p) { pixel16_feather_masked(p, mask.data(), w, h, 0, 1024); },
      [&](Pixel16* p) { pixel16_spread_blur_masked(p, mask.data(), w, h, 0, 1024); },
  };
  for (const auto& filter : filters) {
    std::vector<Pixel16> p = clear;
    filter(p.data());
    EXPECT_TRUE(same_pixels(p, clear));
  }
  for (const uint16_t a : {uint16_t{65535}, uint16_t{1234}}) {
    const std::vector<Pixel16> uniform(size_t(w * h), Pixel16{a, 5, 6, 7});
    std::vector<Pixel16> p = uniform;
    pixel16_feather(p.data(), 300, w, h, 0);
    EXPECT_TRUE(same_pixels(p, uniform));
    p = uniform;
    pixel16_feather_masked(p.data(), mask.data(), w, h, 0, 2048);
    EXPECT_TRUE(same_pixels(p, uniform));
  }
}

TEST(Feather, NeverRaisesAlphaNorChangesColour) {
  const int64_t w = 90, h = 70;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 21), mask = shapes_picture(w, h, 22);
  std::vector<Pixel16> fixed = picture, masked = picture;
  pixel16_feather(fixed.data(), 2000, w, h, aspect_fraction(w, h));
  pixel16_feather_masked(masked.data(), mask.data(), w, h, 37449, 512);
  for (size_t i = 0; i < picture.size(); ++i) {
    for (const auto* out : {&fixed, &masked}) {
      const Pixel16 &p = (*out)[i], &q = picture[i];
      ASSERT_LE(p.a, q.a);
      ASSERT_TRUE(p.r == q.r && p.g == q.g && p.b == q.b);
    }
  }
  EXPECT_FALSE(same_pixels(fixed, picture));
}

TEST(SofteningRates, FixedRatesFollowSizeAndAspect) {
  // k = 37449 x 512 / 28087 = 682; across (1000 x 682 / 2) / 720, down 1000 x 256 / 576.
  SoftenRates r = soften_rates(1000, 720, 576, 37449);
  EXPECT_EQ(r.horizontal, 473);
  EXPECT_EQ(r.vertical, 444);
  r = soften_rates(0, 720, 576, 37449);
  EXPECT_EQ(r.horizontal, 1) << "strength 0 is the strongest softening, not a division by zero";
  EXPECT_EQ(r.vertical, 1);
  r = soften_rates(-50, 720, 576, 37449);
  EXPECT_EQ(r.horizontal, 1);
  r = soften_rates(INT64_MAX, 720, 576, 37449);
  EXPECT_EQ(r.horizontal, 0x7FFF);
  EXPECT_EQ(r.vertical, 0x7FFF);
  // A damaged aspect fraction reads as square pixels.
  EXPECT_EQ(soften_rates(1000, 720, 576, 3).horizontal, soften_rates(1000, 720, 576, aspect_fraction(720, 576)).horizontal);
}

TEST(SofteningRates, MaskedPairsKeepTheirPrecision) {
  // X = 1024 x 37449 / 28087 = 1365; the smallest shift of 5 or more with 1365 x 2^(s-1) >= 256 x 720 is 9.
  MaskedRates r = masked_rates(1024, 720, 576, 37449, false);
  EXPECT_EQ(r.horizontal_shift, 9);
  EXPECT_EQ(r.horizontal_factor, 1365 * 256 / 720);
  // Feather: the smallest t of 6 or more with 256 x 2^t >= 576 is 6.
  EXPECT_EQ(r.vertical_shift, 6);
  EXPECT_EQ(r.vertical_factor, 1024 * 32 / 576);
  r = masked_rates(512, 720, 70000, 37449, true);
  EXPECT_EQ(r.vertical_shift, 8);  // 512 x 2^8 >= 70000
  EXPECT_EQ(r.vertical_factor, 512 * 128 / 70000);
}

TEST(Softening, AnOpaqueWhiteMaskGivesTheStrongestFixedRateEverywhere) {
  const int64_t w = 60, h = 50;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 31);
  const std::vector<Pixel16> mask(size_t(w * h), Pixel16{65535, 65535, 65535, 65535});
  std::vector<Pixel16> masked = picture, fixed = picture;
  pixel16_spread_blur_masked(masked.data(), mask.data(), w, h, 0, 4096);
  spread_rows(fixed.data(), w, h, 256);
  spread_columns(fixed.data(), w, h, w, 256);
  EXPECT_TRUE(same_pixels(masked, fixed));
  masked = fixed = picture;
  pixel16_feather_masked(masked.data(), mask.data(), w, h, 0, 4096);
  feather_rows(fixed.data(), w, h, 256);
  feather_columns(fixed.data(), w, h, w, 256);
  EXPECT_TRUE(same_pixels(masked, fixed));
}

TEST(Softening, ResultsDoNotDependOnTheThreadCount) {
  const int64_t w = 300, h = 260;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 41), mask = shapes_picture(w, h, 42);
  const std::function<void(Pixel16*)> filters[] = {
      [&](Pixel16* p) { pixel16_feather(p, 900, w, h, 37449); },
      [&](Pixel16* p) { pixel16_spread_blur(p, 900, w, h, 37449); },
      [&](Pixel16* p) { pixel16_feather_masked(p, mask.data(), w, h, 37449, 1024); },
      [&](Pixel16* p) { pixel16_spread_blur_masked(p, mask.data(), w, h, 37449, 1024); },
  };
  for (size_t f = 0; f < std::size(filters); ++f) {
    const auto r = results_by_threads(picture, filters[f]);
    EXPECT_FALSE(same_pixels(r[0], picture)) << f;
    for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i])) << "filter " << f << " run " << i;
  }
}

}  // namespace
