// Decoding JPEG files that libjpeg's cjpeg wrote, against djpeg's output of the same file, and
// damaged files, which must be refused without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstring>

#include "codecs/jpeg_memory.h"
#include "tests/codecs/jpeg_fixtures.h"
#include "tests/support/source_paths.h"

namespace {

// Feeds JPEG bytes to the in-memory decoder and checks the status, the sizes and the pixels that
// come back. Most inputs are made on the spot by running cjpeg or jpegtran on a generated picture,
// then compared with djpeg's output, with another decode, or patched at offsets counted from a
// marker. A decoder state starts as a null pointer, may serve several decodes in turn, and is
// released by a call with null data, so results have to be read or copied before that call.
struct Decoded {
  Status status;
  int32_t width, height;
  // The whole padded frame, so it usually holds more words than width times height.
  std::vector<uint32_t> pixels;
  // Words from one row to the next: the padded frame width, not the picture's width.
  int32_t stride;
};

// Decodes with a state of its own. The null target and the zeros after it ask for the whole
// picture in the decoder's own buffer, which is why the pixels are copied out before the state
// goes. On failure the sizes stay 0 and pixels stays empty, so callers check status first.
Decoded decode(const std::vector<uint8_t>& data) {
  JpegState* state = nullptr;
  Decoded d{};
  d.status = jpeg_decode_memory(data.data(), int64_t(data.size()), nullptr, 0, 0, 0, 0, &state);
  if (d.status == STATUS_OK) {
    uint32_t* words;
    int32_t fw, fh;
    jpeg_memory_result(&words, &fw, &fh, state);
    d.width = state->width;
    d.height = state->height;
    d.stride = fw;
    d.pixels.assign(words, words + int64_t(fw) * fh);
  }
  // Runs after a failed decode too, since a failure can leave a state behind; with a null state
  // the call does nothing and still answers STATUS_OK.
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
  return d;
}

struct Interop {
  // Used in the temporary file names and as the test's name suffix, so it must be unique and made
  // of letters, digits and underscores, as GoogleTest demands.
  const char* name;
  const char* options;
  int32_t width, height;
  // Describes the source picture given to cjpeg, not the JPEG: the "grayscale" case has a colour
  // source and lets the option drop the colour.
  bool grey;
};

class CjpegFiles : public testing::TestWithParam<Interop> {};

TEST_P(CjpegFiles, DecodeCloseToDjpeg) {
  const Interop& c = GetParam();
  std::string source = temp_path(std::string(c.name) + ".pnm");
  std::string jpeg = temp_path(std::string(c.name) + ".jpg");
  std::string reference = temp_path(std::string(c.name) + "_ref.pnm");
  ASSERT_TRUE(write_pnm(source, test_picture(c.width, c.height, c.grey)));
  ASSERT_TRUE(run(std::string("cjpeg ") + c.options + " -outfile " + jpeg + " " + source));
  ASSERT_TRUE(run("djpeg -pnm -outfile " + reference + " " + jpeg));
  RgbPicture expected;
  ASSERT_TRUE(read_pnm(reference, &expected));

  Decoded got = decode(read_file(jpeg));
  ASSERT_EQ(got.status, STATUS_OK);
  EXPECT_EQ(got.width, c.width);
  EXPECT_EQ(got.height, c.height);
  Difference d = compare(expected, got.pixels.data(), got.stride);
  // Decoders may round the inverse transform and interpolate chroma differently, so single samples
  // get some room, while the tight mean still catches a shift of the whole picture.
  EXPECT_LE(d.max, 12) << c.name;
  EXPECT_LE(d.mean, 1.0) << c.name;
  // A failed ASSERT returns before this line and leaves the files for inspection; a failed EXPECT
  // does not.
  for (const std::string& path : {source, jpeg, reference}) std::remove(path.c_str());
}

// Most sizes are no multiple of the 8 or 16 pixel MCU, so the last column and row of MCUs are
// partly padding: 17 x 9 at 2x2 needs two MCUs across for a single extra pixel. A plain number
// after -restart counts MCU rows, one with "b" counts MCUs. With -rgb the components are stored
// without conversion to YCbCr, so the decoder must not convert them back.
INSTANTIATE_TEST_SUITE_P(
    Files, CjpegFiles,
    testing::Values(Interop{"baseline", "-quality 90", 67, 45, false},
                    Interop{"progressive", "-progressive", 67, 45, false},
                    Interop{"restart", "-restart 1 -quality 80", 67, 45, false},
                    Interop{"restart_blocks", "-restart 3b", 40, 33, false},
                    Interop{"sample_1x1", "-sample 1x1", 33, 17, false},
                    Interop{"sample_2x1", "-sample 2x1", 33, 17, false},
                    Interop{"sample_2x2", "-sample 2x2", 17, 9, false},
                    Interop{"progressive_2x2", "-progressive -sample 2x2", 50, 30, false},
                    Interop{"progressive_1x1", "-progressive -sample 1x1", 31, 29, false},
                    Interop{"grayscale", "-grayscale", 45, 23, false},
                    Interop{"grey_source", "", 45, 23, true},
                    Interop{"grey_progressive", "-progressive", 45, 23, true},
                    Interop{"optimize", "-optimize -quality 95", 64, 48, false},
                    Interop{"one_pixel", "", 1, 1, false},
                    Interop{"large_rgb", "-rgb -sample 1x1", 23, 12, false}),
    [](const testing::TestParamInfo<Interop>& info) { return std::string(info.param.name); });

// The temporary names are the same on every call, so the bytes are read into memory and both files
// removed before returning.
std::vector<uint8_t> cjpeg_file(const char* options, int32_t w, int32_t h) {
  std::string source = temp_path("src.pnm"), jpeg = temp_path("made.jpg");
  write_pnm(source, test_picture(w, h, false));
  run(std::string("cjpeg ") + options + " -outfile " + jpeg + " " + source);
  std::vector<uint8_t> data = read_file(jpeg);
  std::remove(source.c_str());
  std::remove(jpeg.c_str());
  return data;
}

// Offset of the first byte after a marker code, or 0.
size_t find_marker(const std::vector<uint8_t>& data, uint8_t code) {
  // A plain search for the byte pair, not a walk from segment to segment, so it stops at the first
  // match wherever that lies. A match at offset 0 already returns 2, which leaves 0 free to mean
  // "not found".
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == code) return i + 2;
  return 0;
}

// The frame is rounded up to whole MCUs: 8 x 8 pixels at 1x1 sampling, 16 x 16 at 2x2. So 642
// becomes 41 x 16 = 656, and 17 x 9 becomes 32 x 16. One state is carried through all the cases.
TEST(JpegDecode, PaddedSizesOfTheResult) {
  JpegState* state = nullptr;
  struct Case {
    int32_t w, h;
    const char* options;
    int32_t fw, fh;
  } cases[] = {{640, 480, "-sample 1x1", 640, 480},
               {642, 480, "-sample 2x2", 656, 480},
               {17, 9, "-sample 2x2", 32, 16}};
  for (const Case& c : cases) {
    std::vector<uint8_t> data = cjpeg_file(c.options, c.w, c.h);
    ASSERT_EQ(jpeg_decode_memory(data.data(), int64_t(data.size()), nullptr, 0, 0, 0, 0, &state),
              STATUS_OK);
    int32_t fw, fh;
    // The pixel pointer may be null when just the sizes are wanted.
    ASSERT_EQ(jpeg_memory_result(nullptr, &fw, &fh, state), STATUS_OK);
    EXPECT_EQ(fw, c.fw);
    EXPECT_EQ(fh, c.fh);
  }
  // 6 + 2 + 2 = 10 counts the blocks that cover the picture; the padded 32 x 16 frame has 4 x 2 Y
  // blocks and would give 12. The state is that of the loop's last case, so 17 x 9 must stay last.
  EXPECT_EQ(state->work_total, 10u);  // 17 x 9 in 4:2:0: Y 3 x 2, Cb and Cr 2 x 1 blocks
  // Releasing sets the caller's pointer to null, and a second release is harmless.
  EXPECT_EQ(jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state), STATUS_OK);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state), STATUS_OK);
}

// An 8 x 6 target is placed at column 15, row 7 of a 20 x 10 picture, so just 5 columns and 3 rows
// of it lie inside. The rest must be opaque mid grey. All of the rectangle still falls within the
// padded 24 x 16 frame, so this also shows that padding pixels are not handed out as picture.
TEST(JpegDecode, TargetBufferTakesARectangle) {
  std::vector<uint8_t> data = cjpeg_file("-sample 1x1 -quality 100", 20, 10);
  Decoded whole = decode(data);
  ASSERT_EQ(whole.status, STATUS_OK);
  JpegState* state = nullptr;
  std::vector<uint32_t> target(8 * 6, 0);
  // A target with width 0 is refused before any state is made.
  EXPECT_EQ(jpeg_decode_memory(data.data(), int64_t(data.size()), target.data(), 0, 6, 0, 0,
                               &state),
            STATUS_DENIED);
  EXPECT_EQ(state, nullptr);
  ASSERT_EQ(jpeg_decode_memory(data.data(), int64_t(data.size()), target.data(), 8, 6, 15, 7,
                               &state),
            STATUS_OK);
  uint32_t* words;
  int32_t w, h;
  jpeg_memory_result(&words, &w, &h, state);
  // The result is the caller's own buffer, and its row length is the rectangle's 8 words rather
  // than the padded frame width.
  EXPECT_EQ(words, target.data());
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // x 4, y 2 reads column 19, row 9, the picture's last pixel; x 5 would be column 20 and
      // expects grey.
      uint32_t want = (x + 15 < 20 && y + 7 < 10) ? whole.pixels[size_t(y + 7) * whole.stride + x + 15]
                                                  : 0xFF808080u;
      EXPECT_EQ(target[size_t(y) * 8 + x], want) << x << "," << y;
    }
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
}

// JPEG lets any number of 0xFF bytes stand before a marker code, so the extra ones must change
// nothing in the pixels.
TEST(JpegDecode, FillBytesBeforeMarkersAreSkipped) {
  std::vector<uint8_t> data = cjpeg_file("", 30, 20);
  Decoded plain = decode(data);
  size_t sos = find_marker(data, 0xDA);
  ASSERT_GT(sos, 2u);
  // find_marker points behind the two marker bytes, so minus 2 inserts in front of the marker's
  // own 0xFF.
  data.insert(data.begin() + long(sos - 2), {0xFF, 0xFF, 0xFF});
  // Searched after the first insertion, so the offset fits the data as it now is.
  size_t dqt = find_marker(data, 0xDB);
  data.insert(data.begin() + long(dqt - 2), {0xFF, 0xFF});
  Decoded filled = decode(data);
  ASSERT_EQ(filled.status, STATUS_OK);
  EXPECT_EQ(filled.pixels, plain.pixels);
}

// Data that ends outside a segment or inside the scan answers 1008; a segment cut inside its
// body is damaged (1004).
TEST(JpegDecode, CutShortDataAnswersEndOfData) {
  std::vector<uint8_t> data = cjpeg_file("", 64, 64);
  // A scan header for three components takes 12 bytes: 2 of length, 1 count, 3 x 2 for the
  // components and 3 for the spectral and approximation fields. The sum is the first entropy-coded
  // byte.
  size_t scan = find_marker(data, 0xDA) + 12;
  ASSERT_GT(scan, 12u);
  // In turn: just the start marker, a few bytes of the scan, half of the scan, and everything but
  // the end marker.
  for (size_t keep : {size_t(2), scan + 5, (scan + data.size()) / 2, data.size() - 2}) {
    std::vector<uint8_t> cut(data.begin(), data.begin() + long(keep));
    EXPECT_EQ(decode(cut).status, STATUS_IO) << keep;
  }
  // The start marker takes 2 bytes and cjpeg's JFIF segment 18, so 30 bytes end inside the first
  // quantisation table.
  std::vector<uint8_t> in_segment(data.begin(), data.begin() + 30);
  EXPECT_EQ(decode(in_segment).status, STATUS_DAMAGED);
}

TEST(JpegDecode, DamagedHeadersAreRefused) {
  std::vector<uint8_t> good = cjpeg_file("", 24, 16);
  std::vector<uint8_t> progressive = cjpeg_file("-progressive", 24, 16);
  size_t sof = find_marker(good, 0xC0), sos = find_marker(good, 0xDA);
  size_t psos = find_marker(progressive, 0xDA);
  ASSERT_TRUE(sof && sos && psos);
  // Offsets count from behind the marker. In the frame header: precision at 2, height at 3, width
  // at 5, component count at 7, then id, sampling and table for each component from 8. In the scan
  // header: count at 2, first id at 3, its tables at 4, and Se at 10 with three components. Minus
  // 1 is the marker code itself: a coding process the decoder does not take answers STATUS_DENIED,
  // a bad field STATUS_DAMAGED.
  struct Case {
    const char* what;
    std::vector<uint8_t>* base;
    size_t offset;
    uint8_t value;
    Status want;
  } cases[] = {
      {"precision 12", &good, sof + 2, 12, STATUS_DAMAGED},
      {"width 0", &good, sof + 6, 0, STATUS_DAMAGED},
      {"two components", &good, sof + 7, 2, STATUS_DAMAGED},
      {"sampling factor 5", &good, sof + 9, 0x51, STATUS_DAMAGED},
      {"sampling factor 0", &good, sof + 9, 0x01, STATUS_DAMAGED},
      {"sampling 3 against 2", &good, sof + 12, 0x32, STATUS_DAMAGED},
      {"quant table 4", &good, sof + 10, 4, STATUS_DAMAGED},
      {"arithmetic coding", &good, sof - 1, 0xC9, STATUS_DENIED},
      {"lossless", &good, sof - 1, 0xC3, STATUS_DENIED},
      {"unknown scan component", &good, sos + 3, 9, STATUS_DAMAGED},
      {"huffman table 5", &good, sos + 4, 0x05, STATUS_DAMAGED},
      {"scan count 0", &good, sos + 2, 0, STATUS_DAMAGED},
      {"sequential Se 40", &good, sos + 10, 40, STATUS_DAMAGED},
      {"progressive Ss 0 Se 5", &progressive, psos + 10, 5, STATUS_DAMAGED},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so the one patched byte is the sole cause of the refusal.
    std::vector<uint8_t> data = *c.base;
    data[c.offset] = c.value;
    EXPECT_EQ(decode(data).status, c.want) << c.what;
  }
  // Height 0 (the picture is 16 high).
  std::vector<uint8_t> data = good;
  data[sof + 3] = data[sof + 4] = 0;
  EXPECT_EQ(decode(data).status, STATUS_DAMAGED);
  // A second frame header.
  data = good;
  std::vector<uint8_t> frame(good.begin() + long(sof - 2), good.begin() + long(sof + 2 + 17));
  data.insert(data.begin() + long(sos - 2), frame.begin(), frame.end());
  EXPECT_EQ(decode(data).status, STATUS_DAMAGED);
}

TEST(JpegDecode, OversubscribedHuffmanTableIsRefused) {
  std::vector<uint8_t> data = cjpeg_file("", 24, 16);
  // Two length bytes and the table's class and id come first, so offset 3 is the number of 1-bit
  // codes, of which at most two (0 and 1) can exist.
  size_t dht = find_marker(data, 0xC4);
  ASSERT_GT(dht, 0u);
  // Three codes of length 1 cannot exist; the symbols are taken from the following bytes.
  data[dht + 3] = 3;
  EXPECT_EQ(decode(data).status, STATUS_DAMAGED);
}

// jpegtran rewrites a file without touching its quantised coefficients: progressive scans
// (with successive approximation), restart intervals and other Huffman tables must give the
// very same pixels as the baseline file they came from.
TEST(JpegDecode, LosslessRewritesDecodeAlike) {
  struct Case {
    const char* cjpeg;
    const char* jpegtran;
  } cases[] = {{"-sample 2x2 -quality 92", "-progressive"},
               {"-sample 1x1 -quality 75", "-progressive"},
               {"-sample 2x1 -quality 85", "-progressive -restart 3"},
               {"-sample 2x2 -quality 70", "-progressive -restart 7b"},
               {"-grayscale -quality 90", "-progressive"},
               {"-sample 1x1 -quality 100", "-progressive"},
               {"-sample 2x2 -quality 60", "-restart 1"},
               {"-sample 2x2 -quality 98", "-optimize"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> baseline = cjpeg_file(c.cjpeg, 203, 150);
    std::string in = temp_path("lossless_in.jpg"), out = temp_path("lossless_out.jpg");
    ASSERT_TRUE(write_file(in, baseline));
    ASSERT_TRUE(run(std::string("jpegtran ") + c.jpegtran + " -outfile " + out + " " + in));
    std::vector<uint8_t> rewritten = read_file(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    // If jpegtran had returned the same bytes, equal pixels would prove nothing.
    ASSERT_NE(rewritten, baseline);
    Decoded want = decode(baseline), got = decode(rewritten);
    ASSERT_EQ(want.status, STATUS_OK);
    ASSERT_EQ(got.status, STATUS_OK) << c.cjpeg << " / " << c.jpegtran;
    // The vectors hold the padded frame, so the padding beyond 203 x 150 has to agree as well.
    EXPECT_TRUE(got.pixels == want.pixels) << c.cjpeg << " / " << c.jpegtran;
  }
}

TEST(JpegDecode, ResultDoesNotDependOnThreads) {
  int threads = omp_get_max_threads();
  for (const char* options : {"-sample 2x2", "-progressive -sample 2x1", "-sample 1x1"}) {
    std::vector<uint8_t> data = cjpeg_file(options, 301, 517);
    omp_set_num_threads(1);
    Decoded one = decode(data);
    omp_set_num_threads(4);
    Decoded four = decode(data);
    // Restored before the ASSERT, which may return: the thread count is process-wide and would
    // carry over into later tests.
    omp_set_num_threads(threads);
    ASSERT_EQ(one.status, STATUS_OK);
    EXPECT_TRUE(one.pixels == four.pixels) << options;
  }
}

// A kept state (a camera's preview stream) reuses its buffers: each picture decodes as with a
// fresh state, also after a progressive decode that stopped inside a scan with coefficients
// stored, followed by a smaller picture.
TEST(JpegDecode, KeptStateDecodesLikeAFreshOne) {
  const std::vector<uint8_t> large = cjpeg_file("-progressive -sample 2x2", 301, 217);
  // Three quarters of a progressive file end in a later scan, after earlier ones have stored their
  // coefficients.
  const std::vector<uint8_t> cut(large.begin(), large.begin() + long(large.size() * 3 / 4));
  const std::vector<uint8_t> small = cjpeg_file("-progressive -sample 1x1 -quality 60", 120, 96);
  const std::vector<uint8_t> plain = cjpeg_file("-sample 2x1", 120, 96);
  // The order matters: the small picture comes right after the broken one, so leftover
  // coefficients would show in its pixels. Then a baseline file takes its turn, and the large
  // picture returns after smaller ones.
  const struct Step {
    const std::vector<uint8_t>* data;
    Status status;
  } steps[] = {{&large, STATUS_OK}, {&cut, STATUS_IO},  {&small, STATUS_OK},
               {&plain, STATUS_OK}, {&large, STATUS_OK}};
  JpegState* state = nullptr;
  for (const Step& step : steps) {
    const std::vector<uint8_t>& data = *step.data;
    ASSERT_EQ(jpeg_decode_memory(data.data(), int64_t(data.size()), nullptr, 0, 0, 0, 0, &state),
              step.status);
    // The state is deliberately not released here, as the next step has to cope with what the
    // failure left in it.
    if (step.status != STATUS_OK) continue;
    const Decoded fresh = decode(data);
    ASSERT_EQ(fresh.status, STATUS_OK);
    // Checked before the copy below, whose length comes from the fresh frame and not from the kept
    // state.
    ASSERT_EQ(state->frame_width, fresh.stride);
    const std::vector<uint32_t> kept(state->pixels, state->pixels + fresh.pixels.size());
    EXPECT_TRUE(kept == fresh.pixels) << state->width << " x " << state->height;
  }
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
}

// Any of the four statuses passes, because a changed byte may still leave a decodable file; what
// counts is that each decode returns.
TEST(JpegDecode, HostileBytesNeverCrash) {
  std::vector<uint8_t> base = cjpeg_file("-progressive -sample 2x2", 40, 24);
  uint32_t seed = 1;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> data = base;
    for (int i = 0; i < 4; ++i) {
      // The fixed seed makes the same 300 files on every run, so a failure can be repeated. The
      // product wraps modulo 2^32. The low bits of such a generator repeat quickly, so the
      // position and value come from higher ones: the first step gives 0x41C67EA6, hence value
      // 0x41 at 0x41C67E modulo the size.
      seed = seed * 1103515245 + 12345;
      data[(seed >> 8) % data.size()] = uint8_t(seed >> 24);
    }
    Decoded d = decode(data);
    EXPECT_TRUE(d.status == STATUS_OK || d.status == STATUS_DAMAGED || d.status == STATUS_IO ||
                d.status == STATUS_DENIED)
        << d.status;
  }
}

// A CMYK file from ImageMagick, which libjpeg codes as YCCK (Adobe transform 2), decodes as
// djpeg shows it: the YCbCr part gives the stored (inverted) inks, each ink times K is the
// colour. Fixture: convert -size 16x16 gradient:red-blue \( -size 16x16 gradient:yellow-green
// -rotate 90 \) -compose multiply -composite -colorspace CMYK -sampling-factor 1x1 -quality 92
// ycck.jpg; djpeg -pnm -outfile ycck_djpeg.ppm ycck.jpg (libjpeg-turbo 2.1).
TEST(JpegDecode, AdobeYcckMatchesDjpeg) {
  const std::string folder = test_folder("codecs") + "/data/";
  std::vector<uint8_t> data = read_file(folder + "ycck.jpg");
  ASSERT_GT(data.size(), 500u);
  RgbPicture expected;
  ASSERT_TRUE(read_pnm(folder + "ycck_djpeg.ppm", &expected));
  Decoded got = decode(data);
  ASSERT_EQ(got.status, STATUS_OK);
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  Difference d = compare(expected, got.pixels.data(), got.stride);
  // Closer than the limit for cjpeg's files: the fixture's chroma is not subsampled, so
  // interpolation adds no difference.
  EXPECT_LE(d.max, 2);
  EXPECT_LE(d.mean, 0.5);
}

TEST(JpegColours, ConversionTables) {
  // Cb is the top byte; Y and Cr share the two middle ones, and the lowest is K for YCCK. Both
  // functions convert the words in place.
  uint32_t words[] = {0x80808000u, 0x80FFFF00u};  // Y 128 Cb 128 Cr 128; Y 255 Cr 255
  jpeg_ycc_to_rgb(words, 2);
  EXPECT_EQ(words[0], 0xFF808080u);
  // Red would be 255 + 1.402 x 127, about 433, and must clamp to 255 without spilling into alpha.
  // Green and blue are masked out.
  EXPECT_EQ(words[1] & 0xFFFF0000u, 0xFFFF0000u);
  uint32_t cmyk[] = {0x80FFFF00u};  // K 0 gives black
  jpeg_ycck_to_rgb(cmyk, 1);
  EXPECT_EQ(cmyk[0], 0xFF000000u);
}

}  // namespace
