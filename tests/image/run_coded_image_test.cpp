// Run-coded pictures: the compressor's exact output, expansion, reading, copying and the
// whole-picture tests and reductions.
#include "image/run_coded_image.h"
#include "image/index_map_positions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/image/run_form.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

// In the coded form a word of 0xFFFF or more is a pixel. A count n from 1 to 0x7FFF stands for n +
// 1 equal pixels, whose colour is the next word; the other places of the run are fillers. A row
// that starts with 0x8000 to 0xFFFD repeats the stored row above it for that value less 0x7FFF
// rows. Each row keeps its place at y * width, so coding works in place.
constexpr uint32_t A = 0xFF102030;
constexpr uint32_t B = 0xFF405060;
constexpr uint32_t C = 0x80405060;  // B with another alpha

TEST(CompressRuns, UniformPictureIsOneRunAndOneRepeatWordLikePutUniform) {
  for (auto [w, h] : {std::pair{2, 1}, {5, 3}, {300, 200}, {1000, 32767}}) {
    std::vector<uint32_t> raw(size_t(w) * h, A);
    std::vector<uint32_t> put(raw.size(), 0);
    EXPECT_EQ(compress_runs_counted(raw.data(), w, h), 1);
    runs_put_uniform(put.data(), A, w, h);
    EXPECT_EQ(raw[0], uint32_t(w - 1));
    EXPECT_EQ(raw[1], A);
    if (h > 1) {
      // One word covers the h - 1 rows below the first. For h = 3 it is 0x8001, two rows; for h =
      // 32767 it is 0xFFFD, the largest repeat word.
      EXPECT_EQ(raw[size_t(w)], 0x7FFEu + uint32_t(h));
    }
    // Only the meaningful words are compared, because the fillers differ: raw keeps old pixels
    // there and put keeps zeros.
    EXPECT_EQ(run_form_read(raw.data(), w, h).meaningful,
              run_form_read(put.data(), w, h).meaningful);
  }
}

TEST(CompressRuns, EqualRowsBecomeOneRepeatWordAndTwoPixelRunsHaveNoFiller) {
  // Rows 1 and 2 equal row 0, and row 3 is all B, so rows 0 and 3 are stored and the count is 2.
  std::vector<uint32_t> p = {A, B, B, A, A, B, B, A, A, B, B, A, B, B, B, B};
  EXPECT_EQ(compress_runs_counted(p.data(), 4, 4), 2);
  EXPECT_EQ(p[0], A);
  // The pair B, B becomes a count of 1 and its pixel, which fill the pair's two places exactly.
  EXPECT_EQ(p[1], 1u);
  EXPECT_EQ(p[2], B);
  EXPECT_EQ(p[3], A);
  EXPECT_EQ(p[4], 0x8001u);
  // 0x8001 covers rows 1 and 2, so the next stored row begins at word 3 * 4 = 12.
  EXPECT_EQ(p[12], 3u);
  EXPECT_EQ(p[13], B);
}

TEST(CompressRuns, SerialFormAnswersTheLastStoredRow) {
  std::vector<uint32_t> p = {A, B, A, B, B, A, B, B, A};
  int32_t count = 0;
  // Row 2 equals row 1, so the answer points at row 1, the last row with its own pixels, and not
  // at the repeat word below it.
  EXPECT_EQ(compress_runs_counted_serial(p.data(), 3, 3, &count), p.data() + 3);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(p[6], 0x8000u);
}

TEST(CompressRuns, WidthOneAndEmptyPicturesStayRaw) {
  std::vector<uint32_t> p = {A, A, A, B};
  compress_runs(p.data(), 1, 4);
  EXPECT_EQ(p, (std::vector<uint32_t>{A, A, A, B}));
  // A row of one word has no room for a count and its pixel. The answer is 0 although the picture
  // has four rows.
  EXPECT_EQ(compress_runs_counted(p.data(), 1, 4), 0);
  EXPECT_EQ(compress_runs_counted(p.data(), 4, 0), 0);
  // A null picture with a size that is not zero must be accepted; returning at all is the check.
  compress_runs(nullptr, 4, 4);
}

TEST(CompressRuns, PicturesBeyondTheFormsLimitsStayRaw) {
  // A run of 32,769 pixels would need the count 0x8000, which reads as a repeat word. The answer 2
  // counts both raw rows.
  std::vector<uint32_t> wide(32769 * 2, A);
  EXPECT_EQ(compress_runs_counted(wide.data(), 32769, 2), 2);
  EXPECT_EQ(wide[0], A);
  EXPECT_EQ(wide[32769], A);
  // One stored row and the largest repeat word, 32,766 rows, make 32,767 rows. One more row would
  // need 0xFFFE, which is no repeat word.
  std::vector<uint32_t> tall(2 * 32768, A);
  compress_runs(tall.data(), 2, 32768);
  EXPECT_EQ(tall[0], A);
  EXPECT_EQ(tall[2], A);
  std::vector<uint32_t> put(2 * 32768, 0);
  runs_put_uniform(put.data(), B, 2, 32768);
  EXPECT_EQ(put, std::vector<uint32_t>(2 * 32768, B));
}

TEST(CompressRuns, RoundTripsThroughExpandForEveryKindOfPicture) {
  const PictureKind kinds[] = {PictureKind::Uniform,     PictureKind::Noise,
                               PictureKind::Gradient,    PictureKind::Transparent,
                               PictureKind::Palette,     PictureKind::Stripes,
                               PictureKind::Blocks};
  for (PictureKind kind : kinds) {
    for (auto [w, h] : {std::pair{2, 2}, {17, 9}, {64, 300}, {333, 129}}) {
      SCOPED_TRACE(std::string(picture_kind_name(kind)) + " " + std::to_string(w) + "x" +
                   std::to_string(h));
      std::vector<uint32_t> raw = picture_make(kind, w, h);
      std::vector<uint32_t> p = raw;
      int32_t count = compress_runs_counted(p.data(), w, h);
      // The independent reader checks the coded words before expand_runs touches them, so a
      // mistake shared by the compressor and the expander cannot cancel out.
      RunForm form = run_form_read(p.data(), w, h);
      ASSERT_TRUE(form.valid) << form.problem;
      EXPECT_EQ(form.raw, raw);
      EXPECT_EQ(form.stored_rows, count);
      expand_runs(p.data(), w, h);
      EXPECT_EQ(p, raw);
    }
  }
}

TEST(ExpandRuns, RepeatGroupAtTheEndAndRepeatWordLongerThanTheRowsLeft) {
  // 0x8002 stands for three rows where two are left, and 0x8005 below for six where two are left.
  // Expansion has to stop at the last row or it would write past the buffer.
  std::vector<uint32_t> p = {1, A, B, 0x8002, 0, 0, 0, 0, 0};
  expand_runs(p.data(), 3, 3);
  EXPECT_EQ(p, (std::vector<uint32_t>{A, A, B, A, A, B, A, A, B}));
  std::vector<uint32_t> q = {A, B, 0x8005, 7, 9, 9};
  expand_runs(q.data(), 2, 3);
  EXPECT_EQ(q, (std::vector<uint32_t>{A, B, A, B, A, B}));
  std::vector<uint32_t> r = {A};
  expand_runs(r.data(), 0, 1);
  expand_runs(r.data(), 1, 0);
  EXPECT_EQ(r[0], A);
}

// Rows in groups of equal rows of many lengths, so that groups begin, end and run through the
// band seams of every thread count.
std::vector<uint32_t> grouped_rows(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint32_t> raw = picture_make(PictureKind::Noise, w, h, seed);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h;) {
    // A group is 1 to 97 rows long and is cut at the bottom, so the last one ends exactly at h.
    const int32_t n = std::min<int32_t>(int32_t(rng() % 97) + 1, h - y);
    // The group's first row is copied over the n - 1 rows below it. Noise makes it very unlikely
    // that neighbouring groups are equal and merge.
    for (int32_t k = 1; k < n; ++k)
      std::copy_n(raw.begin() + int64_t(y) * w, w, raw.begin() + int64_t(y + k) * w);
    y += n;
  }
  return raw;
}

TEST(ExpandRuns, GivesTheSerialResultOnEveryThreadCount) {
  struct Case {
    const char* name;
    int32_t w, h;
    std::vector<uint32_t> raw;
  };
  const Case cases[] = {
      {"groups of many lengths", 200, 3000, grouped_rows(200, 3000, 5)},
      {"one group under the first row", 64, 2000, picture_make(PictureKind::Uniform, 64, 2000)},
      {"a full group and a row after it", 64, 32767, picture_make(PictureKind::Uniform, 64, 32767)},
      {"no equal rows", 300, 1024, picture_make(PictureKind::Noise, 300, 1024)},
      {"stripes", 129, 777, picture_make(PictureKind::Stripes, 129, 777)},
  };
  for (const Case& c : cases)
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      Threads scope(threads);
      // Both calls work in place, so each thread count starts from a fresh copy. The result is
      // compared with the raw picture and not with another thread count's result, which could
      // share a mistake.
      std::vector<uint32_t> p = c.raw;
      compress_runs(p.data(), c.w, c.h);
      expand_runs(p.data(), c.w, c.h);
      ASSERT_EQ(p, c.raw);
    }
}

TEST(RunsPixelAt, ReadsRunsLiteralsAndRowsInsideRepeatGroups) {
  std::vector<uint32_t> raw = picture_make(PictureKind::Transparent, 40, 30);
  std::vector<uint32_t> p = raw;
  compress_runs(p.data(), 40, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(runs_pixel_at(p.data(), x, y, 40), raw[y * 40 + x]);
  // 0x8002 covers rows 1 to 3, so row 4 begins at word 4 * 3 = 12. Rows 2 and 3 hold only zero
  // fillers, and their pixels have to come from row 0.
  std::vector<uint32_t> q = {2, A, 0, 0x8002, 0, 0, 0, 0, 0, 0, 0, 0, A, 1, B};
  EXPECT_EQ(runs_pixel_at(q.data(), 2, 2, 3), A);
  EXPECT_EQ(runs_pixel_at(q.data(), 1, 3, 3), A);
  EXPECT_EQ(runs_pixel_at(q.data(), 0, 4, 3), A);
  EXPECT_EQ(runs_pixel_at(q.data(), 1, 4, 3), B);
  EXPECT_EQ(runs_pixel_at(q.data(), 2, 4, 3), B);
}

TEST(RunsCopy, CopiesMeaningfulWordsAndKeepsTheDestinationsFillers) {
  // 0x8001 covers rows 1 and 2. The source's fillers are 9 and the destination's 0x55, so any
  // filler that gets copied shows up.
  std::vector<uint32_t> p = {3, A, 9, 9, 0x8001, 9, 9, 9, 9, 9, 9, 9, B, A, 1, B};
  std::vector<uint32_t> d(16, 0x55);
  runs_copy(p.data(), d.data(), 4, 4);
  EXPECT_EQ(d, (std::vector<uint32_t>{3, A, 0x55, 0x55, 0x8001, 0x55, 0x55, 0x55, 0x55, 0x55,
                                      0x55, 0x55, B, A, 1, B}));
  // The 5 after the last repeat word is a filler too, so e keeps its 0 there.
  std::vector<uint32_t> tail = {A, B, 0x8001, 5};
  std::vector<uint32_t> e(4, 0);
  runs_copy(tail.data(), e.data(), 2, 2);
  EXPECT_EQ(e, (std::vector<uint32_t>{A, B, 0x8001, 0}));
}

TEST(RunsPutUniform, WidthOneIsALiteralAndZeroSizesWriteNothing) {
  std::vector<uint32_t> p(4, 0);
  // compress_runs leaves a width of one raw, but this function still writes a repeat word: 0x8002
  // covers the three rows below the literal.
  runs_put_uniform(p.data(), A, 1, 4);
  EXPECT_EQ(p, (std::vector<uint32_t>{A, 0x8002, 0, 0}));
  std::vector<uint32_t> q(4, 7);
  runs_put_uniform(q.data(), A, 0, 4);
  runs_put_uniform(q.data(), A, 4, 0);
  EXPECT_EQ(q, std::vector<uint32_t>(4, 7));
}

TEST(FillWords, FillsRowsAStrideApart) {
  std::vector<uint32_t> p(12, 0);
  // From word 1, two words in each of three rows four apart: 1 and 2, 5 and 6, 9 and 10.
  fill_rect_words(p.data() + 1, 2, 3, 4, A);
  EXPECT_EQ(p, (std::vector<uint32_t>{0, A, A, 0, 0, A, A, 0, 0, A, A, 0}));
  // A width of 0 writes nothing, so the B words checked below come from fill_words alone.
  fill_rect_words(p.data(), 0, 3, 4, B);
  fill_words(p.data(), B, 2);
  EXPECT_EQ(p[0], B);
  EXPECT_EQ(p[1], B);
  EXPECT_EQ(p[2], A);
}

TEST(UniformColour, CountsOnlyVisiblePixelsAndIgnoresAlpha) {
  struct Case {
    std::vector<uint32_t> raw;
    uint32_t answer;
  };
  // The answer is 1 when no pixel is visible, 2 when visible colours differ, and otherwise the
  // shared colour with full alpha. B and C differ only in alpha, so they count as one colour.
  const Case cases[] = {
      {{T, T, T, T, T, T}, 1},
      {{0x00FF0102, T, 0x00010203, T, T, T}, 1},
      {{T, B, C, C, T, B}, 0xFF405060},
      {{T, C, T, T, T, T}, 0xFF405060},
      {{A, A, A, A, A, B}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raw_uniform_colour(c.raw.data(), 6), c.answer);
    // The same six pixels are read raw and then coded as 3 x 2, so both readers must give the same
    // answer.
    std::vector<uint32_t> p = c.raw;
    compress_runs(p.data(), 3, 2);
    EXPECT_EQ(runs_uniform_colour(p.data(), 3, 2), c.answer);
  }
  EXPECT_EQ(runs_uniform_colour_guarded(nullptr, 0, 5), 1u);
  EXPECT_EQ(raw_uniform_colour(nullptr, 0), 1u);
}

TEST(UniformColour, RowsUnderRepeatWordsAreNotLookedAt) {
  std::vector<uint32_t> p = {1, A, 0x8000, B};  // the filler B is never read
  EXPECT_EQ(runs_uniform_colour(p.data(), 2, 2), A | 0xFF000000);
}

TEST(ReducePrecision, MasksColoursAndJoinsEqualNeighbours) {
  // 0xFF102030 and 0xFF112131 become equal at 1 bit; the run after them joins.
  std::vector<uint32_t> p = {0xFF102030, 0xFF112131, 2, 0xFF112131, 0, T, 0x00801234, B};
  runs_reduce_precision(p.data(), 8, 1, 1);
  RunForm f = run_form_read(p.data(), 8, 1);
  ASSERT_TRUE(f.valid) << f.problem;
  // One, one and three pixels become equal and join into a run of five, stored as the count 4.
  EXPECT_EQ(f.meaningful, (std::vector<uint32_t>{4, 0xFF112131, T, 0x00811234, 0xFF415161}));
}

TEST(ReducePrecision, BitsZeroJoinsWithoutChangingColoursAndBitsAboveFourActAsFour) {
  // Two literals and a run of two make four pixels of A, so the joined count is 3.
  std::vector<uint32_t> p = {A, A, 1, A, B};
  runs_reduce_precision(p.data(), 5, 1, 0);
  EXPECT_EQ(run_form_read(p.data(), 5, 1).meaningful, (std::vector<uint32_t>{3, A, B}));
  std::vector<uint32_t> q = {0xFF000000, B};
  std::vector<uint32_t> r = q;
  runs_reduce_precision(q.data(), 2, 1, 9);
  runs_reduce_precision(r.data(), 2, 1, 4);
  EXPECT_EQ(q, r);
  // Four bits set the low half of each colour byte and leave alpha as it is.
  EXPECT_EQ(q[0], 0xFF0F0F0Fu);
}

TEST(ReducePrecision, TransparentPixelsNeverJoinAndRepeatedRowsAreSkipped) {
  // Row 0 is two literals and a run of two, all T, and stays as it is. The 77s lie behind a repeat
  // word and would change or be misread if row 1 were visited.
  std::vector<uint32_t> p = {T, T, 1, T, 0x8000, 77, 77, 77};
  runs_reduce_precision(p.data(), 4, 2, 2);
  EXPECT_EQ(p, (std::vector<uint32_t>{T, T, 1, T, 0x8000, 77, 77, 77}));
  runs_reduce_precision_guarded(p.data(), 0, 2, 2);
}

TEST(IndexmapReduceRows, PositionsBecomeReducedGridDifferencesAlongTheChain) {
  // Full 4 x 4 halved both ways: a 2 x 2 picture of full-size positions.
  std::vector<uint32_t> p = {0xFF000005, 0x00000007, 0x1200000E, 0xAB00000F};
  // Position 5 is (1, 1), which halves to (0, 0), cell 0. 14 is (2, 3) and 15 is (3, 3), both cell
  // 3. Each word keeps its top byte and stores the difference from the previous cell: 0, 3, 0. The
  // word with a zero top byte stays unchanged and is skipped in the chain.
  indexmap_reduce_rows(p.data(), 4, 4, 1, 1);
  EXPECT_EQ(p, (std::vector<uint32_t>{0xFF000000, 0x00000007, 0x12000003, 0xAB000000}));
  // A width that is no power of two; differences wrap at 24 bits.
  std::vector<uint32_t> q = {0x00001234, 0x01000007, 0x02000000, 0x03000004, 0, 0, 0, 0, 0};
  // Without reduction the chain is 7, 0, 4, starting from 0. The step from 7 to 0 is -7, which is
  // 0xFFFFF9 in 24 bits, and the step to 4 is 4.
  indexmap_reduce_rows(q.data(), 3, 3, 0, 0);
  EXPECT_EQ(q[1], 0x01000007u);
  EXPECT_EQ(q[2], 0x02FFFFF9u);
  EXPECT_EQ(q[3], 0x03000004u);
}

}  // namespace
