// Colour ramps: key sets of every kind spread against the numpy model (direct colours, palette
// references of one and of different entries, transparent keys, one key), 255 keys copied as
// they are, painting a key with its falloff, sampling keys from a picture in bands, and the
// undo step of a ramp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/colour_range.h"
#include "tests/capture/canvas_scene_fixture.h"
#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"

namespace {

// Each word starts as a marker value, so words the build leaves alone can be told from written
// ones. The window state is zeroed, so an empty key list gives the build nothing to sample and the
// markers survive.
std::vector<uint32_t> spread_of(const std::vector<uint32_t>& keys) {
  PictureWindowState s{};
  std::vector<uint32_t> ramp(256, 0x12345678);
  colour_ramp_build(&s, ramp.data(), keys.data(), int32_t(keys.size()));
  return ramp;
}

TEST(ColourRampSpread, MatchesTheModel) {
  struct Case {
    const char* name;
    std::vector<uint32_t> keys;
  };
  std::vector<uint32_t> many;
  // Every fifth key is transparent. The others take a top byte from 0x10 to 0xF0, and i * 0x030507
  // stays below 2^24 up to i = 39, so it cannot spill into that byte; key 1 is 0x20030507.
  for (uint32_t i = 0; i < 40; ++i) many.push_back(i % 5 == 0 ? 0xFFFF : 0x10000000u * (i % 15 + 1) | i * 0x030507);
  const Case cases[] = {
      {"hue", {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000}},
      {"two_direct", {0x01000000, 0xFF000000}},
      {"one_key", {0x80FF4020}},
      {"one_palette", {0x00C00305}},
      {"palette_same_entry", {0x00100305, 0x00F00305, 0x00400305}},
      {"palette_and_direct", {0x00F00305, 0xFF00FF00, 0x00800102}},
      {"transparent_ends", {0xFFFF, 0xFF804020, 0xFFFF, 0x00A00102, 0xFFFF}},
      {"many", many},
  };
  std::string json = "{\"cases\":[";
  for (size_t i = 0; i < std::size(cases); ++i)
    json += std::string(i ? "," : "") + "{\"kind\":\"ramp\",\"name\":\"" + cases[i].name +
            "\",\"keys\":" + json_list(cases[i].keys) + "}";
  // All cases go to the model in a single run and the answers are found by case name, so the names
  // must be unique.
  const ModelResults model = run_numpy_models(source_path("tests/capture/canvas_models.py"), json + "]}");
  for (const Case& c : cases) {
    const std::string key = std::string("ramp 0 ") + c.name;
    ASSERT_EQ(model.count(key), 1u) << key;
    const std::vector<uint32_t> ramp = spread_of(c.keys);
    const std::vector<double>& want = model.at(key);
    ASSERT_EQ(want.size(), 256u);
    for (size_t k = 0; k < 256; ++k) ASSERT_EQ(double(ramp[k]), want[k]) << key << " word " << k;
  }
}

TEST(ColourRampSpread, EdgeCasesOfTheKeyCount) {
  // With 255 keys there is one for each word from 1 to 255, so nothing is interpolated and word 0
  // stays transparent.
  std::vector<uint32_t> keys(255);
  for (uint32_t i = 0; i < 255; ++i) keys[i] = 0xFF000000u | i;
  const std::vector<uint32_t> full = spread_of(keys);
  EXPECT_EQ(full[0], 0xFFFFu);
  EXPECT_TRUE(std::equal(keys.begin(), keys.end(), full.begin() + 1));
  const std::vector<uint32_t> two = spread_of({0xFF000000, 0xFFFE0000});
  EXPECT_EQ(two[1], 0xFF000000u);
  EXPECT_EQ(two[255], 0xFFFE0000u);
  EXPECT_EQ(two[128] >> 16 & 0xFF, 127u);  // linear between
  const std::vector<uint32_t> one = spread_of({0xFE102030});
  EXPECT_EQ(one[255], 0xFE102030u);
  EXPECT_EQ(one[1], 0x01102030u);  // 254 / 255 of the alpha is 0: at least 1
  // A single key is faded in by k / 255, so word 254 gets 254 * 254 / 255 = 253.
  EXPECT_EQ(one[254] >> 24, 253u);
  const std::vector<uint32_t> none = spread_of({});
  EXPECT_EQ(none[7], 0x12345678u);
}

TEST(ColourRampPaint, FallsOffTowardBothEndsAndKeepsWordsBelowPositionOne) {
  std::vector<uint32_t> ramp(256, 0xFF000000);
  ramp[0] = 0xFFFF;
  // The weight is full at the painted position and falls with the square of the distance towards
  // the end. From position 1 there are 254 steps to word 255, so word 2 gets 253² / 254² of red
  // 255, which truncates to 252.
  colour_range_point_set(ramp.data(), 0xFFFF0000, 1);
  EXPECT_EQ(ramp[0], 0xFFFFu);
  EXPECT_EQ(ramp[1], 0xFFFF0000u);
  EXPECT_EQ(ramp[255], 0xFF000000u);  // weight 0 at the end
  EXPECT_EQ(ramp[2] >> 16 & 0xFF, uint32_t(255 * 253 * 253 / (254 * 254)));
  std::vector<uint32_t> clear(256, 0xFFFF);
  colour_range_point_set(clear.data(), 0x80FFFFFF, 128);
  EXPECT_EQ(clear[128], 0x80FFFFFFu);
  // Word 64 is halfway to the lower end, so its weight is 1/4 and alpha 128 becomes 32. A
  // transparent word takes the painted colour in full and only the alpha is scaled.
  EXPECT_EQ(clear[64], uint32_t(128 * 64 * 64 / (128 * 128)) << 24 | 0xFFFFFF);
  EXPECT_EQ(clear[1], 0xFFFFu);  // 128 / 16384 of the alpha is 0: stays transparent
  std::vector<uint32_t> refs(256, 0x00400102);
  colour_range_point_set(refs.data(), 0xFFFF, 200);
  EXPECT_EQ(refs[200], 0xFFFFu);
  // Painting the transparent word fades palette references too: the weight at word 100 is 1/4, so
  // the opacity in bits 16 to 23 drops from 0x40 to 0x30.
  EXPECT_EQ(refs[100] >> 16 & 0xFF, uint32_t(0x40 - 0x40 * 100 * 100 / (200 * 200)));
}

class ColourRangeTest : public CanvasSceneFixture {};

TEST_F(ColourRangeTest, SamplingGivesOneKeyPerBandAndTransparentAreasGiveNone) {
  std::vector<uint32_t> raw(size_t(kW) * kH, 0xFFFF);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW / 2; ++x) raw[size_t(y) * kW + x] = 0xFF102030;
  chunk(0, raw);
  list(0);
  std::vector<uint32_t> ramp(256, 0);
  // Null keys with a count of 0 make the build take its keys from the window's picture.
  colour_ramp_build(window.get(), ramp.data(), nullptr, 0);
  // kW bands across the width: the left half is the colour, the right half transparent.
  std::vector<uint32_t> keys(kW / 2, 0xFF102030);
  // The transparent half still fills its bands with 0xFFFF keys, so the coloured keys keep to the
  // lower half of the ramp.
  keys.resize(kW, 0xFFFF);
  EXPECT_EQ(ramp, spread_of(keys));
}

TEST_F(ColourRangeTest, AnUndoStepHoldsTheRampWords) {
  colour_ramps_init(window.get());
  EXPECT_EQ(window->gradient_tables[0][1], 0xFFFF0000u);
  EXPECT_EQ(window->gradient_tables[1][255], 0xFF000000u);
  colour_range_undo_store(window.get(), 1);
  UndoRecord* r = records().front();
  EXPECT_EQ(r->step, 269u);
  EXPECT_EQ(r->values[3], 255u);
  EXPECT_EQ(r->values[4], 1u);
  ASSERT_EQ(r->size, 1060u);
  // The saved data starts at word 1 and covers 255 words, or 1020 bytes; word 0 is not in it.
  EXPECT_EQ(std::memcmp(undo_record_data(r), window->gradient_tables[1] + 1, 1020), 0);
}

}  // namespace
