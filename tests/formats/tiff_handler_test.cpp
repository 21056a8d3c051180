// TIFF files: probing, the directory subset the reader takes (hand-made files for each rule and
// each refusal), the Predictor tag, the frame shape from the resolutions, the writer's choice
// of samples and compression with its directory, and both directions against Pillow,
// ImageMagick and libtiff's tools.
#include "formats/tiff_handler.h"
#include "formats/tga_handler.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <map>
#include <sstream>

#include "tests/formats/format_fixture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/image_tools.h"

namespace {

// One directory entry as a test wants it written. The count field of the file is not kept here:
// tiff_file derives it from values, which for a rational (type 5) must hold an even number of
// words.
struct TiffTag {
  uint16_t tag, type;
  std::vector<uint32_t> values;  // shorts, longs, or numerator and denominator pairs
};

// A TIFF of one directory at offset 8, its values after it, then the strip data; offsets
// given as 0xFFFF0000 + k in a StripOffsets entry point at strip k of strips.
std::vector<uint8_t> tiff_file(bool big, const std::vector<TiffTag>& tags,
                               const std::vector<std::vector<uint8_t>>& strips) {
  // The buffer grows twice, first to hold the directory and then everything else, and stays zero
  // where nothing is written. The four bytes after the last entry therefore read as offset 0,
  // which in TIFF means that no further directory follows.
  std::vector<uint8_t> f(8, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    if (big) be16_write(&f[at], uint16_t(v));
    else le16_write(&f[at], uint16_t(v));
  };
  // Both writers take an index and not a pointer, because f is resized between calls and a pointer
  // into it would go stale.
  auto put32 = [&](size_t at, uint32_t v) {
    if (big) be32_write(&f[at], v);
    else le32_write(&f[at], v);
  };
  f[0] = f[1] = big ? 'M' : 'I';
  put16(2, 42);
  put32(4, 8);
  const size_t directory = 8;
  // Two bytes of entry count, 12 bytes an entry, four bytes for the next directory's offset. With
  // the nine entries of basic_tags the directory ends at 8 + 2 + 108 + 4 = 122.
  f.resize(directory + 2 + 12 * tags.size() + 4, 0);
  put16(directory, uint32_t(tags.size()));
  std::vector<size_t> strip_at;
  size_t extra = f.size();
  // Room for the extra values first, then the strips.
  size_t extra_size = 0;
  // The strip offsets must be known before the entries are written, since StripOffsets refers to
  // them, so this pass only measures. Three samples of 8 bits make BitsPerSample 6 bytes long, so
  // it moves out to 122 and the first strip starts at 128.
  for (const TiffTag& t : tags) {
    const size_t size = t.type == 3 ? 2 : 4;
    // This sizing has to agree with the one in the writing loop below; if they differed, the
    // values would run into the strips or leave a gap before them.
    const size_t bytes = t.type == 5 ? 8 * (t.values.size() / 2) : size * t.values.size();
    if (bytes > 4) extra_size += bytes;
  }
  size_t data = extra + extra_size;
  for (const auto& s : strips) {
    strip_at.push_back(data);
    data += s.size();
  }
  f.resize(data, 0);
  size_t e = directory + 2;
  for (const TiffTag& t : tags) {
    // A copy, so that the strip markers can be replaced by real offsets while the caller's tags
    // stay as they are. Offsets below 0xFFFF0000 pass through unchanged, which lets a test point a
    // strip outside the file.
    std::vector<uint32_t> values = t.values;
    for (uint32_t& v : values)
      if (t.tag == 273 && v >= 0xFFFF0000u) v = uint32_t(strip_at[v - 0xFFFF0000u]);
    const size_t size = t.type == 3 ? 2 : 4;
    const uint32_t count = uint32_t(t.type == 5 ? values.size() / 2 : values.size());
    const size_t bytes = t.type == 5 ? 8 * count : size * count;
    put16(e, t.tag);
    put16(e + 2, t.type);
    put32(e + 4, count);
    // Values of up to four bytes stand in the entry itself, starting at its first value byte in
    // either byte order; longer ones go to the extra area and the entry holds their offset.
    size_t at = e + 8;
    if (bytes > 4) {
      put32(e + 8, uint32_t(extra));
      at = extra;
      extra += bytes;
    }
    // A rational is written as two consecutive longs, so the loop needs no case of its own for
    // type 5.
    for (uint32_t v : values) {
      if (size == 2) put16(at, v);
      else put32(at, v);
      at += size;
    }
    e += 12;
  }
  for (size_t k = 0; k < strips.size(); ++k) {
    std::copy(strips[k].begin(), strips[k].end(), f.begin() + long(strip_at[k]));
  }
  return f;
}

// The nine entries of a plain uncompressed file with 8-bit samples, in the ascending tag order
// TIFF asks for. counts gives the byte length of each strip and must not be empty, as its size is
// a divisor. RowsPerStrip is rounded up: 2 rows in 2 strips give (2 + 2 - 1) / 2 = 1. Some tests
// erase entries by their position in this list, so the order matters to them too.
std::vector<TiffTag> basic_tags(uint32_t w, uint32_t h, uint32_t samples, uint32_t photometric,
                                std::vector<uint32_t> counts) {
  std::vector<uint32_t> offsets;
  for (size_t k = 0; k < counts.size(); ++k) offsets.push_back(0xFFFF0000u + uint32_t(k));
  return {{256, 3, {w}},
          {257, 3, {h}},
          {258, 3, std::vector<uint32_t>(samples, 8)},
          {259, 3, {1}},
          {262, 3, {photometric}},
          {273, 4, offsets},
          {277, 3, {samples}},
          {278, 3, {uint32_t((h + counts.size() - 1) / counts.size())}},
          {279, 4, counts}};
}

// Replaces the entry with the same tag, or inserts a new one before the first larger tag, so a
// list in ascending order stays in that order. A tag larger than all the others goes to the end.
void tag_set(std::vector<TiffTag>* tags, TiffTag tag) {
  for (TiffTag& t : *tags) {
    if (t.tag == tag.tag) {
      t = tag;
      return;
    }
  }
  auto at = std::find_if(tags->begin(), tags->end(), [&](const TiffTag& t) { return t.tag > tag.tag; });
  tags->insert(at, tag);
}

// The fixture for both directions: load and colours_of write bytes to a file and run the reader
// over it, save runs the writer and returns the bytes, and directory takes such bytes apart.
// Feeding the result of save to colours_of makes a round trip.
class Tiff : public FormatTest {
 protected:
  // Without the module the option record names no option bit: the quality byte decides.
  void SetUp() override {
    FormatTest::SetUp();
    // Initialised before each test, so that no test depends on the options another one left.
    handler_options_init(&tga_tiff_options);
  }
  // text receives the status text the reader leaves: the kind of file it refused, or "".
  Status load(const std::vector<uint8_t>& bytes, AttributeRecord** item,
              std::string* text = nullptr) {
    // Successive loads in a test share this one name, so the bytes are written anew before each.
    std::string p = path("in.tif");
    write_all(p, bytes);
    *item = new_item();
    return step(&kTiffHandler, p, kLoadPicture, *item, 255, 0, nullptr, text);
  }
  // Loads a file that is expected to be readable and returns its pixels as resolved words. A bad
  // status is recorded as a test failure but does not stop the function. The three out parameters
  // may be null.
  std::vector<uint32_t> colours_of(const std::vector<uint8_t>& bytes, int32_t* w = nullptr,
                                   int32_t* h = nullptr, uint32_t* aspect = nullptr) {
    AttributeRecord* item;
    EXPECT_EQ(load(bytes, &item), STATUS_OK);
    int32_t ww, hh;
    std::vector<uint32_t> out = resolved(picture_words(item, &ww, &hh, aspect), {});
    if (w) *w = ww;
    if (h) *h = hh;
    return out;
  }
  // Saves the words and returns the bytes of the file. packbits becomes the quality byte, 255 or
  // 0; an aspect of 0 stands for square pixels.
  std::vector<uint8_t> save(std::vector<uint32_t> words, int32_t w, int32_t h, bool packbits,
                            uint32_t aspect = 0) {
    AttributeRecord* item = picture_item(words, w, h, aspect ? aspect : square_aspect(w, h));
    std::string p = path("out.tif");
    // Non-square pixels are kept by asking for the stored size; else the display size is used.
    const int32_t size = aspect ? int32_t(uint32_t(w) << 16 | uint32_t(h)) : 0;
    EXPECT_EQ(step(&kTiffHandler, p, kSavePicture, item, packbits ? 255 : 0, size), STATUS_OK);
    return read_all(p);
  }
  // The directory of a file we wrote: tag -> {type, count, value}.
  static std::map<uint16_t, std::array<uint32_t, 3>> directory(const std::vector<uint8_t>& f) {
    std::map<uint16_t, std::array<uint32_t, 3>> out;
    const uint32_t at = le32_read(&f[4]);
    const uint16_t n = le16_read(&f[at]);
    for (uint16_t i = 0; i < n; ++i) {
      // An entry is 12 bytes: tag at 0, type at 2, count at 4, value or offset at 8.
      const uint8_t* e = &f[at + 2 + 12 * i];
      out[le16_read(e)] = {le16_read(e + 2), le32_read(e + 4), le32_read(e + 8)};
    }
    return out;
  }
};

TEST_F(Tiff, Probe) {
  FileTransfer t{};
  // The length is given as 12 because the literal holds zero bytes that a string copy would stop
  // at.
  std::memcpy(t.head, "II*\0\0\0\0\0\0\0\0\0", 12);
  EXPECT_EQ(tiff_probe(&t), 1000);
  std::memcpy(t.head, "MM\0*\0\0\0\0\0\0\0\0", 12);
  EXPECT_EQ(tiff_probe(&t), 1000);
  // The number 42 stands here in little-endian order behind the big-endian mark, so the two halves
  // of the signature disagree and the probe must answer 0.
  std::memcpy(t.head, "MM*\0\0\0\0\0\0\0\0\0", 12);
  EXPECT_EQ(tiff_probe(&t), 0);
  // A null transfer has an answer of its own, different from both a match and a mismatch.
  EXPECT_EQ(tiff_probe(nullptr), 980);
}

TEST_F(Tiff, ByteOrdersAndPhotometricAndOrientation) {
  // Two rows of three greys, all different, so that a swapped row or a mirrored column shows in
  // the result.
  const std::vector<uint8_t> grey = {0, 10, 20, 30, 40, 50};
  for (bool big : {false, true}) {
    EXPECT_EQ(colours_of(tiff_file(big, basic_tags(3, 2, 1, 1, {6}), {grey})),
              (std::vector<uint32_t>{0xFF000000, 0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828,
                                     0xFF323232}))
        << big;
  }
  // Photometric 0 counts from white: sample 0 becomes 255 in each channel, where photometric 1
  // gave black.
  EXPECT_EQ(colours_of(tiff_file(false, basic_tags(3, 2, 1, 0, {6}), {grey}))[0], 0xFFFFFFFFu);
  const struct {
    uint32_t orientation;
    std::vector<uint8_t> first_row;
  } turns[] = {{1, {0, 10, 20}}, {2, {20, 10, 0}}, {3, {50, 40, 30}}, {4, {30, 40, 50}}};
  // The reader has to deliver the picture upright. Orientation 2 mirrors each row, 3 turns the
  // picture by half, 4 swaps top and bottom; so for 3 the first row is the last stored row
  // backwards, 50, 40, 30. The low byte is enough to compare, as the channels of a grey are equal.
  for (const auto& t : turns) {
    std::vector<TiffTag> tags = basic_tags(3, 2, 1, 1, {6});
    tag_set(&tags, {274, 3, {t.orientation}});
    std::vector<uint32_t> px = colours_of(tiff_file(false, tags, {grey}));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(px[size_t(x)] & 0xFF, t.first_row[size_t(x)]) << t.orientation;
  }
}

TEST_F(Tiff, SamplesAndStrips) {
  // RGBA in two strips; a pixel of alpha 0 is the transparent pixel.
  std::vector<uint8_t> top = {1, 2, 3, 255, 4, 5, 6, 0}, bottom = {7, 8, 9, 128, 10, 11, 12, 255};
  // basic_tags gives two strips of one row each. It writes no ExtraSamples entry, so the fourth
  // sample counts as alpha by the number of samples alone. The second pixel has colour 4, 5, 6 but
  // alpha 0, and comes out as the word 0.
  EXPECT_EQ(colours_of(tiff_file(false, basic_tags(2, 2, 4, 2, {8, 8}), {top, bottom})),
            (std::vector<uint32_t>{0xFF010203, 0, 0x80070809, 0xFF0A0B0C}));
  // Grey and alpha.
  EXPECT_EQ(colours_of(tiff_file(false, basic_tags(2, 1, 2, 1, {4}), {{9, 255, 9, 0}})),
            (std::vector<uint32_t>{0xFF090909, 0}));
}

TEST_F(Tiff, PredictorTagDecidesDifferencing) {
  // PackBits literal rows of 2 RGB pixels: with the predictor the second pixel adds the first.
  const std::vector<uint8_t> strip = {5, 10, 20, 30, 1, 2, 3};
  for (uint32_t predictor : {1u, 2u}) {
    std::vector<TiffTag> tags = basic_tags(2, 1, 3, 2, {uint32_t(strip.size())});
    tag_set(&tags, {259, 3, {32773}});
    tag_set(&tags, {317, 3, {predictor}});
    std::vector<uint32_t> px = colours_of(tiff_file(false, tags, {strip}));
    // With predictor 2 each sample is a difference from the same channel of the pixel to its left:
    // 10 + 1 = 0x0B, 20 + 2 = 0x16, 30 + 3 = 0x21. With predictor 1 the stored 1, 2, 3 stand.
    EXPECT_EQ(px[1], predictor == 2 ? 0xFF0B1621u : 0xFF010203u) << predictor;
  }
}

// These texts are compared whole with what the reader leaves, so a change of wording there needs
// the same change here.
constexpr const char* kOtherCompression =
    "TIFF files with other compressions than LZW and PackBits are not read.";
constexpr const char* kOtherBits = "TIFF files with samples of other than 8 bits are not read.";
constexpr const char* kSamples = "TIFF files with more than 4 samples a pixel are not read.";

// Refused kinds answer 14 and are named in the transfer's status text, which the load-failure
// message shows; damage answers 1004 and names nothing.
TEST_F(Tiff, RefusalsAndDamage) {
  // Twelve bytes fill 2 by 2 pixels of three samples. The LZW case reads the same bytes as 9-bit
  // codes, high bit first: 14, 28, 56, 112 and 224 are literals, then comes 449, far above the few
  // codes defined by then.
  const std::vector<uint8_t> rgb(12, 7);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Status status;
    const char* text;
  };
  // tags is taken by value, so the changes of one case do not reach the next. The strip stays the
  // same 12 bytes whatever the changed tags claim about it.
  auto with = [&](std::vector<TiffTag> tags, const std::vector<TiffTag>& changes) {
    for (const TiffTag& t : changes) tag_set(&tags, t);
    return tiff_file(false, tags, {rgb});
  };
  // Readable as it stands, so each case made from it fails because of its own change.
  const std::vector<TiffTag> base = basic_tags(2, 2, 3, 2, {12});
  std::vector<TiffTag> unsized = basic_tags(2, 2, 1, 1, {4});
  // Position 2 in basic_tags. The fax text is expected here, whereas the group 4 file that tiffcp
  // makes in the next test answers with the 1-bit text.
  unsized.erase(unsized.begin() + 2);  // no BitsPerSample: the compression decides
  tag_set(&unsized, {259, 3, {3}});
  std::vector<TiffTag> tiled = basic_tags(2, 2, 3, 2, {12});
  // The tail goes first, because erasing position 5 would shift the later entries down by one.
  tiled.erase(tiled.begin() + 7, tiled.end());  // no RowsPerStrip nor StripByteCounts
  tiled.erase(tiled.begin() + 5);               // no StripOffsets
  for (uint16_t tag : {322, 323}) tag_set(&tiled, {tag, 3, {16}});
  // This offset lies past the end of the file, which is 152 bytes long, yet the case expects a
  // refusal and not damage: tiles have to be recognised before their data is looked for.
  tag_set(&tiled, {324, 4, {200}});
  tag_set(&tiled, {325, 4, {12}});
  std::vector<uint8_t> low_directory = with(base, {});
  // Offset 4 would put the directory inside the 8-byte file header.
  le32_write(&low_directory[4], 4);
  std::vector<uint8_t> outside = with(base, {});
  outside.resize(outside.size() - 1);  // the strip now ends past the file
  std::vector<uint8_t> truncated_directory = with(base, {});
  // The entries alone run to byte 118; after the count, 40 bytes hold two whole entries and half
  // of a third.
  truncated_directory.resize(40);
  // Zero samples and predictor 4 are refused without a text, unlike the other refusals. Five
  // sample sizes are refused though SamplesPerPixel still says 3. The differing strip tables add
  // up to the right 12 bytes, 6 and 6, but there is one offset for two counts. The short strip
  // case has 3 rows at 2 a strip, so it would need a second strip and 18 bytes.
  std::vector<Case> cases = {
      {"five samples", with(base, {{277, 3, {5}}}), STATUS_DENIED, kSamples},
      {"five sample sizes", with(base, {{258, 3, {8, 8, 8, 8, 8}}}), STATUS_DENIED, kSamples},
      {"zero samples", with(base, {{277, 3, {0}}}), STATUS_DENIED, ""},
      {"1-bit samples", with(base, {{258, 3, {1}}}), STATUS_DENIED,
       "1-bit (black and white) TIFF files are not read."},
      {"16-bit samples", with(base, {{258, 3, {16, 16, 16}}}), STATUS_DENIED,
       "TIFF files with 16-bit samples are not read."},
      {"4-bit samples", with(base, {{258, 3, {4, 4, 4}}}), STATUS_DENIED, kOtherBits},
      {"32-bit samples", with(base, {{258, 3, {32, 32, 32}}}), STATUS_DENIED, kOtherBits},
      {"fax compression", tiff_file(false, unsized, {rgb}), STATUS_DENIED,
       "TIFF files with fax (CCITT) compression are not read."},
      {"old JPEG compression", with(base, {{259, 3, {6}}}), STATUS_DENIED,
       "TIFF files with JPEG compression are not read."},
      {"JPEG compression", with(base, {{259, 3, {7}}}), STATUS_DENIED,
       "TIFF files with JPEG compression are not read."},
      {"Deflate", with(base, {{259, 3, {8}}}), STATUS_DENIED,
       "TIFF files with Deflate (ZIP) compression are not read."},
      {"old Deflate", with(base, {{259, 3, {32946}}}), STATUS_DENIED,
       "TIFF files with Deflate (ZIP) compression are not read."},
      {"Zstandard", with(base, {{259, 3, {50000}}}), STATUS_DENIED, kOtherCompression},
      {"orientation 5", with(base, {{274, 3, {5}}}), STATUS_DENIED,
       "TIFF files with turned orientations (5 to 8) are not read."},
      {"planes", with(base, {{284, 3, {2}}}), STATUS_DENIED,
       "TIFF files with separate planes are not read."},
      {"palette colours", with(base, {{262, 3, {3}}}), STATUS_DENIED,
       "TIFF files with a palette are not read."},
      {"CMYK", with(base, {{262, 3, {5}}}), STATUS_DENIED, "CMYK TIFF files are not read."},
      {"YCbCr", with(base, {{262, 3, {6}}}), STATUS_DENIED, "YCbCr TIFF files are not read."},
      {"CIE L*a*b*", with(base, {{262, 3, {8}}}), STATUS_DENIED,
       "TIFF files in other colour models than grey and RGB are not read."},
      {"floating-point predictor", with(base, {{317, 3, {3}}}), STATUS_DENIED,
       "TIFF files with the floating-point predictor are not read."},
      {"tiles", tiff_file(false, tiled, {rgb}), STATUS_DENIED, "Tiled TIFF files are not read."},
      {"predictor 4", with(base, {{317, 3, {4}}}), STATUS_DENIED, ""},
      {"strip tables differ", with(base, {{279, 4, {6, 6}}}), STATUS_DAMAGED, ""},
      {"strip outside the file", outside, STATUS_DAMAGED, ""},
      {"strip offset outside", with(base, {{273, 4, {100000}}}), STATUS_DAMAGED, ""},
      {"directory below 8", low_directory, STATUS_DAMAGED, ""},
      {"truncated directory", truncated_directory, STATUS_DAMAGED, ""},
      {"short strip", with(base, {{257, 3, {3}}}), STATUS_DAMAGED, ""},
      {"LZW undefined code", with(base, {{259, 3, {5}}}), STATUS_DAMAGED, ""},
  };
  for (const Case& c : cases) {
    AttributeRecord* item;
    // A starting value that no case expects, so an empty text in the result proves that the load
    // wrote it.
    std::string text = "unset";
    EXPECT_EQ(load(c.file, &item, &text), c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(item->next, 0u) << c.name << ": nothing stored";
  }
}

// The refused kinds as libtiff's tools, ImageMagick and Pillow write them are named; the kinds
// the reader takes, from the same tools, load with no status text.
TEST_F(Tiff, RefusedKindsFromOtherProgramsAreNamed) {
  if (!pillow_present() || !tool_present("tiffcp") || !tool_present("tiffset") ||
      !tool_present("convert")) {
    GTEST_SKIP() << "Pillow, libtiff-tools or ImageMagick missing";
  }
  const std::string png = path("source.png");
  // An assertion that stops the test, since the commands below all start from this picture.
  ASSERT_TRUE(fixture_png("true", 21, 11, png));
  // 8-bit sources: RGB, grey, palette and CMYK by Pillow, bilevel by ImageMagick.
  const std::string rgb = path("rgb.tif"), grey = path("grey.tif"), palette = path("palette.tif"),
                    cmyk = path("cmyk.tif"), bilevel = path("bilevel.tif");
  ASSERT_EQ(shell("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                  "im = Image.open(sys.argv[1]).convert('RGB'); im.save(sys.argv[2]); "
                  "im.convert('L').save(sys.argv[3]); im.convert('P').save(sys.argv[4]); "
                  "im.convert('CMYK').save(sys.argv[5])\" '" + png + "' '" + rgb + "' '" + grey +
                  "' '" + palette + "' '" + cmyk + "'"),
            0);
  ASSERT_EQ(shell("convert '" + png + "' -type bilevel -depth 1 '" + bilevel + "'"), 0);
  // tiffset changes a tag and leaves the samples alone, so the YCbCr and orientation cases rest on
  // the tag's value. CMYK with alpha has five samples and is expected to be named for their
  // number, not for its colour model.
  const struct {
    const char* name;
    std::string command;  // makes %o
    Status status;
    const char* text;
  } cases[] = {
      {"LZW", "tiffcp -c lzw '" + rgb + "' %o", STATUS_OK, ""},
      {"PackBits grey", "tiffcp -c packbits '" + grey + "' %o", STATUS_OK, ""},
      {"Deflate", "tiffcp -c zip '" + rgb + "' %o", STATUS_DENIED,
       "TIFF files with Deflate (ZIP) compression are not read."},
      {"JPEG", "tiffcp -c jpeg '" + rgb + "' %o", STATUS_DENIED,
       "TIFF files with JPEG compression are not read."},
      {"LZMA", "tiffcp -c lzma '" + rgb + "' %o", STATUS_DENIED, kOtherCompression},
      {"Zstandard", "tiffcp -c zstd '" + rgb + "' %o", STATUS_DENIED, kOtherCompression},
      {"fax group 4", "tiffcp -c g4 '" + bilevel + "' %o", STATUS_DENIED,
       "1-bit (black and white) TIFF files are not read."},
      {"bilevel", "tiffcp -c none '" + bilevel + "' %o", STATUS_DENIED,
       "1-bit (black and white) TIFF files are not read."},
      {"16 bits", "convert '" + png + "' -depth 16 %o", STATUS_DENIED,
       "TIFF files with 16-bit samples are not read."},
      {"4-bit grey", "convert '" + png + "' -type grayscale -depth 4 %o", STATUS_DENIED,
       kOtherBits},
      {"32-bit floating point",
       "convert '" + png + "' -depth 32 -define quantum:format=floating-point %o", STATUS_DENIED,
       kOtherBits},
      {"CMYK and alpha", "convert '" + png + "' -colorspace CMYK -alpha set %o", STATUS_DENIED,
       kSamples},
      {"palette", "cp '" + palette + "' %o", STATUS_DENIED,
       "TIFF files with a palette are not read."},
      {"CMYK", "cp '" + cmyk + "' %o", STATUS_DENIED, "CMYK TIFF files are not read."},
      {"YCbCr", "tiffcp -c none '" + rgb + "' %o && tiffset -s 262 6 %o", STATUS_DENIED,
       "YCbCr TIFF files are not read."},
      {"separate planes", "tiffcp -p separate '" + rgb + "' %o", STATUS_DENIED,
       "TIFF files with separate planes are not read."},
      {"tiles", "tiffcp -t -w 16 -l 16 '" + rgb + "' %o", STATUS_DENIED,
       "Tiled TIFF files are not read."},
      {"orientation 6", "tiffcp -c lzw '" + rgb + "' %o && tiffset -s 274 6 %o", STATUS_DENIED,
       "TIFF files with turned orientations (5 to 8) are not read."},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The quotes are for the shell; they are cut off again where the file is read back.
    const std::string tif = "'" + path(std::to_string(n++) + ".tif") + "'";
    std::string command = c.command;
    // Some commands name the output twice, so the search repeats until no %o is left. It starts
    // from the beginning each time and ends because the path put in holds no %o.
    for (size_t at; (at = command.find("%o")) != std::string::npos;) command.replace(at, 2, tif);
    // A tool that is present but cannot make the file, for instance for want of a codec, fails the
    // test instead of skipping it.
    ASSERT_EQ(shell(command), 0) << c.name;
    AttributeRecord* item;
    std::string text = "unset";
    EXPECT_EQ(load(read_all(tif.substr(1, tif.size() - 2)), &item, &text), c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    // Checked both ways: a picture is attached to the item exactly when the load succeeds.
    EXPECT_EQ(item->next != 0, c.status == STATUS_OK) << c.name;
  }
}

// The writer is expected to take the fewest samples that keep the picture: one for opaque grey,
// two for grey with alpha, three for colour, four for colour with alpha. In the second case
// 0x0000FFFF has coloured bits, but its alpha is 0, so it must not force colour samples.
TEST_F(Tiff, WriterChoosesSamplesAndDirectory) {
  const struct {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t samples;
    uint32_t photometric;
  } cases[] = {
      {"opaque grey", {0xFF101010, 0xFF202020, 0xFF303030}, 1, 1},
      {"grey with a half-transparent pixel", {0xFF101010, 0x80202020, 0x0000FFFF}, 2, 1},
      {"colour", {0xFF102030, 0xFF405060, 0xFF708090}, 3, 2},
      {"colour with alpha", {0xFF102030, 0x80405060, 0xFF708090}, 4, 2},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> f = save(c.words, 3, 1, false);
    auto d = directory(f);
    // Two or four samples mean alpha, which adds one entry, ExtraSamples, to the usual eleven.
    EXPECT_EQ(d.size(), c.samples % 2 == 0 ? 12u : 11u) << c.name;
    EXPECT_EQ(d[277][2], c.samples) << c.name;
    EXPECT_EQ(d[262][2], c.photometric) << c.name;
    EXPECT_EQ(d[259][2], 1u) << c.name;
    // TIFF wants the directory at an even offset. Three grey samples after the 8-byte head end at
    // 11, so the writer has to leave a byte free before the directory.
    EXPECT_EQ(le32_read(&f[4]) % 2, 0u) << c.name;
    // With more samples the field no longer holds the plain number 8: it holds two packed shorts
    // or an offset.
    if (c.samples == 1) EXPECT_EQ(d[258][2], 8u) << c.name;
    if (c.samples % 2 == 0) {
      EXPECT_EQ(d.count(338), 1u) << c.name;
      // ExtraSamples 2 means alpha that has not been multiplied into the colours.
      EXPECT_EQ(d[338][2], 2u) << c.name;
    }
    // The expected words go through resolved as well, because a pixel of alpha 0 does not keep its
    // colour bits.
    EXPECT_EQ(pixels_differing(colours_of(f), resolved(c.words, {})), 0) << c.name;
  }
}

// A save into a file that stops growing: a head that does not go out whole answers 1008, a
// directory that does not (after the head and all the samples went out) 1004.
TEST_F(Tiff, ShortWritesOfHeadAndDirectory) {
  // Opaque colours, so three samples a pixel: 4 by 2 pixels make the 24 bytes that the limits
  // below count on.
  const std::vector<uint32_t> words = {0xFF102030, 0xFF405060, 0xFF708090, 0xFF0A0B0C,
                                       0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
  // A limit of 4 cuts the 8-byte head in half; 40 lets the head and the samples through and stops
  // 8 bytes into the directory.
  const struct {
    const char* name;
    rlim_t limit;  // bytes the file may hold: head 8, samples 24, directory from 32 on
    Status status;
  } cases[] = {
      {"head", 4, STATUS_IO},
      {"directory", 40, STATUS_DAMAGED},
      {"whole file", 4096, STATUS_OK},
  };
  for (const auto& c : cases) {
    // The limit holds for a whole process, and a lowered hard limit cannot be raised again without
    // privilege, so each case gets a process of its own. An empty string reports success.
    run_in_fresh_process([&] {
      // By default this signal ends the process at the first write past the limit. Ignored, it
      // lets the write fail with an error, which is what the writer has to handle.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no file size limit");
      AttributeRecord* item = picture_item(words, 4, 2, square_aspect(4, 2));
      const Status status = step(&kTiffHandler, path("short.tif"), kSavePicture, item);
      return status == c.status ? std::string()
                                : std::string(c.name) + ": answered " + std::to_string(status);
    });
  }
}

TEST_F(Tiff, PackBitsOnlyWhenItPays) {
  // Equal channels and full alpha, so the writer stores one sample a pixel, 64 bytes a row.
  std::vector<uint32_t> flat(64 * 8, 0xFF555555);
  auto d = directory(save(flat, 64, 8, true));
  EXPECT_EQ(d[259][2], 32773u);
  // One PackBits run covers up to 128 equal bytes, so a row becomes a lead byte and a value: 2
  // bytes instead of 64, and 16 for the 8 rows.
  EXPECT_EQ(d[279][2], 8u * 2);  // a run of 64 grey samples a row
  std::vector<uint32_t> noise;
  // The product wraps at 32 bits and the shift leaves 24 scattered bits for the colour, under full
  // alpha. Multiplication binds tighter than the shift.
  for (uint32_t i = 0; i < 64; ++i) noise.push_back(0xFF000000u | (i * 2654435761u >> 8));
  std::vector<uint8_t> f = save(noise, 64, 1, true);
  d = directory(f);
  // Without runs, 192 bytes need at least two literal lead bytes, as one covers 128 at most.
  // PackBits would take 194, so the writer must store the samples plain even though it was asked
  // to pack.
  EXPECT_EQ(d[259][2], 1u);
  EXPECT_EQ(d[279][2], 64u * 3);
  EXPECT_EQ(colours_of(f), noise);
  EXPECT_EQ(colours_of(save(flat, 64, 8, true)), flat);
}

TEST_F(Tiff, NonSquarePixelsKeepTheirShape) {
  const uint32_t aspect = kAspect4By3;
  std::vector<uint8_t> f = save(std::vector<uint32_t>(720 * 576, 0xFF808000), 720, 576, true, aspect);
  auto d = directory(f);
  // A rational never fits in the entry, so this is the offset of YResolution: numerator at y,
  // denominator four bytes on.
  const uint32_t y = d[283][2];
  EXPECT_NE(le32_read(&f[y + 4]), 1u << 24);
  int32_t w, h;
  uint32_t read_aspect;
  colours_of(f, &w, &h, &read_aspect);
  EXPECT_EQ(w, 720);
  // The shape is recovered from the two resolutions, so rounding may move it a little; for square
  // pixels below it has to come back exactly.
  EXPECT_NEAR(double(read_aspect), double(aspect), 2.0);
  // Square pixels write both resolutions as 72.
  f = save(std::vector<uint32_t>(20 * 10, 0xFF808000), 20, 10, false);
  d = directory(f);
  EXPECT_EQ(le32_read(&f[d[283][2] + 4]), 1u << 24);
  colours_of(f, &w, &h, &read_aspect);
  EXPECT_EQ(read_aspect, square_aspect(20, 10));
}

TEST_F(Tiff, OurFilesDecodeElsewhere) {
  if (!pillow_present() || !tool_present("convert") || !tool_present("tiffdump")) {
    GTEST_SKIP() << "Pillow, ImageMagick or libtiff-tools missing";
  }
  for (const char* kind : {"true", "grey", "alpha", "greyalpha"}) {
    for (bool packbits : {false, true}) {
      std::string png = path(std::string(kind) + ".png");
      ASSERT_TRUE(fixture_png(kind, 39, 25, png));
      Rgba source = pillow_decode(png);
      std::string out = path(std::string(kind) + ".tif");
      write_all(out, save(source.pixels, source.width, source.height, packbits));
      for (const Rgba& other : {pillow_decode(out), magick_decode(out)}) {
        // The size comes first and stops the test, as a pixel comparison means little between
        // pictures of different widths.
        ASSERT_EQ(other.width, 39) << kind;
        EXPECT_EQ(pixels_differing(other.pixels, source.pixels), 0) << kind << " " << packbits;
      }
      const std::string dump = command_output("tiffdump '" + out + "'");
      const bool alpha = std::string(kind).find("alpha") != std::string::npos;
      // One line an entry after the directory's line.
      std::istringstream lines(dump.substr(dump.find("Directory 0")));
      std::string line;
      // Starts at -1 so that the directory's own line brings it to 0 and the entries count from
      // there.
      int entries = -1;
      while (std::getline(lines, line))
        if (!line.empty()) ++entries;
      EXPECT_EQ(entries, alpha ? 12 : 11) << dump;
      EXPECT_EQ(dump.find("ExtraSamples") != std::string::npos, alpha) << dump;
    }
  }
}

// Pillow (through libtiff) turns the picture as the Orientation tag says, as our reader does.
// A compressed picture of some megabytes is decoded a part a step, so that the load, which runs
// on the main thread between input events, never decodes the whole picture in one step; the
// picture is the one the same file holds uncompressed.
TEST_F(Tiff, ALargeCompressedPictureIsDecodedOverSeveralSteps) {
  if (!tool_present("convert")) GTEST_SKIP() << "ImageMagick missing";
  const int32_t width = 1500, height = 1000;
  const std::string lzw = path("large_lzw.tif"), plain = path("large_plain.tif");
  ASSERT_EQ(shell("convert -seed 5 -size " + std::to_string(width) + "x" + std::to_string(height) +
                  " plasma:fractal -depth 8 -compress LZW -define tiff:rows-per-strip=8 '" + lzw +
                  "' && convert '" + lzw + "' -compress None '" + plain + "'"),
            0);
  const std::vector<uint8_t> lzw_bytes = read_all(lzw);
  AttributeRecord* item;
  int runs = 0;
  // runs receives the number of runs the load took, which is what this test is about.
  ASSERT_EQ(step(&kTiffHandler, lzw, kLoadPicture, item = new_item(), 255, 0, &runs), STATUS_OK);
  int32_t w, h;
  const std::vector<uint32_t> decoded = picture_words(item, &w, &h);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  // The runs that read the file in blocks and the one that parses the directory, then at least
  // one for each megabyte of samples.
  const int64_t file_runs = int64_t(lzw_bytes.size()) / kTiffBlockBytes + 2;
  // The shift applies to the whole product: 1500 * 1000 * 3 = 4,500,000 bytes, which gives 4 whole
  // megabytes.
  const int64_t sample_megabytes = int64_t(width) * height * 3 >> 20;
  EXPECT_GE(runs, file_runs + sample_megabytes);
  // The uncompressed copy is the reference: a fault where one decoding step hands over to the next
  // would show as a difference.
  EXPECT_EQ(colours_of(read_all(plain)), decoded);
}

TEST_F(Tiff, LibtiffFilesReadAsPillowReadsThem) {
  if (!pillow_present() || !tool_present("tiffcp") || !tool_present("tiffset")) {
    GTEST_SKIP() << "Pillow or libtiff-tools missing";
  }
  struct Fixture {
    std::string kind, options, path;
    int orientation;
  };
  // Seven option sets and three orientations for each of four kinds, 40 files in all. They are
  // listed first and made afterwards, so that Python can write the sources in one run and decode
  // the results in another.
  std::vector<Fixture> fixtures;
  std::string sources_script = "from PIL import Image\n";
  for (const char* kind : {"true", "grey", "alpha", "greyalpha"}) {
    std::string png = path(std::string(kind) + ".png");
    ASSERT_TRUE(fixture_png(kind, 45, 31, png));
    sources_script += "Image.open('" + png + "').save('" + png + ".tif')\n";
    // For tiffcp, lzw:2 is LZW with horizontal differencing, -r sets the rows in a strip and -B
    // writes big-endian. Together they reach the byte order, the predictor and the strip handling
    // of the reader.
    for (const char* options : {"-c lzw", "-c lzw:2", "-c packbits", "-c none -r 4", "-c lzw -B",
                                "-c lzw:2 -B -r 3", "-c packbits -B"}) {
      // The list's size before the entry is added serves as the file's number, so the names do not
      // repeat.
      fixtures.push_back({kind, options, path(std::to_string(fixtures.size()) + ".tif"), 1});
    }
    for (int orientation : {2, 3, 4}) {
      fixtures.push_back({kind, "-c lzw", path(std::to_string(fixtures.size()) + ".tif"), orientation});
    }
  }
  const std::string script_path = path("sources.py");
  write_all(script_path, std::vector<uint8_t>(sources_script.begin(), sources_script.end()));
  ASSERT_EQ(shell("/usr/bin/python3 '" + script_path + "'"), 0);
  std::vector<std::string> paths;
  for (const Fixture& f : fixtures) {
    const std::string source = path(f.kind + ".png") + ".tif";
    ASSERT_EQ(shell("tiffcp " + f.options + " '" + source + "' '" + f.path + "'"), 0);
    if (f.orientation > 1) {
      // Only the tag changes, not the stored samples, so both readers have to do the turning
      // themselves.
      ASSERT_EQ(shell("tiffset -s 274 " + std::to_string(f.orientation) + " '" + f.path + "'"), 0);
    }
    paths.push_back(f.path);
  }
  std::vector<Rgba> pillow = pillow_decode_all(paths);
  for (size_t i = 0; i < fixtures.size(); ++i) {
    const Fixture& f = fixtures[i];
    int32_t w, h;
    std::vector<uint32_t> ours = colours_of(read_all(f.path), &w, &h);
    EXPECT_EQ(w, pillow[i].width) << f.kind << " " << f.options;
    EXPECT_EQ(pixels_differing(ours, pillow[i].pixels), 0)
        << f.kind << " " << f.options << " orientation " << f.orientation;
  }
  // These copies were named by adding to a result of path(), and the test deletes them itself. An
  // assertion that stops the test earlier leaves them in place.
  std::remove((path("true.png") + ".tif").c_str());
  std::remove((path("grey.png") + ".tif").c_str());
  std::remove((path("alpha.png") + ".tif").c_str());
  std::remove((path("greyalpha.png") + ".tif").c_str());
}

// A picture of more rows than one step converts: the differencing, the sample conversion and the
// turn upright meet at the band edges as in one piece.
TEST_F(Tiff, PicturesConvertedInManyStepsReadAsPillowReadsThem) {
  if (!pillow_present() || !tool_present("tiffcp") || !tool_present("tiffset")) {
    GTEST_SKIP() << "Pillow or libtiff-tools missing";
  }
  const std::string png = path("big.png");
  // 1100 by 1000 pixels of three samples are 3.3 million bytes, enough to spread the conversion
  // over several steps.
  ASSERT_TRUE(fixture_png("true", 1100, 1000, png));
  const std::string script_path = path("big.py");
  const std::string script = "from PIL import Image\nImage.open('" + png + "').save('" + png + ".tif')\n";
  write_all(script_path, std::vector<uint8_t>(script.begin(), script.end()));
  ASSERT_EQ(shell("/usr/bin/python3 '" + script_path + "'"), 0);
  // Differencing, a flip of top and bottom, and a half turn. In the last two the first stored row
  // belongs at the bottom, so a band has to land at the opposite end of the picture from where it
  // was read.
  const struct {
    const char* options;
    int orientation;
  } cases[] = {{"-c lzw:2", 1}, {"-c none", 4}, {"-c packbits", 3}};
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    paths.push_back(path("big" + std::to_string(paths.size()) + ".tif"));
    ASSERT_EQ(shell(std::string("tiffcp ") + c.options + " '" + png + ".tif' '" + paths.back() + "'"), 0);
    if (c.orientation > 1) {
      ASSERT_EQ(shell("tiffset -s 274 " + std::to_string(c.orientation) + " '" + paths.back() + "'"), 0);
    }
  }
  std::vector<Rgba> pillow = pillow_decode_all(paths);
  for (size_t i = 0; i < paths.size(); ++i) {
    int32_t w, h;
    std::vector<uint32_t> ours = colours_of(read_all(paths[i]), &w, &h);
    EXPECT_EQ(w, pillow[i].width) << cases[i].options;
    EXPECT_EQ(pixels_differing(ours, pillow[i].pixels), 0)
        << cases[i].options << " orientation " << cases[i].orientation;
    // The large files are deleted as soon as they have been compared.
    std::remove(paths[i].c_str());
  }
  std::remove((png + ".tif").c_str());
}

}  // namespace
