// Filters steered by a strength picture: the weight tables, the strength read at the pixel
// being written and by direction, the constant-weight case agreeing with the recursive blur,
// the run-coded forms agreeing with the raw ones, and results that do not depend on the thread
// count (launchers and OpenMP band bodies alike).
#include <gtest/gtest.h>
#include <omp.h>

#include <functional>

#include "raster/recursive_blur.h"
#include "raster/strength_filters.h"
#include "tests/raster/picture_fixture.h"
#include "tests/support/frame_aspects.h"
#include "tests/support/pixel_words.h"
#include "tests/support/thread_count.h"

namespace {

TEST(StrengthFilters, WeightTables) {
  uint8_t t[512];
  strength_weight_tables(t, 720, 540, k43, 0);
  EXPECT_EQ(t[0], 242);
  for (int i = 1; i < 256; ++i) ASSERT_LE(t[i], t[i - 1]) << i;
  strength_weight_tables(t, 30000, 30000, k43, 0);
  for (int i = 0; i < 512; ++i) ASSERT_GE(t[i], 8) << i;
  strength_weight_tables(t, 4, 4, k43, 3);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(t[i], 255) << i;
}

// A table with 128 at index 255, 64 at index 0 and 8 elsewhere, so each result shows which
// index a step used.
struct MarkedTable {
  uint8_t t[256];
  MarkedTable() {
    for (uint8_t& v : t) v = 8;
    t[0] = 64;
    t[255] = 128;
  }
};

TEST(StrengthFilters, StrengthReadAtThePixelBeingWritten) {
  MarkedTable m;
  Words row = {T, 0xC8000000u, 0xC8000000u, T};
  const Words strength = {0, 0xFF000000u, 0, 0};
  feather_rows_mapped(row.data(), strength.data(), 4, 1, m.t);
  EXPECT_EQ(row, (Words{T, 0x64000000u, 0x7D000000u, T}));
}

TEST(StrengthFilters, DirectedPassesReadTheirOwnBytes) {
  MarkedTable m;
  // Back from transparency at weight 64: 37.5 on 150, then 53.125 on 100.
  const Words expected = {T, 0x35000000u, 0x26000000u, T, T};
  // Rows: left to right by alpha (index 255), right to left by red (0).
  Words row = {T, 0xC8000000u, 0xC8000000u, T, T};
  const Words row_strength(5, 0xFF00FFFFu);
  feather_rows_directed(row.data(), row_strength.data(), 5, 1, m.t);
  EXPECT_EQ(row, expected);
  // Columns: downwards by green (255), upwards by blue (0).
  Words column = {T, 0xC8000000u, 0xC8000000u, T, T};
  const Words column_strength(5, 0xFFFFFF00u);
  feather_columns_directed(column.data(), column_strength.data(), 1, 5, 1, m.t);
  EXPECT_EQ(column, expected);
  // Mapped reads alpha both ways.
  Words mapped = {T, 0xC8000000u, 0xC8000000u, T, T};
  feather_rows_mapped(mapped.data(), row_strength.data(), 5, 1, m.t);
  // At weight 128 both ways: 75 on 150, then 87.5 on 100.
  EXPECT_EQ(mapped, (Words{T, 0x58000000u, 0x4B000000u, T, T}));
}

TEST(StrengthFilters, TransparentStrengthIsTheWeakestConstantBlur) {
  const int w = 90, h = 70;
  const Words in = blocky_picture(w, h, 31);
  const Words strength(in.size(), T);
  uint8_t t[512];
  strength_weight_tables(t, w, h, k43, 1);
  Words steered = in, fixed = in;
  blur_mapped(steered.data(), strength.data(), w, h, k43, 2, 1);
  blur_rows(fixed.data(), w, h, t[0] - 1);
  blur_columns(fixed.data(), w, h, w, t[256] - 1);
  EXPECT_EQ(steered, fixed);
  Words directed = in;
  blur_directed(directed.data(), strength.data(), w, h, k43, 2, 1);
  EXPECT_EQ(directed, fixed);
}

TEST(StrengthFilters, DirectedBlurPushesOneWay) {
  // Strong left to right (alpha), weakest right to left (red 0): a shape at the left border
  // streaks far into the transparent right half, one at the right border barely to the left.
  const int w = 200, h = 3;
  const Words strength(size_t(w) * h, 0xFF00FFFFu);
  auto tail = [&](bool shape_left) {
    Words p(size_t(w) * h, T);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 100; ++x) p[int64_t(y) * w + (shape_left ? x : x + 100)] = 0xFF808080u;
    blur_directed(p.data(), strength.data(), w, h, k43, 0, 0);
    int n = 0;
    for (int x = 0; x < 100; ++x) n += p[int64_t(w) + (shape_left ? x + 100 : x)] != T;
    return n;
  };
  EXPECT_GT(tail(true), 50);
  EXPECT_LE(tail(false), 2);
}

TEST(StrengthFilters, RunCodedFormsMatchRawOnes) {
  const int w = 80, h = 60;
  const Words raw = blocky_picture(w, h, 9);
  const Words strength = blocky_picture(w, h, 10);
  using Raw = std::function<void(uint32_t*)>;
  using Runs = std::function<int32_t(uint32_t*)>;
  struct Case {
    const char* name;
    Raw raw;
    Runs runs;
  } cases[] = {
      {"mapped", [&](uint32_t* p) { blur_mapped(p, strength.data(), w, h, k43, 0, 0); },
       [&](uint32_t* p) { runs_blur_mapped(p, strength.data(), w, h, k43, 0, 0); return -1; }},
      {"mapped gamma counted", [&](uint32_t* p) { blur_mapped_gamma(p, strength.data(), w, h, k43, 0, 2); },
       [&](uint32_t* p) { return runs_blur_mapped_gamma_counted(p, strength.data(), w, h, k43, 0, 2); }},
      {"feather mapped", [&](uint32_t* p) { raw_feather_mapped(p, strength.data(), w, h, k43, 0, 0); },
       [&](uint32_t* p) { runs_feather_mapped(p, strength.data(), w, h, k43, 0, 0); return -1; }},
      {"directed counted", [&](uint32_t* p) { blur_directed(p, strength.data(), w, h, k43, 0, 1); },
       [&](uint32_t* p) { return runs_blur_directed_counted(p, strength.data(), w, h, k43, 0, 1); }},
      {"directed gamma", [&](uint32_t* p) { blur_directed_gamma(p, strength.data(), w, h, k43, 0, 0); },
       [&](uint32_t* p) { runs_blur_directed_gamma(p, strength.data(), w, h, k43, 0, 0); return -1; }},
      {"feather directed counted", [&](uint32_t* p) { raw_feather_directed(p, strength.data(), w, h, k43, 0, 3); },
       [&](uint32_t* p) { return runs_feather_directed_counted(p, strength.data(), w, h, k43, 0, 3); }},
  };
  for (const Case& c : cases) {
    Words expected = raw;
    c.raw(expected.data());
    Words p = compressed(raw, w, h);
    const int32_t rows = c.runs(p.data());
    ASSERT_EQ(runs_form_error(p, w, h), "") << c.name;
    EXPECT_EQ(runs_expanded(p, w, h), expected) << c.name;
    if (rows >= 0) EXPECT_EQ(rows, compress_runs_counted(expected.data(), w, h)) << c.name;
  }
}

TEST(StrengthFilters, NothingVisibleStaysRunCoded) {
  const int w = 40, h = 10;
  const Words raw(size_t(w) * h, T);
  const Words runs = compressed(raw, w, h);
  const Words strength(raw.size(), 0xFFFFFFFFu);
  Words p = runs;
  runs_blur_mapped(p.data(), strength.data(), w, h, k43, 0, 0);
  runs_feather_directed(p.data(), strength.data(), w, h, k43, 0, 0);
  runs_blur_directed(p.data(), strength.data(), w, h, k43, 1, 0);
  EXPECT_EQ(p, runs);
}

TEST(StrengthFilters, SameForAnyThreadCountAndBandBodies) {
  const int w = 640, h = 280;
  const Words in = blocky_picture(w, h, 41);
  const Words strength = blocky_picture(w, h, 42);
  using Op = std::function<void(uint32_t*)>;
  uint8_t tables[512];
  strength_weight_tables(tables, w, h, k43, 0);
  struct Case {
    const char* name;
    Op launched;
    void (*body)(const MappedBand*);
  } cases[] = {
      {"mapped", [&](uint32_t* p) { blur_mapped(p, strength.data(), w, h, k43, 2, 0); }, blur_mapped_band},
      {"mapped gamma", [&](uint32_t* p) { blur_mapped_gamma(p, strength.data(), w, h, k43, 2, 0); },
       blur_mapped_gamma_band},
      {"feather mapped", [&](uint32_t* p) { feather_mapped(p, strength.data(), w, h, k43, 0); }, feather_mapped_band},
      {"directed", [&](uint32_t* p) { blur_directed(p, strength.data(), w, h, k43, 2, 0); }, blur_directed_band},
      {"directed gamma", [&](uint32_t* p) { blur_directed_gamma(p, strength.data(), w, h, k43, 2, 0); },
       blur_directed_gamma_band},
      {"feather directed", [&](uint32_t* p) { feather_directed(p, strength.data(), w, h, k43, 0); },
       feather_directed_band},
  };
  for (const Case& c : cases) {
    Words one = in, many = in, banded = in;
    {
      Threads t(1);
      c.launched(one.data());
    }
    {
      Threads t(4);
      c.launched(many.data());
    }
    MappedBand band{banded.data(), strength.data(), tables, w, h, 2};
#pragma omp parallel num_threads(3)
    c.body(&band);
    EXPECT_EQ(one, many) << c.name;
    EXPECT_EQ(banded, one) << c.name;
    EXPECT_NE(one, in) << c.name;
  }
}

}  // namespace
