// The colour-changing and neighbourhood pen modes: worked values of every rule, the curve
// upkeep of GAMMA, the directional passes of SHARPNESS and THICKNESS, CLONE without smearing
// and SMUDGE's exchange.

#include "display/view_colour.h"
#include "paint/pen_modes.h"
#include "tests/paint/paint_fixture.h"

namespace {

TEST(ColourModes, Remap) {
  check_pixels({
      // A direct second colour: direct pixels take the pen's palette colour at their alpha.
      {kPenRemap, 0x00FF0305, 0xFF000000, 0x80102030, 9, 0x00800305, STATUS_NONE},
      {kPenRemap, 0x00FF0305, 0xFF000000, 0x00400102, 9, 0x00400102, 0},
      // An empty second colour: palette pixels move to the pen's page.
      {kPenRemap, 0x00FF0305, 0xFFFF, 0x00400102, 255, 0x00400302, STATUS_NONE},
      // Another page: only pixels on the second colour's page move.
      {kPenRemap, 0x00FF0305, 0x00FF0707, 0x00400702, 255, 0x00400302, STATUS_NONE},
      {kPenRemap, 0x00FF0305, 0x00FF0707, 0x00400602, 255, 0x00400602, 0},
      // The same page: the index steps by the difference, modulo 256.
      {kPenRemap, 0x00FF0305, 0x00FF0307, 0x004003FE, 255, 0x00400300, STATUS_NONE},
      // A direct pen colour recolours.
      {kPenRemap, 0xFF0000FF, 0xFFFF, 0xFFFF0000, 255, 0xFF0000FF, 0},
  });
}

TEST(ColourModes, ChromaKey) {
  check_pixels({
      // An opaque key: T = 3, only pixels within D < 3 vanish, at once.
      {kPenChromaKey, 0xFF00FF00, 0xFFFF, 0xFF00FF00, 255, 0xFFFF, 0},
      {kPenChromaKey, 0xFF00FF00, 0xFFFF, 0xFF01FF00, 255, 0xFFFF, 0},
      {kPenChromaKey, 0xFF00FF00, 0xFFFF, 0xFF00FE00, 255, 0xFF00FE00, 0},
      {kPenChromaKey, 0xFF00FF00, 0xFFFF, 0xFF00F000, 255, 0xFF00F000, 0},
      {kPenChromaKey, 0xFF00FF00, 0xFFFF, 0xFFFF0000, 255, 0xFFFF0000, 0},
      // Alpha 128: T = 129, S0 = 42. Green 200 against 255 gives D = 57: E = 44, alpha
      // (256 x 44) >> 8 = 44, the key's share 255 x 212 >> 8 = 211 more than green holds.
      {kPenChromaKey, 0x8000FF00, 0xFFFF, 0xFF00C800, 255, 0x2C000000, 0},
      {kPenChromaKey, 0x8000FF00, 0xFFFF, 0xFF00FF00, 255, 0xFFFF, 0},
      // A replacement colour takes the pixel's alpha.
      {kPenChromaKey, 0xFF00FF00, 0xFF0000FF, 0xC000FF00, 255, 0xC00000FF, 0},
      {kPenChromaKey, 0xFF00FF00, 0x00FF0102, 0xC000FF00, 255, 0x00C00102, STATUS_NONE},
      // A palette key fades its colour at any strength, and a strength-255 pixel goes at once.
      {kPenChromaKey, 0x00FF0102, 0xFFFF, 0x00FF0102, 255, 0xFFFF, 0},
      {kPenChromaKey, 0x00FF0102, 0xFFFF, 0x00800102, 128, 0x00400102, STATUS_NONE},
      {kPenChromaKey, 0x00FF0102, 0xFFFF, 0x00800103, 128, 0x00800103, 0},
      {kPenChromaKey, 0x00FF0102, 0xFF123456, 0x00800102, 255, 0x80123456, 0},
      {kPenChromaKey, 0x00FF0102, 0x00FF0909, 0x00800102, 255, 0x00800909, STATUS_NONE},
  });
}

TEST(ColourModes, CutAlphaAndHardCut) {
  check_pixels({
      {kPenCutAlpha, 0xFF000000, 0, 0xFE102030, 255, 0xFFFF, 0},
      {kPenCutAlpha, 0xFF000000, 0, 0x01102030, 255, 0xFFFF, 0},
      {kPenCutAlpha, 0xFF000000, 0, 0xFF102030, 255, 0xFF102030, 0},
      {kPenCutAlpha, 0xFFFF, 0, 0x01102030, 255, 0x01102030, 0},
      {kPenHardCut, 0x80000000, 0, 0x80102030, 255, 0xFF102030, 0},
      {kPenHardCut, 0x80000000, 0, 0x7F102030, 255, 0xFFFF, 0},
      {kPenHardCut, 0x80000000, 0, 0x00900102, 128, 0x00C80102, 0},
      {kPenHardCut, 0x80000000, 0, 0x40102030, 128, 0x20102030, 0},
  });
}

TEST(ColourModes, Gamma) {
  check_pixels({
      {kPenGamma, 0x80808080, 0, 0x90102030, 255, 0x90102030, 0},
      // Alpha 64 with neutral channels: only the opacity curve, T0[128] = 64.
      {kPenGamma, 0x40808080, 0, 0x80102030, 255, 0x40102030, 0},
      {kPenGamma, 0x40808080, 0, 0x00800102, 255, 0x00400102, 0},
      {kPenGamma, 0x40808080, 0, 0x01102030, 255, 0x01102030, 0},
      {kPenGamma, 0x40808080, 0, 0xFFFF, 255, 0xFFFF, 0},
  });
  // Channel curves: red 255 brightens a red channel of 128 to 255, and half coverage halves
  // the step.
  uint8_t curve[256];
  quad_curve_table(curve, 0, 255, 256);
  Paint p(2, 1, 0xFF808080);
  pen_curves_reset(p.state.get());
  p.coverage[1] = 127;
  p.apply(kPenGamma, 0x80FF8080);
  EXPECT_GT(curve[128], 250);
  EXPECT_EQ(p.canvas[0], 0xFF008080u | uint32_t(curve[128]) << 16);
  EXPECT_EQ(p.canvas[1], 0xFF008080u | uint32_t(128 + (((curve[128] - 128) * 128) >> 8)) << 16);
  EXPECT_EQ(p.state->curve_keys[1], 255);
}

TEST(ColourModes, GammaNeverTakesAnOpacityToZero) {
  Paint p(256, 1);
  pen_curves_reset(p.state.get());
  for (int32_t i = 1; i < 256; ++i) p.canvas[size_t(i)] = uint32_t(i) << 24 | 0x102030;
  p.apply(kPenGamma, 0x01808080);
  for (int32_t i = 1; i < 256; ++i) EXPECT_NE(p.canvas[size_t(i)] >> 24, 0u) << i;
}

TEST(ColourModes, Overlay) {
  check_pixels({
      {kPenOverlay, 0xFF808080, 0, 0xFF102030, 255, 0xFF102030, 0},
      {kPenOverlay, 0xFFFFFFFF, 0, 0xFF646464, 255, 0xFFA0A0A0, 0},
      {kPenOverlay, 0xFF000000, 0, 0xFF646464, 255, 0xFF272727, 0},
      {kPenOverlay, 0xFF000000, 0, 0x00800102, 255, 0x80000000, 0},
      {kPenOverlay, 0x00FF0102, 0, 0x40646464, 255, 0x00400102, STATUS_NONE},
      {kPenOverlay, 0xFFFF, 0, 0xFF646464, 255, 0xFF646464, 0},
  });
}

TEST(ColourModes, Hue) {
  check_pixels({
      {kPenHue, 0xFFFF0000, 0, 0xFF646464, 255, 0xFFFF0000, 0},
      {kPenHue, 0xFFFF0000, 0, 0xFF000000, 255, 0xFF000000, 0},
      {kPenHue, 0xFFFF0000, 0, 0x00800102, 255, 0x80FF0000, 0},
      {kPenHue, 0x00FF0102, 0, 0x40646464, 255, 0x00400102, STATUS_NONE},
      {kPenHue, 0xFFFF, 0, 0xFF646464, 255, 0xFF646464, 0},
  });
  // The light-correct form mixes in squared light: mixL(100, 255, 129) = 194, mixL(100, 0, 129)
  // = 70, against 178 and 49 plainly.
  check_pixels({{kPenHue, 0xFFFF0000, 0, 0xFF646464, 128, 0xFFC24646, 0}}, true);
  check_pixels({{kPenHue, 0xFFFF0000, 0, 0xFF646464, 128, 0xFFB23131, 0}}, false);
}

TEST(ColourModes, GradientAndPatternFormsOfOverlayAndHue) {
  Paint p(2, 1, 0xFF646464);
  p.state->gradient_on = 1;
  p.state->gradient_tables[0][255] = 0xFFFFFFFF;
  p.state->gradient_tables[0][100] = 0xFFFF;
  p.coverage[1] = 100;
  // A palette pen colour: the table is used untinted and k takes the pen's alpha byte, 0.
  p.apply(kPenOverlay, 0x00FF0102);
  EXPECT_EQ(p.canvas[0], 0xFF646464u);
  EXPECT_EQ(p.canvas[1], 0xFF646464u);
  const Words pattern = {0, 1 | 1 << 16, 0xFFFF0000};
  Paint q(1, 1, 0xFF646464);
  q.state->pattern = pattern.data();
  q.state->pattern_on = 1;
  q.apply(kPenHue, 0xFF000000);
  EXPECT_EQ(q.canvas[0], 0xFFFF0000u);
}

// Runs a neighbourhood mode over a row or column of pixels.
Words run_line(int32_t mode, uint32_t colour, const Words& pixels, bool column = false, uint8_t m = 255) {
  const int32_t n = int32_t(pixels.size());
  Paint p(column ? 1 : n, column ? n : 1, 0xFFFF, m);
  p.canvas = pixels;
  p.apply(mode, colour);
  return p.canvas;
}

TEST(NeighbourModes, SoftenUsesTheStrongestWeight) {
  // v = 0, m = 255: f = 129. An empty pixel beside an opaque one takes it at (129 x 255) >> 8;
  // the leftward pass then softens the opaque one toward it: 255 + ((-127 x 129) >> 8) = 191.
  EXPECT_EQ(run_line(kPenSharpness, 0xFFFF, {0xFFFF, 0xFF102030}), (Words{0x80102030, 0xBF102030}));
}

TEST(NeighbourModes, OnePixelChangesNothing) {
  for (int32_t mode : {kPenSharpness, kPenThickness})
    for (uint32_t c : {0xFFFFu, 0xFF000000u, 0x80000000u})
      EXPECT_EQ(run_line(mode, c, {0x80102030}), Words{0x80102030}) << mode;
}

TEST(NeighbourModes, ThicknessGrowsAndThins) {
  // Growing at full strength lifts an empty pixel beside an opaque one to 192 in its colour.
  EXPECT_EQ(run_line(kPenThickness, 0xFF000000, {0xFFFF, 0xFF102030})[0], 0xC0102030u);
  // Thinning beside an empty pixel halves at most: 200 becomes 100 and keeps its colour.
  const Words thin = run_line(kPenThickness, 0xFFFF, {0xC8102030, 0xFFFF});
  EXPECT_EQ(thin[0], 0x64102030u);
  EXPECT_EQ(thin[1], 0xFFFFu);
  // The same along a column.
  EXPECT_EQ(run_line(kPenThickness, 0xFF000000, {0xFFFF, 0xFF102030}, true)[0], 0xC0102030u);
}

TEST(NeighbourModes, SharpenPushesAwayFromTheNeighbour) {
  // v = 255, m = 255: f = ((255 x 256) >> 9) + 2 = 129; alpha 100 beside 200 goes toward 1.
  const Words r = run_line(kPenSharpness, 0xFF000000, {0x64102030, 0xC8102030});
  EXPECT_LT(r[0] >> 24, 100u);
  EXPECT_GE(r[0] >> 24, 1u);
}

TEST(NeighbourModes, CloneShiftsWithoutSmearing) {
  const Words row = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005};
  for (int32_t dx : {1, -1}) {
    Paint p(5, 1);
    p.canvas = row;
    p.state->clone_dx = dx;
    EXPECT_EQ(p.apply(kPenClone, 0xFF000000), STATUS_OK);
    const Words expected = dx == 1 ? Words{0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000005}
                                   : Words{0xFF000001, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    EXPECT_EQ(p.canvas, expected) << dx;
  }
  // Vertically too, and a palette source reports.
  Paint q(1, 3);
  q.canvas = {0x00FF0101, 0x00FF0202, 0x00FF0303};
  q.state->clone_dy = -1;
  EXPECT_EQ(q.apply(kPenClone, 0xFF000000), STATUS_NONE);
  EXPECT_EQ(q.canvas, (Words{0x00FF0101, 0x00FF0101, 0x00FF0202}));
  // An empty pen colour clones nothing.
  Paint e(3, 1);
  e.canvas = {1 << 24, 2 << 24, 3 << 24};
  e.state->clone_dx = 1;
  e.apply(kPenClone, 0xFFFF);
  EXPECT_EQ(e.canvas, (Words{1 << 24, 2 << 24, 3 << 24}));
}

TEST(NeighbourModes, SmudgeCopiesOrExchanges) {
  for (int32_t tool : {0, 4}) {
    Paint p(3, 1, 0xFF111111);
    Words smudge(3, 0xFF222222);
    p.state->smudge_picture = smudge.data();
    p.state->tool = tool;
    p.apply(kPenSmudge, 0xFF000000);
    EXPECT_EQ(p.canvas, Words(3, 0xFF222222)) << tool;
    EXPECT_EQ(smudge, Words(3, tool == 4 ? 0xFF111111 : 0xFF222222)) << tool;
  }
  // With a selection the weights are the selection's: 0 leaves, 255 copies, between mixes, and
  // a palette word does not land on an empty pixel.
  Paint p(4, 1, 0xFF000000);
  p.canvas[3] = 0xFFFF;
  Bytes selection = {0, 255, 128, 128};
  Words smudge = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FF0102};
  p.state->selection_mask = selection.data();
  p.state->flags |= kPictureFlagSelectionActive;
  p.state->smudge_picture = smudge.data();
  p.apply(kPenSmudge, 0xFF000000);
  EXPECT_EQ(p.canvas[0], 0xFF000000u);
  EXPECT_EQ(p.canvas[1], 0xFFFFFFFFu);
  EXPECT_EQ(p.canvas[2], 0xFF808080u);
  EXPECT_EQ(p.canvas[3], 0xFFFFu);
}

}  // namespace
