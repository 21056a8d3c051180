// The mask-column passes on a target: the matte, the rates and kernel keys of the unfocus map
// (worked from their formulas), which method runs at which size, the squared-light round trip
// and thread-count independence; and the unfocus of one picture by a single strength.
#include "renderer/column_unfocus.h"

#include <gtest/gtest.h>

#include <vector>

#include "renderer/placement.h"
#include "renderer/render_slot.h"
#include "tests/renderer/test_pictures.h"

namespace {

// The shared kernel tables and work buffer are freed at the end of the run by the environment
// of gaussian_blur_test.cpp (one test program for the folder).

TEST(MatteAlpha, ZeroClearsFullKeepsOthersScale) {
  // A matte of 32768 is halved to 16384 and applied with a shift of 15: 16384 x 50000 >> 15 =
  // 25000. Full matte must not go through that scaling, since 32767 x 50000 >> 15 is 49998 and a
  // fully shown pixel would lose alpha. A matte of 1 leaves less than one step, which is cut to 0.
  std::vector<Pixel16> target(4, Pixel16{50000, 1, 2, 3});
  const std::vector<uint16_t> matte = {0, 65535, 32768, 1};
  matte_alpha_apply(target.data(), matte.data(), 4);
  EXPECT_EQ(target[0].a, 0);
  EXPECT_EQ(target[1].a, 50000);
  EXPECT_EQ(target[2].a, (16384u * 50000u) >> 15);
  EXPECT_EQ(target[3].a, 0);
  EXPECT_EQ(target[0].r, 1) << "colour words stay";
}

// The wanted column rates equal (256 << m) x 64 / h, cut down, with m the mode without its flag:
// 16384 / 480 = 34, 131072 / 100 = 1310, 32768 / 9000 = 3. In the first case the pixels are
// square, and the row rate is the column rate with three more bits: 272 / 512 = 34 / 64.
TEST(UnfocusMapRates, WorkedCases) {
  const struct {
    uint32_t mode;
    int64_t aspect, w, h;
    UnfocusRates want;
  } cases[] = {{0, 37449, 640, 480, {272, 9, 34, 6}},
               {3, 20000, 2000, 100, {460, 10, 1310, 6}},
               {1 | kFocusPeel, 60000, 7, 9000, {25366, 5, 3, 6}}};
  for (const auto& c : cases) {
    const UnfocusRates r = unfocus_map_rates(c.mode, c.aspect, c.w, c.h);
    EXPECT_EQ(r.row_rate, c.want.row_rate) << c.w;
    EXPECT_EQ(r.row_shift, c.want.row_shift) << c.w;
    EXPECT_EQ(r.column_rate, c.want.column_rate) << c.w;
    EXPECT_EQ(r.column_shift, c.want.column_shift) << c.w;
  }
}

// In these two cases the vertical key is the height shifted left by 16 for mode 0 and by 14 for
// mode 2. With square pixels the horizontal key is the same number. In the wide case it is 93.25 x
// 16384 = 1527808: the width 300 divided by the shape 50000 / (65536 - 50000), about 3.22.
TEST(UnfocusMapKeys, SquarePixelsShareTheVerticalKey) {
  const UnfocusKeys square = unfocus_map_keys(0, aspect_fraction(640, 480), 640, 480);
  EXPECT_TRUE(square.square);
  EXPECT_EQ(square.vertical, 480 << 16);
  EXPECT_EQ(square.horizontal, square.vertical);
  const UnfocusKeys wide = unfocus_map_keys(2, 50000, 300, 100);
  EXPECT_FALSE(wide.square);
  EXPECT_EQ(wide.vertical, 100 << 14);
  EXPECT_EQ(wide.horizontal, 1527808);
}

// Each row runs from 0 at the left to 65535 at the right, so one picture meets the whole span of
// map values. A width of 1 would divide by 0, so the divisor is then 1 and the map is 0.
std::vector<uint16_t> gradient_map(int64_t w, int64_t h) {
  std::vector<uint16_t> map(static_cast<size_t>(w * h));
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) map[size_t(y * w + x)] = uint16_t(65535 * x / (w > 1 ? w - 1 : 1));
  return map;
}

TEST(UnfocusMapBlur, ThinTargetsOnlyTakeTheGaussianMethod) {
  for (const auto& [w, h] : {std::pair<int64_t, int64_t>{1, 12}, {12, 1}}) {
    const std::vector<Pixel16> picture = shapes_picture(w, h, 4);
    // The map is at full value, so a picture that comes back unchanged does so because of its
    // shape and not because the map asked for no blur.
    const std::vector<uint16_t> map(size_t(w * h), 65535);
    for (uint32_t mode : {kFocusPeel, 0u}) {
      std::vector<Pixel16> p = picture;
      // The last argument picks the quick method, and it is true only for mode 0. The loop thus
      // runs peel and smear, and leaves the Gaussian method to the second half of the test.
      ASSERT_EQ(unfocus_map_blur(p.data(), map.data(), w, h, aspect_fraction(w, h), mode, mode == 0), STATUS_OK);
      EXPECT_TRUE(same_pixels(p, picture)) << "peel and smear leave a line of one alone";
    }
  }
  // The Gaussian method runs on a single row: a lone opaque pixel spreads to its neighbours.
  std::vector<Pixel16> row(9, Pixel16{0, 0, 0, 0});
  row[4] = {65535, 65535, 0, 0};
  const std::vector<uint16_t> map(9, 65535);
  ASSERT_EQ(unfocus_map_blur(row.data(), map.data(), 9, 1, aspect_fraction(9, 1), 0, false), STATUS_OK);
  EXPECT_LT(row[4].a, 65535);
  EXPECT_GT(row[3].a, 0);
  // The lone pixel sits in the middle of nine, so an even kernel has to give both neighbours the
  // same alpha.
  EXPECT_EQ(row[3].a, row[5].a);
}

TEST(UnfocusMapBlur, MapZeroLeavesTheGaussianTargetAlone) {
  const int64_t w = 16, h = 12;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 6);
  const std::vector<uint16_t> map(size_t(w * h), 0);  // level 0: kernel of strength 0, centre only
  std::vector<Pixel16> p = picture;
  ASSERT_EQ(unfocus_map_blur(p.data(), map.data(), w, h, aspect_fraction(w, h), 0, false), STATUS_OK);
  for (size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i].a, picture[i].a) << i;
}

TEST(UnfocusMapBlur, ResultsDoNotDependOnTheThreadCount) {
  const int64_t w = 160, h = 130;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 12);
  const std::vector<uint16_t> map = gradient_map(w, h);
  // One case for each path: Gaussian with square pixels, Gaussian in squared light with other
  // pixels, the quick method, and peel.
  const struct {
    uint32_t mode;
    bool quick;
    int64_t aspect;
  } cases[] = {{0, false, aspect_fraction(w, h)},
               {1 | kFocusSquared, false, 30000},
               {2, true, 40000},
               {kFocusPeel | 3, false, 40000}};
  for (const auto& c : cases) {
    const auto r = results_by_threads(picture, [&](Pixel16* p) {
      // A failed ASSERT inside the lambda returns from the lambda and not from the test, so the
      // comparisons below still run.
      ASSERT_EQ(unfocus_map_blur(p, map.data(), w, h, c.aspect, c.mode, c.quick), STATUS_OK);
    });
    // Without this check a blur that did nothing would pass the comparison between runs.
    EXPECT_FALSE(same_pixels(r[0], picture)) << c.mode;
    for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i])) << c.mode << " run " << i;
  }
}

TEST(PictureUnfocus, NoneAtFullValueAndSmallPicturesSkipTheExponentialBlurs) {
  const std::vector<Pixel16> picture = shapes_picture(8, 8, 1);
  std::vector<Pixel16> p = picture;
  // The scale is the reverse of the map's: here 65535 means no unfocus, while in a map 0 does. The
  // calls below use 100, close to the strongest end.
  picture_unfocus(p.data(), 8, 8, aspect_fraction(8, 8), 65535, 0, false);
  EXPECT_TRUE(same_pixels(p, picture));
  const std::vector<Pixel16> column = shapes_picture(1, 8, 2);
  // Peel and quick are the two methods that leave a picture one pixel wide alone; the same
  // strength with the Gaussian method changes the 8 x 8 picture below.
  for (const auto& [mode, quick] : {std::pair<uint32_t, bool>{kFocusPeel, false}, {0, true}}) {
    std::vector<Pixel16> q = column;
    picture_unfocus(q.data(), 1, 8, aspect_fraction(1, 8), 100, mode, quick);
    EXPECT_TRUE(same_pixels(q, column)) << mode;
  }
  std::vector<Pixel16> q = picture;
  picture_unfocus(q.data(), 8, 8, aspect_fraction(8, 8), 100, 0, false);
  EXPECT_FALSE(same_pixels(q, picture)) << "the Gaussian unfocus runs";
  std::vector<Pixel16> f = picture;
  // The 64 pixels of the 8 x 8 picture are passed as a picture 1 wide and 64 high, which fits the
  // buffer and falls under the size limit.
  directional_focus_blur(f.data(), picture.data(), 1, 64, aspect_fraction(1, 64), 0, false, false);
  EXPECT_TRUE(same_pixels(f, picture)) << "no directional blur below two pixels";
}

TEST(DirectionalFocus, FadeZeroPassesThePictureAndTheFocusPictureSoftensIt) {
  const int64_t w = 24, h = 20;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 8);
  std::vector<Pixel16> focus(size_t(w * h), Pixel16{65535, 65535, 65535, 65535});
  FocusLayer layer{0, 65535, 0, false, false, effect_chain_neutral(nullptr, 0)};
  std::vector<Pixel16> p = picture, f = focus;
  directional_focus_apply(p.data(), f.data(), w, h, aspect_fraction(w, h), layer);
  EXPECT_TRUE(same_pixels(p, picture)) << "fade 0";
  layer.opacity = 65535;
  for (const uint32_t mode : {0u, kFocusPeel}) {
    layer.mode = mode;
    // Both buffers are filled again for each mode because the call writes to both: the check of g
    // below sees the focus picture's own alpha changed.
    p = picture, f = focus;
    directional_focus_apply(p.data(), f.data(), w, h, aspect_fraction(w, h), layer);
    EXPECT_FALSE(same_pixels(p, picture)) << "an opaque focus picture softens most, mode " << mode;
    // A transparent focus picture (the layer's opacity scales it to nothing) softens least.
    layer.opacity = 1;
    std::vector<Pixel16> q = picture, g = focus;
    directional_focus_apply(q.data(), g.data(), w, h, aspect_fraction(w, h), layer);
    EXPECT_EQ(g[0].a, 0) << "the layer's opacity went through the chain";
    // Back to full opacity, or the second mode would begin with the nearly clear layer left by the
    // first.
    layer.opacity = 65535;
  }
}

}  // namespace
