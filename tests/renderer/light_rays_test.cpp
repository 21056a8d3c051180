// Light rays cast from a light point through a picture into a target.
#include "renderer/light_rays.h"

#include <gtest/gtest.h>

#include <vector>

#include "renderer/placement.h"

namespace {

constexpr int64_t kW = 40, kH = 30;

// Holds a uniform picture, the target it is cast into and its place there. The right and bottom
// edges are exclusive: x0 = 10 with w = 4 covers columns 10 to 13. Casting again continues on the
// target as the last cast left it.
struct Scene {
  std::vector<Pixel16> picture, target;
  RayRectangle place;
  Scene(int32_t x0, int32_t y0, int32_t w, int32_t h, Pixel16 p, Pixel16 background)
      : picture(size_t(w) * h, p), target(kW * kH, background), place{x0, y0, x0 + w, y0 + h} {}
  void cast(int64_t lx, int64_t ly, int64_t length, int32_t mode) {
    light_rays(picture.data(), target.data(), &place, lx, ly, kW, kH, aspect_fraction(kW, kH), length, mode);
  }
  const Pixel16& at(int64_t x, int64_t y) const { return target[y * kW + x]; }
};

// Strength falls by 10^13 / length per picture height travelled: a length of 3000 carries a
// full ray about 38 pixels of a 30-pixel-high target.
TEST(LightRays, CoverageStreamsAwayFromTheLight) {
  // The light is left of the picture on row 12, so its ray runs along that row: column 5 comes
  // before the picture, 12 is in it, 20 and 35 lie behind.
  Scene s(10, 10, 4, 4, Pixel16{65535, 60000, 1000, 1000}, Pixel16{0, 0, 0, 0});
  s.cast(0, 12, 3000, kRaysAlpha);
  EXPECT_EQ(s.at(12, 12).a, 65535) << "inside the picture";
  EXPECT_GT(s.at(20, 12).a, 0) << "behind the picture";
  EXPECT_LT(s.at(35, 12).a, s.at(20, 12).a) << "weaker further away";
  EXPECT_EQ(s.at(5, 12).a, 0) << "nothing between the light and the picture";
  EXPECT_EQ(s.at(20, 12).r, 0) << "alpha mode writes alpha only";
}

TEST(LightRays, ZeroLengthRaysDieAfterTheirFirstStep) {
  Scene s(10, 10, 4, 4, Pixel16{65535, 60000, 1000, 1000}, Pixel16{0, 0, 0, 0});
  s.cast(0, 12, 0, kRaysColour);
  // Column 13 is the picture's last; by column 15 a ray of length 0 must be gone.
  EXPECT_EQ(s.at(13, 12).a, 65535);
  EXPECT_EQ(s.at(13, 12).r, 60000) << "colour mode carries the picture's colour";
  EXPECT_EQ(s.at(15, 12).a, 0);
}

TEST(LightRays, ALightInsideAnOpaquePictureStartsEveryRayAtFullStrength) {
  Scene s(15, 10, 10, 10, Pixel16{65535, 1, 2, 3}, Pixel16{0, 0, 0, 0});
  // The light is inside columns 15 to 24 and rows 10 to 19, so rays leave in all directions; the
  // four corners are the farthest pixels to reach.
  s.cast(20, 15, 1000000, kRaysAlpha);
  for (int64_t x : {0, 39})
    for (int64_t y : {0, 29}) EXPECT_GT(s.at(x, y).a, 60000) << x << "," << y;
}

TEST(LightRays, OpaqueTargetPixelsStayInColourMode) {
  Scene s(10, 10, 4, 4, Pixel16{65535, 60000, 1000, 1000}, Pixel16{65535, 5, 6, 7});
  s.cast(0, 12, 20, kRaysColour);
  for (const Pixel16& p : s.target) {
    ASSERT_EQ(p.a, 65535);
    ASSERT_EQ(p.r, 5);
  }
}

TEST(LightRays, FarLightsAndEmptyTargetsDoNotFail) {
  Scene s(10, 10, 4, 4, Pixel16{65535, 60000, 1000, 1000}, Pixel16{0, 0, 0, 0});
  // With the light this far away on row 12, the rays cross the target practically level.
  s.cast(-(int64_t{1} << 62), 12, 3000, kRaysAlpha);
  EXPECT_GT(s.at(20, 12).a, 0) << "parallel rays from the far left";
  // Nothing is asserted after this call or the next: they pass by returning. Coordinates at the
  // ends of the 64-bit range would overflow a plain subtraction, the length is negative, and the
  // last target has width 0.
  s.cast(INT64_MAX, INT64_MIN, -5, kRaysColour);
  light_rays(s.picture.data(), s.target.data(), &s.place, 0, 0, 0, 10, 37449, 5, kRaysAlpha);
}

}  // namespace
