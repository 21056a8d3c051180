// The morph warp: maps coded by the camera's morph coder and taken back through the full-weight
// bodies, every kernel against an independent numpy model of the chain and the weight rule,
// targets outside the grid, the row restart, the band preparation against one band, the morph
// step (weights, layouts, the code map's alpha chain) and thread-count independence.
#include "renderer/morph_warp.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "image/run_coded_image.h"
#include "renderer/morph_render.h"
#include "scene/morph_map.h"
#include "tests/renderer/model_scripts.h"
#include "tests/renderer/test_pictures.h"
#include "tests/support/numpy_models.h"

namespace {

// Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform. The state
// moves on through the reference: a result depends on the start value and on how many draws came
// before it, and one extra draw shifts all that follow.
uint32_t next_random(uint32_t& x) { return x = x * 1664525u + 1013904223u; }

// A plain map of the given kind: about one pixel in five without an entry, the others naming
// random pixels of the grid.
std::vector<uint32_t> plain_map(int64_t w, int64_t h, int kind, uint32_t seed) {
  std::vector<uint32_t> map(size_t(w * h));
  for (uint32_t& e : map) {
    // Two draws are made for each entry, present or not, so an absent entry does not shift the
    // random pixels of the others. Kind 1 has 24 bits for the index below its top byte, so w * h
    // must stay within 2^24.
    const uint32_t index = next_random(seed) % uint32_t(w * h);
    const bool present = next_random(seed) % 5 != 0;
    e = kind == 2 ? (present ? kMorphPresent2 | index : kMorphAbsent2)
                  : (present ? 0xFF000000u | index : kMorphAbsent1);
  }
  return map;
}

// Runs one of the band-wise warp bodies over the whole picture and returns its target. The records
// are prepared first; then every thread of the team calls the body with the same job, and the body
// itself finds the bands to work on. An empty weight list becomes a null pointer, and a team of 0
// means one thread for each band.
std::vector<Pixel16> warped(const std::vector<Pixel16>& source, const std::vector<uint32_t>& codes, int64_t w,
                            int64_t h, void (*part)(const WarpJob*), const std::vector<uint16_t>& weights = {},
                            uint32_t weight = 0, int32_t bands = 1, bool wide = false, int32_t team = 0) {
  // The filling gives each word a value of its own, so a test can tell a word the warp wrote from
  // one it left alone.
  std::vector<Pixel16> out(source.size(), Pixel16{7, 8, 9, 10});
  std::vector<BandRecord> records(static_cast<size_t>(bands));
  warp_bands_prepare(records.data(), bands, codes.data(), w, h, wide);
  // The job only points at the vectors, so none of them may be resized or destroyed before the
  // parallel region has ended.
  const WarpJob job{source.data(), out.data(), weights.empty() ? nullptr : weights.data(), weight, records.data(), w, h,
                    bands};
#pragma omp parallel num_threads(team > 0 ? team : bands)
  part(&job);
  return out;
}

TEST(MorphWarp, FullWeightTakesBackWhatTheCoderCoded) {
  for (int kind : {1, 2})
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{7, 5}, {16, 16}, {256, 3}}) {
      const std::vector<Pixel16> source = shapes_picture(w, h, uint32_t(w + kind));
      const std::vector<uint32_t> plain = plain_map(w, h, kind, uint32_t(h * 31 + kind));
      // The coder works in place, so the plain map is kept beside the codes for the comparison
      // below.
      std::vector<uint32_t> codes = plain;
      ASSERT_EQ(morph_map_code(codes.data(), int32_t(w), int32_t(h), kind), STATUS_OK);
      const auto out =
          warped(source, codes, w, h, kind == 2 ? warp_full_wide_part : warp_full_part, {}, 0, 1, kind == 2);
      for (int64_t i = 0; i < w * h; ++i) {
        const Pixel16& got = out[size_t(i)];
        // For an absent entry only the alpha is written; the 8 expected in red is the second word
        // of the filling in warped.
        if (!morph_entry_present(plain[size_t(i)], kind)) {
          EXPECT_EQ(got.a, 0) << "absent entry " << i;
          EXPECT_EQ(got.r, 8) << "a transparent pixel keeps its colour words";
          continue;
        }
        // The expected pixel comes from the plain map and not from the codes, so the coder and the
        // warp are checked together: both must agree on how the deltas add up.
        const Pixel16& want = source[morph_entry_index(plain[size_t(i)], kind)];
        EXPECT_TRUE(got.a == want.a && got.r == want.r && got.g == want.g && got.b == want.b)
            << "kind " << kind << " " << w << "x" << h << " pixel " << i;
      }
    }
}

// The first loop runs all the cases and gathers them in one JSON text, so the numpy script is
// started once; the second loop then looks up its answers by case number.
TEST(MorphWarp, EveryKernelMatchesTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  struct Case {
    int layout;
    const char* mode;
    uint32_t weight;
  };
  // Layout 0 goes to warp_continuous, 1 to the narrow bodies and 2 to the wide ones. On this side
  // the weight counts only in the uniform cases: "map" reads the weight list and "full" stands for
  // 65535 whatever is written here.
  const Case cases[] = {{1, "map", 0},  {2, "map", 0},  {1, "uniform", 0}, {1, "uniform", 20000}, {2, "uniform", 65535},
                        {1, "full", 0}, {2, "full", 0}, {0, "map", 0},     {0, "uniform", 40000}, {0, "full", 65535}};
  const int64_t w = 11, h = 9;
  const std::vector<Pixel16> source = shapes_picture(w, h, 5);
  std::vector<uint16_t> weights(size_t(w * h));
  uint32_t seed = 17;
  for (uint16_t& v : weights) {
    // The lowest byte of the draw is dropped because the low bits of such a generator repeat after
    // a few steps. About a quarter of the weights become 0 and a quarter 65535, so both ends of
    // the weight rule are met as well as values between.
    const uint32_t r = next_random(seed) >> 8;
    v = uint16_t(r % 4 == 0 ? 0 : r % 4 == 1 ? 65535 : r);
  }
  std::vector<int> words, weight_list(weights.begin(), weights.end());
  for (const Pixel16& q : source) words.insert(words.end(), {q.a, q.r, q.g, q.b});
  std::string json = "{\"warp\":[";
  std::vector<std::vector<Pixel16>> results;
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Case& k = cases[c];
    // Random deltas, some of them wrapping backward, and about one code in six unflagged.
    std::vector<uint32_t> codes(size_t(w * h));
    // 64-bit entries, because a flagged wide code has bit 31 set and would turn negative in an
    // int.
    std::vector<int64_t> code_list;
    for (uint32_t& code : codes) {
      const uint32_t r = next_random(seed);
      // The step lies in -11 .. 11. A step of -7 is stored as 0xFFFFF9 in the 24-bit field and as
      // 0x7FFFFFF9 in the 31-bit one; without the masks below, the sign bits of a negative step
      // would make an unflagged code look flagged.
      const int32_t step = int32_t(r % 23) - 11;
      const bool flagged = (r >> 20) % 6 != 0;
      if (k.layout == 2)
        code = flagged ? 0x80000000u | (uint32_t(step) & 0x7FFFFFFF) : uint32_t(step) & 0x7FFFFFFF;
      else
        code = flagged ? 0x01000000u * (1 + (r >> 28)) | (uint32_t(step) & 0xFFFFFF) : uint32_t(step) & 0xFFFFFF;
      code_list.push_back(code);
    }
    std::vector<Pixel16> out(source.size(), Pixel16{7, 8, 9, 10});
    const bool wide = k.layout == 2;
    const std::string mode = k.mode;
    // With a null weight map warp_continuous goes by the uniform weight, so full weight needs no
    // body of its own here.
    if (k.layout == 0) {
      warp_continuous(source.data(), out.data(), mode == "map" ? weights.data() : nullptr, codes.data(), w, h,
                      mode == "full" ? 65535 : k.weight);
    } else if (mode == "map") {
      (wide ? warp_weight_map_wide : warp_weight_map)(source.data(), out.data(), weights.data(), codes.data(), 0, 0, w,
                                                      h, h);
    } else if (mode == "uniform") {
      (wide ? warp_uniform_wide : warp_uniform)(source.data(), out.data(), codes.data(), 0, 0, w, h, h, k.weight);
    } else {
      out = warped(source, codes, w, h, wide ? warp_full_wide_part : warp_full_part, {}, 0, 1, wide);
    }
    results.push_back(out);
    json += std::string(c ? "," : "") + "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) +
            ",\"layout\":" + std::to_string(k.layout) + ",\"mode\":\"" + mode +
            "\",\"weight\":" + std::to_string(k.weight) + ",\"weights\":" + json_list(weight_list) +
            ",\"codes\":" + json_list(code_list) + ",\"source\":" + json_list(words) +
            ",\"destination\":" + json_list(std::vector<int>(size_t(4 * w * h), 0)) + "}";
  }
  const ModelResults want = run_numpy_models(renderer_model_script("morph_models.py"), json + "]}");
  for (size_t c = 0; c < std::size(cases); ++c) {
    // A case the script gave no answer for makes at() throw, so it fails the test instead of
    // passing uncompared.
    const std::vector<double>& model = want.at("warp " + std::to_string(c) + " 0");
    ASSERT_EQ(model.size(), size_t(4 * w * h));
    int transparent = 0;
    for (int64_t i = 0; i < w * h; ++i) {
      const Pixel16& q = results[c][size_t(i)];
      // The comparison is exact: every 16-bit whole number has an exact double.
      EXPECT_EQ(q.a, model[size_t(4 * i)]) << "case " << c << " pixel " << i;
      if (q.a == 0) {
        ++transparent;
        continue;  // the model starts from zeroed colour words
      }
      EXPECT_EQ(q.r, model[size_t(4 * i + 1)]) << "case " << c << " pixel " << i;
      EXPECT_EQ(q.b, model[size_t(4 * i + 3)]) << "case " << c << " pixel " << i;
    }
    // A case whose pixels all came out transparent would have compared no colour at all.
    EXPECT_LT(transparent, w * h) << "case " << c;
  }
}

TEST(MorphWarp, TargetsOutsideTheGridGiveTransparentPixels) {
  const int64_t w = 4, h = 4;
  const std::vector<Pixel16> source(16, Pixel16{65535, 1, 2, 3});
  // Each row's first code jumps far beyond the grid: 2^24 - 1 wraps to -1, 16 lands just past it.
  std::vector<uint32_t> codes(16, 0x01000000u);
  codes[0] = 0x01000010u;  // index 16: one past the last pixel
  codes[4] = 0x01FFFFFFu;  // row 1 starts at 15, then steps past the end
  codes[5] = codes[6] = codes[7] = 0x01000001u;
  codes[8] = 0x01000001u;   // row 2 starts at 16 again
  codes[12] = 0x01FFFFF0u;  // row 3 starts at 0
  for (auto part : {warp_full_part, warp_uniform_part, warp_weight_map_part}) {
    const std::vector<uint16_t> weights(16, 40000);
    // Even at weight 40000, where a pixel would keep a share of its own, a target outside the grid
    // gives alpha 0 and not a blend.
    const auto out = warped(source, codes, w, h, part, weights, 40000);
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) {
        // The row starts are 16, 16 - 1 = 15, 15 + 1 = 16 and 16 - 16 = 0. In row 1 the second
        // pixel already steps to 16; in row 3 the other deltas are 0, so the whole row names pixel
        // 0.
        const bool inside = y == 1 ? x == 0 : y == 3;
        EXPECT_EQ(out[size_t(y * w + x)].a, inside ? 65535 : 0) << y << " " << x;
      }
  }
  // The wide layout with 31-bit deltas reaching far past the grid.
  std::vector<uint32_t> wide(16, 0x80000000u);
  for (size_t y = 0; y < 4; ++y) wide[4 * y] = 0x80000000u | 0x7FFFFFF0u;  // row y starts at 2^31 - 16 (y + 1)
  std::vector<Pixel16> out(16, Pixel16{9, 9, 9, 9});
  // The temporary weight vector lives until the end of this statement, which is long enough for
  // the call.
  warp_weight_map_wide(source.data(), out.data(), std::vector<uint16_t>(16, 65535).data(), wide.data(), 0, 0, w, h, h);
  for (const Pixel16& q : out) EXPECT_EQ(q.a, 0);
}

TEST(MorphWarp, RowRestartKeepsTheLastColumnOutOfTheNextRow) {
  const int64_t w = 4, h = 3;
  std::vector<Pixel16> source(12);
  // Red holds the pixel's own index, so the red of the result tells which source pixel was
  // fetched.
  for (size_t i = 0; i < source.size(); ++i) source[i] = {65535, uint16_t(i), 0, 0};
  // Row starts 0, 4, 8 by the first codes; the last column jumps by 5, which must not reach the
  // next row's start.
  const std::vector<uint32_t> codes = {0x01000000, 0x01000001, 0x01000001, 0x01000005,  //
                                       0x01000004, 0x01000001, 0x01000001, 0x01000005,  //
                                       0x01000004, 0x01000001, 0x01000001, 0x01000001};
  // With more than one band, a later band has to take its row start from the prepared record and
  // not from rows it has just walked.
  for (int32_t bands : {1, 2, 3}) {
    const auto out = warped(source, codes, w, h, warp_full_part, {}, 0, bands);
    // Row 0 goes 0, 1, 2 and then 2 + 5 = 7. Row 1 starts at 0 + 4 = 4, counted from the start of
    // the row above; carried on from the last column it would start at 7 + 4 = 11.
    const int want[] = {0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 11};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(out[i].r, want[i]) << "bands " << bands << " pixel " << i;
  }
}

TEST(MorphWarp, WeightZeroCopiesInPlace) {
  const int64_t w = 5, h = 4;
  const std::vector<Pixel16> source = shapes_picture(w, h, 3);
  std::vector<uint32_t> codes(size_t(w * h), 0x01000001u);  // row y starts at y + 1: all targets inside, none in place
  codes[6] = 0x00000003u;                                   // unflagged
  const auto map_out = warped(source, codes, w, h, warp_weight_map_part, std::vector<uint16_t>(size_t(w * h), 0));
  const auto uniform_out = warped(source, codes, w, h, warp_uniform_part, {}, 0);
  for (int64_t i = 0; i < w * h; ++i) {
    // The flag decides before the weight: weight 0 keeps a pixel's own colour only if its code is
    // flagged.
    if (i == 6) {
      EXPECT_EQ(map_out[6].a, 0);
      EXPECT_EQ(uniform_out[6].a, 0);
      continue;
    }
    EXPECT_EQ(map_out[size_t(i)].r, source[size_t(i)].r) << i;
    EXPECT_EQ(uniform_out[size_t(i)].g, source[size_t(i)].g) << i;
  }
}

TEST(MorphWarp, BandsGiveTheSameResultAsOneBand) {
  const int64_t w = 13, h = 16;
  const std::vector<Pixel16> source = shapes_picture(w, h, 9);
  for (int kind : {1, 2}) {
    std::vector<uint32_t> codes = plain_map(w, h, kind, 77u + uint32_t(kind));
    ASSERT_EQ(morph_map_code(codes.data(), int32_t(w), int32_t(h), kind), STATUS_OK);
    std::vector<uint16_t> weights(size_t(w * h));
    uint32_t seed = 5;
    for (uint16_t& v : weights) v = uint16_t(next_random(seed) >> 16);
    const bool wide = kind == 2;
    auto map_part = wide ? warp_weight_map_wide_part : warp_weight_map_part;
    auto uniform_part = wide ? warp_uniform_wide_part : warp_uniform_part;
    auto full_part = wide ? warp_full_wide_part : warp_full_part;
    // The one-band results are the reference; each band count below must give them again, for both
    // layouts and all three weight modes.
    const auto one_map = warped(source, codes, w, h, map_part, weights, 0, 1, wide);
    const auto one_uniform = warped(source, codes, w, h, uniform_part, {}, 30000, 1, wide);
    const auto one_full = warped(source, codes, w, h, full_part, {}, 0, 1, wide);
    for (int32_t bands : {2, 3, 8}) {
      EXPECT_TRUE(same_pixels(one_map, warped(source, codes, w, h, map_part, weights, 0, bands, wide))) << bands;
      EXPECT_TRUE(same_pixels(one_uniform, warped(source, codes, w, h, uniform_part, {}, 30000, bands, wide))) << bands;
      EXPECT_TRUE(same_pixels(one_full, warped(source, codes, w, h, full_part, {}, 0, bands, wide))) << bands;
    }
    // Three threads share eight bands here. A body that took just the band of its own thread
    // number would leave five bands with the filling.
    EXPECT_TRUE(same_pixels(one_map, warped(source, codes, w, h, map_part, weights, 0, 8, wide, 3)))
        << "a team smaller than the band count still runs every band";
  }
}

TEST(MorphWarp, WeightScaleLeavesZeroWeights) {
  std::vector<uint16_t> weights = {0, 1, 65535, 32768, 1000};
  const WeightScaleJob job{weights.data(), 32768, int64_t(weights.size())};
  // The three shares are called one after another and must cover the five values without overlap:
  // a value scaled twice would show, 32768 ending at 8192 instead of 16384.
  for (int32_t t = 0; t < 3; ++t) weight_map_scale_part(&job, t, 3);
  // The expected values are v * 32768 / 65536 rounded down: 65535 gives 32767, 1000 gives 500, and
  // 1 gives 0.
  EXPECT_EQ(weights, (std::vector<uint16_t>{0, 0, 32767, 16384, 500}));
}

TEST(MorphRender, WorkMapsAreSizedIn64BitsAndCapped) {
  int64_t words = -1;
  EXPECT_EQ(render_map_words(640, 480, 3, &words), STATUS_OK);
  EXPECT_EQ(words, 640 * 480 * 3);
  EXPECT_EQ(render_map_words(16384, 16384, 2, &words), STATUS_OK);
  EXPECT_EQ(words, int64_t{16384} * 16384 * 2) << "beyond 32 bits";
  EXPECT_EQ(render_map_words(65535, 65535, 3, &words), STATUS_NO_MEMORY);
  // The refusal goes by the picture size and not by the total: 16384 x 16384 passed with two maps,
  // 2^29 words, while one more column is refused with a single map.
  EXPECT_EQ(render_map_words(16385, 16384, 1, &words), STATUS_NO_MEMORY);
  // An empty picture is answered with the same status as one that is too large.
  EXPECT_EQ(render_map_words(0, 10, 1, &words), STATUS_NO_MEMORY);
}

// The morph of a 16 x 16 picture through a coded map of the given layout.
struct MorphFixture {
  int64_t w = 16, h = 16;
  std::vector<Pixel16> picture = shapes_picture(16, 16, 21);
  std::vector<uint32_t> plain = plain_map(16, 16, 1, 4);
  // Members are initialised in the order they are declared, so `plain` has to stay above `codes`,
  // whose initialiser reads it.
  std::vector<uint32_t> codes = [this] {
    std::vector<uint32_t> c = plain;
    morph_map_code(c.data(), 16, 16, 1);
    return c;
  }();
  // Runs the morph into a fresh target. A weight list is handed over by pointer because
  // morph_apply scales it in place, and the caller sees the changed values.
  std::vector<Pixel16> run(uint32_t layout, uint32_t weight, bool map_layers,
                           std::vector<uint16_t>* weights = nullptr) {
    std::vector<Pixel16> out(picture.size(), Pixel16{1, 2, 3, 4});
    const MorphJob job{picture.data(), out.data(), codes.data(), weights ? weights->data() : nullptr, w, h,
                       layout,         weight,     map_layers};
    morph_apply(&job);
    return out;
  }
};

TEST(MorphRender, WeightsLayoutsAndMapLayers) {
  MorphFixture f;
  const auto full = f.run(kMorphRows, 65535, false);
  for (size_t i = 0; i < full.size(); ++i) {
    if (morph_entry_present(f.plain[i], 1)) {
      EXPECT_EQ(full[i].r, f.picture[morph_entry_index(f.plain[i], 1)].r) << i;
    }
  }

  const auto still = f.run(kMorphRows, 65535, true);  // map layers found, none wrote a map: weight 0
  for (size_t i = 0; i < still.size(); ++i) {
    if (morph_entry_present(f.plain[i], 1))
      EXPECT_EQ(still[i].r, f.picture[i].r) << i;
    else
      EXPECT_EQ(still[i].a, 0) << i;
  }

  // Without codes the weight of 123 does not show: every pixel is opaque, with full red and no
  // green.
  for (const Pixel16& q : f.run(kMorphNoCodes, 123, false)) {
    EXPECT_EQ(q.a, 65535);
    EXPECT_EQ(q.r, 65535);
    EXPECT_EQ(q.g, 0);
  }

  // A weight map is scaled by the morph's weight: 65535 everywhere scaled by 0 keeps every pixel.
  std::vector<uint16_t> weights(256, 65535);
  const auto scaled = f.run(kMorphRows, 0, false, &weights);
  // The list now holds the scaled weights, so it would have to be filled again before a second
  // run.
  EXPECT_EQ(weights[0], 0);
  EXPECT_TRUE(same_pixels(scaled, still));
}

TEST(MorphRender, CodeMapAlphaChainCanClearEveryCode) {
  MorphFixture f;
  std::vector<uint32_t> codes = f.codes;
  // The runs are compressed first because morph_codes_prepare takes compressed codes and leaves
  // them expanded in the same memory.
  compress_runs(codes.data(), 16, 16);
  MorphAlpha alpha = kMorphAlphaOff;
  alpha.threshold = 255;  // nothing is above 255
  morph_codes_prepare(codes.data(), 16, 16, alpha);
  f.codes = codes;
  for (const Pixel16& q : f.run(kMorphRows, 65535, false)) EXPECT_EQ(q.a, 0);

  // With every value off the codes come back expanded and unchanged.
  std::vector<uint32_t> same = MorphFixture{}.codes;
  compress_runs(same.data(), 16, 16);
  morph_codes_prepare(same.data(), 16, 16, kMorphAlphaOff);
  EXPECT_EQ(same, MorphFixture{}.codes);
}

TEST(MorphRender, CodeMapChainInBandsMatchesOneThread) {
  const int64_t w = 96, h = 256;
  std::vector<uint32_t> plain = plain_map(w, h, 1, 123);
  for (int64_t y = 40; y < 90; ++y)  // a block of repeated rows that a band must not cut
    std::copy(plain.begin() + 39 * w, plain.begin() + 40 * w, plain.begin() + y * w);
  // The step 3 and 251 have no common factor, so every top byte from 0 to 250 turns up and the
  // alpha chain works on many different values.
  for (size_t i = 0; i < plain.size(); i += 3) plain[i] = (plain[i] & 0xFFFFFF) | uint32_t(i % 251) << 24;
  MorphAlpha alpha = kMorphAlphaOff;
  alpha.gain = 40;
  alpha.curve = 90;
  alpha.opacity = 200;
  std::vector<std::vector<uint32_t>> results;
  for (int threads : {1, 2, 3, 8}) {
    Threads scope(threads);
    std::vector<uint32_t> codes = plain;
    compress_runs(codes.data(), int32_t(w), int32_t(h));
    morph_codes_prepare(codes.data(), int32_t(w), int32_t(h), alpha);
    results.push_back(codes);
  }
  // If the chain changed nothing, equal results would prove little about the thread counts.
  EXPECT_NE(results[0], plain);
  for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[0], results[i]) << "run " << i;
}

TEST(MorphRender, ResultsDoNotDependOnTheThreadCount) {
  const int64_t w = 96, h = 192;  // wide and tall enough to be cut into bands
  const std::vector<Pixel16> picture = shapes_picture(w, h, 13);
  for (int kind : {1, 2}) {
    std::vector<uint32_t> codes = plain_map(w, h, kind, 99);
    ASSERT_EQ(morph_map_code(codes.data(), int32_t(w), int32_t(h), kind), STATUS_OK);
    for (uint32_t weight : {65535u, 30000u}) {
      const auto r = results_by_threads(std::vector<Pixel16>(picture.size()), [&](Pixel16* out) {
        // The weights are built anew for every run, since morph_apply scales them in place and the
        // next thread count would otherwise start from scaled ones.
        std::vector<uint16_t> weights(size_t(w * h));
        for (size_t i = 0; i < weights.size(); ++i) weights[i] = uint16_t(i * 2654435761u >> 16);
        // The coder's kind serves as the layout number too. At 65535 the morph runs without a
        // weight map, at 30000 with one that it scales first, so both ways are compared.
        const MorphJob job{picture.data(), out,    codes.data(), weight == 65535 ? nullptr : weights.data(), w, h,
                           uint32_t(kind), weight, false};
        morph_apply(&job);
      });
      for (size_t i = 1; i < r.size(); ++i) EXPECT_TRUE(same_pixels(r[0], r[i])) << kind << " " << weight << " " << i;
    }
  }
}

}  // namespace
