// GIMP XCF reading: small files built by tests/formats/xcf_fixtures.py from GIMP's published
// format (versions 0, 1, 3 and 11; raw, RLE and zlib tiles; RGB, grey and indexed; layers with
// offsets, opacity and names; resolution and the pegbar parasite) against the words the script
// expects, ImageMagick's reading of the same file, layer finishing rules, and refused files.
#include "formats/xcf_handler.h"

#include <algorithm>

#include "compositor/fx_module.h"
#include "image/palette_chunk.h"
#include "player/picture_io.h"
#include "tests/formats/format_fixture.h"
#include "tests/support/image_tools.h"
#include "tests/support/source_paths.h"
#include "tests/support/x_server.h"

namespace {

// The 'F' records of the item in chain order, decoded, with their subtags.
std::vector<std::pair<uint8_t, std::vector<uint32_t>>> layers(AttributeRecord* item) {
  std::vector<std::pair<uint8_t, std::vector<uint32_t>>> out;
  auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
  if (!header) return out;
  const int32_t w = be16_read(header), h = be16_read(header + 2);
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != 'F') continue;
    std::vector<uint32_t> words(size_t(w) * h);
    EXPECT_EQ(picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)),
                                    words.data(), r->size / 4, w, h, nullptr),
              STATUS_OK);
    out.emplace_back(r->subtag, words);
  }
  return out;
}

class Xcf : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    folder_ = testing::TempDir() + "tamlo_xcf_" + std::to_string(getpid());
    ASSERT_EQ(shell("rm -rf '" + folder_ + "' && mkdir -p '" + folder_ + "' && " +
                    support_fixture_script() + " '" + folder_ + "'"),
              0);
  }
  void TearDown() override {
    shell("rm -rf '" + folder_ + "'");
    FormatTest::TearDown();
  }
  static std::string support_fixture_script() {
    return "/usr/bin/python3 " + source_path("tests/formats/xcf_fixtures.py");
  }
  std::string fixture(const std::string& name) const { return folder_ + "/" + name + ".xcf"; }
  Status load(const std::string& file, AttributeRecord** item) {
    *item = new_item();
    return step(&kXcfHandler, file, kLoadPicture, *item);
  }
  std::vector<uint32_t> expected(const std::string& name) const {
    const std::vector<uint8_t> bytes = read_all(folder_ + "/" + name + ".expect");
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) words.push_back(le32_read(&bytes[i]));
    return words;
  }
  std::string folder_;
};

TEST_F(Xcf, Probe) {
  const struct {
    const char* head;
    int32_t score;
  } cases[] = {{"gimp xcf file", 996}, {"gimp xcf v011", 994}, {"gimp xcf", 0}, {"GIMP xcf file", 0}};
  for (const auto& c : cases) {
    FileTransfer t{};
    std::memcpy(t.head, c.head, std::min<size_t>(12, std::strlen(c.head)));
    EXPECT_EQ(xcf_probe(&t), c.score) << c.head;
  }
  EXPECT_EQ(xcf_probe(nullptr), 988);
}

TEST_F(Xcf, FixturesReadAsTheFormatDescribesThem) {
  const struct {
    const char* name;
    std::vector<uint8_t> subtags;  // bottom layer first
    uint32_t aspect;
  } cases[] = {
      {"v0_rgb_rle", {0x00}, square_aspect(70, 67)},
      // Top "Sub-layer 1" read first takes number 0; the bottom "Sub-layer 2" then 1.
      {"v3_grey_rle", {0x08, 0x00}, square_aspect(40, 30)},
      // 72 pixels an inch across, 144 down: shown 100/72 inches wide and 70/144 high.
      {"v11_rgba_zlib", {0x00}, square_aspect(28800, 10080)},
      {"v1_indexed_raw", {0xC0}, square_aspect(20, 10)},
  };
  for (const auto& c : cases) {
    AttributeRecord* item;
    ASSERT_EQ(load(fixture(c.name), &item), STATUS_OK) << c.name;
    const auto stored = layers(item);
    ASSERT_EQ(stored.size(), c.subtags.size()) << c.name;
    std::vector<uint32_t> all;
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(stored[i].first, c.subtags[i]) << c.name << " layer " << i;
      all.insert(all.end(), stored[i].second.begin(), stored[i].second.end());
    }
    EXPECT_EQ(all, expected(c.name)) << c.name;
    auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
    EXPECT_EQ(be16_read(header + 4), c.aspect) << c.name;
  }
}

// Files saved by GIMP 2.10 (tests/formats/xcf_gimp/make_fixtures.sh): version 0 RGB and grey,
// version 11 RGB with 64-bit offsets, version 1 indexed; all RLE. Each holds an opaque bottom
// layer of colour A with a rectangle of colour B at (10, 10) 50 x 30 and, but for the indexed
// one, a 40 x 30 top layer at (5, 4) with half opacity whose only pixels are a rectangle of
// colour C at (10, 8) 20 x 12 of the image.
TEST_F(Xcf, FilesSavedByGimpReadRight) {
  const struct {
    const char* name;
    uint32_t a, b, c;
    bool grey;
  } cases[] = {
      {"rgb_legacy", 0xC8280A, 0x14B45A, 0x1E3CFA, false},
      {"rgb_new", 0xC8280A, 0x14B45A, 0x1E3CFA, false},
      {"grey_legacy", 0xC8C8C8, 0x141414, 0x787878, true},
  };
  const int32_t w = 100, h = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttributeRecord* item;
    ASSERT_EQ(load(test_folder("formats") + "/xcf_gimp/" + c.name + ".xcf", &item), STATUS_OK);
    const auto stored = layers(item);
    ASSERT_EQ(stored.size(), 2u);
    const std::vector<uint32_t>& bottom = stored[0].second;
    const std::vector<uint32_t>& top = stored[1].second;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        const bool in_b = x >= 10 && x < 60 && y >= 10 && y < 40;
        ASSERT_EQ(bottom[i], 0xFF000000u | (in_b ? c.b : c.a)) << x << "," << y;
        const bool in_c = x >= 10 && x < 30 && y >= 8 && y < 20;
        if (!in_c) {
          ASSERT_EQ(top[i], 0x0000FFFFu) << x << "," << y;
        } else {
          ASSERT_EQ(top[i] & 0xFFFFFF, c.c) << x << "," << y;
          ASSERT_NEAR(double(top[i] >> 24), 128.0, 2.0) << x << "," << y;
        }
      }
    }
    // 72 pixels an inch across and 144 down.
    auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
    EXPECT_EQ(be16_read(header + 4), square_aspect(28800, 10080));
  }

  AttributeRecord* item;
  ASSERT_EQ(load(test_folder("formats") + "/xcf_gimp/indexed.xcf", &item), STATUS_OK);
  const auto stored = layers(item);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first & 0xC0, 0xC0);
  AttributeRecord* palette = attribute_record(attribute_record(attribute_record(item->next)->next)->next);
  uint32_t colours[256];
  ASSERT_GE(palette_chunk_read(reinterpret_cast<const uint8_t*>(palette), colours, nullptr, nullptr), 3);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t word = stored[0].second[size_t(y) * w + x];
      const uint32_t want = x >= 10 && x < 60 && y >= 10 && y < 40   ? 0x14B45A
                            : x >= 70 && x < 90 && y >= 40 && y < 60 ? 0x1E3CFA
                                                                       : 0xC8280A;
      ASSERT_EQ(word >> 16, 0xFFu) << x << "," << y;
      ASSERT_EQ(colours[word & 0xFF] & 0xFFFFFF, want) << x << "," << y;
    }
  }
}

TEST_F(Xcf, PegbarParasiteAndPalette) {
  AttributeRecord* item;
  ASSERT_EQ(load(fixture("v11_rgba_zlib"), &item), STATUS_OK);
  auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
  ASSERT_EQ(attribute_header(header)->size, 24u);
  EXPECT_EQ(header[6], 0x80);
  // The parasite's big-endian words land in the header big-endian, whatever the host.
  EXPECT_EQ(be32_read(header + 8), 0x01020304u);
  EXPECT_EQ(be32_read(header + 20), 0xFFEEDDCCu);

  ASSERT_EQ(load(fixture("v1_indexed_raw"), &item), STATUS_OK);
  AttributeRecord* layer = attribute_record(attribute_record(item->next)->next);
  ASSERT_EQ(layer->tag, 'F');
  AttributeRecord* palette = attribute_record(layer->next);
  ASSERT_NE(palette, nullptr);
  uint32_t colours[256];
  ASSERT_EQ(palette_chunk_read(reinterpret_cast<const uint8_t*>(palette), colours, nullptr, nullptr), 16);
  EXPECT_EQ(colours[3] & 0xFFFFFF, uint32_t(48) << 16 | uint32_t(207) << 8 | 24);
}

TEST_F(Xcf, ImageMagickReadsTheFixtureAlike) {
  if (!tool_present("convert")) GTEST_SKIP() << "ImageMagick missing";
  const std::string raw = folder_ + "/v0.rgba";
  ASSERT_EQ(shell("convert '" + fixture("v0_rgb_rle") + "' -depth 8 rgba:'" + raw + "'"), 0);
  const Rgba theirs = rgba_from_bytes(70, 67, read_all(raw), 0);
  AttributeRecord* item;
  ASSERT_EQ(load(fixture("v0_rgb_rle"), &item), STATUS_OK);
  int32_t w, h;
  EXPECT_EQ(picture_words(item, &w, &h), theirs.pixels);
}

// A file read in and saved again: ImageMagick sees the same pixels in both.
TEST_F(Xcf, SavedAgainImageMagickSeesTheSamePicture) {
  if (!tool_present("convert")) GTEST_SKIP() << "ImageMagick missing";
  for (const char* name : {"v0_rgb_rle"}) {
    AttributeRecord* item;
    ASSERT_EQ(load(fixture(name), &item), STATUS_OK);
    const std::string saved = folder_ + "/saved.xcf";
    ASSERT_EQ(step(&kXcfHandler, saved, kSavePicture, item), STATUS_OK);
    const std::string theirs = folder_ + "/theirs.rgba", ours = folder_ + "/ours.rgba";
    ASSERT_EQ(shell("convert '" + fixture(name) + "' -depth 8 rgba:'" + theirs + "'"), 0);
    ASSERT_EQ(shell("convert '" + saved + "' -depth 8 rgba:'" + ours + "'"), 0);
    const std::vector<uint8_t> a = read_all(theirs), b = read_all(ours);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
  }
}

// A layer held as palette references is written with the colours of its own palette.
TEST_F(Xcf, SavedIndexedLayerHoldsItsPaletteColours) {
  // The picture conversion reads a layer's own palettes through the fx module, which opens the
  // display.
  ASSERT_TRUE(process_x_server());
  ASSERT_EQ(init_fx(), STATUS_OK);
  AttributeRecord* item;
  ASSERT_EQ(load(fixture("v1_indexed_raw"), &item), STATUS_OK);
  AttributeRecord* palette = attribute_record(attribute_record(attribute_record(item->next)->next)->next);
  uint32_t colours[256];
  ASSERT_EQ(palette_chunk_read(reinterpret_cast<const uint8_t*>(palette), colours, nullptr, nullptr), 16);
  const std::string saved = folder_ + "/saved.xcf";
  ASSERT_EQ(step(&kXcfHandler, saved, kSavePicture, item), STATUS_OK);
  AttributeRecord* back;
  ASSERT_EQ(load(saved, &back), STATUS_OK);
  const auto stored = layers(back);
  ASSERT_EQ(stored.size(), 1u);
  const std::vector<uint32_t> references = expected("v1_indexed_raw");
  ASSERT_EQ(stored[0].second.size(), references.size());
  // Transparent words stay transparent; a reference of strength s gives its colour at alpha s.
  for (size_t i = 0; i < references.size(); ++i) {
    const uint32_t r = references[i];
    const uint32_t want = r == 0x0000FFFF ? r : (r >> 16 & 0xFF) << 24 | (colours[r & 0xFF] & 0xFFFFFF);
    EXPECT_EQ(stored[0].second[i], want) << i;
  }
  exit_fx();
}

TEST_F(Xcf, LayerFinishAppliesOpacityByKind) {
  const struct {
    uint32_t pixel, opacity;
    int kind;
    uint32_t result;
  } cases[] = {
      {0xFF102030, 128, 0, 0x80102030},  // (129 x 255) >> 8
      {0xFF102030, 255, 0, 0xFF102030},
      {0x01102030, 128, 0, 0x0000FFFF},  // alpha 0 after the opacity
      {0x00102030, 77, 1, 0x4D102030},
      {0xFF000042, 255, 3, 0xFF424242},
      {0x80000042, 255, 2, 0x80424242},
      {0xFF000005, 255, 5, 0x00FF0005},
      {0x40000005, 128, 4, 0x00200005},
      {0xFF102030, 0, 1, 0x0000FFFF},
  };
  for (const auto& c : cases) {
    uint32_t p = c.pixel;
    xcf_layer_finish(&p, 1, 1, 0, 0, 1, 1, c.opacity, c.kind);
    EXPECT_EQ(p, c.result) << std::hex << c.pixel << " kind " << c.kind;
  }
  // Only the part of the layer inside the image is treated.
  std::vector<uint32_t> px = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  xcf_layer_finish(px.data(), 2, 2, 1, -1, 5, 2, 255, 3);
  EXPECT_EQ(px, (std::vector<uint32_t>{0xFF000001, 0xFF020202, 0xFF000003, 0xFF000004}));
}

TEST_F(Xcf, DamagedFilesAreRefused) {
  const struct {
    const char* what;
    std::string file;
    size_t at;
    std::string bytes;
    Status status;
  } cases[] = {
      {"bytes a pixel beyond the base type", fixture("damaged_bpp"), 0, "", STATUS_DAMAGED},
      {"level of another size", fixture("damaged_level"), 0, "", STATUS_DAMAGED},
      {"RLE count of 0", fixture("damaged_rle0"), 0, "", STATUS_DAMAGED},
      {"version 100", fixture("v11_rgba_zlib"), 9, "v100", STATUS_DAMAGED},
      {"16-bit precision", fixture("v11_rgba_zlib"), 26, std::string("\0\0\0\xC8", 4), STATUS_DAMAGED},
      {"base type 3", fixture("v0_rgb_rle"), 22, std::string("\0\0\0\3", 4), STATUS_DENIED},
      {"image width 0", fixture("v0_rgb_rle"), 14, std::string("\0\0\0\0", 4), STATUS_DAMAGED},
      // Wider than a stored picture can be.
      {"image width 40000", fixture("v0_rgb_rle"), 14, std::string("\0\0\x9C\x40", 4), STATUS_DAMAGED},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = read_all(c.file);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(c.at));
    const std::string p = path("damaged.xcf");
    write_all(p, bytes);
    AttributeRecord* item;
    EXPECT_EQ(load(p, &item), c.status) << c.what;
    EXPECT_FALSE(attribute_find_simple(item->next, 'F', 0, nullptr)) << c.what;
  }
  // A file cut short inside its tiles.
  std::vector<uint8_t> cut = read_all(fixture("v0_rgb_rle"));
  cut.resize(cut.size() / 2);
  const std::string p = path("cut.xcf");
  write_all(p, cut);
  AttributeRecord* item;
  EXPECT_EQ(load(p, &item), STATUS_DAMAGED);
}

}  // namespace

namespace {

// Writing: picture items saved as XCF and read back by our reader and by ImageMagick.
class XcfWrite : public FormatTest {
 protected:
  // An item with layers of the given numbers (stored in that order), w x h words each.
  AttributeRecord* layered(const std::vector<std::pair<int, std::vector<uint32_t>>>& layers,
                           int32_t w, int32_t h, uint32_t aspect, const uint32_t* pegbar = nullptr) {
    AttributeRecord* item = new_item();
    if (pegbar) {
      // A header with pegbar data: 24 bytes, flag 0x80, the four words big-endian.
      item->tag = 'P';
      AttributeRecord* header = attribute_add(&item->next, 24);
      header->tag = 'H';
      uint8_t* d = attribute_data(header);
      std::memset(d, 0, 24);
      be16_write(d, uint16_t(w));
      be16_write(d + 2, uint16_t(h));
      be16_write(d + 4, uint16_t(aspect));
      d[6] = 0x80;
      for (int i = 0; i < 4; ++i) be32_write(d + 8 + 4 * i, pegbar[i]);
    }
    for (const auto& [number, words] : layers) {
      std::vector<uint32_t> copy = words;
      compress_runs(copy.data(), w, h);
      StoreImage image{copy.data(), w, h, int64_t(w) * h, 1, nullptr};
      EXPECT_EQ(picture_store_image(&image, item, nullptr, 0, uint8_t(number << 3 | 1), aspect, 0),
                STATUS_OK);
    }
    return item;
  }
  std::vector<uint8_t> save(AttributeRecord* item) {
    const std::string p = path("out.xcf");
    EXPECT_EQ(step(&kXcfHandler, p, kSavePicture, item), STATUS_OK);
    return read_all(p);
  }
  AttributeRecord* load_bytes(const std::vector<uint8_t>& bytes) {
    const std::string p = path("back.xcf");
    write_all(p, bytes);
    AttributeRecord* item = new_item();
    EXPECT_EQ(step(&kXcfHandler, p, kLoadPicture, item), STATUS_OK);
    return item;
  }
  static float float_at(const std::vector<uint8_t>& f, size_t at) {
    const uint32_t bits = be32_read(&f[at]);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
};

std::vector<uint32_t> pattern(int32_t w, int32_t h, int salt, bool grey, bool holes) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = uint32_t(x * 3 + y * 7 + salt) & 0xFF;
      if (holes && (x + y) % 5 == 0) {
        out.push_back(0x0000FFFF);
      } else if (grey) {
        out.push_back(0xFF000000u | v * 0x010101u);
      } else {
        out.push_back(0xFF000000u | v << 16 | uint32_t(y * 2 + salt) << 8 | uint32_t(x & 0xFF));
      }
    }
  }
  return out;
}

TEST_F(XcfWrite, OpaqueGreyPictureGivesAGreyImage) {
  AttributeRecord* item = picture_item(pattern(70, 65, 0, true, false), 70, 65, square_aspect(70, 65));
  const std::vector<uint8_t> f = save(item);
  ASSERT_GT(f.size(), 60u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 14), std::string("gimp xcf file\0", 14));
  EXPECT_EQ(be32_read(&f[22]), 1u);  // grey
  // Square pixels: 150 pixels an inch both ways; no parasites without pegbar data.
  EXPECT_EQ(be32_read(&f[35]), 19u);
  EXPECT_EQ(float_at(f, 43), 150.0f);
  EXPECT_EQ(float_at(f, 47), 150.0f);
  EXPECT_EQ(be32_read(&f[63]), 22u);  // UNIT follows TATTOO directly
  AttributeRecord* back = load_bytes(f);
  const auto stored = layers(back);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].second, pattern(70, 65, 0, true, false));
}

TEST_F(XcfWrite, LayersPegbarAndAspectComeBack) {
  const int32_t w = 400, h = 300;
  const uint32_t pegbar[4] = {0x01020304, 0xA0B0C0D0, 7, 0xFFFFFFFF};
  AttributeRecord* item = layered({{1, pattern(w, h, 5, false, true)}, {0, pattern(w, h, 9, false, false)}},
                                  w, h, 32768, pegbar);
  const std::vector<uint8_t> f = save(item);
  EXPECT_EQ(be32_read(&f[22]), 0u);  // RGB
  // Shown square, so each pixel is 4/3 as tall as wide: 200 pixels an inch across, 150 down.
  EXPECT_EQ(float_at(f, 43), 200.0f);
  EXPECT_EQ(float_at(f, 47), 150.0f);
  AttributeRecord* back = load_bytes(f);
  const auto stored = layers(back);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].first & 0x38, 0x08);
  EXPECT_EQ(stored[1].first & 0x38, 0x00);
  EXPECT_EQ(stored[0].second, pattern(w, h, 5, false, true));
  EXPECT_EQ(stored[1].second, pattern(w, h, 9, false, false));
  auto* again = static_cast<uint8_t*>(attribute_find_simple(back->next, 'H', 0, nullptr));
  EXPECT_NEAR(be16_read(again + 4), 32768, 1);
  ASSERT_EQ(attribute_header(again)->size, 24u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(be32_read(again + 8 + 4 * i), pegbar[i]) << i;
  // The parasite holds the header's words as they are, big-endian.
  const uint8_t words[16] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,
                             0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t name[13] = {'t', 'a', 'm', 'l', 'o', '-', 'p', 'e', 'g', 'b', 'a', 'r', 0};
  const auto at = std::search(f.begin(), f.end(), name, name + 13);
  ASSERT_NE(at, f.end());
  EXPECT_TRUE(std::equal(words, words + 16, at + 13 + 8));
}

TEST_F(XcfWrite, ImageMagickReadsOurLayers) {
  if (!tool_present("convert")) GTEST_SKIP() << "ImageMagick missing";
  const int32_t w = 90, h = 70;
  const std::vector<uint32_t> top = pattern(w, h, 3, false, true), bottom = pattern(w, h, 11, false, false);
  AttributeRecord* item = layered({{1, top}, {0, bottom}}, w, h, square_aspect(w, h));
  const std::string p = path("magick.xcf"), raw = path("magick.rgba");
  write_all(p, save(item));
  ASSERT_EQ(shell("convert '" + p + "' -depth 8 rgba:'" + raw + "'"), 0);
  const std::vector<uint8_t> bytes = read_all(raw);
  ASSERT_EQ(bytes.size(), size_t(w) * h * 4 * 2);
  // ImageMagick gives the layers from the bottom of GIMP's list, as our chain holds them.
  const std::vector<uint32_t>* drawn[2] = {&top, &bottom};
  for (int l = 0; l < 2; ++l) {
    const Rgba theirs = rgba_from_bytes(w, h, bytes, size_t(l) * w * h * 4);
    for (size_t i = 0; i < theirs.pixels.size(); ++i) {
      const uint32_t ours = (*drawn[l])[i] == 0x0000FFFF ? 0 : (*drawn[l])[i];
      const uint32_t seen = (theirs.pixels[i] >> 24) == 0 ? 0 : theirs.pixels[i];
      ASSERT_EQ(seen, ours) << "layer " << l << " pixel " << i;
    }
  }
}

// A requested size: every layer is rendered at it, and ImageMagick reads each equal to the
// picture conversion of that layer alone; grey and alpha follow the rendered layers.
TEST_F(XcfWrite, RequestedSizeRendersEveryLayerAtIt) {
  if (!tool_present("convert")) GTEST_SKIP() << "ImageMagick missing";
  const int32_t w = 40, h = 30;
  const struct {
    int32_t width, height;
  } sizes[] = {{80, 60}, {20, 15}, {130, 70}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const std::vector<uint32_t> top = pattern(w, h, 3, false, true), bottom = pattern(w, h, 11, true, false);
    AttributeRecord* item = layered({{1, top}, {0, bottom}}, w, h, square_aspect(w, h));
    const std::string p = path("sized.xcf"), raw = path("sized.rgba");
    ASSERT_EQ(step(&kXcfHandler, p, kSavePicture, item, 255, size.width << 16 | size.height), STATUS_OK);
    const std::vector<uint8_t> f = read_all(p);
    ASSERT_GT(f.size(), 26u);
    EXPECT_EQ(be32_read(&f[14]), uint32_t(size.width));
    EXPECT_EQ(be32_read(&f[18]), uint32_t(size.height));
    ASSERT_EQ(shell("convert '" + p + "' -depth 8 rgba:'" + raw + "'"), 0);
    const std::vector<uint8_t> bytes = read_all(raw);
    const size_t n = size_t(size.width) * size.height;
    ASSERT_EQ(bytes.size(), n * 4 * 2);
    for (int l = 0; l < 2; ++l) {
      // The one layer alone, converted at the requested size.
      AttributeRecord* alone = layered({{1 - l, l == 0 ? top : bottom}}, w, h, square_aspect(w, h));
      PixelMap map;
      pixmap_init(&map);
      RenderedPicture ours{};
      ASSERT_EQ(picture_render_for_writer(&map, alone, nullptr, size.width << 16 | size.height,
                                          kPictureIoNoBackground, &ours),
                STATUS_OK);
      const Rgba theirs = rgba_from_bytes(size.width, size.height, bytes, size_t(l) * n * 4);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t want = (ours.pixels[i] >> 24) == 0 ? 0 : ours.pixels[i];
        const uint32_t seen = (theirs.pixels[i] >> 24) == 0 ? 0 : theirs.pixels[i];
        ASSERT_EQ(seen, want) << "layer " << l << " pixel " << i;
      }
      pixmap_release(&map);
    }
  }
}

}  // namespace

