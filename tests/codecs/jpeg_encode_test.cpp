// Files the encoder writes, read by the independent decoders of Debian (djpeg, ImageMagick)
// and by our own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include "codecs/jpeg_encoder.h"
#include "codecs/jpeg_memory.h"
#include "codecs/jpeg_planes.h"
#include "tests/codecs/jpeg_fixtures.h"

namespace {

std::vector<uint32_t> words_of(const RgbPicture& p) {
  std::vector<uint32_t> words(size_t(p.width) * p.height);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t* b = &p.bytes[i * p.channels];
    words[i] = p.channels == 1 ? 0xFF000000u | b[0] * 0x010101u
                               : 0xFF000000u | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
  }
  return words;
}

std::vector<uint8_t> encode(const std::vector<uint32_t>& words, int32_t w, int32_t h,
                            int32_t quality, uint32_t aspect = 0) {
  JpegSink sink{-1, nullptr, 0, 0};
  EXPECT_EQ(jpeg_encode(words.data(), w, h, quality, aspect, kJpegEncodeDetectGrey, &sink),
            STATUS_OK);
  std::vector<uint8_t> bytes(sink.data, sink.data + sink.size);
  std::free(sink.data);
  return bytes;
}

// The frame header's component count and the sampling factors of the first component.
void frame_of(const std::vector<uint8_t>& data, int* count, int* sampling) {
  for (size_t i = 0; i + 12 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {
      *count = data[i + 9];
      *sampling = data[i + 11];
      return;
    }
  *count = *sampling = 0;
}

struct Case {
  const char* name;
  int32_t width, height, quality;
  bool grey;
  int count, sampling;
  int max_difference;
};

class WrittenFiles : public testing::TestWithParam<Case> {};

TEST_P(WrittenFiles, IndependentDecodersReadThem) {
  const Case& c = GetParam();
  RgbPicture source = test_picture(c.width, c.height, c.grey, true);
  std::vector<uint8_t> data = encode(words_of(source), c.width, c.height, c.quality);
  int count, sampling;
  frame_of(data, &count, &sampling);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(sampling, c.sampling);
  ASSERT_GE(data.size(), 2u);
  EXPECT_EQ(data[data.size() - 2], 0xFF);
  EXPECT_EQ(data[data.size() - 1], 0xD9);

  std::string jpeg = temp_path(std::string(c.name) + ".jpg");
  std::string decoded = temp_path(std::string(c.name) + ".ppm");
  ASSERT_TRUE(write_file(jpeg, data));
  ASSERT_TRUE(run("djpeg -pnm -outfile " + decoded + " " + jpeg));
  RgbPicture got;
  ASSERT_TRUE(read_pnm(decoded, &got));
  EXPECT_EQ(got.width, c.width);
  EXPECT_EQ(got.height, c.height);
  EXPECT_EQ(got.channels, c.grey ? 1 : 3);
  std::vector<uint32_t> got_words = words_of(got);
  Difference d = compare(source, got_words.data(), c.width);
  EXPECT_LE(d.max, c.max_difference) << c.name;
  EXPECT_LE(d.mean, 3.0) << c.name;

  // ImageMagick agrees on size and colour space.
  std::string info = temp_path(std::string(c.name) + ".txt");
  ASSERT_TRUE(run("identify -format '%w %h %[colorspace]' " + jpeg + " > " + info));
  std::vector<uint8_t> text = read_file(info);
  std::string expected = std::to_string(c.width) + " " + std::to_string(c.height) +
                         (c.grey ? " Gray" : " sRGB");
  EXPECT_EQ(std::string(text.begin(), text.end()), expected);

  // And our own decoder reads it as djpeg does, within rounding.
  JpegState* state = nullptr;
  ASSERT_EQ(jpeg_decode_memory(data.data(), int64_t(data.size()), nullptr, 0, 0, 0, 0, &state),
            STATUS_OK);
  uint32_t* words;
  int32_t fw, fh;
  jpeg_memory_result(&words, &fw, &fh, state);
  EXPECT_LE(compare(got, words, fw).max, 12);
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
  for (const std::string& path : {jpeg, decoded, info}) std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, WrittenFiles,
    testing::Values(Case{"q100_420", 67, 45, 100, false, 3, 0x22, 90},
                    Case{"q200_422", 67, 45, 200, false, 3, 0x21, 60},
                    Case{"q240_444", 67, 45, 240, false, 3, 0x11, 24},
                    Case{"q255", 16, 16, 255, false, 3, 0x11, 8},
                    Case{"grey", 45, 23, 180, true, 1, 0x11, 24},
                    Case{"two_pixels", 2, 1, 240, false, 3, 0x11, 24},
                    Case{"wide_row", 300, 1, 230, false, 3, 0x11, 40},
                    // Transformed in several bands of rows, the last one short.
                    Case{"tall_bands_420", 67, 300, 100, false, 3, 0x22, 90},
                    // So wide that a band holds only two MCU rows.
                    Case{"wide_bands_444", 15000, 20, 240, false, 3, 0x11, 24}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Peak signal-to-noise ratio in dB of decoded words against the source words.
double psnr_of(const std::vector<uint32_t>& source, const uint32_t* decoded, int32_t w, int32_t h,
               int32_t stride) {
  double sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        const double d = double(int(source[size_t(y) * w + x] >> shift & 255) -
                                int(decoded[int64_t(y) * stride + x] >> shift & 255));
        sum += d * d;
      }
  const double mse = sum / (3.0 * w * h);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// At the highest quality every quantiser is 1 and no chroma is subsampled: what is left is the
// colour conversion both ways (djpeg reads these files back at 51.7 dB, as cjpeg's own at
// quality 100; our decoder's conversion floors and costs 2 dB). Grey pictures come back to
// within the transform's own rounding, a level at most.
TEST(JpegEncode, HighestQualityRoundTripsClosely) {
  const int32_t w = 67, h = 45;
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    std::vector<uint32_t> words = words_of(test_picture(w, h, grey, true));
    if (grey) {  // white and near white too
      words[0] = 0xFFFFFFFFu;
      words[1] = 0xFFFEFEFEu;
    }
    std::vector<uint8_t> data = encode(words, w, h, 255);
    JpegState* state = nullptr;
    ASSERT_EQ(jpeg_decode_memory(data.data(), int64_t(data.size()), nullptr, 0, 0, 0, 0, &state),
              STATUS_OK);
    uint32_t* decoded;
    int32_t fw, fh;
    jpeg_memory_result(&decoded, &fw, &fh, state);
    if (grey) {
      int worst = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          worst = std::max(worst, std::abs(int(words[size_t(y) * w + x] & 255) -
                                           int(decoded[int64_t(y) * fw + x] & 255)));
      EXPECT_LE(worst, 1);
    } else {
      EXPECT_GE(psnr_of(words, decoded, w, h, fw), 49.0);
    }
    jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
  }
}

// The encoder's colour conversion lands on the nearest level of JFIF's exact sums (the 10-bit
// factors are a little off, so within 0.6 of a level), never a level below as truncation does.
TEST(JpegEncode, ColourConversionRoundsToNearest) {
  const int32_t w = 16, h = 16;
  std::vector<uint32_t> words(size_t(w) * h);
  uint32_t seed = 99;
  for (uint32_t& word : words) {
    seed = seed * 1103515245u + 12345u;
    word = 0xFF000000u | seed >> 8;
  }
  std::vector<uint8_t> samples[3];
  JpegEncodePlane planes[3];
  for (int i = 0; i < 3; ++i) {
    samples[i].assign(size_t(w) * h, 0);
    planes[i].samples = samples[i].data();
    planes[i].width = w;
    planes[i].height = h;
  }
  jpeg_fill_plane_rows(words.data(), w, h, false, 1, 1, 0, h, planes);
  double worst = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const double r = words[i] >> 16 & 255, g = words[i] >> 8 & 255, b = words[i] & 255;
    const double exact[3] = {0.299 * r + 0.587 * g + 0.114 * b,
                             128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
                             128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::fabs(samples[c][i] - std::min(255.0, exact[c])));
  }
  EXPECT_LE(worst, 0.6);
}

TEST(JpegEncode, QuantisationFollowsQuality) {
  struct Q {
    int32_t quality;
    uint8_t first_row[8];
  } cases[] = {{128, {10, 10, 11, 14, 20, 35, 45, 59}},
               {192, {1, 1, 2, 2, 3, 5, 7, 10}},
               {255, {1, 1, 1, 1, 1, 1, 1, 1}},
               {0, {254, 254, 254, 254, 254, 254, 254, 254}}};
  std::vector<uint32_t> pixel(64, 0xFF102030u);
  for (const Q& q : cases) {
    std::vector<uint8_t> data = encode(pixel, 8, 8, q.quality);
    size_t dqt = 0;
    for (size_t i = 0; i + 1 < data.size(); ++i)
      if (data[i] == 0xFF && data[i + 1] == 0xDB) {
        dqt = i + 5;
        break;
      }
    ASSERT_GT(dqt, 0u);
    // Zig-zag positions of the first row: 0, 1, 5, 6, 14, 15, 27, 28.
    const int positions[8] = {0, 1, 5, 6, 14, 15, 27, 28};
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(data[dqt + positions[i]], q.first_row[i]) << q.quality << " " << i;
  }
}

TEST(JpegEncode, FlatGreyHasOneSymbolTables) {
  std::vector<uint32_t> flat(32 * 32, 0xFF808080u);
  std::vector<uint8_t> data = encode(flat, 32, 32, 128);
  int count, sampling;
  frame_of(data, &count, &sampling);
  EXPECT_EQ(count, 1);
  int tables = 0;
  for (size_t i = 0; i + 22 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC4) {
      ++tables;
      EXPECT_EQ(data[i + 3], 20);      // one symbol
      EXPECT_EQ(data[i + 5], 1);       // of one bit
      EXPECT_EQ(data[i + 21], 0);      // symbol 0
    }
  EXPECT_EQ(tables, 2);
  // No 0xFF in the entropy-coded data is followed by anything but 0x00.
  for (size_t i = 0; i + 3 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA)
      for (size_t j = i + 2 + (data[i + 2] << 8 | data[i + 3]); j + 2 < data.size(); ++j)
        if (data[j] == 0xFF) EXPECT_EQ(data[j + 1], 0);
}

TEST(JpegEncode, DensityCarriesTheAspect) {
  std::vector<uint32_t> pixels(640 * 480, 0xFF808080u);
  struct A {
    uint32_t aspect;
    int density;
  } cases[] = {{37449, 300}, {39321, 339}};
  for (const A& a : cases) {
    std::vector<uint8_t> data = encode(pixels, 640, 480, 100, a.aspect);
    EXPECT_EQ(data[14] << 8 | data[15], 300);
    EXPECT_EQ(data[16] << 8 | data[17], a.density);
  }
}

TEST(JpegEncode, FailedWriteAnswers1008) {
  std::vector<uint32_t> pixels(64 * 64, 0xFF336699u);
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  JpegSink sink{fd, nullptr, 0, 0};
  EXPECT_EQ(jpeg_encode(pixels.data(), 64, 64, 100, 0, 0, &sink), STATUS_IO);
  close(fd);
  JpegSink empty{-1, nullptr, 0, 0};
  EXPECT_EQ(jpeg_encode(pixels.data(), 0, 64, 100, 0, 0, &empty), STATUS_DAMAGED);
}

// Tall enough that the picture is transformed in many bands, shared out on every count.
TEST(JpegEncode, ResultDoesNotDependOnThreads) {
  const int32_t w = 123, h = 1031;
  std::vector<uint32_t> words = words_of(test_picture(w, h, false));
  int threads = omp_get_max_threads();
  for (int32_t quality : {100, 200, 250}) {
    SCOPED_TRACE(quality);
    omp_set_num_threads(1);
    const std::vector<uint8_t> one = encode(words, w, h, quality);
    for (int n : {2, 3, 8}) {
      omp_set_num_threads(n);
      EXPECT_EQ(encode(words, w, h, quality), one) << n << " threads";
    }
  }
  omp_set_num_threads(threads);
}

// A second encoding with the stored set-up writes the same file without the counting pass; a
// set-up of another size, an empty one, or pixels that need a symbol its tables lack answer
// 1004 instead of writing a broken file, and write nothing.
TEST(JpegEncode, AgainReusesTheStoredSetUp) {
  const int32_t w = 96, h = 64;
  std::vector<uint32_t> grey(size_t(w) * h, 0xFF808080u);
  for (size_t i = 0; i < grey.size(); i += 7) grey[i] = 0xFF202020u;
  for (const std::vector<uint32_t>& words :
       {words_of(test_picture(w, h, false)), grey}) {
    JpegEncodeSetup setup{};
    JpegSink first{-1, nullptr, 0, 0};
    ASSERT_EQ(jpeg_encode(words.data(), w, h, 120, 0, kJpegEncodeDetectGrey, &first, &setup),
              STATUS_OK);
    JpegSink again{-1, nullptr, 0, 0};
    ASSERT_EQ(jpeg_encode_again(words.data(), w, h, 0, &setup, &again), STATUS_OK);
    EXPECT_EQ(std::vector<uint8_t>(again.data, again.data + again.size),
              std::vector<uint8_t>(first.data, first.data + first.size));
    std::free(first.data);
    std::free(again.data);
    JpegSink other{-1, nullptr, 0, 0};
    EXPECT_EQ(jpeg_encode_again(words.data(), w, h - 8, 0, &setup, &other), STATUS_DAMAGED);
    std::free(other.data);
  }
  JpegSink none{-1, nullptr, 0, 0};
  JpegEncodeSetup empty{};
  EXPECT_EQ(jpeg_encode_again(grey.data(), w, h, 0, &empty, &none), STATUS_DAMAGED);
  std::free(none.data);

  // Flat grey needs few symbols; a noisy picture of the same size needs many more.
  JpegEncodeSetup setup{};
  JpegSink flat{-1, nullptr, 0, 0};
  ASSERT_EQ(jpeg_encode(grey.data(), w, h, 120, 0, kJpegEncodeDetectGrey, &flat, &setup),
            STATUS_OK);
  std::free(flat.data);
  std::vector<uint32_t> noisy(grey.size());
  uint32_t seed = 7;
  for (uint32_t& p : noisy) {
    seed = seed * 1103515245 + 12345;
    uint32_t v = seed >> 24;
    p = 0xFF000000u | v << 16 | v << 8 | v;
  }
  JpegSink changed{-1, nullptr, 0, 0};
  EXPECT_EQ(jpeg_encode_again(noisy.data(), w, h, 0, &setup, &changed), STATUS_DAMAGED);
  EXPECT_EQ(changed.size, 0) << "the missing symbols are found before anything is written";
  std::free(changed.data);
}

// Any step size writes the same bytes as the one-call encoder, and progress only grows.
TEST(JpegEncode, SteppedEncodingIsByteIdentical) {
  const int32_t w = 150, h = 70;
  std::vector<uint32_t> words = words_of(test_picture(w, h, false, true));
  for (int32_t quality : {60, 200, 250}) {
    const std::vector<uint8_t> expected = encode(words, w, h, quality);
    for (int64_t mcus : {1, 7, 512}) {
      SCOPED_TRACE(std::to_string(quality) + " / " + std::to_string(mcus));
      JpegSink sink{-1, nullptr, 0, 0};
      Status status;
      JpegEncoder* e = jpeg_encoder_begin(words.data(), w, h, quality, 0, kJpegEncodeDetectGrey,
                                          &sink, &status);
      ASSERT_NE(e, nullptr);
      uint32_t progress = 0;
      int steps = 0;
      do {
        status = jpeg_encoder_step(e, mcus);
        EXPECT_GE(jpeg_encoder_progress(e), progress);
        progress = jpeg_encoder_progress(e);
        ++steps;
      } while (status == STATUS_CONTINUE);
      jpeg_encoder_free(e);
      EXPECT_EQ(status, STATUS_OK);
      EXPECT_EQ(progress, 255u);
      // Each pass takes one step for each group of MCUs begun.
      const int64_t mx = quality > 224 ? (w + 7) / 8 : (w + 15) / 16;
      const int64_t my = quality >= 128 ? (h + 7) / 8 : (h + 15) / 16;
      EXPECT_EQ(steps, 2 * ((mx * my + mcus - 1) / mcus));
      EXPECT_EQ(std::vector<uint8_t>(sink.data, sink.data + sink.size), expected);
      std::free(sink.data);
    }
  }
}

}  // namespace
