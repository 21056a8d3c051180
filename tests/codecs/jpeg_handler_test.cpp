// The JPEG file handler: probing, request checks, files it writes read by djpeg and ImageMagick,
// cjpeg's files loaded into picture items as djpeg decodes them, damaged files keeping what was
// decoded, and progress in steps.
#include "codecs/jpeg_handler.h"

#include "codecs/jpeg_encoder.h"
#include "image/run_coded_image.h"

#include "tests/codecs/jpeg_fixtures.h"
#include "tests/formats/format_fixture.h"
#include "tests/support/log_capture.h"

namespace {

class JpegHandler : public FormatTest {
 protected:
  static std::vector<uint32_t> words_of(const RgbPicture& p) {
    std::vector<uint32_t> words(size_t(p.width) * p.height);
    for (size_t i = 0; i < words.size(); ++i) {
      const uint8_t* b = &p.bytes[i * p.channels];
      words[i] = p.channels == 1 ? 0xFF000000u | b[0] * 0x010101u
                                 : 0xFF000000u | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    }
    return words;
  }
  // A cjpeg file of the test picture with the options.
  std::string cjpeg_file(const std::string& name, const std::string& options, int32_t w,
                         int32_t h, bool grey = false) {
    std::string source = path(name + ".ppm"), jpeg = path(name + ".jpg");
    EXPECT_TRUE(write_pnm(source, test_picture(w, h, grey)));
    EXPECT_TRUE(run("cjpeg " + options + " -outfile " + jpeg + " " + source));
    return jpeg;
  }
};

TEST_F(JpegHandler, Probe) {
  const struct {
    std::vector<uint8_t> head;
    int32_t score;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1}, 1000},
      {{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0}, 999},
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 'I', 'F', 0, 1}, 999},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}, 0},
  };
  for (const auto& c : cases) {
    FileTransfer t{};
    std::memcpy(t.head, c.head.data(), 12);
    EXPECT_EQ(jpeg_probe(&t), c.score);
  }
  EXPECT_EQ(jpeg_probe(nullptr), 880);
}

TEST_F(JpegHandler, RequestsAreChecked) {
  std::string jpeg = cjpeg_file("request", "", 16, 16);
  AttributeRecord* sound = new_item();
  sound->tag = 'S';
  EXPECT_EQ(step(&kJpegHandler, jpeg, kLoadPicture, sound), STATUS_DENIED);
  EXPECT_EQ(step(&kJpegHandler, jpeg, kFileSound | kFileReads, new_item()), STATUS_DENIED);
  EXPECT_EQ(step(&kJpegHandler, jpeg, kLoadPicture, nullptr), STATUS_DAMAGED);
  EXPECT_EQ(step(&kJpegHandler, path("empty.jpg"), kSavePicture, new_item()), STATUS_DENIED);
}

struct WriteCase {
  const char* name;
  int32_t width, height, quality;
  bool grey;
  int components;
  int max_difference;
};

TEST_F(JpegHandler, WrittenFilesAreReadByDjpegAndImageMagick) {
  const WriteCase cases[] = {{"colour_420", 67, 45, 100, false, 3, 90},
                             {"colour_444", 40, 24, 240, false, 3, 24},
                             {"grey", 45, 23, 180, true, 1, 24}};
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    RgbPicture source = test_picture(c.width, c.height, c.grey, true);
    AttributeRecord* item = picture_item(words_of(source), c.width, c.height,
                                         square_aspect(c.width, c.height));
    std::string jpeg = path(std::string(c.name) + ".jpg");
    ASSERT_EQ(step(&kJpegHandler, jpeg, kSavePicture, item, c.quality), STATUS_OK);
    std::string decoded = path(std::string(c.name) + ".pnm");
    ASSERT_TRUE(run("djpeg -pnm -outfile " + decoded + " " + jpeg));
    RgbPicture got;
    ASSERT_TRUE(read_pnm(decoded, &got));
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.channels, c.components);
    std::vector<uint32_t> got_words = words_of(got);
    Difference d = compare(source, got_words.data(), c.width);
    EXPECT_LE(d.max, c.max_difference);
    EXPECT_LE(d.mean, 3.0);
    std::string info = path(std::string(c.name) + ".txt");
    ASSERT_TRUE(run("identify -format '%w %h %[colorspace]' " + jpeg + " > " + info));
    std::vector<uint8_t> text = read_all(info);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              std::to_string(c.width) + " " + std::to_string(c.height) +
                  (c.grey ? " Gray" : " sRGB"));
  }
}

TEST_F(JpegHandler, TransparentPixelsAreSavedOnWhite) {
  std::vector<uint32_t> words(16 * 16, 0xFF000000);
  for (int i = 0; i < 16 * 8; ++i) words[i] = 0x0000FFFF;
  AttributeRecord* item = picture_item(words, 16, 16, square_aspect(16, 16));
  std::string jpeg = path("white.jpg");
  ASSERT_EQ(step(&kJpegHandler, jpeg, kSavePicture, item, 255), STATUS_OK);
  AttributeRecord* back = new_item();
  ASSERT_EQ(step(&kJpegHandler, jpeg, kLoadPicture, back), STATUS_OK);
  int32_t w, h;
  std::vector<uint32_t> got = picture_words(back, &w, &h);
  ASSERT_EQ(got.size(), 256u);
  EXPECT_GE(got[0] & 0xFF, 0xF8u);          // white where transparent
  EXPECT_LE(got[255] & 0xFF, 0x08u);        // black below
  EXPECT_EQ(got[0] >> 24, 0xFFu);
}

struct LoadCase {
  const char* name;
  const char* options;
  bool grey;
};

TEST_F(JpegHandler, CjpegFilesLoadAsDjpegDecodesThem) {
  const LoadCase cases[] = {{"baseline", "-quality 90", false},
                            {"progressive", "-progressive", false},
                            {"restart", "-restart 1 -sample 2x2", false},
                            {"sample_2x1", "-sample 2x1 -optimize", false},
                            {"grey", "-grayscale", true}};
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string jpeg = cjpeg_file(c.name, c.options, 53, 37, c.grey);
    std::string decoded = path(std::string(c.name) + ".pnm");
    ASSERT_TRUE(run("djpeg -pnm -outfile " + decoded + " " + jpeg));
    RgbPicture reference;
    ASSERT_TRUE(read_pnm(decoded, &reference));
    AttributeRecord* item = new_item();
    ASSERT_EQ(step(&kJpegHandler, jpeg, kLoadPicture, item), STATUS_OK);
    int32_t w, h;
    uint32_t aspect;
    std::vector<uint32_t> got = picture_words(item, &w, &h, &aspect);
    ASSERT_EQ(w, 53);
    ASSERT_EQ(h, 37);
    EXPECT_EQ(aspect, square_aspect(53, 37));
    EXPECT_LE(compare(reference, got.data(), w).max, 4);
    for (uint32_t word : got) ASSERT_EQ(word >> 24, 0xFFu);
  }
}

TEST_F(JpegHandler, CutFileKeepsWhatWasDecoded) {
  std::string jpeg = cjpeg_file("cut", "-sample 1x1", 64, 64);
  std::vector<uint8_t> bytes = read_all(jpeg);
  bytes.resize(bytes.size() * 2 / 3);
  std::string cut = path("cut_short.jpg");
  write_all(cut, bytes);
  AttributeRecord* item = new_item();
  LogCapture log;
  ASSERT_EQ(step(&kJpegHandler, cut, kLoadPicture, item), STATUS_OK);
  EXPECT_NE(log.text().find("JPG: damaged file"), std::string::npos);
  int32_t w, h;
  EXPECT_EQ(picture_words(item, &w, &h).size(), 64u * 64u);

  // Cut right before the first scan: nothing was decoded, nothing is stored.
  bytes = read_all(jpeg);
  size_t scan = 2;
  while (scan + 1 < bytes.size() && !(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA)) ++scan;
  bytes.resize(scan);
  write_all(cut, bytes);
  AttributeRecord* empty = new_item();
  EXPECT_EQ(step(&kJpegHandler, cut, kLoadPicture, empty), STATUS_IO);
  EXPECT_EQ(empty->next, 0u);
}

// A small file that declares a huge picture is refused before the picture's memory is taken:
// every block codes at least one bit, so the file could not hold the picture. A large picture
// that codes small because it is flat still loads. Input: our own encoder's 16 x 16 file with
// the frame header's size patched.
TEST_F(JpegHandler, DeclaredSizeMustFitTheFile) {
  std::vector<uint32_t> words(16 * 16, 0xFF336699u);
  words[17] = 0xFFFF0000u;
  JpegSink sink{-1, nullptr, 0, 0, nullptr};
  ASSERT_EQ(jpeg_encode(words.data(), 16, 16, 100, 0, kJpegEncodeDetectGrey, &sink), STATUS_OK);
  const std::vector<uint8_t> small(sink.data, sink.data + sink.size);
  std::free(sink.data);
  ASSERT_LT(small.size(), 1024u);
  size_t sof = 0;
  while (sof + 9 < small.size() && !(small[sof] == 0xFF && small[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, small.size());
  for (uint16_t side : {3000, 11000}) {
    std::vector<uint8_t> bytes = small;
    for (size_t at : {sof + 5, sof + 7}) {
      bytes[at] = uint8_t(side >> 8);
      bytes[at + 1] = uint8_t(side);
    }
    const std::string file = path("declared.jpg");
    write_all(file, bytes);
    AttributeRecord* item = new_item();
    EXPECT_EQ(step(&kJpegHandler, file, kLoadPicture, item), STATUS_DAMAGED) << side;
    EXPECT_EQ(item->next, 0u) << side;
  }

  const int32_t side = 2050;  // above the size that needs no check
  std::vector<uint32_t> flat(size_t(side) * side, 0xFF808080u);
  JpegSink flat_sink{-1, nullptr, 0, 0, nullptr};
  ASSERT_EQ(jpeg_encode(flat.data(), side, side, 100, 0, kJpegEncodeDetectGrey, &flat_sink),
            STATUS_OK);
  const std::string file = path("flat.jpg");
  write_all(file, std::vector<uint8_t>(flat_sink.data, flat_sink.data + flat_sink.size));
  std::free(flat_sink.data);
  AttributeRecord* item = new_item();
  ASSERT_EQ(step(&kJpegHandler, file, kLoadPicture, item), STATUS_OK);
  int32_t w, h;
  EXPECT_EQ(picture_words(item, &w, &h).size(), size_t(side) * side);
}

TEST_F(JpegHandler, LargePicturesLoadInSteps) {
  std::string jpeg = cjpeg_file("large", "", 256, 256);
  AttributeRecord* item = new_item();
  int runs = 0;
  ASSERT_EQ(step(&kJpegHandler, jpeg, kLoadPicture, item, 255, 0, &runs), STATUS_OK);
  EXPECT_GE(runs, 2);
}

// A writer with pixels of its own: phase 5 writes the file in one call, phase 7 writes the same
// bytes into another file, phase 6 the same bytes into memory; run-coded pixels are expanded
// first, and every output is what the encoder writes for the plain pixels.
TEST_F(JpegHandler, PresetPixelsEncodeInOneCall) {
  const int32_t w = 72, h = 40;
  const std::vector<uint32_t> original = words_of(test_picture(w, h, false, true));
  JpegSink reference{-1, nullptr, 0, 0};
  ASSERT_EQ(jpeg_encode(original.data(), w, h, 200, 0, kJpegEncodeDetectGrey, &reference),
            STATUS_OK);
  const std::vector<uint8_t> expected(reference.data, reference.data + reference.size);
  std::free(reference.data);

  std::vector<uint32_t> pixels = original;
  compress_runs(pixels.data(), w, h);
  JpegHandlerState state{};
  state.src_pixels = pixels.data();
  state.width = w;
  state.height = h;
  state.src_flags = kJpegSourceRunCoded;
  state.quality = 200;
  FileTransfer t{};
  t.state = &state;
  const struct {
    int32_t phase;
    const char* file;
  } calls[] = {{kJpegPhaseEncodeFile, "preset.jpg"},
               {kJpegPhaseEncodeAgain, "again.jpg"},
               {kJpegPhaseEncodeMemory, nullptr}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.phase);
    state.phase = c.phase;
    state.fd = c.file ? open(path(c.file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    ASSERT_EQ(jpeg_main(&t), STATUS_OK);
    EXPECT_EQ(t.progress, 255);
    if (c.file) {
      close(state.fd);
      EXPECT_EQ(read_all(path(c.file)), expected);
    } else {
      ASSERT_EQ(state.out_total, expected.size());
      std::vector<uint8_t> chained;
      for (MemHandle h = state.out_chain_head; h;) {
        const auto* block = static_cast<const uint32_t*>(mem4_translate(h));
        ASSERT_NE(block, nullptr);
        const auto* bytes = reinterpret_cast<const uint8_t*>(block + 2);
        chained.insert(chained.end(), bytes, bytes + block[1]);
        h = block[0];
      }
      EXPECT_EQ(chained, expected);
      mem4_chain_free(&state.out_chain_head);
    }
  }
  EXPECT_EQ(pixels, original);
  EXPECT_TRUE(run("djpeg -outfile " + path("preset.ppm") + " " + path("preset.jpg")));

  // Phase 7 needs a record an earlier phase 5 or 6 left: a fresh one writes nothing.
  JpegHandlerState fresh{};
  fresh.src_pixels = pixels.data();
  fresh.width = w;
  fresh.height = h;
  fresh.phase = kJpegPhaseEncodeAgain;
  fresh.fd = open(path("fresh.jpg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FileTransfer again{};
  again.state = &fresh;
  EXPECT_EQ(jpeg_main(&again), STATUS_DAMAGED);
  close(fresh.fd);
  EXPECT_TRUE(read_all(path("fresh.jpg")).empty());
}

// A save of more than 512 MCUs runs in steps and writes the same file as the one-call encoder.
TEST_F(JpegHandler, LargePicturesSaveInSteps) {
  const int32_t w = 400, h = 240;  // 420 sampling: 25 x 15 MCUs, 375; 444: 50 x 30, 1500
  const std::vector<uint32_t> words = words_of(test_picture(w, h, false, true));
  for (int32_t quality : {100, 240}) {
    SCOPED_TRACE(quality);
    AttributeRecord* item = picture_item(words, w, h, square_aspect(w, h));
    std::string jpeg = path("stepped.jpg");
    int runs = 0;
    ASSERT_EQ(step(&kJpegHandler, jpeg, kSavePicture, item, quality, 0, &runs), STATUS_OK);
    // Render, then per pass one step for each 512 MCUs begun (the first pass ends with the
    // header), then the last step.
    const int64_t mcus = quality >= 128 ? 50 * 30 : 25 * 15;
    EXPECT_EQ(runs, 1 + 2 * int((mcus + 511) / 512));
    JpegSink sink{-1, nullptr, 0, 0};
    ASSERT_EQ(jpeg_encode(words.data(), w, h, quality, square_aspect(w, h), kJpegEncodeDetectGrey,
                          &sink),
              STATUS_OK);
    EXPECT_EQ(read_all(jpeg), std::vector<uint8_t>(sink.data, sink.data + sink.size));
    std::free(sink.data);
  }
}

// The offset of the first frame header's marker code (the byte after 0xFF), or 0.
size_t frame_marker(const std::vector<uint8_t>& f) {
  for (size_t i = 2; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC1 || f[i + 1] == 0xC2)) return i + 1;
  return 0;
}

// Coding processes and sample forms the decoder does not read are refused and named, as cjpeg
// writes them (arithmetic coding) or with cjpeg's frame header changed; cjpeg's baseline and
// progressive files still load with no status text.
TEST_F(JpegHandler, RefusedKindsAreNamed) {
  const std::string colour = cjpeg_file("colour", "", 24, 16);
  const std::vector<uint8_t> good = read_file(colour);
  const size_t sof = frame_marker(good);
  ASSERT_GT(sof, 0u);
  int files = 0;
  auto changed = [&](std::vector<std::pair<size_t, uint8_t>> bytes) {
    std::vector<uint8_t> f = good;
    for (auto [at, value] : bytes) f[sof + at] = value;
    const std::string p = path("changed" + std::to_string(files++) + ".jpg");
    write_file(p, f);
    return p;
  };
  constexpr const char* kArithmetic = "Arithmetic-coded JPEG files are not read.";
  constexpr const char* kHierarchical = "Hierarchical JPEG files are not read.";
  const struct {
    const char* name;
    std::string file;
    Status status;
    const char* text;
  } cases[] = {
      {"baseline", colour, STATUS_OK, ""},
      {"progressive", cjpeg_file("progressive", "-progressive", 24, 16), STATUS_OK, ""},
      {"arithmetic", cjpeg_file("arithmetic", "-arithmetic", 24, 16), STATUS_DENIED, kArithmetic},
      {"arithmetic progressive",
       cjpeg_file("arithmetic_progressive", "-arithmetic -progressive", 24, 16), STATUS_DENIED,
       kArithmetic},
      {"lossless", changed({{0, 0xC3}}), STATUS_DENIED, "Lossless JPEG files are not read."},
      {"hierarchical", changed({{0, 0xC5}}), STATUS_DENIED, kHierarchical},
      {"hierarchical lossless", changed({{0, 0xC7}}), STATUS_DENIED, kHierarchical},
      {"arithmetic hierarchical", changed({{0, 0xCD}}), STATUS_DENIED, kArithmetic},
      {"reserved frame kind", changed({{0, 0xC8}}), STATUS_DENIED, ""},
      // The frame header: length (2 bytes), precision, height, width, component count.
      {"12-bit samples", changed({{0, 0xC1}, {3, 12}}), STATUS_DAMAGED,
       "JPEG files with 12-bit samples are not read."},
      {"16-bit samples", changed({{3, 16}}), STATUS_DAMAGED, ""},
      {"two components", changed({{2, 14}, {8, 2}}), STATUS_DAMAGED,
       "JPEG files with two colour components are not read."},
  };
  for (const auto& c : cases) {
    AttributeRecord* item = new_item();
    std::string text = "unset";
    EXPECT_EQ(step(&kJpegHandler, c.file, kLoadPicture, item, 255, 0, nullptr, &text), c.status)
        << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(item->next != 0, c.status == STATUS_OK) << c.name;
  }
}

}  // namespace
