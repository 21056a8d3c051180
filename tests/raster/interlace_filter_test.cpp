// Interlace filter: the worked example of a bright row, channels without curvature, the history
// across frames, the transparency guard and the sizes it leaves alone.
#include "raster/interlace_filter.h"

#include <gtest/gtest.h>

#include "tests/raster/picture_fixture.h"

namespace {

// A w x h grey picture with row `bright` set to `row_pixel`.
Words striped(int w, int h, int bright, uint32_t row_pixel, uint32_t ground = 0xFF101010) {
  Words p(size_t(w) * h, ground);
  for (int x = 0; x < w; ++x) p[size_t(bright) * w + x] = row_pixel;
  return p;
}

TEST(InterlaceFilter, BrightRowOnTheFirstFrame) {
  const int w = 5, h = 5;
  const Words raw = striped(w, h, 2, 0xFFF0F0F0);
  Words p = compressed(raw, w, h);
  Words history(size_t(w) * (h + 1), 0);
  interlace_filter(p.data(), history.data(), w, h, 255, kInterlaceAfresh);
  ASSERT_EQ(runs_form_error(p, w, h), "");
  const Words out = runs_expanded(p, w, h);
  for (int x = 0; x < w; ++x) EXPECT_EQ(out[2 * w + x], 0xFF818181u) << "240 between 16s becomes 129";
  // The dark rows beside it curve the other way just as strongly: 16 + (63 x 224 >> 8) = 71.
  for (int y : {1, 3}) EXPECT_EQ(out[y * w], 0xFF474747u) << y;
  for (int y : {0, 4}) EXPECT_EQ(out[y * w], 0xFF101010u) << "the first and last rows are never corrected";
  // The history holds this frame's unfiltered rows.
  for (int y = 0; y < h; ++y) EXPECT_EQ(history[(y + 1) * w], raw[y * w]) << y;
}

TEST(InterlaceFilter, YellowKeepsItsBlue) {
  const int w = 3, h = 3;
  Words p = compressed(striped(w, h, 1, 0xFFF0F010), w, h);
  Words history(size_t(w) * (h + 1), 0);
  interlace_filter(p.data(), history.data(), w, h, 255, kInterlaceAfresh);
  EXPECT_EQ(runs_expanded(p, w, h)[w], 0xFF818110u);
}

TEST(InterlaceFilter, StillPictureCorrectedOnEveryFrame) {
  const int w = 4, h = 6;
  const Words raw = striped(w, h, 3, 0xFFE0E0E0);
  Words history(size_t(w) * (h + 1), 0);
  Words first = compressed(raw, w, h);
  interlace_filter(first.data(), history.data(), w, h, 200, kInterlaceAfresh);
  for (int frame = 0; frame < 3; ++frame) {
    Words again = compressed(raw, w, h);
    interlace_filter(again.data(), history.data(), w, h, 200, 0);
    EXPECT_EQ(runs_expanded(again, w, h), runs_expanded(first, w, h)) << frame;
  }
  EXPECT_NE(runs_expanded(first, w, h), raw);
}

TEST(InterlaceFilter, StrengthOneNeedsEqualCurvatures) {
  const int w = 2, h = 3;
  Words history(size_t(w) * (h + 1), 0);
  Words p = compressed(striped(w, h, 1, 0xFFF0F0F0), w, h);
  interlace_filter(p.data(), history.data(), w, h, 1, kInterlaceAfresh);
  EXPECT_NE(runs_expanded(p, w, h)[w], 0xFFF0F0F0u) << "first frame: K equals L";
  // Against a previous frame of another content, K and L differ: nothing is corrected.
  Words q = compressed(striped(w, h, 1, 0xFFF0F0F0, 0xFF303030), w, h);
  interlace_filter(q.data(), history.data(), w, h, 1, 0);
  EXPECT_EQ(runs_expanded(q, w, h)[w], 0xFFF0F0F0u);
}

TEST(InterlaceFilter, TransparentEdgesAndSizes) {
  const int w = 3, h = 3;
  Words history(size_t(w) * (h + 1), 0);
  Words p = compressed(striped(w, h, 1, 0x70F0F0F0), w, h);
  interlace_filter(p.data(), history.data(), w, h, 255, kInterlaceAfresh | kInterlaceKeepAlpha);
  EXPECT_EQ(runs_expanded(p, w, h)[w], 0x70F0F0F0u);
  // Height 2: unchanged, still run-coded.
  const Words two = compressed(Words(6, 0xFF123456), 3, 2);
  Words t = two;
  interlace_filter(t.data(), history.data(), 3, 2, 255, kInterlaceAfresh);
  EXPECT_EQ(t, two);
  // Width 1: filtered and left raw.
  Words one = {0xFF101010, 0xFFF0F0F0, 0xFF101010};
  Words h1(4, 0);
  interlace_filter(one.data(), h1.data(), 1, 3, 255, kInterlaceAfresh);
  EXPECT_EQ(one, (Words{0xFF101010, 0xFF818181, 0xFF101010}));
}

}  // namespace
