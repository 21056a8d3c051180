// The stored-row split of run-coded pictures and its launchers: bands begin at stored rows,
// repeat rows stay with the stored row above them, the last band runs to the bottom, and every
// launcher gives the serial result for 1, 2, 3 and 8 threads.
#include "compositor/row_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "image/check_recolour.h"
#include "image/pixel_word.h"
#include "raster/flatten.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/thread_count.h"

namespace {


// A raw picture whose rows repeat in groups of the given lengths, cycling, then run-coded.
Words repeating_picture(int width, int height, std::vector<int> groups, uint32_t seed) {
  // Each group is one source row followed by copies of it, so lengths {1, 3} leave row 0 alone,
  // make rows 1 to 3 equal, leave row 4 alone, and so on. The list must not be empty, and at least
  // one length must be above zero, or y never advances.
  Words raw = blocky_picture(width, height, seed, true, 5);
  int y = 0;
  for (size_t g = 0; y < height; ++g) {
    const int n = groups[g % groups.size()];
    // Copying stops at the bottom, so a last group that doesn't fit is cut short; y may then step
    // past height, which ends the outer loop.
    for (int c = 1; c < n && y + c < height; ++c) {
      std::copy(raw.begin() + int64_t(y) * width, raw.begin() + int64_t(y + 1) * width,
                raw.begin() + int64_t(y + c) * width);
    }
    y += n;
  }
  return compressed(raw, width, height);
}

// The mark is read from the row's first word. Row 0 has no row above it to repeat, so it never
// counts as one.
bool is_repeat_row(const Words& p, int width, int y) { return y > 0 && word_is_repeat(p[size_t(y) * width]); }

}  // namespace

TEST(RowBands, SmallPicturesAndFewStoredRowsRunSerially) {
  // Eight threads are on offer, so a refusal to split comes from the picture and not from a lack
  // of threads.
  Threads threads(8);
  struct Case {
    int width, height;
    std::vector<int> groups;
  } cases[] = {
      {63, 1000, {1}},       // too narrow
      {640, 127, {1}},       // too low
      {640, 2000, {16}},     // 125 stored rows, however tall
      {640, 4000, {32, 1}},  // 122 stored rows
  };
  for (const Case& c : cases) {
    Words p = repeating_picture(c.width, c.height, c.groups, 3);
    // The -1 is a marker: it must still be there afterwards, which shows that a refused split
    // leaves the caller's count alone.
    int32_t count = -1;
    EXPECT_EQ(row_bands_split(p.data(), c.width, c.height, &count, 0), nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(count, -1);
  }
}

TEST(RowBands, BandsBeginAtStoredRowsAndBalanceThem) {
  const int width = 96, height = 3000;
  // Mostly repeat rows: one stored row, then long repeat groups of varying length.
  Words p = repeating_picture(width, height, {1, 9, 1, 1, 14, 3}, 7);
  const int32_t stored = runs_stored_rows(p.data(), width, height);
  for (int threads_wanted : {2, 3, 8}) {
    Threads threads(threads_wanted);
    int32_t count = 0;
    BandRecord* bands = row_bands_split(p.data(), width, height, &count, 0);
    ASSERT_NE(bands, nullptr);
    // This has to stop the test on failure, because the loop below uses count to index the
    // records.
    ASSERT_EQ(count, threads_wanted);
    EXPECT_EQ(bands[0].first_row, 0);
    // Carries the end of one band to the next, so a gap or an overlap between neighbours fails at
    // the band where it occurs.
    int32_t next = 0;
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(bands[k].first_row, next);
      EXPECT_EQ(bands[k].start, p.data() + int64_t(bands[k].first_row) * width);
      EXPECT_FALSE(is_repeat_row(p, width, bands[k].first_row));
      // The row after a band is never a repeat row: a repeat group after the band's last
      // stored row stays in the band.
      const int32_t end = bands[k].first_row + bands[k].row_count;
      // When the band ends at the bottom there is no next row to read, hence the guard.
      if (end < height) EXPECT_FALSE(is_repeat_row(p, width, end));
      const int32_t band_stored = runs_stored_rows(p.data() + int64_t(bands[k].first_row) * width, width,
                                                   bands[k].row_count);
      // Band k ends at stored row (k + 1) * stored / count, rounded down. With 10 stored rows and
      // 3 bands the ends are 3, 6 and 10, giving bands of 3, 3 and 4. The rounded shares always
      // add up to the total, and the product is taken in 64 bits so it can't overflow.
      EXPECT_EQ(band_stored, int64_t(k + 1) * stored / count - int64_t(k) * stored / count);
      next = end;
    }
    EXPECT_EQ(next, height);
  }
}

TEST(RowBands, AGivenStoredRowCountSplitsAsTheCountedOne) {
  const int width = 128, height = 1200;
  Words p = repeating_picture(width, height, {1, 2, 1, 4}, 11);
  const int32_t stored = runs_stored_rows(p.data(), width, height);
  Threads threads(3);
  int32_t count = 0;
  std::vector<int32_t> counted, given;
  // The final 0 gives no stored-row count, so the split has to count the rows itself; the second
  // call passes the number counted above.
  BandRecord* bands = row_bands_split(p.data(), width, height, &count, 0);
  ASSERT_NE(bands, nullptr);
  // The first rows are copied out before the second split, so the comparison doesn't need the
  // earlier records to outlive that call.
  for (int k = 0; k < count; ++k) counted.push_back(bands[k].first_row);
  bands = row_bands_split(p.data(), width, height, &count, stored);
  for (int k = 0; k < count; ++k) given.push_back(bands[k].first_row);
  EXPECT_EQ(counted, given);
}

TEST(RowBands, TheLastBandCoversTheRowsToTheBottom) {
  // Whatever the last record's own count says, the band body takes the rows to the bottom.
  const int width = 80, height = 900;
  Words p = repeating_picture(width, height, {1, 3}, 5);
  Threads threads(3);
  // A first value of -1 marks a free slot. If fewer than three bands ran, a leftover -1 pair would
  // sort to the front and fail the check for row 0.
  std::vector<std::pair<int32_t, int32_t>> seen(3, {-1, -1});
  std::mutex seen_lock;  // the bands run on several threads at once
  row_bands_launch(p.data(), width, height, 0, [&](uint32_t* first, int32_t rows) {
    // The band is known only by its first word, so the row comes from the distance: 240 words in,
    // at width 80, is row 3.
    const int32_t row = int32_t((first - p.data()) / width);
    std::lock_guard<std::mutex> hold(seen_lock);
    for (auto& s : seen) {
      if (s.first < 0) {
        s = {row, rows};
        break;
      }
    }
  });
  // Bands finish in no fixed order, so they are sorted by first row before neighbours are
  // compared. Reading without the lock relies on the launch returning only after its bands are
  // done.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen.back().first + seen.back().second, height);
  EXPECT_EQ(seen[0].first, 0);
  EXPECT_EQ(seen[0].first + seen[0].second, seen[1].first);
  EXPECT_EQ(seen[1].first + seen[1].second, seen[2].first);
}

// Every launcher gives the result of its kernel over the whole picture, for any thread count.
TEST(RowBands, LaunchersMatchTheSerialKernelForEveryThreadCount) {
  const int width = 301, height = 1100;
  const Words original = repeating_picture(width, height, {1, 1, 5, 2}, 21);
  ColourPageTable pages{};
  // One block holds the 256 pages of 256 words, and the table only points into it, so it must live
  // as long as the table is used.
  std::vector<uint32_t> page_words(256 * 256);
  for (int page = 0; page < 256; ++page) {
    pages.pages[page] = page_words.data() + page * 256;
    // Page 2, entry 3 gives 0x20202 + 21, so 0xFF020217. On the last page the sum can carry into
    // bit 24, which is already set, so the top byte stays 0xFF.
    for (int i = 0; i < 256; ++i) pages.pages[page][i] = 0xFF000000u | uint32_t(page * 0x10101 + i * 7);
  }
  const TintHighlight tint{0x80112233, 0xFF445566, 0xFF00FF00, 0xFF0000FF, 0x00FF0102, 0xFFFF00FF, 0x03, 0xFF777777};
  // Both forms share one signature so that a single loop can drive them; the lambdas capture
  // nothing, which lets them convert to plain function pointers.
  struct Launch {
    const char* name;
    void (*serial)(uint32_t*, int, int, const TintHighlight&, const ColourPageTable*);
    void (*banded)(uint32_t*, int, int, const TintHighlight&, const ColourPageTable*);
  } launches[] = {
      {"colour", [](uint32_t* p, int w, int h, const TintHighlight& t, const ColourPageTable*) { runs_tint_highlight(p, t, w, h); },
       [](uint32_t* p, int w, int h, const TintHighlight& t, const ColourPageTable*) {
         runcoded_colour_parallel(p, t.other_page, t.direct, t.match, t.highlight, t.second, t.second_match, t.page,
                                  t.page_colour, w, h, 0);
       }},
      {"coverage", [](uint32_t* p, int w, int h, const TintHighlight&, const ColourPageTable*) { runs_tint_two_tone(p, 0xFF102030, 0xFFA0B0C0, 0x90, w, h); },
       [](uint32_t* p, int w, int h, const TintHighlight&, const ColourPageTable*) {
         runcoded_coverage_parallel(p, 0xFF102030, 0xFFA0B0C0, 0x90, w, h, 0);
       }},
      {"flatten", [](uint32_t* p, int w, int h, const TintHighlight&, const ColourPageTable*) { runs_flatten_on_colour(p, 0xFF336699, w, h); },
       [](uint32_t* p, int w, int h, const TintHighlight&, const ColourPageTable*) { runcoded_flatten_parallel(p, 0xFF336699, w, h, 0); }},
      {"tagged", [](uint32_t* p, int w, int h, const TintHighlight&, const ColourPageTable* pg) {
         // The kernel is called directly here, so its table for this key must be made first; the
         // launcher does this for itself.
         index_tag_table(0x5A);
         runs_resolve_palette_tagged(p, pg, 0x5A, w, h);
       },
       [](uint32_t* p, int w, int h, const TintHighlight&, const ColourPageTable* pg) { runcoded_tagged_parallel(p, pg, 0x5A, w, h, 0); }},
  };
  for (const Launch& launch : launches) {
    SCOPED_TRACE(launch.name);
    Words expected = original;
    {
      Threads threads(1);
      launch.serial(expected.data(), width, height, tint, &pages);
    }
    // If the kernel changed nothing, a launcher that did nothing would pass as well, so the
    // expected picture must differ from the original.
    ASSERT_NE(runs_expanded(expected, width, height), runs_expanded(original, width, height));
    for (int n : kThreadCounts) {
      Threads threads(n);
      // The launchers write in place, so each thread count starts from a fresh copy.
      Words p = original;
      launch.banded(p.data(), width, height, tint, &pages);
      EXPECT_EQ(runs_form_error(p, width, height), "") << n;
      // Pixels are compared after expansion, so the two results may be coded differently; the
      // check above covers the form of the coding.
      EXPECT_EQ(runs_expanded(p, width, height), runs_expanded(expected, width, height)) << n << " threads";
    }
  }
}

TEST(RowBands, TheTaggedLauncherMakesTheTableForANewKey) {
  // The launcher builds the pattern table for its key before the bands read it: after another
  // key was in use, the result still matches the serial kernel with the new key's table.
  const int width = 200, height = 700;
  const Words original = repeating_picture(width, height, {1, 2}, 9);
  ColourPageTable pages{};
  std::vector<uint32_t> page(256, 0xFF808080);
  for (auto& slot : pages.pages) slot = page.data();
  // Leaves a table for a different key in place, so a launcher that failed to build its own would
  // read the wrong one.
  index_tag_table(0x11);
  Words banded = original;
  {
    Threads threads(8);
    runcoded_tagged_parallel(banded.data(), &pages, 0x22, width, height, 0);
  }
  Words serial = original;
  // Made only after the banded run, so that run can't have used this table.
  index_tag_table(0x22);
  runs_resolve_palette_tagged(serial.data(), &pages, 0x22, width, height);
  EXPECT_EQ(runs_expanded(banded, width, height), runs_expanded(serial, width, height));
}

TEST(RowBands, MergeChoosesTheLightCorrectCompositeForKindOne) {
  const int width = 90, height = 40;
  const Words first = repeating_picture(width, height, {1, 2}, 1);
  const Words second = repeating_picture(width, height, {1, 3}, 2);
  auto run = [&](auto op) {
    Words p = first;
    op(p.data(), second.data(), width, height);
    return p;
  };
  const Words over = run(runs_over), gamma = run(runs_over_gamma);
  const Words flat = run(runs_over_flatten), flat_gamma = run(runs_over_flatten_gamma);
  // Without a difference between the two composites, the cases below couldn't tell which one was
  // chosen.
  ASSERT_NE(over, gamma);
  struct Case {
    // The values pin down how the kind is read: 0x101 counts as 1, so bits above the low byte are
    // ignored, while 3 doesn't, so testing bit 0 alone would be wrong.
    uint32_t kind;
    bool light;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {0x101, true}, {0x80, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Words p = first;
    const int32_t stored = runcoded_merge(p.data(), second.data(), width, height, c.kind);
    // The coded words themselves must match here, not just the expanded pixels.
    EXPECT_EQ(p, c.light ? gamma : over);
    // The merge also returns the number of stored rows in its result.
    EXPECT_EQ(stored, runs_stored_rows(p.data(), width, height));
    Words q = first;
    runcoded_merge_flatten(q.data(), second.data(), width, height, c.kind);
    EXPECT_EQ(q, c.light ? flat_gamma : flat);
  }
}
