// Area reductions against a numpy box filter (colour weighted by alpha; squared values for the
// 32-bit form), the share of a cut pixel, and the column forms and their thread split.
#include "renderer/area_reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/renderer/model_scripts.h"
#include "tests/support/numpy_models.h"
#include "tests/support/thread_count.h"

namespace {

// Shrinks rows and columns of pixels by area and checks the result against a box filter in Python,
// against shares worked by hand, and between the row and column forms. For the model tests,
// random_row makes separate channel lists, which are packed for the reducer and also passed
// through box_case as JSON. The model answers under keys "box c k", where k is 0 for alpha and 1
// to 3 for the colours. The reducers work in place: the first m entries of a row, or the first m
// rows of a picture, are the output, and what lies behind them is not compared.
std::string box_case(int n, int m, const std::vector<int>& alpha, const std::vector<std::vector<int>>& channels,
                     bool squared, double alpha_scale) {
  std::string out = "{\"n\":" + std::to_string(n) + ",\"m\":" + std::to_string(m) + ",\"squared\":" +
                    (squared ? "true" : "false") + ",\"alpha_scale\":" + std::to_string(alpha_scale) +
                    ",\"alpha\":" + json_list(alpha) + ",\"channels\":[";
  for (size_t k = 0; k < channels.size(); ++k) out += (k ? "," : "") + json_list(channels[k]);
  return out + "]}";
}

// One list per channel, n entries each; the colour lists are in the order red, green, blue, as the
// tests pack them.
struct Row {
  std::vector<int> alpha;
  std::vector<std::vector<int>> channels;
};

// A congruential generator, so a seed gives the same row on each run. The value is taken from bit
// 8 upwards and the choices from bits 27 to 31, so for both tops in use the choice and the value
// come from different bits.
Row random_row(int n, uint32_t seed, int top, bool with_transparent) {
  Row row{std::vector<int>(n), std::vector<std::vector<int>>(3, std::vector<int>(n))};
  uint32_t x = seed;
  for (int i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    row.alpha[i] = with_transparent && (x >> 28) < 4 ? 0 : static_cast<int>((x >> 8) % (top + 1));
    // This runs after the transparent choice and overrides it. About half the pixels end up at
    // full alpha, about one in eight at 0 (a quarter, halved here), and the rest in between.
    if ((x >> 27) & 1) row.alpha[i] = top;
    for (int k = 0; k < 3; ++k) {
      x = x * 1664525u + 1013904223u;
      row.channels[k][i] = static_cast<int>((x >> 8) % (top + 1));
    }
  }
  return row;
}

// Source and target lengths. Most do not divide evenly, so outputs share cut pixels: 64 to 63
// covers barely more than one pixel per output, while 1000 to 7 sums long stretches.
const struct {
  int n, m;
} kSizes[] = {{10, 4}, {37, 5}, {200, 3}, {64, 63}, {5, 2}, {1000, 7}};

TEST(AreaReduce, Rows32AgreeWithABoxFilterInSquaredLight) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  std::string json = "{\"box\":[";
  std::vector<std::vector<uint32_t>> outputs;
  for (size_t c = 0; c < std::size(kSizes); ++c) {
    const Row row = random_row(kSizes[c].n, 11 + c, 255, true);
    std::vector<uint32_t> pixels(kSizes[c].n);
    for (int i = 0; i < kSizes[c].n; ++i)
      pixels[i] = uint32_t(row.alpha[i]) << 24 | uint32_t(row.channels[0][i]) << 16 |
                  uint32_t(row.channels[1][i]) << 8 | uint32_t(row.channels[2][i]);
    // A picture of one row, n wide, reduced to m pixels at the front of the same buffer.
    area_reduce_rows32(pixels.data(), kSizes[c].n, 1, kSizes[c].m);
    outputs.push_back(pixels);
    json += (c ? "," : "") + box_case(kSizes[c].n, kSizes[c].m, row.alpha, row.channels, true, 1);
  }
  const ModelResults want = run_numpy_models(renderer_model_script("resample_models.py"), json + "]}");
  for (size_t c = 0; c < std::size(kSizes); ++c) {
    const std::string key = "box " + std::to_string(c) + " ";
    for (int k = 0; k < kSizes[c].m; ++k) {
      const uint32_t p = outputs[c][k];
      SCOPED_TRACE("size " + std::to_string(kSizes[c].n) + " to " + std::to_string(kSizes[c].m) + " pixel " + std::to_string(k));
      const double alpha = want.at(key + "0")[k];
      // With no alpha there is no weight to divide the colour by, so the 32-bit form writes a
      // fixed word: alpha and red 0, green and blue 255. The colour comparison would mean nothing
      // here.
      if (alpha == 0) {
        EXPECT_EQ(p, 0x0000FFFFu);
        continue;
      }
      // A cut pixel's share is counted in 1/256 pixel.
      EXPECT_NEAR(double(p >> 24), alpha, 2.0);
      // Channel 0 sits at bit 16, 1 at bit 8 and 2 at bit 0, while the model's colour keys start
      // at 1.
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(double((p >> (8 * (2 - ch))) & 255), want.at(key + std::to_string(ch + 1))[k], 2.0);
    }
  }
}

TEST(AreaReduce, Rows16AgreeWithABoxFilterOnStoredValues) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  std::string json = "{\"box\":[";
  std::vector<std::vector<Pixel16>> outputs;
  for (size_t c = 0; c < std::size(kSizes); ++c) {
    const Row row = random_row(kSizes[c].n, 21 + c, 65535, true);
    std::vector<Pixel16> pixels(kSizes[c].n);
    for (int i = 0; i < kSizes[c].n; ++i)
      pixels[i] = {uint16_t(row.alpha[i]), uint16_t(row.channels[0][i]), uint16_t(row.channels[1][i]),
                   uint16_t(row.channels[2][i])};
    area_reduce_rows16(pixels.data(), kSizes[c].n, 1, kSizes[c].m);
    outputs.push_back(pixels);
    json += (c ? "," : "") + box_case(kSizes[c].n, kSizes[c].m, row.alpha, row.channels, false, 1);
  }
  const ModelResults want = run_numpy_models(renderer_model_script("resample_models.py"), json + "]}");
  for (size_t c = 0; c < std::size(kSizes); ++c) {
    const std::string key = "box " + std::to_string(c) + " ";
    for (int k = 0; k < kSizes[c].m; ++k) {
      const Pixel16& p = outputs[c][k];
      SCOPED_TRACE("size " + std::to_string(kSizes[c].n) + " to " + std::to_string(kSizes[c].m) + " pixel " + std::to_string(k));
      const double alpha = want.at(key + "0")[k];
      // Sums are cut to 1/32 (and further for long stretches) before dividing: the colour keeps
      // about alpha / 32 steps of precision.
      EXPECT_NEAR(p.a, alpha, 48);
      // The colour tolerance grows as alpha falls: 60 at alpha 65535, but about 49163 at alpha 64.
      // Below that it soon exceeds the whole 16-bit range and the check would say nothing.
      if (alpha < 64) continue;
      const uint16_t words[3] = {p.r, p.g, p.b};
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(words[ch], want.at(key + std::to_string(ch + 1))[k], 12 + 65535.0 * 48 / alpha);
    }
  }
}

TEST(AreaReduce, EdgeCasesOfThe16BitForm) {
  // Four pixels to two, so each output covers exactly two pixels and no pixel is cut; what is left
  // to see is the rounding of the sums.
  std::vector<Pixel16> opaque(4, Pixel16{65535, 65535, 40000, 0});
  area_reduce_rows16(opaque.data(), 4, 1, 2);
  EXPECT_LT(opaque[0].a, 65535) << "sums cut to 1/32 keep every quotient below 65536";
  EXPECT_GT(opaque[0].a, 65500);
  EXPECT_EQ(opaque[0].r, 65535) << "65535 stays 65535";
  EXPECT_LE(opaque[0].g, 40000);
  EXPECT_EQ(opaque[0].b, 0);
  std::vector<Pixel16> alternate = {{65535, 50000, 50000, 50000}, {0, 0, 0, 0}, {65535, 50000, 50000, 50000}, {0, 0, 0, 0}};
  area_reduce_rows16(alternate.data(), 4, 1, 2);
  // Each output covers one opaque and one clear pixel: alpha is 65535 / 2. The clear pixel has
  // weight 0 in the colour, so 50000 is not pulled down to 25000.
  EXPECT_NEAR(alternate[0].a, 32768, 64) << "transparent pixels lower alpha";
  EXPECT_NEAR(alternate[0].r, 50000, 8) << "but not the colour";
  std::vector<Pixel16> empty = {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 1, 1, 1}};
  area_reduce_rows16(empty.data(), 4, 1, 2);
  EXPECT_EQ(empty[0].a, 0);
  // The 1 is the red word that pixel 0 held before the call. Unlike the 32-bit form, which writes
  // a fixed word, this form sets no colour when the alpha sum is 0.
  EXPECT_EQ(empty[0].r, 1) << "colour words of an empty output are left";
}

TEST(AreaReduce, TenToFourSharesTheCutPixelsInHalves) {
  // Pixel i has grey level i x 20: output 1 covers half of pixel 2, pixels 3 and 4.
  std::vector<uint32_t> row(10);
  for (int i = 0; i < 10; ++i) row[i] = 0xFF000000u | uint32_t(i * 20) * 0x010101u;
  area_reduce_rows32(row.data(), 10, 1, 4);
  // Each output spans 10 / 4 = 2.5 pixels. Output 0 takes levels 0, 20 and half of 40: (0 + 400 +
  // 800) / 2.5 = 480, whose root is about 21.9. A mean of the plain levels would give 16, so the
  // tolerance of 1 tells the two apart.
  const double expected[4] = {std::sqrt((0.0 + 400 + 0.5 * 1600) / 2.5), std::sqrt((0.5 * 1600 + 3600 + 6400) / 2.5),
                              std::sqrt((10000 + 14400 + 0.5 * 19600) / 2.5), std::sqrt((0.5 * 19600 + 25600 + 32400) / 2.5)};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(double(row[k] & 255), expected[k], 1.0) << k;
}

TEST(AreaReduce, ColumnsMatchRowsAndTheThreadSplit) {
  // 257 rows to 40 is 6.425 source rows per output, so rows are cut between neighbouring outputs
  // in the column form too.
  const int w = 300, n = 257, m = 40;
  std::vector<Pixel16> picture(w * n);
  std::vector<uint32_t> picture32(w * n);
  for (int i = 0; i < w * n; ++i) {
    // The casts keep the low 16 bits, so the products wrap round and give varied words; the
    // largest product, 77099 x 7919, still fits an int.
    picture[i] = {uint16_t(i * 7919), uint16_t(i * 31), uint16_t(i * 17), uint16_t(i)};
    picture32[i] = uint32_t(i) * 2654435761u;
  }
  // Column x reduced equals the transposed row reduced.
  std::vector<Pixel16> column(n);
  // Column 5 is gathered into a row of its own, giving the row form the same samples that the
  // column form reads with a stride of w.
  for (int j = 0; j < n; ++j) column[j] = picture[j * w + 5];
  area_reduce_rows16(column.data(), n, 1, m);
  std::vector<Pixel16> one = picture, many = picture;
  std::vector<uint32_t> one32 = picture32, many32 = picture32;
  {
    // The thread setting lives as long as its block, so the one-thread run is over before the
    // four-thread run starts.
    Threads t(1);
    area_reduce_height16(one.data(), w, n, m);
    area_reduce_height32(one32.data(), w, n, m);
  }
  {
    Threads t(4);
    area_reduce_height16(many.data(), w, n, m);
    area_reduce_height32(many32.data(), w, n, m);
  }
  for (int k = 0; k < m; ++k) {
    EXPECT_EQ(one[k * w + 5].a, column[k].a) << k;
    // The colour words of an output with alpha 0 are leftovers of the buffer, not a result, so
    // they are compared only where there is alpha.
    if (column[k].a) EXPECT_EQ(one[k * w + 5].r, column[k].r) << k;
  }
  // Byte equality over the first m rows: the split between threads may not change even the
  // rounding.
  EXPECT_EQ(std::memcmp(one.data(), many.data(), sizeof(Pixel16) * w * m), 0);
  EXPECT_EQ(std::memcmp(one32.data(), many32.data(), 4 * w * m), 0);
}

}  // namespace
