// The healer's grow step and its "Extend inwards" and "Dominant color" fills.
#include "paint/healer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// A picture with a region of walked pixels (0xC0) and the walk that refers to both.
struct Heal {
  // These must stay declared before the vectors: members are initialised in declaration order, and
  // the vector sizes are computed from them.
  int32_t w, h;
  Bytes mask;
  Words source, target;
  // Holds raw pointers into the vectors above. Moving a Heal keeps them valid because the vectors
  // hand over their storage, but a copy would still point at the original, and any resize of mask
  // needs walk.mask set again.
  RegionWalk walk{};
  Heal(int32_t width, int32_t height) : w(width), h(height), mask(size_t(w) * h, 0x40), source(size_t(w) * h, 0xFFFF),
                                        target(size_t(w) * h, 0) {
    walk.mask = mask.data();
    walk.width = w;
    walk.height = h;
    walk.source_picture = source.data();
    walk.target_picture = target.data();
    walk.default_colour = 0xFF123456;
    // The box starts inside out, so the first mark sets all four sides: marking (4, 4) in a 9 x 9
    // picture gives 4, 4, 5, 5.
    walk.bounds = Rect{w, h, 0, 0};
  }
  // Adds the walked bit on top of the existing 0x40 and widens the box to take in the pixel. The
  // right and lower sides are exclusive, hence the + 1.
  void mark(int32_t x, int32_t y) {
    mask[size_t(y) * w + x] |= 0x80;
    walk.bounds = Rect{std::min(walk.bounds.x1, x), std::min(walk.bounds.y1, y), std::max(walk.bounds.x2, x + 1),
                       std::max(walk.bounds.y2, y + 1)};
  }
  // Tests write their input through src and read results through at, which looks at the separate
  // target picture.
  uint32_t& src(int32_t x, int32_t y) { return source[size_t(y) * w + x]; }
  uint32_t at(int32_t x, int32_t y) const { return target[size_t(y) * w + x]; }
};

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kGrey = 0xFF808080;

// In turn: a colour found twice wins, whether the pair is opposite or adjacent; with four
// different colours the right one is expected; and empty neighbours do not outvote a single real
// colour. The corners stay empty throughout.
TEST(HealerSpread, SinglePixelHoleChoosesByNeighbours) {
  struct Case {
    uint32_t above, below, left, right, expected;
  } cases[] = {{kRed, kRed, kBlue, kGreen, kRed},
               {kRed, kBlue, kBlue, kGreen, kBlue},
               {kRed, kBlue, kGreen, kGrey, kGrey},
               {0xFFFF, 0xFFFF, kBlue, 0xFFFF, kBlue}};
  for (const Case& c : cases) {
    Heal heal(3, 3);
    heal.src(1, 0) = c.above;
    heal.src(1, 2) = c.below;
    heal.src(0, 1) = c.left;
    heal.src(2, 1) = c.right;
    heal.mark(1, 1);
    healer_spread(&heal.walk, heal.mask.data(), 0x80);
    EXPECT_EQ(heal.at(1, 1), c.expected) << std::hex << c.expected;
    // Byte 4 is the centre of the 3 x 3 mask. The two bits 0x18 must be clear again when the fill
    // returns.
    EXPECT_EQ(heal.mask[4] & 0x18, 0);
  }
}

TEST(HealerSpread, ColoursGrowInwardLayerByLayer) {
  Heal heal(7, 1);
  heal.src(0, 0) = kRed;
  heal.src(6, 0) = kBlue;
  for (int32_t x = 1; x < 6; ++x) heal.mark(x, 0);
  healer_spread(&heal.walk, heal.mask.data(), 0x80);
  // Red spreads one pixel a pass from the left; blue from the right meets it.
  EXPECT_EQ(heal.at(1, 0), kRed);
  EXPECT_EQ(heal.at(5, 0), kBlue);
  // Only the pixels next to each end are pinned to one colour. Where the two fronts meet is left
  // open, but no third colour and no unfilled pixel may remain.
  for (int32_t x = 1; x < 6; ++x) EXPECT_TRUE(heal.at(x, 0) == kRed || heal.at(x, 0) == kBlue) << x;
  // A region with no colour around it ends transparent.
  Heal empty(3, 3);
  empty.mark(1, 1);
  healer_spread(&empty.walk, empty.mask.data(), 0x80);
  EXPECT_EQ(empty.at(1, 1), 0xFFFFu);
}

TEST(HealerDominant, PaletteColoursWinOverMoreFrequentDirectOnes) {
  Heal heal(5, 3);
  // Ten red pixels stand against the single palette pixel set below, so a plain count would choose
  // red.
  for (int32_t x = 0; x < 5; ++x) heal.src(x, 0) = kRed, heal.src(x, 2) = kRed;
  heal.src(0, 1) = 0x00FF0304;
  for (int32_t x = 1; x < 4; ++x) heal.mark(x, 1);
  healer_dominant(&heal.walk, heal.mask.data(), 0x80);
  for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(heal.at(x, 1), 0x00FF0304u) << x;
  for (uint8_t m : heal.mask) EXPECT_EQ(m & 0x18, 0);
  // Direct colours alone: the most frequent bucket.
  Heal direct(5, 3);
  for (int32_t x = 0; x < 5; ++x) direct.src(x, 0) = kRed, direct.src(x, 2) = kGreen;
  // Breaks the tie between the rows: six green pixels against five red.
  direct.src(4, 1) = kGreen;
  for (int32_t x = 1; x < 4; ++x) direct.mark(x, 1);
  healer_dominant(&direct.walk, direct.mask.data(), 0x80);
  EXPECT_EQ(direct.at(2, 1), kGreen);
}

TEST(HealerDominant, TransparentOrNoNeighbours) {
  Heal heal(3, 3);
  heal.mark(1, 1);
  healer_dominant(&heal.walk, heal.mask.data(), 0x80);
  EXPECT_EQ(heal.at(1, 1), 0xFFFFu);
  // Here the region covers the whole picture, so there is no neighbour to count, and the walk's
  // default colour is used. An empty neighbourhood, as above, gives transparency instead.
  Heal whole(2, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) whole.mark(x, y);
  healer_dominant(&whole.walk, whole.mask.data(), 0x80);
  EXPECT_EQ(whole.at(0, 0), 0xFF123456u);
}

TEST(HealerGrow, GrowsBySquareWithinTheBox) {
  Heal heal(9, 9);
  heal.mark(4, 4);
  // Growing by 2 turns the one pixel into a 5 x 5 square over 2 to 6. The box must follow, and
  // with its exclusive right side x2 becomes 7.
  healer_grow(&heal.walk, heal.mask.data(), nullptr, 0x80, 2);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x)
      EXPECT_EQ((heal.mask[size_t(y) * 9 + x] & 0x80) != 0, std::abs(x - 4) <= 2 && std::abs(y - 4) <= 2) << x << "," << y;
  EXPECT_EQ(heal.walk.bounds.x1, 2);
  EXPECT_EQ(heal.walk.bounds.x2, 7);
  // A clip rectangle limits the growth.
  Heal clipped(9, 9);
  clipped.mark(4, 4);
  // The clip starts at the marked column itself, so column 3 stays unmarked while column 6 is
  // still reached.
  const Rect clip{4, 0, 9, 9};
  healer_grow(&clipped.walk, clipped.mask.data(), &clip, 0x80, 2);
  EXPECT_EQ(clipped.mask[4 * 9 + 3] & 0x80, 0);
  EXPECT_NE(clipped.mask[4 * 9 + 6] & 0x80, 0);
}

// The weights fall from 255 at both ends to a flat floor of 1 around index 256. The floor runs
// from 215 to 297, 41 entries to either side, and the strict checks on 214 and 298 fix where it
// stops.
TEST(HealerGradient, WeightTableAnchors) {
  const uint8_t* t = HealerWeightTable;
  for (int32_t i : {0, 1, 2, 3, 509, 510, 511}) EXPECT_EQ(t[i], 255) << i;
  EXPECT_EQ(t[64], 186);
  EXPECT_EQ(t[128], 64);
  EXPECT_EQ(t[384], 64);
  for (int32_t i = 215; i <= 297; ++i) EXPECT_EQ(t[i], 1) << i;
  EXPECT_GT(t[214], 1);
  EXPECT_GT(t[298], 1);
}

// A one-row picture: the column pass leaves the row results as they are.
Heal row_heal(uint32_t left, uint32_t right, int32_t n) {
  // Column 0 holds the left end, 1 to n the hole and n + 1 the right end; one empty column
  // follows.
  Heal heal(n + 3, 1);
  // The gradient gets a mask of two planes. Growing the vector may move its storage, so walk.mask
  // is set again right after.
  heal.mask.resize(heal.mask.size() * 2, 0);
  heal.walk.mask = heal.mask.data();
  heal.src(0, 0) = left;
  heal.src(n + 1, 0) = right;
  for (int32_t x = 1; x <= n; ++x) heal.mark(x, 0);
  healer_gradient(&heal.walk, heal.mask.data(), 0x80);
  return heal;
}

// Three pixels between the ends make four steps of 200 / 4 = 50, which gives 50, 100 and 150.
TEST(HealerGradient, DirectEndsStepEvenly) {
  const Heal heal = row_heal(0xFF000000, 0xFF0000C8, 3);  // blue 0 to 200
  EXPECT_EQ(heal.at(1, 0), 0xFF000032u);
  EXPECT_EQ(heal.at(2, 0), 0xFF000064u);
  EXPECT_EQ(heal.at(3, 0), 0xFF000096u);
}

TEST(HealerGradient, MixedKindsSplitTheRunAndStepTheLevel) {
  // The level goes from 255 to 123 in six steps: -132 / 6 = -22. It passes 233 at pixel 1, 189 at
  // pixel 3 and 145 at pixel 5. The first three pixels keep the palette index and carry the level
  // in bits 16 to 23; the last two take the direct colour and carry it as alpha.
  const Heal heal = row_heal(0x00FF0102, 0x7B123456, 5);  // level 255 to 123: steps of 22
  for (int32_t x = 1; x <= 3; ++x) EXPECT_EQ(heal.at(x, 0) & 0xFF00FFFF, 0x00000102u) << x;
  for (int32_t x = 4; x <= 5; ++x) EXPECT_EQ(heal.at(x, 0) & 0x00FFFFFF, 0x00123456u) << x;
  EXPECT_EQ((heal.at(1, 0) >> 16) & 0xFF, 233u);
  EXPECT_EQ((heal.at(3, 0) >> 16) & 0xFF, 189u);
  EXPECT_EQ(heal.at(5, 0) >> 24, 145u);
}

TEST(HealerGradient, ColumnsBlendIntoRows) {
  // A 3 x 3 hole inside red above and below and blue left and right: every pixel ends a mix of
  // the two at full alpha, and the spot marks are gone.
  Heal heal(5, 5);
  heal.mask.resize(heal.mask.size() * 2, 0);
  heal.walk.mask = heal.mask.data();
  // The corners keep whichever colour was written last. That has no bearing here, as no row or
  // column through the hole meets a corner.
  for (int32_t i = 0; i < 5; ++i) heal.src(i, 0) = heal.src(i, 4) = kRed, heal.src(0, i) = heal.src(4, i) = kBlue;
  for (int32_t y = 1; y < 4; ++y)
    for (int32_t x = 1; x < 4; ++x) heal.mark(x, y), heal.mask[size_t(y) * 5 + x] |= 0x10;
  // The loop above also set 0x10 on each hole pixel, so the check for cleared bits below has
  // something to find.
  healer_gradient(&heal.walk, heal.mask.data(), 0x80);
  for (int32_t y = 1; y < 4; ++y)
    for (int32_t x = 1; x < 4; ++x) {
      const uint32_t p = heal.at(x, y);
      EXPECT_EQ(p >> 24, 255u);
      // Truncating divisions lose at most a unit per channel.
      EXPECT_GE(((p >> 16) & 0xFF) + (p & 0xFF), 253u) << x << "," << y;
      EXPECT_LE(((p >> 16) & 0xFF) + (p & 0xFF), 255u) << x << "," << y;
      EXPECT_EQ(heal.mask[size_t(y) * 5 + x] & 0x18, 0);
    }
}

}  // namespace

namespace {

// Runs all four fill kinds on the same scene. Only the speck at (5, 2) lies wholly inside the
// rectangle; the other covers columns 1 and 2 and so crosses the left side, and it must keep its
// red.
TEST(HealerRect, HealsEnclosedSpotsOnly) {
  for (int32_t kind : {0, 1, 2, 3}) {
    Heal heal(10, 6);
    // Starts from an empty mask of two planes, not the constructor's 0x40, so that only the specks
    // set below count as marked.
    heal.mask.assign(heal.mask.size() * 2, 0);
    heal.walk.mask = heal.mask.data();
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) heal.src(x, y) = kGreen;
    // A speck inside the rectangle and one touching its left side.
    heal.mask[2 * 10 + 5] = 0x40;
    heal.src(5, 2) = kRed;
    heal.mask[2 * 10 + 2] = heal.mask[2 * 10 + 1] = 0x40;
    heal.src(2, 2) = heal.src(1, 2) = kRed;
    // The target begins as a copy of the source, so a pixel that is not healed still shows its own
    // colour.
    heal.target = heal.source;
    healer_rect(&heal.walk, heal.mask.data(), Rect{2, 1, 8, 5}, kind, 0);
    EXPECT_EQ(heal.walk.count, 1) << kind;
    EXPECT_EQ(heal.at(5, 2), kGreen) << kind;
    EXPECT_EQ(heal.at(2, 2), kRed) << kind;
    // The first 60 bytes are the 10 x 6 picture plane; the second plane is not checked.
    for (size_t i = 0; i < 60; ++i) EXPECT_EQ(heal.mask[i] & 0x18, 0) << kind << " at " << i;
  }
  // A rectangle two pixels wide consists of its sides alone, so nothing can be enclosed and the
  // count stays 0.
  Heal thin(10, 6);
  healer_rect(&thin.walk, thin.mask.data(), Rect{2, 1, 4, 5}, 0, 0);
  EXPECT_EQ(thin.walk.count, 0);
}

}  // namespace
