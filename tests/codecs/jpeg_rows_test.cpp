// The decoder's SSE2 and AVX2 row kernels (interpolation across, vertical mixing, colour
// conversion) against the plain loops over random rows of ragged widths: the bytes must be the
// same, nothing may be written past the row, and the sources are read only within their rows
// (heap rows of their exact size, for the address sanitizer).
#include "codecs/jpeg_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/jpeg_state.h"

namespace {

constexpr uint8_t kGuard = 0xA5;

std::vector<uint8_t> random_row(std::mt19937& random, int32_t n) {
  std::vector<uint8_t> row(static_cast<size_t>(n));
  // Runs of extremes as well as noise, so that clamping and the widest sums occur.
  const int style = int(random() % 3);
  for (uint8_t& v : row)
    v = style == 0 ? uint8_t(random()) : style == 1 ? uint8_t(random() % 2 ? 255 : 0)
                                                    : uint8_t(120 + random() % 16);
  return row;
}

const int kVectorSets[] = {kJpegRowsSse2, kJpegRowsAvx2};

TEST(JpegRows, UpsampleMatchesThePlainLoops) {
  std::mt19937 random(3);
  const JpegRowKernels& plain = jpeg_row_kernels(kJpegRowsPlain);
  for (int set : kVectorSets) {
    const JpegRowKernels& vector = jpeg_row_kernels(set);
    for (int32_t r = 1; r <= 4; ++r)
      for (int round = 0; round < 300; ++round) {
        const int32_t n = 1 + int32_t(random() % 90);
        // Widths short of, equal to and past the samples' reach, odd and even.
        const int32_t width = 1 + int32_t(random() % uint32_t(r * n + 6));
        const std::vector<uint8_t> s = random_row(random, n);
        std::vector<uint8_t> want(size_t(width) + 40, kGuard), got(want);
        plain.upsample(s.data(), n, r, want.data(), width);
        vector.upsample(s.data(), n, r, got.data(), width);
        ASSERT_EQ(got, want) << "set " << set << " ratio " << r << " n " << n << " width "
                             << width;
      }
  }
}

TEST(JpegRows, BlendMatchesThePlainLoops) {
  std::mt19937 random(5);
  const JpegRowKernels& plain = jpeg_row_kernels(kJpegRowsPlain);
  for (int set : kVectorSets) {
    const JpegRowKernels& vector = jpeg_row_kernels(set);
    for (int32_t r : {2, 4}) {
      for (int32_t p = 0; p < 4 * r; ++p) {
        const JpegTap tap = jpeg_tap_for(p, r, 3);
        for (int round = 0; round < 40; ++round) {
          const int32_t width = 1 + int32_t(random() % 100);
          const std::vector<uint8_t> a = random_row(random, width), b = random_row(random, width);
          std::vector<uint8_t> want(size_t(width) + 40, kGuard), got(want);
          plain.blend(a.data(), b.data(), tap, want.data(), width);
          vector.blend(a.data(), b.data(), tap, got.data(), width);
          ASSERT_EQ(got, want) << "set " << set << " ratio " << r << " position " << p
                               << " width " << width;
        }
      }
    }
  }
}

TEST(JpegRows, ConvertMatchesThePlainLoops) {
  std::mt19937 random(7);
  const JpegRowKernels& plain = jpeg_row_kernels(kJpegRowsPlain);
  for (int set : kVectorSets) {
    const JpegRowKernels& vector = jpeg_row_kernels(set);
    for (uint8_t kind : {kJpegGrey, kJpegYcc, kJpegRgb, kJpegYcck, kJpegCmyk})
      for (int round = 0; round < 200; ++round) {
        const int32_t width = 1 + int32_t(random() % 75);
        std::vector<uint8_t> rows[4];
        const uint8_t* chan[4];
        for (int i = 0; i < 4; ++i) {
          rows[i] = random_row(random, width);
          chan[i] = rows[i].data();
        }
        std::vector<uint32_t> want(size_t(width) + 20, 0xA5A5A5A5u), got(want);
        plain.convert(kind, chan, want.data(), width);
        vector.convert(kind, chan, got.data(), width);
        ASSERT_EQ(got, want) << "set " << set << " kind " << int(kind) << " width " << width;
      }
  }
}

// Every Cb and Cr pair with dark, middle and bright Y: the whole range of the colour sums.
TEST(JpegRows, ConvertCoversEveryChromaPair) {
  const JpegRowKernels& plain = jpeg_row_kernels(kJpegRowsPlain);
  std::vector<uint8_t> y(256), cb(256), cr(256);
  for (int i = 0; i < 256; ++i) cr[size_t(i)] = uint8_t(i);
  for (int set : kVectorSets) {
    const JpegRowKernels& vector = jpeg_row_kernels(set);
    for (uint8_t level : {0, 1, 128, 254, 255})
      for (int blue = 0; blue < 256; ++blue) {
        std::fill(y.begin(), y.end(), level);
        std::fill(cb.begin(), cb.end(), uint8_t(blue));
        const uint8_t* chan[4] = {y.data(), cb.data(), cr.data(), y.data()};
        std::vector<uint32_t> want(256), got(256);
        plain.convert(kJpegYcc, chan, want.data(), 256);
        vector.convert(kJpegYcc, chan, got.data(), 256);
        ASSERT_EQ(got, want) << "set " << set << " Y " << int(level) << " Cb " << blue;
      }
  }
}

}  // namespace
