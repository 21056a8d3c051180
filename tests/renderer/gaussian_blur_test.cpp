// The Gaussian blur: kernels against a numpy rebuild of their formula, the blur against scipy's
// gaussian_filter on premultiplied data, the kernel strengths (aspect, clamps, long sides), the
// kernel cache, the frame blur and thread-count independence.
#include <gtest/gtest.h>

#include "renderer/gaussian_blur.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "renderer/placement.h"
#include "tests/renderer/test_pictures.h"
#include "tests/renderer/model_scripts.h"
#include "tests/support/numpy_models.h"

namespace {

// The blur's kernel slots and work buffer live to the end of the process; the renderer's removal
// with release frees them, here once all tests have run.
class SharedBuffersRelease : public testing::Environment {
 public:
  void TearDown() override {
    CompositorContext context{};
    render_callback_remove(&context, 1);
  }
};
testing::Environment* const kRelease = testing::AddGlobalTestEnvironment(new SharedBuffersRelease);

bool scipy_available() { return std::system("/usr/bin/python3 -c 'import scipy.ndimage' 2>/dev/null") == 0; }

std::vector<uint64_t> built_kernel(uint64_t s, uint64_t total) {
  GaussianEntry* table = nullptr;
  int64_t allocated = 0;
  const int64_t length = gaussian_kernel_build(s, &table, &allocated, total);
  std::vector<uint64_t> out;
  for (int64_t i = 0; i < length; ++i) out.push_back(table[i].weight);
  std::free(table);
  return out;
}

TEST(GaussianKernel, WeightsMatchANumpyRebuildOfTheFormula) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  const struct {
    uint64_t s, total;
  } cases[] = {{0, 65536}, {1, 65536}, {300, 65536}, {2000, 65536}, {40000, 65536}, {0x7FFFF, 65536}, {5000, 13920}};
  std::string json = "{\"kernel\":[";
  for (size_t i = 0; i < std::size(cases); ++i)
    json += (i ? ",[" : "[") + std::to_string(cases[i].s) + "," + std::to_string(cases[i].total) + "]";
  const ModelResults want = run_numpy_models(renderer_model_script("blur_models.py"), json + "]}");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::vector<uint64_t> got = built_kernel(cases[i].s, cases[i].total);
    const std::vector<double>& model = want.at("kernel " + std::to_string(i) + " 0");
    ASSERT_EQ(got.size(), model.size()) << "strength " << cases[i].s;
    uint64_t sum = got[0];
    for (size_t k = 1; k < got.size(); ++k) sum += 2 * got[k];
    EXPECT_EQ(sum, cases[i].total) << "the mirrored kernel adds up to the total";
    // The model sums in another order; a weight may come out one step apart.
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(double(got[k]), model[k], 1.0) << cases[i].s << " " << k;
  }
}

TEST(GaussianKernel, StrengthZeroIsTheIdentityAndTablesGrowOnlyWhenShort) {
  GaussianEntry* table = nullptr;
  int64_t allocated = 0;
  ASSERT_EQ(gaussian_kernel_build(0, &table, &allocated, 65536), 1);
  EXPECT_EQ(table[0].weight, 65536u);
  EXPECT_EQ(allocated, 2);
  gaussian_kernel_build(5000, &table, &allocated, 65536);
  EXPECT_EQ(allocated, 5000 / 200 + 2);
  GaussianEntry* kept = table;
  gaussian_kernel_build(400, &table, &allocated, 65536);
  EXPECT_EQ(table, kept) << "a table long enough is reused";
  EXPECT_EQ(allocated, 27);
  std::free(table);
}

// Blurred with a strength whose vertical kernel is `s` (square pixels, shift 16).
uint64_t strength_for(int64_t h, uint64_t s) { return ((uint64_t(h) << 16) / s) - 1; }

TEST(GaussianBlur, AgreesWithScipyGaussianFilterOnPremultipliedData) {
  if (!numpy_available() || !scipy_available())
    GTEST_SKIP() << "python3-numpy or python3-scipy is not installed (scripts/setup installs them)";
  const int64_t w = 72, h = 56;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 7);
  const uint64_t strengths[] = {448, 1792, 7168};  // divide 56 << 16: the strength is exact
  std::string json = "{\"blur\":[";
  std::vector<std::vector<Pixel16>> results;
  for (size_t c = 0; c < std::size(strengths); ++c) {
    const uint64_t a = strength_for(h, strengths[c]);
    ASSERT_EQ(gaussian_strengths(w, h, a, aspect_fraction(w, h), 16).vertical, strengths[c]);
    std::vector<Pixel16> p = picture;
    ASSERT_EQ(gaussian_blur(p.data(), a, w, h, aspect_fraction(w, h), 16), STATUS_OK);
    results.push_back(p);
    std::vector<int> words;
    for (const Pixel16& q : picture) words.insert(words.end(), {q.a, q.r, q.g, q.b});
    json += std::string(c ? "," : "") + "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
            ",\"strength\":" + std::to_string(strengths[c]) + ",\"pixels\":" + json_list(words) + "}";
  }
  const ModelResults want = run_numpy_models(renderer_model_script("blur_models.py"), json + "]}");
  // Tolerances. Against the same normalised filter with the rebuilt integer kernel (exact
  // arithmetic): alpha within 2 steps, colour within 0.1% where the blurred alpha is at least 1/16
  // (colour sums are floored term by term and divided by the alpha sum rounded up). Against
  // gaussian_filter of the kernel's spread: within 3% of full scale, since the kernel is a
  // Gaussian sampled half a pixel off centre (value at i + 1/2) while scipy samples at whole pixels.
  for (size_t c = 0; c < std::size(strengths); ++c) {
    for (const char* model_kind : {" 1", " 0"}) {
      const bool exact = model_kind[1] == '1';
      const std::vector<double>& model = want.at("blur " + std::to_string(c) + model_kind);
      ASSERT_EQ(model.size(), size_t(4 * w * h));
      double worst_alpha = 0, worst_colour = 0;
      for (int64_t i = 0; i < w * h; ++i) {
        const Pixel16& q = results[c][size_t(i)];
        worst_alpha = std::max(worst_alpha, std::fabs(q.a - model[size_t(4 * i)]));
        if (model[size_t(4 * i)] < 4096) continue;
        const uint16_t words[3] = {q.r, q.g, q.b};
        for (int k = 0; k < 3; ++k)
          worst_colour = std::max(worst_colour, std::fabs(words[k] - model[size_t(4 * i + 1 + k)]));
      }
      EXPECT_LT(worst_alpha, exact ? 2.0 : 0.03 * 65535) << "strength " << strengths[c] << model_kind;
      EXPECT_LT(worst_colour, exact ? 0.001 * 65535 : 0.03 * 65535) << "strength " << strengths[c] << model_kind;
    }
  }
}

TEST(GaussianBlur, TransparentStaysTransparentAndUniformOpaqueStaysUniform) {
  const int64_t w = 40, h = 30;
  std::vector<Pixel16> clear(size_t(w * h), Pixel16{0, 1000, 2000, 3000});
  ASSERT_EQ(gaussian_blur(clear.data(), 50, w, h, aspect_fraction(w, h), 16), STATUS_OK);
  for (const Pixel16& q : clear) ASSERT_TRUE(q.a == 0 && q.r == 1000 && q.g == 2000 && q.b == 3000);
  std::vector<Pixel16> solid(size_t(w * h), Pixel16{65535, 12345, 40000, 65535});
  ASSERT_EQ(gaussian_blur(solid.data(), 50, w, h, 20000, 16), STATUS_OK);
  // Each pass floors its colour terms: a word may lose up to one step per pass.
  for (const Pixel16& q : solid) {
    ASSERT_EQ(q.a, 65535);
    ASSERT_NEAR(q.r, 12345, 2);
    ASSERT_NEAR(q.g, 40000, 2);
    ASSERT_NEAR(q.b, 65535, 2);
  }
}

TEST(GaussianBlur, ColourDoesNotDarkenTowardTransparency) {
  // A white bar on transparent black: every visible pixel stays white.
  const int64_t w = 30, h = 20;
  std::vector<Pixel16> p(size_t(w * h), Pixel16{0, 0, 0, 0});
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 10; x < 20; ++x) p[size_t(y * w + x)] = {65535, 65535, 65535, 65535};
  ASSERT_EQ(gaussian_blur(p.data(), 10, w, h, aspect_fraction(w, h), 16), STATUS_OK);
  // Colour sums are floored and divided by the alpha sum rounded up: a faint pixel may lose a
  // little; a mean with transparent black would lose half.
  for (const Pixel16& q : p) {
    if (q.a >= 16384) ASSERT_GE(q.r, 65400) << q.a;
    if (q.a > 256) ASSERT_GE(q.r, 65000) << q.a;
  }
  EXPECT_GT(p[size_t(5 * w + 8)].a, 0) << "alpha spreads beside the bar";
}

TEST(GaussianStrengths, AspectClampsAndLongSidesIn64Bits) {
  // Square pixels: one kernel for both directions.
  GaussianStrengths s = gaussian_strengths(720, 576, 99, aspect_fraction(720, 576), 16);
  EXPECT_EQ(s.vertical, (576ull << 16) / 100);
  EXPECT_EQ(s.horizontal, s.vertical);
  // A 4:3 frame of 720 x 576 pixels: the horizontal kernel is corrected.
  s = gaussian_strengths(720, 576, 99, 37449, 16);
  const uint64_t k = 37449ull * 512 / (65536 - 37449);
  EXPECT_EQ(s.horizontal, (((720ull << 16) / k) * 512) / 100);
  // Clamps: a huge strength gives 1, a tiny one 0x7FFFF; a + 1 that wraps gives 1.
  EXPECT_EQ(gaussian_strengths(100, 100, 1ull << 40, aspect_fraction(100, 100), 16).vertical, 1u);
  EXPECT_EQ(gaussian_strengths(1000, 1000, 0, aspect_fraction(1000, 1000), 16).vertical, kGaussianStrongest);
  EXPECT_EQ(gaussian_strengths(100, 100, UINT64_MAX, aspect_fraction(100, 100), 16).vertical, 1u);
  // Long sides: 40,000 and 70,000 pixels do not wrap (h << 16 and 65537 w pass 2^31 and 2^32).
  for (const int64_t side : {int64_t{40000}, int64_t{70000}}) {
    const uint64_t a = (uint64_t(side) << 16) / 300000;
    s = gaussian_strengths(side, side, a, aspect_fraction(side, side), 16);
    EXPECT_EQ(s.vertical, (uint64_t(side) << 16) / (a + 1)) << side;
    EXPECT_EQ(s.horizontal, s.vertical) << "square pixels are recognised at " << side;
    s = gaussian_strengths(side, side / 2, a, aspect_fraction(side, side / 2) + 1, 16);
    EXPECT_GT(s.horizontal, 1u) << side;
  }
}

TEST(AspectFraction, FileValuesBelow128OrOutOfRangeMeanSquarePixels) {
  EXPECT_EQ(aspect_fraction_checked(720, 576, 37449), 37449);
  EXPECT_EQ(aspect_fraction_checked(720, 576, 128), 128);
  for (const int64_t bad : {int64_t{0}, int64_t{1}, int64_t{127}, int64_t{65536}, int64_t{-5}, int64_t{1} << 40})
    EXPECT_EQ(aspect_fraction_checked(720, 576, bad), aspect_fraction(720, 576)) << bad;
  EXPECT_EQ(aspect_fraction_checked(0, 576, 0), 32767);
  // A blur handed a damaged fraction runs with square pixels instead of dividing by zero.
  std::vector<Pixel16> p = shapes_picture(50, 40, 3), q = p;
  ASSERT_EQ(gaussian_blur(p.data(), 30, 50, 40, 5, 16), STATUS_OK);
  ASSERT_EQ(gaussian_blur(q.data(), 30, 50, 40, aspect_fraction(50, 40), 16), STATUS_OK);
  EXPECT_TRUE(same_pixels(p, q));
}

TEST(GaussianBlur, ASecondCallWithTheSameStrengthsBuildsNoKernel) {
  const int64_t w = 64, h = 48;
  std::vector<Pixel16> p = shapes_picture(w, h, 5);
  ASSERT_EQ(gaussian_blur(p.data(), 200, w, h, 30000, 16), STATUS_OK);
  RendererShared* shared = renderer_shared();
  ASSERT_GT(shared->gaussian_horizontal.key, 0) << "a non-square aspect uses the horizontal slot";
  shared->gaussian_vertical.slot.kernel[0].value = -1;  // marks the cached tables
  shared->gaussian_horizontal.slot.kernel[0].value = -2;
  ASSERT_EQ(gaussian_blur(p.data(), 200, w, h, 30000, 16), STATUS_OK);
  EXPECT_EQ(shared->gaussian_vertical.slot.kernel[0].value, -1);
  EXPECT_EQ(shared->gaussian_horizontal.slot.kernel[0].value, -2);
}

TEST(GaussianBlur, ResultsDoNotDependOnTheThreadCount) {
  const std::vector<Pixel16> picture = shapes_picture(300, 260, 11);
  for (const int64_t d : {aspect_fraction(300, 260), int64_t{37449}}) {
    const auto r = results_by_threads(picture, [d](Pixel16* p) { ASSERT_EQ(gaussian_blur(p, 40, 300, 260, d, 15), STATUS_OK); });
    EXPECT_FALSE(same_pixels(r[0], picture));
    for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i])) << "thread run " << i;
  }
}

TEST(FrameBlur, LevelNoneLeavesTheFrameAndALevelBlursIt) {
  const int64_t w = 48, h = 36;
  const std::vector<Pixel16> frame = shapes_picture(w, h, 9);
  CompositorContext context{};
  context.frame_blur_level = kNoFrameBlur;
  std::vector<Pixel16> p = frame;
  frame_blur(&context, p.data(), w, h, aspect_fraction(w, h));
  EXPECT_TRUE(same_pixels(p, frame));
  context.frame_blur_level = 3000;
  frame_blur(&context, p.data(), w, h, aspect_fraction(w, h));
  std::vector<Pixel16> q = frame;
  ASSERT_EQ(gaussian_blur(q.data(), 3000, w, h, aspect_fraction(w, h), 14), STATUS_OK);
  EXPECT_TRUE(same_pixels(p, q)) << "the frame blur is the blur with shift 14";
  EXPECT_FALSE(same_pixels(p, frame));
}

}  // namespace
