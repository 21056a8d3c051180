// The 16-bit alpha kernels of the picture-level chains: the curve and the levels against a numpy
// model of their formulas, and the two chains that use them (an unfocus map picture's alpha
// chain, a directional focus picture's whole chain) on their edge cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/effect_chain.h"
#include "tests/renderer/model_scripts.h"
#include "tests/renderer/test_pictures.h"
#include "tests/support/numpy_models.h"

namespace {

// Runs the 16-bit alpha kernels in place on small pixel sets and compares the alpha with a numpy
// model or with values worked by hand. One ramp feeds both sides: the kernels get it as pixels and
// the model script as JSON, so entry k of a model result belongs to pixel k. The chain tests fill
// a job struct that points at the pixels, call the part function once per share, and then read the
// same pixels back. The ramp steps by 97, which stops at 65475, so 65535 is added by hand.
std::vector<Pixel16> alpha_ramp() {
  std::vector<Pixel16> p;
  for (uint32_t v = 0; v < 65536; v += 97) p.push_back({uint16_t(v), 1, 2, 3});
  p.push_back({65535, 1, 2, 3});
  return p;
}

std::vector<int> alphas(const std::vector<Pixel16>& p) {
  std::vector<int> out;
  for (const Pixel16& q : p) out.push_back(q.a);
  return out;
}

// The cases go to the script in one JSON document, and results come back keyed by kind and
// position, such as "curve 2 0". The order of the two case arrays therefore has to match between
// the JSON loops and the comparing loops.
TEST(AlphaKernels, CurveAndLevelsMatchTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  const std::vector<Pixel16> ramp = alpha_ramp();
  const std::string ramp_json = json_list(alphas(ramp));
  const uint32_t curves[] = {0, 1, 1000, 32768, 65535};
  // Low, then high. The list holds the pair that changes nothing (65535 twice), a low of 0, which
  // makes a hard step, and a pair whose low lies above its high.
  const std::pair<uint32_t, uint32_t> levels[] = {
      {65535, 65535}, {0, 40000}, {30000, 50000}, {65535, 1000}, {1, 65535}};
  std::string json = "{\"curve\":[";
  for (size_t i = 0; i < std::size(curves); ++i)
    json += std::string(i ? "," : "") + "[" + std::to_string(curves[i]) + "," + ramp_json + "]";
  json += "],\"levels\":[";
  for (size_t i = 0; i < std::size(levels); ++i)
    json += std::string(i ? "," : "") + "[" + std::to_string(levels[i].first) + "," + std::to_string(levels[i].second) +
            "," + ramp_json + "]";
  const ModelResults want = run_numpy_models(renderer_model_script("renderer_models.py"), json + "]}");
  for (size_t i = 0; i < std::size(curves); ++i) {
    std::vector<Pixel16> p = ramp;
    pixel16_alpha_curve(p.data(), curves[i], int64_t(p.size()));
    const std::vector<double>& model = want.at("curve " + std::to_string(i) + " 0");
    ASSERT_EQ(model.size(), p.size());
    // Exact equality is fair here although the model gives doubles: a double holds each whole
    // number up to 65535 without rounding.
    for (size_t k = 0; k < p.size(); ++k)
      ASSERT_EQ(p[k].a, model[k]) << "curve " << curves[i] << " alpha " << ramp[k].a;
  }
  for (size_t i = 0; i < std::size(levels); ++i) {
    std::vector<Pixel16> p = ramp;
    pixel16_alpha_levels(p.data(), levels[i].first, levels[i].second, int64_t(p.size()));
    const std::vector<double>& model = want.at("levels " + std::to_string(i) + " 0");
    ASSERT_EQ(model.size(), p.size());
    for (size_t k = 0; k < p.size(); ++k) ASSERT_EQ(p[k].a, model[k]) << "levels " << i << " alpha " << ramp[k].a;
  }
}

TEST(AlphaKernels, LevelsEdgeCases) {
  std::vector<Pixel16> p = alpha_ramp();
  pixel16_alpha_levels(p.data(), 65535, 65535, int64_t(p.size()));
  EXPECT_TRUE(same_pixels(p, alpha_ramp())) << "low and high 65535 leave the alpha";
  // The call before left the ramp as it was, so this one starts from the full ramp again without a
  // fresh copy.
  pixel16_alpha_levels(p.data(), 0, 20000, int64_t(p.size()));
  for (const Pixel16& q : p) EXPECT_TRUE(q.a == 0 || q.a == 65535);
  const std::vector<Pixel16> ramp = alpha_ramp();
  // The ramp values around the step are 19982, which goes to 0, and 20079, which goes to 65535.
  for (size_t k = 0; k < p.size(); ++k) EXPECT_EQ(p[k].a, ramp[k].a > 20000 ? 65535 : 0) << "a hard step at high";
}

TEST(AlphaKernels, MaskChainInvertsTransparentPixelsTheEffectsChainKeepsThem) {
  std::vector<Pixel16> mask = {{0, 5, 6, 7}, {65535, 5, 6, 7}, {1000, 5, 6, 7}};
  const MaskChainJob job{mask.data(), 3, 0, 0, 65535, 65535, 65535, 65536, 1};
  mask_alpha_chain_part(&job, 0, 1);
  // Inverting is 65535 - alpha: 1000 becomes 64535, and the transparent pixel becomes opaque.
  EXPECT_EQ(alphas(mask), (std::vector<int>{65535, 0, 64535}));
  EXPECT_EQ(mask[0].r, 5) << "colour words stay";

  std::vector<Pixel16> picture = {{0, 5, 6, 7}, {65535, 5, 6, 7}, {1000, 5, 6, 7}};
  // A neutral job with one field changed, so a difference in the result comes from the inversion.
  EffectsJob effects = effect_chain_neutral(picture.data(), 3);
  effects.invert = 8;
  picture_effects_part(&effects, 0, 1);
  // Same alphas as the mask above, but alpha 0 stays 0, so inverting does not turn the empty part
  // of a picture opaque.
  EXPECT_EQ(alphas(picture), (std::vector<int>{0, 0, 64535}));
}

TEST(AlphaKernels, MaskChainRunsItsStepsInOrder) {
  // Gain 256 doubles, then the opacity halves: a saturated alpha stays at half, not at the input.
  std::vector<Pixel16> p = {{40000, 0, 0, 0}, {10000, 0, 0, 0}, {0, 0, 0, 0}};
  const MaskChainJob job{p.data(), 3, 0, 256, 32768, 65535, 65535, 65536, 0};
  // Three pixels in two shares do not divide evenly; both parts have to run before the result is
  // complete.
  for (int32_t t = 0; t < 2; ++t) mask_alpha_chain_part(&job, t, 2);
  // 40000 doubled is 80000, held at 65535, and half of that is 32767; halving first would have
  // given 40000 back. 10000 goes to 20000 and returns to 10000 because it does not saturate.
  EXPECT_EQ(alphas(p), (std::vector<int>{32767, 10000, 0}));
}

TEST(AlphaKernels, SlicesOfAnyCountGiveOneResult) {
  const std::vector<Pixel16> picture = shapes_picture(16, 16, 2);
  std::vector<Pixel16> one = picture;
  EffectsJob e = effect_chain_neutral(one.data(), int64_t(one.size()));
  e.hue = 9000;
  e.saturation = 20000;
  e.alpha_weight = 30000;
  e.opacity = 50000;
  picture_effects_part(&e, 0, 1);
  for (int32_t shares : {2, 3, 8}) {
    std::vector<Pixel16> p = picture;
    // The job is reused for each copy; its pixel count still holds because the copies have the
    // same size, so the pointer is all that changes.
    e.pixels = p.data();
    for (int32_t t = 0; t < shares; ++t) picture_effects_part(&e, t, shares);
    EXPECT_TRUE(same_pixels(p, one)) << shares;
  }
}

}  // namespace
