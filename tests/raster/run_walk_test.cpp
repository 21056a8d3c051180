// The run-coded two-picture operations: the walk keeps the form, equals the per-pixel result
// on raw pictures, keeps runs and repeats where the Parts say, and the rules give the worked
// examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "raster/blend_copy.h"
#include "raster/runs_alpha_masks.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"
#include "tests/raster/picture_fixture.h"

namespace {

using RunsOp = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t);
using CountedOp = int32_t (*)(uint32_t*, const uint32_t*, int32_t, int32_t);

struct NamedOp {
  const char* name;
  RunsOp op;
  bool needs_opaque_first;
};

void blend_copy_64(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { runs_blend_copy(a, b, 64, w, h); }
void blend_copy_200(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { runs_blend_copy(a, b, 200, w, h); }
template <CountedOp F>
void counted(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { F(a, b, w, h); }

const NamedOp kOps[] = {
    {"over", runs_over, false},
    {"over_flatten", runs_over_flatten, true},
    {"over_gamma", runs_over_gamma, false},
    {"over_flatten_gamma", runs_over_flatten_gamma, true},
    {"add", runs_add, false},
    {"subtract", runs_subtract, false},
    {"multiply", runs_multiply, false},
    {"difference", runs_difference, false},
    {"screen", runs_screen, false},
    {"overlay", runs_overlay, false},
    {"recolor", runs_recolor, false},
    {"add_gamma", runs_add_gamma, false},
    {"subtract_gamma", runs_subtract_gamma, false},
    {"difference_gamma", runs_difference_gamma, false},
    {"recolor_gamma", runs_recolor_gamma, false},
    {"over_accumulate", counted<runs_over_accumulate>, false},
    {"alpha_cut_out", counted<runs_alpha_cut_out>, false},
    {"alpha_difference", counted<runs_alpha_difference>, false},
    {"alpha_mask", counted<runs_alpha_mask>, false},
    {"alpha_mask_alt", counted<runs_alpha_mask_alt>, false},
    {"alpha_remove", counted<runs_alpha_remove>, false},
    {"blend_copy_64", blend_copy_64, false},
    {"blend_copy_200", blend_copy_200, false},
};

// Every operation on run-coded pictures equals the same operation on the raw pictures (a raw
// picture is a run-coded picture with no runs and no repeats), and leaves a well-formed result.
TEST(RunWalk, RunCodedResultEqualsPerPixelResult) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {2, 3}, {17, 9}, {64, 40}, {333, 21}};
  for (const NamedOp& op : kOps) {
    for (auto [w, h] : sizes) {
      for (uint32_t seed = 1; seed <= 6; ++seed) {
        Words a = blocky_picture(w, h, seed * 31 + w, !op.needs_opaque_first);
        Words b = blocky_picture(w, h, seed * 77 + h);
        if (seed == 2) std::fill(b.begin(), b.begin() + w, 0x0000FFFFu);  // a transparent row
        if (seed == 3) std::fill(b.begin(), b.end(), 0xFF123456u);          // uniform opaque
        Words raw_result = a;
        op.op(raw_result.data(), b.data(), w, h);
        Words ra = runs_scribbled(compressed(a, w, h), w, h), rb = runs_scribbled(compressed(b, w, h), w, h);
        op.op(ra.data(), rb.data(), w, h);
        ASSERT_EQ(runs_form_error(ra, w, h), "") << op.name << " " << w << "x" << h << " seed " << seed;
        ASSERT_EQ(runs_expanded(ra, w, h), raw_result) << op.name << " " << w << "x" << h << " seed " << seed;
      }
    }
  }
}

// Long runs in both pictures, far ends of second-picture runs falling on either side of the 16
// columns the walk searches at a time for where a first-picture item begins, at the widest
// width the form allows, at heights that leave partial groups of rows, and on one thread over
// more than 255 groups of four rows. The words the
// form leaves unread hold run counts, so a walk that lands inside a run instead of on an item
// goes wrong.
TEST(RunWalk, LongRunsEqualPerPixelResult) {
  ThreadScope one(1);
  const int sizes[][2] = {{15, 5}, {16, 4}, {17, 7}, {129, 9}, {1000, 6}, {32768, 3}, {70, 1100}};
  for (const NamedOp& op : kOps) {
    for (auto [w, h] : sizes) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        Words a = blocky_picture(w, h, seed * 13 + w, !op.needs_opaque_first, 150);
        Words b = blocky_picture(w, h, seed * 19 + h, true, 200);
        if (seed == 2) {
          // A second row of one run ending one short of the row end, then one pixel.
          std::fill(b.begin(), b.begin() + w, 0x0000FFFFu);
          b[w - 1] = 0xFF123456u;
        }
        Words raw_result = a;
        op.op(raw_result.data(), b.data(), w, h);
        Words ra = runs_scribbled(compressed(a, w, h), w, h);
        Words rb = runs_scribbled(compressed(b, w, h), w, h);
        op.op(ra.data(), rb.data(), w, h);
        ASSERT_EQ(runs_form_error(ra, w, h), "") << op.name << " " << w << "x" << h << " seed " << seed;
        ASSERT_EQ(runs_expanded(ra, w, h), raw_result) << op.name << " " << w << "x" << h << " seed " << seed;
      }
    }
  }
}

// Cel-like second pictures (transparent paper with a few short marks: opaque runs, soft
// single pixels, half-transparent runs, a mark reaching the row's end or stopping one short of
// it) over dense first pictures, so that the walk finds first-picture items under long
// transparent runs at every column; over more than 255 groups of four rows.
TEST(RunWalk, SparseSecondOverDenseFirstEqualsPerPixelResult) {
  ThreadScope one(1);
  const int sizes[][2] = {{40, 1030}, {333, 1030}, {1920, 40}};
  const uint32_t marks[] = {0xFF203040u, 0x80102030u, 0xFF000000u, 0x01FFFFFFu};
  for (const NamedOp& op : kOps) {
    for (auto [w, h] : sizes) {
      std::mt19937 rng(uint32_t(w + h));
      Words a = blocky_picture(w, h, uint32_t(w * 3 + 1), !op.needs_opaque_first);
      Words b(size_t(w) * h, 0x0000FFFFu);
      for (int y = 0; y < h; ++y) {
        uint32_t* row = b.data() + int64_t(y) * w;
        const int count = int(rng() % 4);
        for (int k = 0; k < count; ++k) {
          const int at = int(rng() % uint32_t(w)), n = 1 + int(rng() % 12);
          const uint32_t v = marks[rng() % 4];
          for (int x = at; x < std::min(w, at + n); ++x) row[x] = v;
        }
        if (y % 5 == 1) row[w - 1] = 0xFF445566u;
        if (y % 5 == 2 && w > 2) row[w - 2] = 0x80445566u;
      }
      Words raw_result = a;
      op.op(raw_result.data(), b.data(), w, h);
      Words ra = runs_scribbled(compressed(a, w, h), w, h);
      Words rb = runs_scribbled(compressed(b, w, h), w, h);
      op.op(ra.data(), rb.data(), w, h);
      ASSERT_EQ(runs_form_error(ra, w, h), "") << op.name << " " << w << "x" << h;
      ASSERT_EQ(runs_expanded(ra, w, h), raw_result) << op.name << " " << w << "x" << h;
    }
  }
}

// Layer after layer onto one first picture with its item starts kept from walk to walk gives
// word for word what fresh walks give: over cel-like layers, dense layers with repeats that turn
// the first picture's repeated rows into stored ones, uniform opaque and half-transparent rows,
// a transparent layer and rows wholly transparent; after a write by another operation that the
// owner announces by forgetting the starts, and with the first picture changing between calls
// (the starts follow the picture they are given). On one thread and on several, the widest
// picture large enough for the merge to run in bands.
TEST(RunWalk, KeptItemStartsGiveTheResultOfFreshWalks) {
  struct KeptOp {
    const char* name;
    RunsOp fresh;
    RunsKeptOperation kept;
  };
  const KeptOp ops[] = {{"over", runs_over, runs_over_kept}, {"over_flatten", runs_over_flatten, runs_over_flatten_kept}};
  const int sizes[][2] = {{1, 9}, {37, 23}, {333, 41}, {70, 600}, {1500, 200}};
  for (int threads : {1, 8}) {
    ThreadScope scope(threads);
    for (const KeptOp& op : ops) {
      for (auto [w, h] : sizes) {
        std::mt19937 rng(uint32_t(w * 7 + h));
        std::vector<Words> layers;
        for (int k = 0; k < 9; ++k) {
          Words b(size_t(w) * h, 0x0000FFFFu);
          if (k % 3 == 1) {
            b = blocky_picture(w, h, uint32_t(k * 101 + w), true, k == 4 ? 60 : 9);
          } else if (k == 6) {
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x) b[size_t(y) * w + x] = y % 3 == 0 ? 0xFF334455u : 0x60112233u;
          } else if (k != 8) {
            const uint32_t marks[] = {0xFF203040u, 0x80102030u, 0xFF000000u, 0x01FFFFFFu, 0x0000FFFFu};
            for (int y = 0; y < h; ++y) {
              if (y % 7 == 3) continue;
              uint32_t* row = b.data() + int64_t(y) * w;
              const int count = int(rng() % 5);
              for (int m = 0; m < count; ++m) {
                const int at = int(rng() % uint32_t(w)), n = 1 + int(rng() % 40);
                const uint32_t v = marks[rng() % 5];
                for (int x = at; x < std::min(w, at + n); ++x) row[x] = v;
              }
              if (y % 5 == 1) row[w - 1] = 0xFF445566u;
            }
          }
          layers.push_back(runs_scribbled(compressed(b, w, h), w, h));
        }
        const Words first = runs_scribbled(compressed(blocky_picture(w, h, uint32_t(w + 3 * h), false, 12), w, h), w, h);
        Words fresh = first, kept = first, other = first;
        ItemStarts starts{};
        for (size_t k = 0; k < layers.size(); ++k) {
          op.fresh(fresh.data(), layers[k].data(), w, h);
          op.kept(kept.data(), layers[k].data(), w, h, &starts);
          if (k == 2) {
            // Another operation writes the picture and the owner forgets the starts.
            runs_add(fresh.data(), layers[1].data(), w, h);
            runs_add(kept.data(), layers[1].data(), w, h);
            item_starts_forget(&starts);
          }
          if (k == 5) {
            // A walk over another picture takes the starts over; the next one comes back.
            op.kept(other.data(), layers[0].data(), w, h, &starts);
          }
          ASSERT_EQ(kept, fresh) << op.name << " " << w << "x" << h << " layer " << k << " threads " << threads;
        }
        ASSERT_EQ(runs_form_error(kept, w, h), "") << op.name << " " << w << "x" << h;
        item_starts_release(&starts);
      }
    }
  }
}

// Over and over onto an opaque picture, plain and with kept item starts.
struct OverKeptOp {
  const char* name;
  RunsOp fresh;
  RunsKeptOperation kept;
  bool opaque_first;
};
const OverKeptOp kOverKeptOps[] = {{"over", runs_over, runs_over_kept, false},
                                   {"over_flatten", runs_over_flatten, runs_over_flatten_kept, true}};

// Lays raw picture b over raw picture a run-coded (their unread words scribbled): plainly, which
// must keep the form and give the per-pixel result, and twice through kept item starts, which
// must give what two plain walks give. Returns the first problem, or "".
std::string over_plain_and_kept_problem(const OverKeptOp& op, const Words& a, const Words& b, int w, int h) {
  Words raw_result = a;
  op.fresh(raw_result.data(), b.data(), w, h);
  const Words ra = runs_scribbled(compressed(a, w, h), w, h);
  const Words rb = runs_scribbled(compressed(b, w, h), w, h);
  Words fresh = ra, kept = ra;
  op.fresh(fresh.data(), rb.data(), w, h);
  ItemStarts starts{};
  op.kept(kept.data(), rb.data(), w, h, &starts);
  // A second layer over the result, through the starts the first walk kept.
  op.kept(kept.data(), rb.data(), w, h, &starts);
  Words twice = fresh;
  op.fresh(twice.data(), rb.data(), w, h);
  item_starts_release(&starts);
  if (std::string e = runs_form_error(fresh, w, h); !e.empty()) return "plain: " + e;
  if (runs_expanded(fresh, w, h) != raw_result) return "plain result differs from the per-pixel result";
  if (std::string e = runs_form_error(kept, w, h); !e.empty()) return "kept: " + e;
  if (runs_expanded(kept, w, h) != runs_expanded(twice, w, h)) return "kept result differs from the plain walks'";
  return "";
}

// Short spans of second-picture literals (one to six, of every kind of alpha) over first rows of
// runs of every length from one to seven, each span starting at every phase of the runs under
// it: the walk blends such spans four columns at a time, from first literals, from a run that
// covers the columns (open or beginning there) or pixel by pixel where neither holds, and the
// words past a span must keep their items. Widths put spans against the row's end; plain and
// with kept item starts.
TEST(RunWalk, LiteralSpansOverRunsEqualPerPixelResult) {
  const uint32_t literals[] = {0x80FF2010u, 0xFF102030u, 0x00FFFFFFu, 0x01ABCDEFu, 0xFE405060u, 0x0000FFFFu};
  for (const OverKeptOp& op : kOverKeptOps) {
    for (int w : {4, 5, 7, 9, 13, 37}) {
      for (int run = 1; run <= 7; ++run) {
        for (int span = 1; span <= 6; ++span) {
          const int h = 12;
          Words a(size_t(w) * h), b(size_t(w) * h, 0x0000FFFFu);
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              // Runs of `run` pixels, every third one a partial alpha unless the first is opaque.
              const int item = (x + y) / run;
              const uint32_t alpha = op.opaque_first || item % 3 ? 0xFF000000u : 0x60000000u;
              a[size_t(y) * w + x] = alpha | uint32_t(item * 0x10305 + y);
            }
            // Spans of `span` literals with gaps of one to three transparent pixels, starting at
            // phase y of the runs.
            for (int x = y % 4, k = 0; x < w; x += span + 1 + k % 3, ++k)
              for (int i = 0; i < span && x + i < w; ++i) b[size_t(y) * w + x + i] = literals[(k + i + y) % 6];
          }
          ASSERT_EQ(over_plain_and_kept_problem(op, a, b, w, h), "")
              << op.name << " w " << w << " run " << run << " span " << span;
        }
      }
    }
  }
}

// Second-picture runs (transparent, opaque, half-transparent) of two to nine pixels between
// marks of one to four pixels, over first rows of runs of one to seven pixels and single
// literals, at every phase: each second run's far end falls at an item start, one column into a
// run, or deeper, and the open first run before it has none, one or more pixels left. The
// first picture is stored exactly to its last word and the rows end in each kind of run, so
// that a walk reading or writing past a row's end is caught; plain and with kept item starts.
TEST(RunWalk, SecondRunsAtEveryPhaseOfFirstItemsEqualPerPixelResult) {
  const uint32_t runs[] = {0x0000FFFFu, 0xFF2040E0u, 0x80E04020u};
  const uint32_t marks[] = {0x40FF2010u, 0xFF102030u, 0x0000FFFFu};
  for (const OverKeptOp& op : kOverKeptOps) {
    for (int w : {9, 23, 64}) {
      for (int item = 1; item <= 7; ++item) {
        for (int gap = 2; gap <= 9; ++gap) {
          const int h = 24;
          Words a(size_t(w) * h), b(size_t(w) * h);
          for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
              // Runs of `item` pixels, every fourth item a single literal instead.
              const int k = (x + y) / item;
              const bool single = k % 4 == 3 && (x + y) % item != 0;
              const uint32_t alpha = op.opaque_first || k % 3 ? 0xFF000000u : 0x60000000u;
              a[size_t(y) * w + x] = alpha | uint32_t((single ? x * 0x0101 : k * 0x10305) + y);
            }
            uint32_t* row = b.data() + size_t(y) * w;
            const uint32_t run = runs[(y + gap) % 3];
            for (int x = 0, k = 0; x < w; ++k) {
              for (int i = 0; i < gap && x < w; ++i) row[x++] = run;
              for (int i = 0; i < 1 + (k + y) % 4 && x < w; ++i) row[x++] = marks[(k + i) % 3] + uint32_t(i);
            }
            // The row ends in a run of its kind of two to four pixels.
            for (int x = std::max(0, w - 2 - y % 3); x < w; ++x) row[x] = run;
          }
          ASSERT_EQ(over_plain_and_kept_problem(op, a, b, w, h), "")
              << op.name << " w " << w << " item " << item << " gap " << gap;
        }
      }
    }
  }
}

TEST(RunWalk, EmptySizesTouchNothing) {
  Words a = {0xFF000000u, 5u}, b = {0xFFFFFFFFu, 7u};
  for (const NamedOp& op : kOps) {
    Words c = a;
    op.op(c.data(), b.data(), 0, 1);
    op.op(c.data(), b.data(), 1, 0);
    op.op(c.data(), b.data(), -3, 2);
    EXPECT_EQ(c, a) << op.name;
  }
  Words c = a;
  EXPECT_EQ(runs_alpha_mask(c.data(), b.data(), 0, 5), 0);
}

// A transparent second picture leaves the first picture word for word, repeat words included.
TEST(RunWalk, TransparentSecondLeavesFirstUntouched) {
  const int w = 40, h = 12;
  Words a = compressed(blocky_picture(w, h, 5), w, h);
  Words b(size_t(w) * h, 0x12345678u);
  runs_put_uniform(b.data(), 0x0000FFFFu, w, h);
  Words c = a;
  runs_over(c.data(), b.data(), w, h);
  EXPECT_EQ(c, a);
  runs_add_gamma(c.data(), b.data(), w, h);
  EXPECT_EQ(c, a);
}

TEST(RunWalk, UniformOpaqueOverUniformKeepsRepeat) {
  const int w = 30, h = 10;
  Words a(size_t(w) * h), b(size_t(w) * h);
  runs_put_uniform(a.data(), 0xFF102030u, w, h);
  runs_put_uniform(b.data(), 0xFFA0B0C0u, w, h);
  runs_over(a.data(), b.data(), w, h);
  EXPECT_EQ(a[0], uint32_t(w - 1));
  EXPECT_EQ(a[1], 0xFFA0B0C0u);
  EXPECT_EQ(a[w], uint32_t(0x7FFF + h - 1));
}

// Row repeats survive only where both pictures repeat.
TEST(RunWalk, RepeatsReconciledWithSecondPicture) {
  const int w = 6, h = 14;
  Words a(size_t(w) * h), b(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // First: rows 3 to 9 repeat row 2. Second: rows 5 to 12 repeat row 4.
      int ya = (y >= 3 && y <= 9) ? 2 : y;
      int yb = (y >= 5 && y <= 12) ? 4 : y;
      a[y * w + x] = 0xFF000000u | uint32_t(ya * 16 + x);
      b[y * w + x] = 0x80000000u | uint32_t(yb * 256 + x);
    }
  }
  auto is_repeat = [](uint32_t v) { return v >= 0x8000u && v <= 0xFFFDu; };
  Words ra = compressed(a, w, h), rb = compressed(b, w, h);
  int stored = runs_over_accumulate(ra.data(), rb.data(), w, h);
  EXPECT_FALSE(is_repeat(ra[3 * w]));
  EXPECT_FALSE(is_repeat(ra[4 * w]));
  EXPECT_EQ(ra[5 * w], uint32_t(0x7FFF + 5));
  EXPECT_EQ(stored, h - 5);
  // A second picture stored everywhere turns every repeated first row into a stored row.
  Words a2 = compressed(a, w, h);
  Words bs(size_t(w) * h);
  for (int i = 0; i < w * h; ++i) bs[i] = 0x80000000u | uint32_t(i);
  runs_over(a2.data(), bs.data(), w, h);
  for (int y = 3; y <= 9; ++y) EXPECT_FALSE(is_repeat(a2[y * w])) << y;
}

TEST(RunWalk, AlphaMaskReturnsStoredRows) {
  const int w = 3, h = 4;
  Words a(size_t(w) * h), b(size_t(w) * h);
  runs_put_uniform(a.data(), 0xC0112233u, w, h);
  runs_put_uniform(b.data(), 0x80000000u, w, h);
  EXPECT_EQ(runs_alpha_mask(a.data(), b.data(), w, h), 1);
  EXPECT_EQ(a[w], 0x8002u);
  // The second picture stores row 1 and repeats rows 2 and 3.
  Words a2(size_t(w) * h), b2 = {2, 0x80000000u, 0, 2, 0x40000000u, 0, 0x8001u, 0, 0, 0, 0, 0};
  runs_put_uniform(a2.data(), 0xC0112233u, w, h);
  EXPECT_EQ(runs_alpha_mask(a2.data(), b2.data(), w, h), 2);
  EXPECT_EQ(runs_form_error(a2, w, h), "");
  EXPECT_EQ(a2[w + 1], 0x30112233u);  // (192 * 65) >> 8 = 48
  EXPECT_EQ(a2[2 * w], 0x8001u);
}

// Run structure of one row: first a run of 10, second transparent 2, literal, transparent 7.
TEST(RunWalk, RunSplitAroundLiteral) {
  const int w = 10;
  Words a = {9, 0xFF000000u, 0, 0, 0, 0, 0, 0, 0, 0};
  Words b = {1, 0x0000FFFFu, 0x80FFFFFFu, 6, 0x0000FFFFu, 0, 0, 0, 0, 0};
  runs_over(a.data(), b.data(), w, 1);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 0xFF000000u);
  EXPECT_EQ(a[2], 0xFF808080u);
  EXPECT_EQ(a[3], 6u);
  EXPECT_EQ(a[4], 0xFF000000u);
  Words lits = {0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu,
                0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu};
  Words a2 = {9, 0xFF000000u, 0, 0, 0, 0, 0, 0, 0, 0};
  runs_over(a2.data(), lits.data(), w, 1);
  for (uint32_t v : a2) EXPECT_EQ(v, 0xFF808080u);
}

TEST(RunWalk, AlphaRulesOnRunsKeepRunColour) {
  // A run of 6 of alpha 200 under six literals of alpha 128: six literals of the run's colour.
  Words a = {5, 0xC8123456u, 0, 0, 0, 0};
  Words lits(6, 0x80ABCDEFu);
  runs_alpha_mask(a.data(), lits.data(), 6, 1);
  for (uint32_t v : a) EXPECT_EQ(v, 0x64123456u);  // (200 * 129) >> 8 = 100
  // Under one run of alpha 128: one run, computed once.
  Words a2 = {5, 0xC8123456u, 0, 0, 0, 0}, run = {5, 0x80000000u, 0, 0, 0, 0};
  runs_alpha_mask(a2.data(), run.data(), 6, 1);
  EXPECT_EQ(a2[0], 5u);
  EXPECT_EQ(a2[1], 0x64123456u);
  // Six literals under a run of the fixing alpha: one run of the fixed word.
  Words a3 = {0xFF010101u, 0xFF020202u, 0xFF030303u, 0xFF040404u, 0xFF050505u, 0xFF060606u};
  Words clear = {5, 0x00000000u + 0xFFFFu, 0, 0, 0, 0};
  runs_alpha_mask(a3.data(), clear.data(), 6, 1);
  EXPECT_EQ(a3[0], 5u);
  EXPECT_EQ(a3[1], 0x0000FFFFu);
}

uint32_t one(RunsOp op, uint32_t d, uint32_t s) {
  op(&d, &s, 1, 1);
  return d;
}
uint32_t one(CountedOp op, uint32_t d, uint32_t s) {
  op(&d, &s, 1, 1);
  return d;
}

TEST(RunRules, WorkedExamples) {
  EXPECT_EQ(one(runs_over, 0xFF000000u, 0x80FFFFFFu), 0xFF808080u);
  EXPECT_EQ(one(runs_over, 0x0000FFFFu, 0x80123456u), 0x80123456u);
  EXPECT_EQ(one(runs_over, 0x00050A0Bu, 0x80123456u), 0x80123456u);
  EXPECT_EQ(one(runs_over_flatten, 0xFF000000u, 0x80FFFFFFu), 0xFF808080u);
  EXPECT_EQ(one(runs_over_flatten, 0xFF000000u, 0x00FFFFFFu), 0xFF000000u);
  EXPECT_EQ(one(runs_over_gamma, 0xFF000000u, 0x80FFFFFFu), 0xFFB5B5B5u);
  EXPECT_EQ(one(runs_over_gamma, 0x0000FFFFu, 0x80123456u), 0x80123456u);

  struct Case {
    RunsOp op;
    uint32_t d, s, want;
  };
  const Case cases[] = {
      {runs_add, 0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {runs_subtract, 0xFF808080u, 0xFFFFFFFFu, 0xFF808080u},
      {runs_multiply, 0xFF808080u, 0xFFFFFFFFu, 0xFF808080u},
      {runs_difference, 0xFF808080u, 0xFFFFFFFFu, 0xFF7F7F7Fu},
      {runs_screen, 0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {runs_overlay, 0xFF808080u, 0xFFFFFFFFu, 0xFFBFBFBFu},
      {runs_recolor, 0xFF808080u, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {runs_add, 0xFF808080u, 0xFF000000u, 0xFF808080u},
      {runs_difference, 0xFF808080u, 0xFF000000u, 0xFF808080u},
      {runs_subtract, 0xFF808080u, 0xFF000000u, 0xFF000000u},
      {runs_multiply, 0xFF808080u, 0xFF000000u, 0xFF000000u},
      {runs_screen, 0xFF808080u, 0xFF000000u, 0xFF808080u},
      {runs_overlay, 0xFF808080u, 0xFF000000u, 0xFF404040u},
      {runs_recolor, 0xFF808080u, 0xFF000000u, 0xFF000000u},
      {runs_recolor, 0x40102030u, 0x64102030u, 0x40102030u},
      {runs_subtract, 0xFF646464u, 0x80000000u, 0xFF000000u},
      {runs_add, 0x40102030u, 0xFFFFFFFFu, 0x40FFFFFFu},
      {runs_add_gamma, 0xFF808080u, 0xFF808080u, 0xFFB5B5B5u},
      {runs_add_gamma, 0xFFC8C8C8u, 0xFFC8C8C8u, 0xFFFFFFFFu},
      {runs_subtract_gamma, 0xFF808080u, 0xFF000000u, 0xFF000000u},
      {runs_subtract_gamma, 0xFF808080u, 0xFFFFFFFFu, 0xFF7D7D7Du},
      {runs_subtract_gamma, 0xFF161616u, 0xFFFFFFFFu, 0xFF000000u},
      {runs_difference_gamma, 0xFF808080u, 0xFFFFFFFFu, 0xFFDCDCDCu},
      {runs_difference_gamma, 0xFF808080u, 0xFF808080u, 0xFF000000u},
      {runs_recolor_gamma, 0xFF808080u, 0xFF123456u, 0xFF123456u},
  };
  for (const Case& c : cases) EXPECT_EQ(one(c.op, c.d, c.s), c.want) << std::hex << c.d << " " << c.s;
  // Transparent first pixels and palette references never change under a blend; a second
  // pixel of alpha 0 changes nothing.
  const RunsOp blends[] = {runs_add, runs_subtract, runs_multiply, runs_difference, runs_screen, runs_overlay,
                           runs_recolor, runs_add_gamma, runs_subtract_gamma, runs_difference_gamma,
                           runs_recolor_gamma};
  for (RunsOp op : blends) {
    EXPECT_EQ(one(op, 0x0000FFFFu, 0xFF808080u), 0x0000FFFFu);
    EXPECT_EQ(one(op, 0x00FF0102u, 0x80808080u), 0x00FF0102u);
    EXPECT_EQ(one(op, 0xFF123456u, 0x00FFFFFFu), 0xFF123456u);
    EXPECT_EQ(one(op, 0xFF123456u, 0x00FF0102u), 0xFF123456u);
    EXPECT_EQ(one(op, 0x40808080u, 0xC0336699u) >> 24, 0x40u);
  }
}

// Over onto an opaque picture: pixels of a first-picture run whose colour changes under second
// literals are written opaque; a first literal keeps its alpha.
TEST(RunRules, OverFlattenOpensRunsOpaque) {
  Words a = {2, 0x80000000u, 0, 0x80000000u};
  Words b = {0x80FFFFFFu, 0x80FFFFFFu, 0x00000000u + 0xFFFFu, 0x80FFFFFFu};
  runs_over_flatten(a.data(), b.data(), 4, 1);
  EXPECT_EQ(a, (Words{0xFF808080u, 0xFF808080u, 0x80000000u, 0x80808080u}));
}

TEST(RunRules, BlendKindTable) {
  EXPECT_EQ(runs_blend_for_kind(16 | 0x80, false), runs_multiply);
  EXPECT_EQ(runs_blend_for_kind(21 | 0x80, false), runs_screen);
  EXPECT_EQ(runs_blend_for_kind(22 | 0x80, true), runs_overlay);
  EXPECT_EQ(runs_blend_for_kind(8, false), runs_subtract);
  EXPECT_EQ(runs_blend_for_kind(8 | 0x80, false), runs_subtract_gamma);
  EXPECT_EQ(runs_blend_for_kind(0, false), runs_over);
  EXPECT_EQ(runs_blend_for_kind(4, true), runs_over_flatten);
  EXPECT_EQ(runs_blend_for_kind(0x80, true), runs_over_gamma);
  EXPECT_EQ(runs_blend_for_kind(24 | 0x80, false), runs_recolor_gamma);
}

TEST(RunRules, AlphaMaskExamples) {
  auto px = [](uint32_t a) { return (a << 24) | 0x123456u; };
  EXPECT_EQ(one(runs_over_accumulate, px(127), px(127)) >> 24, 190u);
  EXPECT_EQ(one(runs_over_accumulate, px(128), px(128)) >> 24, 192u);
  EXPECT_EQ(one(runs_over_accumulate, px(128), 0xFFABCDEFu), 0xFFABCDEFu);
  EXPECT_EQ(one(runs_over_accumulate, px(128), 0x00ABCDEFu), px(128));
  EXPECT_EQ(one(runs_alpha_cut_out, px(128), 0x00000000u + 0xFFFFu), 0xFF000000u);
  EXPECT_EQ(one(runs_alpha_cut_out, 0x0000FFFFu, 0x01000000u) >> 24, 254u);
  EXPECT_EQ(one(runs_alpha_cut_out, px(127), px(127)) >> 24, 191u);
  EXPECT_EQ(one(runs_alpha_cut_out, px(127), px(255)), px(127));
  EXPECT_EQ(one(runs_alpha_difference, px(128), px(128)), 0x0000FFFFu);
  EXPECT_EQ(one(runs_alpha_difference, px(255), px(127)) >> 24, 128u);
  EXPECT_EQ(one(runs_alpha_difference, 0x0000FFFFu, px(127)), 0x7F00FFFFu);
  EXPECT_EQ(one(runs_alpha_mask, px(127), px(1)), 0x0000FFFFu);
  EXPECT_EQ(one(runs_alpha_mask, px(255), px(254)) >> 24, 254u);
  EXPECT_EQ(one(runs_alpha_mask, 0x00FF0102u, px(255)), 0x00FF0102u);
  EXPECT_EQ(one(runs_alpha_mask, 0x00FF0102u, 0x0000FFFFu), 0x0000FFFFu);
  EXPECT_EQ(one(runs_alpha_mask_alt, px(127), px(127)) >> 24, 64u);
  EXPECT_EQ(one(runs_alpha_mask_alt, px(1), px(254)) >> 24, 1u);
  EXPECT_EQ(one(runs_alpha_mask_alt, px(200), px(255)), 0x0000FFFFu);
  EXPECT_EQ(one(runs_alpha_remove, px(128), px(127)) >> 24, 3u);
  EXPECT_EQ(one(runs_alpha_remove, px(254), px(128)) >> 24, 253u);
  EXPECT_EQ(one(runs_alpha_remove, px(254), px(127)) >> 24, 254u);
  EXPECT_EQ(one(runs_alpha_remove, px(100), px(100)), 0x0000FFFFu);
}

}  // namespace

// Rows of a run-coded picture that no repeat word covers.
std::vector<bool> rows_stored(const Words& p, int w, int h) {
  std::vector<bool> stored = run_rows_repeated(p.data(), w, h);
  stored.flip();
  return stored;
}

// A walk over a band of rows alone, cut where both pictures store their row (no repeat word
// there), gives the rows the walk over the whole picture gives, with kept item starts shared by
// the bands as by the whole: over many layers, with repeats in both pictures right above and
// below the cuts, and bands walked in any order.
TEST(RunWalk, BandsCutAtRowsStoredInBothGiveTheWholeWalksRows) {
  const int w = 300, h = 240;
  std::mt19937 rng(5);
  Words whole = runs_scribbled(compressed(blocky_picture(w, h, 77, false, 12), w, h), w, h);
  Words banded = whole;
  ItemStarts whole_starts{}, band_starts{};
  for (int k = 0; k < 8; ++k) {
    Words b(size_t(w) * h, 0x0000FFFFu);
    if (k % 2 == 0) {
      b = blocky_picture(w, h, uint32_t(k * 31 + 1), true, 7);
    } else {
      for (int y = 0; y < h; ++y) {
        if (y / 4 % 3 == 1) continue;  // stretches of rows equal to the one above
        const int at = int(rng() % uint32_t(w)), n = 1 + int(rng() % 90);
        for (int x = at; x < std::min(w, at + n); ++x) b[size_t(y) * w + x] = k == 3 ? 0x80102030u : 0xFF203040u;
      }
    }
    const Words layer = runs_scribbled(compressed(b, w, h), w, h);
    // Cuts: rows stored in both pictures as they are before this layer, 13 rows apart or more.
    // The starts know the first picture's stored rows once a walk has passed over it.
    ASSERT_TRUE(item_starts_bind(&band_starts, banded.data(), w, h));
    if (!band_starts.rows_known) item_starts_rows_learn(&band_starts);
    const std::vector<bool> first_stored = rows_stored(banded, w, h), layer_stored = rows_stored(layer, w, h);
    std::vector<int> cuts{0};
    for (int y = 1; y < h; ++y) {
      ASSERT_EQ(band_starts.repeated[y] == 0, bool(first_stored[size_t(y)])) << "layer " << k << " row " << y;
      if (first_stored[size_t(y)] && layer_stored[size_t(y)] && y - cuts.back() >= 13) cuts.push_back(y);
    }
    ASSERT_GT(cuts.size(), 4u);
    cuts.push_back(h);
    runs_over_flatten_kept(whole.data(), layer.data(), w, h, &whole_starts);
    for (size_t i = cuts.size() - 1; i-- > 0;) {
      const int first = cuts[i], rows = cuts[i + 1] - cuts[i];
      ItemStarts band = item_starts_band(&band_starts, first, rows);
      runs_over_flatten_kept(banded.data() + int64_t(first) * w, layer.data() + int64_t(first) * w, w, rows, &band);
    }
    ASSERT_EQ(banded, whole) << "layer " << k;
  }
  item_starts_release(&whole_starts);
  item_starts_release(&band_starts);
}
