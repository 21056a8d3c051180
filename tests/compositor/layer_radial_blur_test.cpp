// The radial blur passes of a layer: centre and strengths from the settings, the in-place and
// the two-picture forms, the resampling pass with its extended and reduced work sizes, and
// results that do not depend on the thread count.
#include "compositor/layer_radial_blur.h"

#include <gtest/gtest.h>

#include <string>

#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/radial_blur.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {

constexpr int kWidth = 120, kHeight = 90;
constexpr uint32_t kAspect43 = 37449;  // 4:3 with square pixels

Words sample_runs() { return compressed(blocky_picture(kWidth, kHeight, 77, true, 12), kWidth, kHeight); }

struct Maps {
  PixelMap first, second;
  Maps() {
    pixmap_init(&first);
    pixmap_init(&second);
  }
  ~Maps() {
    pixmap_release(&first);
    pixmap_release(&second);
  }
};

}  // namespace

TEST(LayerRadialBlur, ZeroStrengthsOnlyRecodeThePicture) {
  const Words original = sample_runs();
  const RadialBlurSettings none{0.3, -0.2, 0, 0};
  Maps maps;
  Words p = original;
  ASSERT_EQ(layer_radial_blur(p.data(), &maps.first, kWidth, kHeight, kAspect43, &none, 0), STATUS_OK);
  EXPECT_EQ(runs_expanded(p, kWidth, kHeight), runs_expanded(original, kWidth, kHeight));
  // The two-picture form still fills the picture through the kernel from a copy.
  Words expected = runs_expanded(original, kWidth, kHeight);
  Words cleared(expected.size(), kPixelTransparent);
  radial_blur_two_images(expected.data(), cleared.data(), 96, 63, 0, 0, kWidth, kHeight, kWidth, kHeight, kAspect43,
                         0, 0);
  Words q = original;
  ASSERT_EQ(layer_radial_blur(q.data(), &maps.first, kWidth, kHeight, kAspect43, &none, 0x01 | kBlurKeepRaw),
            STATUS_OK);
  EXPECT_EQ(q, cleared);
}

TEST(LayerRadialBlur, CentreAndStrengthsComeFromTheSettings) {
  // Centre x 0.5 half-heights right of the middle: 60 + 45 x 0.5 = 82; y 0.2 up: 45 - 9 = 36.
  // A strength of 64 or more acts as 32767; the second strength streaks inwards.
  struct Case {
    RadialBlurSettings settings;
    int32_t first, second;
  } cases[] = {
      {{0.5, 0.2, 0, 1.5}, 768, 0},
      {{0.5, 0.2, 2.0, 0}, 0, 1024},
      {{0.5, 0.2, -0.25, 64.0}, 32767, 128},
      {{0.5, 0.2, 0, 1e9}, 32767, 0},
  };
  const Words original = sample_runs();
  Maps maps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    Words expected = runs_expanded(original, kWidth, kHeight);
    if (c.first) radial_blur(expected.data(), 82, 36, kWidth, kHeight, kWidth, kHeight, kAspect43, c.first, 2);
    if (c.second) radial_blur(expected.data(), 82, 36, kWidth, kHeight, kWidth, kHeight, kAspect43, -c.second, 2);
    Words p = original;
    ASSERT_EQ(layer_radial_blur(p.data(), &maps.first, kWidth, kHeight, kAspect43, &c.settings,
                                kBlurKeepRaw | 2u << kBlurVariantShift),
              STATUS_OK);
    EXPECT_EQ(p, expected);
  }
}

TEST(LayerRadialBlur, APixelAspectWidensTheHalfHeight) {
  // Aspect 16:9 on a 120 x 90 picture: half height = ((65536 - a) x 120 / a) x 0.5 pixels.
  const uint32_t aspect = 65536 * 16 / 25;
  const double half = double((65536 - int64_t(aspect)) * 120 / aspect) * 0.5;
  const RadialBlurSettings s{-1.0, 0, 0, 2.0};
  Words expected = runs_expanded(sample_runs(), kWidth, kHeight);
  radial_blur(expected.data(), int64_t(-half + 60), 45, kWidth, kHeight, kWidth, kHeight, aspect, 1024, 0);
  Words p = sample_runs();
  Maps maps;
  ASSERT_EQ(layer_radial_blur(p.data(), &maps.first, kWidth, kHeight, aspect, &s, kBlurKeepRaw), STATUS_OK);
  EXPECT_EQ(p, expected);
}

TEST(LayerRadialBlur, NoWorkMapLeavesThePictureUnchanged) {
  const Words original = sample_runs();
  Maps maps;
  maps.first.requested = int64_t(1) << 62;  // no such buffer can be had
  const RadialBlurSettings s{0, 0, 0, 1.0};
  Words p = original;
  EXPECT_EQ(layer_radial_blur(p.data(), &maps.first, kWidth, kHeight, kAspect43, &s, 1), STATUS_NO_MEMORY);
  EXPECT_EQ(p, original);
}

TEST(LayerRadialBlur, ResamplingWithTheCentreInsideMatchesResampleThenBlur) {
  // The source fills the frame exactly, magnified less than twice, and the centre lies inside:
  // no extension, no reduction.
  const Words source = blocky_picture(100, 80, 5, true, 6);
  const RadialBlurSettings s{0.1, 0.1, 0.5, 1.0};
  Maps maps;
  maps.first.requested = kWidth * kHeight;
  ResampleRequest request{source.data(), pixmap_reserve(&maps.first), 100, 80, kWidth, kHeight, 0, 0, kWidth, 0, 0, kHeight};
  ASSERT_EQ(layer_resample_radial_blur(&maps.first, &maps.second, kAspect43, &s, &request, kBlurKeepRaw), STATUS_OK);
  Words got(request.dest, request.dest + kWidth * kHeight);

  Words expected(kWidth * kHeight);
  ResampleRequest plain = request;
  plain.dest = expected.data();
  resample_placed_raw(plain, kPixelTransparent);
  Maps other;
  ASSERT_EQ(layer_radial_blur(expected.data(), &other.first, kWidth, kHeight, kAspect43, &s, kBlurKeepRaw), STATUS_OK);
  EXPECT_EQ(got, expected);
}

TEST(LayerRadialBlur, ACentreOutsideTheFrameGivesTheSameResultOnAnyThreadCount) {
  const int w = 320, h = 240;
  const Words source = blocky_picture(200, 150, 9, true, 10);
  struct Case {
    const char* name;
    RadialBlurSettings settings;
    uint32_t flags;
    int64_t x0, y0, x1, y1, x2, y2;
  } cases[] = {
      {"outwards from the left", {-3.0, 0.2, 0, 0.8}, 0, -40, -30, 360, -30, -40, 270},
      {"inwards, two pictures", {2.5, -1.5, 0.6, 0}, 1, 10, 10, 300, 10, 10, 230},
      {"both, magnified", {0.3, 2.0, 0.4, 0.4}, kBlurKeepRaw, -500, -400, 900, -400, -500, 700},
      {"both, two pictures, raw", {-4.0, -4.0, 0.2, 0.3}, 3 | kBlurKeepRaw, 0, 0, w, 0, 0, h},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Words first_result;
    for (int n : {1, 2, 3, 8}) {
      Threads threads(n);
      Maps maps;
      maps.first.requested = int64_t(w) * h;
      ResampleRequest request{source.data(), pixmap_reserve(&maps.first), 200, 150, w, h,
                              c.x0, c.y0, c.x1, c.y1, c.x2, c.y2};
      ASSERT_EQ(layer_resample_radial_blur(&maps.first, &maps.second, 37449, &c.settings, &request, c.flags),
                STATUS_OK);
      ASSERT_EQ(request.dest, maps.first.buffer);
      Words got(request.dest, request.dest + int64_t(w) * h);
      if (!(c.flags & kBlurKeepRaw)) {
        EXPECT_EQ(runs_form_error(got, w, h), "");
        got = runs_expanded(got, w, h);
      }
      if (first_result.empty()) first_result = got;
      EXPECT_EQ(got, first_result) << n << " threads";
    }
    // Something of the picture reached the frame.
    EXPECT_TRUE(std::any_of(first_result.begin(), first_result.end(), [](uint32_t p) { return p >= 0x01000000; }));
  }
}

// An opaque picture placed over the whole frame stays opaque over the whole frame after a blur
// whose centre lies outside it, however far the work is reduced: the reduced frame is brought
// back up to every column and row, the last ones included.
TEST(LayerRadialBlur, AReducedBlurComesBackOverTheWholeFrame) {
  const int w = 320, h = 240;
  const Words source(size_t(w) * h, 0xFF3060C0u);
  const RadialBlurSettings settings[] = {{-6.0, 0.0, 0, 0.8}, {0.0, 5.0, 0.5, 0}, {7.0, -7.0, 0.3, 0.3}};
  for (const RadialBlurSettings& s : settings) {
    for (const uint32_t flags : {0u, kBlurKeepRaw, 1u | kBlurKeepRaw}) {
      SCOPED_TRACE("centre " + std::to_string(s.centre_x) + ", " + std::to_string(s.centre_y) + ", flags " + std::to_string(flags));
      Maps maps;
      maps.first.requested = int64_t(w) * h;
      ResampleRequest request{source.data(), pixmap_reserve(&maps.first), w, h, w, h, 0, 0, w, 0, 0, h};
      ASSERT_EQ(layer_resample_radial_blur(&maps.first, &maps.second, kAspect43, &s, &request, flags), STATUS_OK);
      Words got(request.dest, request.dest + int64_t(w) * h);
      if (!(flags & kBlurKeepRaw)) got = runs_expanded(got, w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(got[size_t(y) * w + x] >> 24, 0xFFu) << "pixel " << x << ", " << y;
    }
  }
}
