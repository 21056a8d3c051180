// The decoder's block transform (shortcuts and 32-bit lanes) against the 64-bit reference
// transform followed by the level shift and clamping: the samples must be the same bits.
#include "codecs/jpeg_idct.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "codecs/dct8x8.h"

namespace {

void reference_samples(const int32_t* coefficients, uint8_t* out) {
  int32_t block[64];
  std::memcpy(block, coefficients, sizeof(block));
  dct8x8_inverse(block);
  for (int i = 0; i < 64; ++i) {
    int64_t v = int64_t(block[i]) + 128;
    out[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// Transforms through jpeg_idct_write into a plane with a margin around the block and checks
// the block's samples, that the margin is untouched and that the coefficients are kept.
void expect_same_samples(const int32_t* coefficients, const char* what) {
  uint32_t magnitude = 0;
  bool dc_only = true;
  for (int i = 0; i < 64; ++i) {
    int32_t v = coefficients[i];
    magnitude |= v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    if (i && v) dc_only = false;
  }
  uint8_t want[64];
  reference_samples(coefficients, want);
  constexpr int kStride = 24;
  uint8_t plane[kStride * 10];
  std::memset(plane, 0xA5, sizeof(plane));
  int32_t kept[64];
  std::memcpy(kept, coefficients, sizeof(kept));
  jpeg_idct_write(kept, magnitude, dc_only, plane + kStride + 8, kStride);
  EXPECT_EQ(std::memcmp(kept, coefficients, sizeof(kept)), 0) << what;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < kStride; ++x) {
      bool inside = y >= 1 && y < 9 && x >= 8 && x < 16;
      uint8_t expected = inside ? want[8 * (y - 1) + x - 8] : uint8_t(0xA5);
      ASSERT_EQ(plane[y * kStride + x], expected) << what << " at " << x << "," << y;
    }
}

TEST(JpegIdct, SamplesMatchTheReferenceTransform) {
  struct Case {
    const char* what;
    int32_t limit;  // largest magnitude of the random coefficients
    int count;      // non-zero coefficients per block
  } cases[] = {
      {"dc only", 1100, 1},   {"sparse", 200, 4},         {"typical", 1024, 20},
      {"dense", 2048, 64},    {"lane limit", 65535, 64},  {"just past the lane limit", 70000, 8},
      {"large", 1 << 24, 10}, {"sparse large", 65535, 2},
      {"pair limit", 32767, 64},  {"just past the pair limit", 40000, 8},
      {"pairs, then wider lanes between the passes", 8000, 64},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    for (int round = 0; round < 3000; ++round) {
      int32_t block[64] = {};
      std::uniform_int_distribution<int32_t> value(-c.limit, c.limit);
      block[0] = value(random);
      for (int i = 1; i < c.count; ++i) block[random() % 64] = value(random);
      expect_same_samples(block, c.what);
      if (HasFatalFailure()) return;
    }
  }
}

// Values at the edges of the 32-bit arithmetic: a lone DC coefficient whose column-pass value
// wraps in 32 bits, coefficients at the lane limit that push the row pass past it, and
// the extremes.
TEST(JpegIdct, EdgeValues) {
  const int32_t lone[] = {INT32_MAX, INT32_MIN, 1 << 28, -(1 << 28), 268435456 + 5, 65535,
                          -65536,    4,         12,      -4,         1023};
  for (int32_t v : lone) {
    int32_t block[64] = {};
    block[0] = v;
    expect_same_samples(block, "lone first coefficient");
  }
  int32_t flat[64];
  for (int32_t v : {65535, -65535, 65536, 40000}) {
    for (int32_t& f : flat) f = v;
    expect_same_samples(flat, "every coefficient alike");
    for (int i = 0; i < 64; ++i) flat[i] = (i & 1) ? v : -v;
    expect_same_samples(flat, "alternating signs");
  }
}

}  // namespace
