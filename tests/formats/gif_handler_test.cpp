// GIF files: the probe, still pictures written (head, tables, transparency, aspect byte) and
// decoded by Pillow, ffmpeg and gifsicle, files of ImageMagick, gifsicle and our own hands read
// pixel-exact to Pillow's reading, and damaged files refused.
#include "formats/gif_handler.h"

#include "tests/formats/format_fixture.h"
#include "tests/formats/gif_fixture.h"
#include "tests/support/image_tools.h"

namespace {

// Drives the GIF handler through its transfer steps in both directions. save() stores a picture
// and returns its path, so tests can look at single bytes or hand the file to other decoders,
// while load() reads a file into a new item and gives back its colours. Since writers disagree on
// the colour beneath a transparent pixel, cleared() and expected() turn such pixels into 0 before
// a comparison. Tests that need outside tools skip themselves or leave out those checks when a
// tool is missing.
constexpr uint32_t kClear = 0x0000FFFF;

class Gif : public FormatTest {
 protected:
  std::string save(std::vector<uint32_t> words, int32_t w, int32_t h, uint32_t aspect = 0,
                   const std::string& name = "out.gif", int32_t size = 0) {
    // An aspect of 0 stands for square pixels here, which is why files saved without one are
    // expected to carry 0 in the aspect byte.
    AttributeRecord* item =
        picture_item(std::move(words), w, h, aspect ? aspect : square_aspect(w, h));
    std::string p = path(name);
    EXPECT_EQ(step(&kGifHandler, p, kSavePicture, item, 255, size), STATUS_OK);
    return p;
  }
  Status load(const std::string& p, std::vector<uint32_t>* colours, int32_t* w, int32_t* h) {
    AttributeRecord* item = new_item();
    Status status = step(&kGifHandler, p, kLoadPicture, item);
    // On failure the caller's colours and sizes stay as they were, so a test must look at the
    // status before using them.
    if (status == STATUS_OK) *colours = item_colours(item, w, h);
    return status;
  }
  // Pillow's RGBA words with every transparent pixel made 0, as item_colours gives them.
  static std::vector<uint32_t> cleared(std::vector<uint32_t> words) {
    for (uint32_t& w : words) {
      if ((w >> 24) == 0) w = 0;
    }
    return words;
  }
  // The source words as the colours a GIF keeps: transparent pixels 0.
  static std::vector<uint32_t> expected(const std::vector<uint32_t>& words) {
    std::vector<uint32_t> out = words;
    for (uint32_t& w : out) {
      if (w == kClear || (w >> 24) == 0) w = 0;
    }
    return out;
  }
};

// A picture of n colours in bands, with transparent pixels where asked.
std::vector<uint32_t> bands(int32_t w, int32_t h, int32_t colours, bool holes) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Bands are three pixels wide and move on by seven colours a row. At the sizes used here
      // every colour asked for turns up, which the table size checks rely on.
      const uint32_t k = uint32_t((x / 3 + y * 7) % colours);
      // Multiplying by an odd number modulo 256 maps different k below 256 to different bytes, so
      // n bands give n distinct colours up to 256.
      px[size_t(y * w + x)] = 0xFF000000u | (k * 37 % 256) << 16 | (k * 91 % 256) << 8 | (k * 13 % 256);
      if (holes && (x + y) % 5 == 0) px[size_t(y * w + x)] = kClear;
    }
  }
  return px;
}

TEST_F(Gif, Probe) {
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {{"GIF89a", 1000}, {"GIF87a", 1000}, {"GIF88a", 0}, {"GIF8", 0}, {"\x89PNG", 0}};
  for (const auto& c : cases) {
    // The zeroed head matters for the short cases: "GIF8" is followed by zero bytes, not by a
    // leftover version from the case before.
    FileTransfer t{};
    std::memcpy(t.head, c.head, std::strlen(c.head));
    EXPECT_EQ(gif_probe(&t), c.score) << c.head;
  }
  EXPECT_EQ(gif_probe(nullptr), 991);
}

TEST_F(Gif, AnOpaqueStillHasAGlobalTableTheCommentAndNoControlBlock) {
  const int32_t w = 41, h = 23;
  const std::vector<uint32_t> source = bands(w, h, 12, false);
  const std::vector<uint8_t> f = read_all(save(source, w, h));
  // Signature and screen descriptor take 13 bytes, so this guards the fixed offsets read below.
  ASSERT_GT(f.size(), 13u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");
  EXPECT_EQ(le16_read(&f[6]), w);
  EXPECT_EQ(le16_read(&f[8]), h);
  EXPECT_EQ(f[10] & 0xF8, 0xF0) << "global table";
  // An entry has 3 bytes and the size field holds the exponent less one: 12 colours need 16
  // entries, the field is 3, and 3 << 4 gives 48.
  const size_t table = size_t(3) << ((f[10] & 7) + 1);
  EXPECT_EQ(table, 48u) << "12 colours in a table of 16";
  EXPECT_EQ(f[12], 0) << "square pixels";
  size_t at = 13 + table;
  const std::vector<uint8_t> comment = {0x21, 0xFE, 9, 'Q', 'u', 'o', 'r', 'V', 'a', 'n', 't', 'a', 0};
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + long(at), f.begin() + long(at + comment.size())), comment);
  at += comment.size();
  EXPECT_EQ(f[at], ',') << "no control block before the image";
  // Byte 9 of the image descriptor is its packed byte. A local table would set bit 7; the 3 left
  // in the low bits is the same size field as the global table's.
  EXPECT_EQ(f[at + 9], 3) << "no local table";
  EXPECT_EQ(f.back(), ';');

  std::vector<uint32_t> back;
  int32_t bw, bh;
  ASSERT_EQ(load(path("out.gif"), &back, &bw, &bh), STATUS_OK);
  // The source has no transparent pixel, so it can be compared without passing through expected().
  EXPECT_EQ(back, source);
}

TEST_F(Gif, OneColourGivesATwoEntryTableAndCodeSizeTwo) {
  const std::vector<uint8_t> f = read_all(save(std::vector<uint32_t>(64, 0xFF336699u), 8, 8));
  ASSERT_GT(f.size(), 40u);
  EXPECT_EQ(f[10] & 7, 0) << "2 entries";
  // The image follows the 13 byte screen part, two table entries of 3 bytes and the 13 byte
  // comment block. Its descriptor is 10 bytes long, so the code size sits at offset 10.
  const size_t image = 13 + 6 + 13;
  ASSERT_EQ(f[image], ',');
  EXPECT_EQ(f[image + 10], 2) << "minimum code size";
}

TEST_F(Gif, TransparentPixelsTakeIndexZeroOfTheControlBlock) {
  const int32_t w = 30, h = 20;
  const std::vector<uint32_t> source = bands(w, h, 9, true);
  const std::string p = save(source, w, h);
  const std::vector<uint8_t> f = read_all(p);
  const size_t table = size_t(3) << ((f[10] & 7) + 1);
  // The control block comes after the comment, which again takes 13 bytes, and directly before the
  // image it applies to.
  const size_t control = 13 + table + 13;
  ASSERT_EQ(f[control], 0x21);
  EXPECT_EQ(f[control + 1], 0xF9);
  EXPECT_EQ(f[control + 3], 1) << "transparent index present, no disposal for a still";
  EXPECT_EQ(le16_read(&f[control + 4]), 0) << "delay";
  EXPECT_EQ(f[control + 6], 0) << "transparent index";
  std::vector<uint32_t> back;
  int32_t bw, bh;
  ASSERT_EQ(load(p, &back, &bw, &bh), STATUS_OK);
  EXPECT_EQ(back, expected(source));
}

TEST_F(Gif, ThePixelAspectByteFollowsTheShownShape) {
  const struct {
    // The shape shown as width / (width + height) in 16 bits: 52429 is four fifths of 65536, so
    // 4:1. On 100 x 100 pixels that makes each pixel 4 wide, and 64 x 4 - 15 = 241.
    uint32_t fraction;
    int32_t w, h;
    uint8_t byte;
  } cases[] = {
      {37449, 720, 576, 53},  // 4:3 on PAL pixels: 64 x 1.0667 - 15
      {37449, 640, 480, 0},   // square
      {0, 720, 576, 0},       // none given
      {37449, 768, 576, 0},   // square again
      {37760, 640, 480, 0},   // a hair wider: 50, left out
      {52429, 100, 100, 241},  // 4:1 pixels
      {65000, 10, 100, 255},  // capped
      {3000, 100, 10, 1},     // as narrow as the byte goes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gif_aspect_byte(c.fraction, c.w, c.h), c.byte) << c.fraction << " " << c.w;
  }
  // Written at the picture's own size, its pixels keep their shape.
  const std::string p = save(std::vector<uint32_t>(720 * 576, 0xFF808080u), 720, 576, 37449,
                             "pal.gif", 720 << 16 | 576);
  // The size passed to save() packs the width in the high half and the height in the low half. At
  // 720 x 576 a 4:3 picture has pixels of ratio 1.0667, hence 53.
  EXPECT_EQ(read_all(p)[12], 53);
  if (!tool_present("giftext")) GTEST_SKIP() << "giftext missing";
  EXPECT_NE(command_output("giftext '" + p + "'").find("Aspect = 53."), std::string::npos);
}

TEST_F(Gif, StillsDecodeExactlyInPillowFfmpegAndGifsicle) {
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  const int32_t w = 57, h = 31;
  const std::vector<uint32_t> opaque = bands(w, h, 200, false), holes = bands(w, h, 40, true);
  const std::string a = save(opaque, w, h, 0, "opaque.gif"), b = save(holes, w, h, 0, "holes.gif");
  const std::vector<Rgba> decoded = pillow_decode_all({a, b});
  EXPECT_EQ(cleared(decoded[0].pixels), expected(opaque));
  EXPECT_EQ(cleared(decoded[1].pixels), expected(holes));
  if (tool_present("ffmpeg")) {
    const std::string raw = a + ".rgba";
    ASSERT_EQ(shell("ffmpeg -v error -y -i '" + a + "' -f rawvideo -pix_fmt rgba '" + raw + "'"), 0);
    // Compared without clearing, as the opaque picture has full alpha in each word.
    EXPECT_EQ(rgba_from_bytes(w, h, file_bytes(raw), 0).pixels, opaque);
    std::remove(raw.c_str());
  }
  if (tool_present("giftext")) {
    const std::string text = command_output("giftext '" + a + "'");
    EXPECT_NE(text.find("comment (Ext Code = 254"), std::string::npos) << text;
    EXPECT_NE(text.find("GIF file terminated normally"), std::string::npos) << text;
  }
  if (tool_present("gifsicle")) {
    const std::string info = command_output("gifsicle --info '" + b + "'");
    EXPECT_NE(info.find("transparent 0"), std::string::npos) << info;
    EXPECT_NE(info.find("QuorVanta"), std::string::npos) << info;
  }
}

TEST_F(Gif, FilesOfOtherWritersReadLikePillowReadsThem) {
  if (!pillow_present()) GTEST_SKIP() << "Pillow missing";
  std::vector<std::string> files;
  if (tool_present("convert")) {
    const std::string src = path("src.png");
    ASSERT_TRUE(fixture_png("alpha", 45, 37, src));
    files.push_back(path("im_interlaced.gif"));
    shell("convert '" + src + "' -alpha off -colors 60 -interlace GIF '" + files.back() + "'");
    files.push_back(path("im_transparent.gif"));
    shell("convert '" + src + "' -colors 30 '" + files.back() + "'");
    files.push_back(path("im_plain.gif"));
    shell("convert -size 33x19 gradient:red-blue -colors 17 '" + files.back() + "'");
    if (tool_present("gifsicle")) {
      files.push_back(path("gs_interlaced.gif"));
      // The gifsicle inputs are picked by position: files[2] is the plain gradient and files[1]
      // the transparent picture. Adding a file ahead of them changes what is tested.
      shell("gifsicle --interlace --colors 8 '" + files[2] + "' -o '" + files.back() + "'");
      files.push_back(path("gs_cropped.gif"));
      shell("gifsicle --crop 3,2+20x11 '" + files[1] + "' -o '" + files.back() + "'");
    }
  }
  // Made here: no global table with a local one; an image smaller than the screen at an
  // offset; a GIF87a file.
  {
    HandMade f(6, 4, {}, 0);
    std::vector<uint32_t> idx(24);
    // Five colours are padded to a table of eight; staying below 5 keeps the padding out of the
    // picture.
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i % 5;
    f.image(0, 0, 6, 4, idx, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF}, 3);
    f.end();
    files.push_back(path("local.gif"));
    write_all(files.back(), f.bytes);
  }
  {
    HandMade f(9, 7, {0x102030, 0xA0B0C0, 0xFFFFFF, 0x000000}, 1);
    // Index 2 is transparent. The image covers columns 2 to 6 and rows 1 to 4 of a 9 x 7 screen,
    // so the reader must also fill the part no image touches.
    f.control(0x01, 0, 2);
    std::vector<uint32_t> idx(20);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i % 4;
    f.image(2, 1, 5, 4, idx, {}, 2);
    f.end();
    files.push_back(path("offset.gif"));
    write_all(files.back(), f.bytes);
  }
  {
    HandMade f(5, 5, {0x112233, 0x445566}, 0);
    // Byte 4 is the 9 of "GIF89a"; changing it gives the older signature without altering the
    // layout after it.
    f.bytes[4] = '7';
    f.image(0, 0, 5, 5, std::vector<uint32_t>(25, 1), {}, 1);
    f.end();
    files.push_back(path("old.gif"));
    write_all(files.back(), f.bytes);
  }
  const std::vector<Rgba> pillow = pillow_decode_all(files);
  for (size_t i = 0; i < files.size(); ++i) {
    // Without a reference picture the comparison below would mean nothing, so the test stops here.
    ASSERT_FALSE(pillow[i].pixels.empty()) << files[i];
    std::vector<uint32_t> ours;
    int32_t w = 0, h = 0;
    ASSERT_EQ(load(files[i], &ours, &w, &h), STATUS_OK) << files[i];
    EXPECT_EQ(w, pillow[i].width) << files[i];
    EXPECT_EQ(h, pillow[i].height) << files[i];
    EXPECT_EQ(ours, cleared(pillow[i].pixels)) << files[i];
  }
}

TEST_F(Gif, DamagedFilesAreRefused) {
  // This file must load first: two of the cases below are cuts of it, so their refusal then comes
  // from the cut alone.
  HandMade good(4, 4, {0x000000, 0xFFFFFF}, 0);
  good.image(0, 0, 4, 4, std::vector<uint32_t>(16, 1), {}, 1);
  good.end();
  std::vector<uint32_t> colours;
  int32_t w, h;
  write_all(path("good.gif"), good.bytes);
  ASSERT_EQ(load(path("good.gif"), &colours, &w, &h), STATUS_OK);

  HandMade outside(4, 4, {0x000000, 0xFFFFFF}, 0);
  // Columns 2 to 4 do not fit a screen whose last column is 3.
  outside.image(2, 2, 3, 3, std::vector<uint32_t>(9, 1), {}, 1);
  outside.end();
  HandMade empty(4, 4, {0x000000, 0xFFFFFF}, 0);
  empty.image(0, 0, 0, 4, {}, {}, 1);
  empty.end();
  HandMade no_image(4, 4, {0x000000, 0xFFFFFF}, 0);
  no_image.end();
  // Both sides stay under the 32,767 limit, so the size limit is not what refuses this file; about
  // a billion pixels stand against one coded pixel.
  HandMade huge(32000, 32000, {0x000000, 0xFFFFFF}, 0);
  huge.image(0, 0, 1, 1, {1}, {}, 1);
  huge.end();
  HandMade wide(40000, 2, {0x000000, 0xFFFFFF}, 0);
  wide.image(0, 0, 1, 1, {1}, {}, 1);
  wide.end();
  // The first cut keeps the 13 byte screen part and 2 of the table's 6 bytes. The second drops the
  // trailer, the block terminator and the last two data bytes.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"image outside the screen", outside.bytes},
      {"empty image", empty.bytes},
      {"no image", no_image.bytes},
      {"a screen its data cannot fill", huge.bytes},
      {"a screen wider than a picture can be", wide.bytes},
      {"cut inside the table", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 15)},
      {"cut inside the data", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 4)},
  };
  for (const auto& c : cases) {
    write_all(path("bad.gif"), c.bytes);
    EXPECT_EQ(load(path("bad.gif"), &colours, &w, &h), STATUS_DAMAGED) << c.name;
  }
}

// A screen wider than a picture may be is refused by name; the same file at a width the
// reader takes loads with no status text.
TEST_F(Gif, ScreensWiderThanAPictureAreRefusedByName) {
  if (!tool_present("convert")) GTEST_SKIP() << "ImageMagick missing";
  const std::string p = path("small.gif");
  ASSERT_EQ(shell("convert -size 3x2 xc:red '" + p + "'"), 0);
  const std::vector<uint8_t> small = read_all(p);
  ASSERT_GE(small.size(), 10u);
  constexpr const char* kTooLarge = "GIF files wider or taller than 32,767 pixels are not read.";
  const struct {
    uint16_t width, height;
    Status status;
    const char* text;
  } cases[] = {{3, 2, STATUS_OK, ""},
               {32767, 2, STATUS_OK, ""},
               {32768, 2, STATUS_DAMAGED, kTooLarge},
               {3, 40000, STATUS_DAMAGED, kTooLarge}};
  for (const auto& c : cases) {
    // Just the screen size is patched. The image inside stays 3 x 2, so the accepted 32,767 wide
    // case also covers a screen far larger than its image.
    std::vector<uint8_t> bytes = small;
    le16_write(&bytes[6], c.width);
    le16_write(&bytes[8], c.height);
    const std::string q = path("screen.gif");
    write_all(q, bytes);
    AttributeRecord* item = new_item();
    // A starting text that no case expects shows that a successful load empties it and does not
    // merely leave it alone.
    std::string text = "unset";
    EXPECT_EQ(step(&kGifHandler, q, kLoadPicture, item, 255, 0, nullptr, &text), c.status)
        << c.width << "x" << c.height;
    EXPECT_EQ(text, c.text) << c.width << "x" << c.height;
  }
}

}  // namespace
