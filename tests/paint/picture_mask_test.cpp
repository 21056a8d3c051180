// The picture mask builder: opacities screened into the mask, key colours by mode, repeated
// rows at their own y, growing by pen stamps, and rows whose runs overrun the width.
#include "paint/picture_mask.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/run_coded_image.h"

namespace {

using Words = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

Bytes build(Words picture, int32_t w, int32_t h, uint32_t key, int32_t mode, uint8_t start = 0, int32_t grow = 0) {
  compress_runs(picture.data(), w, h);
  Bytes mask(size_t(w) * h, start);
  picture_mask_build(picture.data(), mask.data(), Rect{0, 0, w, h}, w, h, grow, grow, 0, key, mode);
  return mask;
}

TEST(PictureMask, OpacityScreensIntoTheMask) {
  const Words p = {0x80102030, 0xFFFF, 0x00FF0102, 0xFF000000};
  EXPECT_EQ(build(p, 4, 1, 0, 0), (Bytes{128, 0, 255, 255}));
  EXPECT_EQ(build(p, 4, 1, 0, 0, 255), (Bytes{255, 255, 255, 255}));
  EXPECT_EQ(build(p, 4, 1, 0, 0, 100), (Bytes{178, 100, 255, 255}));
}

TEST(PictureMask, KeysByMode) {
  const Words p = {0x40123456, 0xFF123456, 0x00123456, 0x00FF0102, 0x00FF0177, 0x00FF0502, 0xFF654321, 0xFFFF};
  // A direct key in mode 0: the same RGB at any alpha, and a word whose low bits happen to match.
  EXPECT_EQ(build(p, 8, 1, 0xFF123456, 0), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
  // Mode 2: any direct colour; a palette key there: the same page at any index.
  EXPECT_EQ(build(p, 8, 1, 0xFF123456, 2), (Bytes{255, 255, 0, 0, 0, 0, 255, 0}));
  EXPECT_EQ(build(p, 8, 1, 0x00800102, 2), (Bytes{0, 0, 0, 255, 255, 0, 0, 0}));
  // Mode 0 with a palette key: page and index, any strength.
  EXPECT_EQ(build(p, 8, 1, 0x00800102, 0), (Bytes{0, 0, 0, 255, 0, 0, 0, 0}));
  // Mode 1: matches screen their opacity, others clear, transparency leaves.
  EXPECT_EQ(build(p, 8, 1, 0xFF123456, 1, 10), (Bytes{72, 255, 27, 0, 0, 0, 0, 10}));
}

TEST(PictureMask, TransparentPictureAndTheTransparentKey) {
  const Words p(6, 0xFFFF);
  EXPECT_EQ(build(p, 3, 2, 0, 0, 9), Bytes(6, 9));
  EXPECT_EQ(build(p, 3, 2, 0xFF000000, 0, 9), Bytes(6, 9));
  EXPECT_EQ(build(p, 3, 2, 0xFFFF, 0, 9), Bytes(6, 255));
  EXPECT_EQ(build(p, 3, 2, 0xFFFF, 1, 9), Bytes(6, 9));
  // Growing: every pixel matches and stamps.
  EXPECT_EQ(build(p, 3, 2, 0xFFFF, 1, 9, 4), Bytes(6, 255));
}

TEST(PictureMask, RepeatedRowsAreMaskedAtTheirOwnRows) {
  Words p(5 * 4, 0xFFFF);
  for (int32_t y = 1; y < 4; ++y) p[size_t(y) * 5 + 2] = 0xFF000000;
  const Bytes m = build(p, 5, 4, 0, 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(m[size_t(y) * 5 + x], (y > 0 && x == 2) ? 255 : 0) << x << "," << y;
}

TEST(PictureMask, GrowingStampsAroundPaintedPixels) {
  Words p(9 * 9, 0xFFFF);
  p[4 * 9 + 4] = 0xFF000000;
  const Bytes m = build(p, 9, 9, 0, 0, 0, 12);
  EXPECT_EQ(m[4 * 9 + 4], 255);
  EXPECT_GT(m[4 * 9 + 5], 0);
  EXPECT_GT(m[3 * 9 + 4], 0);
  EXPECT_EQ(m[0], 0);
  // Mode 1 clears the non-matching pixels first, then stamps the matching ones.
  Words q(9 * 9, 0xFF00FF00);
  q[4 * 9 + 4] = 0xFF000000;
  const Bytes n = build(q, 9, 9, 0xFF000000, 1, 77, 12);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[4 * 9 + 4], 255);
}

TEST(PictureMask, OverlongRunsStayInsideThePicture) {
  // Rows whose run counts promise more pixels than the width: nothing is written outside.
  Words p = {40, 0xFF000000, 0, 0, 3, 0xFF000000, 7, 0x80000000};
  Bytes mask(8, 0);
  picture_mask_build(p.data(), mask.data(), Rect{0, 0, 4, 2}, 4, 2, 0, 0, 0, 0, 0);
  EXPECT_EQ(mask, (Bytes{255, 255, 255, 255, 255, 255, 255, 255}));
  Words q = {0xFF000000, 0xFF000000, 0xFF000000, 5};
  Bytes one(4, 0);
  picture_mask_build(q.data(), one.data(), Rect{0, 0, 4, 1}, 4, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(one, (Bytes{255, 255, 255, 0}));
}

}  // namespace
