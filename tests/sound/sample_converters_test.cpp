// The PCM converters, checked against the numpy model over a table of values that includes
// full scale, rounding toward minus infinity and values beyond the 16-bit range (held, not
// wrapped).
#include "sound/sample_converters.h"
#include "tests/sound/sound_model_support.h"

namespace {

// Stereo output interleaves left and right, so u8[2] and s16[4] belong to the left sample of the
// second frame. Mono averages the channels: 100 and -101 give -0.5, which rounds down to -1, or
// 0xFFFF. As an unsigned byte that is (32768 - 1) >> 8 = 127.
TEST(SampleConverters, WorkedExamples) {
  const Samples left = {-32768, 32767, 100}, right = {-32768, 32767, -101};
  uint8_t u8[6], s16[12];
  sound_to_u8_stereo(left.data(), right.data(), u8, 3);
  EXPECT_EQ(u8[0], 0);
  EXPECT_EQ(u8[2], 255);
  sound_to_s16le_stereo(left.data(), right.data(), s16, 3);
  EXPECT_EQ(s16[0] | s16[1] << 8, 0x8000);
  EXPECT_EQ(s16[4] | s16[5] << 8, 0x7FFF);
  sound_to_s16le_mono(left.data() + 2, right.data() + 2, s16, 1);
  EXPECT_EQ(s16[0] | s16[1] << 8, 0xFFFF);
  sound_to_u8_mono(left.data() + 2, right.data() + 2, u8, 1);
  EXPECT_EQ(u8[0], 127);
}

// A null right channel makes the mono converters use the left alone. 40000 is held at 32767, which
// gives byte 255; wrapping it to 16 bits would turn it into -25536.
TEST(SampleConverters, LoudValuesAreHeldNotWrapped) {
  const Samples loud = {40000, -40000, 1 << 20};
  uint8_t u8[3], s16[6];
  sound_to_u8_mono(loud.data(), nullptr, u8, 3);
  EXPECT_EQ((std::vector<int>{u8[0], u8[1], u8[2]}), (std::vector<int>{255, 0, 255}));
  sound_to_s16le_mono(loud.data(), nullptr, s16, 3);
  EXPECT_EQ(int16_t(s16[0] | s16[1] << 8), 32767);
  EXPECT_EQ(int16_t(s16[2] | s16[3] << 8), -32768);
}

TEST(SampleConverters, MatchTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  const std::vector<int64_t> values = {-32768, 32767, 0, -1, 1, 127, 128, 255, 256, -129, -255, -256,
                                       -257, 100, -101, 32768, -32769, 65535, -65536, 40000, -40000,
                                       1000000, -1000000, 12345, -12345};
  std::vector<std::pair<Samples, Samples>> cases;
  // Reversing the list pairs unlike values, so the average matters; the next case pairs each value
  // with itself, where the average must change nothing.
  cases.push_back({values, Samples(values.rbegin(), values.rend())});
  cases.push_back({values, values});
  Samples ramp_left, ramp_right;
  // The step of 997 shifts the low byte from one value to the next, and the right channel runs the
  // other way at a third of the slope, so the two reach the 16-bit limits at different points.
  for (int64_t v = -70000; v <= 70000; v += 997) {
    ramp_left.push_back(v);
    ramp_right.push_back(-v / 3 + 17);
  }
  cases.push_back({ramp_left, ramp_right});
  // All cases go into one JSON text, so the model runs once for the whole test. Its results are
  // looked up by case index, which ties the order here to the loop below.
  std::string json = "{\"converters\":[";
  for (size_t i = 0; i < cases.size(); ++i) {
    json += (i ? "," : "") + std::string("{\"left\":") + json_list(cases[i].first) +
            ",\"right\":" + json_list(cases[i].second) + "}";
  }
  json += "]}";
  ModelResults model = run_sound_models(json);
  using Converter = void (*)(const int64_t*, const int64_t*, uint8_t*, uint32_t);
  // The names form part of the model's result keys, as in "converter 0 u8_mono", so renaming one
  // here requires the same change in the model. The bytes are counted per frame, both channels
  // together.
  const struct {
    const char* name;
    Converter convert;
    uint32_t bytes;
    bool with_right;
  } converters[] = {
      {"u8_mono", sound_to_u8_mono, 1, true},         {"u8_mono_left", sound_to_u8_mono, 1, false},
      {"u8_stereo", sound_to_u8_stereo, 2, true},     {"u8_stereo_left", sound_to_u8_stereo, 2, false},
      {"s16_mono", sound_to_s16le_mono, 2, true},     {"s16_mono_left", sound_to_s16le_mono, 2, false},
      {"s16_stereo", sound_to_s16le_stereo, 4, true}, {"s16_stereo_left", sound_to_s16le_stereo, 4, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto n = uint32_t(cases[i].first.size());
    for (const auto& c : converters) {
      // One guard byte follows the n frames. It is checked and then removed, so that the sizes
      // compare equal.
      std::vector<uint8_t> out(n * c.bytes + 1, 0xEE);
      c.convert(cases[i].first.data(), c.with_right ? cases[i].second.data() : nullptr, out.data(), n);
      EXPECT_EQ(out.back(), 0xEE) << c.name << ": wrote past n frames";
      out.pop_back();
      const std::vector<double>& expected = model["converter " + std::to_string(i) + " " + c.name];
      // A size mismatch stops the test here, before the loop could index past the model's values.
      ASSERT_EQ(expected.size(), out.size()) << c.name;
      for (size_t k = 0; k < out.size(); ++k) {
        ASSERT_EQ(out[k], expected[k]) << c.name << " case " << i << " byte " << k;
      }
    }
  }
}

}  // namespace
