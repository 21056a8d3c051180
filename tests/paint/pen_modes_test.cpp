// The pen-mode compositor and its painting rules: worked values of every rule and colour
// source, the mixes, the preparation (colour, mask, selection, rectangle, eraser strength,
// gradient tint), the answer for palette references, bands over threads, and OVER and BEHIND
// against Pillow.
#include "paint/pen_modes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/loop_threads.h"
#include "paint/paint_rules.h"
#include "raster/square_root_table.h"
#include "tests/paint/mask_check.h"
#include "tests/paint/paint_fixture.h"
#include "tests/support/thread_count.h"

namespace {

struct Case {
  int32_t mode;
  uint32_t colour, before;
  uint8_t m;
  uint32_t after;
  Status result;
};

void check_cases(const std::vector<Case>& cases, bool light = false) {
  std::vector<OnePixel> ones;
  for (const Case& c : cases) ones.push_back({c.mode, c.colour, 0, c.before, c.m, c.after, c.result});
  check_pixels(ones, light);
}

TEST(PenModes, WorkedValuesOfThePlainColour) {
  check_cases({
      // WRITE replaces at full coverage; at 128 an empty pixel takes the colour at alpha 128.
      {kPenWrite, 0xFF123456, 0x80ABCDEF, 255, 0xFF123456, 0},
      {kPenWrite, 0xFF0000FF, 0xFFFF, 128, 0x800000FF, 0},
      {kPenWriteToo, 0xFF0000FF, 0xFFFF, 128, 0x800000FF, 0},
      {99, 0xFF0000FF, 0xFFFF, 128, 0x800000FF, 0},
      {kPenWrite, 0x00FF0203, 0xFF000000, 255, 0x00FF0203, STATUS_NONE},
      {kPenWrite, 0x00800203, 0xFFFF, 255, 0x00800203, STATUS_NONE},
      // OVER: alpha 128 onto empty; onto alpha 200 the alpha becomes 228 and w = 144.
      {kPenOver, 0x800000FF, 0xFFFF, 255, 0x800000FF, 0},
      {kPenOver, 0x800000FF, 0xC8FF0000, 255, 0xE46F008F, 0},
      {kPenOver, 0x00800203, 0xFFFF, 255, 0x00800203, STATUS_NONE},
      {kPenOver, 0xFFFF, 0xC8FF0000, 255, 0xFFFF, 0},  // an empty colour erases with its low byte
      // ERASER: the transparent word at full strength; an opaque colour erases nothing; alpha
      // 128 gives strength 127.
      {kPenEraser, 0xFFFF, 0xC8FF0000, 255, 0xFFFF, 0},
      {kPenEraser, 0xFF00FF00, 0xC8FF0000, 255, 0xC8FF0000, 0},
      {kPenEraser, 0x80112233, 0xC8FF0000, 255, 0x64FF0000, 0},
      {kPenEraser, 0x00C00102, 0x00FF0304, 255, 0x00C00304, 0},  // a palette colour erases by 255 - S
      // BEHIND: under a half-transparent pixel; never changes an opaque or full-strength one.
      {kPenBehind, 0x800000FF, 0x64FF0000, 255, 0xB28F006F, 0},
      {kPenBehind, 0xFF0000FF, 0xFF00FF00, 255, 0xFF00FF00, 0},
      {kPenBehind, 0xFF0000FF, 0x00FF0102, 255, 0x00FF0102, 0},
      {kPenBehind, 0xFF0000FF, 0xFFFF, 255, 0xFF0000FF, 0},
      {kPenBehind, 0x00FF0102, 0xFFFF, 100, 0x00640102, STATUS_NONE},
      // RECOLOR keeps the opacity; an empty colour clears wherever the mask is set.
      {kPenRecolor, 0xFFFF, 0xFF123456, 1, 0xFFFF, 0},
      {kPenRecolor, 0xFF0000FF, 0x80FF0000, 255, 0x800000FF, 0},
      {kPenRecolor, 0xFF0000FF, 0x00400102, 9, 0x400000FF, 0},
      {kPenRecolor, 0x00FF0102, 0x80FF0000, 7, 0x00800102, STATUS_NONE},
      {kPenRecolor, 0x00FF0102, 0xFFFF, 255, 0xFFFF, 0},
      // MASK: the colour of C, the pixel's alpha.
      {kPenMask, 0xFF00FF00, 0x40FF0000, 255, 0x4000FF00, 0},
      {kPenMask, 0xFFFF, 0x40FF0000, 3, 0xFFFF, 0},
      // REMAP with a direct colour recolours.
      {kPenRemap, 0xFF00FF00, 0x40FF0000, 255, 0x4000FF00, 0},
  });
}

TEST(PenModes, WriteWithAnEmptyColourPutsItAtFullCoverageAndErasesBelow) {
  // Full coverage puts the pen word itself before the empty colour's rule; below it the empty
  // colour erases by the coverage, whatever its low byte.
  std::vector<Case> cases;
  for (int32_t mode : {int32_t(kPenWrite), int32_t(kPenWriteToo), 30}) {
    cases.push_back({mode, 0x0040, 0xFF123456, 255, 0x0040, 0});
    cases.push_back({mode, 0x0040, 0x1234, 255, 0x0040, 0});
    cases.push_back({mode, 0xFFFF, 0x00FF0102, 255, 0xFFFF, 0});
    cases.push_back({mode, 0x0040, 0xFF123456, 128, 0x7F123456, 0});
    cases.push_back({mode, 0xFFFF, 0x00FF0102, 254, 0x00010102, 0});
  }
  check_cases(cases);
}

TEST(PenModes, LightCorrectMixing) {
  const uint8_t* root = sqrt_table();
  using paint_rules::mix;
  EXPECT_EQ(mix<true>(root, 100, 200, 128), 158);
  EXPECT_EQ(mix<false>(root, 100, 200, 128), 150);
  EXPECT_EQ(mix<true>(root, 200, 100, 129), 157);
  // White at alpha 128 over opaque black: w = 129, sqrt((65025 * 129) >> 8) = 181.
  check_cases({{kPenOver, 0x80FFFFFF, 0xFF000000, 255, 0xFFB5B5B5, 0}}, true);
  check_cases({{kPenOver, 0x80FFFFFF, 0xFF000000, 255, 0xFF808080, 0}}, false);
}

// isqrt by bisection, independent of the square-root table.
int32_t isqrt(int32_t v) {
  int32_t lo = 0, hi = 256;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    (mid * mid <= v ? lo : hi) = mid;
  }
  return lo;
}

TEST(PenModes, ChannelMixOfAWholeWordMatchesTheChannelRule) {
  std::mt19937 rng(9);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t base = rng(), target = rng();
    const int32_t w = 1 + int32_t(rng() % 256);
    const uint32_t got = paint_rules::mix_rgb<false>(nullptr, base, target, w);
    EXPECT_EQ(got >> 24, base >> 24);
    for (int shift = 0; shift <= 16; shift += 8) {
      const int32_t c = int32_t((base >> shift) & 255), t = int32_t((target >> shift) & 255);
      ASSERT_EQ(int32_t((got >> shift) & 255), c + (((t - c) * w) >> 8)) << std::hex << base << " " << target << " " << w;
    }
  }
}

TEST(PenModes, LightCorrectMixIsExact) {
  const uint8_t* root = sqrt_table();
  for (int32_t w : {1, 2, 64, 127, 128, 129, 200, 255, 256})
    for (int32_t c = 0; c < 256; ++c)
      for (int32_t t = 0; t < 256; ++t) {
        const int32_t expected = isqrt(c * c + (((t * t - c * c) * w) >> 8));
        ASSERT_EQ(paint_rules::mix<true>(root, c, t, w), expected) << c << " " << t << " " << w;
      }
}

TEST(PenModes, WeightDivisionIsExact) {
  for (int32_t d = 1; d < 512; ++d)
    for (int32_t n = 0; n <= 65025; ++n) ASSERT_EQ(paint_rules::divide_small(n, d), n / d) << n << "/" << d;
}

TEST(PenModes, ChromaKeyWithoutAKeyPaintsTheSecondColourBehind) {
  Paint p(1, 1, 0x64FF0000);
  p.state->colour_slots[4] = 0x800000FF;
  EXPECT_EQ(p.apply(kPenChromaKey, 0xFFFF), STATUS_OK);
  EXPECT_EQ(p.canvas[0], 0xB28F006Fu);
  p.state->colour_slots[4] = 0xFFFF;  // an empty second colour erases
  p.apply(kPenChromaKey, 0xFFFF);
  EXPECT_EQ(p.canvas[0], 0xFFFFu);
}

TEST(PenModes, SelectionLimitsThePenAndLowersTheMask) {
  Paint p(4, 1, 0xFF000000, 200);
  Bytes selection = {0, 255, 100, 255};
  p.state->selection_mask = selection.data();
  p.state->flags = kPictureFlagSelectionActive;
  p.apply(kPenOver, 0xFFFFFFFF);
  EXPECT_EQ(p.canvas[0], 0xFF000000u);
  EXPECT_EQ(p.coverage, (Bytes{0, 200, 100, 200}));
  EXPECT_NE(p.canvas[1], 0xFF000000u);
  // Without the flag the selection does not limit.
  Paint q(4, 1, 0xFF000000, 200);
  q.state->selection_mask = selection.data();
  q.apply(kPenOver, 0xFFFFFFFF);
  EXPECT_NE(q.canvas[0], 0xFF000000u);
}

TEST(PenModes, SelectionModesUseTheSelectionMask) {
  Paint p(3, 1, 0xFF112233, 0);  // an empty coverage mask
  Bytes selection = {255, 0, 128};
  p.state->selection_mask = selection.data();
  p.apply(kPenWriteSelection, 0xFF00FF00);
  EXPECT_EQ(p.canvas, (Words{0xFF00FF00, 0xFF112233, p.canvas[2]}));
  EXPECT_NE(p.canvas[2], 0xFF112233u);
  p.apply(kPenClearSelection, 0xFF00FF00);
  EXPECT_EQ(p.canvas[0], 0xFFFFu);
  EXPECT_EQ(p.canvas[1], 0xFF112233u);
  // The piece mask stands in for a missing selection mask; with neither nothing happens.
  Paint q(3, 1, 0xFF112233, 0);
  Bytes piece = {0, 255, 0};
  q.state->piece_mask = piece.data();
  q.apply(kPenClearSelection, 0);
  EXPECT_EQ(q.canvas, (Words{0xFF112233, 0xFFFF, 0xFF112233}));
  q.state->piece_mask = nullptr;
  EXPECT_EQ(q.apply(kPenWriteSelection, 0xFF00FF00), STATUS_OK);
  EXPECT_EQ(q.canvas, (Words{0xFF112233, 0xFFFF, 0xFF112233}));
}

TEST(PenModes, PenColourFromTheCurrentSlot) {
  Paint p(1, 1, 0xFFFF);
  p.state->colour_slots[2] = 0xFF00FF00;
  p.state->colour_slot_index = 2;
  p.apply(kPenWrite, 0);
  EXPECT_EQ(p.canvas[0], 0xFF00FF00u);
  Paint q(1, 1, 0xFF123456);
  q.state->colour_slot_index = 1;  // slot 1 is 0: nothing
  EXPECT_EQ(q.apply(kPenWrite, 0), STATUS_OK);
  EXPECT_EQ(q.canvas[0], 0xFF123456u);
  EXPECT_EQ(q.apply(kPenOver, 0xFF00FF00, nullptr), STATUS_OK);
  q.state->coverage_mask = nullptr;  // no mask: nothing
  q.canvas[0] = 7;
  EXPECT_EQ(q.apply(kPenOver, 0xFF00FF00), STATUS_OK);
  EXPECT_EQ(q.canvas[0], 7u);
}

TEST(PenModes, RectangleIsClippedToTheCanvas) {
  Paint p(20, 10, 0xFFFF);
  const Rect huge{-5, -7, 1000, 1000};
  p.apply(kPenWrite, 0xFF0000FF, &huge);
  EXPECT_EQ(p.canvas, Words(200, 0xFF0000FF));
  Paint q(20, 10, 0xFFFF);
  const Rect part{15, 8, 30, 30}, outside{25, -9, 40, -1}, empty{5, 5, 5, 9};
  q.apply(kPenWrite, 0xFF0000FF, &outside);
  q.apply(kPenWrite, 0xFF0000FF, &empty);
  EXPECT_EQ(q.canvas, Words(200, 0xFFFF));
  q.apply(kPenWrite, 0xFF0000FF, &part);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(q.canvas[y * 20 + x], x >= 15 && y >= 8 ? 0xFF0000FFu : 0xFFFFu);
}

TEST(PenModes, PatternPositionWrapsWithShiftAndOffset) {
  // A 3 x 2 pattern: word 1 holds the size, the pixels follow.
  const Words pattern = {0, 3 | 2 << 16, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
  Paint p(4, 3, 0xFFFF);
  p.state->pattern = pattern.data();
  p.state->pattern_on = 1;
  p.state->shift_x = -1;
  p.apply(kPenWrite, 0xFFFFFFFF);
  EXPECT_EQ(p.canvas, (Words{0xFF000003, 0xFF000001, 0xFF000002, 0xFF000003,   //
                             0xFF000006, 0xFF000004, 0xFF000005, 0xFF000006,   //
                             0xFF000003, 0xFF000001, 0xFF000002, 0xFF000003}));
  // The clone offset and a rectangle that starts inside move the position too.
  Paint q(4, 3, 0xFFFF);
  q.state->pattern = pattern.data();
  q.state->pattern_on = 1;
  q.state->clone_dx = 4;
  q.state->clone_dy = -1;
  const Rect r{2, 1, 4, 3};
  q.apply(kPenClone, 0xFFFFFFFF, &r);
  EXPECT_EQ(q.canvas[1 * 4 + 2], 0xFF000001u);  // (2 + 4) mod 3 = 0, (1 - 1) mod 2 = 0
  EXPECT_EQ(q.canvas[2 * 4 + 3], 0xFF000005u);
  EXPECT_EQ(q.canvas[0], 0xFFFFu);
}

TEST(PenModes, PatternWithoutSizeIsNoPattern) {
  for (uint32_t size : {0u, 3u, 2u << 16}) {
    const Words pattern = {0, size, 0xFF000001, 0xFF000002, 0xFF000003};
    Paint p(3, 2, 0xFF777777);
    p.state->pattern = pattern.data();
    p.state->pattern_on = 1;
    EXPECT_EQ(p.apply(kPenWrite, 0xFFFFFFFF), STATUS_OK);
    EXPECT_EQ(p.canvas, Words(6, 0xFF777777)) << size;
  }
  Paint p(3, 2, 0xFF777777);
  p.state->pattern_on = 1;
  p.apply(kPenOver, 0xFFFFFFFF);
  EXPECT_EQ(p.canvas, Words(6, 0xFF777777));
}

TEST(PenModes, PatternScalesCoverageByThePenStrength) {
  const Words pattern = {0, 1 | 1 << 16, 0x80FF0000, 0x00FF0102};
  Paint p(1, 1, 0xFFFF, 255);
  p.state->pattern = pattern.data();
  p.state->pattern_on = 1;
  // Pen alpha 128: m' = 128; OVER weight ((128 + 1) * 128) >> 8 = 64.
  EXPECT_EQ(p.apply(kPenOver, 0x80000000), STATUS_OK);
  EXPECT_EQ(p.canvas[0], 0x40FF0000u);
  // An empty pen colour paints nothing with a pattern.
  p.apply(kPenOver, 0xFFFF);
  EXPECT_EQ(p.canvas[0], 0x40FF0000u);
  // A pattern of palette references answers 41487.
  Words palette_pattern = {0, 1 | 1 << 16, 0x00FF0102};
  p.state->pattern = palette_pattern.data();
  EXPECT_EQ(p.apply(kPenWrite, 0xFF000000), STATUS_NONE);
  EXPECT_EQ(p.canvas[0], 0x00FF0102u);
}

struct GradientPaint : Paint {
  GradientPaint(uint32_t fill, uint8_t m) : Paint(1, 1, fill, m) {
    state->gradient_on = 1;
    for (int i = 0; i < 256; ++i) state->gradient_tables[0][i] = 0xFF000000u | uint32_t(i) << 8;
  }
};

TEST(PenModes, GradientTakesTheEntryOfTheCoverage) {
  // A black pen (no RGB, so no tint): WRITE at strength 255 takes entry m.
  GradientPaint p(0xFFFF, 77);
  p.apply(kPenWrite, 0xFF000000);
  EXPECT_EQ(p.canvas[0], 0xFF004D00u);
  // Entry 0xFFFF leaves the pixel in OVER, BEHIND and RECOLOR, and WRITE erases by the strength.
  for (int32_t mode : {kPenOver, kPenBehind, kPenRecolor, kPenWrite}) {
    GradientPaint q(0xC8FF0000, 10);
    q.state->gradient_tables[0][10] = 0xFFFF;
    q.apply(mode, 0x80000000);
    EXPECT_EQ(q.canvas[0], mode == kPenWrite ? 0x64FF0000u : 0xC8FF0000u) << mode;  // (200 * 128) >> 8
  }
  // An empty pen paints nothing with WRITE, OVER and BEHIND.
  GradientPaint e(0xC8FF0000, 10);
  e.apply(kPenWrite, 0xFFFF);
  EXPECT_EQ(e.canvas[0], 0xC8FF0000u);
}

TEST(PenModes, GradientTintFollowsTheColour) {
  GradientPaint p(0xFFFF, 200);
  p.state->gradient_tables[0][200] = 0xFF808080;
  p.state->gradient_tables[0][100] = 0x00FF0102;  // a palette entry is not tinted
  p.apply(kPenWrite, 0xFF90A070);
  EXPECT_EQ(p.canvas[0], 0xFF90A070u);  // 0x80 + c - 128 = c
  EXPECT_EQ(p.state->tint_key, 0x90A070u);
  EXPECT_EQ(p.state->tinted_gradient[0], 0xFFFFu);
  EXPECT_EQ(p.state->tinted_gradient[100], 0x00FF0102u);
  EXPECT_EQ(p.state->tinted_gradient[255], 0xFF10FF00u);  // each channel + C - 128, limited
  // The cache is rebuilt only for a new colour: a stale entry shows until the key changes.
  p.state->gradient_tables[0][200] = 0xFF000000;
  p.apply(kPenWrite, 0xFF90A070);
  EXPECT_EQ(p.canvas[0], 0xFF90A070u);
  p.state->tint_key = 0;
  p.apply(kPenWrite, 0xFF90A070);
  EXPECT_EQ(p.canvas[0], 0xFF102000u);
}

TEST(PenModes, PaletteReferencesFromAGradientAreReported) {
  // The pen colour is direct, but the entry written is a palette reference: the caller must
  // still learn that the canvas holds one.
  GradientPaint p(0xFFFF, 30);
  p.state->gradient_tables[0][30] = 0x00FF0102;
  EXPECT_EQ(p.apply(kPenWrite, 0xFF000000), STATUS_NONE);
  EXPECT_EQ(p.canvas[0], 0x00FF0102u);
  GradientPaint q(0xFFFF, 30);
  EXPECT_EQ(q.apply(kPenWrite, 0xFF000000), STATUS_OK);
}

TEST(PenModes, GradientPaletteEntryNeverLeavesAStrengthOfZero) {
  GradientPaint p(0xFFFF, 30);
  p.state->gradient_tables[0][30] = 0x00010102;  // strength 1 at pen strength 100: (101 * 1) >> 8 = 0
  p.apply(kPenWrite, 0x64000000);
  EXPECT_EQ(p.canvas[0], 0xFFFFu);
}

TEST(PenModes, MaskUsesTheGradientOnlyForPaletteAndEmptyColours) {
  GradientPaint p(0x80FF0000, 40);
  p.apply(kPenMask, 0xFF0000FF);  // direct: plain MASK
  EXPECT_EQ(p.canvas[0], 0x80D60028u);  // weight 40: w = 41 toward blue
  GradientPaint q(0x80FF0000, 40);
  q.apply(kPenMask, 0xFFFF);  // empty: gradient RECOLOR with entry 40
  EXPECT_EQ(q.canvas[0], 0x80FF0000u);  // weight ((0 + 1) * 255) >> 8 = 0: no mix
  GradientPaint r(0x00800102, 40);
  r.apply(kPenMask, 0xFFFF);  // a palette pixel takes the entry with its strength as alpha
  EXPECT_EQ(r.canvas[0], 0x80002800u);
}

TEST(PenModes, BandsGiveTheSameCanvasForAnyThreadCount) {
  const int32_t w = 700, h = 300;
  std::mt19937 rng(5);
  Words start(size_t(w) * h);
  for (uint32_t& p : start) {
    const uint32_t kind = rng() % 4;
    p = kind == 0 ? 0xFFFF : kind == 1 ? (rng() & 0xFF00FF) | 0x10000 : (rng() | 0x1000000);
  }
  Bytes mask(size_t(w) * h);
  for (uint8_t& m : mask) m = rng() % 3 == 0 ? 0 : uint8_t(rng());
  const Words pattern = {0, 5 | 7 << 16, 0xFF102030, 0x80FF0000, 0x00FF0102, 0xFFFF, 0x40FFFFFF, 0xFF000001, 0xFF0000FF,
                         0xFF00FF00, 0x20000000, 0xFF808080, 0x00400506, 0xFFFFFFFF, 0x01000000, 0xC0123456,
                         0xFF654321, 0xFFFF, 0xFF102030, 0x80FF0000, 0x00FF0102, 0xFFFF, 0x40FFFFFF, 0xFF000001,
                         0xFF0000FF, 0xFF00FF00, 0x20000000, 0xFF808080, 0x00400506, 0xFFFFFFFF, 0x01000000,
                         0xC0123456, 0xFF654321, 0xFFFF, 0xFF102030, 0x80FF0000, 0x00FF0102};
  const Rect rect{3, 2, 690, 299};
  struct Setup {
    int32_t mode;
    uint32_t colour;
    bool light, gradient, pattern;
  } setups[] = {{kPenWrite, 0xC0123456, false, false, false}, {kPenOver, 0x80FF8000, true, false, false},
                {kPenOver, 0x00C00102, false, false, false},  {kPenBehind, 0x90336699, false, true, false},
                {kPenRecolor, 0xFF00FF00, true, false, true}, {kPenEraser, 0x40000000, false, false, false},
                {kPenMask, 0xFF0000FF, true, false, false},   {kPenWrite, 0xFF804020, true, true, false},
                {kPenOver, 0xB0FFFFFF, true, false, true},    {kPenRemap, 0x00FF0102, false, false, false},
                {kPenChromaKey, 0x80FF0000, false, false, false}, {kPenCutAlpha, 0xC0000000, false, false, false},
                {kPenHardCut, 0x80000000, false, false, false}, {kPenGamma, 0x40A08070, false, false, false},
                {kPenOverlay, 0xFFE02010, false, true, false}, {kPenOverlay, 0xFFE02010, false, false, true},
                {kPenHue, 0xC0FF2010, true, false, false},     {kPenHue, 0xC0FF2010, true, true, false},
                {kPenSmudge, 0xFF000000, true, false, false},   {kPenOver, 0xC0D04020, false, false, false}};
  for (const Setup& s : setups) {
    Words results[2];
    int32_t answers[2];
    for (int run = 0; run < 2; ++run) {
      Threads threads(run == 0 ? 1 : 4);
      Paint p(w, h);
      p.canvas = start;
      p.coverage = mask;
      p.state->coverage_mask = p.coverage.data();
      p.state->light_correct = s.light;
      p.state->gradient_on = s.gradient;
      for (int i = 0; i < 256; ++i) p.state->gradient_tables[0][i] = (i % 5 == 0 ? 0x00FF0000u : 0xFF000000u) | uint32_t(i) << 8;
      p.state->pattern = s.pattern ? pattern.data() : nullptr;
      p.state->pattern_on = s.pattern;
      p.state->shift_y = -3;
      p.state->colour_slots[4] = 0xFFFF;
      pen_curves_reset(p.state.get());
      Words smudge(start.rbegin(), start.rend());
      p.state->smudge_picture = smudge.data();
      p.state->tool = 4;
      answers[run] = p.apply(s.mode, s.colour, &rect);
      results[run] = p.canvas;
    }
    EXPECT_EQ(answers[0], answers[1]) << "mode " << s.mode;
    EXPECT_TRUE(results[0] == results[1]) << "mode " << s.mode;
    EXPECT_TRUE(results[0] != start) << "mode " << s.mode;
  }
}

TEST(PenModes, OverAndBehindAgreeWithPillow) {
  if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-pil is not installed (scripts/setup installs it)";
  }
  std::mt19937 rng(17);
  const char* out_dir = std::getenv("TAMLO_TEST_OUTPUT");
  const std::string path = std::string(out_dir ? out_dir : "/tmp") + "/pen_over_behind_pairs.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int32_t mode : {kPenOver, kPenBehind})
    for (int i = 0; i < 4000; ++i) {
      const uint32_t before = rng() % 8 == 0 ? 0xFFFF : (rng() | 0x1000000);
      const uint32_t colour = rng() | 0x1000000;
      const uint8_t m = uint8_t(1 + rng() % 255);
      Paint p(1, 1, before, m);
      p.apply(mode, colour);
      std::fprintf(f, "%s %08X %08X %d %08X\n", mode == kPenOver ? "over" : "behind", before, colour, m, p.canvas[0]);
    }
  std::fclose(f);
  const std::string command = "/usr/bin/python3 " + mask_check_dir() + "/compositing_check.py " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
