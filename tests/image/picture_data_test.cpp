// Stored picture data: fixed byte sequences worked out by hand, round trips over a table of
// pictures, damaged data, and reduced decoding.
#include "image/picture_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/handle_memory.h"
#include "image/pixel_word.h"
#include "image/run_coded_image.h"
#include "tests/image/run_form.h"
#include "tests/support/log_capture.h"
#include "tests/support/pixel_words.h"

namespace {

// Words as their big-endian bytes, the way stored data lies in memory and files.
std::vector<uint32_t> be(const std::vector<uint32_t>& values) {
  // Writes each value byte by byte, most significant first, so the result is laid out as stored
  // data whatever the host's byte order. 0x0000FFFE becomes the bytes 00 00 FF FE, which a
  // little-endian machine would read back as the word 0xFEFF0000.
  std::vector<uint32_t> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    uint8_t* b = reinterpret_cast<uint8_t*>(&out[i]);
    b[0] = uint8_t(values[i] >> 24);
    b[1] = uint8_t(values[i] >> 16);
    b[2] = uint8_t(values[i] >> 8);
    b[3] = uint8_t(values[i]);
  }
  return out;
}

// Inverse of be(): rebuilds n host-order values from stored big-endian words. It takes a pointer
// and a count so that a test can read just the head of the stored data.
std::vector<uint32_t> values(const uint32_t* words, int64_t n) {
  std::vector<uint32_t> out(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(words + i);
    out[size_t(i)] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }
  return out;
}

// Packs and encodes a run-coded picture (copied), answering the stored words.
std::vector<uint32_t> store(const std::vector<uint32_t>& runs, int32_t w, int32_t h) {
  // Both calls below work in place, so the caller's runs are copied first and can be used again
  // afterwards.
  std::vector<uint32_t> p = runs;
  // Packing closes the gaps that runs and repeated rows leave in the run-coded form, and encoding
  // then replaces blocks by shorter coded ones. Each answers the number of words left, which feeds
  // the next step and finally the resize. A uniform 5x3 picture goes from 15 words to 3.
  int64_t n = picture_pack(p.data(), w, h);
  n = picture_encode(p.data(), n);
  p.resize(size_t(n));
  return p;
}

// Sets up the handle memory before each test and shuts it down afterwards, so tests share no
// memory state. The step table test further down does without it and is a plain TEST.
class PictureData : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running without its memory.
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override { exit_mem(); }
};

// A run is stored as its pixel count less one, then its pixel. A repeat word is 0x8000 plus the
// number of repeated rows less one. Five equal pixels give 4 and the colour, and the two further
// rows give 0x8001. The decode answers 1 because just one row is stored and the others are
// repeats.
TEST_F(PictureData, UniformPictureIsStoredAsItsPackedWords) {
  std::vector<uint32_t> p(5 * 3, 0xFF445566);
  compress_runs(p.data(), 5, 3);
  std::vector<uint32_t> stored = store(p, 5, 3);
  EXPECT_EQ(values(stored.data(), 3), (std::vector<uint32_t>{4, 0xFF445566, 0x8001}));
  EXPECT_EQ(stored.size(), 3u);
  std::vector<uint32_t> out(15, 0);
  EXPECT_EQ(picture_decode(stored.data(), out.data(), 3, 5, 3, "u"), 1);
  EXPECT_EQ(run_form_read(out.data(), 5, 3).raw, std::vector<uint32_t>(15, 0xFF445566));
}

TEST_F(PictureData, TwoColourRowIsOneCodedBlockWithAPlainDictionary) {
  // 20 alternating literals: dictionary A, B (2 words, cannot be coded shorter), codes 00 and
  // 010 alternating: bit 3 of every 5 set.
  const uint32_t A = 0xFF112233, B = 0xFF112244;
  std::vector<uint32_t> row(20);
  for (int i = 0; i < 20; ++i) row[size_t(i)] = i % 2 ? B : A;
  std::vector<uint32_t> stored = store(row, 20, 1);
  // A coded block starts with the mark word 0x0000FFFE and a header. The low 8 header bits hold
  // the number of dictionary entries and the 22 bits above them the number of words covered, so
  // 0x1402 means 2 entries for 0x14 = 20 words. Codes fill each word from its lowest bit: ten
  // pairs of 2 + 3 bits are 50 bits, hence two code words.
  const std::vector<uint32_t> expect = {0x0000FFFE, 0x00001402, A, B, 0x10842108, 0x00010842};
  EXPECT_EQ(values(stored.data(), int64_t(stored.size())), expect);
  std::vector<uint32_t> out(20, 0);
  EXPECT_EQ(picture_decode(be(expect).data(), out.data(), 6, 20, 1, "x"), 1);
  EXPECT_EQ(out, row);
}

TEST_F(PictureData, RunsOfTransparentAndBlackCodeTheirDictionaryWithCountAndRecentCodes) {
  // Runs of four: count 3 (count code), 0xFFFF (recent entry 0), 0xFF000000 (recent entry 1).
  std::vector<uint32_t> raw(24);
  // Six runs of four pixels, transparent and black in turn. Packed, that is six counts of 3 and
  // six pixels, 12 words with three distinct values.
  for (int i = 0; i < 24; ++i) raw[size_t(i)] = (i / 4) % 2 ? 0xFF000000 : T;
  std::vector<uint32_t> p = raw;
  compress_runs(p.data(), 24, 1);
  std::vector<uint32_t> stored = store(p, 24, 1);
  // The bit 0x40000000 in the header marks a dictionary that is itself coded; the rest reads as
  // 0x0C = 12 words and 3 entries. The coded dictionary fits in one word instead of three. The
  // count takes a 2-bit code and the two pixels 3 bits each, so 6 * 2 + 6 * 3 = 30 bits fit in the
  // single last word.
  const std::vector<uint32_t> expect = {0x0000FFFE, 0x40000C03, 0x00014088, 0x288A2288};
  EXPECT_EQ(values(stored.data(), int64_t(stored.size())), expect);
  std::vector<uint32_t> out(24, 0);
  // The fast expanding decode writes plain pixels, so its output compares directly with raw, with
  // no run form to read in between.
  picture_decode_fast_expand(be(expect).data(), out.data(), 4, 24, 1);
  EXPECT_EQ(out, raw);
}

TEST_F(PictureData, ColourDifferingOnlyInAlphaFromTheReferenceCostsTwelveBits) {
  // Dictionary 3 (count code, 7 bits), A (full code, 36 bits; becomes the reference) and B,
  // which differs from A only in alpha (12 bits): 55 bits in two words.
  const uint32_t A = 0xFF123456, B = 0x80123456;
  std::vector<uint32_t> raw(24);
  for (int i = 0; i < 24; ++i) raw[size_t(i)] = (i / 4) % 2 ? B : A;
  std::vector<uint32_t> p = raw;
  compress_runs(p.data(), 24, 1);
  std::vector<uint32_t> stored = store(p, 24, 1);
  // The last word equals the code word of the test before, because the codes name dictionary
  // positions and the pattern of count, first colour, count, second colour is the same. Only the
  // dictionary in front of it differs.
  const std::vector<uint32_t> expect = {0x0000FFFE, 0x40000C03, 0x91A2B788, 0x00401FF8,
                                        0x288A2288};
  EXPECT_EQ(values(stored.data(), int64_t(stored.size())), expect);
  std::vector<uint32_t> out(24, 0);
  EXPECT_EQ(picture_decode_expand(be(expect).data(), out.data(), 5, 24, 1, "a"), STATUS_OK);
  EXPECT_EQ(out, raw);
}

TEST_F(PictureData, BlockOfMoreThan160DistinctWordsStaysPlainBetweenCodedOnes) {
  // Row 0: 900 distinct colours (a plain block); rows 1 ... : two colours (coded blocks).
  const int32_t w = 900, h = 4;
  std::vector<uint32_t> raw(size_t(w) * h);
  // Row 0 holds 900 different literals and so fills exactly one block. The lower rows swap the two
  // colours at each step of x and of y, so neighbouring pixels form no runs and neighbouring rows
  // no repeats: each of these rows also packs to 900 words.
  for (int32_t x = 0; x < w; ++x) {
    raw[size_t(x)] = 0xFF000000u + uint32_t(x);
    for (int32_t y = 1; y < h; ++y) raw[size_t(y * w + x)] = (x + y) % 2 ? 0xFF0000FF : 0x0000FFFF;
  }
  std::vector<uint32_t> runs = raw;
  compress_runs(runs.data(), w, h);
  std::vector<uint32_t> stored = store(runs, w, h);
  std::vector<uint32_t> v = values(stored.data(), int64_t(stored.size()));
  // A plain block has no mark or header, so its words stand in the stored data unchanged and the
  // mark of the next block follows directly at word 900.
  for (int32_t x = 0; x < w; ++x) ASSERT_EQ(v[size_t(x)], raw[size_t(x)]);
  EXPECT_EQ(v[900], 0x0000FFFEu);
  // 900 codes of 2 and 3 bits in turn are 2250 bits, or 71 words. With mark, header and at most 2
  // dictionary words a row takes at most 75 words, and the three rows 225, below the 300 allowed
  // here.
  EXPECT_LT(stored.size(), size_t(w) + 300);  // the two-colour rows shrink to a tenth
  std::vector<uint32_t> out(raw.size(), 0);
  EXPECT_EQ(picture_decode_expand(stored.data(), out.data(), int64_t(stored.size()), w, h, "m"),
            STATUS_OK);
  EXPECT_EQ(out, raw);
}

// A block normally ends after 900 words, but a count must not be parted from its pixel. When the
// 900th word is a count, the block takes one word more.
TEST_F(PictureData, BlockWhoseNinehundredthWordIsACountCovers901Words) {
  // A literal, then 500 runs of two: every odd word is a count, so word 900 is one.
  const int32_t w = 1001;
  std::vector<uint32_t> raw(w);
  raw[0] = 0xFF000001;
  for (int i = 1; i < w; ++i) raw[size_t(i)] = ((i - 1) / 2) % 2 ? 0xFFAA0000 : 0xFF00AA00;
  std::vector<uint32_t> p = raw;
  compress_runs(p.data(), w, 1);
  std::vector<uint32_t> stored = store(p, w, 1);
  ASSERT_GE(stored.size(), 2u);
  std::vector<uint32_t> head = values(stored.data(), 2);
  EXPECT_EQ(head[0], 0x0000FFFEu);
  // Bits 8 to 29 of the header hold the number of words the block covers. The picture packs to 1 +
  // 500 * 2 = 1001 words, so 100 words remain for the block after this one.
  EXPECT_EQ((head[1] >> 8) & 0x3FFFFF, 901u);
  std::vector<uint32_t> out(size_t(w), 0);
  EXPECT_EQ(picture_decode_expand(stored.data(), out.data(), int64_t(stored.size()), w, 1, "r"),
            STATUS_OK);
  EXPECT_EQ(out, raw);
}

// A plain block has no header to tell its length, so the decoder has to find the longer block by
// itself, from a count standing at its 900th word. If it stopped at 900 words, the run's pixel
// would be taken as the start of the next block.
TEST_F(PictureData, PlainBlockOf901WordsTakesItsLastWordAsTheRunsPixel) {
  // 899 distinct literals, then a run item: a 901-word plain block, then one more literal.
  const int32_t w = 899 + 3 + 1;
  // The words are written here already packed, without store(), so that the run lands exactly on
  // the block's end: 899 literals, the count 2 for three pixels, the pixel, and a last literal.
  // That is 902 words for 903 pixels.
  std::vector<uint32_t> packed;
  for (int i = 0; i < 899; ++i) packed.push_back(0xFF000000u + uint32_t(i));
  packed.push_back(2);
  packed.push_back(0xFF123456);
  packed.push_back(0xFF654321);
  std::vector<uint32_t> stored = be(packed);
  std::vector<uint32_t> out(size_t(w), 0);
  EXPECT_EQ(picture_decode(stored.data(), out.data(), int64_t(stored.size()), w, 1, "p"), 1);
  // In the decoded run form an item starts at the place of its first pixel. The run covers pixels
  // 899 to 901 but needs just two words, so word 901 is a gap that is not checked, and the next
  // literal lies at 902.
  EXPECT_EQ(out[899], 2u);
  EXPECT_EQ(out[900], 0xFF123456u);
  EXPECT_EQ(out[902], 0xFF654321u);
  std::vector<uint32_t> again = stored;
  // Encoding leaves these words as they are: the first block has far more than 160 distinct words,
  // and a single word is too short to gain from a dictionary.
  EXPECT_EQ(picture_encode(again.data(), int64_t(again.size())), int64_t(stored.size()));
  EXPECT_EQ(again, stored);
}

// With ten different words a dictionary would need all ten entries, plus a mark, a header and
// codes, so coding would only make the data longer.
TEST_F(PictureData, TenDistinctColoursStayPlain) {
  std::vector<uint32_t> row(10);
  // The bit 0x01000000 keeps the top byte from being zero, so none of the products can be read as
  // a count, a repeat word or the mark, which all lie below 0x10000.
  for (int i = 0; i < 10; ++i) row[size_t(i)] = 0x12345678u * uint32_t(i + 1) | 0x01000000;
  std::vector<uint32_t> stored = store(row, 10, 1);
  EXPECT_EQ(values(stored.data(), 10), row);
}

// One picture of a table: the pattern to generate and its size. The round trip, stepped storing
// and band tests share it.
struct RoundTrip {
  PictureKind kind;
  int32_t width;
  int32_t height;
};

// Takes each picture through run-coding, storing and four decoders: checked and fast, each into
// the run form and into plain pixels. The sizes include one-pixel-wide pictures, rows of 32768
// pixels and a height of 32767.
TEST_F(PictureData, RoundTripsOverATableOfPictures) {
  const RoundTrip cases[] = {
      {PictureKind::Uniform, 1920, 1080},   {PictureKind::Noise, 64, 64},
      {PictureKind::Gradient, 640, 480},    {PictureKind::Transparent, 333, 251},
      {PictureKind::Palette, 300, 200},     {PictureKind::Stripes, 50, 1000},
      {PictureKind::Blocks, 720, 576},      {PictureKind::Noise, 1, 300},
      {PictureKind::Transparent, 1, 50},    {PictureKind::Gradient, 32768, 3},
      {PictureKind::Blocks, 32768, 2},      {PictureKind::Uniform, 2, 32767},
      {PictureKind::Palette, 3, 1},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(std::string(picture_kind_name(c.kind)) + " " + std::to_string(c.width) + "x" +
                 std::to_string(c.height));
    std::vector<uint32_t> raw = picture_make(c.kind, c.width, c.height);
    std::vector<uint32_t> runs = raw;
    int32_t count = compress_runs_counted(runs.data(), c.width, c.height);
    // For a picture one pixel wide the decoders are expected to count each row as stored, so the
    // expected count is set to the height here.
    if (c.width == 1) count = c.height;
    RunForm expect = run_form_read(runs.data(), c.width, c.height);
    std::vector<uint32_t> stored = store(runs, c.width, c.height);
    int64_t n = int64_t(stored.size());
    // Packing and encoding work inside the picture's own buffer, so the stored form must never be
    // longer than one word per pixel.
    EXPECT_LE(size_t(n), raw.size());

    // The filler differs from the zeros used for the fast decode below. Words that a run or a
    // repeat leaves unwritten therefore differ between the two results, and only the meaningful
    // words can be compared.
    std::vector<uint32_t> out(raw.size(), 0xDEADBEEF);
    EXPECT_EQ(picture_decode(stored.data(), out.data(), n, c.width, c.height, "t"), count);
    RunForm got = run_form_read(out.data(), c.width, c.height);
    ASSERT_TRUE(got.valid) << got.problem;
    EXPECT_EQ(got.meaningful, expect.meaningful);
    // The decoded buffer still holds filler in its gaps, so equal bytes also show that packing
    // skips those words instead of storing them.
    EXPECT_EQ(store(out, c.width, c.height), stored);  // re-encoding gives the same bytes

    std::vector<uint32_t> fast(raw.size(), 0);
    EXPECT_EQ(picture_decode_fast(stored.data(), fast.data(), n, c.width, c.height), count);
    EXPECT_EQ(run_form_read(fast.data(), c.width, c.height).meaningful, expect.meaningful);

    std::vector<uint32_t> expanded(raw.size(), 0);
    EXPECT_EQ(picture_decode_expand(stored.data(), expanded.data(), n, c.width, c.height, "t"),
              STATUS_OK);
    EXPECT_EQ(expanded, raw);
    // Cleared so that the pixels of the checked decode cannot stand in for ones the fast decode
    // fails to write.
    std::fill(expanded.begin(), expanded.end(), 0);
    picture_decode_fast_expand(stored.data(), expanded.data(), n, c.width, c.height);
    EXPECT_EQ(expanded, raw);
  }
}

// Stored in steps of any size, from its run-coded or its raw form, a picture is stored as
// run-coding, packing and encoding it at once store it: the steps join the bands of rows they
// run-coded at their seams, resume the rows within and after repeat groups and the blocks with
// the recent words the blocks before them left.
TEST_F(PictureData, StoredInStepsIsStoredAsAtOnce) {
  const RoundTrip cases[] = {
      {PictureKind::Uniform, 1920, 1080}, {PictureKind::Noise, 64, 64},
      {PictureKind::Gradient, 640, 480},  {PictureKind::Transparent, 333, 251},
      {PictureKind::Palette, 300, 200},   {PictureKind::Stripes, 50, 1000},
      {PictureKind::Blocks, 720, 576},    {PictureKind::Noise, 1, 300},
      {PictureKind::Palette, 3, 1},       {PictureKind::Uniform, 4000, 3000},
      {PictureKind::Stripes, 1500, 2000},
  };
  for (const RoundTrip& c : cases) {
    const std::vector<uint32_t> raw = picture_make(c.kind, c.width, c.height);
    std::vector<uint32_t> runs = raw;
    compress_runs(runs.data(), c.width, c.height);
    const std::vector<uint32_t> whole = store(runs, c.width, c.height);
    for (bool from_raw : {false, true}) {
      // A budget of 1 makes the steps as small as they get, 901 is the longest block, and 100000
      // lets a step take in many blocks or a whole small picture.
      for (int64_t budget : {int64_t(1), int64_t(901), int64_t(100000)}) {
        SCOPED_TRACE(std::string(picture_kind_name(c.kind)) + " " + std::to_string(c.width) +
                     "x" + std::to_string(c.height) + (from_raw ? " raw" : " run-coded") +
                     " by " + std::to_string(budget));
        // The steps turn this buffer into the stored words in place, so each combination of source
        // and budget needs a fresh copy.
        std::vector<uint32_t> p = from_raw ? raw : runs;
        PictureStoreSteps steps;
        // Starting from raw pixels can fail and answers a status; starting from run-coded words
        // does not. Both then go through the same step loop.
        if (from_raw) {
          ASSERT_EQ(picture_store_steps_begin_raw(&steps, c.width, c.height), STATUS_OK);
        } else {
          picture_store_steps_begin(&steps, c.width, c.height);
        }
        // Counts the calls that left work to do; the call that finishes is not counted. The bound
        // turns steps that never finish into a failed comparison instead of a test that hangs.
        int calls = 0;
        while (!picture_store_step(&steps, p.data(), budget) && calls < 10000000) ++calls;
        picture_store_steps_end(&steps);
        // steps.out is the number of stored words and is still readable after the steps have been
        // ended. Words behind it are leftovers of the source and are cut off before comparing.
        p.resize(size_t(steps.out));
        EXPECT_EQ(p, whole);
        if (budget == 1 && c.height > 1) EXPECT_GT(calls, 1) << "one step did the whole picture";
      }
    }
  }
}

// No words are the correct data for a picture of no rows and decode to 0 stored rows. For a
// picture with one row the same input is damage, and the target must keep its contents. Packing a
// picture of width 0 gives 0 words.
TEST_F(PictureData, EmptyData) {
  std::vector<uint32_t> out(4, 7);
  EXPECT_EQ(picture_decode(nullptr, out.data(), 0, 4, 0, "e"), 0);
  LogCapture log(2);
  EXPECT_LT(picture_decode(nullptr, out.data(), 0, 4, 1, "e"), 0);
  EXPECT_EQ(picture_decode_expand(nullptr, out.data(), 0, 4, 1, "e"), STATUS_DAMAGED);
  EXPECT_EQ(out, std::vector<uint32_t>(4, 7));
  EXPECT_EQ(picture_pack(out.data(), 0, 3), 0);
}

// One damaged input: a description for failure messages, the words as plain values, and the size
// of the picture they claim to be.
struct Damage {
  const char* what;
  std::vector<uint32_t> words;  // values; stored big-endian
  int32_t width;
  int32_t height;
};

// Each case must give a negative result, exactly one log message that names the picture, and no
// write behind the target. The expanding decode must refuse the same data with STATUS_DAMAGED.
TEST_F(PictureData, DamagedDataAnswersNegativeLogsOnceAndStaysInsideTheTarget) {
  const uint32_t P = 0xFF808080;
  std::vector<uint32_t> many(12, P);  // more than 9 words: taken block by block
  // Appends twelve ordinary pixels to a bad start, so that the input is long enough to be decoded
  // block by block and the fault lies in the block's head rather than in missing words.
  auto with_head = [&](std::vector<uint32_t> head) {
    head.insert(head.end(), many.begin(), many.end());
    return head;
  };
  // Rows and runs: count 3 means four pixels and overruns a row of three, and 0x8002 repeats three
  // rows where one is left. Block heads: 0x1A1 asks for 161 entries, one above the limit of 160,
  // and 0x514 asks for 20 dictionary words where 10 follow. In the code 0x4, entry 0 is followed
  // by a set bit, while the codes of both entries, 00 and 010, start with a clear one. Header
  // 0x6402 asks for 100 codes, at least 200 bits, but six words hold 192.
  const Damage cases[] = {
      {"repeat word in row 0", {0x8000, P, P}, 3, 2},
      {"count of 0", {0, P, P}, 3, 1},
      {"run past the row end", {3, P}, 3, 1},
      {"count without its pixel", {P, P, 1}, 4, 1},
      {"count followed by a count", {1, 1, P}, 3, 1},
      {"the mark word as a pixel", {P, 0xFFFE, P}, 3, 1},
      {"the mark word as a run's pixel", {2, 0xFFFE}, 3, 1},
      {"one more row than the height", {P, P, P, P, P}, 2, 2},
      {"repeat group past the last row", {P, P, 0x8002}, 2, 2},
      {"two repeat words in a row", {P, P, 0x8000, 0x8000}, 2, 4},
      {"repeat word inside a row", {P, 0x8000, P, P}, 2, 2},
      {"words end early", {P, P, P}, 2, 2},
      {"data for a picture of no rows", {P}, 1, 0},
      {"coded block with f 0", with_head({0xFFFE, 0x00000100}), 4, 4},
      {"coded block with f 161", with_head({0xFFFE, 0x000001A1}), 4, 4},
      {"plain dictionary past the end", {0xFFFE, 0x00000514, P, P, P, P, P, P, P, P, P, P}, 5, 1},
      {"code names an entry not filled", with_head({0xFFFE, 0x00000402, P, 0xFF000001, 0x4}), 4, 1},
      {"code stream past the end", {0xFFFE, 0x00006402, P, 0xFF000001, 0x10842108, 0x1, P, P, P, P}, 100, 1},
      {"coded dictionary past the end", {0xFFFE, 0x4000140F, 0x12345678, P, P, P, P, P, P, P}, 20, 1},
      {"header missing", {0xFFFE}, 1, 1},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> stored = be(c.words);
    int64_t size = int64_t(c.width) * c.height;
    // The 64 words behind the picture are a guard: an overrun changes the pattern, which the loop
    // below checks. For the picture of no rows the whole buffer is guard.
    std::vector<uint32_t> out(size_t(size) + 64, 0xA5A5A5A5);
    LogCapture log(2);
    int32_t result = picture_decode(stored.data(), out.data(), int64_t(stored.size()), c.width,
                                    c.height, "Walk 12");
    EXPECT_LT(result, 0);
    for (size_t i = size_t(size); i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5A5A5A5u) << i;
    std::string text = log.text();
    EXPECT_NE(text.find("Damaged picture shape 'Walk 12'"), std::string::npos) << text;
    // Searching again from just behind the first hit finds a second message, should damage be
    // reported twice for one decode.
    EXPECT_EQ(text.find("Damaged", text.find("Damaged") + 1), std::string::npos) << text;
    // Passing no name keeps this second decode from logging; the status alone tells of the damage.
    EXPECT_EQ(picture_decode_expand(stored.data(), out.data(), int64_t(stored.size()), c.width,
                                    c.height, nullptr),
              STATUS_DAMAGED);
  }
}

TEST_F(PictureData, DamageResultCountsTheRowsNotCoveredByRepeatWords) {
  const uint32_t P = 0xFF808080;
  // The repeat word 0x8001 covers rows 1 and 2. Row 3 then starts with a good pixel and breaks at
  // the count of 0, so rows 0 and 3 are the ones reached without a repeat word.
  std::vector<uint32_t> stored = be({P, P, 0x8001, P, 0, P});  // fails at row 3
  std::vector<uint32_t> out(10, 0);
  EXPECT_EQ(picture_decode(stored.data(), out.data(), 6, 2, 5, nullptr), -3);
}

// A null name suppresses the report, an empty one is shown as '?', and a long one is cut to its
// first 49 characters.
TEST_F(PictureData, DamageReportNames) {
  LogCapture log(2);
  picture_damage_report(nullptr);
  EXPECT_EQ(log.text(), "");
  picture_damage_report("");
  EXPECT_NE(log.text().find("Damaged picture shape '?'"), std::string::npos);
  std::string long_name(80, 'x');
  picture_damage_report(long_name.c_str());
  EXPECT_NE(log.text().find("'" + std::string(49, 'x') + "'"), std::string::npos) << log.text();
}

// The first byte gives the kind of scaling: in these cases 0 for a reduction by two or more, 1 for
// a smaller one, 2 for equal or empty sizes, 3 for an enlargement below two and 4 for a larger
// one. Then come the steps, closed by 0.
TEST(ScaleSteps, TablesForReductionsAndEnlargements) {
  struct Case {
    int32_t n, m;
    std::vector<uint8_t> table;
    int32_t result;
  };
  // There are as many steps as the smaller size has pixels, and they add up to the larger: 10 to 3
  // gives 3 + 4 + 3 = 10. A step is one byte, so it stops at 255. Enlarging 2 to 1000 therefore
  // reaches only 255 + 255 = 510, which is the result answered.
  const Case cases[] = {
      {10, 3, {0, 3, 4, 3, 0}, 3},
      {3, 10, {4, 3, 4, 3, 0}, 10},
      {13, 7, {1, 2, 2, 2, 1, 2, 2, 2, 0}, 7},
      {2, 1000, {4, 255, 255, 0}, 510},
      {5, 5, {2}, 5},
      {0, 4, {2, 0}, 4},
      {4, 0, {2, 0}, 0},
      {1000, 2, {0, 255, 255, 0}, 2},
      {7, 10, {3, 1, 2, 1, 2, 1, 2, 1, 0}, 10},
  };
  for (const Case& c : cases) {
    // The table is filled with a pattern and given four spare bytes, so a missing closing 0 shows
    // up as 0xEE in the comparison.
    std::vector<uint8_t> table(c.table.size() + 4, 0xEE);
    EXPECT_EQ(scale_steps_build(table.data(), c.n, c.m), c.result);
    table.resize(c.table.size());
    EXPECT_EQ(table, c.table) << c.n << " -> " << c.m;
  }
}

// Expands a reduced result and compares it with the raw picture sampled at the positions the
// step tables give.
void expect_sampled(const std::vector<uint32_t>& raw, const ScaledDecodeRequest& q,
                    const std::vector<uint32_t>& result) {
  RunForm f = run_form_read(result.data(), q.reduced_width, q.reduced_height);
  ASSERT_TRUE(f.valid) << f.problem;
  // Room for the kind byte, at most one step per full column, and the closing 0.
  std::vector<uint8_t> cols(size_t(q.full_width) + 2);
  scale_steps_build(cols.data(), q.full_width, q.reduced_width);
  int32_t y = q.phase_y;
  // Rows are stepped by an error sum worked out here, so a row step is not bound to the 255 of a
  // table byte. For 10 rows to 3 the quotient is 3, the remainder 1 and the error starts at 1: the
  // steps are 3, then 4 as the error has dropped to 0, then 3.
  int32_t quotient = q.full_height / q.reduced_height, remainder = q.full_height % q.reduced_height;
  int32_t error = q.reduced_height / 2;
  for (int32_t ry = 0; ry < q.reduced_height; ++ry) {
    int32_t x = q.phase_x;
    for (int32_t rx = 0; rx < q.reduced_width; ++rx) {
      ASSERT_EQ(f.raw[size_t(ry * q.reduced_width + rx)], raw[size_t(y * q.full_width + x)])
          << rx << "," << ry;
      // The step after column rx lies at rx + 1, behind the kind byte. At equal widths the table
      // holds no steps at all, so the step of 1 is supplied here.
      x += q.full_width == q.reduced_width ? 1 : cols[size_t(rx) + 1];
    }
    if (error < remainder) {
      y += quotient + 1;
      error += q.reduced_height - remainder;
    } else {
      y += quotient;
      error -= remainder;
    }
  }
}

// The requests cover plain halving, different phases, uneven ratios such as 333 to 100, rows
// reduced with all columns kept, and a reduction to the single pixel at column 7 of row 9. The
// phase is the position of the first sample in the full picture.
TEST_F(PictureData, ScaledDecodeSamplesColumnsAndRows) {
  for (PictureKind kind : {PictureKind::Gradient, PictureKind::Transparent, PictureKind::Stripes,
                           PictureKind::Blocks, PictureKind::Noise}) {
    for (ScaledDecodeRequest q : {ScaledDecodeRequest{40, 30, 20, 15, 0, 0, 40, 30},
                                  ScaledDecodeRequest{40, 30, 20, 15, 1, 0, 40, 30},
                                  ScaledDecodeRequest{40, 30, 20, 15, 1, 1, 40, 30},
                                  ScaledDecodeRequest{720, 576, 180, 144, 2, 3, 720, 576},
                                  ScaledDecodeRequest{333, 251, 100, 77, 0, 0, 333, 251},
                                  ScaledDecodeRequest{64, 64, 64, 20, 0, 2, 64, 64},
                                  ScaledDecodeRequest{300, 20, 1, 1, 7, 9, 300, 20}}) {
      SCOPED_TRACE(std::string(picture_kind_name(kind)) + " to " +
                   std::to_string(q.reduced_width) + "x" + std::to_string(q.reduced_height));
      std::vector<uint32_t> raw = picture_make(kind, q.full_width, q.full_height);
      std::vector<uint32_t> runs = raw;
      compress_runs(runs.data(), q.full_width, q.full_height);
      std::vector<uint32_t> stored = store(runs, q.full_width, q.full_height);
      // The last 16 words are a guard against writes past the reduced picture; they are checked
      // and then cut off so that the buffer is exactly the reduced size.
      std::vector<uint32_t> out(size_t(q.reduced_width) * q.reduced_height + 16, 0x5A5A5A5A);
      int32_t count = picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "s");
      ASSERT_GT(count, 0);
      for (size_t i = out.size() - 16; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A5A5Au);
      out.resize(out.size() - 16);
      // The answered count must agree with the rows that the result itself holds as stored rather
      // than repeated.
      EXPECT_EQ(run_form_read(out.data(), q.reduced_width, q.reduced_height).stored_rows, count);
      expect_sampled(raw, q, out);
      std::vector<uint32_t> fast(out.size(), 0);
      // The fast variant takes no picture name. It must give the same count and the same
      // meaningful words as the checked one on sound data.
      EXPECT_EQ(picture_decode_scaled_fast(&q, stored.data(), fast.data(), int64_t(stored.size())),
                count);
      EXPECT_EQ(run_form_read(fast.data(), q.reduced_width, q.reduced_height).meaningful,
                run_form_read(out.data(), q.reduced_width, q.reduced_height).meaningful);
    }
  }
}

TEST_F(PictureData, ScaledDecodeEvenColumnsOfEvenRows) {
  std::vector<uint32_t> raw(40 * 30);
  // All 1200 pixels differ, so there are no runs or repeated rows. The raw picture is its own run
  // form, it can go to store() directly, and the result can be compared word by word.
  for (int32_t i = 0; i < 40 * 30; ++i) raw[size_t(i)] = 0xFF000000u + uint32_t(i);
  std::vector<uint32_t> stored = store(raw, 40, 30);
  ScaledDecodeRequest q{40, 30, 20, 15, 0, 0, 40, 30};
  std::vector<uint32_t> out(20 * 15);
  EXPECT_EQ(picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "s"), 15);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(out[size_t(y * 20 + x)], raw[size_t(2 * y * 40 + 2 * x)]);
  // With the phase at column 1 the odd columns are sampled. Word 21 is column 1 of reduced row 1,
  // which comes from row 2 and column 1 + 2 = 3 of the full picture.
  q.phase_x = 1;
  EXPECT_EQ(picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "s"), 15);
  EXPECT_EQ(out[0], raw[1]);
  EXPECT_EQ(out[21], raw[2 * 40 + 3]);
}

// A reduced decode made in parts, with other reduced decodes of other sizes between the parts,
// gives word for word what the decode at once gives.
TEST_F(PictureData, SteppedScaledDecodeGivesTheWholeDecode) {
  std::vector<uint32_t> other_raw = picture_make(PictureKind::Noise, 64, 48);
  std::vector<uint32_t> other = store(other_raw, 64, 48);
  // This request has its own size, ratio and phase, so if the stepped decode shared working state
  // with other decodes, the calls between the steps would disturb it.
  ScaledDecodeRequest between{64, 48, 21, 15, 1, 0, 64, 48};
  std::vector<uint32_t> scratch(size_t(21) * 15);
  for (PictureKind kind : {PictureKind::Gradient, PictureKind::Blocks, PictureKind::Noise}) {
    for (ScaledDecodeRequest q : {ScaledDecodeRequest{720, 576, 180, 144, 2, 3, 720, 576},
                                  ScaledDecodeRequest{1500, 900, 128, 96, 0, 0, 1500, 900}}) {
      std::vector<uint32_t> raw = picture_make(kind, q.full_width, q.full_height);
      std::vector<uint32_t> runs = raw;
      compress_runs(runs.data(), q.full_width, q.full_height);
      std::vector<uint32_t> stored = store(runs, q.full_width, q.full_height);
      const size_t words = size_t(q.reduced_width) * q.reduced_height;
      std::vector<uint32_t> whole(words, 0);
      const int32_t count = picture_decode_scaled(&q, stored.data(), whole.data(), int64_t(stored.size()), "s");
      ASSERT_GT(count, 0);
      // A step of 1 forces many pauses, while 1 << 40 is more than the whole data and should
      // finish in a single call. Both have to give the same result.
      for (int64_t step : {int64_t(1), int64_t(1) << 40}) {
        SCOPED_TRACE(std::string(picture_kind_name(kind)) + " " + std::to_string(q.full_width) +
                     " in steps of " + std::to_string(step));
        std::vector<uint32_t> parts(words, 0x5A5A5A5A);
        SteppedScaledDecode* steps =
            picture_decode_scaled_begin(&q, stored.data(), int64_t(stored.size()), parts.data());
        ASSERT_NE(steps, nullptr);
        int32_t rows = -1, calls = 0;
        Status status;
        int64_t walked = 0;
        while ((status = picture_decode_scaled_step(steps, step, &rows)) == STATUS_CONTINUE) {
          // Each unfinished step must move the position forward; a step without progress would
          // otherwise keep this loop running for ever.
          ASSERT_GT(picture_decode_scaled_position(steps), walked);
          walked = picture_decode_scaled_position(steps);
          ++calls;
          picture_decode_scaled(&between, other.data(), scratch.data(), int64_t(other.size()), "o");
        }
        picture_decode_scaled_free(steps);
        ASSERT_EQ(status, STATUS_OK);
        EXPECT_EQ(rows, count);
        // Only meaningful words are compared, because the two targets were filled differently and
        // keep their filler in the gaps of runs and repeats.
        EXPECT_EQ(run_form_read(parts.data(), q.reduced_width, q.reduced_height).meaningful,
                  run_form_read(whole.data(), q.reduced_width, q.reduced_height).meaningful);
        if (step == 1) EXPECT_GT(calls, 2) << "the decode was not made in parts";
      }
    }
  }
}

// The stepped decode finds cut data only when it gets there, so begin succeeds and a later step
// answers STATUS_DAMAGED. Requests it does not take on are refused at once with a null pointer.
TEST_F(PictureData, SteppedScaledDecodeRefusesDamageAndLeavesPlainDecodesToTheCaller) {
  std::vector<uint32_t> raw = picture_make(PictureKind::Noise, 720, 576);
  std::vector<uint32_t> stored = store(raw, 720, 576);
  ScaledDecodeRequest q{720, 576, 180, 144, 0, 0, 720, 576};
  std::vector<uint32_t> out(size_t(180) * 144);
  SteppedScaledDecode* cut = picture_decode_scaled_begin(&q, stored.data(), int64_t(stored.size()) - 5, out.data());
  ASSERT_NE(cut, nullptr);
  int32_t rows = 0;
  Status status;
  while ((status = picture_decode_scaled_step(cut, 4096, &rows)) == STATUS_CONTINUE) {
  }
  picture_decode_scaled_free(cut);
  EXPECT_EQ(status, STATUS_DAMAGED);
  // Nothing is reduced here, so begin answers null and leaves the caller to use the ordinary
  // decode.
  ScaledDecodeRequest same{720, 576, 720, 576, 0, 0, 720, 576};
  EXPECT_EQ(picture_decode_scaled_begin(&same, stored.data(), int64_t(stored.size()), out.data()), nullptr);
  // The column step is 720 / 180 = 4, so from phase 4 the last sample would be column 4 + 179 * 4
  // = 720, one past the last column 719. Phase 3 would be the largest that still fits.
  ScaledDecodeRequest outside{720, 576, 180, 144, 4, 0, 720, 576};
  EXPECT_EQ(picture_decode_scaled_begin(&outside, stored.data(), int64_t(stored.size()), out.data()), nullptr);
}

// A whole decode made in parts, with another decode between the parts, gives word for word what
// the decode at once gives, rows of repeats included; cut or oversized data is refused.
TEST_F(PictureData, SteppedWholeDecodeGivesTheDecodeAtOnce) {
  std::vector<uint32_t> other = store(picture_make(PictureKind::Noise, 64, 48), 64, 48);
  std::vector<uint32_t> scratch(size_t(64) * 48);
  for (PictureKind kind : {PictureKind::Gradient, PictureKind::Blocks, PictureKind::Noise}) {
    const int32_t w = 900, h = 700;
    std::vector<uint32_t> runs = picture_make(kind, w, h);
    compress_runs(runs.data(), w, h);
    std::vector<uint32_t> stored = store(runs, w, h);
    std::vector<uint32_t> whole(size_t(w) * h, 0);
    const int32_t count = picture_decode(stored.data(), whole.data(), int64_t(stored.size()), w, h, "s");
    ASSERT_GT(count, 0);
    // The middle step of 5000 makes pauses at other places than single-unit steps do, while 1 <<
    // 40 takes in everything at once.
    for (int64_t step : {int64_t(1), int64_t(5000), int64_t(1) << 40}) {
      SCOPED_TRACE(std::string(picture_kind_name(kind)) + " in steps of " + std::to_string(step));
      std::vector<uint32_t> parts(size_t(w) * h, 0x5A5A5A5A);
      SteppedDecode* steps = picture_decode_begin(stored.data(), int64_t(stored.size()), w, h, parts.data());
      ASSERT_NE(steps, nullptr);
      int32_t rows = -1, calls = 0;
      int64_t walked = 0;
      Status status;
      while ((status = picture_decode_step(steps, step, &rows)) == STATUS_CONTINUE) {
        ASSERT_GT(picture_decode_position(steps), walked);
        walked = picture_decode_position(steps);
        ++calls;
        // Runs a complete decode of another picture while the stepped one is paused, which shows
        // that the paused state lies in its own object.
        picture_decode(other.data(), scratch.data(), int64_t(other.size()), 64, 48, "o");
      }
      picture_decode_free(steps);
      ASSERT_EQ(status, STATUS_OK);
      EXPECT_EQ(rows, count);
      EXPECT_EQ(run_form_read(parts.data(), w, h).meaningful, run_form_read(whole.data(), w, h).meaningful);
      if (step == 1) EXPECT_GT(calls, 2) << "the decode was not made in parts";
    }
    std::vector<uint32_t> out(size_t(w) * h);
    // The last five words are missing. The start of the data is still good, so begin must succeed
    // and the damage has to come out of the step loop.
    SteppedDecode* cut = picture_decode_begin(stored.data(), int64_t(stored.size()) - 5, w, h, out.data());
    ASSERT_NE(cut, nullptr);
    int32_t rows = 0;
    Status status;
    while ((status = picture_decode_step(cut, 4096, &rows)) == STATUS_CONTINUE) {
    }
    picture_decode_free(cut);
    EXPECT_EQ(status, STATUS_DAMAGED) << "data cut short";
  }
  std::vector<uint32_t> out(16);
  // A width of 0 and a width above the largest run-coded one are refused before any step is made.
  EXPECT_EQ(picture_decode_begin(other.data(), int64_t(other.size()), 0, 48, out.data()), nullptr);
  EXPECT_EQ(picture_decode_begin(other.data(), int64_t(other.size()), kRunCodedMaxWidth + 1, 1, out.data()), nullptr);
}

TEST_F(PictureData, ScaledRowsCopiedThroughOneRepeatWordBecomeARepeatWord) {
  // Rows 0-5 equal (one stored row and one repeat word), rows 6-7 differ; halved in height.
  std::vector<uint32_t> raw(8 * 8, 0xFF0000AA);
  for (int32_t x = 0; x < 8; ++x) {
    raw[size_t(6 * 8 + x)] = 0xFF000000u + uint32_t(x);
    raw[size_t(7 * 8 + x)] = 0xFF100000u + uint32_t(x);
  }
  std::vector<uint32_t> runs = raw;
  // Rows 0, 6 and 7 are stored, which makes three; rows 1 to 5 hang on one repeat word.
  EXPECT_EQ(compress_runs_counted(runs.data(), 8, 8), 3);
  std::vector<uint32_t> stored = store(runs, 8, 8);
  ScaledDecodeRequest q{8, 8, 8, 4, 0, 0, 8, 8};
  std::vector<uint32_t> out(8 * 4, 0);
  // Halving takes rows 0, 2, 4 and 6. Rows 2 and 4 both come through the same repeat word and so
  // become one repeat of two rows, 0x8001, at the start of reduced row 1. That leaves two stored
  // rows: the run of eight at word 0 and the row at word 24.
  EXPECT_EQ(picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "s"), 2);
  EXPECT_EQ(out[0], 7u);
  EXPECT_EQ(out[8], 0x8001u);
  EXPECT_EQ(out[24], 0xFF000000u);
}

TEST_F(PictureData, ScaledRowsFromDifferentStoredRowsStayStoredEvenWhenEqual) {
  // Rows alternate A, B, A, B: sampling every second row gives equal rows from different stored
  // rows.
  std::vector<uint32_t> raw(4 * 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) raw[size_t(y * 4 + x)] = y % 2 ? 0xFF00FF00 : 0xFFFF0000;
  std::vector<uint32_t> runs = raw;
  compress_runs(runs.data(), 4, 4);
  std::vector<uint32_t> stored = store(runs, 4, 4);
  ScaledDecodeRequest q{4, 4, 4, 2, 0, 0, 4, 4};
  std::vector<uint32_t> out(8, 0);
  // Rows 0 and 2 are sampled and look the same, but the decoder goes by where a row was stored and
  // does not compare pixels. The second row is therefore a full row again: word 4 is the count 3
  // of a run of four pixels, not the repeat word 0x8000.
  EXPECT_EQ(picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "s"), 2);
  EXPECT_EQ(out[4], 3u);
}

// Unlike the stepped begin, the one-call decode accepts a request without any reduction and gives
// the ordinary decode with its count. A reduced width of 0 gives 0 rows and is not treated as
// damage.
TEST_F(PictureData, ScaledAtTheUnscaledSizeDecodesNormally) {
  std::vector<uint32_t> raw = picture_make(PictureKind::Blocks, 50, 40);
  std::vector<uint32_t> runs = raw;
  int32_t count = compress_runs_counted(runs.data(), 50, 40);
  std::vector<uint32_t> stored = store(runs, 50, 40);
  ScaledDecodeRequest q{50, 40, 50, 40, 0, 0, 50, 40};
  std::vector<uint32_t> out(50 * 40, 0);
  EXPECT_EQ(picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "s"), count);
  EXPECT_EQ(run_form_read(out.data(), 50, 40).raw, raw);
  ScaledDecodeRequest none{50, 40, 0, 10, 0, 0, 50, 40};
  EXPECT_EQ(picture_decode_scaled(&none, stored.data(), out.data(), int64_t(stored.size()), "s"), 0);
}

TEST_F(PictureData, ScaledDecodeRefusesSamplesOutsideThePictureAndDamagedData) {
  std::vector<uint32_t> raw = picture_make(PictureKind::Gradient, 40, 30);
  std::vector<uint32_t> stored = store(raw, 40, 30);
  std::vector<uint32_t> out(20 * 15 + 16, 0x5A5A5A5A);
  LogCapture log(2);
  // With a column step of 2, phase 2 puts the last sample at 2 + 19 * 2 = 40, one past the last
  // column 39.
  ScaledDecodeRequest phase{40, 30, 20, 15, 2, 0, 40, 30};
  EXPECT_LT(picture_decode_scaled(&phase, stored.data(), out.data(), int64_t(stored.size()), "s"), 0);
  // Fifty columns from forty would be an enlargement, which this decode refuses.
  ScaledDecodeRequest larger{40, 30, 50, 15, 0, 0, 40, 30};
  EXPECT_LT(picture_decode_scaled(&larger, stored.data(), out.data(), int64_t(stored.size()), "s"), 0);
  ScaledDecodeRequest ok{40, 30, 20, 15, 0, 0, 40, 30};
  // A valid request on data that lacks its last five words. The guard check after it covers all
  // three refused decodes at once, as they share one target.
  EXPECT_LT(picture_decode_scaled(&ok, stored.data(), out.data(), int64_t(stored.size()) - 5, "s"), 0);
  for (size_t i = 20 * 15; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A5A5A5Au);
}

TEST_F(PictureData, ScaledDecodeOfAWidePictureUsesItsOwnStepTable) {
  std::vector<uint32_t> raw = picture_make(PictureKind::Transparent, 9000, 4);
  std::vector<uint32_t> runs = raw;
  compress_runs(runs.data(), 9000, 4);
  std::vector<uint32_t> stored = store(runs, 9000, 4);
  // 9000 columns go to 1000 in equal steps of 9, the last sample being column 8991, and every
  // second row is taken. The helper builds its step table anew for this width, so the result is
  // checked against the raw picture alone.
  ScaledDecodeRequest q{9000, 4, 1000, 2, 0, 0, 9000, 4};
  std::vector<uint32_t> out(1000 * 2, 0);
  EXPECT_GT(picture_decode_scaled(&q, stored.data(), out.data(), int64_t(stored.size()), "w"), 0);
  expect_sampled(raw, q, out);
}

}  // namespace

// Points recorded by a whole decode (or by the walk that writes no picture) lie at row starts
// and tell the repeated rows. Decoding a band of rows from the last stored point at or above
// its first row gives those rows as a picture of their own, whatever rows the band cuts
// through: the first row stored even inside a repeat of the rows above, no repeat reaching past
// the band, the pixels and every other row's repeats those of the whole decode, and not a word
// outside the band written.
TEST_F(PictureData, BandsDecodedFromRecordedPointsAreTheWholeDecodesRowsAsPicturesOfTheirOwn) {
  const RoundTrip cases[] = {
      {PictureKind::Blocks, 720, 576},   {PictureKind::Noise, 64, 64},     {PictureKind::Stripes, 50, 1000},
      {PictureKind::Gradient, 640, 480}, {PictureKind::Uniform, 300, 200}, {PictureKind::Transparent, 1, 50},
      {PictureKind::Palette, 300, 200},
  };
  for (const RoundTrip& c : cases) {
    for (int32_t step : {1, 3, 8}) {
      SCOPED_TRACE(std::string(picture_kind_name(c.kind)) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + " step " + std::to_string(step));
      std::vector<uint32_t> runs = picture_make(c.kind, c.width, c.height);
      compress_runs(runs.data(), c.width, c.height);
      std::vector<uint32_t> stored = store(runs, c.width, c.height);
      const int64_t n = int64_t(stored.size());
      // Both targets get the same filler, so the later comparison of marked with whole covers the
      // untouched words too: recording points must not change what the decode writes.
      std::vector<uint32_t> whole(runs.size(), 0xDEADBEEF), marked(runs.size(), 0xDEADBEEF);
      const int32_t rows = picture_decode_fast(stored.data(), whole.data(), n, c.width, c.height);
      const RunForm form = run_form_read(whole.data(), c.width, c.height);
      const std::vector<bool> repeated = run_rows_repeated(whole.data(), c.width, c.height);
      // With points at least step rows apart, height / step + 2 entries leave room for all of
      // them, the one at row 0 included.
      std::vector<DecodePoint> points(size_t(c.height / step + 2)), walked(points.size());
      int32_t count = 0, walked_count = 0;
      EXPECT_EQ(picture_decode_fast_points(stored.data(), marked.data(), n, c.width, c.height, step,
                                           points.data(), int32_t(points.size()), &count),
                rows);
      EXPECT_EQ(marked, whole);
      std::vector<uint32_t> side(size_t(c.width));
      // Walks the same data without a target picture, using just one row of side memory, and must
      // record the same points field by field as the decode did.
      picture_points_record(stored.data(), n, c.width, c.height, step, walked.data(), int32_t(walked.size()),
                            &walked_count, side.data());
      ASSERT_EQ(walked_count, count);
      ASSERT_GT(count, 0);
      EXPECT_EQ(points[0].row, 0);
      for (int32_t i = 0; i < count; ++i) {
        const DecodePoint& p = points[size_t(i)];
        const int32_t row = p.row;
        if (i > 0) EXPECT_GE(row, points[size_t(i - 1)].row + 1);
        // A point at a repeated row is marked as not stored. Row 0 can never be a repeat, so the
        // first point can always serve as a start.
        EXPECT_EQ(p.stored, repeated[size_t(row)] ? 0 : 1) << "row " << row;
        const DecodePoint& q = walked[size_t(i)];
        EXPECT_TRUE(q.row == row && q.block == p.block && q.taken == p.taken && q.placed == p.placed &&
                    q.stored == p.stored && q.after_stored == p.after_stored)
            << "point " << i;
      }
      // The first rows of the bands: around the top, in the middle, the last row, and at and just
      // behind recorded points, where an error of one row would show.
      std::vector<int32_t> firsts = {0, 1, 7, 8, 9, c.height / 3, c.height / 2, c.height - 1};
      for (int32_t i = 1; i < std::min(count, 12); ++i) {
        firsts.push_back(points[size_t(i)].row);
        firsts.push_back(points[size_t(i)].row + 1);
      }
      for (int32_t first : firsts) {
        // A row just behind a point may already lie past the last row, so rows outside the picture
        // are skipped.
        if (first < 0 || first >= c.height) continue;
        const DecodePoint* from = &points[0];
        // Takes the last point at or above the band that starts a stored row. Points on repeated
        // rows are passed over, since their pixels come from a row further up.
        for (int32_t i = 0; i < count && points[size_t(i)].row <= first; ++i)
          if (points[size_t(i)].stored) from = &points[size_t(i)];
        for (int32_t end : {std::min(c.height, first + 13), c.height}) {
          SCOPED_TRACE("rows " + std::to_string(first) + " to " + std::to_string(end));
          // The band is decoded into a target of full picture size, at its own place, so that
          // writes above or below it can be found in the filler.
          std::vector<uint32_t> band(runs.size(), 0xDEADBEEF);
          std::fill(side.begin(), side.end(), 0u);
          picture_decode_fast_band(stored.data(), band.data() + int64_t(first) * c.width, n, c.width,
                                   c.height, from, first, end, side.data());
          const uint32_t* top = band.data() + int64_t(first) * c.width;
          const RunForm own = run_form_read(top, c.width, end - first);
          ASSERT_TRUE(own.valid) << own.problem;
          EXPECT_TRUE(std::equal(own.raw.begin(), own.raw.end(), form.raw.begin() + int64_t(first) * c.width));
          const std::vector<bool> own_repeated = run_rows_repeated(top, c.width, end - first);
          // The check starts one row into the band, because the band's first row must be stored
          // even where the whole decode has a repeat.
          for (int32_t y = first + 1; y < end; ++y)
            ASSERT_EQ(own_repeated[size_t(y - first)], repeated[size_t(y)]) << "row " << y;
          EXPECT_TRUE(std::all_of(band.begin(), band.begin() + int64_t(first) * c.width,
                                  [](uint32_t w) { return w == 0xDEADBEEF; }));
          EXPECT_TRUE(std::all_of(band.begin() + int64_t(end) * c.width, band.end(),
                                  [](uint32_t w) { return w == 0xDEADBEEF; }));
        }
      }
    }
  }
}
