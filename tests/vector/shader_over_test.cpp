// OVER on run-coded pictures: the rule's cases, row repeats kept and split as the overlay
// demands, results that stay valid run-coded pictures and equal a numpy per-pixel model, and
// damaged pictures left alone.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "raster/square_root_table.h"
#include "tests/support/log_capture.h"
#include "tests/support/numpy_models.h"
#include "tests/support/pixel_words.h"
#include "tests/support/source_paths.h"
#include "tests/support/thread_count.h"
#include "vector/shader_over.h"

namespace {

// Checks the OVER rule on single pixels first, then on whole run-coded pictures. Raw pixels are
// coded by runs_of, composed in place on the target, and passed through expanded, which checks the
// coding before it unfolds the pixels for comparison. The expected pixels come from hand-worked
// values, from shader_over_pixel or from a numpy script.
std::vector<uint32_t> runs_of(std::vector<uint32_t> raw, int32_t w, int32_t h) {
  compress_runs(raw.data(), w, h);
  return raw;
}

bool word_is_repeat_row(const std::vector<uint32_t>& runs, int32_t w, int32_t y) {
  // A repeated row is marked in its first word, so that is the word to look at.
  return word_is_repeat(runs[size_t(y * w)]);
}

std::vector<uint32_t> expanded(std::vector<uint32_t> runs, int32_t w, int32_t h) {
  // A result that unfolds to the right pixels from invalid coding must still fail. EXPECT is used
  // because gtest's ASSERT macros need a function returning void.
  EXPECT_TRUE(shader_runs_valid(runs.data(), w, h));
  expand_runs(runs.data(), w, h);
  return runs;
}

TEST(ShaderOver, PixelRuleCases) {
  const uint8_t* table = sqrt_table();
  EXPECT_EQ(shader_over_pixel(0xFF000000, 0x80FF0000, nullptr), 0xFF800000u);
  // With the table the squares of the channels are mixed: red is 255 * sqrt(128 / 255), about
  // 180.7, so 0xB5 instead of the linear 0x80.
  EXPECT_EQ(shader_over_pixel(0xFF000000, 0x80FF0000, table), 0xFFB50000u);
  // When just one side has a zero top byte, the overlay's colour is taken whole and only the
  // strengths combine, as a + b - a * b / 255. Here 200 and 100 give about 221.6, stored as 0xDD;
  // in the next case 100 and 128 give about 177.8, stored as 0xB2.
  EXPECT_EQ(shader_over_pixel(0xC8102030, 0x640105, nullptr), 0xDD0105u);
  EXPECT_EQ(shader_over_pixel(0x640105, 0x80FF0000, nullptr), 0xB2FF0000u);
  for (uint32_t o : {0x12345678u, 0x640105u, 0xFFFFu}) EXPECT_EQ(shader_over_pixel(T, o, nullptr), o);
  EXPECT_EQ(shader_over_pixel(0x80112233, T, nullptr), 0x80112233u);
  // Equal colours stay as they are while the strengths 128 and 64 combine to about 160, 0xA0.
  EXPECT_EQ(shader_over_pixel(0x80112233, 0x40112233, nullptr), 0xA0112233u);
  EXPECT_EQ(shader_over_pixel(0x80112233, 0xFF0201, nullptr), 0xFF0201u);
}

TEST(ShaderOver, TransparentOverlayLeavesTheTargetWordForWord) {
  const int32_t w = 9, h = 6;
  std::vector<uint32_t> raw(size_t(w * h));
  // Groups of four equal pixels do not line up with rows of nine, so run lengths vary: 4, 4, 1 in
  // the first row and 3, 4, 2 in the second.
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = 0xFF000000u | uint32_t((i / 4) * 77);
  const std::vector<uint32_t> target = runs_of(raw, w, h);
  std::vector<uint32_t> overlay(size_t(w * h));
  runs_put_uniform(overlay.data(), T, w, h);
  std::vector<uint32_t> result = target;
  shader_over_runs(result.data(), overlay.data(), w, h);
  // The coded words are compared, not the pixels, so even an equivalent recoding would fail.
  EXPECT_EQ(result, target);
}

TEST(ShaderOver, RepeatsAreKeptAroundTheOverlaysOwnRow) {
  const int32_t w = 5, h = 7;
  const uint32_t blue = 0xFF0000FF, red = 0xFFFF0000;
  const std::vector<uint32_t> target = runs_of(std::vector<uint32_t>(size_t(w * h), blue), w, h);
  ASSERT_EQ(target[size_t(w)], 0x7FFFu + uint32_t(h - 1));  // one repeat for all other rows
  std::vector<uint32_t> raw_overlay(size_t(w * h), T);
  raw_overlay[size_t(3 * w + 2)] = red;
  const std::vector<uint32_t> overlay = runs_of(raw_overlay, w, h);
  std::vector<uint32_t> result = target;
  shader_over_runs(result.data(), overlay.data(), w, h);
  // Rows 1 and 2 still repeat row 0. Row 3 gets the red pixel, so row 4 can no longer repeat the
  // row above it and is written out; rows 5 and 6 then repeat row 4.
  EXPECT_TRUE(word_is_repeat_row(result, w, 1));
  EXPECT_FALSE(word_is_repeat_row(result, w, 3));
  EXPECT_FALSE(word_is_repeat_row(result, w, 4));  // written out as a copy of the first row
  EXPECT_TRUE(word_is_repeat_row(result, w, 5));
  std::vector<uint32_t> expected(size_t(w * h), blue);
  expected[size_t(3 * w + 2)] = red;
  EXPECT_EQ(expanded(result, w, h), expected);
}

TEST(ShaderOver, DamagedPicturesAreLeftUnchanged) {
  LogCapture log;
  const int32_t w = 4, h = 2;
  std::vector<uint32_t> target = {5, 0xFF000000, 0, 0, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  const std::vector<uint32_t> before = target;
  std::vector<uint32_t> overlay(8, 0xFF123456);
  shader_over_runs(target.data(), overlay.data(), w, h);
  EXPECT_EQ(target, before);
  // A repeat of n rows is coded as 0x7FFF + n, so 0x8001 asks for two rows where only one is left.
  // In the next picture 0x8000 stands in the first row, which has no row above it to repeat.
  std::vector<uint32_t> repeat_past = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0x8001, 0, 0, 0};
  EXPECT_FALSE(shader_runs_valid(repeat_past.data(), w, h));
  std::vector<uint32_t> repeat_first = {0x8000, 0, 0, 0, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
  EXPECT_FALSE(shader_runs_valid(repeat_first.data(), w, h));
  EXPECT_NE(log.text().find("damaged run-coded picture"), std::string::npos);
}

// A large picture is composed in bands of rows: the result does not depend on the thread count.
TEST(ShaderOver, SameResultForAnyThreadCount) {
  const int32_t w = 1500, h = 900;
  std::vector<uint32_t> target(size_t(w) * h), overlay(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + size_t(x);
      // Target rows change only where y passes a multiple of 3 or 7, which leaves repeated rows.
      // The overlay's single pixels move one column with each row, so those repeats have to be
      // split.
      target[i] = (y / 3 + x / 40) % 5 == 0 ? T : 0xC0000000u | uint32_t((x / 25) * 1021 + y / 7);
      overlay[i] = (x / 60 + y / 45) % 3 == 0 ? 0x80FF8040u : (x + y) % 97 == 0 ? 0x600204u : T;
    }
  }
  const std::vector<uint32_t> t = runs_of(target, w, h), o = runs_of(overlay, w, h);
  std::vector<uint32_t> serial = t, parallel = t;
  {
    Threads one(1);
    shader_over_runs_light(serial.data(), o.data(), w, h);
  }
  {
    Threads all(8);
    shader_over_runs_light(parallel.data(), o.data(), w, h);
  }
  // Pixels are compared rather than words, which leaves the coding free to differ where bands
  // meet.
  EXPECT_EQ(expanded(serial, w, h), expanded(parallel, w, h));
  std::vector<uint32_t> model = target;
  for (size_t i = 0; i < model.size(); ++i) model[i] = shader_over_pixel(target[i], overlay[i], sqrt_table());
  EXPECT_EQ(expanded(serial, w, h), model);
}

// Random pictures with runs and repeated rows on both sides, composed by both forms.
TEST(ShaderOver, MatchesThePerPixelModel) {
  if (!numpy_available()) GTEST_SKIP() << "numpy is not installed";
  // A fixed seed and plain remainders give the same cases with any standard library, so a failing
  // case number can be run again.
  std::mt19937 random(7);
  const uint32_t palette[] = {T, T, 0xFF112233, 0x80FF0000, 0x40102030, 0x640105, 0xFF0201,
                              0x200307, 0xC8102030, 0x01FFFFFF};
  struct Case {
    int32_t w, h;
    bool light;
    std::vector<uint32_t> target, overlay;
  };
  std::vector<Case> cases;
  for (int n = 0; n < 24; ++n) {
    // Braces evaluate their values from left to right, so the width is drawn before the height.
    // Odd cases use the light form.
    Case c{int32_t(1 + random() % 19), int32_t(1 + random() % 9), n % 2 == 1, {}, {}};
    for (auto* side : {&c.target, &c.overlay}) {
      side->resize(size_t(c.w * c.h));
      for (int32_t y = 0; y < c.h; ++y) {
        // About a third of the rows copy the row above and about half of the other pixels copy
        // their left neighbour, which yields the repeats and runs.
        const bool copy = y > 0 && random() % 3 == 0;
        for (int32_t x = 0; x < c.w; ++x) {
          uint32_t& p = (*side)[size_t(y * c.w + x)];
          if (copy) p = (*side)[size_t((y - 1) * c.w + x)];
          else if (x > 0 && random() % 2) p = (*side)[size_t(y * c.w + x - 1)];
          else p = palette[random() % 10];
        }
      }
    }
    cases.push_back(c);
  }
  // The sizes are not sent, since the rule works on each pixel alone.
  std::string json = "{\"cases\": [";
  for (size_t i = 0; i < cases.size(); ++i) {
    json += std::string(i ? "," : "") + "{\"target\": " + json_list(cases[i].target) +
            ", \"overlay\": " + json_list(cases[i].overlay) +
            ", \"light\": " + (cases[i].light ? "1" : "0") + "}";
  }
  json += "]}";
  const ModelResults model = run_numpy_models(source_path("tests/vector/over_model.py"), json);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    std::vector<uint32_t> target = runs_of(c.target, c.w, c.h);
    const std::vector<uint32_t> overlay = runs_of(c.overlay, c.w, c.h);
    if (c.light) shader_over_runs_light(target.data(), overlay.data(), c.w, c.h);
    else shader_over_runs(target.data(), overlay.data(), c.w, c.h);
    const std::vector<uint32_t> result = expanded(target, c.w, c.h);
    const auto found = model.find("over " + std::to_string(i) + " pixels");
    ASSERT_NE(found, model.end());
    ASSERT_EQ(found->second.size(), result.size());
    for (size_t k = 0; k < result.size(); ++k) {
      EXPECT_EQ(result[k], uint32_t(found->second[k])) << "pixel " << k;
    }
  }
}

}  // namespace
