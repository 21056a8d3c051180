// Whole-picture transforms of raw pictures: turns and flips bit-exact against numpy, resizes and
// premultiplying against Pillow, with one thread and with several; the window of an old picture
// in a new size, the turned field shape and pegbar line, and the batch name step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "capture/whole_picture_transforms.h"
#include "foundation/loop_threads.h"
#include "raster/turns_mirrors.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

std::vector<uint32_t> transform_picture(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint32_t> p(size_t(w) * h);
  uint32_t s = seed;
  for (auto& word : p) {
    s = s * 1664525u + 1013904223u;
    word = s;
  }
  return p;
}

// A smooth opaque picture (resampling compares within a tolerance only where the source is smooth).
std::vector<uint32_t> smooth_picture(int32_t w, int32_t h) {
  std::vector<uint32_t> p(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t r = uint32_t(x * 255 / std::max(w - 1, 1)), g = uint32_t(y * 255 / std::max(h - 1, 1));
      const uint32_t b = uint32_t(128 + 100 * std::sin(x * 0.2) * std::cos(y * 0.15));
      p[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return p;
}

struct TransformCase {
  std::string kind;
  int32_t w, h, tw, th;
  std::vector<uint32_t> pixels;
};

std::string cases_json(const std::vector<TransformCase>& cases) {
  std::string json = "{\"cases\":[";
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    json += (i ? "," : "") + std::string("{\"kind\":\"") + c.kind + "\",\"number\":" + std::to_string(i) +
            ",\"w\":" + std::to_string(c.w) + ",\"h\":" + std::to_string(c.h) + ",\"tw\":" + std::to_string(c.tw) +
            ",\"th\":" + std::to_string(c.th) + ",\"pixels\":" + json_list(c.pixels) + "}";
  }
  return json + "]}";
}

std::vector<uint32_t> run_transform(const TransformCase& c) {
  std::vector<uint32_t> source = c.pixels;
  if (c.kind == "turn_right" || c.kind == "turn_left") {
    std::vector<uint32_t> out(source.size());
    rotate_quarter(source.data(), out.data(), c.w, c.h, c.kind == "turn_right");
    return out;
  }
  if (c.kind == "resize") {
    std::vector<uint32_t> out(size_t(c.tw) * c.th);
    picture_resize(source.data(), c.w, c.h, out.data(), c.tw, c.th);
    return out;
  }
  const int32_t value = c.kind == "turn_half" ? kTurnHalf
                        : c.kind == "flip_across" ? kFlipAcross
                        : c.kind == "flip_updown" ? kFlipUpDown
                                                  : kPremultiply;
  picture_transform_in_place(source.data(), c.w, c.h, value);
  return source;
}

int channel_distance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
  return most;
}

TEST(WholePictureTransforms, AgreeWithNumpyAndPillow) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  std::vector<TransformCase> cases;
  // Shapes: odd, one row, one column (a flip of a one-pixel-wide picture must still reverse it),
  // and one large enough for several bands.
  const std::pair<int32_t, int32_t> shapes[] = {{5, 3}, {7, 1}, {1, 6}, {300, 97}};
  uint32_t seed = 1;
  for (const char* kind : {"turn_right", "turn_left", "turn_half", "flip_across", "flip_updown"})
    for (auto [w, h] : shapes) cases.push_back({kind, w, h, 0, 0, transform_picture(w, h, seed++)});
  // Premultiplying: every alpha with a spread of colours.
  std::vector<uint32_t> alphas;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c : {0u, 1u, 77u, 128u, 254u, 255u}) alphas.push_back(a << 24 | c << 16 | (255 - c) << 8 | (c ^ 0x5A));
  cases.push_back({"premultiply", 6, 256, 0, 0, alphas});
  // Resizes: shrinking by a whole and by an odd factor, growing.
  cases.push_back({"resize", 64, 48, 32, 24, smooth_picture(64, 48)});
  cases.push_back({"resize", 90, 70, 37, 29, smooth_picture(90, 70)});
  cases.push_back({"resize", 40, 30, 100, 75, smooth_picture(40, 30)});
  const ModelResults want = run_numpy_models(source_path("tests/capture/whole_picture_models.py"), cases_json(cases));
  for (int32_t threads : {1, 4}) {
    openmp_cores_log(threads == 1 ? 0 : 3);
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& c = cases[i];
      const auto it = want.find(c.kind + " " + std::to_string(i) + " result");
      ASSERT_NE(it, want.end()) << c.kind << " " << i;
      const std::vector<uint32_t> got = run_transform(c);
      ASSERT_EQ(got.size(), it->second.size()) << c.kind << " " << i;
      // Exact for turns and flips; premultiplying within 1 of Pillow's rounding. Resizes
      // against Pillow's corner-aligned bilinear map: growing within 16 in a channel (the edge
      // pixels blend with the transparent surround) and 1.5 on average; shrinking averages
      // areas where Pillow samples, so within 40 and 10 on average on this smooth picture.
      const bool growing = c.kind == "resize" && c.tw > c.w;
      const int tolerance = c.kind == "resize" ? (growing ? 16 : 40) : c.kind == "premultiply" ? 1 : 0;
      const double mean_tolerance = c.kind == "resize" ? (growing ? 1.5 : 10.0) : 0.5;
      int worst = 0;
      double total = 0;
      for (size_t k = 0; k < got.size(); ++k) {
        uint32_t expected = uint32_t(it->second[k]);
        // Pixels of alpha 0 and 255 keep their colour (Pillow clears it under alpha 0).
        if (c.kind == "premultiply" && ((c.pixels[k] >> 24) == 0 || (c.pixels[k] >> 24) == 255)) expected = c.pixels[k];
        const int d = channel_distance(got[k], expected);
        worst = std::max(worst, d);
        total += d;
      }
      EXPECT_LE(worst, tolerance) << c.kind << " " << c.w << "x" << c.h << " threads " << threads;
      EXPECT_LE(total / double(got.size()), mean_tolerance) << c.kind << " " << c.w << "x" << c.h;
    }
  }
  openmp_cores_log(3);
}

TEST(WholePictureTransforms, ResolutionSizes) {
  struct Case { int32_t side, percent, expected; };
  for (Case c : {Case{3, 20, 1}, Case{1, 20, 1}, Case{640, 150, 960}, Case{5, 50, 3}, Case{101, 80, 81}}) {
    EXPECT_EQ(resolution_side(c.side, c.percent), c.expected) << c.side << " " << c.percent;
  }
}

TEST(WholePictureTransforms, WindowOfOldPictureInNewSize) {
  // A 4 x 3 picture numbered 1..12, windows inside, across each edge and wholly outside.
  std::vector<uint32_t> source(12);
  for (uint32_t k = 0; k < 12; ++k) source[k] = k + 1;
  const uint32_t T = 0x0000FFFF;
  struct Case { int32_t tw, th, x0, y0; std::vector<uint32_t> expected; };
  const Case cases[] = {
      {2, 2, 1, 1, {6, 7, 10, 11}},
      {3, 2, -1, -1, {T, T, T, T, 1, 2}},
      {2, 2, 3, 2, {12, T, T, T}},
      {2, 1, 9, 0, {T, T}},
      {6, 1, -1, 1, {T, 5, 6, 7, 8, T}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> out(size_t(c.tw) * c.th, 0xDEADBEEF);
    picture_window_copy(source.data(), 4, 3, out.data(), c.tw, c.th, c.x0, c.y0);
    EXPECT_EQ(out, c.expected) << c.x0 << "," << c.y0;
  }
}

TEST(WholePictureTransforms, TurnedShapeAndPegbarLine) {
  EXPECT_EQ(turned_shape_fraction(37449), 65536u - 37449u);
  EXPECT_EQ(turned_shape_fraction(0), 0xFFFFu);
  // A 4:3 picture turned right: the new aspect is 3:4, the bottom pegs go to the left side,
  // scaled by 3/4.
  const uint32_t f = turned_shape_fraction(37449);
  const double a = double(f) / (65536 - f);
  struct Case { int32_t value; double expected[4]; };
  const double x1 = -0.75, y1 = -1.3125, x2 = 0.75, y2 = -1.3125;
  const Case cases[] = {
      {kTurnRight, {y1 * a, -x1 * a, y2 * a, -x2 * a}},
      {kTurnLeft, {-y1 * a, x1 * a, -y2 * a, x2 * a}},
      {kTurnHalf, {-x1, -y1, -x2, -y2}},
      {kFlipAcross, {-x2, y2, -x1, y1}},
      {kFlipUpDown, {x2, -y2, x1, -y1}},
      {kPremultiply, {x1, y1, x2, y2}},
  };
  for (const Case& c : cases) {
    double line[4] = {x1, y1, x2, y2};
    pegbar_line_transform(line, c.value, f);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(line[k], c.expected[k], 1.0 / 131072) << c.value << " " << k;
      EXPECT_EQ(line[k] * 131072, std::floor(line[k] * 131072)) << "rounded to 1/131072";
    }
  }
  EXPECT_NEAR(a, 0.75, 1e-4);
}

TEST(WholePictureTransforms, PegbarLineOfACrop) {
  // The crop's placement maps (x, y) to o + (s x + r y, s y - r x); taking the line back through it
  // must give the line that the placement maps onto the original.
  struct Case { double ox, oy, r, s; };
  for (Case c : {Case{0, 0, 0, 1}, Case{0.5, -0.25, 0, 2}, Case{0.1, 0.2, 0.6, 0.8}, Case{-1, 1, -1, 0.5}}) {
    const double original[4] = {-0.75, -1.3125, 0.75, -1.3125};
    double line[4] = {original[0], original[1], original[2], original[3]};
    pegbar_line_uncrop(line, c.ox, c.oy, c.r, c.s);
    for (int k = 0; k < 4; k += 2) {
      const double x = c.ox + c.s * line[k] + c.r * line[k + 1];
      const double y = c.oy - c.r * line[k] + c.s * line[k + 1];
      EXPECT_NEAR(x, original[k], 1e-12) << c.r << " " << c.s;
      EXPECT_NEAR(y, original[k + 1], 1e-12) << c.r << " " << c.s;
    }
  }
  // No inverse, or a line of one point: the bottom pegs.
  double degenerate[4] = {0.3, 0.3, 0.3, 0.3};
  pegbar_line_uncrop(degenerate, 0, 0, 0, 1);
  EXPECT_EQ(degenerate[0], -0.75);
  EXPECT_EQ(degenerate[3], -1.3125);
  double flat[4] = {1, 2, 3, 4};
  pegbar_line_uncrop(flat, 0, 0, 0, 0);
  EXPECT_EQ(flat[2], 0.75);
}

TEST(WholePictureTransforms, ReferencePixelMerge) {
  struct Case { uint32_t d, s; bool over; uint32_t expected; };
  const Case cases[] = {
      {0x80102030, 0x40F0E0D0, true, 0xA06A6D70},   // general over: alpha 160, k 103
      {0x80102030, 0x40F0E0D0, false, 0xA03D4750},  // general behind: alpha 160, k 205
      {0x80AABBCC, 0x40AABBCC, true, 0xA0AABBCC},   // equal colours: only the alpha
      {0x0000FFFF, 0x80112233, true, 0x80112233},   // transparent work pixel
      {0x0000FFFF, 0x80112233, false, 0x80112233},
      {0x00400007, 0x80112233, true, 0xA0112233},   // palette reference of strength 64
      {0x00400007, 0x80112233, false, 0xA0112233},
      {0x80102030, 0x00F0E0D0, true, 0x80102030},   // alpha 0 leaves the pixel
      {0x80102030, 0xFFF0E0D0, true, 0xFFF0E0D0},   // opaque over replaces
      {0xFF102030, 0x40F0E0D0, false, 0xFF102030},  // opaque work pixel hides what is behind
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reference_pixel_merge(c.d, c.s, c.over), c.expected)
        << std::hex << c.d << " " << c.s << " over " << c.over;
  }
  struct Limit { uint32_t alpha, mask; bool over; uint32_t expected; };
  for (Limit l : {Limit{200, 255, true, 200}, Limit{200, 0, false, 0}, Limit{200, 128, true, 100},
                  Limit{200, 128, false, 100}, Limit{255, 1, true, 1}, Limit{254, 1, true, 0}, Limit{255, 1, false, 1}}) {
    EXPECT_EQ(selection_limited_alpha(l.alpha, l.mask, l.over), l.expected) << l.alpha << " " << l.mask;
  }
}

TEST(WholePictureTransforms, BatchNameSteps) {
  struct Case {
    const char *name, *source, *next, *saved, *expected;
    BatchNameClass kind;
  };
  const Case cases[] = {
      // Another prefix with the same number follows the next cell's number.
      {"b10", "a10", "a11", "b10", "b11", kBatchNameSameNumber},
      // The same name takes the next item's name.
      {"a10", "a10", "a12", "a10", "a12", kBatchNameEqual},
      {"shots/a10", "a10", "a12", "shots/a10", "shots/a12", kBatchNameEqual},
      // Other numbers step by the gap to the next item's number.
      {"out5", "a10", "a13", "out5", "out8", kBatchNameOtherNumber},
      // A next item of another prefix steps by one.
      {"out5", "a10", "z13", "out5", "out6", kBatchNameOtherNumber},
      {"b10", "a10", "c11", "b10", "b11", kBatchNameSameNumber},
      {"out009", "a10", "", "out009", "out010", kBatchNameOtherNumber},
      // An absolute path stays as it is.
      {"//x/a1", "a10", "a11", "//x/a1", "//x/a1", kBatchNameAbsolute},
  };
  for (const Case& c : cases) {
    int64_t n = -1;
    const BatchNameClass kind = batch_name_classify(c.name, c.source, &n);
    EXPECT_EQ(kind, c.kind) << c.name;
    char saved[500];
    std::snprintf(saved, sizeof saved, "%s", c.saved);
    batch_name_step(saved, int32_t(sizeof saved), kind, c.source, n, c.next);
    EXPECT_STREQ(saved, c.expected) << c.name << " next " << c.next;
  }
}

}  // namespace
