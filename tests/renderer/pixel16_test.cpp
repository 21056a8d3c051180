// The Pixel16 kernels against independent computations: the square-root table against an
// integer square root, the compose operations against straight-alpha "over" in doubles, hue
// against Python's colorsys, and the edge cases that files and peers rely on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/channel_kernels.h"
#include "renderer/pixel16_compose.h"
#include "renderer/pixel16_convert.h"
#include "tests/renderer/model_scripts.h"
#include "tests/support/numpy_models.h"

namespace {

// The double root can land a little off the true one, so the first loop steps down until r * r <=
// x and the second climbs to the least r with r * r >= x. For x = 65535 the estimate 255 squares
// to 65025, so the result is 256. The order matters: the climb must come last for the answer to be
// a ceiling.
uint64_t ceil_sqrt(uint64_t x) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(x)));
  while (r * r > x) --r;
  while (r * r < x) ++r;
  return r;
}

// Compares alpha and the colour words alike, so colours hidden under zero alpha must match too.
bool same(const Pixel16& x, const Pixel16& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

TEST(SquareRootTable, EveryEntryIsTheCeilingRootOfItsScaledIndex) {
  const uint8_t* t = sqrt_table();
  for (uint64_t l = 0; l < 65536; ++l) ASSERT_EQ(root16(t, l), ceil_sqrt(65535 * l)) << l;
}

// Entry 1 of the table is the ceiling root of 65535, which is 256, so black coming back as 256
// means its rounded square is 1, not 0.
TEST(SquareRootTable, RoundedSquareLiftsBlackAndKeepsWhite) {
  const uint8_t* t = sqrt_table();
  EXPECT_EQ(root16(t, square_rounded(0)), 256);
  EXPECT_EQ(root16(t, square_rounded(65535)), 65535);
  EXPECT_EQ(root16(t, square_floor(65535)), 65535);
  // Every stored word survives the rounded square and the table within one step.
  for (uint64_t v = 256; v < 65536; ++v) ASSERT_NEAR(root16(t, square_rounded(v)), double(v), 256.0) << v;
}

// Destination comes first, matching the argument order of the compose_over kernels.
struct OverCase {
  Pixel16 destination, source;
};

// No case has both alphas at zero, because over_model divides by the combined alpha.
const std::vector<OverCase> kOverCases = {
    {{65535, 0, 0, 0}, {32768, 65535, 65535, 65535}},
    {{65535, 65535, 32768, 0}, {16384, 0, 4000, 65535}},
    {{20000, 1000, 50000, 30000}, {40000, 60000, 100, 30000}},
    {{1, 65535, 0, 65535}, {65534, 0, 65535, 1}},
    {{65000, 12345, 23456, 34567}, {1, 65535, 65535, 65535}},
    {{30000, 65535, 65535, 65535}, {30000, 0, 0, 0}},
};

// Straight-alpha "over" in doubles, on squares when linear.
Pixel16 over_model(const Pixel16& d, const Pixel16& s, bool linear, double* tolerance) {
  // The combined alpha is a, and k is the source's share of the result. With both alphas at 30000,
  // a is 60000 - 30000 x 30000 / 65535, about 46267, and k is about 0.648; white under black then
  // gives about 23041 in stored mode.
  const double as = s.a / 65535.0, ad = d.a / 65535.0;
  const double a = ad + (1 - ad) * as;
  const double k = as / a;
  // In linear mode the words are squared on a 0 to 65535 scale, mixed there, and brought back by
  // the root. Mixing the stored words directly gives a different colour.
  auto mix = [&](double dv, double sv) {
    if (!linear) return dv + (sv - dv) * k;
    const double dl = dv * dv / 65535, sl = sv * sv / 65535;
    return std::sqrt((dl + (sl - dl) * k) * 65535);
  };
  *tolerance = linear ? 300.0 : 3.0;  // the root is steep near black: one linear step is many
  return {static_cast<uint16_t>(std::lround(a * 65535)), static_cast<uint16_t>(std::lround(mix(d.r, s.r))),
          static_cast<uint16_t>(std::lround(mix(d.g, s.g))), static_cast<uint16_t>(std::lround(mix(d.b, s.b)))};
}

TEST(Compose, OverAgreesWithStraightAlphaModel) {
  for (bool linear : {false, true}) {
    for (size_t i = 0; i < kOverCases.size(); ++i) {
      Pixel16 d = kOverCases[i].destination;
      double tolerance;
      // The model has to run before the kernel, which writes its result over d.
      const Pixel16 want = over_model(d, kOverCases[i].source, linear, &tolerance);
      (linear ? compose_over_gamma2 : compose_over)(&d, &kOverCases[i].source, 1);
      SCOPED_TRACE("case " + std::to_string(i) + (linear ? " linear" : " stored"));
      EXPECT_NEAR(d.a, want.a, 2);
      EXPECT_NEAR(d.r, want.r, tolerance);
      EXPECT_NEAR(d.g, want.g, tolerance);
      EXPECT_NEAR(d.b, want.b, tolerance);
    }
  }
}

TEST(Compose, CopiesWithoutRoundingAndKeepsWhite) {
  const Pixel16 source = {30000, 1, 2, 3};
  for (auto over : {compose_over_gamma2, compose_over}) {
    // Colours as small as 1, 2 and 3 show that this is a plain copy: the first entries of the root
    // table are 0 and 256, so none of these values could come back through it.
    Pixel16 transparent = {0, 9, 9, 9};
    over(&transparent, &source, 1);
    EXPECT_TRUE(same(transparent, source));
    Pixel16 d = {40000, 5, 6, 7};
    const Pixel16 opaque = {65535, 1, 2, 3};
    over(&d, &opaque, 1);
    EXPECT_TRUE(same(d, opaque));
    const Pixel16 before = {40000, 5, 6, 7};
    d = before;
    // A source with zero alpha must not disturb the destination, not even through a round trip of
    // its small colour words.
    const Pixel16 nothing = {0, 65535, 65535, 65535};
    over(&d, &nothing, 1);
    EXPECT_TRUE(same(d, before));
  }
  // With neither alpha at 0 nor 65535 the mixing arithmetic really runs, and white over white must
  // still give exactly 65535, with nothing lost to rounding.
  for (uint16_t ad : {1, 20000, 65534})
    for (uint16_t as : {1, 32768, 65534}) {
      Pixel16 d = {ad, 65535, 65535, 65535};
      const Pixel16 s = {as, 65535, 65535, 65535};
      compose_over_gamma2(&d, &s, 1);
      EXPECT_EQ(d.r, 65535);
      EXPECT_EQ(d.g, 65535);
      EXPECT_EQ(d.b, 65535);
    }
}

// compose_under writes into its second argument, the front picture, and leaves the back one alone.
// The match with compose_over is exact, not within a tolerance.
TEST(Compose, UnderIsOverWithTheRolesExchanged) {
  for (const OverCase& c : kOverCases) {
    Pixel16 over = c.destination;
    compose_over(&over, &c.source, 1);
    Pixel16 front = c.source;
    compose_under(&c.destination, &front, 1);
    EXPECT_TRUE(same(front, over));
  }
  // An empty front takes over the back pixel whole, alpha included.
  const Pixel16 back = {65535, 1, 2, 3};
  Pixel16 front = {0, 7, 7, 7};
  compose_under(&back, &front, 1);
  EXPECT_TRUE(same(front, back));
}

TEST(Compose, OneSourceOverARunIsOverOnEachPixel) {
  // Opaque, partly covered and empty destinations under sources of every kind of alpha.
  const std::vector<Pixel16> run = {{65535, 1000, 30000, 65535}, {40000, 5000, 200, 60000}, {0, 7, 8, 9},
                                    {65535, 0, 65535, 12345},    {1, 65535, 65535, 65535}, {65534, 300, 0, 65535}};
  // The alphas include both ends and their direct neighbours, where a shortcut for empty or opaque
  // sources would first differ from the general path.
  for (uint16_t alpha : {0, 1, 2, 257, 32768, 40000, 65534, 65535}) {
    const Pixel16 source{alpha, 60000, 123, 33000};
    std::vector<Pixel16> expected = run, laid = run;
    for (Pixel16& d : expected) compose_over(&d, &source, 1);
    compose_over_uniform(laid.data(), source, int64_t(laid.size()));
    EXPECT_EQ(std::memcmp(laid.data(), expected.data(), run.size() * sizeof(Pixel16)), 0) << alpha;
  }
}

// Splitting a run into parts must give the same bytes as one kernel call, so each pixel has to be
// composed exactly once. The source alphas wrap past 65535 at i = 501 (501 x 131 - 65536 = 95),
// which gives a wide spread of values.
TEST(Compose, PartsCoverTheRunForAnyThreadCount) {
  std::vector<Pixel16> source(1001), start(1001);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = {uint16_t(i * 131), uint16_t(i * 7919), uint16_t(i * 104729), uint16_t(i * 31)};
    start[i] = {uint16_t(65535 - i * 17), uint16_t(i * 3), uint16_t(i * 5), uint16_t(i * 11)};
  }
  using Part = void (*)(const ComposeRows*, int32_t, int32_t);
  using Kernel = void (*)(Pixel16*, const Pixel16*, int64_t);
  // Each part function is paired with the kernel it must reproduce: compose_rows_part mixes on
  // squares, compose_over_part on stored words.
  for (auto [part, kernel] : {std::pair<Part, Kernel>{compose_rows_part, compose_over_gamma2},
                              std::pair<Part, Kernel>{compose_over_part, compose_over}}) {
    std::vector<Pixel16> whole = start;
    kernel(whole.data(), source.data(), int64_t(whole.size()));
    // 2000 parts for 1001 pixels forces some parts to be empty; they must write nothing.
    for (int threads : {1, 2, 3, 7, 2000}) {
      std::vector<Pixel16> split = start;
      const ComposeRows record{split.data(), source.data(), int64_t(split.size())};
      for (int t = 0; t < threads; ++t) part(&record, t, threads);
      EXPECT_EQ(std::memcmp(split.data(), whole.data(), whole.size() * sizeof(Pixel16)), 0) << threads;
    }
  }
}

// The 4-byte inputs sit at the front of the buffer that receives the 8-byte outputs. Writing
// output i covers inputs 2i and 2i + 1, so going from the last pixel down overwrites only inputs
// already read; going upwards would destroy input 1 while writing output 0.
TEST(Convert, ExpandsInPlaceFromTheLastPixel) {
  for (int n : {1, 2, 5}) {
    std::vector<Pixel16> buffer(n);
    uint32_t* in = reinterpret_cast<uint32_t*>(buffer.data());
    for (int i = 0; i < n; ++i) in[i] = 0xFF000000u | uint32_t(i * 0x010203) | (i == 0 ? 0x00FF00u : 0);
    // The inputs are gone after the conversion, so the expected values come from this copy.
    std::vector<uint32_t> copy(in, in + n);
    pixel32_to_pixel16(in, buffer.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(buffer[i].a, 65535);
      // Multiplying by 257 repeats the byte in both halves of the word, so 255 becomes 65535
      // exactly.
      EXPECT_EQ(buffer[i].r, ((copy[i] >> 16) & 0xFF) * 257);
      EXPECT_EQ(buffer[i].g, ((copy[i] >> 8) & 0xFF) * 257);
      EXPECT_EQ(buffer[i].b, (copy[i] & 0xFF) * 257);
    }
  }
}

TEST(Convert, LinearFormsAndTheirWayBack) {
  std::vector<Pixel16> run = {{65535, 0, 32768, 65535}, {32767, 65535, 65535, 0}, {0, 123, 456, 789}};
  pixel16_to_linear_premultiplied(run.data(), 3);
  // At full alpha the squares come out unscaled: 0 gives 1, 32768 gives 32768 x 32768 / 65536 + 1
  // = 16385, and 65535 stays.
  EXPECT_TRUE(same(run[0], Pixel16{65535, 1, 16385, 65535}));
  EXPECT_TRUE(same(run[1], Pixel16{32767, 32767, 32767, 0}));  // (32768 x 65535) >> 16, (32768 x 1) >> 16
  // With zero alpha the colours are kept, not multiplied down to zero.
  EXPECT_TRUE(same(run[2], Pixel16{0, 123, 456, 789}));
  run = {{65535, 0, 32768, 65535}};
  pixel16_to_linear_inverted_premultiplied(run.data(), 1);
  // Each word is 65536 minus its linear value: 65536 - 1, 65536 - 16385 and 65536 - 65535.
  EXPECT_TRUE(same(run[0], Pixel16{65535, 65535, 65535 - 16384, 1}));

  std::vector<Pixel16> pixels(300);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = {uint16_t(i % 3 ? 40000 : 0), uint16_t(i * 200), uint16_t(65535 - i * 100), 0};
  const std::vector<Pixel16> original = pixels;
  const PixelRun record{pixels.data(), int64_t(pixels.size())};
  // Four parts go out and three come back, since the two splits need not agree. What matters is
  // that the whole forward pass ends before the way back begins.
  for (int t = 0; t < 4; ++t) to_linear_part(&record, t, 4);
  for (int t = 0; t < 3; ++t) from_linear_part(&record, t, 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (original[i].a == 0) {
      EXPECT_TRUE(same(pixels[i], original[i]));
      continue;
    }
    EXPECT_NEAR(pixels[i].r, original[i].r, 256);
    EXPECT_EQ(pixels[i].b, 256);  // stored black comes back lifted by 1/255
  }
  // A scale of 32768 halves alpha, 40000 to 20000, and zero stays zero.
  const AlphaScale scale{pixels.data(), 32768, int64_t(pixels.size())};
  alpha_scale_part(&scale, 0, 1);
  EXPECT_EQ(pixels[1].a, 20000);
  EXPECT_EQ(pixels[0].a, 0);
}

TEST(Hue, AgreesWithColorsys) {
  const std::vector<std::array<uint32_t, 4>> cases = {
      {65535, 0, 0, 0x2000},     {0, 65535, 65535, 0x8000}, {10000, 50000, 30000, 0x1000},
      {60000, 20000, 40000, 0xC000}, {1234, 5678, 54321, 0x5555}, {40000, 40000, 10000, 0x3000},
      {30000, 10000, 30000, 0xFFFF}, {65535, 32768, 0, 1},        {100, 200, 65000, 0x8000}};
  // The cases are gathered into one JSON request so that the model script runs once; its results
  // are looked up by case index.
  std::string json = "{\"hue\":[";
  std::vector<Pixel16> got;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    json += std::string(i ? "," : "") + json_list(std::vector<uint32_t>(c.begin(), c.end()));
    Pixel16 p = {65535, uint16_t(c[0]), uint16_t(c[1]), uint16_t(c[2])};
    pixel16_hue_shift(&p, c[3], 0, 1);
    got.push_back(p);
  }
  const ModelResults model = run_numpy_models(renderer_model_script("renderer_models.py"), json + "]}");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string key = "hue " + std::to_string(i) + " 0";
    // Stops the test on a missing result, before at() would throw.
    ASSERT_EQ(model.count(key), 1u) << key;
    const std::vector<double>& w = model.at(key);
    EXPECT_NEAR(got[i].r, w[0], 3) << key;
    EXPECT_NEAR(got[i].g, w[1], 3) << key;
    EXPECT_NEAR(got[i].b, w[2], 3) << key;
  }
}

TEST(Hue, CyanHalfTurnIsRedAndGreyOrTransparentStay) {
  Pixel16 cyan = {65535, 0, 65535, 65535};
  pixel16_hue_shift(&cyan, 0x8000, 0, 1);
  EXPECT_TRUE(same(cyan, Pixel16{65535, 65535, 0, 0}));
  // Grey has no hue to turn and a transparent pixel is skipped, so no pairing of shift and limit
  // may change either.
  for (uint32_t a : {0u, 0x1234u, 0xFFFFu})
    for (uint32_t b : {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu}) {
      Pixel16 run[2] = {{65535, 777, 777, 777}, {0, 100, 2000, 30000}};
      pixel16_hue_shift(run, a, b, 2);
      EXPECT_TRUE(same(run[0], Pixel16{65535, 777, 777, 777}));
      EXPECT_TRUE(same(run[1], Pixel16{0, 100, 2000, 30000}));
    }
}

TEST(Hue, LimitHoldsHuesOutsideTheRotatedStretch) {
  // Limit b = 0x8000 puts the limit at hue 0x58000 (between magenta and red); a pixel whose hue
  // lies within 6a steps below it is held on the limit, others rotate.
  Pixel16 near_limit = {65535, 65535, 0, 40000};  // sector 5, hue 0x563BF
  // Blue 40000 in sector 5 gives the fraction 65535 - 40000 = 0x63BF. The held stretch starts 6 x
  // 0x1000 = 0x6000 below the limit, at 0x52000, so this hue is inside it. At 0x58000 blue becomes
  // 65535 - 32768 = 32767.
  pixel16_hue_shift(&near_limit, 0x1000, 0x8000, 1);
  EXPECT_TRUE(same(near_limit, Pixel16{65535, 65535, 0, 32767}));  // rebuilt at hue 0x58000
  // Pure green has hue 0x20000, far below the held stretch, so the limit must make no difference
  // to it.
  Pixel16 green = {65535, 0, 65535, 0};
  Pixel16 rotated = green;
  pixel16_hue_shift(&green, 0x1000, 0x8000, 1);
  pixel16_hue_shift(&rotated, 0x1000, 0, 1);
  EXPECT_TRUE(same(green, rotated));
}

TEST(Saturation, GreyKeepAndPushAway) {
  const Pixel16 colour = {65535, 60000, 20000, 5000};
  // The luma comes from the library's own function, so these checks tie the saturation kernel to
  // it and do not test its weights.
  const int64_t y = pixel16_luma(colour);
  Pixel16 p = colour;
  pixel16_saturation(&p, 0, 1);
  EXPECT_TRUE(same(p, Pixel16{65535, uint16_t(y), uint16_t(y), uint16_t(y)}));
  p = colour;
  // 0x8080 is the neutral setting: each channel's distance from the luma is multiplied by one.
  pixel16_saturation(&p, 0x8080, 1);
  EXPECT_TRUE(same(p, colour));
  p = colour;
  // This nearly doubles the distances (65535 / 32896 is about 1.99), so red and blue pass the ends
  // of the range and are clamped.
  pixel16_saturation(&p, 0xFFFF, 1);
  EXPECT_EQ(p.r, 65535);
  EXPECT_EQ(p.b, 0);
  EXPECT_LT(p.g, colour.g);  // below the luma, moved further down
  p = colour;
  pixel16_saturation(&p, 0x4000, 1);  // about half way to grey
  // 0x4000 / 0x8080 = 16384 / 32896, about 0.498.
  EXPECT_NEAR(p.r, y + (colour.r - y) * 0.498, 2);
  Pixel16 hidden = {0, 1, 2, 3};
  pixel16_saturation(&hidden, 0, 1);
  EXPECT_TRUE(same(hidden, Pixel16{0, 1, 2, 3}));
}

TEST(Channels, GainLiftInvertAndAlpha) {
  Pixel16 p = {65535, 40000, 40000, 40000};
  // A full gain of 65535 keeps 40000 exactly, where a bare product and shift would give 39999. A
  // gain of 65534 does lose a step: 39998.
  pixel16_channel_gain(&p, 65535, 65534, 0, 1);
  EXPECT_TRUE(same(p, Pixel16{65535, 40000, uint16_t(40000ull * 65534 >> 16), 0}));
  p = {65535, 0, 65535, 30000};
  // Lifting moves a word towards white: black rises to 32767, white stays white, and a lift of
  // zero keeps 30000.
  pixel16_channel_lift(&p, 32768, 32768, 0, 1);
  EXPECT_TRUE(same(p, Pixel16{65535, 32767, 65535, 30000}));
  p = {65535, 1, 2, 3};
  // Bit 4 selects red, 2 green and 1 blue, so green is left alone here.
  pixel16_channel_invert(&p, 4 | 1, 1);
  EXPECT_TRUE(same(p, Pixel16{65535, 65534, 2, 65532}));
  p = {0, 1, 2, 3};
  pixel16_channel_invert(&p, 7, 1);
  pixel16_channel_gain(&p, 0, 0, 0, 1);
  EXPECT_TRUE(same(p, Pixel16{0, 1, 2, 3}));

  // Red 32768 halves alpha, blue 65535 keeps it, green 0 clears it; flags multiply.
  p = {65535, 32768, 65535, 65535};
  pixel16_channel_to_alpha(&p, 4 | 1, 1);
  // This comes to 32767, half of full alpha rounded down.
  EXPECT_EQ(p.a, (16384ull * 65535) >> 15);
  p = {65535, 32768, 0, 65535};
  pixel16_channel_to_alpha(&p, 2, 1);
  EXPECT_EQ(p.a, 0);
  p = {50000, 65535, 65535, 65535};
  pixel16_channel_to_alpha(&p, 8, 1);  // white luma 65535 keeps alpha
  EXPECT_EQ(p.a, 50000);
}

}  // namespace
