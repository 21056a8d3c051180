// Packed run form: the worked packings, difference marks against a key frame, round trips
// through packing and unpacking (with and without a reference, into one or two targets), the
// exchange of run-coded pictures item for item, and the raw exchange on any thread count.
#include <gtest/gtest.h>

#include <utility>

#include "raster/packed_runs.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

// The item words of a run-coded picture with their positions: what "item for item" compares.
std::vector<std::pair<int64_t, uint32_t>> items(const Words& p, int w, int h) {
  std::vector<std::pair<int64_t, uint32_t>> out;
  // A repeat word is looked for only right after a stored row. At the start of row 0, or of the
  // row that follows a repeat, a word in that range is recorded as an ordinary item.
  bool after_stored = false;
  for (int y = 0; y < h;) {
    const int64_t row = int64_t(y) * w;
    if (after_stored && p[row] >= 0x8000u && p[row] <= 0xFFFDu) {
      out.push_back({row, p[row]});
      // A repeat word is 0x7FFF plus the number of rows it covers: 0x8000 skips one row, 0x7FFF +
      // 8 skips eight. The other words of those rows carry nothing and are left out.
      y += int(p[row] - 0x7FFF);
      after_stored = false;
      continue;
    }
    for (int x = 0; x < w;) {
      out.push_back({row + x, p[row + x]});
      if (p[row + x] <= 0x7FFF) {
        // A count word c stands for c + 1 pixels and is followed by their shared pixel word. Only
        // these two are recorded: the words behind them are unread and may differ between equal
        // pictures.
        out.push_back({row + x + 1, p[row + x + 1]});
        x += int(p[row + x]) + 1;
      } else {
        ++x;
      }
    }
    after_stored = true;
    ++y;
  }
  return out;
}

TEST(PackedRuns, UniformPictureIsThreeWords) {
  const int w = 20, h = 9;
  Words p(size_t(w) * h, 0xFF102030u);
  // Row 0 becomes the count 19 (20 pixels) and the pixel word, and row 1 starts with a repeat word
  // for the other 8 rows. Packing drops the unread words between them, so 180 words shrink to 3.
  p = compressed(p, w, h);
  EXPECT_EQ(runs_pack(p.data(), w, h), 3);
  EXPECT_EQ(p[0], 19u);
  EXPECT_EQ(p[1], 0xFF102030u);
  EXPECT_EQ(p[2], 0x7FFFu + 8);
  EXPECT_EQ(runs_pack(p.data(), 0, h), 0);
}

TEST(PackedRuns, PictureEqualToItsReferenceIsOneWord) {
  const int w = 50, h = 40;
  const Words reference = compressed(blocky_picture(w, h, 3), w, h);
  Words p = reference;
  EXPECT_GT(runs_diff_mark(p.data(), reference.data(), w, h), 0);
  ASSERT_EQ(runs_pack(p.data(), w, h), 1);
  // Equal rows join into one mark, 0x800000 plus their number, so the whole picture fits in one
  // word.
  EXPECT_EQ(p[0], 0x800000u + h);
  // The filler 5 is a run count and no pixel, so the items can match only if unpacking fetches the
  // rows from the reference.
  Words target(reference.size(), 5);
  runs_unpack_diff(p.data(), target.data(), reference.data(), w, h);
  EXPECT_EQ(items(target, w, h), items(reference, w, h));
}

TEST(PackedRuns, MarksCountWords) {
  // A uniform 5 x 4 picture against itself: the row's run (2 words, counts 1) and the repeat
  // word joining the equal rows (counts 1).
  const int w = 5, h = 4;
  const Words reference = compressed(Words(size_t(w) * h, 0xFF000001u), w, h);
  Words p = reference;
  EXPECT_EQ(runs_diff_mark(p.data(), reference.data(), w, h), 2);
  EXPECT_EQ(p[0], 0x800004u);
}

TEST(PackedRuns, RowDifferingInItsLastPixel) {
  const int w = 6, h = 1;
  const Words reference = {0xFF000001u, 0xFF000002u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u};
  Words changed = reference;
  changed[5] = 0xFF000009u;
  Words p = compressed(changed, w, h);
  const Words ref = compressed(reference, w, h);
  EXPECT_EQ(runs_diff_mark(p.data(), ref.data(), w, h), 4);  // 5 words: a literal, a run, two literals
  // Inside a row the mark is 0xC00000 plus a length. The run of two pixels takes two words, so the
  // stretch is 5 long in words and in pixels alike.
  EXPECT_EQ(p[0], 0xC00005u);
  ASSERT_EQ(runs_pack(p.data(), w, h), 2);
  EXPECT_EQ(p[1], 0xFF000009u);
  Words target(size_t(w) * h, 7);
  runs_unpack_diff(p.data(), target.data(), ref.data(), w, h);
  EXPECT_EQ(runs_expanded(target, w, h), changed);
}

TEST(PackedRuns, SingleEqualWordIsNotMarked) {
  const int w = 3, h = 1;
  const Words ref = {0xFF000001u, 0xFF000002u, 0xFF000003u};
  Words p = {0xFF000009u, 0xFF000002u, 0xFF000008u};
  // The mark takes a word itself, so replacing the single equal word in the middle would save
  // nothing: the result is 0 and the row stays as it was.
  EXPECT_EQ(runs_diff_mark(p.data(), ref.data(), w, h), 0);
  EXPECT_EQ(p, (Words{0xFF000009u, 0xFF000002u, 0xFF000008u}));
}

// A frame after the key frame: some rows and stretches changed, others kept.
Words next_frame(const Words& key_raw, int w, int h, uint32_t seed) {
  Words raw = key_raw;
  std::mt19937 rng(seed);
  for (int n = 0; n < 12; ++n) {
    const int y = int(rng() % uint32_t(h)), x = int(rng() % uint32_t(w)), len = 1 + int(rng() % 20);
    const uint32_t v = (rng() % 3 == 0) ? T : 0xFF000000u | (rng() & 0x3F3F3F);
    // Clipped at the row's end, so a stretch cannot spill into the next row or past the last one.
    for (int i = x; i < std::min(w, x + len); ++i) raw[int64_t(y) * w + i] = v;
  }
  return raw;
}

TEST(PackedRuns, DifferenceRoundTrips) {
  const int sizes[][2] = {{2, 1}, {7, 5}, {64, 48}, {130, 33}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      Words key_raw = blocky_picture(w, h, seed, false, 12);
      // The pixels of a run share one word, so whole runs turn transparent together and the
      // picture stays rich in runs.
      for (uint32_t& v : key_raw)
        if (v % 5 == 0) v = T;
      const Words key = compressed(key_raw, w, h);
      const Words frame_raw = next_frame(key_raw, w, h, seed * 7);
      const Words frame = compressed(frame_raw, w, h);
      Words p = frame;
      // Marking and packing both change p in place, so frame keeps the unmarked form for the
      // comparison. Unpacking must get the same key as marking, because a mark holds only a length
      // and no pixels.
      runs_diff_mark(p.data(), key.data(), w, h);
      const int64_t n = runs_pack(p.data(), w, h);
      ASSERT_GT(n, 0);
      Words target(frame.size(), 3);
      runs_unpack_diff(p.data(), target.data(), key.data(), w, h);
      // The form is checked first, since a malformed target would mislead the walks below. Then
      // the pixels are compared, and last the split into runs and repeats, which equal pixels
      // alone would not prove.
      ASSERT_EQ(runs_form_error(target, w, h), "") << w << "x" << h << " seed " << seed;
      ASSERT_EQ(runs_expanded(target, w, h), frame_raw) << w << "x" << h << " seed " << seed;
      ASSERT_EQ(items(target, w, h), items(frame, w, h)) << w << "x" << h << " seed " << seed;
    }
  }
}

TEST(PackedRuns, PlainRoundTripIntoTwoTargets) {
  const int w = 90, h = 70;
  const Words frame = compressed(blocky_picture(w, h, 15, false), w, h);
  Words p = frame;
  const int64_t n = runs_pack(p.data(), w, h);
  EXPECT_LT(n, int64_t(frame.size()));
  Words one(frame.size(), 3), two(frame.size(), 4);
  // Both targets are filled from one pass over p. Their different fillers, 3 and 4, would show up
  // as a difference if one were left unwritten.
  runs_unpack(p.data(), two.data(), one.data(), w, h);
  EXPECT_EQ(items(one, w, h), items(frame, w, h));
  EXPECT_EQ(items(two, w, h), items(frame, w, h));
  Words alone(frame.size(), 3);
  // The first target may be null. This second use of p also relies on unpacking leaving the packed
  // words intact.
  runs_unpack(p.data(), nullptr, alone.data(), w, h);
  EXPECT_EQ(items(alone, w, h), items(frame, w, h));
}

TEST(PackedRuns, SwapExchangesItems) {
  const int w = 100, h = 1;
  Words a = compressed(Words(w, T), w, h);
  Words b_raw(w);
  // Neighbouring pixels all differ, so b_raw has no runs and is already its own run-coded form:
  // 100 items against the two items of a.
  for (int x = 0; x < w; ++x) b_raw[x] = 0xFF000000u | uint32_t(x);
  Words b = b_raw;
  const Words a0 = a, b0 = b;
  runs_swap(a.data(), b.data(), w, h);
  EXPECT_EQ(runs_expanded(a, w, h), b_raw);
  EXPECT_EQ(runs_expanded(b, w, h), Words(w, T));
  runs_swap(a.data(), b.data(), w, h);
  EXPECT_EQ(items(a, w, h), items(a0, w, h));
  EXPECT_EQ(items(b, w, h), items(b0, w, h));

  const int w2 = 57, h2 = 31;
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    // Scribbling puts run counts into the unread words, so an exchange that reads one of them as
    // an item goes wrong visibly.
    const Words p = runs_scribbled(compressed(blocky_picture(w2, h2, seed), w2, h2), w2, h2);
    const Words q = runs_scribbled(compressed(blocky_picture(w2, h2, seed + 50), w2, h2), w2, h2);
    Words x = p, y = q;
    runs_swap(x.data(), y.data(), w2, h2);
    ASSERT_EQ(items(x, w2, h2), items(q, w2, h2)) << seed;
    ASSERT_EQ(items(y, w2, h2), items(p, w2, h2)) << seed;
  }
}

TEST(PackedRuns, RawSwapOnAnyThreadCount) {
  const int64_t n = 300000;
  Words a(n), b(n);
  // A value and its complement differ in every bit, so each position shows whether it was
  // exchanged.
  for (int64_t i = 0; i < n; ++i) a[i] = uint32_t(i), b[i] = uint32_t(~i);
  const Words a0 = a, b0 = b;
  {
    Threads t(4);
    raw_swap(a.data(), b.data(), n);
  }
  EXPECT_EQ(a, b0);
  EXPECT_EQ(b, a0);
  {
    Threads t(1);
    // Swapping back all but the last word restores a[0] and leaves a[n - 1] exchanged, which shows
    // that the count is kept exactly.
    raw_swap(a.data(), b.data(), n - 1);
  }
  EXPECT_EQ(a[n - 1], b0[n - 1]);
  EXPECT_EQ(a[0], a0[0]);
  raw_swap(a.data(), b.data(), 0);
}

}  // namespace
