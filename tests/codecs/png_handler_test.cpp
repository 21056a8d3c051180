// The PNG file handler: probing, ImageMagick's palette, transparent, grey and 16-bit files loaded
// as ImageMagick decodes them, files it writes passing pngcheck and loading back pixel for
// pixel, the colour type chosen for grey and transparent pictures, and a picture above the size
// limit refused before anything is allocated.
#include "codecs/png_handler.h"

#include "image/image_descriptor.h"
#include "image/run_coded_image.h"

#include "tests/codecs/jpeg_fixtures.h"
#include "tests/formats/format_fixture.h"
#include "tests/support/source_paths.h"

namespace {

class PngHandler : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    ASSERT_EQ(png_library_load(), STATUS_OK);
  }
  void TearDown() override {
    png_library_unload();
    FormatTest::TearDown();
  }
  // ImageMagick's decoding of a file as pixel words, alpha 0 as the transparent word.
  std::vector<uint32_t> magick_words(const std::string& png) {
    std::string raw = path("magick.rgba");
    EXPECT_TRUE(run("convert " + png + " -depth 8 rgba:" + raw));
    std::vector<uint8_t> bytes = read_all(raw);
    std::vector<uint32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
      const uint8_t* p = &bytes[i * 4];
      words[i] = p[3] ? uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                      : 0x0000FFFFu;
    }
    return words;
  }
};

TEST_F(PngHandler, Probe) {
  FileTransfer t{};
  const uint8_t png[12] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  std::memcpy(t.head, png, 12);
  EXPECT_EQ(png_handler_probe(&t), 1000);
  t.head[1] = 'p';
  EXPECT_EQ(png_handler_probe(&t), 0);
  EXPECT_EQ(png_handler_probe(nullptr), 890);
}

struct Fixture {
  const char* name;
  const char* make;  // ImageMagick arguments before the output
  int tolerance;     // 16-bit channels: ImageMagick rounds, the reader keeps the high byte
};

TEST_F(PngHandler, ImageMagickFilesLoadAndRoundTrip) {
  const Fixture fixtures[] = {
      {"palette", "-size 40x30 gradient:red-blue -colors 12 PNG8:", 0},
      {"transparent", "-size 40x30 gradient:red-blue -alpha set -channel A -fx i/w +channel PNG32:",
       0},
      {"grey", "-size 40x30 gradient: -type Grayscale PNG8:", 0},
      {"sixteen_bit", "-size 40x30 gradient:#123456-#FEDCBA -depth 16 PNG48:", 1},
      {"noise", "-seed 3 -size 120x90 plasma: PNG24:", 0},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    std::string source = path(std::string(f.name) + ".png");
    ASSERT_TRUE(run(std::string("convert ") + f.make + source));
    AttributeRecord* item = new_item();
    ASSERT_EQ(step(&kPngHandler, source, kLoadPicture, item), STATUS_OK);
    int32_t w, h;
    uint32_t aspect;
    std::vector<uint32_t> loaded = picture_words(item, &w, &h, &aspect);
    std::vector<uint32_t> expected = magick_words(source);
    ASSERT_EQ(loaded.size(), expected.size());
    EXPECT_EQ(aspect, square_aspect(w, h));
    for (size_t i = 0; i < loaded.size(); ++i) {
      for (int shift = 0; shift < 32; shift += 8) {
        int a = int(loaded[i] >> shift & 255), b = int(expected[i] >> shift & 255);
        ASSERT_LE(std::abs(a - b), f.tolerance) << "pixel " << i;
      }
    }

    std::string written = path(std::string(f.name) + "_ours.png");
    ASSERT_EQ(step(&kPngHandler, written, kSavePicture, item, 200), STATUS_OK);
    EXPECT_TRUE(run("pngcheck -q " + written));
    AttributeRecord* again = new_item();
    ASSERT_EQ(step(&kPngHandler, written, kLoadPicture, again), STATUS_OK);
    int32_t w2, h2;
    EXPECT_EQ(picture_words(again, &w2, &h2), loaded);
    if (std::string(f.name) == "noise") {
      EXPECT_GT(read_all(written).size(), kPngBlockBytes);
    }
  }
}

TEST_F(PngHandler, ColourTypeFollowsThePicture) {
  const struct {
    const char* name;
    uint32_t odd_pixel;
    uint8_t colour_type;
  } cases[] = {{"grey", 0xFF808080, 0}, {"grey with a hole", 0x0000FFFF, 4},
               {"colour", 0xFF8000FF, 2}, {"colour, half opaque", 0x80FF0000, 6}};
  for (const auto& c : cases) {
    std::vector<uint32_t> words(64, 0xFF404040);
    words[10] = c.odd_pixel;
    AttributeRecord* item = picture_item(words, 8, 8, square_aspect(8, 8));
    std::string png = path("type.png");
    ASSERT_EQ(step(&kPngHandler, png, kSavePicture, item, 128), STATUS_OK) << c.name;
    std::vector<uint8_t> bytes = read_all(png);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], c.colour_type) << c.name;
  }
}

// The CRC-32 of PNG chunks.
uint32_t chunk_crc(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

// A PNG head whose header chunk announces width x height, with its CRC.
std::vector<uint8_t> png_head(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                              'I', 'H', 'D', 'R'};
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  }
  out.insert(out.end(), {8, 6, 0, 0, 0});
  uint32_t crc = chunk_crc(out.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
  // An empty data chunk ends the head, as libpng reads chunks up to the first one.
  out.insert(out.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});
  crc = chunk_crc(out.data() + out.size() - 4, 4);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
  return out;
}

TEST_F(PngHandler, OversizedAndDamagedFilesStoreNothing) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    Status status;
  } cases[] = {{"above the size limit", png_head(40000, 2), STATUS_NONE},
               {"signature then garbage",
                {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 'g', 'a', 'r', 'b', 'a', 'g', 'e'},
                STATUS_IO},
               {"header then nothing", png_head(16, 16), STATUS_IO}};
  for (const auto& c : cases) {
    std::string png = path("damaged.png");
    write_all(png, c.bytes);
    AttributeRecord* item = new_item();
    EXPECT_EQ(step(&kPngHandler, png, kLoadPicture, item), c.status) << c.name;
    EXPECT_EQ(item->next, 0u) << c.name;
  }
}

// The densities of the pHYs chunk, x then y, or {0, 0} without one.
std::pair<uint32_t, uint32_t> phys_of(const std::vector<uint8_t>& png) {
  for (size_t i = 8; i + 12 <= png.size();) {
    const uint32_t length = be32_read(&png[i]);
    if (std::memcmp(&png[i + 4], "pHYs", 4) == 0 && length == 9 && i + 17 <= png.size())
      return {be32_read(&png[i + 8]), be32_read(&png[i + 12])};
    i += 12 + size_t(length);
  }
  return {0, 0};
}

// A pixel 1/72 inch wide and 1/76.8 inch high makes a 720 x 576 picture 10 by 7.5 inches, 4:3,
// as TIFF and JPEG files of those resolutions read. Fixture: convert -size 720x576 xc:black
// -units PixelsPerInch -density 72x76.8 -define png:exclude-chunks=date,time,gAMA,cHRM,bKGD
// -type bilevel phys_72x76.8.png (ImageMagick 6.9; pHYs 2834 x 3023 pixels a metre).
TEST_F(PngHandler, PixelShapeReadsAndWritesTheRightWayRound) {
  AttributeRecord* item = new_item();
  ASSERT_EQ(step(&kPngHandler, test_folder("codecs") + "/data/phys_72x76.8.png", kLoadPicture,
                 item),
            STATUS_OK);
  int32_t w, h;
  uint32_t aspect;
  picture_words(item, &w, &h, &aspect);
  ASSERT_EQ(w, 720);
  ASSERT_EQ(h, 576);
  EXPECT_NEAR(double(aspect), double(kAspect4By3), 8.0);

  // A 4:3 picture of 720 x 576 pixels has pixels taller than wide: more of them a metre across.
  std::string png = path("shaped.png");
  AttributeRecord* shaped =
      picture_item(std::vector<uint32_t>(720 * 576, 0xFF808080), 720, 576, kAspect4By3);
  // Asking for the stored size keeps the pixels as they are.
  ASSERT_EQ(step(&kPngHandler, png, kSavePicture, shaped, 200, int32_t(720u << 16 | 576u)),
            STATUS_OK);
  const auto densities = phys_of(read_all(png));
  EXPECT_EQ(densities.first, 11811u);
  EXPECT_NEAR(double(densities.second), 11811.0 * 16 / 15, 2.0);
  AttributeRecord* again = new_item();
  ASSERT_EQ(step(&kPngHandler, png, kLoadPicture, again), STATUS_OK);
  picture_words(again, &w, &h, &aspect);
  EXPECT_EQ(w, 720);
  EXPECT_NEAR(double(aspect), double(kAspect4By3), 2.0);
}

// An interlaced file loads as ImageMagick decodes it, and libpng has nothing to say about it
// (it warns on its standard error when the reader does not turn interlace handling on).
// Fixture: convert -seed 1 -size 9x7 plasma: -depth 8 -interlace PNG -define
// png:exclude-chunks=date,time,gAMA,cHRM,bKGD,pHYs PNG24:adam7.png; adam7.rgb is convert
// adam7.png -depth 8 rgb:adam7.rgb (ImageMagick 6.9).
TEST_F(PngHandler, InterlacedFilesLoadSilently) {
  const std::string folder = test_folder("codecs") + "/data/";
  const std::string errors = path("stderr.txt");
  const int saved = dup(2);
  ASSERT_GE(saved, 0);
  const int sink = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(sink, 0);
  dup2(sink, 2);
  close(sink);
  AttributeRecord* item = new_item();
  const Status status = step(&kPngHandler, folder + "adam7.png", kLoadPicture, item);
  dup2(saved, 2);
  close(saved);
  ASSERT_EQ(status, STATUS_OK);
  const std::vector<uint8_t> said = read_all(errors);
  EXPECT_EQ(std::string(said.begin(), said.end()), "");
  int32_t w, h;
  std::vector<uint32_t> loaded = picture_words(item, &w, &h);
  ASSERT_EQ(w, 9);
  ASSERT_EQ(h, 7);
  const std::vector<uint8_t> rgb = read_all(folder + "adam7.rgb");
  ASSERT_EQ(rgb.size(), loaded.size() * 3);
  for (size_t i = 0; i < loaded.size(); ++i)
    EXPECT_EQ(loaded[i], 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 |
                             rgb[3 * i + 2])
        << "pixel " << i;
}

// The stepped encoding of a writer's own pixels spreads a 1920 x 1080 picture over calls (the
// set-up, then bands of rows bounded in time) and writes, in its last call only, the file that
// the one-call encoding writes; phase 6 then repeats it from the kept stream.
TEST_F(PngHandler, SteppedPresetEncodingWritesTheOneCallFileOverSeveralCalls) {
  const int32_t w = 1920, h = 1080;
  std::vector<uint32_t> pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i % 5 == 0) * 0x40C0F0u;
  const auto encode = [&](int32_t phase, const std::string& file, int* calls) {
    PngHandlerState state{};
    pixmap_init(&state.pixmap);
    state.compression = 255;
    state.image.width = w;
    state.image.height = h;
    state.image.pixel_count = int64_t(w) * h;
    state.image.source = pixels.data();
    state.image.aspect = square_aspect(w, h);
    FileTransfer t{};
    t.state = &state;
    state.fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(state.fd, 0);
    Status status;
    do {
      state.phase = phase;
      status = png_handler_run(&t);
      ++*calls;
      if (status == STATUS_CONTINUE) EXPECT_EQ(read_all(file).size(), 0u) << "written before the last call";
    } while (status == STATUS_CONTINUE);
    EXPECT_EQ(status, STATUS_OK);
    close(state.fd);
    state.phase = kPngWriteFile;
    state.fd = open((file + ".again").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(png_handler_run(&t), STATUS_OK);
    close(state.fd);
    state.phase = kPngRelease;
    EXPECT_EQ(png_handler_run(&t), STATUS_OK);
  };
  int whole_calls = 0, stepped_calls = 0;
  const std::string whole = path("whole.png"), stepped = path("stepped.png");
  encode(kPngEncodePreset, whole, &whole_calls);
  encode(kPngEncodeSteps, stepped, &stepped_calls);
  EXPECT_EQ(whole_calls, 1);
  // How many bands the rows take depends on the machine's speed; the set-up is a call of its own.
  EXPECT_GE(stepped_calls, 2) << "the set-up, then the bands of rows";
  const std::vector<uint8_t> bytes = read_all(whole);
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(read_all(stepped) == bytes) << "the stepped file differs from the one-call file";
  EXPECT_TRUE(read_all(stepped + ".again") == bytes);
  EXPECT_TRUE(run("pngcheck -q " + stepped));
}

// A writer with pixels of its own: one call encodes and writes the whole file, phase 6 writes
// the same bytes to another file, phase 7 releases everything (the sanitizer checks nothing
// leaks). Run-coded input is expanded first; the alpha flag chooses RGBA over RGB.
TEST_F(PngHandler, PresetPixelsWriteWholeFilesAndRepeatThem) {
  const struct {
    const char* name;
    bool alpha;
    bool run_coded;
    uint8_t colour_type;
  } cases[] = {{"rgb", false, false, 2}, {"rgba, run-coded", true, true, 6}};
  const int32_t w = 96, h = 64;
  std::vector<uint32_t> original(size_t(w) * h);
  uint32_t seed = 12345;
  for (size_t i = 0; i < original.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    original[i] = i < size_t(w) * 8 ? 0xFF336699u : 0xFF000000u | seed >> 8;  // a run, then noise
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> pixels = original;
    if (c.run_coded) compress_runs(pixels.data(), w, h);
    PngHandlerState state{};
    pixmap_init(&state.pixmap);
    state.phase = kPngEncodePreset;
    state.flags = c.alpha ? kPngPresetAlpha : 0;
    state.compression = 128;
    state.image.width = w;
    state.image.height = h;
    state.image.pixel_count = int64_t(w) * h;
    state.image.source = pixels.data();
    state.image.flags = c.run_coded ? kPictureRunCoded : 0;
    state.image.aspect = square_aspect(w, h);
    FileTransfer t{};
    t.state = &state;

    std::string first = path("preset_first.png"), second = path("preset_second.png");
    state.fd = open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(state.fd, 0);
    EXPECT_EQ(png_handler_run(&t), STATUS_OK);
    close(state.fd);
    state.phase = kPngWriteFile;
    state.fd = open(second.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(state.fd, 0);
    EXPECT_EQ(png_handler_run(&t), STATUS_OK);
    close(state.fd);
    state.phase = kPngRelease;
    EXPECT_EQ(png_handler_run(&t), STATUS_OK);
    EXPECT_FALSE(state.flags & kPngCodecLive);

    std::vector<uint8_t> bytes = read_all(first);
    ASSERT_GT(bytes.size(), size_t(kPngBlockBytes));  // written from several blocks
    EXPECT_EQ(bytes[25], c.colour_type);
    EXPECT_EQ(read_all(second), bytes);
    EXPECT_TRUE(run("pngcheck -q " + first));
    AttributeRecord* item = new_item();
    ASSERT_EQ(step(&kPngHandler, first, kLoadPicture, item), STATUS_OK);
    int32_t lw, lh;
    EXPECT_EQ(picture_words(item, &lw, &lh), original);
  }
}

}  // namespace
