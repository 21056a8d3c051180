// The stored sample codes: their worked examples, round trips over both codes and widths, and
// damaged records that must be refused without reading or writing out of bounds.
#include <random>

#include "tests/sound/sound_fixture.h"

namespace {

// The fixed seed makes failures repeatable. Both extremes are forced in at the ends, so n must be
// at least 1; with n = 1 only -32768 is present.
Samples random_samples(uint32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-32768, 32767);
  Samples out(n);
  for (int64_t& v : out) v = d(rng);
  out[0] = -32768;
  if (n > 1) out[n - 1] = 32767;
  return out;
}

// Samples are offset by 32768 before the XOR, giving 0x0000, 0x8000 and 0xFFFF. The first word is
// stored as it is, and each later one is XORed with its predecessor: 0x8000 ^ 0xFFFF is 0x7FFF.
TEST(SampleCodes, XorDeltaWordsOfTheExtremes) {
  const Samples values = {-32768, 0, 32767};
  uint8_t bytes[6];
  ASSERT_EQ(sound_samples_encode(values.data(), bytes, 3, 16, kCodingXorDelta), 6u);
  EXPECT_EQ(be16_read(bytes), 0x0000);
  EXPECT_EQ(be16_read(bytes + 2), 0x8000);
  EXPECT_EQ(be16_read(bytes + 4), 0x7FFF);
  Samples back(3);
  EXPECT_EQ(sound_samples_decode(bytes, bytes + 6, back.data(), 16, kCodingXorDelta, 3), bytes + 6);
  EXPECT_EQ(back, values);
}

// The offset fourth and fifth samples are 0x8300 and 0x8400. The complement of the fourth is
// 0x7CFF, so the wide word is 0x7CFF ^ 0x8400 = 0xF8FF. The narrow code does the same on the top
// bytes: 0x7C ^ 0x84 = 0xF8.
TEST(SampleCodes, FifthSampleChainsFromTheComplementOfTheFourth) {
  const Samples values = {0, 256, 512, 768, 1024};
  uint8_t wide[10], narrow[5];
  sound_samples_encode(values.data(), wide, 5, 16, kCodingXorDelta);
  sound_samples_encode(values.data(), narrow, 5, 8, kCodingXorDelta);
  const uint32_t u3 = 768 + 32768, u4 = 1024 + 32768;
  EXPECT_EQ(be16_read(wide + 8), (65535 - u3) ^ u4);
  EXPECT_EQ(narrow[4], ((255 - (u3 >> 8)) ^ (u4 >> 8)) & 0xFF);
}

// The low three bits of a chained word carry the run code, leaving thirteen for the sample. A lone
// sample has code 0; with two, the head has 1 because one more follows, and the last has 0.
TEST(SampleCodes, ChainedCodeRunCodes) {
  const Samples one = {1000}, two = {1000, -1000};
  uint8_t bytes[4];
  ASSERT_EQ(sound_samples_encode(one.data(), bytes, 1, 16, kCodingChained), 2u);
  EXPECT_EQ(be16_read(bytes) & 7, 0);
  ASSERT_EQ(sound_samples_encode(two.data(), bytes, 2, 16, kCodingChained), 4u);
  EXPECT_EQ(be16_read(bytes) & 7, 1);
  EXPECT_EQ(be16_read(bytes + 2) & 7, 0);
}

TEST(SampleCodes, ChainedHeadWithRunCodeZeroIsOneSample) {
  uint8_t bytes[2];
  be16_write(bytes, 0x9000);
  // The 77 filling makes any sample the decoder leaves unwritten show up.
  Samples out(5, 77);
  EXPECT_EQ(sound_samples_decode(bytes, bytes + 2, out.data(), 16, kCodingChained, 5), bytes + 2);
  EXPECT_EQ(out[0], 0x9000 - 32768);
  EXPECT_EQ(out[1], 0);  // the rest of the block is silence, not stale values
}

// The mask keeps the top bits of the offset sample, within limits at both ends: 16 bits still lose
// the low three, which hold the run code, and 2 bits still keep three. At 8 bits 0x5678 decodes as
// 0x5600, at 2 bits as 0x4000.
TEST(SampleCodes, ChainedMaskFollowsTheBits) {
  const Samples values = {0x1234 - 32768, 0x5678 - 32768};
  uint8_t bytes[4];
  sound_samples_encode(values.data(), bytes, 2, 16, kCodingChained);
  const struct {
    uint32_t bits;
    uint16_t mask;
  } cases[] = {{8, 0xFF00}, {12, 0xFFF0}, {16, 0xFFF8}, {2, 0xE000}};
  for (const auto& c : cases) {
    Samples out(2);
    sound_samples_decode(bytes, bytes + 4, out.data(), c.bits, kCodingChained, 2);
    EXPECT_EQ(out[0], int64_t(0x1234 & c.mask) - 32768) << c.bits;
    EXPECT_EQ(out[1], int64_t(0x5678 & c.mask) - 32768) << c.bits;
  }
}

// Every code keeps what its precision allows: XOR-delta 16 exact, 8 the top byte, chained the
// top thirteen bits; the second channel decodes from where the first stopped.
TEST(SampleCodes, RoundTripsKeepTheirPrecision) {
  const struct {
    uint32_t bits, coding;
    int64_t keep;
  } cases[] = {{16, kCodingXorDelta, 0xFFFF}, {8, kCodingXorDelta, 0xFF00}, {16, kCodingChained, 0xFFF8},
               {13, kCodingChained, 0xFFF8}};
  // The short counts lie on both sides of the fifth sample, where the XOR chain switches to the
  // complement.
  for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 9u, 1000u}) {
    for (const auto& c : cases) {
      // Each channel has its own seed, so decoding the first channel twice would not pass for the
      // second.
      const Samples a = random_samples(n, n * 7 + c.bits), b = random_samples(n, n * 13 + c.coding);
      std::vector<uint8_t> bytes(2 * sound_encoded_size(n, c.bits, c.coding));
      uint32_t first = sound_samples_encode(a.data(), bytes.data(), n, c.bits, c.coding);
      uint32_t second = sound_samples_encode(b.data(), bytes.data() + first, n, c.bits, c.coding);
      ASSERT_EQ(first + second, bytes.size());
      Samples ra(n), rb(n);
      // The end covers both channels, so the first decode has to stop by its sample count and not
      // by running out of data.
      const uint8_t* end = bytes.data() + bytes.size();
      const uint8_t* p = sound_samples_decode(bytes.data(), end, ra.data(), c.bits, c.coding, n);
      ASSERT_EQ(p, bytes.data() + first);
      // A null output still walks the data and returns the position behind it, which lets a caller
      // skip a channel.
      ASSERT_EQ(sound_samples_decode(p, end, nullptr, c.bits, c.coding, n), end);
      ASSERT_EQ(sound_samples_decode(p, end, rb.data(), c.bits, c.coding, n), end);
      for (uint32_t i = 0; i < n; ++i) {
        // The mask applies to the offset value: at 8 bits, 100 becomes 0x8064, is cut to 0x8000
        // and comes back as 0.
        ASSERT_EQ(ra[i], ((a[i] + 32768) & c.keep) - 32768) << n << " " << c.bits << " " << c.coding << " @" << i;
        ASSERT_EQ(rb[i], ((b[i] + 32768) & c.keep) - 32768) << n << " " << c.bits << " " << c.coding << " @" << i;
      }
    }
  }
}

// For an unknown coding the encoder reports 0 bytes, and the decoder returns its input pointer
// unmoved, not null, with the output left as it was. A caller that checks only for null would not
// notice.
TEST(SampleCodes, UnknownCodingDoesNothing) {
  const Samples values = {1, 2};
  uint8_t bytes[4] = {9, 9, 9, 9};
  EXPECT_EQ(sound_samples_encode(values.data(), bytes, 2, 16, 2), 0u);
  Samples out = {5, 5};
  EXPECT_EQ(sound_samples_decode(bytes, bytes + 4, out.data(), 16, 2, 2), bytes);
  EXPECT_EQ(out, (Samples{5, 5}));
}

// A damaged record: data cut short, or a chain longer than the block says. Decoding answers
// null for the first and never writes past count for the second (the sanitizer watches the
// exact-size heap arrays).
TEST(SampleCodes, DamagedDataIsRefusedWithinBounds) {
  const Samples values = random_samples(40, 3);
  for (uint32_t coding : {kCodingChained, kCodingXorDelta}) {
    std::vector<uint8_t> full(sound_encoded_size(40, 16, coding));
    sound_samples_encode(values.data(), full.data(), 40, 16, coding);
    // Cuts at 1 and 7 bytes end in the middle of a two-byte word; the cut at 0 leaves no data at
    // all.
    for (size_t cut : {size_t(0), size_t(1), size_t(7), full.size() - 1}) {
      std::vector<uint8_t> part(full.begin(), full.begin() + cut);
      auto* out = new int64_t[40];
      EXPECT_EQ(sound_samples_decode(part.data(), part.data() + part.size(), out, 16, coding, 40), nullptr)
          << coding << " cut at " << cut;
      delete[] out;
    }
  }
  std::vector<uint8_t> chain(sound_encoded_size(40, 16, kCodingChained));
  sound_samples_encode(values.data(), chain.data(), 40, 16, kCodingChained);
  auto* small = new int64_t[3];
  // The count limits what is stored, not what is walked: three samples are written, yet the
  // returned pointer lies behind the whole chain of 40, where a second channel would begin.
  EXPECT_EQ(sound_samples_decode(chain.data(), chain.data() + chain.size(), small, 16, kCodingChained, 3),
            chain.data() + chain.size());
  EXPECT_EQ(small[2], ((values[2] + 32768) & 0xFFF8) - 32768);
  delete[] small;
}

}  // namespace
