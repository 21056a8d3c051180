// Drawing into bitmasks: edges of an even-odd fill with and without the first row, ellipses,
// rectangles, the transparent-pixel mask and masks applied to pictures.
#include "raster/bitmask_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/pixel_word.h"
#include "tests/raster/picture_fixture.h"

namespace {

class MaskTest : public testing::Test {
 public:
  void make(int w, int h) {
    width = w;
    height = h;
    ASSERT_EQ(bitmask_alloc(&mask, w, h), STATUS_OK);
  }
  void TearDown() override { bitmask_free(&mask); }

  bool bit(int x, int y) const {
    return (mask.buffer[int64_t(y) * (mask.row_stride / 4) + (x >> 5)] >> (x & 31)) & 1;
  }
  // Row y as a string of '#' and '.' over the whole stride.
  std::string row(int y) const {
    std::string s;
    for (int x = 0; x < mask.row_stride * 8; ++x) s += bit(x, y) ? '#' : '.';
    return s;
  }
  // The first set column of row y, or -1.
  int first_set(int y) const {
    for (int x = 0; x < mask.row_stride * 8; ++x)
      if (bit(x, y)) return x;
    return -1;
  }
  // True when row y has exactly the bits from x to the end of the stride.
  bool set_from(int y, int x) const {
    for (int i = 0; i < mask.row_stride * 8; ++i)
      if (bit(i, y) != (i >= x)) return false;
    return true;
  }
  bool clear_row(int y) const { return first_set(y) < 0; }

  Bitmask mask{};
  int width = 0, height = 0;
  Rect whole() const { return Rect{0, 0, width, height}; }
};

TEST_F(MaskTest, EdgeRowsFollowTheSteps) {
  make(40, 8);
  const Rect clip = whole();
  const Rect edge{0, 0, 9, 6};
  bitmask_xor_edge(&mask, &edge, &clip, 0);
  const int starts[] = {0, 1, 3, 4, 6, 7, 9};
  for (int y = 0; y < 7; ++y) EXPECT_TRUE(set_from(y, starts[y])) << "row " << y << " " << row(y);
  EXPECT_TRUE(clear_row(7));
}

TEST_F(MaskTest, VerticalEdgeWithAndWithoutFirstRow) {
  make(48, 6);
  const Rect clip = whole();
  const Rect edge{5, 0, 5, 3};
  bitmask_xor_edge(&mask, &edge, &clip, 0);
  for (int y = 0; y < 4; ++y) EXPECT_TRUE(set_from(y, 5)) << row(y);
  EXPECT_TRUE(clear_row(4));
  bitmask_clear(&mask, 0);
  bitmask_xor_edge(&mask, &edge, &clip, 1);
  EXPECT_TRUE(clear_row(0));
  for (int y = 1; y < 4; ++y) EXPECT_TRUE(set_from(y, 5)) << row(y);
  // An upward edge walks from its first point up.
  bitmask_clear(&mask, 0);
  const Rect up{7, 4, 7, 2};
  bitmask_xor_edge(&mask, &up, &clip, 1);
  EXPECT_TRUE(clear_row(4));
  EXPECT_TRUE(set_from(3, 7));
  EXPECT_TRUE(set_from(2, 7));
  EXPECT_TRUE(clear_row(1));
}

TEST_F(MaskTest, HorizontalEdgeTouchesOneRow) {
  make(40, 3);
  const Rect clip = whole();
  const Rect edge{3, 1, 30, 1};
  bitmask_xor_edge(&mask, &edge, &clip, 0);
  EXPECT_TRUE(set_from(1, 3));
  EXPECT_TRUE(clear_row(0));
  bitmask_clear(&mask, 0);
  bitmask_xor_edge(&mask, &edge, &clip, 1);
  EXPECT_TRUE(set_from(1, 30));
}

TEST_F(MaskTest, ClosedPolygonFillsTheInsideAndTwiceClears) {
  make(40, 12);
  const Rect clip = whole();
  // The path (4,2) (20,2) (20,8) (4,8), each edge skipping its first row: columns 4 to 19 of
  // rows 2 to 8 are inside.
  const Rect edges[] = {{4, 2, 20, 2}, {20, 2, 20, 8}, {20, 8, 4, 8}, {4, 8, 4, 2}};
  for (const Rect& e : edges) bitmask_xor_edge(&mask, &e, &clip, 1);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = y >= 2 && y <= 8 && x >= 4 && x < 20;
      EXPECT_EQ(bit(x, y), inside) << x << "," << y;
    }
  }
  for (const Rect& e : edges) bitmask_xor_edge(&mask, &e, &clip, 1);
  for (int y = 0; y < 12; ++y) EXPECT_TRUE(clear_row(y));
}

TEST_F(MaskTest, EdgeRightOfClipInvertsFromClipEdge) {
  make(64, 4);
  const Rect clip{0, 1, 20, 3};
  const Rect edge{50, 0, 50, 3};
  bitmask_xor_edge(&mask, &edge, &clip, 0);
  EXPECT_TRUE(clear_row(0));
  EXPECT_TRUE(set_from(1, 20));
  EXPECT_TRUE(set_from(2, 20));
  EXPECT_TRUE(clear_row(3));
  // Left of the clip: from the clip's left edge.
  bitmask_clear(&mask, 0);
  const Rect clip2{10, 0, 64, 4};
  const Rect left{-5, 0, -5, 0};
  bitmask_xor_edge(&mask, &left, &clip2, 0);
  EXPECT_TRUE(set_from(0, 10));
}

TEST_F(MaskTest, EllipseShapes) {
  make(32, 12);
  const Rect clip = whole();
  const Rect line{3, 4, 13, 5};
  bitmask_fill_ellipse(&mask, &line, &clip);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 32; ++x) EXPECT_EQ(bit(x, y), y == 4 && x >= 3 && x <= 12) << x << "," << y;
  }
  // A circle of 10: symmetric about its centre, widest at the middle rows, inside its box.
  bitmask_clear(&mask, 0);
  const Rect circle{0, 0, 10, 10};
  bitmask_fill_ellipse(&mask, &circle, &clip);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(bit(x, y), bit(9 - x, y)) << x << "," << y;
      EXPECT_EQ(bit(x, y), bit(x, 9 - y)) << x << "," << y;
    }
    EXPECT_FALSE(bit(10, y));
  }
  EXPECT_TRUE(bit(0, 4) && bit(9, 5));
  EXPECT_FALSE(bit(0, 0));
  EXPECT_TRUE(clear_row(10));
  // The clip cuts the spans.
  bitmask_clear(&mask, 0);
  const Rect half{0, 0, 5, 10};
  bitmask_fill_ellipse(&mask, &circle, &half);
  for (int y = 0; y < 10; ++y) EXPECT_FALSE(bit(5, y));
  EXPECT_TRUE(bit(4, 5));
}

TEST_F(MaskTest, RectangleAcrossWords) {
  make(100, 4);
  const Rect r{30, 1, 70, 3};
  bitmask_fill_rect(&mask, &r);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 100; ++x) EXPECT_EQ(bit(x, y), y >= 1 && y < 3 && x >= 30 && x < 70);
  const Rect empty{10, 0, 10, 4};
  bitmask_fill_rect(&mask, &empty);
  EXPECT_TRUE(clear_row(0));
  Bitmask none{};
  bitmask_fill_rect(&none, &r);  // an empty mask is left alone
}

TEST_F(MaskTest, FromTransparent) {
  make(35, 2);
  Words p(35 * 2, 0xFF000000);
  p[3] = kPixelTransparent;
  p[34] = 0x0000FFFF;
  p[35 + 1] = 0x00FF0102;  // a palette reference counts as not transparent
  std::fill(mask.buffer, mask.buffer + mask.size / 4, ~0u);
  bitmask_from_transparent(p.data(), &mask, 35, 2);
  for (int x = 0; x < 64; ++x) {
    EXPECT_EQ(bit(x, 0), x == 3 || x == 34) << x;
    EXPECT_FALSE(bit(x, 1)) << x;
  }
  Words refs(35 * 2, 0x00FF0305);
  bitmask_from_transparent(refs.data(), &mask, 35, 2);
  EXPECT_TRUE(clear_row(0) && clear_row(1));
}

TEST_F(MaskTest, ApplyLevels) {
  make(40, 2);
  const Rect sel{0, 0, 40, 1};
  bitmask_fill_rect(&mask, &sel);
  mask.buffer[0] &= ~(1u << 3);  // pixel 3 not selected
  const uint32_t px = 0x80102030;
  struct Case {
    uint32_t colour;
    int32_t level;
    uint32_t expect;
  };
  const Case cases[] = {
      {0x00000000, 128, 0x40102030},   // no alpha in the colour: the alpha halves
      {0xFF000000, 128, 0xBF081018},   // every byte halfway toward the colour
      {0x12345678, 255, 0x12345678},   // painted outright
      {0x12345678, 0x1FF, 0x12345678}, // only the low byte counts
      {0x00000000, 0, kPixelTransparent},  // cleared alpha: the transparent word
  };
  for (const Case& c : cases) {
    Words p(40 * 2, px);
    // The pixels start at (2, 0) of the picture; the rectangle covers columns 2..39.
    const Rect r{2, 0, 40, 2};
    bitmask_apply_alpha(&mask, p.data(), &r, c.colour, c.level, 40);
    EXPECT_EQ(p[0], c.expect) << std::hex << c.colour << " " << c.level;
    EXPECT_EQ(p[1], px) << "pixel 3 is not selected";
    EXPECT_EQ(p[37], c.expect);
    EXPECT_EQ(p[40], px) << "row 1 of the mask is clear";
  }
}

TEST_F(MaskTest, ApplyNeverLeavesPaletteLookalikes) {
  make(8, 1);
  const Rect all{0, 0, 8, 1};
  bitmask_fill_rect(&mask, &all);
  Words p = {0x01FFFFFF, 0x00FF0305, kPixelTransparent, 0xFF102030, 0x01000001, 0x01ABCDEF, 0xFF000000, 0x80808080};
  Words q = p;
  bitmask_apply_alpha(&mask, q.data(), &all, 0x00000000, 100, 8);
  // Alpha 1 scales to 0: the transparent word, not 0x00FFFFFF-style references.
  EXPECT_EQ(q[0], kPixelTransparent);
  EXPECT_EQ(q[4], kPixelTransparent);
  EXPECT_EQ(q[5], kPixelTransparent);
  EXPECT_EQ(q[1], p[1]) << "a palette reference stays";
  EXPECT_EQ(q[2], kPixelTransparent);
  for (uint32_t w : q) EXPECT_TRUE(w >= 0x01000000 || w == kPixelTransparent || w == p[1]) << std::hex << w;
  Words z = p;
  bitmask_apply_alpha(&mask, z.data(), &all, 0, 0, 8);
  EXPECT_EQ(z[3], kPixelTransparent);
  EXPECT_EQ(z[1], p[1]);
}

}  // namespace
