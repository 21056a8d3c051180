// Mask morphology: the tables, the majority pass against scipy's median filter, thinning in both
// directions with and without protection, outlines and end points.
#include "paint/mask_morphology.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "mask_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parses rows of '#' (set) and '.' into a mask.
Bytes mask_of(const std::vector<std::string>& rows) {
  // The width is not stored: rows must be equally long, and callers pass the same width on to the
  // operation.
  Bytes m;
  for (const auto& r : rows)
    for (char c : r) m.push_back(c == '#' ? 0x40 : 0);
  return m;
}

// Turns a mask back into rows, looking only at bit 0x40, so flags an operation leaves in other
// bits do not disturb the comparison. The size must be a multiple of w, or the last row would read
// past the end.
std::vector<std::string> set_rows(const Bytes& m, int32_t w) {
  std::vector<std::string> out;
  for (size_t i = 0; i < m.size(); i += size_t(w)) {
    std::string r;
    for (int32_t x = 0; x < w; ++x) r += (m[i + size_t(x)] & 0x40) ? '#' : '.';
    out.push_back(r);
  }
  return out;
}

// The top two bits of an entry are the verdict, 0x40 to keep and 0x80 to delete, and the low six
// repeat the index without its lowest three bits: entry 511 carries 63. The thinning counts add up
// to 512 (256 + 148 + 108), so no entry has both verdict bits set. A majority of nine bits needs
// five, which exactly half of the 512 patterns have.
TEST(MorphologyTables, VerdictCountsAndLowBits) {
  int zero = 0, keep = 0, del = 0, ends = 0, majority = 0;
  for (int i = 0; i < 512; ++i) {
    const uint8_t t = kThinTable[size_t(i)];
    zero += (t & 0xC0) == 0;
    keep += (t & 0xC0) == 0x40;
    del += (t & 0xC0) == 0x80;
    ends += (kEndPointTable[size_t(i)] & 0xC0) == 0x40;
    majority += (kMajorityTable[size_t(i)] & 0xC0) == 0x40;
    EXPECT_EQ(t & 0x3F, i >> 3);
    EXPECT_EQ(kMajorityTable[size_t(i)] & 0x3F, i >> 3);
  }
  EXPECT_EQ(zero, 256);
  EXPECT_EQ(keep, 148);
  EXPECT_EQ(del, 108);
  EXPECT_EQ(ends, 16);
  EXPECT_EQ(majority, 256);
}

TEST(Majority, AgreesWithScipyMedianFilterInsideTheBorder) {
  if (!scipy_available()) GTEST_SKIP() << "python3-numpy and python3-scipy are not installed";
  std::mt19937 rng(11);
  for (int round = 0; round < 8; ++round) {
    // Sizes run from 2 x 2 up to 81 x 61, and the share of set pixels rises from 30 to 65 percent
    // over the rounds. The fixed seed repeats the same masks on every run.
    const int32_t w = 2 + int32_t(rng() % 80), h = 2 + int32_t(rng() % 60);
    Bytes before(size_t(w) * h);
    for (auto& b : before) b = (rng() % 100) < uint32_t(30 + 5 * round) ? 0x40 : 0;
    // The pass works in place, so the script needs the untouched copy to compute its own answer.
    Bytes m = before;
    bytemask_majority(m.data(), w, h);
    EXPECT_EQ(mask_check("majority", w, h, before, m, {}), 0) << "round " << round;
  }
}

TEST(Majority, SpeckVanishesAndTinyMasksAreLeft) {
  Bytes m = mask_of({".....", "..#..", "....."});
  bytemask_majority(m.data(), 5, 3);
  EXPECT_EQ(set_rows(m, 5), (std::vector<std::string>{".....", ".....", "....."}));
  EXPECT_EQ(m[7] & 0x02, 0x02);  // the previous flag
  // A mask one row high comes back byte for byte, without even the flag bits that the pass leaves
  // in larger masks.
  Bytes row = mask_of({"#.#"});
  bytemask_majority(row.data(), 3, 1);
  EXPECT_EQ(row, mask_of({"#.#"}));
}

struct ThinCase {
  const char* name;
  std::vector<std::string> in;
  int32_t passes;
  std::vector<std::string> out;
};

// One forward pass takes the upper row of a two-thick stroke, or the left column of an upright
// one, and also the two end pixels of what remains. In the last case the set pixels touch the
// picture's edge, which must not count as empty space around them.
TEST(Thinning, Cases) {
  const ThinCase cases[] = {
      {"single pixel kept", {".....", "..#..", "....."}, 1, {".....", "..#..", "....."}},
      {"horizontal stroke two thick, forward",
       {"........", ".######.", ".######.", "........"}, 1,
       {"........", "........", "..####..", "........"}},
      {"vertical stroke two wide, forward",
       {"....", ".##.", ".##.", ".##.", ".##.", "...."}, 1,
       {"....", "....", "..#.", "..#.", "....", "...."}},
      {"rectangle at the border is not eaten from outside", {"###", "###", "###"}, 1, {"###", "###", "###"}},
  };
  for (const ThinCase& c : cases) {
    const int32_t w = int32_t(c.in[0].size()), h = int32_t(c.in.size());
    Bytes m = mask_of(c.in);
    bytemask_thin(m.data(), w, h, c.passes);
    EXPECT_EQ(set_rows(m, w), c.out) << c.name;
  }
}

TEST(Thinning, ZeroPassesIsOneForwardAndMinusOneOneBackward) {
  const std::vector<std::string> stroke = {"........", ".######.", ".######.", "........"};
  Bytes zero = mask_of(stroke), one = mask_of(stroke), back = mask_of(stroke);
  bytemask_thin(zero.data(), 8, 4, 0);
  bytemask_thin(one.data(), 8, 4, 1);
  // Compares whole bytes, so the flag bits must match too, not only the shapes.
  EXPECT_EQ(zero, one);
  bytemask_thin(back.data(), 8, 4, -1);
  // Turned by 180 degrees: the lower row goes, the upper row stays without its ends.
  EXPECT_EQ(set_rows(back, 8), (std::vector<std::string>{"........", "..####..", "........", "........"}));
}

TEST(Thinning, ManyPassesLeaveALineOnePixelWide) {
  Bytes m = mask_of({"..........", ".########.", ".########.", ".########.", ".########.", ".........."});
  bytemask_thin(m.data(), 10, 6, 20);
  // The stroke lies within rows 1 to 4 and columns 1 to 8, so looking one pixel down and right
  // stays inside the 10 x 6 mask and still covers every possible 2 x 2 block.
  for (int32_t y = 1; y < 5; ++y)
    for (int32_t x = 1; x < 9; ++x) {
      const bool here = m[size_t(y) * 10 + x] & 0x40, below = m[size_t(y + 1) * 10 + x] & 0x40;
      const bool right = m[size_t(y) * 10 + x + 1] & 0x40, diag = m[size_t(y + 1) * 10 + x + 1] & 0x40;
      EXPECT_FALSE(here && below && right && diag) << x << "," << y;  // no 2x2 block left
    }
}

TEST(Thinning, ProtectedPixelsAreNeverDeleted) {
  const std::vector<std::string> in = {"........", ".######.", ".######.", ".######.", "........"};
  const int32_t w = 8, h = 5;
  Bytes m = mask_of(in);
  // The protected form takes two planes in one buffer: the mask first, then one protection byte
  // per pixel at the same offset plus the mask's size.
  Bytes plane(m.size() * 2, 0);
  std::copy(m.begin(), m.end(), plane.begin());
  plane[m.size() + 1 * w + 1] = 1;  // protect the top-left corner
  plane[m.size() + 3 * w + 6] = 1;  // and the bottom-right one
  bytemask_thin_protected(plane.data(), w, h, 6);
  EXPECT_TRUE(plane[1 * w + 1] & 0x40);
  EXPECT_TRUE(plane[3 * w + 6] & 0x40);
  Bytes plain = mask_of(in);
  bytemask_thin(plain.data(), w, h, 6);
  // The same passes without protection do remove this corner, which shows that the protection byte
  // is what kept it.
  EXPECT_FALSE(plain[1 * w + 1] & 0x40);
}

// The rim of a filled rectangle loses its corners to the thinning pass: an 8-connected outline.
TEST(Outline, KeepsTheRim) {
  const int32_t w = 7, h = 6;
  // The outline needs a second plane of the same size behind the mask.
  Bytes plane(size_t(w) * h * 2, 0);
  const Bytes m = mask_of({".......", ".#####.", ".#####.", ".#####.", ".#####.", "......."});
  std::copy(m.begin(), m.end(), plane.begin());
  bytemask_outline(plane.data(), w, h);
  // Drops the second plane, since set_rows would otherwise return its rows as well.
  plane.resize(m.size());
  EXPECT_EQ(set_rows(plane, w),
            (std::vector<std::string>{".......", "..###..", ".#...#.", ".#...#.", "..###..", "......."}));
  // Inner pixels end fully zero, while rim pixels carry 0x80 beside the set bit.
  EXPECT_EQ(plane[2 * w + 2], 0);
  EXPECT_EQ(plane[1 * w + 2], 0xC0);
}

// The mask is replaced by its end points: of a four-pixel line only the outer two stay set.
TEST(EndPoints, Cases) {
  Bytes line = mask_of({"......", ".####.", "......"});
  bytemask_end_points(line.data(), 6, 3);
  EXPECT_EQ(set_rows(line, 6), (std::vector<std::string>{"......", ".#..#.", "......"}));
  // Along the picture's top edge no end point is reported, and the line itself is cleared.
  Bytes top = mask_of({"######", "......", "......"});
  bytemask_end_points(top.data(), 6, 3);
  EXPECT_EQ(set_rows(top, 6), (std::vector<std::string>{"......", "......", "......"}));
  // A lone pixel has no neighbour to end a line from, so it does not count as an end point.
  Bytes dot = mask_of({"...", ".#.", "..."});
  bytemask_end_points(dot.data(), 3, 3);
  EXPECT_EQ(set_rows(dot, 3), (std::vector<std::string>{"...", "...", "..."}));
}

}  // namespace
