// Deinterlacing: flat areas stay, two-row pictures, the last row of a rebuilt field, lines in one
// field only, edge-directed interpolation, and bytes outside the kind's set.
#include "raster/deinterlace.h"

#include <gtest/gtest.h>

#include "tests/raster/picture_fixture.h"

namespace {

TEST(Deinterlace, FlatAreasStay) {
  for (int type : {1, 2, 3}) {
    for (int kind : {0, 4, 5}) {
      Words p(8 * 7, 0xFF406080);
      deinterlace(type, p.data(), 8, 7, kind);
      EXPECT_EQ(p, Words(8 * 7, 0xFF406080)) << type << " " << kind;
    }
  }
}

TEST(Deinterlace, TwoRows) {
  const Words base = {0xFF000000, 0xFF000000, 0xFF204060, 0xFF204060};
  Words t1 = base, t2 = base, t3 = base;
  deinterlace(1, t1.data(), 2, 2, 0);
  EXPECT_EQ(t1, (Words{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}));
  deinterlace(2, t2.data(), 2, 2, 0);
  EXPECT_EQ(t2, (Words{0xFF204060, 0xFF204060, 0xFF204060, 0xFF204060}));
  deinterlace(3, t3.data(), 2, 2, 0);
  EXPECT_EQ(t3, Words(4, 0xFF102030));
  Words none = base;
  deinterlace(4, none.data(), 2, 2, 0);
  deinterlace(1, none.data(), 2, 1, 0);
  EXPECT_EQ(none, base);
}

TEST(Deinterlace, LastRowOfTheRebuiltField) {
  // Even height, type 1: the last (odd) row becomes a copy of the row above.
  Words p(3 * 4);
  for (int i = 0; i < 12; ++i) p[i] = 0xFF000000 | uint32_t(i * 0x0A0A0A);
  const Words before = p;
  deinterlace(1, p.data(), 3, 4, 0);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(p[9 + x], before[6 + x]);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(p[x], before[x]) << "kept field";
}

TEST(Deinterlace, LineInOneFieldIsRemoved) {
  const int w = 6, h = 7;
  Words p(w * h, 0xFF101010);
  for (int x = 0; x < w; ++x) p[3 * w + x] = 0xFFF0F0F0;  // odd row 3 only
  Words t1 = p;
  deinterlace(1, t1.data(), w, h, 0);
  EXPECT_EQ(t1, Words(w * h, 0xFF101010));
  Words q(w * h, 0xFF101010);
  for (int x = 0; x < w; ++x) q[4 * w + x] = 0xFFF0F0F0;  // even row 4 only
  deinterlace(2, q.data(), w, h, 0);
  EXPECT_EQ(q, Words(w * h, 0xFF101010));
}

TEST(Deinterlace, EdgeDirectedAndKindBytes) {
  // A diagonal edge: rows 0 and 2 step by two columns; the rebuilt middle row follows the
  // diagonal rather than averaging vertically.
  const uint32_t d = 0xFF000000, l = 0xFFFFFFFF;
  Words p = {d, d, d, l, l, l,
             l, l, l, l, l, l,
             d, l, l, l, l, l};
  deinterlace(1, p.data(), 6, 3, 0);
  EXPECT_EQ(p[6 + 1], 0xFF000000u) << "along the edge: dark, where the vertical mean would be grey";
  EXPECT_EQ(p[6 + 0], 0xFF000000u) << "the first column takes the vertical mean of two darks";
  // Kind 4 reads and writes the green byte alone; the other bytes of rebuilt pixels stay.
  Words g = {0x11002233, 0x11002233, 0x44FF5566, 0x44FF5566, 0x11002233, 0x11002233};
  deinterlace(1, g.data(), 2, 3, 4);
  EXPECT_EQ(g[2], 0x44FF2266u) << "green from the rows around, the other bytes stay";
  // Kind 5: signed colour differences average as signed values.
  Words k5 = {0x10F00000, 0x10F00000, 0x00FF0000, 0x00FF0000, 0x10100000, 0x10100000};
  deinterlace(1, k5.data(), 2, 3, 5);
  // Byte 2: -16 and 16 average to 0; byte 3: 16 and 16 stay 16.
  EXPECT_EQ(k5[2], 0x10000000u);
}

}  // namespace
