// ILBM pictures: hand-made files for the rules of the reader (colour map filling, ByteRun1
// controls, raw BODY sizes, masks, display modes, refused headers) and files made by netpbm's
// ppmtoilbm read pixel-exact to netpbm's own ilbmtoppm.
#include "formats/ilbm_handler.h"

#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bmhd(int w, int h, int planes, int masking = 0, int compression = 0, int transparent = 0) {
  Bytes b(20, 0);
  be16_write(&b[0], uint16_t(w));
  be16_write(&b[2], uint16_t(h));
  b[8] = uint8_t(planes);
  b[9] = uint8_t(masking);
  b[10] = uint8_t(compression);
  be16_write(&b[12], uint16_t(transparent));
  return b;
}

Bytes form(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  Bytes f = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
  for (const auto& [tag, data] : chunks) iff_chunk(&f, tag, data);
  be32_write(&f[4], uint32_t(f.size() - 8));
  return f;
}

Bytes cmap(int colours) {
  Bytes b;
  for (int i = 0; i < colours; ++i) {
    b.push_back(uint8_t(i * 4));
    b.push_back(uint8_t(255 - i * 4));
    b.push_back(uint8_t(i * 2 + 1));
  }
  return b;
}

class Ilbm : public FormatTest {
 protected:
  Status load(const Bytes& bytes, AttributeRecord** item) {
    std::string p = path("in.iff");
    write_all(p, bytes);
    *item = new_item();
    return step(&kIlbmHandler, p, kLoadPicture, *item);
  }
  Status load_file(const std::string& p, AttributeRecord** item) {
    *item = new_item();
    return step(&kIlbmHandler, p, kLoadPicture, *item);
  }
};

TEST_F(Ilbm, Probe) {
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {{"FORM\0\0\0\0ILBM", 1000}, {"FORM\0\0\0\0PBM ", 0}, {"FORX\0\0\0\0ILBM", 0}};
  for (const auto& c : cases) {
    FileTransfer t{};
    std::memcpy(t.head, c.head, 12);
    EXPECT_EQ(ilbm_probe(&t), c.score) << c.head;
  }
  EXPECT_EQ(ilbm_probe(nullptr), 0);
}

TEST_F(Ilbm, HalfBrightColoursFillTheMap) {
  // 6 planes, 32 colours: colours 32 to 63 are the first 32 at half strength.
  Bytes body(size_t(2 * 6), 0);
  body[0] = 0x80;  // plane 0 of pixel 0
  body[10] = 0x80;  // plane 5 of pixel 0: index 33
  AttributeRecord* item;
  ASSERT_EQ(load(form({{"BMHD", bmhd(1, 1, 6)}, {"CMAP", cmap(32)}, {"BODY", body}}), &item),
            STATUS_OK);
  const std::vector<uint32_t> palette = stored_palette(item);
  ASSERT_EQ(palette.size(), 64u);
  const uint32_t c8 = palette[8] & 0xFFFFFF;
  EXPECT_EQ(palette[40] & 0xFFFFFF, (c8 >> 1) & 0x7F7F7F);
  int32_t w, h;
  EXPECT_EQ(item_colours(item, &w, &h), std::vector<uint32_t>{palette[33] | 0xFF000000u});
}

TEST_F(Ilbm, RawBodyMustHoldEveryRow) {
  // 320 x 200, 5 planes: 40 bytes a plane row, 40,000 bytes; one byte less draws nothing.
  for (const int64_t size : {40000, 39999}) {
    Bytes body(size_t(size), 0xFF);
    AttributeRecord* item;
    ASSERT_EQ(load(form({{"BMHD", bmhd(320, 200, 5)}, {"CMAP", cmap(32)}, {"BODY", body}}), &item),
              STATUS_OK);
    int32_t w, h;
    const std::vector<uint32_t> words = picture_words(item, &w, &h);
    ASSERT_EQ(words.size(), 64000u);
    EXPECT_EQ(words[12345], size == 40000 ? 0xFF011Fu : 0xFF0100u) << size;
  }
}

TEST_F(Ilbm, ByteRunControls) {
  // One plane, 1040 pixels (130 bytes a row): 0x80 repeats 129 times, then a literal of one.
  // The second row: 0xFF repeats twice, then a literal of 128 bytes.
  Bytes body = {0x80, 0xFF, 0x00, 0x00, 0xFF, 0xAA, 0x7F};
  for (int i = 0; i < 128; ++i) body.push_back(0);
  AttributeRecord* item;
  ASSERT_EQ(load(form({{"BMHD", bmhd(1040, 2, 1, 0, 1)}, {"CMAP", cmap(2)}, {"BODY", body}}), &item),
            STATUS_OK);
  int32_t w, h;
  const std::vector<uint32_t> words = picture_words(item, &w, &h);
  ASSERT_EQ(words.size(), 2080u);
  EXPECT_EQ(words[129 * 8 - 1], 0xFF0101u);
  EXPECT_EQ(words[129 * 8], 0xFF0100u);
  // 0xAA twice: pixels 0, 2, ... 14 of the second row set.
  EXPECT_EQ(words[1040 + 14], 0xFF0101u);
  EXPECT_EQ(words[1040 + 15], 0xFF0100u);
  EXPECT_EQ(words[1040 + 16], 0xFF0100u);
}

TEST_F(Ilbm, ByteRunStopsAtARunPastItsRow) {
  // A repeat of 129 bytes in a row of 2 bytes stops the decoding; what came before stays.
  Bytes body = {0x01, 0xFF, 0xFF, 0x80, 0xFF};
  AttributeRecord* item;
  ASSERT_EQ(load(form({{"BMHD", bmhd(16, 2, 1, 0, 1)}, {"CMAP", cmap(2)}, {"BODY", body}}), &item),
            STATUS_OK);
  int32_t w, h;
  const std::vector<uint32_t> words = picture_words(item, &w, &h);
  EXPECT_EQ(words[15], 0xFF0101u);
  EXPECT_EQ(words[16], 0xFF0100u);
}

TEST_F(Ilbm, TransparentColourAndMaskPlane) {
  AttributeRecord* item;
  ASSERT_EQ(load(form({{"BMHD", bmhd(2, 1, 1, 2, 0, 0)}, {"CMAP", cmap(2)}, {"BODY", {0x40, 0}}}),
                 &item),
            STATUS_OK);
  EXPECT_EQ(stored_palette(item)[0] >> 24, 0u);
  EXPECT_EQ(stored_palette(item)[1] >> 24, 0xFFu);

  // A mask plane after the colour plane: pixel 1 is left out.
  ASSERT_EQ(load(form({{"BMHD", bmhd(2, 1, 1, 1)}, {"CMAP", cmap(2)}, {"BODY", {0xC0, 0, 0x80, 0}}}),
                 &item),
            STATUS_OK);
  int32_t w, h;
  EXPECT_EQ(picture_words(item, &w, &h), (std::vector<uint32_t>{0xFF0101u, 0x0000FFFFu}));
}

TEST_F(Ilbm, DisplayModeGivesTheAspect) {
  const Bytes body(size_t(80 * 400), 0);
  const Bytes camg = {0, 0, 0x80, 0x04};
  AttributeRecord* item;
  ASSERT_EQ(load(form({{"BMHD", bmhd(640, 400, 1)}, {"CAMG", camg}, {"BODY", body}}), &item),
            STATUS_OK);
  int32_t w, h;
  uint32_t aspect = 0;
  picture_words(item, &w, &h, &aspect);
  EXPECT_EQ(aspect, square_aspect(1280, 800));
  // Without a colour map the layer names no palette.
  EXPECT_TRUE(stored_palette(item).empty());
}

TEST_F(Ilbm, DamagedFilesAreRefused) {
  const Bytes body(4, 0);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no planes", form({{"BMHD", bmhd(16, 2, 0)}, {"BODY", body}})},
      {"9 planes", form({{"BMHD", bmhd(16, 2, 9)}, {"BODY", body}})},
      {"32 planes", form({{"BMHD", bmhd(16, 2, 32)}, {"BODY", body}})},
      {"masking 3", form({{"BMHD", bmhd(16, 2, 1, 3)}, {"BODY", body}})},
      {"compression 2", form({{"BMHD", bmhd(16, 2, 1, 0, 2)}, {"BODY", body}})},
      {"short BMHD", form({{"BMHD", Bytes(12, 0)}, {"BODY", body}})},
      {"BODY first", form({{"BODY", body}, {"BMHD", bmhd(16, 2, 1)}})},
      {"no BODY", form({{"BMHD", bmhd(16, 2, 1)}})},
      {"picture larger than its BODY can fill", form({{"BMHD", bmhd(65535, 65535, 1)}, {"BODY", body}})},
      {"zero width", form({{"BMHD", bmhd(0, 2, 1)}, {"BODY", body}})},
      {"wider than a stored picture", form({{"BMHD", bmhd(40000, 1, 1)}, {"BODY", Bytes(5000, 0)}})},
  };
  for (const auto& c : cases) {
    AttributeRecord* item;
    EXPECT_EQ(load(c.file, &item), STATUS_DAMAGED) << c.what;
    EXPECT_EQ(item->next, 0u) << c.what;
  }
  // A BODY cut short by the end of the file.
  Bytes cut = form({{"BMHD", bmhd(16, 2, 1)}, {"BODY", Bytes(40, 0)}});
  cut.resize(cut.size() - 10);
  AttributeRecord* item;
  EXPECT_EQ(load(cut, &item), STATUS_DAMAGED);
}

// A picture of 12 colours in stripes, 37 x 23 (an odd width leaves bits past the row's end).
void ppm_write(const std::string& p) {
  std::string text = "P6\n37 23\n255\n";
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      const int c = (x / 5 + y / 4) % 12;
      text.push_back(char(c * 20));
      text.push_back(char(c * 37 % 256));
      text.push_back(char(255 - c * 20));
    }
  }
  std::ofstream(p, std::ios::binary) << text;
}

// The RGB words of a binary PPM, and the opaque flags of a PBM mask (1 = black).
std::vector<uint32_t> ppm_words(const Bytes& f) {
  // Header "P6\n37 23\n255\n".
  std::vector<uint32_t> out;
  for (size_t i = 13; i + 2 < f.size() + 0; i += 3) {
    out.push_back(uint32_t(f[i]) << 16 | uint32_t(f[i + 1]) << 8 | f[i + 2]);
  }
  return out;
}

TEST_F(Ilbm, NetpbmFilesReadAsIlbmtoppmReadsThem) {
  if (!tool_present("ppmtoilbm") || !tool_present("ilbmtoppm")) GTEST_SKIP() << "netpbm missing";
  const std::string source = path("stripes.ppm");
  ppm_write(source);
  const std::string mask = path("mask.pbm");
  {
    std::string text = "P1\n37 23\n";
    for (int y = 0; y < 23; ++y) {
      for (int x = 0; x < 37; ++x) text += (x + y) % 3 == 0 ? "1 " : "0 ";
      text += "\n";
    }
    std::ofstream(mask) << text;
  }
  const char* variants[] = {"",       "-nocompress", "-ham6", "-ham8", "-ham6 -nocompress",
                            "-24force", "-mmethod transparentcolor -transparent rgb:00/00/ff"};
  for (const char* options : variants) {
    const std::string file = path("netpbm.iff"), decoded = path("netpbm.ppm");
    ASSERT_EQ(shell("(ppmtoilbm " + std::string(options) + " " + source + " > " + file + ")"), 0)
        << options;
    ASSERT_EQ(shell("(ilbmtoppm " + file + " > " + decoded + ")"), 0) << options;
    const std::vector<uint32_t> expected = ppm_words(read_all(decoded));
    AttributeRecord* item;
    ASSERT_EQ(load_file(file, &item), STATUS_OK) << options;
    int32_t w, h;
    std::vector<uint32_t> ours = item_colours(item, &w, &h);
    ASSERT_EQ(w, 37);
    ASSERT_EQ(h, 23);
    for (uint32_t& word : ours) word &= 0xFFFFFF;
    EXPECT_EQ(ours, expected) << options;
  }
  // A mask plane: the pixels ilbmtoppm's mask leaves out are transparent, the others as decoded.
  const std::string file = path("masked.iff"), decoded = path("masked.ppm"),
                    mask_out = path("masked.pbm");
  ASSERT_EQ(shell("(ppmtoilbm -mmethod maskplane -maskfile " + mask + " " + source + " > " + file + ")"), 0);
  ASSERT_EQ(shell("(ilbmtoppm -maskfile " + mask_out + " " + file + " > " + decoded + ")"), 0);
  ASSERT_EQ(shell("(pnmtoplainpnm " + mask_out + " > " + mask_out + ".txt)"), 0);
  std::vector<bool> opaque;
  {
    std::ifstream in(mask_out + ".txt");
    std::string magic;
    int w, h;
    in >> magic >> w >> h;
    char c;
    while (in >> c) opaque.push_back(c == '1');
  }
  ASSERT_EQ(opaque.size(), 37u * 23u);
  AttributeRecord* item;
  ASSERT_EQ(load_file(file, &item), STATUS_OK);
  int32_t w, h;
  const std::vector<uint32_t> ours = item_colours(item, &w, &h);
  const std::vector<uint32_t> expected = ppm_words(read_all(decoded));
  for (size_t i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(ours[i] >> 24 != 0, opaque[i]) << i;
    if (opaque[i]) {
      ASSERT_EQ(ours[i] & 0xFFFFFF, expected[i]) << i;
    }
  }
}

}  // namespace
