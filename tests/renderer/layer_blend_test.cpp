// Layer blend modes against ImageMagick's -compose in 16-bit depth on opaque destinations, the
// squared-light forms against a model in doubles, the edge cases of each rule, and the same
// frame for one thread and many.
#include "renderer/layer_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/thread_count.h"

namespace {

// A fixed spread of pixels: colour words over the whole range, source alphas from 1 to opaque.
std::vector<Pixel16> pixels(uint32_t seed, bool opaque, size_t n) {
  // The seed alone fixes the sequence, so a failing pixel can be reproduced. Three words are drawn
  // per pixel whether or not `opaque` is set, so the flag changes only the alphas and a seed keeps
  // its colours.
  std::vector<Pixel16> out(n);
  uint32_t x = seed;
  auto next = [&x] {
    // The state wraps in 32 bits. The upper half is returned because the low bits of a
    // multiply-and-add sequence repeat after short periods.
    x = x * 1664525u + 1013904223u;
    return static_cast<uint16_t>(x >> 16);
  };
  const uint16_t alphas[] = {1, 300, 16384, 32768, 49151, 65000, 65535, 65535};
  for (size_t i = 0; i < n; ++i) {
    out[i] = {opaque ? uint16_t(65535) : alphas[i % 8], next(), next(), next()};
    // Drawn words seldom hit the ends of the range, so 0 and 65535 are planted. The steps 11 and
    // 13 share no factor with the 8 alphas, so in a long enough run the planted words meet each
    // alpha: red 0 falls on pixels 0, 11, 22, with alpha entries 0, 3, 6.
    if (i % 11 == 0) out[i].r = 0;
    if (i % 13 == 0) out[i].g = 65535;
  }
  return out;
}

// Headerless pixels as red, green, blue, alpha, high byte first: 0x1234 becomes the bytes 12 34.
// This has to agree with `rgba:` and `-endian MSB` in the command that imagemagick() builds.
void write_rgba(const std::string& path, const std::vector<Pixel16>& p) {
  std::vector<unsigned char> bytes;
  for (const Pixel16& q : p)
    for (uint16_t w : {q.r, q.g, q.b, q.a}) {
      bytes.push_back(static_cast<unsigned char>(w >> 8));
      bytes.push_back(static_cast<unsigned char>(w));
    }
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the converter opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The buffer starts zeroed: a missing or short file gives zero words here, not an error.
std::vector<Pixel16> read_rgba(const std::string& path, size_t n) {
  std::vector<unsigned char> bytes(n * 8);
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  std::vector<Pixel16> out(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t w[4];
    for (int k = 0; k < 4; ++k) w[k] = static_cast<uint16_t>(bytes[8 * i + 2 * k] << 8 | bytes[8 * i + 2 * k + 1]);
    // Alpha comes last in the file but first in Pixel16.
    out[i] = {w[3], w[0], w[1], w[2]};
  }
  return out;
}

bool imagemagick_available() { return access("/usr/bin/convert", X_OK) == 0; }

// ImageMagick's result of laying source over destination with the operator.
std::vector<Pixel16> imagemagick(const char* op, const std::vector<Pixel16>& d, const std::vector<Pixel16>& s) {
  // The process id keeps test processes that run side by side from overwriting each other's files.
  const std::string base = testing::TempDir() + "blend_" + std::to_string(getpid()) + "_";
  write_rgba(base + "d.raw", d);
  write_rgba(base + "s.raw", s);
  // Raw data carries no dimensions, so the run is declared as a picture one row high, 4000x1 for
  // 4000 pixels. The destination is named first in the command because -composite lays the second
  // picture over the first.
  const std::string size = "-size " + std::to_string(d.size()) + "x1 -depth 16 -endian MSB ";
  const std::string command = "/usr/bin/convert " + size + "rgba:" + base + "d.raw " + size + "rgba:" + base +
                              "s.raw -compose " + op + " -composite -depth 16 -endian MSB rgba:" + base + "o.raw";
  // A non-fatal check, as ASSERT cannot be used in a function that returns a value. It also lets
  // the temporary files be removed after a failed run.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Pixel16> out = read_rgba(base + "o.raw", d.size());
  for (const char* f : {"d.raw", "s.raw", "o.raw"}) std::remove((base + f).c_str());
  return out;
}

TEST(LayerBlend, AgreesWithImageMagickOnOpaqueDestinations) {
  if (!imagemagick_available()) GTEST_SKIP() << "ImageMagick is not installed";
  // The partial-source rules weigh by (a >> 1) / 32768 and divide by 65536 where 65535 would be
  // exact, flooring each time: a result may lie up to 3/65535 below the exact value (4 for
  // "over", whose share also halves the alpha before dividing by the new alpha plus one).
  const struct {
    uint32_t kind;
    const char* op;
    int tolerance;
  } cases[] = {{kBlendAdd, "Plus", 3},          {kBlendSubtract, "LinearBurn", 3}, {kBlendOverlay, "PegtopLight", 3},
               {kBlendMultiply, "Multiply", 3}, {kBlendScreen, "Screen", 3},       {kBlendDifference, "Difference", 3},
               {0, "Over", 4}};
  const size_t n = 4000;
  const std::vector<Pixel16> destination = pixels(7, true, n), source = pixels(99, false, n);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    const std::vector<Pixel16> want = imagemagick(c.op, destination, source);
    std::vector<Pixel16> got = destination;
    layer_blend(got.data(), source.data(), static_cast<int64_t>(n), c.kind);
    int worst = 0;
    for (size_t i = 0; i < n; ++i) {
      // The tolerance covers colour words only; an opaque destination must keep its alpha exactly.
      ASSERT_EQ(got[i].a, 65535);
      for (auto word : {&Pixel16::r, &Pixel16::g, &Pixel16::b}) {
        const int diff = std::abs(int(got[i].*word) - int(want[i].*word));
        if (diff > worst) worst = diff;
        ASSERT_LE(diff, c.tolerance) << "pixel " << i << " source alpha " << source[i].a;
      }
    }
    // Stores the largest difference in the test report, which shows how much of the tolerance a
    // rule uses even when it passes.
    RecordProperty(c.op, worst);
  }
}

// Squared-light forms in doubles: square each word, mix, take the root.
double squared_model(uint32_t kind, double d, double s, double a) {
  // Dividing by 65535 keeps the squares within the 16-bit range, and the root at the end undoes
  // it. Adding an opaque 30000 to 30000 gives 13733 + 13733 = 27466, whose root is about 42426,
  // not 60000. A kind without a case gives 0.
  const double dl = d * d / 65535, sl = s * s / 65535, k = a / 65535;
  double l = 0;
  switch (kind) {
    case kBlendAdd: l = std::min(65535.0, dl + sl * k); break;
    case kBlendSubtract: l = std::max(0.0, dl - (65535 - sl) * k); break;
    case kBlendDifference: l = dl + (std::fabs(dl - sl) - dl) * k; break;
    case kBlendRecolour: l = dl + (sl - dl) * k; break;
  }
  return std::sqrt(l * 65535);
}

TEST(LayerBlend, SquaredLightFormsFollowTheLinearModel) {
  const size_t n = 2000;
  const std::vector<Pixel16> destination = pixels(3, true, n), source = pixels(5, false, n);
  for (uint32_t kind : {kBlendAdd, kBlendSubtract, kBlendDifference, kBlendRecolour}) {
    std::vector<Pixel16> got = destination;
    // The model takes the plain kind; only the blend is given the squared-light bit.
    layer_blend(got.data(), source.data(), static_cast<int64_t>(n), kind | kBlendSquaredLight);
    for (size_t i = 0; i < n; ++i) {
      const Pixel16 &d = destination[i], &s = source[i];
      for (auto word : {&Pixel16::r, &Pixel16::g, &Pixel16::b}) {
        const double want = squared_model(kind, d.*word, s.*word, s.a);
        // The root is steep near black: one step of the squared value there is many stored steps,
        // and the floored square of a word below 256 is 0.
        const double tolerance = 4 + 2 * 65535.0 / (want + 64) + (want < 512 ? 256 : 0);
        // The allowance runs from about 2308 at a wanted value of 0 (4 + 2048 + 256) down to about
        // 6 at 65535.
        ASSERT_NEAR(got[i].*word, want, tolerance) << "kind " << kind << " pixel " << i;
      }
    }
  }
}

// Both pixels are copies, so a caller can reuse its destination for the next case.
Pixel16 blend_one(Pixel16 d, Pixel16 s, uint32_t kind) {
  layer_blend(&d, &s, 1, kind);
  return d;
}

TEST(LayerBlend, EdgeCasesOfEachRule) {
  const Pixel16 d = {65535, 1000, 30000, 65535};
  struct Case {
    uint32_t kind;
    Pixel16 source;
    Pixel16 want;
  };
  // Each row is kind, source, wanted result, with pixels in the order alpha, red, green, blue. The
  // destination has a small, a middle and a full word, so a rule that clamps or clears is seen at
  // both ends.
  const Case cases[] = {
      {kBlendAdd, {65535, 65535, 65535, 65535}, {65535, 65535, 65535, 65535}},
      {kBlendSubtract, {65535, 65535, 65535, 65535}, d},
      {kBlendSubtract, {65535, 0, 0, 0}, {65535, 0, 0, 0}},
      {kBlendMultiply, {65535, 65535, 65535, 65535}, d},
      {kBlendDifference, {65535, 1000, 30000, 65535}, {65535, 0, 0, 0}},
      {kBlendRecolour, {65535, 7, 8, 9}, {65535, 7, 8, 9}},
      {kBlendRecolour | kBlendSquaredLight, {65535, 7, 8, 9}, {65535, 7, 8, 9}},
      // Squared subtract of an opaque source takes away 65535 - q(s): black clears, white takes 1.
      {kBlendSubtract | kBlendSquaredLight, {65535, 0, 0, 0}, {65535, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Pixel16 got = blend_one(d, c.source, c.kind);
    EXPECT_EQ(std::memcmp(&got, &c.want, sizeof got), 0)
        << "kind " << c.kind << " got " << got.a << " " << got.r << " " << got.g << " " << got.b;
  }
  const Pixel16 white_sub = blend_one(d, {65535, 65535, 65535, 65535}, kBlendSubtract | kBlendSquaredLight);
  const uint8_t* t = sqrt_table();
  // q(65535) is 65534 after the shift, so white takes 65535 - 65534 = 1. Green squares to
  // 900000000 >> 16 = 13732, and the stored word must be the root of 13731.
  EXPECT_EQ(white_sub.g, root16(t, (30000ull * 30000 >> 16) - 1));
}

TEST(LayerBlend, TransparentPixelsAndEmptyRunsChangeNothing) {
  const Pixel16 d = {65535, 1000, 30000, 50000};
  const Pixel16 empty = {0, 1000, 30000, 50000};
  // Kind 0, over, is absent because laying a layer over a transparent pixel gives it alpha. The
  // last four are 7, 8, 20 and 24 with 0x80 set.
  for (uint32_t kind : {7u, 8u, 16u, 20u, 21u, 22u, 24u, 0x87u, 0x88u, 0x94u, 0x98u}) {
    const Pixel16 source = {40000, 65535, 0, 12345};
    Pixel16 got = blend_one(d, {0, 65535, 0, 12345}, kind);
    EXPECT_EQ(std::memcmp(&got, &d, sizeof got), 0) << "transparent source, kind " << kind;
    // The colour words hidden under alpha 0 are compared too, so they must survive as well.
    got = blend_one(empty, source, kind);
    EXPECT_EQ(std::memcmp(&got, &empty, sizeof got), 0) << "transparent destination, kind " << kind;
    got = d;
    // The length is signed, so a negative count has to behave like zero and not turn into a huge
    // one.
    layer_blend(&got, &source, 0, kind);
    layer_blend(&got, &source, -5, kind);
    EXPECT_EQ(std::memcmp(&got, &d, sizeof got), 0) << "empty run, kind " << kind;
    got = blend_one({30000, 1000, 30000, 50000}, source, kind);
    EXPECT_EQ(got.a, 30000) << "the destination alpha stays, kind " << kind;
  }
}

TEST(LayerBlend, SquaredLightBitIsIgnoredWhereThereIsNoSquaredForm) {
  const std::vector<Pixel16> destination = pixels(11, true, 500), source = pixels(13, false, 500);
  for (uint32_t kind : {kBlendMultiply, kBlendScreen, kBlendOverlay}) {
    std::vector<Pixel16> plain = destination, squared = destination;
    layer_blend(plain.data(), source.data(), 500, kind);
    // The results must match byte for byte, so the bit may not even change the rounding.
    layer_blend(squared.data(), source.data(), 500, kind | kBlendSquaredLight);
    EXPECT_EQ(std::memcmp(plain.data(), squared.data(), 500 * sizeof(Pixel16)), 0) << kind;
  }
}

TEST(LayerBlend, OneThreadAndManyGiveTheSameFrame) {
  // A quarter of a 1920 x 1080 frame, 518400 pixels.
  const size_t n = 1920 * 1080 / 4;
  const std::vector<Pixel16> destination = pixels(17, true, n), source = pixels(19, false, n);
  for (uint32_t kind : {0u, 0x80u, 7u, 0x87u, 8u, 0x88u, 16u, 20u, 0x94u, 21u, 22u, 24u, 0x98u}) {
    std::vector<Pixel16> one = destination, many = destination;
    {
      // Each run has its own block, so this thread setting is destroyed before the next one is
      // made. The blend works in place, hence a fresh copy of the destination for each run.
      Threads t(1);
      layer_blend(one.data(), source.data(), static_cast<int64_t>(n), kind);
    }
    {
      Threads t(4);
      layer_blend(many.data(), source.data(), static_cast<int64_t>(n), kind);
    }
    EXPECT_EQ(std::memcmp(one.data(), many.data(), n * sizeof(Pixel16)), 0) << "kind " << kind;
  }
}

}  // namespace
