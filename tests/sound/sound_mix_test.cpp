// Mixing a frame span: frame time to samples (64-bit), sections and frame offsets from the cell,
// loops, channels, mute classes, gains and ramps, damaged blocks; and a comparison with an
// independent double-precision model for looped, resampled and ramped spans.
#include <cmath>

#include "sound/sound_mix.h"
#include "tests/sound/sound_fixture.h"

namespace {

// Frame rates here count 256ths of a frame per second, so 25 frames a second is 25 x 256 = 6400.
// Frame fractions and span lengths use the same 256ths: at 22050 samples a second one whole frame
// is 22050 x 256 / 6400 = 882 samples.
constexpr uint32_t k25fps = 6400;

struct Mix {
  Samples left, right;
  SoundCursor cursor{};
};

// The buffers start at zero because the mix adds to what they hold, and the cursor starts zeroed
// so that no call depends on an earlier one. Gains are in 1024ths, with a start and an end value
// for each side, and default to unity.
Mix mix_frames(AttributeRecord* item, uint32_t code, uint32_t frame_rate, uint32_t outputs,
               uint32_t frame, uint32_t fraction, uint32_t length, uint32_t flags = 0,
               uint32_t ls = 1024, uint32_t le = 1024, uint32_t rs = 1024, uint32_t re = 1024) {
  Mix m{Samples(outputs, 0), Samples(outputs, 0)};
  sound_mix_span(m.left.data(), m.right.data(), item, code, frame_rate, outputs, frame, fraction,
                 length, flags, &m.cursor, ls, le, rs, re);
  return m;
}

// With kMixInSamples the fraction and length arguments are read as a first sample and a sample
// count, so the frame stays 0. When count equals outputs and the gains are unity, each output is
// one stored sample and can be compared exactly.
Mix mix_samples(AttributeRecord* item, uint32_t first, uint32_t count, uint32_t outputs,
                uint32_t flags = 0, uint32_t ls = 1024, uint32_t le = 1024, uint32_t rs = 1024,
                uint32_t re = 1024) {
  return mix_frames(item, 0, k25fps, outputs, 0, first, count, flags | kMixInSamples, ls, le, rs, re);
}

TEST_F(SoundTest, FrameTimeBecomesSamplesIn64Bits) {
  const struct {
    uint32_t rate, frame_rate, frame, fraction, length;
    uint32_t first, end;
  } cases[] = {
      {22050, k25fps, 0, 0, 256, 0, 882},
      {22050, k25fps, 299, 0, 256, 263718, 264600},
      {22050, k25fps, 300, 0, 256, 264600, 265482},
      {22050, k25fps, 0, 128, 256, 441, 1323},
      {96000, k25fps, 299, 0, 256, 1148160, 1152000},  // 96000 x 76544 passes 32 bits
      {96000, k25fps, 300, 0, 256, 1152000, 1155840},
      {48000, 7671, 1000000, 0, 256, 1601877199u, 1601878801u},
  };
  for (const auto& c : cases) {
    // The sound is only 1000 samples long, yet the expected positions run far beyond it: the
    // cursor reports first and end before they are folded into the loop.
    AttributeRecord* item = item_of({Samples(1000, 1)}, c.rate, 1000);
    Mix m = mix_frames(item, 0, c.frame_rate, 16, c.frame, c.fraction, c.length);
    EXPECT_EQ(m.cursor.first, c.first) << c.rate << " @" << c.frame;
    // The end is rounded down from its own absolute time, not from first plus a rounded length. In
    // the last case a frame is 1601.877 samples: 1601877199 + 1601 would give 1601878800, but the
    // end is 1601878801. Neighbouring frames therefore meet without a gap or an overlap.
    EXPECT_EQ(m.cursor.end, c.end) << c.rate << " @" << c.frame;
  }
}

TEST_F(SoundTest, FrameRateZeroMixesSilence) {
  AttributeRecord* item = item_of({Samples(1000, 1000)}, 22050, 1000);
  // The frame rate is the divisor when frame time becomes samples, so zero has to be caught before
  // the division.
  Mix m = mix_frames(item, 0, 0, 100, 5, 0, 256);
  EXPECT_EQ(m.left, Samples(100, 0));
  EXPECT_EQ(m.right, Samples(100, 0));
}

TEST_F(SoundTest, CellCodeChoosesSectionOrLaterStart) {
  AttributeRecord* item = item_of({Samples(20000, 1)}, 22050, 5000);
  ASSERT_EQ(sound_section_set(item, 1234, "three", 3), STATUS_OK);
  ASSERT_EQ(sound_section_set(item, 777, "two", 2), STATUS_OK);
  // Only sections 2 and 3 exist. Code 0x80000003 starts at section 3, while 0x80000004 names a
  // section that was never set and falls back to sample 0. Code 0x00000502 combines both parts:
  // section 2 at 777 plus 5 frames of 882 gives 5187.
  const struct {
    uint32_t code, first;
  } cases[] = {
      {0x80000105, 6 * 882}, {0x80000003, 1234}, {0x80000004, 0}, {0x80000000, 0},
      {0x00000502, 777 + 5 * 882}, {0x00000300, 3 * 882},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mix_frames(item, c.code, k25fps, 10, 0, 0, 256).cursor.first, c.first) << std::hex << c.code;
  }
}

TEST_F(SoundTest, UnityGainAddsUnscaledAndSpansContinueWithTheCursor) {
  const Samples s = sine(3000, 91);
  AttributeRecord* item = item_of({s}, 22050, 700);
  Mix whole = mix_samples(item, 0, 3000, 3000);
  EXPECT_EQ(whole.left, s);
  EXPECT_EQ(whole.right, s);
  // Two spans one after the other with one cursor add up to the same.
  Samples left(3000, 0), right(3000, 0);
  SoundCursor cursor{};
  sound_mix_span(left.data(), right.data(), item, 0, k25fps, 1500, 0, 0, 1500, kMixInSamples, &cursor,
                 1024, 1024, 1024, 1024);
  EXPECT_EQ(cursor.block_start, 0u);  // the block where the span began
  // The output pointers advance by the 1500 samples already mixed, and the same cursor is handed
  // on from the first span.
  sound_mix_span(left.data() + 1500, right.data() + 1500, item, 0, k25fps, 1500, 0, 1500, 1500,
                 kMixInSamples, &cursor, 1024, 1024, 1024, 1024);
  // Blocks hold 700 samples, so sample 1500 lies in the third block, which starts at 2 x 700 =
  // 1400.
  EXPECT_EQ(cursor.block_start, 1400u);
  EXPECT_EQ(left, s);
  // Adding never stores: a second mix doubles.
  sound_mix_span(left.data(), right.data(), item, 0, k25fps, 3000, 0, 0, 3000, kMixInSamples, &cursor,
                 1024, 1024, 0, 0);
  // That mix went back to sample 0 while the cursor still stood at block 1400, so a cursor ahead
  // of the span must not keep the first block from being found. The right gains were zero, which
  // is why only the left side doubles.
  EXPECT_EQ(left[10], 2 * s[10]);
  EXPECT_EQ(right[10], s[10]);
}

TEST_F(SoundTest, FadeInIsMonotonicAcrossBlocksAndReachesUnity) {
  // A constant sound leaves the gain as the only thing that changes. Its blocks of 300 samples
  // make the ramp cross several block borders, where a gain restarted for each block would break
  // the rising order.
  AttributeRecord* item = item_of({Samples(2000, 16384)}, 22050, 300);
  Mix m = mix_samples(item, 0, 2000, 1000, 0, 0, 1024, 1024, 1024);
  EXPECT_EQ(m.left[0], 0);
  for (size_t i = 1; i < m.left.size(); ++i) ASSERT_GE(m.left[i], m.left[i - 1]) << i;
  // The end gain belongs to the output just after the last one, so output 999 only gets about
  // 999/1000 of it: 16368 instead of 16384. The tolerance is two ramp steps of 16.4.
  EXPECT_NEAR(double(m.left.back()), 16384.0, 16384.0 * 2 / 1000);
  EXPECT_EQ(m.right, Samples(1000, 16384));
  Mix out = mix_samples(item, 0, 2000, 1000, 0, 1024, 0, 1024, 512);
  for (size_t i = 1; i < out.left.size(); ++i) ASSERT_LE(out.left[i], out.left[i - 1]) << i;
  EXPECT_EQ(out.left[0], 16384);
  // The right side fades from 1024 to 512, so it ends near 16384 x 512 / 1024 = 8192.
  EXPECT_NEAR(double(out.right.back()), 8192.0, 16384.0 * 2 / 1000);
}

TEST_F(SoundTest, AllGainsZeroAddNothing) {
  AttributeRecord* item = item_of({Samples(100, 1000)}, 22050, 100);
  Mix m = mix_samples(item, 0, 100, 100, 0, 0, 0, 0, 0);
  EXPECT_EQ(m.left, Samples(100, 0));
  // Even when there is nothing to add, the cursor must still be filled in, because callers read
  // the span from it.
  EXPECT_EQ(m.cursor.end, 100u);
}

TEST_F(SoundTest, ChannelFlagsPickSidesOfAStereoItem) {
  AttributeRecord* stereo = item_of({Samples(50, 1000), Samples(50, -2000)}, 22050, 20);
  // Mono adds the two channels and does not average them: 1000 + -2000 gives -1000 on both sides.
  // With kMixOneChannel one channel alone goes to both sides, and kMixSecondChannel selects which
  // one; without mono it swaps the sides.
  const struct {
    uint32_t flags;
    int64_t left, right;
  } cases[] = {
      {0, 1000, -2000},
      {kMixSecondChannel, -2000, 1000},
      {kMixMono, -1000, -1000},
      {kMixMono | kMixOneChannel, 1000, 1000},
      {kMixMono | kMixOneChannel | kMixSecondChannel, -2000, -2000},
  };
  for (const auto& c : cases) {
    Mix m = mix_samples(stereo, 0, 50, 50, c.flags);
    EXPECT_EQ(m.left, Samples(50, c.left)) << c.flags;
    EXPECT_EQ(m.right, Samples(50, c.right)) << c.flags;
  }
  AttributeRecord* mono = item_of({Samples(50, 300)}, 22050, 20, 0x80002000u);
  Mix m = mix_samples(mono, 0, 50, 50);
  // An item with a single channel is heard on both sides without any flag.
  EXPECT_EQ(m.right, Samples(50, 300));
}

TEST_F(SoundTest, MuteClassesSilenceTheirItems) {
  AttributeRecord* item = new_item();
  // The last argument puts the item in mute class 2, so only the flag for that class silences it.
  add_header(item, 22050, 10, 16, 1, 0, 2);
  add_block(item, {Samples(10, 500)});
  EXPECT_EQ(mix_samples(item, 0, 10, 10, kMixMuteClass2).left, Samples(10, 0));
  EXPECT_EQ(mix_samples(item, 0, 10, 10, kMixMuteClass1 | kMixMuteClass3).left, Samples(10, 500));
}

TEST_F(SoundTest, UnknownCodingIsSilent) {
  AttributeRecord* item = new_item();
  add_header(item, 22050, 10, 16, 2);
  AttributeRecord* block = append(item, 'N', 0, 4 + 20);
  be32_write(attribute_data(block), 10);
  EXPECT_EQ(mix_samples(item, 0, 10, 10).left, Samples(10, 0));
}

// A rate no sound has, or a frame rate so small that one frame spans millions of samples, would
// make a single mix walk the looping blocks for seconds; such spans stay silent, while the
// largest rate and an ordinary slow frame rate still mix.
TEST_F(SoundTest, ImplausibleRatesAndSpansMixNothing) {
  const struct {
    uint32_t rate, frame_rate;
    bool heard;
  } cases[] = {
      {kSoundMaxRate, k25fps, true},      {kSoundMaxRate + 1, k25fps, false},
      {4000000000u, k25fps, false},       {48000, 256, true},  // one frame a second
      {48000, 1, false},                  // a frame of 256 seconds: 12 million samples
  };
  for (const auto& c : cases) {
    AttributeRecord* item = item_of({Samples(1000, 700)}, c.rate, 1000);
    Mix m = mix_frames(item, 0, c.frame_rate, 64, 0, 0, 256);
    // The comparison asks whether the buffer is still silent, so it must be the opposite of heard.
    EXPECT_EQ(m.left == Samples(64, 0), !c.heard) << c.rate << " at " << c.frame_rate;
    EXPECT_EQ(m.right == Samples(64, 0), !c.heard) << c.rate << " at " << c.frame_rate;
  }
  AttributeRecord* item = item_of({Samples(1000, 700)}, 22050, 1000);
  // The span limit also holds for a length given directly in samples, where no rate is involved.
  EXPECT_EQ(mix_samples(item, 0, uint32_t(kMixMaxSpan + 1), 16).left, Samples(16, 0));
}

TEST_F(SoundTest, PrintSamplesTakeNoStartFromACell) {
  Samples s(3000);
  // Each sample holds its own index, so an output value tells which sample was read.
  for (int i = 0; i < 3000; ++i) s[i] = i;
  AttributeRecord* item = item_of({s}, 22050, 1000);
  ASSERT_EQ(sound_section_set(item, 500, "one", 1), STATUS_OK);
  Mix from_cell = mix_frames(item, 0x80000001u, k25fps, 882, 1, 0, 256);
  EXPECT_EQ(from_cell.cursor.first, 500u + 882);
  Samples left(882, 0), right(882, 0);
  SoundCursor cursor{};
  sound_print_samples(left.data(), right.data(), item, k25fps, 882, 1, 0, 256, 0, &cursor, 1024, 1024,
                      1024, 1024);
  // The span starts at frame 1, sample 882, with the section's offset of 500 left out. The mix
  // from the cell above, by contrast, started at 1382.
  EXPECT_EQ(cursor.first, 882u);
  EXPECT_EQ(left[0], 882);
  EXPECT_EQ(left, mix_frames(item, 0, k25fps, 882, 1, 0, 256).left);
}

TEST_F(SoundTest, SpansPastTheEndLoopAndFoldBack) {
  Samples s(1000);
  for (int i = 0; i < 1000; ++i) s[i] = i;
  AttributeRecord* item = item_of({s}, 22050, 300);
  Mix wrap = mix_samples(item, 900, 200, 200);
  // Samples 900 to 999 come from the short last block, and the remaining hundred outputs continue
  // at sample 0.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(wrap.left[i], (900 + i) % 1000) << i;
  Mix folded = mix_samples(item, 5250, 10, 10);  // beyond the length: folded into the sound
  for (int i = 0; i < 10; ++i) ASSERT_EQ(folded.left[i], 250 + i) << i;
}

// A block whose data ends before what its count promises, or whose count is more than the work
// buffer takes, is refused: nothing from it is mixed and nothing is read or written outside.
TEST_F(SoundTest, DamagedBlocksAreRefused) {
  const struct {
    uint32_t coding, count, size;
  } cases[] = {
      {0, 100, 4 + 50}, {1, 100, 4 + 50}, {1, 150, 4 + 200}, {0, 300000, 4 + 200}, {1, 300000, 4 + 200},
  };
  for (const auto& c : cases) {
    AttributeRecord* item = new_item();
    add_header(item, 22050, 200, 16, uint8_t(c.coding));
    add_block(item, {Samples(100, 700)}, 16, uint8_t(c.coding));
    AttributeRecord* bad = add_block(item, {Samples(100, 700)}, 16, uint8_t(c.coding));
    // The count and size are overwritten after the block is built, so the record stays linked
    // behind the good one. In the case of 150 samples with coding 1, the count calls for 300 bytes
    // of 16-bit data but the size allows only 200.
    be32_write(attribute_data(bad), c.count);
    bad->size = c.size;
    // The arrays have exactly as many elements as the span has outputs, with no spare room behind
    // them, and the parentheses set them to zero.
    auto* left = new int64_t[200]();
    auto* right = new int64_t[200]();
    SoundCursor cursor{};
    sound_mix_span(left, right, item, 0, k25fps, 200, 0, 0, 200, kMixInSamples, &cursor, 1024, 1024,
                   1024, 1024);
    // Output 99 is the last sample of the good block, which must still be heard, and output 100 is
    // the first of the refused one. Coding 0 does not keep values exactly: 700 comes back as 696.
    EXPECT_EQ(left[99], c.coding == 0 ? 696 : 700) << c.coding << " " << c.count;
    EXPECT_EQ(left[100], 0) << c.coding << " " << c.count;
    EXPECT_EQ(right[199], 0) << c.coding << " " << c.count;
    delete[] left;
    delete[] right;
  }
}

TEST_F(SoundTest, EnvelopeMixGivesLevels) {
  AttributeRecord* item = item_of({sine(4410, 100, 10000)}, 22050, 1000);
  // Ten outputs over 4410 samples make each level cover 441 samples, more than four periods of the
  // sine, so the levels hardly depend on phase.
  Mix m = mix_samples(item, 0, 4410, 10, kMixEnvelope);
  for (int64_t level : m.left) {
    EXPECT_GT(level, 5000);  // the mean deviation of a sine of amplitude 10000 is about 6366
    EXPECT_LT(level, 7500);
  }
}

// An independent model: output i stands at sample first + i x count / outputs of the looped
// sound (linear interpolation between samples), times the gain ramp from start to end.
struct ModelCase {
  const char* name;
  uint32_t length, block, rate, frame_rate, outputs, frame, fraction, span;
  uint32_t ls, le, rs, re;
};

TEST_F(SoundTest, MixMatchesAnIndependentModel) {
  // The looped case runs from sample 4630 to 6394 and so crosses the end at 5000. The far case
  // starts at 1000 x 1920 = 1920000, hundreds of loops into a sound of 4000 samples.
  const ModelCase cases[] = {
      {"upsampled", 5000, 700, 22050, k25fps, 1920, 3, 0, 256, 1024, 1024, 1024, 1024},
      {"downsampled", 5000, 700, 22050, k25fps, 441, 3, 0, 256, 1024, 1024, 1024, 1024},
      {"looped", 5000, 700, 22050, k25fps, 882, 5, 64, 512, 1024, 1024, 1024, 1024},
      {"ramped", 5000, 333, 22050, k25fps, 1764, 1, 0, 512, 0, 1024, 2000, 300},
      {"all", 3001, 999, 32000, 7671, 3000, 7, 100, 700, 100, 1500, 1024, 0},
      {"far", 4000, 1000, 48000, k25fps, 1000, 1000, 0, 256, 512, 512, 700, 900},
  };
  for (const ModelCase& c : cases) {
    // A whole number of periods, so that the looped sound has no jump where it wraps.
    const double period = c.length / std::round(c.length / 400.0);
    const Samples s = sine(c.length, period, 20000, 0.3);
    AttributeRecord* item = item_of({s}, c.rate, c.block, 0x80003000u + c.length);
    Mix m = mix_frames(item, 0, c.frame_rate, c.outputs, c.frame, c.fraction, c.span, 0, c.ls, c.le, c.rs,
                       c.re);
    const double start = std::floor(double(c.rate) * (c.frame * 256.0 + c.fraction) / c.frame_rate);
    // Both ends are rounded down separately, as the mixer does, and the count is their difference.
    // For the looped case that is 6394 - 4630 = 1764.
    const double count = std::floor(double(c.rate) * (c.frame * 256.0 + c.fraction + c.span) / c.frame_rate) - start;
    double error_sum = 0;
    for (uint32_t i = 0; i < c.outputs; ++i) {
      const double x = std::fmod(start + i * count / c.outputs, c.length);
      const auto lo = uint32_t(x);
      const double t = x - lo;
      // The remainder joins the last sample to the first, so interpolation runs on across the loop
      // point.
      const double value = s[lo] * (1 - t) + s[(lo + 1) % c.length] * t;
      // The gains are unsigned, so the end is converted to double before subtracting. Otherwise a
      // falling ramp such as 2000 to 300 would wrap round.
      const double gl = c.ls + (double(c.le) - c.ls) * i / c.outputs;
      const double gr = c.rs + (double(c.re) - c.rs) * i / c.outputs;
      // The steepest change of the sine per sample, times the allowed shift in position.
      // Upsampled, that is about 327 x (882 / 1920 + 1.5) = 640, and the fixed 40 remains as an
      // allowance where the gain is zero.
      const double slope = 20000 * 2 * M_PI / period * (count / c.outputs + 1.5);
      ASSERT_NEAR(double(m.left[i]), value * gl / 1024, slope * gl / 1024 + 40) << c.name << " @" << i;
      ASSERT_NEAR(double(m.right[i]), value * gr / 1024, slope * gr / 1024 + 40) << c.name << " @" << i;
      error_sum += std::fabs(m.left[i] - value * gl / 1024);
    }
    // The bound for single outputs is wide, so the mean error gets a tighter one, which a steady
    // shift or a wrong gain would exceed.
    EXPECT_LT(error_sum / c.outputs, 250) << c.name;
  }
}

}  // namespace
