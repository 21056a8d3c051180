// Targa files: probing, reading every type, origin and run-length form (hand-made files for the
// rules, Pillow's files for interoperation), the encoder's choice of type and depth, and our
// files decoded by Pillow and ImageMagick.
#include "formats/tga_handler.h"

#include <fstream>
#include <string>
#include <vector>

#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"

namespace {

// Checks Targa reading and writing in both directions: hand-built bytes against expected colours,
// saved pictures against their header fields, and files exchanged with Pillow, ImageMagick and
// ffmpeg. The builder lays out an 18-byte header without identification text, then the colour map,
// then the pixel data, which it takes as given, so a test can leave it short or make it too long.
// The fixture writes such bytes to a file and loads it into a new item, or saves words and returns
// the file's bytes. Several tests chain the two to check that a saved picture reads back.
std::vector<uint8_t> tga_file(uint8_t type, int32_t w, int32_t h, uint8_t depth,
                              uint8_t descriptor, const std::vector<uint8_t>& data,
                              const std::vector<uint8_t>& map = {}, uint8_t map_bits = 24) {
  std::vector<uint8_t> f(18, 0);
  f[2] = type;
  if (!map.empty()) {
    f[1] = 1;
    // The header counts map entries, not bytes: 9 bytes of 24-bit entries give 9 / 3 = 3. The
    // division needs map_bits to be a whole number of bytes, at least 8.
    le16_write(&f[5], uint16_t(map.size() / (map_bits / 8)));
    f[7] = map_bits;
  }
  le16_write(&f[12], uint16_t(w));
  le16_write(&f[14], uint16_t(h));
  f[16] = depth;
  f[17] = descriptor;
  f.insert(f.end(), map.begin(), map.end());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

class Tga : public FormatTest {
 protected:
  // Without the module the option record names no option bit: the quality byte decides.
  void SetUp() override {
    FormatTest::SetUp();
    handler_options_init(&tga_tiff_options);
  }
  // The item is handed back even when the load fails, so that a caller can check that nothing was
  // stored in it.
  Status load(const std::vector<uint8_t>& bytes, AttributeRecord** item) {
    std::string p = path("in.tga");
    write_all(p, bytes);
    *item = new_item();
    return step(&kTgaHandler, p, kLoadPicture, *item);
  }
  // The quality byte asks for the form: 255 for run-length, 0 for raw. The encoder may still write
  // raw data when 255 is given, so callers read the type byte to learn what they got.
  std::vector<uint8_t> save(std::vector<uint32_t> words, int32_t w, int32_t h, bool compressed) {
    AttributeRecord* item = picture_item(words, w, h, square_aspect(w, h));
    std::string p = path("out.tga");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and will not
    // compile in a function that returns one.
    EXPECT_EQ(step(&kTgaHandler, p, kSavePicture, item, compressed ? 255 : 0), STATUS_OK);
    return read_all(p);
  }
  // Answers colours and not the stored words: palette references are looked up in the stored map,
  // which makes the result comparable with other decoders.
  std::vector<uint32_t> colours_of(const std::vector<uint8_t>& bytes) {
    AttributeRecord* item;
    EXPECT_EQ(load(bytes, &item), STATUS_OK);
    int32_t w, h;
    return item_colours(item, &w, &h);
  }
};

// The eight bytes given are the identification length, map flag, image type, first map entry,
// little-endian entry count and entry bits. A map flag is accepted on grey when the count is 0,
// but not on true colour with 4 entries. A colour-mapped type needs 1 to 256 entries: bytes 0, 1
// make 256 and pass, while 1, 1 make 257 and fail.
TEST_F(Tga, Probe) {
  const struct {
    std::vector<uint8_t> head;
    int32_t score;
  } cases[] = {
      {{0, 0, 2, 0, 0, 0, 0, 0}, 998},
      {{0, 0, 10, 0, 0, 0, 0, 0}, 998},
      {{0, 1, 3, 0, 0, 0, 0, 24}, 998},
      {{0, 1, 2, 0, 0, 4, 0, 24}, 0},      // a map of 4 entries on true colour
      {{0, 1, 1, 0, 0, 0, 1, 24}, 998},    // 256 entries
      {{0, 1, 1, 0, 0, 0, 0, 32}, 0},      // an empty colour map
      {{0, 1, 9, 0, 0, 1, 1, 32}, 0},      // 257 entries
      {{0, 1, 1, 0, 0, 16, 0, 16}, 0},     // 16-bit entries
      {{0, 0, 1, 0, 0, 16, 0, 24}, 0},     // no colour map
      {{0, 0, 18, 0, 0, 0, 0, 0}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    // The head beyond the copied bytes stays zero, and good headers still score 998, so nothing
    // after the entry bits is needed for recognition.
    FileTransfer t{};
    std::memcpy(t.head, c.head.data(), c.head.size());
    EXPECT_EQ(tga_probe(&t), c.score) << int(c.head[2]);
  }
  // Without a transfer the answer is 992, a little below the 998 of a recognised header.
  EXPECT_EQ(tga_probe(nullptr), 992);
}

// Descriptor bit 0x20 puts the first row at the top and 0x10 starts each row at the right, so one
// set of bytes gives three arrangements. The low four bits count alpha bits, which is why the
// alpha cases use 0x28. A packet's head byte holds its count less one in seven bits, with the top
// bit marking a run: 0x82 means 3 pixels, and 0x85 means 6, of which the 3-pixel picture takes
// three.
TEST_F(Tga, ReadsTypesAndOrigins) {
  // 2 x 2, bottom-left origin unless the descriptor says otherwise.
  const std::vector<uint32_t> top_left_order = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  // Pixels are stored blue first, so 0x30, 0x20, 0x10 reads as 0xFF102030.
  const std::vector<uint8_t> bgr = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40,
                                    0x90, 0x80, 0x70, 0xC0, 0xB0, 0xA0};
  EXPECT_EQ(colours_of(tga_file(2, 2, 2, 24, 0x20, bgr)), top_left_order);
  EXPECT_EQ(colours_of(tga_file(2, 2, 2, 24, 0x00, bgr)),
            (std::vector<uint32_t>{0xFF708090, 0xFFA0B0C0, 0xFF102030, 0xFF405060}));
  EXPECT_EQ(colours_of(tga_file(2, 2, 2, 24, 0x30, bgr)),
            (std::vector<uint32_t>{0xFF405060, 0xFF102030, 0xFFA0B0C0, 0xFF708090}));
  // Run-length true colour with alpha: a run of 3, then one raw pixel of alpha 0.
  EXPECT_EQ(colours_of(tga_file(10, 2, 2, 32, 0x28,
                                {0x82, 1, 2, 3, 0x80, 0x00, 9, 9, 9, 0})),
            (std::vector<uint32_t>{0x80030201, 0x80030201, 0x80030201, 0}));
  // Grey and grey with alpha; a packet longer than the picture is cut.
  EXPECT_EQ(colours_of(tga_file(11, 3, 1, 8, 0x20, {0x85, 0x40})),
            (std::vector<uint32_t>{0xFF404040, 0xFF404040, 0xFF404040}));
  // Two bytes a pixel on a grey type are the grey and its alpha. The second pixel has alpha 0 and
  // its grey 0x20 is dropped, so it resolves to 0.
  EXPECT_EQ(colours_of(tga_file(3, 2, 1, 16, 0x28, {0x10, 0xFF, 0x20, 0x00})),
            (std::vector<uint32_t>{0xFF101010, 0}));
  // Colour-mapped: palette references with the map stored beside them.
  AttributeRecord* item;
  // The map holds red, green and blue, again blue byte first, and the pixels 2, 0, 1 choose blue,
  // red, green.
  ASSERT_EQ(load(tga_file(1, 3, 1, 8, 0x20, {2, 0, 1}, {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}),
                 &item),
            STATUS_OK);
  int32_t w, h;
  // The stored words are references whose low byte is the map index and whose alpha byte is 0.
  // They are no colours until the map is applied, which the next check does.
  EXPECT_EQ(picture_words(item, &w, &h), (std::vector<uint32_t>{0xFF0102, 0xFF0100, 0xFF0101}));
  EXPECT_EQ(item_colours(item, &w, &h),
            (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000, 0xFF00FF00}));
}

// Files the fuzz target found that load but did not save and load again. Each picture must
// save through the encoder it chose and read back.
TEST_F(Tga, FoundFilesSaveAndLoadAgain) {
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      // Colour-mapped, saved where no colour pages resolve its palette references: they must
      // become transparent pixels, never zero words, which the run-coded form takes for run
      // counts and expands past the picture's end.
      {"palette references without pages", {
          0x01, 0x01, 0x01, 0x0c, 0x01, 0x21, 0x00, 0x18, 0x0a, 0x1c, 0xd4, 0x27, 0x1c, 0x00, 0x00, 0x01,
          0x10, 0x10, 0x10, 0xcf, 0xcf, 0x10, 0x1c, 0xff, 0xff, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a,
          0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x01,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2a, 0x2a, 0x02, 0x00, 0x00, 0x00, 0x2a, 0x2a, 0x2a,
          0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a, 0x2a,
          0x2a, 0x2a, 0x2a, 0x2a, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x00, 0x18, 0xd4, 0x19, 0x18,
          0x09, 0x18, 0x1c, 0x1c, 0x24, 0x1c, 0x1c, 0x00, 0x00, 0x3a, 0xff, 0xff, 0xff, 0xff, 0xff, 0x27,
          0x1c, 0x1c, 0x7d, 0x01, 0x7d, 0x00, 0x7d, 0x01, 0x7d, 0x00, 0x7d, 0x01, 0x7d, 0x00, 0x7d, 0x01,
          0x7d, 0x00, 0x7d, 0x01, 0x7d, 0x00, 0x1c, 0x01, 0x7d, 0x00, 0x09, 0x01, 0x18, 0x00, 0x19, 0x01,
          0x18, 0x00, 0x18, 0x01, 0xd4, 0x00, 0xff, 0xff, 0x00, 0x00, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c, 0x1c,
          0x01, 0x01, 0x01, 0x1c, 0x1c, 0x00, 0x00, 0x00, 0x1f, 0xbf, 0xe1, 0x20, 0x01, 0xff, 0xff, 0xff,
          0xff, 0xff, 0x1c, 0x1c, 0x0a, 0xbc, 0x1c, 0x1c, 0x1c, 0x1c, 0x01, 0xbc, 0x9c,
      }},
  };
  for (const auto& c : cases) {
    AttributeRecord* item;
    ASSERT_EQ(load(c.file, &item), STATUS_OK) << c.name;
    int32_t w, h;
    // An empty picture would save and load without testing anything, so the load must have
    // produced words.
    ASSERT_FALSE(picture_words(item, &w, &h).empty()) << c.name;
    // The same item is saved raw and then with run coding asked for, because the two forms take
    // the words through different encodings.
    for (int32_t quality : {0, 255}) {
      const std::string p = path("again.tga");
      ASSERT_EQ(step(&kTgaHandler, p, kSavePicture, item, quality), STATUS_OK) << c.name;
      AttributeRecord* again;
      EXPECT_EQ(load(read_all(p), &again), STATUS_OK) << c.name << " quality " << quality;
    }
  }
}

// The widest and tallest pictures a picture can hold load, save and read back.
TEST_F(Tga, LargestPicturesSaveAndLoadAgain) {
  // 32767 is the last size accepted on either side; the refused headers below include 32768 each
  // way. The other side is 2, which keeps the data under 200,000 bytes and still gives more than
  // one row or column.
  for (auto [w, h] : {std::pair{32767, 2}, std::pair{2, 32767}}) {
    std::vector<uint8_t> data(size_t(w) * h * 3);
    // The bytes go 0, 2, 4, 7, 9, 11 and on, so neighbouring pixels differ and a shifted row or
    // column would show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 / 3);
    AttributeRecord* item;
    ASSERT_EQ(load(tga_file(2, w, h, 24, 0x20, data), &item), STATUS_OK) << w << "x" << h;
    int32_t width, height;
    const std::vector<uint32_t> words = picture_words(item, &width, &height);
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    const std::string p = path("large.tga");
    ASSERT_EQ(step(&kTgaHandler, p, kSavePicture, item, 0), STATUS_OK);
    // The reference is the hand-made file loaded afresh, so both sides pass through the same
    // reader and a difference points to the save.
    EXPECT_EQ(colours_of(read_all(p)), colours_of(tga_file(2, w, h, 24, 0x20, data)));
  }
}

TEST_F(Tga, ShortDataStillLoads) {
  // Two 24-bit pixels need 6 bytes and 4 are given. The first pixel is whole; the second has a
  // single byte, which is not used, and comes out as opaque red, 0xFFFF0000. Cut data is thus no
  // reason for refusing the file, unlike a cut colour map.
  EXPECT_EQ(colours_of(tga_file(2, 2, 1, 24, 0x20, {1, 2, 3, 4})),
            (std::vector<uint32_t>{0xFF030201, 0xFFFF0000}));
}

// Each file must fail on its header or colour map before anything reaches the item. The first two
// carry exactly the data their sizes need, 2 * 2 * 2 = 8 and 2 * 2 * 3 = 12 bytes, so it is the
// depth that is refused. The 32768-pixel files are complete as well. The short map announces 200
// entries of 3 bytes and has 3 bytes behind the header. A packet covers at most 128 pixels, so the
// huge picture's four bytes cannot come near its 3.6 billion.
TEST_F(Tga, RefusedHeaders) {
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"16-bit true colour", tga_file(2, 2, 2, 16, 0, std::vector<uint8_t>(8))},
      {"24-bit grey", tga_file(3, 2, 2, 24, 0, std::vector<uint8_t>(12))},
      {"zero width", tga_file(2, 0, 2, 24, 0, {})},
      {"short colour map", std::vector<uint8_t>{0, 1, 1, 0, 0, 200, 0, 24, 0, 0, 0, 0, 2, 0, 2,
                                                0, 8, 0x20, 1, 2, 3}},
      {"empty colour map", std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 0, 32, 0, 0, 0, 0, 2, 0, 2, 0,
                                                8, 0x20, 0, 1, 2, 3}},
      {"huge picture in a tiny file", tga_file(10, 60000, 60000, 24, 0, {0xFF, 1, 2, 3})},
      {"wider than a picture can be", tga_file(2, 32768, 1, 24, 0, std::vector<uint8_t>(32768 * 3))},
      {"taller than a picture can be", tga_file(2, 1, 32768, 24, 0, std::vector<uint8_t>(32768 * 3))},
      // Run-coded true colour, 38,654 by 1 (found by the fuzz target: it loaded, and its
      // picture could never be read again).
      {"far wider than a picture can be", {
          0x0c, 0x00, 0x0a, 0x00, 0x00, 0x00, 0xfc, 0xff, 0x00, 0x01, 0x01, 0x00, 0xfe, 0x96, 0x01, 0x00,
          0x18, 0x00, 0xff, 0xff, 0x0c, 0x10, 0x41, 0x01, 0x00, 0xfa, 0x10, 0x41, 0xff, 0xff, 0xff, 0x7e,
          0xff, 0x0c, 0x10, 0x18, 0x00, 0xff, 0xff, 0x0c, 0x10, 0x41, 0x01, 0x40, 0x10, 0xff, 0xfa, 0x10,
          0x41, 0xff, 0xff, 0xff, 0x0c, 0x10, 0x41, 0xa5, 0x40, 0x10, 0xff, 0xfa, 0x11, 0xfc, 0xff, 0x10,
          0xff, 0xff, 0xff, 0xfa, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63, 0x30, 0x00, 0x00, 0x98,
          0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x8a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x41, 0xff, 0xff, 0xb1, 0x0c, 0x00, 0x0a, 0x00, 0x00, 0x00, 0xfc, 0xff,
          0x00, 0x01, 0x01, 0x00, 0xfe, 0x01, 0x01, 0x00, 0x18, 0x00, 0xff, 0xff, 0x0c, 0x10, 0x41, 0x01,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x40, 0x10, 0xff, 0xfa, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x0a, 0x00, 0x00, 0x00, 0xfc,
          0xff, 0x00, 0x01, 0x01, 0x00, 0xfe, 0x01, 0x01, 0x00, 0x18, 0x00, 0xff, 0xff, 0x0c, 0x10, 0x41,
          0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x40, 0x10, 0xff, 0xfa, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8a, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x83, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8a, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0xc4, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0xff, 0xff, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0xff, 0xff, 0xff,
      }},
  };
  for (const auto& c : cases) {
    AttributeRecord* item;
    EXPECT_EQ(load(c.file, &item), STATUS_DAMAGED) << c.name;
    // The status alone would not show a picture stored before the fault was noticed, so the item
    // must still have nothing attached.
    EXPECT_EQ(item->next, 0u) << c.name;
  }
}

TEST_F(Tga, EncoderChoosesTypeAndDepth) {
  std::vector<uint32_t> grey(40 * 10, 0xFF808080);
  // The first row climbs through 40 greys and the other nine are flat, so the run-coded file needs
  // raw packets as well as runs.
  for (int i = 0; i < 40; ++i) grey[size_t(i)] = 0xFF000000u | uint32_t(i) * 0x010101u;
  std::vector<uint8_t> f = save(grey, 40, 10, true);
  // The identification text is 9 bytes long and stands between the 18-byte header and the pixel
  // data, so the sizes checked below start from 18 + 9.
  EXPECT_EQ(f[0], 9);
  // Type 11 is run-coded grey: with red, green and blue equal everywhere and no transparency, one
  // byte a pixel is enough.
  EXPECT_EQ(f[2], 11);
  EXPECT_EQ(f[16], 8);
  EXPECT_EQ(f[17], 0x20);
  EXPECT_EQ(std::string(f.begin() + 18, f.begin() + 27), "QuorVanta");

  std::vector<uint32_t> hole(8 * 8, 0xFF112233);
  // One transparent word and one half-transparent pixel are enough to make the whole picture
  // 32-bit, and the descriptor gains its 8 alpha bits: 0x20 becomes 0x28.
  hole[9] = 0x0000FFFF;
  hole[10] = 0x80445566;
  f = save(hole, 8, 8, false);
  EXPECT_EQ(f[2], 2);
  EXPECT_EQ(f[16], 32);
  EXPECT_EQ(f[17], 0x28);
  EXPECT_EQ(f.size(), 18u + 9 + 8 * 8 * 4);

  std::vector<uint32_t> noise;
  // The multiplication scatters the low 24 bits, so no two neighbouring pixels are alike.
  for (uint32_t i = 0; i < 16 * 16; ++i) noise.push_back(0xFF000000u | (i * 2654435761u >> 8));
  f = save(noise, 16, 16, true);
  // Run coding was asked for, but with no repeats it would only add packet bytes, and the file
  // comes out as type 2. Its size is 18 + 9 + 16 * 16 * 3 = 795 bytes, at 24 bits because every
  // pixel is opaque.
  EXPECT_EQ(f[2], 2);
  EXPECT_EQ(f.size(), 18u + 9 + 16 * 16 * 3);
  // Each file reads back as written.
  EXPECT_EQ(colours_of(save(grey, 40, 10, true)), grey);
  std::vector<uint32_t> hole_read = colours_of(save(hole, 8, 8, true));
  // The transparent word 0x0000FFFF does not come back as the same word, since a pixel of alpha 0
  // resolves to 0. The original therefore has to be resolved before comparing. This save asks for
  // run coding, where the one above was raw.
  EXPECT_EQ(pixels_differing(hole_read, resolved(hole, {})), 0);
  // Here f is still the noise file, which is opaque, so plain equality holds.
  EXPECT_EQ(colours_of(f), noise);
}

// A round trip through our own reader would miss a mistake that reader and writer share, so
// outside decoders judge the files. Five kinds of picture, each saved raw and run-coded, must come
// back without one differing pixel.
TEST_F(Tga, OurFilesDecodeElsewhere) {
  if (!pillow_present() || !tool_present("convert")) GTEST_SKIP() << "Pillow or ImageMagick missing";
  for (const char* kind : {"true", "grey", "alpha", "greyalpha", "colours16"}) {
    for (bool compressed : {false, true}) {
      std::string png = path(std::string(kind) + ".png");
      ASSERT_TRUE(fixture_png(kind, 35, 21, png));
      // The reference is the PNG as Pillow decodes it, and the same pixels go into our encoder.
      Rgba source = pillow_decode(png);
      std::string out = path(std::string(kind) + ".tga");
      write_all(out, save(source.pixels, source.width, source.height, compressed));
      std::vector<Rgba> others = {pillow_decode(out)};
      // ImageMagick takes every 16-bit Targa for 5-5-5 colour, grey and alpha included.
      if (std::string(kind) != "greyalpha") others.push_back(magick_decode(out));
      for (const Rgba& other : others) {
        // A wrong width must stop the test here, before pixels of different layouts are compared.
        ASSERT_EQ(other.width, 35) << kind;
        EXPECT_EQ(pixels_differing(other.pixels, source.pixels), 0)
            << kind << (compressed ? " compressed" : "");
      }
    }
  }
}

// Five modes, two compressions and two orientations make 20 files. The mode decides the Targa
// type: P gives colour-mapped, RGB and RGBA true colour, L and LA grey. Our colours are compared
// with Pillow's reading of the Targa file and not with the source PNG, because the conversion to a
// mode may already have changed the colours.
TEST_F(Tga, PillowFilesReadAsPillowReadsThem) {
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  const struct {
    const char* kind;
    const char* mode;
  } sources[] = {{"colours16", "P"}, {"true", "RGB"}, {"alpha", "RGBA"}, {"grey", "L"},
                 {"greyalpha", "LA"}};
  // Pillow writes every variant in one run of the interpreter and reads them back in another.
  struct Variant {
    const char* mode;
    int orientation;
    std::string tga;
  };
  std::vector<Variant> variants;
  std::string script = "from PIL import Image\n";
  for (const auto& s : sources) {
    std::string png = path(std::string(s.kind) + ".png");
    ASSERT_TRUE(fixture_png(s.kind, 33, 17, png));
    // These are pieces of Python source, pasted into the script as they stand: None goes in bare,
    // and the other carries its own quotes.
    for (const char* compression : {"None", "'tga_rle'"}) {
      // Pillow stores the rows bottom first for -1 and top first for 1, so both values of
      // descriptor bit 0x20 are read.
      for (int orientation : {-1, 1}) {
        // The name is the variant's index, taken before it is added, so the files run from 0.tga
        // to 19.tga without clashing.
        std::string tga = path(std::to_string(variants.size()) + ".tga");
        script += "Image.open('" + png + "').convert('" + s.mode + "').save('" + tga +
                  "', compression=" + compression + ", orientation=" + std::to_string(orientation) +
                  ")\n";
        variants.push_back({s.mode, orientation, tga});
      }
    }
  }
  const std::string script_file = path("save_tgas.py");
  // The stream is a temporary that closes at the end of this statement, so the script is on disk
  // in full before the interpreter starts.
  std::ofstream(script_file) << script;
  ASSERT_EQ(shell("/usr/bin/python3 '" + script_file + "'"), 0) << script;
  std::vector<std::string> tgas;
  for (const Variant& v : variants) tgas.push_back(v.tga);
  const std::vector<Rgba> pillow = pillow_decode_all(tgas);
  // The loop pairs both lists by index, so a file that Pillow could not decode must stop the test
  // here.
  ASSERT_EQ(pillow.size(), variants.size());
  for (size_t i = 0; i < variants.size(); ++i) {
    std::vector<uint8_t> bytes = read_all(variants[i].tga);
    // The failure text below reads the type from bytes[2], which needs at least three bytes.
    ASSERT_GT(bytes.size(), 2u) << variants[i].tga;
    std::vector<uint32_t> ours = colours_of(bytes);
    EXPECT_EQ(pixels_differing(ours, pillow[i].pixels), 0)
        << variants[i].mode << " type " << int(bytes[2]) << " orientation " << variants[i].orientation;
  }
}

// 15- and 16-bit true colour, as ffmpeg writes it and by hand, is refused by name; ffmpeg's
// 24- and 32-bit files load with no status text.
TEST_F(Tga, SixteenBitTrueColourIsRefusedByName) {
  const char* kText = "15- and 16-bit true-colour Targa files are not read.";
  for (uint8_t depth : {15, 16}) {
    AttributeRecord* item = new_item();
    std::string text;
    const std::string p = path("hand.tga");
    // Two pixels of two bytes: the data is complete, so the depth is the only ground for refusal.
    write_all(p, tga_file(2, 2, 1, depth, 0, {0, 0, 0, 0}));
    // The status is the same one that damaged files get, so the text is what tells the user that
    // the depth is the reason.
    EXPECT_EQ(step(&kTgaHandler, p, kLoadPicture, item, 255, 0, nullptr, &text), STATUS_DAMAGED);
    EXPECT_EQ(text, kText) << int(depth);
    EXPECT_EQ(item->next, 0u);
  }
  // The skip comes after the hand-made files, so the refusal is still tested where ffmpeg is
  // missing.
  if (!tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  const struct {
    const char* pixel_format;
    Status status;
    const char* text;
  } cases[] = {
      {"rgb555le", STATUS_DAMAGED, kText}, {"bgr24", STATUS_OK, ""}, {"bgra", STATUS_OK, ""}};
  for (const auto& c : cases) {
    const std::string p = path(std::string(c.pixel_format) + ".tga");
    // The pixel format decides the depth ffmpeg writes: rgb555le gives a 16-bit file, bgr24 24
    // bits and bgra 32.
    ASSERT_EQ(shell(std::string("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=8x4 ") +
                    "-frames:v 1 -pix_fmt " + c.pixel_format + " '" + p + "'"),
              0);
    AttributeRecord* item = new_item();
    // Starting from a word that is not empty shows that a good load really hands back an empty
    // text, and that the variable was not simply left alone.
    std::string text = "unset";
    EXPECT_EQ(step(&kTgaHandler, p, kLoadPicture, item, 255, 0, nullptr, &text), c.status)
        << c.pixel_format;
    EXPECT_EQ(text, c.text) << c.pixel_format;
  }
}

}  // namespace
