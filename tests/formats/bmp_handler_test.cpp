// BMP files: probing, reading the plain and run-length forms (hand-made files for the cases
// that decide a rule), writing at the smallest depth the colours allow, and both directions
// against Pillow and ImageMagick.
#include "formats/bmp_handler.h"

#include <algorithm>

#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"

namespace {

// Tests fill this by position, so the field order is part of its use: `{2, 2, 8, 0, {}, {}, 40,
// 3000}` sets header_size to 40 and used to 3000. A negative height asks for rows stored top
// first.
struct BmpSpec {
  int32_t width, height;
  uint16_t bits;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint8_t> data;
  uint32_t header_size = 40;
  // Zero writes the palette's own size as the colour count; another value overrides it, so a file
  // can claim 3000 colours and hold none.
  uint32_t used = 0;
  uint32_t x_density = 2835, y_density = 2835;
};

// Builds the file front to back, because the offset and size fields are taken from the length
// reached so far. Nothing is checked or padded: data must already hold rows filled up to multiples
// of four bytes, or a run-length stream, exactly as wanted in the file.
std::vector<uint8_t> bmp_file(const BmpSpec& s) {
  // The fixed fields below reach up to byte 50, so header_size must be at least 36. The 16-byte
  // header case therefore builds a 40-byte header and patches the size field afterwards.
  std::vector<uint8_t> f(14 + s.header_size, 0);
  f[0] = 'B';
  f[1] = 'M';
  le32_write(&f[14], s.header_size);
  le32_write(&f[18], uint32_t(s.width));
  // The cast keeps the two's complement pattern, so a height of -2 is stored as 0xFFFFFFFE and
  // marks a top-down picture.
  le32_write(&f[22], uint32_t(s.height));
  le16_write(&f[26], 1);
  le16_write(&f[28], s.bits);
  le32_write(&f[30], s.compression);
  le32_write(&f[38], s.x_density);
  le32_write(&f[42], s.y_density);
  le32_write(&f[46], s.used ? s.used : uint32_t(s.palette.size()));
  for (uint32_t c : s.palette) {
    // Entries are stored blue, green, red, zero: 0x00FF8040 becomes the bytes 40 80 FF 00.
    for (int k = 0; k < 4; ++k) f.push_back(uint8_t(k == 3 ? 0 : c >> (8 * k)));
  }
  // The length at this point is where the pixels start, so this must run before the data is
  // appended. With a 40-byte header and four colours it is 14 + 40 + 16 = 70.
  le32_write(&f[10], uint32_t(f.size()));
  f.insert(f.end(), s.data.begin(), s.data.end());
  // The whole file's size, known only once the data is in.
  le32_write(&f[2], uint32_t(f.size()));
  return f;
}

// Runs the BMP handler on real files through the fixture's step(). Every load rewrites the same
// in.bmp and every save the same out.bmp, so a test that needs a file later must keep its bytes or
// write them under another name.
class Bmp : public FormatTest {
 protected:
  // text receives the status text the reader leaves: the kind of file it refused, or "".
  Status load(const std::vector<uint8_t>& bytes, AttributeRecord** item,
              std::string* text = nullptr) {
    std::string p = path("in.bmp");
    write_all(p, bytes);
    *item = new_item();
    return step(&kBmpHandler, p, kLoadPicture, *item, 255, 0, nullptr, text);
  }
  // Stores the words as a picture item, exports it and returns the bytes written. An aspect of 0
  // means square pixels at w x h.
  std::vector<uint8_t> save(std::vector<uint32_t> words, int32_t w, int32_t h,
                            uint32_t aspect = 0) {
    AttributeRecord* item = picture_item(words, w, h, aspect ? aspect : square_aspect(w, h));
    std::string p = path("out.bmp");
    // Non-square pixels are kept by asking for the stored size; else the display size is used.
    const int32_t size = aspect ? int32_t(uint32_t(w) << 16 | uint32_t(h)) : 0;
    // The size word holds the width in its upper 16 bits and the height in its lower: 720 x 576 is
    // 0x02D00240. EXPECT is needed here since ASSERT cannot be used in a function that returns a
    // value; after a failed save the caller still goes on with whatever was read.
    EXPECT_EQ(step(&kBmpHandler, p, kSavePicture, item, 255, size), STATUS_OK);
    return read_all(p);
  }
};

// The answer hangs on the two signature bytes: changing the second one alone takes it from 999 to
// 0. A null transfer has its own answer, 900, so the pointer has to be tested before the head is
// read.
TEST_F(Bmp, Probe) {
  FileTransfer t{};
  std::memcpy(t.head, "BM\0\0\0\0\0\0\0\0\0\0", 12);
  EXPECT_EQ(bmp_probe(&t), 999);
  t.head[1] = 'A';
  EXPECT_EQ(bmp_probe(&t), 0);
  EXPECT_EQ(bmp_probe(nullptr), 900);
}

TEST_F(Bmp, ReadsEveryDepthBottomUpAndTopDown) {
  const std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // Top row first, as 0xFFRRGGBB: palette entries 3, 2, 1, 0 are blue, green, red, black.
  const std::vector<uint32_t> expected = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000};
  // 2 x 2 pictures: top row palette 3, 2; bottom row 1, 0.
  const struct Case {
    const char* name;
    uint16_t bits;
    // Each row is filled up to four bytes. At 4 bits the high half is the left pixel, so 0x10 is
    // index 1 and then 0; at 24 bits a pixel is blue, green, red, so 0, 0, 0xFF is red.
    std::vector<uint8_t> bottom_up;
  } cases[] = {
      {"8 bits", 8, {1, 0, 0, 0, 3, 2, 0, 0}},
      {"4 bits", 4, {0x10, 0, 0, 0, 0x32, 0, 0, 0}},
      {"24 bits", 24, {0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (bool top_down : {false, true}) {
      BmpSpec s{2, top_down ? -2 : 2, c.bits};
      // True-colour rows hold the colours themselves; a palette would only move the pixel data.
      if (c.bits != 24) s.palette = pal;
      s.data = c.bottom_up;
      // The two rows have equal length, so rotating by half the data swaps them. Together with the
      // negative height the picture stays the same, and one expected list serves both orders.
      if (top_down) std::rotate(s.data.begin(), s.data.begin() + long(s.data.size() / 2), s.data.end());
      AttributeRecord* item;
      ASSERT_EQ(load(bmp_file(s), &item), STATUS_OK) << c.name;
      int32_t w, h;
      EXPECT_EQ(item_colours(item, &w, &h), expected) << c.name << " top-down " << top_down;
    }
  }
  // 1 bit: most significant bit first.
  BmpSpec one{9, 1, 1};
  one.palette = {0x000000, 0xFFFFFF};
  // 0xB0 is 1011 0000 and gives pixels 0 to 7 as 1, 0, 1, 1, 0, 0, 0, 0. The ninth pixel is the
  // top bit of 0x80, which shows that the reader steps into the second byte.
  one.data = {0xB0, 0x80, 0, 0};
  AttributeRecord* item;
  ASSERT_EQ(load(bmp_file(one), &item), STATUS_OK);
  int32_t w, h;
  std::vector<uint32_t> words = picture_words(item, &w, &h);
  // The words of a palette picture carry the index in the low byte: index 1 is 0xFF0101, index 0
  // is 0xFF0100.
  EXPECT_EQ(words[0], 0xFF0101u);
  EXPECT_EQ(words[1], 0xFF0100u);
  EXPECT_EQ(words[8], 0xFF0101u);
}

TEST_F(Bmp, RunLengthDeltaLeavesPixelsTransparent) {
  // 4-bit RLE, 6 x 2: bottom row two pixels, a move of 2 right, two pixels; then the top row.
  BmpSpec s{6, 2, 4, 2, {0x000000, 0xFF0000, 0x00FF00}};
  // Traced: 2, 0x12 gives pixels 1 and 2; 0, 2, 2, 0 moves two right and no rows; 2, 0x21 gives 2
  // and 1; 0, 0 ends the row; 6, 0x11 fills the top row with 1; 0, 1 ends the picture.
  s.data = {2, 0x12, 0, 2, 2, 0, 2, 0x21, 0, 0, 6, 0x11, 0, 1};
  AttributeRecord* item;
  ASSERT_EQ(load(bmp_file(s), &item), STATUS_OK);
  int32_t w, h;
  std::vector<uint32_t> words = picture_words(item, &w, &h);
  // The words come top row first, the reverse of the coded order. The two pixels passed over by
  // the move read 0xFFFF instead of a palette word, so they stay distinct from index 0.
  EXPECT_EQ(words, (std::vector<uint32_t>{0xFF0101, 0xFF0101, 0xFF0101, 0xFF0101, 0xFF0101,
                                          0xFF0101, 0xFF0101, 0xFF0102, 0xFFFF, 0xFFFF,
                                          0xFF0102, 0xFF0101}));
}

// Run-length data may code larger than the raw rows: noise coded as runs of one pixel takes two
// bytes a pixel. The whole coded stream is read, however large.
TEST_F(Bmp, RunLengthDataLargerThanTheRawRows) {
  const int32_t w = 40, h = 30;
  BmpSpec s{w, h, 8, 1};
  for (uint32_t i = 0; i < 256; ++i) s.palette.push_back(i * 0x010101u);
  std::vector<uint32_t> expected(size_t(w) * h);
  for (int32_t line = 0; line < h; ++line) {  // bottom row first
    for (int32_t x = 0; x < w; ++x) {
      // Neighbours in a row differ by 37 modulo 256 and are never equal, so runs of one pixel are
      // what a run coder would find here too.
      const uint8_t v = uint8_t((x * 37 + line * 101) & 255);
      s.data.insert(s.data.end(), {1, v});
      expected[size_t(h - 1 - line) * w + x] = 0xFF000000u | v * 0x010101u;
    }
    s.data.insert(s.data.end(), {0, 0});
  }
  // Turns the last end-of-line pair 0, 0 into the end-of-picture pair 0, 1.
  s.data.back() = 1;  // the last row ends the picture
  // The stream is 40 * 30 * 2 + 30 * 2 = 2460 bytes against 1200 for the raw rows. The margin
  // makes sure that a reader which stops at the raw size would lose more than a few bytes.
  ASSERT_GT(s.data.size(), size_t(w) * h + 1000);
  AttributeRecord* item;
  ASSERT_EQ(load(bmp_file(s), &item), STATUS_OK);
  int32_t lw, lh;
  EXPECT_EQ(item_colours(item, &lw, &lh), expected);

  // ImageMagick codes noise so too. Fixture: convert -seed 7 -size 40x30 xc: +noise Random
  // -colors 200 -type palette -compress RLE BMP3:rle8_noise.bmp (ImageMagick 6.9, 2454 bytes of
  // run-length data); rle8_noise_magick.ppm is convert rle8_noise.bmp -depth 8 of it.
  const std::string folder = test_folder("formats") + "/data/";
  ASSERT_EQ(load(read_all(folder + "rle8_noise.bmp"), &item), STATUS_OK);
  std::vector<uint8_t> ppm = read_all(folder + "rle8_noise_magick.ppm");
  const std::string head = "P6\n40 30\n255\n";
  // The pixel loop starts right after this exact header, so a fixture regenerated with another
  // size or a comment line must fail here and not shift the colours.
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + std::ptrdiff_t(head.size())), head);
  std::vector<uint32_t> magick;
  for (size_t i = head.size(); i + 3 <= ppm.size(); i += 3)
    magick.push_back(0xFF000000u | uint32_t(ppm[i]) << 16 | uint32_t(ppm[i + 1]) << 8 | ppm[i + 2]);
  EXPECT_EQ(item_colours(item, &lw, &lh), magick);
}

// The bytes of a file with one little-endian field changed.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint32_t value, int size) {
  // The bytes are taken by value, so the file passed in stays as it was. Offsets count from the
  // start of the file: 14 is the header size, 26 the plane count.
  if (size == 2) le16_write(&bytes[at], uint16_t(value));
  else le32_write(&bytes[at], value);
  return bytes;
}

// The tests compare the reader's text in full, so a change of wording there needs the same change
// here.
constexpr const char* kV4V5 =
    "BMP files with version 4 or 5 headers (108 or 124 bytes) are not read.";
constexpr const char* kMisfit =
    "BMP files whose compression does not fit their depth are not read.";

// Damaged files answer 1004 and refused kinds 14 or 1004; a refused kind is named in the
// transfer's status text, which the load-failure message shows; damage names nothing.
TEST_F(Bmp, DamagedAndRefusedFiles) {
  const std::vector<uint32_t> pal(4, 0);
  // Two rows of two 24-bit pixels: 6 bytes each, filled up to 8. The refused 24-bit cases thus
  // have complete pixel data and fail for the reason named.
  const std::vector<uint8_t> rows(16);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Status status;
    const char* text;
  };
  // Each entry breaks one rule. The move case stands at x = 2 and goes 3 right, past a width of 4;
  // the literal promises 6 bytes and has 3; 3000 palette entries take 12000 bytes, over the 8192
  // limit. Depth is named before compression: 16 bits with bit fields is reported as 16-bit, and
  // bit fields are named only at 24 bits.
  std::vector<Case> cases = {
      {"delta past the row's end", bmp_file({4, 1, 8, 1, pal, {2, 1, 0, 2, 3, 0, 0, 1}}),
       STATUS_DAMAGED, ""},
      {"run longer than the row", bmp_file({4, 1, 8, 1, pal, {5, 1, 0, 1}}), STATUS_DAMAGED, ""},
      {"literal past the data", bmp_file({8, 1, 8, 1, pal, {0, 6, 1, 2, 3}}), STATUS_DAMAGED, ""},
      {"no end of bitmap", bmp_file({4, 2, 8, 1, pal, {4, 1, 0, 0}}), STATUS_DAMAGED, ""},
      {"plain data short", bmp_file({4, 4, 8, 0, pal, {1, 2, 3, 4}}), STATUS_DAMAGED, ""},
      {"palette beyond 8192 bytes", bmp_file({2, 2, 8, 0, {}, {}, 40, 3000}), STATUS_DAMAGED, ""},
      {"zero width", bmp_file({0, 2, 24, 0, {}, {}}), STATUS_DAMAGED, ""},
      {"top-down run-length", bmp_file({2, -2, 8, 1, pal, {2, 1, 0, 1}}), STATUS_DAMAGED, ""},
      {"header of 1000 bytes", patched(bmp_file({2, 2, 24, 0, {}, rows}), 14, 1000, 4),
       STATUS_DAMAGED, ""},
      {"108-byte header", bmp_file({2, 2, 24, 0, {}, rows, 108}), STATUS_DAMAGED, kV4V5},
      {"124-byte header", bmp_file({2, 2, 24, 0, {}, rows, 124}), STATUS_DAMAGED, kV4V5},
      {"52-byte header", bmp_file({2, 2, 24, 0, {}, rows, 52}), STATUS_DAMAGED,
       "BMP files with 52- or 56-byte headers are not read."},
      {"56-byte header", bmp_file({2, 2, 24, 0, {}, rows, 56}), STATUS_DAMAGED,
       "BMP files with 52- or 56-byte headers are not read."},
      {"16-byte OS/2 header", patched(bmp_file({2, 2, 24, 0, {}, rows}), 14, 16, 4),
       STATUS_DAMAGED, "OS/2 BMP files with shortened headers are not read."},
      {"two planes", patched(bmp_file({2, 2, 24, 0, {}, rows}), 26, 2, 2), STATUS_DENIED,
       "BMP files with more than one plane are not read."},
      {"2 bits", bmp_file({2, 2, 2, 0, pal, {0, 0, 0, 0, 0, 0, 0, 0}}), STATUS_DENIED,
       "2-bit BMP files are not read."},
      {"16 bits", bmp_file({2, 2, 16, 0, {}, std::vector<uint8_t>(8)}), STATUS_DENIED,
       "16-bit BMP files are not read."},
      {"16 bits, bit fields", bmp_file({2, 2, 16, 3, {}, std::vector<uint8_t>(8)}), STATUS_DENIED,
       "16-bit BMP files are not read."},
      {"32 bits", bmp_file({2, 2, 32, 0, {}, std::vector<uint8_t>(16)}), STATUS_DENIED,
       "32-bit BMP files are not read."},
      {"32 bits, alpha bit fields", bmp_file({2, 2, 32, 6, {}, std::vector<uint8_t>(16)}),
       STATUS_DENIED, "32-bit BMP files are not read."},
      {"64 bits", bmp_file({2, 2, 64, 0, {}, std::vector<uint8_t>(32)}), STATUS_DENIED,
       "64-bit BMP files are not read."},
      {"bit fields at 24 bits", bmp_file({2, 2, 24, 3, {}, rows}), STATUS_DENIED,
       "BMP files with bit fields are not read."},
      {"RLE8 at 4 bits", bmp_file({2, 2, 4, 1, pal, {0, 1}}), STATUS_DENIED, kMisfit},
      {"RLE4 at 24 bits", bmp_file({2, 2, 24, 2, {}, {0, 1}}), STATUS_DENIED, kMisfit},
      {"OS/2 Huffman", bmp_file({2, 2, 1, 3, {0, 0xFFFFFF}, {0, 1}, 64}), STATUS_DENIED,
       "OS/2 BMP files with Huffman coding are not read."},
      {"OS/2 RLE24", bmp_file({2, 2, 24, 4, {}, {0, 1}, 64}), STATUS_DENIED,
       "OS/2 BMP files with 24-bit run-length coding are not read."},
  };
  for (const Case& c : cases) {
    AttributeRecord* item;
    // Starting from a word the reader never leaves means that an expected "" passes only if the
    // load really set the text.
    std::string text = "unset";
    EXPECT_EQ(load(c.file, &item, &text), c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    // A stored picture hangs off next, so zero shows that a failed load left the item empty.
    EXPECT_EQ(item->next, 0u) << c.name << ": nothing stored";
  }
  AttributeRecord* item;
  std::vector<uint8_t> truncated = bmp_file({8, 8, 24, 0, {}, std::vector<uint8_t>(8 * 24)});
  // The cut at 30 bytes falls inside the 40-byte header, just before the compression field, so the
  // reader runs out while still reading the header.
  truncated.resize(30);
  EXPECT_EQ(load(truncated, &item), STATUS_DAMAGED);
}

// The refused kinds as other programs write them are named; the kinds the reader takes, from
// the same programs, load with no status text.
TEST_F(Bmp, RefusedKindsFromOtherProgramsAreNamed) {
  if (!pillow_present() || !tool_present("convert") || !tool_present("ffmpeg") ||
      !tool_present("cjpeg")) {
    GTEST_SKIP() << "Pillow, ImageMagick, ffmpeg or cjpeg missing";
  }
  const std::string png = path("source.png");
  ASSERT_TRUE(fixture_png("true", 13, 7, png));
  const std::string ppm = path("source.ppm");
  // The PPM in between is there for cjpeg, which is given that instead of the PNG.
  ASSERT_EQ(shell("convert '" + png + "' '" + ppm + "'"), 0);
  const std::string jpeg = path("source.jpg");
  ASSERT_EQ(shell("cjpeg -outfile '" + jpeg + "' '" + ppm + "'"), 0);
  // A 40-byte header over a whole JPEG or PNG file, as the embedded forms store them.
  auto embedded = [](const std::vector<uint8_t>& picture, uint32_t compression) {
    // The depth is 0, as the picture's own format decides it, and the embedded file stands where
    // the rows would be.
    std::vector<uint8_t> f = bmp_file({13, 7, 0, compression, {}, picture});
    // bmp_file leaves the image size field at zero; here it gets the length of the embedded file.
    le32_write(&f[34], uint32_t(picture.size()));
    return f;
  };
  // The last three kinds are expected to load. They keep the test from passing with a reader that
  // refuses everything other programs write.
  const struct {
    const char* name;
    const char* command;  // %s the source PNG, %o the BMP
    Status status;
    const char* text;
  } cases[] = {
      {"ffmpeg RGB555", "ffmpeg -loglevel error -y -i %s -pix_fmt rgb555le %o", STATUS_DENIED,
       "16-bit BMP files are not read."},
      {"ffmpeg RGB565", "ffmpeg -loglevel error -y -i %s -pix_fmt rgb565le %o", STATUS_DENIED,
       "16-bit BMP files are not read."},
      {"ffmpeg BGRA", "ffmpeg -loglevel error -y -i %s -pix_fmt bgra %o", STATUS_DENIED,
       "32-bit BMP files are not read."},
      {"Pillow RGBA",
       "/usr/bin/python3 -c \"import sys; from PIL import Image; "
       "Image.open(sys.argv[1]).convert('RGBA').save(sys.argv[2])\" %s %o",
       STATUS_DENIED, "32-bit BMP files are not read."},
      {"ImageMagick with alpha", "convert %s -alpha set -define bmp3:alpha=true BMP3:%o",
       STATUS_DENIED, "32-bit BMP files are not read."},
      {"ImageMagick version 5", "convert %s BMP:%o", STATUS_DAMAGED, kV4V5},
      {"ImageMagick 24 bits", "convert %s -type truecolor BMP3:%o", STATUS_OK, ""},
      {"ImageMagick OS/2", "convert %s -type truecolor BMP2:%o", STATUS_OK, ""},
      {"ffmpeg 8 bits", "ffmpeg -loglevel error -y -i %s -pix_fmt pal8 %o", STATUS_OK, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string bmp = path(std::to_string(n++) + ".bmp");
    std::string command = c.command;
    // The paths are put in with quotes for the shell. A prefix such as BMP3: stands outside the
    // quotes and is joined to the path by the shell.
    command.replace(command.find("%s"), 2, "'" + png + "'");
    command.replace(command.find("%o"), 2, "'" + bmp + "'");
    ASSERT_EQ(shell(command), 0) << c.name;
    AttributeRecord* item;
    std::string text = "unset";
    EXPECT_EQ(load(read_all(bmp), &item, &text), c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    // Both directions are checked: a refused file stores nothing, and an accepted one does store a
    // picture.
    EXPECT_EQ(item->next != 0, c.status == STATUS_OK) << c.name;
  }
  // These use a 40-byte header, where compression 4 means JPEG and 5 PNG. Under the 64-byte OS/2
  // header of the damaged-files test the same 4 means 24-bit run-length coding, so the reader must
  // look at the header size as well.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    const char* text;
  } embedded_cases[] = {
      {"cjpeg's JPEG", embedded(read_all(jpeg), 4),
       "BMP files with an embedded JPEG picture are not read."},
      {"ImageMagick's PNG", embedded(read_all(png), 5),
       "BMP files with an embedded PNG picture are not read."},
  };
  for (const auto& c : embedded_cases) {
    AttributeRecord* item;
    std::string text;
    EXPECT_EQ(load(c.file, &item, &text), STATUS_DENIED) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST_F(Bmp, PaletteKeepsItsFirst256Entries) {
  // An 8-bit pixel cannot reach past entry 255, but the file declares and holds 300. The pixels
  // therefore start at 54 + 300 * 4 = 1254, after the surplus entries.
  BmpSpec s{4, 1, 8, 0, {}, {0, 255, 1, 2}, 40, 300};
  // The mask keeps entries above 255 within 24 bits: 256 * 0x010101 is 0x1010100 and is cut to
  // 0x010100.
  for (uint32_t i = 0; i < 300; ++i) s.palette.push_back(i * 0x010101u & 0xFFFFFF);
  AttributeRecord* item;
  ASSERT_EQ(load(bmp_file(s), &item), STATUS_OK);
  EXPECT_EQ(stored_palette(item).size(), 256u);
}

TEST_F(Bmp, DensitiesGiveTheAspect) {
  // Twice the density downwards means pixels twice as wide as high, so 40 x 30 is shown like 80 x
  // 30 square pixels. A density of 0 says nothing about the shape and counts as square.
  const struct {
    uint32_t x, y;
    uint32_t aspect;
  } cases[] = {{2835, 2835, square_aspect(40, 30)},
               {2835, 5670, square_aspect(80, 30)},
               {0, 5670, square_aspect(40, 30)}};
  for (const auto& c : cases) {
    BmpSpec s{40, 30, 24, 0, {}, std::vector<uint8_t>(120 * 30)};
    s.x_density = c.x;
    s.y_density = c.y;
    AttributeRecord* item;
    ASSERT_EQ(load(bmp_file(s), &item), STATUS_OK);
    int32_t w, h;
    uint32_t aspect;
    picture_words(item, &w, &h, &aspect);
    EXPECT_NEAR(double(aspect), double(c.aspect), 1.0) << c.x << " " << c.y;
  }
}

TEST_F(Bmp, WritesTheSmallestDepth) {
  // Deals count distinct colours over n pixels in turn. With 20 * 15 = 300 pixels, even the
  // largest count, 257, is used in full.
  auto colours = [](int32_t n, int32_t count) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(0xFF000000u | uint32_t((i % count) * 0x010305));
    return out;
  };
  // 2, 16 and 200 colours fit 1, 4 and 8 bits; 257 is one more than a palette can hold and forces
  // 24 bits with no palette. The palette is written with the colours used, not filled up to 256.
  const struct {
    int32_t count;
    uint16_t bits;
    uint32_t palette;
  } cases[] = {{2, 1, 2}, {16, 4, 16}, {200, 8, 200}, {257, 24, 0}};
  for (const auto& c : cases) {
    const std::vector<uint32_t> words = colours(20 * 15, c.count);
    std::vector<uint8_t> f = save(words, 20, 15);
    // The fields read below lie in the first 54 bytes, so a shorter file must stop the test here.
    ASSERT_GE(f.size(), 54u);
    EXPECT_EQ(le16_read(&f[28]), c.bits) << c.count;
    EXPECT_EQ(le32_read(&f[46]), c.palette) << c.count;
    EXPECT_EQ(le32_read(&f[2]), f.size()) << c.count;
    // Headers of 14 + 40 bytes, then four bytes a colour: 62 for two colours, 854 for 200.
    EXPECT_EQ(le32_read(&f[10]), 54 + 4 * c.palette) << c.count;
    AttributeRecord* item;
    ASSERT_EQ(load(f, &item), STATUS_OK) << c.count;
    int32_t w, h;
    EXPECT_EQ(item_colours(item, &w, &h), words) << c.count;
  }
}

TEST_F(Bmp, NonSquarePixelsKeepTheirShape) {
  const uint32_t aspect = kAspect4By3;
  std::vector<uint8_t> f = save(std::vector<uint32_t>(720 * 576, 0xFF123456), 720, 576, aspect);
  // For a 4:3 frame, 720 x 576 pixels must each be 16/15 as wide as high, since 720 * 16 / 15 =
  // 768 and 768 / 576 = 4 / 3. The vertical density is larger by that ratio: 2925 * 16 / 15 =
  // 3120, within one of the value stored.
  EXPECT_EQ(le32_read(&f[38]), 2925u);
  EXPECT_EQ(le32_read(&f[42]), 3121u);
  EXPECT_NE(le32_read(&f[42]), 2925u);
  AttributeRecord* item;
  ASSERT_EQ(load(f, &item), STATUS_OK);
  int32_t w, h;
  uint32_t read_aspect;
  picture_words(item, &w, &h, &read_aspect);
  // The densities are whole numbers, so the aspect comes back only nearly the same; hence the
  // tolerance.
  EXPECT_NEAR(double(read_aspect), double(aspect), 8.0);
}

// Our files decode to the same pixels in Pillow and ImageMagick.
TEST_F(Bmp, OurFilesDecodeElsewhere) {
  if (!pillow_present() || !tool_present("convert")) GTEST_SKIP() << "Pillow or ImageMagick missing";
  for (const char* kind : {"colours2", "colours16", "colours200", "true"}) {
    std::string png = path(std::string(kind) + ".png");
    ASSERT_TRUE(fixture_png(kind, 37, 23, png));
    // The reference is Pillow's reading of the PNG, so an error shared by our reader and writer
    // cannot hide itself.
    Rgba source = pillow_decode(png);
    std::vector<uint8_t> f = save(source.pixels, source.width, source.height);
    std::string out = path(std::string(kind) + ".bmp");
    write_all(out, f);
    for (const Rgba& other : {pillow_decode(out), magick_decode(out)}) {
      ASSERT_EQ(other.width, 37) << kind;
      EXPECT_EQ(pixels_differing(other.pixels, source.pixels), 0) << kind;
    }
  }
}

// ImageMagick's files (plain and run-length, 1 to 24 bits) and top-down rows read as Pillow
// reads them.
TEST_F(Bmp, ForeignFilesReadAsPillowReadsThem) {
  if (!pillow_present() || !tool_present("convert")) GTEST_SKIP() << "Pillow or ImageMagick missing";
  const struct {
    const char* kind;
    const char* options;
  } cases[] = {{"colours2", "-type palette"},
               {"colours16", "-type palette"},
               {"colours16", "-type palette -compress RLE"},
               {"colours200", "-type palette -compress RLE"},
               {"colours200", "-type palette"},
               {"true", "-type truecolor"}};
  int n = 0;
  for (const auto& c : cases) {
    std::string png = path(std::to_string(n) + ".png");
    // The number moves on only here, so the PNG and the BMP of one case share it.
    std::string bmp = path(std::to_string(n++) + ".bmp");
    ASSERT_TRUE(fixture_png(c.kind, 41, 19, png));
    ASSERT_EQ(shell("convert '" + png + "' " + c.options + " BMP3:'" + bmp + "'"), 0);
    std::vector<std::vector<uint8_t>> files = {read_all(bmp)};
    // The same rows stored top row first, when the file is plain.
    std::vector<uint8_t> top_down = files[0];
    // Compression 0 means plain rows. Run-length files are left out because a top-down one counts
    // as damaged.
    if (le32_read(&top_down[30]) == 0) {
      const int64_t height = int32_t(le32_read(&top_down[22]));
      // The row length includes the filling: 41 pixels of 24 bits are 123 bytes, stored as 124.
      const int64_t row = dib_row_bytes(41, le16_read(&top_down[28]));
      const size_t data = le32_read(&top_down[10]);
      // Swaps each row with its mirror up to the middle; with 19 rows that is 9 swaps, and the
      // tenth row stays in place.
      for (int64_t y = 0; y < height / 2; ++y) {
        std::swap_ranges(top_down.begin() + long(data + y * row),
                         top_down.begin() + long(data + (y + 1) * row),
                         top_down.begin() + long(data + (height - 1 - y) * row));
      }
      // Without the negative height the reordered rows would show the picture upside down.
      le32_write(&top_down[22], uint32_t(-height));
      files.push_back(top_down);
    }
    for (const std::vector<uint8_t>& bytes : files) {
      // Pillow decodes the file from disk, so the bytes of this variant have to be written before
      // it reads them.
      write_all(bmp, bytes);
      Rgba pillow = pillow_decode(bmp);
      AttributeRecord* item;
      ASSERT_EQ(load(bytes, &item), STATUS_OK) << c.kind << " " << c.options;
      int32_t w, h;
      std::vector<uint32_t> ours = item_colours(item, &w, &h);
      EXPECT_EQ(w, pillow.width);
      EXPECT_EQ(pixels_differing(ours, pillow.pixels), 0) << c.kind << " " << c.options;
    }
  }
}

// Files of more rows than one step decodes: palette and true-colour rows, bottom-up, meet at
// the band edges as in one piece.
TEST_F(Bmp, PicturesDecodedInManyStepsReadAsPillowReadsThem) {
  if (!pillow_present() || !tool_present("convert")) GTEST_SKIP() << "Pillow or ImageMagick missing";
  const struct {
    const char* kind;
    const char* options;
  } cases[] = {{"colours200", "-type palette"}, {"true", "-type truecolor"}};
  for (const auto& c : cases) {
    const std::string png = path(std::string(c.kind) + "_big.png");
    const std::string bmp = path(std::string(c.kind) + "_big.bmp");
    // At 1100 x 1000 the rows take about 1.1 million bytes with a palette and 3.3 million in true
    // colour. A smaller picture could be decoded in a single step and would no longer test the
    // band edges.
    ASSERT_TRUE(fixture_png(c.kind, 1100, 1000, png));
    ASSERT_EQ(shell("convert '" + png + "' " + c.options + " BMP3:'" + bmp + "'"), 0);
    Rgba pillow = pillow_decode(bmp);
    AttributeRecord* item;
    ASSERT_EQ(load(read_all(bmp), &item), STATUS_OK) << c.kind;
    int32_t w, h;
    std::vector<uint32_t> ours = item_colours(item, &w, &h);
    EXPECT_EQ(w, pillow.width) << c.kind;
    EXPECT_EQ(pixels_differing(ours, pillow.pixels), 0) << c.kind;
  }
}

}  // namespace
