// Colour reduction: the census (in one go and in parts), exact and median-cut palettes, the
// generic fallback, transparent pixels, dithering and the halving of large counts.
#include "image/colour_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "image/handler_image.h"
#include "image/run_coded_image.h"

namespace {

// Turns pictures into palette positions and checks both the palette and the rewritten pixels. A
// census counts colours, a palette is drawn from the counts, and the pixels are then overwritten
// in place with kPalettePositionBase plus an entry number. Some tests run the whole path through
// reduce_colours, others call the counting, palette and mapping steps themselves, in that order.
// The census is shared by all steps of a test and adds up across pictures until census_reset. It
// is initialised after init_mem and freed before exit_mem.
class ColourReduction : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    census_init(&census);
  }
  void TearDown() override {
    census_free(&census);
    exit_mem();
  }
  ColourCensus census;
};

// The image borrows the vector's storage, so the vector must outlive it and must not grow
// meanwhile. The pixel count should be a multiple of width, as the height is rounded down. Flags
// stay zero for a raw picture; callers set 0x8 after compressing the runs.
HandlerImage raw_image(std::vector<uint32_t>& pixels, int32_t width) {
  HandlerImage image{};
  image.width = width;
  image.height = int32_t(pixels.size()) / width;
  image.pixel_count = int64_t(pixels.size());
  image.source = pixels.data();
  return image;
}

int channel_gap(uint32_t a, uint32_t b) {
  int gap = 0;
  // The channels become int before the subtraction, since an unsigned difference would wrap when
  // the first is smaller. The top byte is left out.
  for (int s = 0; s < 24; s += 8) gap = std::max(gap, std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)));
  return gap;
}

// Three colours exactly fill the limit of 3, so nothing is merged. The expected order agrees with
// falling count, first appearance and rising value alike, so this test does not tell which of them
// decides it.
TEST_F(ColourReduction, FewColoursAreThePaletteItself) {
  std::vector<uint32_t> pixels = {0xFF102030, 0xFF405060, 0xFF102030, 0xFFA0B0C0,
                                  0xFF405060, 0xFF102030};
  std::vector<uint32_t> original = pixels;
  HandlerImage image = raw_image(pixels, 3);
  uint32_t palette[256] = {};
  ASSERT_EQ(reduce_colours(&image, &census, palette, 3, 0), 3);
  EXPECT_EQ(palette[0], 0x102030u);
  EXPECT_EQ(palette[1], 0x405060u);
  EXPECT_EQ(palette[2], 0xA0B0C0u);
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_GE(pixels[i], kPalettePositionBase);
    EXPECT_EQ(palette[pixels[i] - kPalettePositionBase], original[i] & 0xFFFFFF);
  }
  EXPECT_FALSE(census.flags & kCensusGeneric);
}

// In a raw picture a zero top byte alone makes a pixel transparent: 0x00123456 and 0x00010203 join
// 0x0000FFFF in one entry.
TEST_F(ColourReduction, OnlyTransparentPixels) {
  std::vector<uint32_t> pixels = {0x0000FFFF, 0x00123456, 0x00010203, 0x0000FFFF};
  HandlerImage image = raw_image(pixels, 2);
  uint32_t palette[256] = {};
  ASSERT_EQ(reduce_colours(&image, &census, palette, 256, 0), 1);
  EXPECT_EQ(palette[0], 0x00FFFFFFu);
  for (uint32_t w : pixels) EXPECT_EQ(w, kPalettePositionBase);
}

TEST_F(ColourReduction, TransparentEntryComesFirst) {
  std::vector<uint32_t> pixels = {0x0000FFFF, 0xFF00FF00, 0xFF0000FF, 0x0000FFFF};
  HandlerImage image = raw_image(pixels, 2);
  uint32_t palette[256] = {};
  ASSERT_EQ(reduce_colours(&image, &census, palette, 256, 0), 3);
  EXPECT_EQ(palette[0], 0x00FFFFFFu);
  EXPECT_EQ(pixels[0], kPalettePositionBase);
  EXPECT_EQ(palette[pixels[1] - kPalettePositionBase], 0x00FF00u);
  EXPECT_EQ(palette[pixels[2] - kPalettePositionBase], 0x0000FFu);
}

TEST_F(ColourReduction, MedianCutKeepsColoursClose) {
  // 4096 distinct colours on a coarse grid, into 64 boxes.
  std::vector<uint32_t> pixels;
  for (uint32_t r = 0; r < 16; ++r)
    for (uint32_t g = 0; g < 16; ++g)
      for (uint32_t b = 0; b < 16; ++b) pixels.push_back(0xFF000000 | r << 20 | g << 12 | b << 4);
  std::vector<uint32_t> original = pixels;
  HandlerImage image = raw_image(pixels, 64);
  uint32_t palette[256] = {};
  ASSERT_EQ(reduce_colours(&image, &census, palette, 64, 0), 64);
  std::set<uint32_t> used;
  for (size_t i = 0; i < pixels.size(); ++i) {
    ASSERT_GE(pixels[i], kPalettePositionBase);
    ASSERT_LT(pixels[i], kPalettePositionBase + 64);
    used.insert(pixels[i]);
    // 4096 colours in 64 boxes is 64 a box, ideally 4 x 4 x 4 grid points spanning 3 x 16 = 48 in
    // each channel, so about 24 from the middle. The limit of 72 leaves room for uneven cuts.
    EXPECT_LE(channel_gap(palette[pixels[i] - kPalettePositionBase], original[i]), 72) << i;
  }
  EXPECT_EQ(used.size(), 64u);
}

// Counted a part at a time, the census is the one counted in one go: its colours, their counts
// and the transparent mark, and the limit met at the same pixel.
TEST_F(ColourReduction, ACensusCountedInPartsIsTheOneCountedInOneGo) {
  struct Case {
    const char* name;
    uint32_t limit;
    int64_t transparent_at;  // -1: none
  };
  std::vector<uint32_t> pixels(3000);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // 7919 and 400 share no factor, so the first 400 pixels hold 400 distinct colours and later
    // ones repeat them. Above 255 the product carries into the top byte, which the 0xFF already
    // fills.
    pixels[i] = 0xFF000000u | uint32_t((i * 7919) % 400) * 0x10101;
  }
  // With a limit of 100 the 101st distinct colour comes at the 101st pixel. The transparent pixel
  // at 2900 lies far behind it, so a part that counted on past the stop could show in the flags.
  const Case cases[] = {{"within the limit", 50000, -1},
                        {"a transparent pixel", 50000, 1700},
                        {"over the limit", 100, -1},
                        {"transparent after the limit", 100, 2900}};
  for (const Case& c : cases) {
    std::vector<uint32_t> picture = pixels;
    if (c.transparent_at >= 0) picture[size_t(c.transparent_at)] = 0x0000FFFF;
    const int64_t n = int64_t(picture.size());
    for (int64_t part : {int64_t(1), int64_t(7), int64_t(1000), n}) {
      SCOPED_TRACE(std::string(c.name) + ", parts of " + std::to_string(part));
      census_reset(&census);
      census.threshold = 0x01000000;
      const Status whole = census_add_raw(picture.data(), &census, c.limit, n);
      // Results of the whole count are saved here because the same census is reset and used again
      // for the parts.
      const uint32_t distinct = census.distinct, flags = census.flags, total = census.total;
      uint32_t palette[256] = {};
      const int32_t colours =
          whole == STATUS_OK ? census_palette(&census, palette, kPalettePositionBase, 256) : 0;

      census_reset(&census);
      census.threshold = 0x01000000;
      // Progress lives in this record between calls, so it starts afresh for each count and must
      // not be touched inside the loop.
      CensusRawPart counted{0, false};
      Status status;
      int32_t calls = 0;
      while ((status = census_add_raw_part(picture.data(), &census, c.limit, n, part, &counted)) ==
             STATUS_CONTINUE) {
        ++calls;
      }
      EXPECT_EQ(status, whole);
      EXPECT_EQ(census.distinct, distinct);
      EXPECT_EQ(census.flags, flags);
      EXPECT_EQ(census.total, total);
      // The last part answers the final status instead of STATUS_CONTINUE, so 3000 parts of one
      // pixel continue 2999 times.
      if (part == 1 && whole == STATUS_OK) EXPECT_EQ(calls, n - 1);
      if (whole != STATUS_OK) continue;
      uint32_t parted[256] = {};
      ASSERT_EQ(census_palette(&census, parted, kPalettePositionBase, 256), colours);
      EXPECT_TRUE(std::equal(palette, palette + colours, parted));
    }
  }
}

TEST_F(ColourReduction, SingleColourBoxesAreNotSplit) {
  // A heavy grey and three single pixels into three boxes: the cut isolates the grey, whose box
  // is never split again, so the next cut goes through the light box and the grey stays exact.
  census.threshold = 0x01000000;
  std::vector<uint32_t> pixels(1000, 0xFF808080);
  pixels[0] = 0xFF000000;
  pixels[1] = 0xFF101010;
  pixels[2] = 0xFFFFFFFF;
  ASSERT_EQ(census_add_raw(pixels.data(), &census, 50000, int64_t(pixels.size())), STATUS_OK);
  uint32_t palette[4] = {};
  ASSERT_EQ(census_palette(&census, palette, kPalettePositionBase, 3), 3);
  // Black and 0x101010 share a box, whose mean is (0x00 + 0x10) / 2 = 0x08. Comparing sets leaves
  // the order of the entries open.
  EXPECT_EQ(std::set<uint32_t>(palette, palette + 3),
            (std::set<uint32_t>{0x080808, 0x808080, 0xFFFFFF}));
}

TEST_F(ColourReduction, TooManyColoursTakeTheGenericPalette) {
  struct Case {
    bool runs;
    uint32_t colours;
    bool generic;
  };
  for (const Case t : {Case{true, 51, true}, Case{true, 50, false}, Case{false, 50000, false},
                       Case{false, 50001, true}}) {
    census_reset(&census);
    const int32_t width = int32_t(t.colours);
    std::vector<uint32_t> pixels(t.colours);
    // The largest value is 50000 * 37 + 1 = 1850001, below 2^24, so the colours stay distinct and
    // the alpha byte is untouched.
    for (uint32_t i = 0; i < t.colours; ++i) pixels[i] = 0xFF000000 | (i * 37 + 1);
    std::vector<uint32_t> original = pixels;
    HandlerImage image = raw_image(pixels, width);
    if (t.runs) {
      compress_runs(pixels.data(), width, 1);
      // The flag must go with the compression: it marks the words as runs, which have the lower
      // limit of 50 colours.
      image.flags = 0x8;
    }
    uint32_t palette[256] = {};
    const int32_t n = reduce_colours(&image, &census, palette, 256, 0);
    EXPECT_EQ(bool(census.flags & kCensusGeneric), t.generic) << t.colours;
    ASSERT_GT(n, 0);
    // Every word is a palette position afterwards, run-coded pictures expanded.
    for (uint32_t w : pixels) {
      ASSERT_GE(w, kPalettePositionBase);
      ASSERT_LT(w, kPalettePositionBase + uint32_t(n));
    }
    if (t.generic)
      EXPECT_LE(channel_gap(palette[pixels[5] - kPalettePositionBase], original[5]), 64);
  }
}

TEST_F(ColourReduction, UncountedColourMapsToNearestEntry) {
  census.threshold = 0x01000000;
  census.fixed = kPalettePositionBase;
  std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF0000FF, 0xFF00FF00};
  ASSERT_EQ(census_add_raw(pixels.data(), &census, 50000, 3), STATUS_OK);
  uint32_t palette[4] = {};
  ASSERT_EQ(census_palette(&census, palette, kPalettePositionBase, 4), 3);
  std::vector<uint32_t> other = {0xFFF01010, 0xFF1010E0, 0xFF20E020, 0x0000FFFF};
  census_map_raw(other.data(), &census, 4);
  EXPECT_EQ(palette[other[0] - kPalettePositionBase], 0xFF0000u);
  EXPECT_EQ(palette[other[1] - kPalettePositionBase], 0x0000FFu);
  EXPECT_EQ(palette[other[2] - kPalettePositionBase], 0x00FF00u);
  // A transparent pixel goes to position 0 even though this census saw none and entry 0 is a real
  // colour here.
  EXPECT_EQ(other[3], kPalettePositionBase);
}

TEST_F(ColourReduction, PartlyTransparentPixelsKeepTheirColourWithoutTransparency) {
  // Half-transparent blue after a few opaque colours, no fully transparent pixel: palette entry
  // 0 is a real colour, and no blue pixel may be dithered into it. Raw pictures take the census
  // palette; run-coded ones with more than 50 colours the generic palette.
  const int32_t width = 64, rows = 8;
  for (bool generic : {false, true}) {
    std::vector<uint32_t> pixels(size_t(width * rows), 0x800000FF);
    const int32_t others = generic ? 60 : 3;
    // The other colours fit in the first row of 64, and their red channel ends at 0x20 + 59 * 3 =
    // 0xD1 without overflow. With blue the larger set has 61 colours, past the limit of 50 for
    // runs.
    for (int32_t i = 0; i < others; ++i) pixels[size_t(i)] = 0xFF200000 + uint32_t(i) * 0x030000;
    census_reset(&census);
    HandlerImage image = raw_image(pixels, width);
    if (generic) {
      compress_runs(pixels.data(), width, rows);
      image.flags = 0x8;
    }
    uint32_t palette[256] = {};
    ASSERT_GT(reduce_colours(&image, &census, palette, 256, kReduceDither), 0);
    EXPECT_FALSE(census.flags & kCensusTransparent);
    EXPECT_EQ(bool(census.flags & kCensusGeneric), generic);
    // Rows after the first are wholly blue, and a run-coded picture has been expanded by now, so i
    // is a pixel index in both cases.
    for (int32_t i = width; i < width * rows; ++i) {
      ASSERT_NE(pixels[size_t(i)], kPalettePositionBase) << i;
      if (!generic)
        EXPECT_EQ(palette[pixels[size_t(i)] - kPalettePositionBase], 0x0000FFu) << i;
    }
  }
}

TEST_F(ColourReduction, AlphaDitherDropsTransparentShare) {
  // With a transparent pixel seen, a quarter-opaque area is thinned out: every mapped pixel adds
  // 191 to the accumulator and every transparent one takes 255 off, so 191 of 446 pixels go.
  const int32_t width = 64, rows = 16;
  std::vector<uint32_t> pixels(size_t(width * rows), 0x40FF8000);
  // This one pixel makes entry 0 the transparent one; without it the half-clear area would have
  // nowhere to drop pixels, as in the test above.
  pixels[0] = 0x0000FFFF;
  HandlerImage image = raw_image(pixels, width);
  uint32_t palette[256] = {};
  ASSERT_EQ(reduce_colours(&image, &census, palette, 256, kReduceDither), 2);
  int transparent = 0;
  for (uint32_t w : pixels) transparent += w == kPalettePositionBase;
  // 191 is 255 - 0x40, the missing opacity. The share is about 0.428, or 438 of the 1024 pixels,
  // with some 20 either way allowed.
  EXPECT_NEAR(double(transparent) / double(pixels.size()), 191.0 / 446.0, 0.02);
}

TEST_F(ColourReduction, LargeCountsAreHalvedAndKeepTheirShares) {
  // A run-coded picture of 4000 x 5000 pixels in two stored words of rows: three quarters red,
  // a quarter blue. The sum passes 2^24, so the counts are halved.
  const int32_t width = 4000, rows = 5000;
  std::vector<uint32_t> words(size_t(width) * 2, 0);
  // A count of 2999 means 3000 pixels, and the run fills 3000 words, so the next one starts at
  // word 3000 and covers the remaining 1000.
  words[0] = 2999;
  words[1] = 0xFFFF0000;
  words[3000] = 999;
  words[3001] = 0xFF0000FF;
  // A repeat word is 0x7FFF plus the number of further rows, here 4999. That makes 4000 x 5000 =
  // 20000000 pixels, over 2^24 = 16777216, and one halving brings the sum to 10000000.
  words[size_t(width)] = 0x7FFF + uint32_t(rows - 1);
  census.threshold = 0x01000000;
  ASSERT_EQ(census_add_runs(words.data(), &census, 50, width, rows), STATUS_OK);
  EXPECT_EQ(census.shift, 1);
  EXPECT_LE(census.total, 0xFFFFFEu);
  uint32_t palette[2] = {};
  ASSERT_EQ(census_palette(&census, palette, kPalettePositionBase, 2), 2);
  // Weights are the halved counts.
  EXPECT_EQ(census.box_weights[palette[0] == 0xFF0000 ? 0 : 1], 7500000u);
  // Weights follow the order of the palette, so the entry holding red is looked up first. Blue has
  // 1000 x 5000 / 2 = 2500000.
  EXPECT_EQ(census.box_weights[palette[0] == 0xFF0000 ? 1 : 0], 2500000u);
}

TEST_F(ColourReduction, OneCensusForManyFramesThenMapEach) {
  std::vector<uint32_t> a = {0xFF111111, 0xFF222222}, b = {0xFF333333, 0xFF111111};
  census.threshold = 0x01000000;
  census.fixed = kPalettePositionBase;
  ASSERT_EQ(census_add_raw(a.data(), &census, 50000, 2), STATUS_OK);
  // There is no reset between the frames, so their counts add up; 0x111111 occurs in both, which
  // leaves three colours.
  ASSERT_EQ(census_add_raw(b.data(), &census, 50000, 2), STATUS_OK);
  uint32_t palette[256] = {};
  // Without an image, the palette is drawn from what has already been counted and no pixels are
  // rewritten.
  ASSERT_EQ(reduce_colours(nullptr, &census, palette, 16, kReduceCounted), 3);
  HandlerImage image = raw_image(b, 2);
  // With the palette given, the frame is only mapped, and the answer is the size passed in, 16,
  // not the three colours found.
  ASSERT_EQ(reduce_colours(&image, &census, palette, 16, kReduceCounted | kReducePaletteGiven), 16);
  EXPECT_EQ(palette[b[0] - kPalettePositionBase], 0x333333u);
  EXPECT_EQ(palette[b[1] - kPalettePositionBase], 0x111111u);
}

}  // namespace
