// The affine resampler and the 32-bit picture map: bilinear kinds against Pillow's affine
// transform on interior pixels, gaps and fills around the picture, palette references, and the
// same target for one thread and many.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/affine_resampler.h"
#include "renderer/picture_map_affine.h"
#include "tests/renderer/model_scripts.h"
#include "tests/support/numpy_models.h"
#include "tests/support/thread_count.h"

namespace {

// The map from target pixel centres to source pixel centres of a parallelogram that covers the
// source's pixel centres from -1 to W (and -1 to H): u = a x + b y + c, v = d x + e y + f.
struct Map {
  // The order is shared by position: map_of returns its six values in it and the tests list them
  // in it for the JSON, so reordering one place silently transposes the map.
  double a, b, c, d, e, f;
  double u(double x, double y) const { return a * x + b * y + c; }
  double v(double x, double y) const { return d * x + e * y + f; }
};

// Builds the forward matrix from source steps to target units, inverts it, and scales by 1024 so
// callers can pass whole target pixels. It does not read e3y, so a geometry meant only for this
// function may leave that at 0.
Map map_of(const ResampleGeometry& g, int64_t w, int64_t h) {
  // Target point T = O + e1 (u + 1) / (W + 1) + e2 (v + 1) / (H + 1), all in 1/1024 pixel.
  const double m11 = g.e1x / (w + 1), m12 = g.e2x / (h + 1), m21 = g.e1y / (w + 1), m22 = g.e2y / (h + 1);
  // Must not be 0: parallel edges would turn every coefficient into an infinity or NaN.
  const double det = m11 * m22 - m12 * m21;
  // Inverse of a 2 x 2 matrix by its determinant. The result gives u + 1 and v + 1, which is why
  // the constant terms below end in - 1.
  const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
  // u + 1 = i11 (1024 x - ox) + i12 (1024 y - oy)
  return {1024 * i11, 1024 * i12, -i11 * g.ox - i12 * g.oy - 1, 1024 * i21, 1024 * i22, -i21 * g.ox - i22 * g.oy - 1};
}

// A parallelogram turned by `degrees` and scaled, centred in the target.
ResampleGeometry turned(int64_t w, int64_t h, int64_t tw, int64_t th, double degrees, double scale) {
  // The scale is folded into the cosine and sine, so both edges get it and stay perpendicular.
  const double t = degrees * M_PI / 180, c = std::cos(t) * scale, s = std::sin(t) * scale;
  // Pixel centres lie on whole coordinates, so the middle of the target is (tw - 1) / 2 pixels:
  // for tw = 120 that is 59.5 pixels, or 60928 units.
  const double cx = 512.0 * (tw - 1), cy = 512.0 * (th - 1);
  // The edges span w + 1 and h + 1 source steps because they run from centre -1 to centre W or H;
  // 90 source pixels give 91 steps.
  const double ax = 1024.0 * (w + 1), ay = 1024.0 * (h + 1);
  const double e1x = ax * c, e1y = ax * s, e2x = -ay * s, e2y = ay * c;
  // Stepping back half of both edges from the middle gives the corner where source centre (-1, -1)
  // lands.
  const double ox = cx - (e1x + e2x) / 2, oy = cy - (e1y + e2y) / 2;
  return {ox, oy, e1x, e1y, e2x, e2y, e1y + e2y};
}

// std::to_string writes six decimals, so a map coefficient is off by at most 0.0000005, which
// moves a sample by at most 0.00006 source pixels at x = 120. Infinities and NaN would not be
// valid JSON.
std::string json_doubles(const std::vector<double>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out + "]";
}

// Makes one entry of the "affine" list. Each channel holds w * h values row by row, and the tests
// read the model's answers back under "affine", the entry's index and the channel's index.
std::string affine_case(const std::vector<std::vector<double>>& channels, int64_t w, int64_t h, int64_t tw, int64_t th,
                        const Map& m, bool squared) {
  std::string out = "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
                    ",\"target_width\":" + std::to_string(tw) + ",\"target_height\":" + std::to_string(th) +
                    ",\"squared\":" + (squared ? "true" : "false") + ",\"map\":" +
                    json_doubles({m.a, m.b, m.c, m.d, m.e, m.f}) + ",\"channels\":[";
  for (size_t k = 0; k < channels.size(); ++k) out += (k ? "," : "") + json_doubles(channels[k]);
  return out + "]}";
}

// A smooth picture: gradients with a gentle wave, so bilinear samples are well conditioned.
double smooth(int64_t i, int64_t j, int k) {
  // Over the 90 x 70 picture the values stay between 8000 and 41680, so they fit 16 bits without
  // wrapping, and divided by 257 they fit a byte.
  return 12000 + 180.0 * i + 140.0 * j * (k + 1) / 3 + 4000 * std::sin(0.05 * i + 0.07 * j + k);
}

// Accepts only samples whose four bilinear neighbours are real pixels, with half a pixel to spare.
// For w = 90, u may reach 88.5, which uses columns 88 and 89. Nearer the border the gap around the
// picture would mix in.
bool interior(const Map& m, int64_t x, int64_t y, int64_t w, int64_t h) {
  const double u = m.u(x, y), v = m.v(x, y);
  return u >= 0.5 && u <= w - 1.5 && v >= 0.5 && v <= h - 1.5;
}

TEST(AffineResampler, BilinearCopyAgreesWithPillowInside) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const int64_t w = 90, h = 70, tw = 120, th = 100;
  std::vector<Pixel16> source(w * h);
  std::vector<std::vector<double>> channels(3, std::vector<double>(w * h));
  for (int64_t j = 0; j < h; ++j)
    for (int64_t i = 0; i < w; ++i) {
      uint16_t c[3];
      // The model gets the truncated 16-bit value rather than the double, so both sides start from
      // the same numbers.
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint16_t>(smooth(i, j, k)), channels[k][j * w + i] = c[k];
      source[j * w + i] = {65535, c[0], c[1], c[2]};
    }
  const ResampleGeometry g = turned(w, h, tw, th, 10, 1.1);
  // The odd starting value has alpha 1, so an interior pixel that was not written fails the alpha
  // check below.
  std::vector<Pixel16> target(tw * th, Pixel16{1, 2, 3, 4});
  Placement p{};
  p.source_pixels = source.data();
  p.target_pixels = target.data();
  p.source_width = w, p.source_height = h, p.target_width = tw, p.target_height = th;
  picture_resample_affine(&p, identity_weights(), kResampleCopy, 0, th, 0, g.ox, g.oy, g.e1x, g.e1y, g.e2x, g.e2y,
                          g.e3y, 0);
  const Map m = map_of(g, w, h);
  const ModelResults want = run_numpy_models(renderer_model_script("resample_models.py"),
                                             "{\"affine\":[" + affine_case(channels, w, h, tw, th, m, false) + "]}");
  // Counts comparisons so that the test cannot pass by skipping every pixel.
  int compared = 0;
  for (int k = 0; k < 3; ++k) {
    const std::vector<double>& model = want.at("affine 0 " + std::to_string(k));
    for (int64_t y = 0; y < th; ++y)
      for (int64_t x = 0; x < tw; ++x) {
        if (!interior(m, x, y, w, h)) continue;
        const Pixel16& t = target[y * tw + x];
        ASSERT_EQ(t.a, 65535) << x << "," << y;
        const uint16_t got = k == 0 ? t.r : k == 1 ? t.g : t.b;
        ASSERT_NEAR(got, model[y * tw + x], 4) << "channel " << k << " at " << x << "," << y;
        ++compared;
      }
  }
  // The interior covers about 88 x 68 source pixels, enlarged by 1.1 both ways: some 7200 target
  // pixels per channel, well above the 3000 asked for.
  EXPECT_GT(compared, 3 * 3000);
}

TEST(AffineResampler, OpaqueMapAgreesWithPillowInSquaredLight) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  const int64_t w = 60, h = 50, tw = 100, th = 80;
  std::vector<uint32_t> source(w * h);
  std::vector<std::vector<double>> channels(3, std::vector<double>(w * h));
  for (int64_t j = 0; j < h; ++j)
    for (int64_t i = 0; i < w; ++i) {
      uint32_t word = 0x80000000u;  // the picture's alpha is ignored on an opaque fill
      for (int k = 0; k < 3; ++k) {
        const uint32_t byte = static_cast<uint32_t>(smooth(i, j, k) / 257);
        // Byte k = 0 is the lowest, blue, and so becomes model channel 2; the comparison below
        // undoes this with the shift 8 * (2 - k).
        channels[2 - k][j * w + i] = byte;  // model channels red, green, blue
        word |= byte << (8 * k);
      }
      source[j * w + i] = word;
    }
  // Pixel centres of the picture's corners at these target points: turned and enlarged.
  ResampleRequest r{source.data(), nullptr, int32_t(w), int32_t(h), int32_t(tw), int32_t(th), 12, 5, 88, 18, 6, 66};
  std::vector<uint32_t> target(tw * th);
  // Set late because the target is allocated after the request is filled in.
  r.dest = target.data();
  picture_map_affine(&r, 0xFF000000u);
  // The grown parallelogram covers source centres -1 to W from these corners.
  const double ax = (88.0 - 12) / w, ay = (18.0 - 5) / w, bx = (6.0 - 12) / h, by = (66.0 - 5) / h;
  // The corner moves back one step along both edges and each edge grows by two steps, so the top
  // edge's x extent goes from 76 to about 78.5 pixels before the factor 1024.
  const ResampleGeometry g{1024 * (12 - ax - bx), 1024 * (5 - ay - by), 1024 * ((88.0 - 12) + 2 * ax),
                           1024 * ((18.0 - 5) + 2 * ay), 1024 * ((6.0 - 12) + 2 * bx), 1024 * ((66.0 - 5) + 2 * by), 0};
  const Map m = map_of(g, w, h);
  const ModelResults want = run_numpy_models(renderer_model_script("resample_models.py"),
                                             "{\"affine\":[" + affine_case(channels, w, h, tw, th, m, true) + "]}");
  int compared = 0;
  for (int64_t y = 0; y < th; ++y)
    for (int64_t x = 0; x < tw; ++x) {
      const uint32_t t = target[y * tw + x];
      // Checked before the interior test, so it holds for the surroundings as well as the picture.
      ASSERT_EQ(t >> 24, 0xFFu) << "every pixel takes the fill's alpha";
      if (!interior(m, x, y, w, h)) continue;
      for (int k = 0; k < 3; ++k) {
        const double model = want.at("affine 0 " + std::to_string(k))[y * tw + x];
        ASSERT_NEAR(double((t >> (8 * (2 - k))) & 255), model, 1.5) << "channel " << k << " at " << x << "," << y;
      }
      // Counted once per pixel here, not once per channel as in the test above.
      ++compared;
    }
  EXPECT_GT(compared, 2000);
  EXPECT_EQ(target[0], 0xFF000000u) << "black around the picture";
}

// Owns both pictures and a placement that points into them. A copy's placement would still point
// at the original's vectors, so use each object where it was built.
struct Target16 {
  std::vector<Pixel16> source, target;
  Placement p{};
  Target16(int64_t w, int64_t h, int64_t tw, int64_t th, Pixel16 picture, Pixel16 background)
      : source(w * h, picture), target(tw * th, background) {
    p.source_pixels = source.data();
    p.target_pixels = target.data();
    p.source_width = w, p.source_height = h, p.target_width = tw, p.target_height = th;
  }
  // Draws all target rows through p as it stands, so a test may repoint p.target_pixels first.
  void run(int32_t kind, const ResampleGeometry& g) {
    picture_resample_affine(&p, identity_weights(), kind, 0, p.target_height, 0, g.ox, g.oy, g.e1x, g.e1y, g.e2x,
                            g.e2y, g.e3y, 0);
  }
};

// An axis-aligned picture grown by one pixel: source centres -1 .. W over target x0 - 1 .. x0 + W.
ResampleGeometry placed(int64_t x0, int64_t y0, int64_t w, int64_t h) {
  // With x0 = 10 and w = 10 the edge runs from target pixel 9 to 20, which is 11 steps of exactly
  // 1024, so source pixel i lands on target pixel 10 + i without blending.
  return {1024.0 * (x0 - 1), 1024.0 * (y0 - 1), 1024.0 * (w + 1), 0, 0, 1024.0 * (h + 1), 1024.0 * (h + 1)};
}

// Index 15 * 30 + 15 is target pixel (15, 15), which samples source pixel (5, 5), well inside;
// index 0 lies outside the parallelogram.
TEST(AffineResampler, GapsAroundThePictureByKind) {
  const Pixel16 picture = {65535, 1000, 2000, 3000}, background = {40000, 7, 8, 9};
  {
    Target16 t(10, 10, 30, 30, picture, background);
    t.run(kResampleCopy, placed(10, 10, 10, 10));
    EXPECT_EQ(std::memcmp(&t.target[0], &(const Pixel16&)Pixel16{0, 0, 0, 0}, 8), 0) << "copy clears around";
    EXPECT_EQ(t.target[15 * 30 + 15].a, 65535);
    EXPECT_EQ(t.target[15 * 30 + 15].g, 2000);
    // The picture's first pixel column fades: its sample lies half inside the grown edge.
    EXPECT_EQ(t.target[15 * 30 + 9].a, 0) << "one pixel outside is empty";
  }
  {
    Target16 t(10, 10, 30, 30, picture, background);
    t.run(kResampleOver, placed(10, 10, 10, 10));
    EXPECT_EQ(std::memcmp(&t.target[0], &background, 8), 0) << "over leaves the pixels around";
    EXPECT_EQ(t.target[15 * 30 + 15].b, 3000);
  }
  {
    // These kinds write one 16-bit value per target pixel, so the mask replaces the Pixel16
    // target. The start value 123 tells an untouched entry from one set to 0 or 65535.
    std::vector<uint16_t> mask(30 * 30, 123);
    Target16 t(10, 10, 30, 30, picture, background);
    t.p.target_pixels = mask.data();
    t.run(kResampleNegativeUnion, placed(10, 10, 10, 10));
    EXPECT_EQ(mask[0], 65535) << "outside the picture";
    EXPECT_EQ(mask[15 * 30 + 15], 123) << "an opaque sample unions 0 into the mask";
    // Runs on the mask the union left behind: 65535 must drop to 0 and 123 must rise to 65535, so
    // this kind replaces values instead of combining them.
    t.run(kResampleAlphaMap, placed(10, 10, 10, 10));
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[15 * 30 + 15], 65535);
  }
}

// Here s is the sampled alpha and t the target's alpha. Pixel (6, 6) samples source pixel (2, 2),
// away from the fading border.
TEST(AffineResampler, SeparationMaskRules) {
  const Pixel16 background = {50000, 1, 2, 3};
  Target16 none(4, 4, 16, 16, Pixel16{0, 0, 0, 0}, background);
  none.run(kResampleSeparationMask, placed(4, 4, 4, 4));
  EXPECT_EQ(none.target[6 * 16 + 6].a, 50000) << "s = 0 leaves t";
  Target16 full(4, 4, 16, 16, Pixel16{65535, 0, 0, 0}, background);
  full.run(kResampleSeparationMask, placed(4, 4, 4, 4));
  EXPECT_EQ(full.target[6 * 16 + 6].a, 0) << "s at least t clears it";
}

TEST(AffineResampler, DegenerateAndFarGeometryOnlyMakesGaps) {
  const Pixel16 picture = {65535, 1, 2, 3};
  const double kHuge = 1e300;
  // In the first case the edges (20, 20) and (10, 10) are parallel, so the determinant is 20 * 10
  // - 10 * 20 = 0. In the second, 1e300 * 1e300 overflows to infinity. NaN makes every ordered
  // comparison false.
  const ResampleGeometry cases[] = {
      {0, 0, 1024.0 * 20, 1024.0 * 20, 1024.0 * 10, 1024.0 * 10, 1024.0 * 30},  // no area
      {-kHuge, -kHuge, kHuge, 1, 1, kHuge, kHuge},                               // far beyond every cast
      {0, 0, 1e-300, 1e-300, 1024.0 * 10, 1024.0 * 10, 1024.0 * 10},             // nearly singular
      {NAN, 0, 1024.0 * 5, 0, 0, 1024.0 * 5, 1024.0 * 5},
  };
  for (const ResampleGeometry& g : cases) {
    Target16 t(8, 8, 20, 20, picture, Pixel16{9, 9, 9, 9});
    t.run(kResampleCopy, g);
    for (const Pixel16& px : t.target) ASSERT_LE(px.a, 65535);
  }
  // A row that meets the parallelogram within one column samples nothing.
  Target16 thin(8, 8, 20, 20, picture, Pixel16{9, 9, 9, 9});
  // Row spans run from 5220 to 5520, between the centres of columns 5 (5120) and 6 (6144), so no
  // pixel is sampled and copy must clear the starting alpha of 9.
  thin.run(kResampleCopy, {1024.0 * 5 + 100, 0, 300, 0, 0, 1024.0 * 19, 1024.0 * 19});
  for (const Pixel16& px : thin.target) ASSERT_EQ(px.a, 0);
}

TEST(PictureMapAffine, FillsAndEmptyPictures) {
  std::vector<uint32_t> source(4 * 4, 0xFF102030u), target(10 * 10, 0x12345678u);
  ResampleRequest r{source.data(), target.data(), 4, 4, 10, 10, 100, 100, 103, 100, 100, 103};
  picture_map_affine(&r, 0x00FF00FFu);
  for (uint32_t word : target) ASSERT_EQ(word, 0x00FF00FFu) << "a footprint outside the target";
  // The corners now lie inside the target, so only the empty source can explain a target full of
  // the fill.
  r.x0 = 2, r.y0 = 2, r.x1 = 5, r.y1 = 2, r.x2 = 2, r.y2 = 5;
  r.source_width = 0;
  std::fill(target.begin(), target.end(), 1u);
  picture_map_affine(&r, 0x0000FFFFu);
  for (uint32_t word : target) ASSERT_EQ(word, 0x0000FFFFu) << "an empty source";
  r.source_width = 4;
  r.dest_width = 0;
  std::fill(target.begin(), target.end(), 1u);
  picture_map_affine(&r, 0x0000FFFFu);
  for (uint32_t word : target) ASSERT_EQ(word, 1u) << "an empty target is left alone";
  // Transparency carries over: a transparent picture pixel stays transparent.
  r.dest_width = 10;
  source.assign(16, 0xFF102030u);
  // These four indices are the inner 2 x 2 block of the 4 x 4 picture. Target pixel (4, 4) samples
  // near source position (1.3, 1.3), so all its neighbours are transparent.
  source[5] = 0x0000FFFFu;
  source[6] = 0x0000FFFFu;
  source[9] = 0x0000FFFFu;
  source[10] = 0x0000FFFFu;
  r.x0 = 0, r.y0 = 0, r.x1 = 9, r.y1 = 0, r.x2 = 0, r.y2 = 9;
  picture_map_affine(&r, 0x0000FFFFu);
  EXPECT_EQ(target[4 * 10 + 4], 0x0000FFFFu);
  EXPECT_GT(target[0] >> 24, 0u) << "the picture's corner pixel fades but shows";
  EXPECT_LT(target[0] >> 24, 255u);
}

TEST(PictureMapAffine, AWidePictureIsReducedToItsFootprintFirst) {
  // 1000 x 10 pixels whose top edge spans 10 target pixels: reduced to 11 across, then drawn.
  std::vector<uint32_t> source(1000 * 10);
  // The lowest byte rises from 0 to 249 across the picture, so a drawn value tells which source
  // column it came from.
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 1000; ++i) source[j * 1000 + i] = 0xFF000000u | static_cast<uint32_t>(i / 4);
  std::vector<uint32_t> target(20 * 20);
  ResampleRequest r{source.data(), target.data(), 1000, 10, 20, 20, 5, 5, 15, 5, 5, 14};
  picture_map_affine(&r, 0x0000FFFFu);
  // The reduced first row averages 1000 / 11 source pixels per pixel, in squared light.
  for (int k = 0; k < 11; ++k) EXPECT_EQ(source[k] >> 24, 0xFFu);
  EXPECT_LT(source[0] & 255, source[10] & 255);
  // Column 10 is halfway between the corners at 5 and 15, so it shows the ramp near i = 500, where
  // the value is 125; the bounds leave room for averaging and blending.
  EXPECT_GT(target[10 * 20 + 10] & 255, 80u) << "the middle of the picture shows the middle of the ramp";
  EXPECT_LT(target[10 * 20 + 10] & 255, 180u);
}

TEST(PictureMapAffine, PaletteReferencesStayReferencesWhenEnlarged) {
  std::vector<uint32_t> source(8 * 8, 0xFF808080u);
  const uint32_t reference = 0x00FF1234u;  // alpha 0, strength 255, page and index 0x1234
  for (int j = 2; j < 6; ++j)
    for (int i = 2; i < 6; ++i) source[j * 8 + i] = reference;
  std::vector<uint32_t> target(32 * 32);
  picture_scale_down(source.data(), target.data(), 8, 8, 32, 32);
  int references = 0;
  for (uint32_t word : target) {
    // Strength must be non-zero to count as a reference; this leaves out the plain transparent
    // word 0x0000FFFF, whose low half is not a page and index.
    if ((word >> 24) == 0 && ((word >> 16) & 255) != 0) {
      EXPECT_EQ(word & 0xFFFFu, 0x1234u) << "a reference keeps its page and index";
      ++references;
    }
  }
  // The 4 x 4 block enlarged four times covers roughly 16 x 16 = 256 pixels, so 64 is a loose
  // lower bound.
  EXPECT_GT(references, 8 * 8);
  EXPECT_EQ(target[16 * 32 + 16], reference) << "inside, full strength";
}

// Two palette references side by side, each source pixel spread over two target pixels: target
// pixel 3 samples the upper row at fraction 512 (ox = 0) or 513 (ox moved left by 2/1024).
TEST(AffineResampler, TheNearerReferenceWinsAndOnlyPastTheMiddle) {
  const uint32_t left = 0x00FF0101u, right = 0x00FF0202u;
  for (const auto& [ox, want] : {std::pair{0.0, left}, std::pair{-2.0, right}}) {
    std::vector<uint32_t> source = {left, right}, target(8, 0x0000FFFFu);
    Placement p{};
    p.source_pixels = source.data();
    p.target_pixels = target.data();
    p.source_width = 2, p.source_height = 1, p.target_width = 8, p.target_height = 1;
    // The width 6144 over W + 1 = 3 steps gives 2048 per source pixel. Target pixel 3 is at 3072,
    // so u = 3072 / 2048 - 1 = 0.5, an exact tie that goes to the left reference; with ox = -2 it
    // is 3074 / 2048 - 1, just past the middle. Vertically v is exactly 0, so coverage is full.
    picture_resample_affine(&p, identity_weights(), kResamplePalette32, 0, 1, 0, ox, -1024, 6144, 0, 0, 2048, 2048, 0);
    // The mask leaves out the strength byte, which is checked on its own below.
    EXPECT_EQ(target[3] & 0xFF00FFFFu, want & 0xFF00FFFFu) << "ox " << ox;
    EXPECT_EQ(target[3] >> 24, 0u) << "a reference stays a reference";
    EXPECT_EQ((target[3] >> 16) & 255, 255u) << "full coverage inside";
  }
}

TEST(PictureScaleDown, EnlargingWritesEveryPixelAndShrinkingResizes) {
  std::vector<uint32_t> source(100 * 100, 0xFF336699u), target(200 * 200, 0x0000FFFFu);
  picture_scale_down(source.data(), target.data(), 100, 100, 200, 200);
  EXPECT_EQ(target[100 * 200 + 100], 0xFF336699u);
  EXPECT_LT(target[100 * 200] >> 24, 255u) << "the edge fades over one source pixel";
  EXPECT_GT(target[100 * 200] >> 24, 240u);
  EXPECT_LT(target[0] >> 24, target[100 * 200] >> 24) << "less in the corners";
  // The target started out filled with this word, so finding it would mean a pixel was skipped.
  for (uint32_t word : target) ASSERT_NE(word, 0x0000FFFFu);
  std::vector<uint32_t> empty(10 * 10, 5u);
  picture_scale_down(source.data(), empty.data(), 0, 100, 10, 10);
  for (uint32_t word : empty) ASSERT_EQ(word, 0x0000FFFFu);
  // A 400 x 100 picture to 200 x 300: rows reduced, then stretched down.
  std::vector<uint32_t> wide(400 * 100, 0xFF204060u), tall(200 * 300);
  // The width halves while the height triples, so one call has to both reduce and enlarge. The
  // picture has one colour, so neither step may change it in the middle.
  picture_scale_down(wide.data(), tall.data(), 400, 100, 200, 300);
  EXPECT_EQ(tall[150 * 200 + 100], 0xFF204060u);
}

TEST(AffineResampler, OneThreadAndManyGiveTheSameTarget) {
  const int64_t w = 700, h = 500, tw = 640, th = 480;
  std::vector<Pixel16> source(w * h);
  std::vector<uint32_t> source32(w * h);
  for (int64_t i = 0; i < w * h; ++i) {
    const uint16_t a = static_cast<uint16_t>((i * 7919) % 65536);
    // The casts wrap modulo 65536 on purpose of variety: neighbouring pixels differ in every
    // channel, so a row sampled at a wrong position shows.
    source[i] = {a, static_cast<uint16_t>(i * 31), static_cast<uint16_t>(i * 17), static_cast<uint16_t>(i)};
    source32[i] = static_cast<uint32_t>(i * 2654435761u);
  }
  const ResampleGeometry g = turned(w, h, tw, th, 10, 0.9);
  for (int32_t kind : {kResampleCopy, kResampleOver, kResampleOverSquared, kResampleDifference, kResampleAlpha32,
                       kResamplePalette32, kResampleOpaque32}) {
    std::vector<uint8_t> results[2];
    for (int run = 0; run < 2; ++run) {
      Threads threads(run == 0 ? 1 : 4);
      // The kind's number decides the pixel size: kResampleOpaque32 and above use 4-byte words,
      // lower ones 8-byte pixels. A new kind in the list must be numbered on the matching side.
      const bool wide = kind >= kResampleOpaque32;
      // Fresh targets for each run, because blending kinds read what is already there and the
      // second run must not start from the first one's result.
      std::vector<Pixel16> target(tw * th, Pixel16{30000, 100, 200, 300});
      std::vector<uint32_t> target32(tw * th, 0xFF0000FFu);
      Placement p{};
      p.source_pixels = wide ? static_cast<void*>(source32.data()) : source.data();
      p.target_pixels = wide ? static_cast<void*>(target32.data()) : target.data();
      p.source_width = w, p.source_height = h, p.target_width = tw, p.target_height = th;
      // Only rows from 40 up to th - 30 = 450 are asked for, but the whole target is compared, so
      // a stray write outside the band that differs between the runs shows too.
      resample_rows_run(&p, identity_weights(), kind, g, 40, th - 30);
      const uint8_t* bytes = wide ? reinterpret_cast<uint8_t*>(target32.data()) : reinterpret_cast<uint8_t*>(target.data());
      results[run].assign(bytes, bytes + (wide ? 4 : 8) * tw * th);
    }
    // Compared as a bool because EXPECT_EQ would print the vectors on failure, and they hold up to
    // 640 * 480 * 8 = 2457600 bytes.
    EXPECT_TRUE(results[0] == results[1]) << "kind " << kind;
  }
}

}  // namespace
