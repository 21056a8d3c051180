// DPX and Cineon pictures: probing, the header subset the reader takes (hand-made files for
// byte orders, elements, orientations and padding), the files the builder writes, and both
// directions against ffmpeg, ImageMagick and a numpy decoding of the raw code values.
#include "codecs/dpx_handler.h"

#include <cmath>

#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"

namespace {

// A DPX file of one or more elements; data is the pixel data of the element that reads.
struct DpxSpec {
  // Tests fill these by position, as in {1, 1, 10, 1} for width, height, bits and packing, so the
  // member order matters.
  int32_t width, height;
  uint8_t bits = 8;
  uint16_t packing = 0;
  // Chooses the magic and the byte order of the header fields only; data is appended untouched, so
  // a test writes its samples in the matching order itself.
  bool big = true;
  uint16_t orientation = 0;
  uint32_t eol_padding = 0;
  std::vector<uint8_t> leading_descriptors;  // elements before the RGB one
  std::vector<uint8_t> data;
  // Overrides just the count field; the element records written still follow leading_descriptors,
  // so 9 gives a count without matching records.
  uint16_t elements = 0;  // 0: as many as given
};

// Builds a 2048-byte header of zeros, sets the fields the tests need in the chosen byte order, and
// appends data, so the pixels start at the offset written at byte 4.
std::vector<uint8_t> dpx_file(const DpxSpec& s) {
  std::vector<uint8_t> f(2048, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    if (s.big) be32_write(&f[at], v);
    else le32_write(&f[at], v);
  };
  auto put16 = [&](size_t at, uint16_t v) {
    if (s.big) be16_write(&f[at], v);
    else le16_write(&f[at], v);
  };
  std::memcpy(&f[0], s.big ? "SDPX" : "XPDS", 4);
  put32(4, 2048);
  put32(24, 1664);
  put16(768, s.orientation);
  const uint16_t count = uint16_t(s.leading_descriptors.size() + 1);
  put16(770, s.elements ? s.elements : count);
  put32(772, uint32_t(s.width));
  put32(776, uint32_t(s.height));
  for (uint16_t i = 0; i < count; ++i) {
    // Element records are 72 bytes apart from byte 780, so the second starts at 852. The RGB one
    // (descriptor 50) is last, after the leading ones, and all point at the same data offset,
    // 2048.
    const size_t e = 780 + 72 * i;
    const bool rgb = i == count - 1;
    f[e + 20] = rgb ? 50 : s.leading_descriptors[i];
    f[e + 23] = s.bits;
    put16(e + 24, s.packing);
    put32(e + 28, 2048);
    put32(e + 32, s.eol_padding);
  }
  f.insert(f.end(), s.data.begin(), s.data.end());
  return f;
}

// Runs the handler both ways: load and colours_of take file bytes to picture words, and save takes
// words to file bytes, so a test can feed the result of one into the other.
class Dpx : public FormatTest {
 protected:
  // Without the module the option record names no option bit: the quality byte decides.
  void SetUp() override {
    FormatTest::SetUp();
    handler_options_init(&dpx_handler_options);
  }
  Status load(const std::vector<uint8_t>& bytes, AttributeRecord** item) {
    std::string p = path("in.dpx");
    write_all(p, bytes);
    *item = new_item();
    return step(&kDpxHandler, p, kLoadPicture, *item);
  }
  std::vector<uint32_t> colours_of(const std::vector<uint8_t>& bytes, int32_t* w = nullptr,
                                   int32_t* h = nullptr, uint32_t* aspect = nullptr) {
    AttributeRecord* item;
    EXPECT_EQ(load(bytes, &item), STATUS_OK);
    int32_t ww = 0, hh = 0;
    std::vector<uint32_t> out = picture_words(item, &ww, &hh, aspect);
    if (w) *w = ww;
    if (h) *h = hh;
    return out;
  }
  // Saves at a depth choice (0: 8, 1: 12, 2: 16, 3: 10 bits) into the named file.
  std::vector<uint8_t> save(std::vector<uint32_t> words, int32_t w, int32_t h, int32_t depth,
                            uint32_t aspect = 0, const std::string& name = "out.dpx") {
    AttributeRecord* item = picture_item(words, w, h, aspect ? aspect : square_aspect(w, h));
    std::string p = path(name);
    FileTransfer t{};
    std::strncpy(t.path, p.c_str(), sizeof t.path - 1);
    t.file = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
    t.flags = kSavePicture;
    t.object = item;
    // The depth choice sits in bits 6 and 7: 3, for 10 bits, gives 192.
    t.quality_word = depth << 6;
    // Non-square pixels are kept by asking for the stored size; else the display size is used.
    t.frame_size_word = aspect ? int32_t(uint32_t(w) << 16 | uint32_t(h)) : 0;
    EXPECT_EQ(dpx_create(&t), STATUS_OK);
    Status status;
    // The writer may return STATUS_CONTINUE while there is more to do, so the loop runs until
    // another status and checks that one. The file is read back only after destroy and close.
    do status = dpx_main(&t);
    while (status == STATUS_CONTINUE);
    EXPECT_EQ(status, STATUS_OK);
    dpx_destroy(&t);
    close(t.file);
    return read_all(p);
  }
  static uint32_t max_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // 999 is above any byte difference, so pictures of unequal size fail every limit used here.
    if (a.size() != b.size()) return 999;
    uint32_t worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      for (int shift : {0, 8, 16, 24}) {
        const int d = std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
        worst = std::max(worst, uint32_t(d));
      }
    }
    return worst;
  }
};

TEST_F(Dpx, Probe) {
  const struct {
    std::vector<uint8_t> head;
    int32_t score;
  } cases[] = {{{'S', 'D', 'P', 'X'}, 1000},
               {{'X', 'P', 'D', 'S'}, 1000},
               {{0x80, 0x2A, 0x5F, 0xD7}, 1000},
               {{0xD7, 0x5F, 0x2A, 0x80}, 1000},
               {{'S', 'D', 'P', 'Y'}, 0}};
  for (const auto& c : cases) {
    FileTransfer t{};
    std::memcpy(t.head, c.head.data(), 4);
    EXPECT_EQ(dpx_probe(&t), c.score);
  }
  EXPECT_EQ(dpx_probe(nullptr), 890);
}

TEST_F(Dpx, ByteOrdersGiveTheSamePicture) {
  // 2 x 1 at 16 bits.
  const uint16_t samples[6] = {0x1234, 0x5678, 0x9ABC, 0xFFFF, 0x0000, 0x8001};
  std::vector<uint32_t> first;
  for (bool big : {true, false}) {
    DpxSpec s{2, 1, 16};
    s.big = big;
    for (uint16_t v : samples) {
      // Writes each sample in the file's byte order, so both files mean the same values. The
      // reader keeps the top byte: 0x1234 gives 0x12, 0x8001 gives 0x80.
      s.data.push_back(uint8_t(big ? v >> 8 : v));
      s.data.push_back(uint8_t(big ? v : v >> 8));
    }
    std::vector<uint32_t> px = colours_of(dpx_file(s));
    EXPECT_EQ(px, (std::vector<uint32_t>{0xFF12569A, 0xFFFF0080})) << big;
  }
  // 10 bits filled, little-endian words.
  DpxSpec ten{1, 1, 10, 1};
  ten.big = false;
  // Three 10-bit samples fill the word from the top, with two spare bits at the bottom. Dropping
  // the low two bits of each turns 0x3FF into 0xFF, 0x200 into 0x80 and 0x004 into 0x01.
  const uint32_t word = 0x3FFu << 22 | 0x200u << 12 | 0x004u << 2;
  ten.data = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
  EXPECT_EQ(colours_of(dpx_file(ten)), (std::vector<uint32_t>{0xFFFF8001}));
}

TEST_F(Dpx, SecondElementWhenTheFirstIsAlpha) {
  DpxSpec s{1, 1, 8};
  // Descriptor 4 puts an alpha element before the RGB one, and the reader must pass over it. The
  // pixel comes out opaque, and the fourth data byte only fills the word.
  s.leading_descriptors = {4};
  s.data = {10, 20, 30, 0};
  EXPECT_EQ(colours_of(dpx_file(s)), (std::vector<uint32_t>{0xFF0A141E}));
}

TEST_F(Dpx, OrientationsAndPadding) {
  // 3 x 2 file: line 0 = pixels 1, 2, 3; line 1 = 4, 5, 6 (grey values in the red byte).
  auto file = [](uint16_t orientation) {
    DpxSpec s{3, 2, 8};
    s.orientation = orientation;
    for (uint8_t v = 1; v <= 6; ++v) {
      s.data.insert(s.data.end(), {v, 0, 0});
      if (v % 3 == 0) s.data.insert(s.data.end(), 3, 0);  // lines fill whole words
    }
    return dpx_file(s);
  };
  auto reds = [&](uint16_t orientation, int32_t* w) {
    int32_t h;
    std::vector<uint32_t> px = colours_of(file(orientation), w, &h);
    std::vector<uint32_t> out;
    for (uint32_t p : px) out.push_back((p >> 16) & 0xFF);
    return out;
  };
  int32_t w;
  EXPECT_EQ(reds(0, &w), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(reds(1, &w), (std::vector<uint32_t>{3, 2, 1, 6, 5, 4}));
  EXPECT_EQ(reds(2, &w), (std::vector<uint32_t>{4, 5, 6, 1, 2, 3}));
  EXPECT_EQ(reds(4, &w), (std::vector<uint32_t>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(w, 2);
  EXPECT_EQ(reds(7, &w), (std::vector<uint32_t>{6, 3, 5, 2, 4, 1}));
  // Odd-width 8-bit rows: 3w bytes filled to a whole word, then the element's padding.
  DpxSpec padded{1, 2, 8};
  // The padding comes after the fill and is not rounded itself: 3 + 1 + 2 = 6 bytes a row, so the
  // second row starts at byte 6 of the data.
  padded.eol_padding = 2;
  padded.data = {1, 2, 3, 0, 0xEE, 0xEE, 4, 5, 6, 0, 0xEE, 0xEE};
  EXPECT_EQ(colours_of(dpx_file(padded)), (std::vector<uint32_t>{0xFF010203, 0xFF040506}));
}

TEST_F(Dpx, RefusedAndDamagedFiles) {
  DpxSpec ok{2, 2, 8};
  ok.data.assign(12, 9);
  auto with = [&](auto change) {
    DpxSpec s = ok;
    change(s);
    return dpx_file(s);
  };
  std::vector<uint8_t> low_offset = dpx_file(ok);
  be32_write(&low_offset[4], 1000);
  std::vector<uint8_t> short_data = dpx_file(ok);
  short_data.resize(short_data.size() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"no RGB element", with([](DpxSpec& s) { s.bits = 9; })},
      {"nine elements", with([](DpxSpec& s) { s.elements = 9; })},
      {"packing 2", with([](DpxSpec& s) { s.packing = 2; })},
      {"orientation 8", with([](DpxSpec& s) { s.orientation = 8; })},
      {"data offset in the header", low_offset},
      {"rows past the file's end", short_data},
      {"huge picture", with([](DpxSpec& s) { s.width = 60000; s.height = 60000; })},
  };
  for (const auto& c : cases) {
    AttributeRecord* item;
    EXPECT_EQ(load(c.file, &item), STATUS_DAMAGED) << c.name;
    // A refused file must leave nothing linked to the item.
    EXPECT_EQ(item->next, 0u) << c.name;
  }
  AttributeRecord* item;
  // A height of 0 is not an error: the load succeeds but adds no picture.
  EXPECT_EQ(load(with([](DpxSpec& s) { s.height = 0; }), &item), STATUS_OK);
  EXPECT_EQ(item->next, 0u);
}

TEST_F(Dpx, WrittenFiles) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < 5 * 3; ++i) words.push_back(0xFF000000u | (i * 0x0B1D37u & 0xFFFFFF));
  // Row bytes for five pixels, 15 samples: 15 bytes filled to 16 at 8 bits, 30 filled to 32 at 12
  // and 16 bits (two bytes a sample), and one 4-byte word a pixel, 20, at 10 bits.
  const struct {
    int32_t choice;
    uint8_t bits;
    uint16_t packing;
    int64_t row_bytes;
  } depths[] = {{0, 8, 0, 16}, {1, 12, 1, 32}, {2, 16, 0, 32}, {3, 10, 1, 20}};
  for (const auto& d : depths) {
    std::vector<uint8_t> f = save(words, 5, 3, d.choice);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "SDPX");
    EXPECT_EQ(int64_t(f.size()), 2048 + 3 * d.row_bytes) << int(d.bits);
    EXPECT_EQ(be32_read(&f[16]), f.size());
    EXPECT_EQ(f[803], d.bits);
    EXPECT_EQ(be16_read(&f[804]), d.packing);
    EXPECT_EQ(be32_read(&f[792]), (1u << d.bits) - 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[160])), "Tamlo");
    EXPECT_EQ(colours_of(f), words) << int(d.bits);
  }
  // At 12 bits, 0xAB widens to 0xABA by repeating its top bits and sits in the upper 12 bits of
  // two bytes, AB A0. Three samples make 6 bytes, and two zeros fill the row to 8.
  std::vector<uint8_t> one = save({0xFFABCDEF}, 1, 1, 1);
  EXPECT_EQ(one.size(), 2048u + 8);
  EXPECT_EQ(std::vector<uint8_t>(one.begin() + 2048, one.end()),
            (std::vector<uint8_t>{0xAB, 0xA0, 0xCD, 0xC0, 0xEF, 0xE0, 0, 0}));
}

TEST_F(Dpx, PixelAspectAndNames) {
  std::vector<uint8_t> f = save(std::vector<uint32_t>(720 * 576, 0xFF102030), 720, 576, 0,
                                kAspect4By3);
  // Pixel aspect is picture aspect over size ratio: (4/3) / (720/576) = 1.06667, stored as 10667
  // over 10000. That ratio is rounded, so the aspect read back is compared with a tolerance.
  EXPECT_EQ(be32_read(&f[1628]), 10667u);
  EXPECT_EQ(be32_read(&f[1632]), 10000u);
  int32_t w, h;
  uint32_t aspect;
  colours_of(f, &w, &h, &aspect);
  EXPECT_NEAR(double(aspect), double(kAspect4By3), 2.0);
  f = save(std::vector<uint32_t>(4, 0xFF102030), 2, 2, 0);
  EXPECT_EQ(be32_read(&f[1628]), 1u);
  EXPECT_EQ(be32_read(&f[1632]), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[36])),
            "tamlo_formats_" + std::to_string(getpid()) + "_out.dpx");
  // With its prefix this name is longer than the field, which keeps the last 99 characters.
  // Cutting at the front saves the extension.
  const std::string long_name = std::string(120, 'n') + ".dpx";
  f = save(std::vector<uint32_t>(4, 0xFF102030), 2, 2, 0, 0, long_name);
  const std::string written(reinterpret_cast<const char*>(&f[1432]));
  const std::string full = "tamlo_formats_" + std::to_string(getpid()) + "_" + long_name;
  EXPECT_EQ(written, full.substr(full.size() - 99));
  float rate;
  const uint32_t bits = be32_read(&f[1724]);
  std::memcpy(&rate, &bits, 4);
  EXPECT_EQ(rate, 25.0f);
}

TEST_F(Dpx, CopyStamp) {
  std::vector<uint8_t> f = save(std::vector<uint32_t>(4, 0xFF102030), 2, 2, 0);
  // Patches the finished header in memory. The stored name starts after the last separator, and
  // the colon counts as one: /frames/shot:0007.dpx leaves 0007.dpx. The number 7 goes to byte
  // 1712, and the word at byte 20 is cleared.
  dpx_copy_stamp(f.data(), "/frames/shot:0007.dpx", 7);
  EXPECT_EQ(be32_read(&f[20]), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[36])), "0007.dpx");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[1432])), "0007.dpx");
  EXPECT_EQ(be32_read(&f[1712]), 7u);
}

TEST(CineonFloat, ToFixed) {
  // The result has 8 fraction bits: 2.5 * 256 = 640. The sign is ignored, so -1 gives 256; tiny
  // values give 0, and those too large stop at 0xFFFFFFFF.
  const struct {
    float value;
    uint32_t fixed;
  } cases[] = {{1.0f, 256}, {2.5f, 640}, {0.5f, 128}, {1e-9f, 0}, {1e30f, 0xFFFFFFFF},
               {-1.0f, 256}, {0.0f, 0}};
  for (const auto& c : cases) {
    uint8_t b[4];
    uint32_t v;
    std::memcpy(&v, &c.value, 4);
    be32_write(b, v);
    EXPECT_EQ(cineon_float_to_fixed(b, 0, true), c.fixed) << c.value;
    le32_write(b, v);
    EXPECT_EQ(cineon_float_to_fixed(b, 0, false), c.fixed) << c.value;
  }
}

TEST_F(Dpx, FfmpegFilesReadWithinOneCode) {
  if (!pillow_present() || !tool_present("ffmpeg")) GTEST_SKIP() << "Pillow or ffmpeg missing";
  std::string png = path("source.png");
  ASSERT_TRUE(fixture_png("true", 29, 17, png));
  Rgba source = pillow_decode(png);
  // Covers 8, 10, 12 and 16 bits, the last three in both byte orders. Going to a wider depth and
  // back to 8 bits can land one code off, so the limit is 1.
  for (const char* format : {"rgb24", "gbrp10be", "gbrp10le", "gbrp12be", "gbrp12le", "rgb48be",
                             "rgb48le"}) {
    std::string dpx = path(std::string(format) + ".dpx");
    ASSERT_EQ(shell("ffmpeg -v error -y -i '" + png + "' -pix_fmt " + format + " '" + dpx + "'"), 0);
    int32_t w, h;
    std::vector<uint32_t> ours = colours_of(read_all(dpx), &w, &h);
    EXPECT_EQ(w, 29) << format;
    EXPECT_LE(max_difference(ours, source.pixels), 1u) << format;
  }
}

TEST_F(Dpx, CineonFilesReadAsTheirCodes) {
  if (!pillow_present() || !tool_present("convert")) GTEST_SKIP() << "Pillow or ImageMagick missing";
  std::string png = path("source.png");
  ASSERT_TRUE(fixture_png("true", 23, 13, png));
  for (int depth : {8, 10}) {
    std::string cin = path("picture" + std::to_string(depth) + ".cin");
    ASSERT_EQ(shell("convert '" + png + "' -depth " + std::to_string(depth) + " '" + cin + "'"), 0);
    // numpy reads the raw code values: 8-bit bytes in rows filled to 32 bits, or 10-bit
    // samples in big-endian words, their top 8 bits.
    const std::string out = cin + ".codes";
    const std::string script =
        "import numpy as np, sys\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "off = int.from_bytes(b[4:8], 'big'); w = int.from_bytes(b[200:204], 'big');"
        " h = int.from_bytes(b[204:208], 'big')\n"
        "if b[198] == 8:\n"
        "    row = (3 * w + 3) // 4 * 4\n"
        "    a = np.frombuffer(b[off:off + row * h], np.uint8).reshape(h, row)[:, :3 * w]\n"
        "    rgb = a.reshape(h, w, 3)\n"
        "else:\n"
        "    words = np.frombuffer(b[off:off + 4 * w * h], '>u4').reshape(h, w)\n"
        "    rgb = np.stack([(words >> s) & 0x3FF for s in (22, 12, 2)], -1) >> 2\n"
        "open(sys.argv[2], 'wb').write(rgb.astype(np.uint8).tobytes())\n";
    const std::string script_path = cin + ".py";
    write_all(script_path, std::vector<uint8_t>(script.begin(), script.end()));
    ASSERT_EQ(shell("/usr/bin/python3 '" + script_path + "' '" + cin + "' '" + out + "'"), 0);
    std::vector<uint8_t> codes = read_all(out);
    std::vector<uint32_t> expected;
    // The script writes three bytes a pixel, so opaque alpha is added to match the reader's words.
    // The codes are used as they are, with no tone curve: a reader that applied one would miss the
    // limit of 1.
    for (size_t i = 0; i + 2 < codes.size(); i += 3)
      expected.push_back(0xFF000000u | uint32_t(codes[i]) << 16 | uint32_t(codes[i + 1]) << 8 | codes[i + 2]);
    int32_t w, h;
    std::vector<uint32_t> ours = colours_of(read_all(cin), &w, &h);
    EXPECT_EQ(w, 23) << depth;
    EXPECT_LE(max_difference(ours, expected), 1u) << depth;
    std::remove(out.c_str());
    std::remove(script_path.c_str());
  }
}

TEST_F(Dpx, OurFilesReadByIdentify) {
  if (!tool_present("identify")) GTEST_SKIP() << "ImageMagick missing";
  std::vector<uint32_t> words(37 * 23, 0xFF406080);
  // A picture of 8-bit values reads as "16/8-bit" from a 16-bit file.
  const struct {
    int32_t choice;
    const char* depth;
  } cases[] = {{0, "8-bit"}, {1, "12"}, {2, "16"}, {3, "10"}};
  for (const auto& c : cases) {
    const std::string name = "depth" + std::to_string(c.choice) + ".dpx";
    save(words, 37, 23, c.choice, 0, name);
    const std::string info = command_output("identify -verbose '" + path(name) + "'");
    // For the deeper files only the start of the depth is matched, so 16 finds both 16-bit and
    // 16/8-bit.
    EXPECT_NE(info.find(std::string("Depth: ") + c.depth), std::string::npos) << c.depth << info.substr(0, 300);
    EXPECT_NE(info.find("Geometry: 37x23+0+0"), std::string::npos) << info;
    EXPECT_NE(info.find("Orientation: TopLeft"), std::string::npos) << info;
  }
}

}  // namespace
