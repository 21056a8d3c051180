// Resampling, gain ramps, clamping and the shared work buffer.
#include "tests/sound/sound_fixture.h"

namespace {

// With two outputs per input the second is the midpoint, and the last input has no successor, so
// it repeats: 0, 100 to four gives 0, 50, 100, 100. Three per input are plain copies. The envelope
// flag yields magnitudes, so -5 comes out as 5.
TEST(SoundResample, WorkedExamples) {
  const struct {
    Samples in;
    uint32_t n_out, flags;
    Samples out;
  } cases[] = {
      {{0, 100}, 4, 0, {0, 50, 100, 100}},
      {{10, 20}, 1, kResampleEnvelope, {10}},
      {{10, 20}, 1, 0, {10}},
      {{0, 100}, 6, 0, {0, 0, 0, 100, 100, 100}},
      {{0, 400}, 3, 0, {0, 200, 400}},
      {{-8, 8}, 2, 0, {-8, 8}},
      {{-5, 7}, 6, kResampleEnvelope, {5, 5, 5, 7, 7, 7}},
  };
  for (const auto& c : cases) {
    Samples values = c.in;
    // Resampling works in place, so the array must hold the larger of the two counts.
    values.resize(std::max<size_t>(c.in.size(), c.n_out));
    sound_resample(values.data(), uint32_t(c.in.size()), c.n_out, c.flags);
    values.resize(c.n_out);
    EXPECT_EQ(values, c.out) << c.in.size() << " -> " << c.n_out;
  }
}

// Three outputs per input interpolate at the quarter points.
TEST(SoundResample, ThreeOutputsPerInputInterpolate) {
  Samples values = {0, 400, 0, 0, 0, 0, 0};
  sound_resample(values.data(), 2, 7, 0);  // q = 3, one extra: the first input gets 4 copies
  EXPECT_EQ(values, (Samples{0, 0, 0, 0, 400, 400, 400}));
  // The first input gets three outputs and the second two; 150 and 300 lie 3/8 and 3/4 of the way
  // to 400.
  Samples three = {0, 400, 0, 0, 0};
  sound_resample(three.data(), 2, 5, 0);  // q = 2 with one extra output
  EXPECT_EQ(three, (Samples{0, 150, 300, 400, 400}));
}

TEST(SoundResample, DownsamplingKeepsEveryCountAndOrder) {
  for (uint32_t n_in : {7u, 100u, 1001u}) {
    for (uint32_t n_out : {1u, 3u, 6u}) {
      Samples values(n_in);
      // Each value equals its index, so strictly rising output proves that no input was repeated
      // or taken out of order.
      for (uint32_t i = 0; i < n_in; ++i) values[i] = i;
      sound_resample(values.data(), n_in, n_out, 0);
      for (uint32_t i = 1; i < n_out; ++i) EXPECT_LT(values[i - 1], values[i]);
      EXPECT_EQ(values[0], 0);
    }
  }
}

// A gain of 1024 with shift 10 is unity. The start gain applies to the first value, and the end
// gain is only reached after the last: with seven values the last uses about 877.7. The tolerance
// of 2048 equals two gain units.
TEST(SamplesGainRamp, ReachesTheEndGainEvenly) {
  const uint32_t n = 7;
  Samples ones(n, 1 << 20), out(n, 0);
  samples_gain_ramp(ones.data(), out.data(), n, 0, 1024, 10);
  for (uint32_t i = 1; i < n; ++i) EXPECT_GE(out[i], out[i - 1]);
  EXPECT_EQ(out[0], 0);
  // The gain after the last value is 1024, so the last value used 1024 less one step.
  EXPECT_NEAR(double(out[n - 1]), (1 << 20) * (1024.0 - 1024.0 / n) / 1024, 1 << 11);
  Samples down(n, 0);
  samples_gain_ramp(ones.data(), down.data(), n, 1024, 0, 10);
  for (uint32_t i = 1; i < n; ++i) EXPECT_LE(down[i], down[i - 1]);
  EXPECT_EQ(down[0], 1 << 20);
}

// -3 * 512 is -1536, and shifting by 10 gives -2 where division would truncate to -1. The second
// call adds another -2 to what is already in out, hence -4.
TEST(SamplesGainRamp, NegativeValuesShiftTowardMinusInfinity) {
  Samples source = {-3}, out = {0};
  samples_gain_ramp(source.data(), out.data(), 1, 512, 512, 10);
  EXPECT_EQ(out[0], -2);
  samples_add_gain(source.data(), out.data(), 1, 512);
  EXPECT_EQ(out[0], -4);
}

TEST(SamplesClamp16, HoldsToSixteenBits) {
  Samples values = {40000, -40000, 32767, -32768, 0};
  samples_clamp16(values.data(), 5);
  EXPECT_EQ(values, (Samples{32767, -32768, 32767, -32768, 0}));
}

TEST(SamplesWorkBuffer, RefusesAboveTheLimitWithoutTouchingTheBuffer) {
  int64_t* buffer = samples_work_buffer(1000);
  ASSERT_NE(buffer, nullptr);
  buffer[999] = 42;
  // One above the limit answers null and must leave the earlier allocation and its contents
  // usable.
  EXPECT_EQ(samples_work_buffer(200001), nullptr);
  EXPECT_EQ(samples_work_buffer(1100), buffer);  // grown an eighth ahead: still the same
  EXPECT_EQ(buffer[999], 42);
  int64_t* largest = samples_work_buffer(200000);
  ASSERT_NE(largest, nullptr);
  largest[199999] = 1;
  // This test has no fixture to release the shared buffer, so it does so itself.
  samples_work_buffer_free();
}

}  // namespace
