// Tilt and keystone squeezes of a picture in place.
#include "renderer/picture_tilt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<Pixel16> picture(int64_t w, int64_t h) {
  std::vector<Pixel16> p(w * h);
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) p[y * w + x] = {65535, uint16_t(x * 1000), uint16_t(y * 1000), 20000};
  return p;
}

TEST(PictureTilt, NothingToDoLeavesThePicture) {
  std::vector<Pixel16> p = picture(20, 16), before = p;
  const TiltRecord none{0, 0, 0, 0};
  picture_tilt(p.data(), 20, 16, &none, kTiltAllWords);
  EXPECT_EQ(std::memcmp(p.data(), before.data(), p.size() * sizeof(Pixel16)), 0);
  const TiltRecord nan{NAN, 0, 1, 0};
  picture_tilt(p.data(), 20, 16, &nan, kTiltAllWords);
  EXPECT_EQ(std::memcmp(p.data(), before.data(), p.size() * sizeof(Pixel16)), 0);
}

TEST(PictureTilt, ColumnKeystoneSqueezesTheLastColumnIntoItsTopHalf) {
  const int64_t w = 16, h = 32;
  std::vector<Pixel16> p = picture(w, h);
  const TiltRecord keystone{1, 0, 0, 0};
  picture_tilt(p.data(), w, h, &keystone, kTiltAllWords);
  for (int64_t y = 0; y < h / 2; ++y) EXPECT_GT(p[y * w + w - 1].a, 60000) << y;
  for (int64_t y = h / 2; y < h; ++y) EXPECT_EQ(p[y * w + w - 1].a, 0) << "row " << y << " of the last column";
  // The first column is shortened by one step of about D / w = 1 row.
  EXPECT_EQ(p[(h - 1) * w].a, 0);
  EXPECT_GT(p[(h - 3) * w].a, 60000);
  // The squeezed column carries the content of every row: its bottom kept pixel is near the
  // picture's bottom row.
  EXPECT_GT(p[(h / 2 - 1) * w + w - 1].g, (h - 3) * 1000);
}

TEST(PictureTilt, ColumnTiltKeepsTheLastPixelAndTheColours) {
  const int64_t w = 4, h = 40;
  std::vector<Pixel16> p(w * h, Pixel16{65535, 30000, 40000, 50000});
  for (int64_t x = 0; x < w; ++x) p[x] = {65535, 1, 2, 3};
  // No squeeze: all of the tilt goes to the columns, walked from the bottom row up (c >= 0), so
  // the top row is each line's last pixel.
  const TiltRecord tilt{0, 0, 1, 0};
  picture_tilt(p.data(), w, h, &tilt, kTiltAllWords);
  for (int64_t x = 0; x < w; ++x) {
    EXPECT_EQ(p[x].r, 1) << "the line's last pixel keeps its value";
    for (int64_t y = h / 2; y < h; ++y) {
      ASSERT_EQ(p[y * w + x].a, 65535) << y;
      ASSERT_EQ(p[y * w + x].g, 40000) << y;
    }
  }
}

TEST(PictureTilt, AlphaOnlyModeTouchesOnlyTheFirstWord) {
  const int64_t w = 12, h = 12;
  std::vector<Pixel16> p = picture(w, h);
  const TiltRecord tilt{0.5, 0.5, 0.7, 0.3};
  picture_tilt(p.data(), w, h, &tilt, kTiltAlphaOnly);
  const std::vector<Pixel16> before = picture(w, h);
  for (size_t i = 0; i < p.size(); ++i) {
    ASSERT_EQ(p[i].r, before[i].r);
    ASSERT_EQ(p[i].g, before[i].g);
  }
  // Tiny or huge pictures and squeezes do not fail.
  std::vector<Pixel16> one(2, Pixel16{65535, 1, 1, 1});
  const TiltRecord strong{1e6, -1e6, 1, 1e300};
  picture_tilt(one.data(), 1, 2, &strong, kTiltAllWords);
  picture_tilt(one.data(), 2, 1, &strong, kTiltAllWords);
}

}  // namespace
