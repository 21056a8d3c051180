// The unfocus map passes: the three methods against an independent numpy model of their line
// rules (rows, then columns), their edge cases, the parallel bodies with several team sizes
// against the serial passes, and the alpha union.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "renderer/render_slot.h"
#include "renderer/unfocus_kernels.h"
#include "tests/renderer/model_scripts.h"
#include "tests/renderer/test_pictures.h"
#include "tests/support/numpy_models.h"

namespace {

// A kernel table built for a map, freed with the fixture.
struct Kernels {
  // Starts zeroed, so slots that the map does not need stay at length 0 with a null kernel, which
  // json() skips and free() accepts. The fixture owns the kernels: pass it by reference, since a
  // copy would free them a second time.
  UnfocusKernelTable table{};
  Kernels(const std::vector<uint16_t>& map, int64_t key) {
    // This is an EXPECT because gtest's fatal assertions return from the function and cannot be
    // used in a constructor.
    EXPECT_EQ(unfocus_kernels_prepare(map.data(), &table, int64_t(map.size()), 0, key), STATUS_OK);
  }
  ~Kernels() {
    for (KernelSlot& s : table.slots) std::free(s.kernel);
  }
  // Writes the filled slots as an object from slot number to weight list, such as
  // {"0":[...],"7":[...]}. The flag places the commas, because slot 0 may be empty and the index
  // cannot tell which entry comes first.
  std::string json() const {
    std::string out = "{";
    bool first = true;
    for (int i = 0; i < 256; ++i) {
      const KernelSlot& s = table.slots[i];
      if (s.length == 0) continue;
      std::vector<uint64_t> weights;
      for (int64_t j = 0; j < s.length; ++j) weights.push_back(s.kernel[j].weight);
      out += std::string(first ? "" : ",") + "\"" + std::to_string(i) + "\":" + json_list(weights);
      first = false;
    }
    return out + "}";
  }
};

std::vector<uint16_t> random_map(int64_t n, uint32_t seed) {
  std::vector<uint16_t> map(static_cast<size_t>(n));
  for (uint16_t& v : map) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t r = seed >> 16;
    // About a fifth of the values become 0 and another fifth 65535, so both ends of the range
    // occur often among arbitrary strengths: r = 10 gives 0, r = 11 gives 65535 and r = 12 stays
    // 12. The high half of the seed is used because the low bits of such a generator repeat
    // quickly.
    v = uint16_t(r % 5 == 0 ? 0 : r % 5 == 1 ? 65535 : r);
  }
  return map;
}

struct Method {
  const char* name;
  int64_t row_rate, row_shift, column_rate, column_shift;
};

// The reference for the parallel bodies. Rows go first and columns then work on their result in
// the same frame; the order matters because the passes round and do not commute in general.
void run_serial(const Method& m, Pixel16* frame, const uint16_t* map, const UnfocusKernelTable* table, int64_t w,
                int64_t h) {
  const std::string name = m.name;
  if (name == "scatter") {
    // One line of accumulators serves both passes, so it must fit the longer of a row and a
    // column.
    std::vector<BlurAccumulator> work(size_t(std::max(w, h)));
    unfocus_scatter_rows(frame, map, table, work.data(), w, h);
    unfocus_scatter_columns(frame, map, table, work.data(), w, h, w);
  } else if (name == "smear") {
    unfocus_smear_rows(frame, map, w, h, m.row_rate, m.row_shift);
    unfocus_smear_columns(frame, map, w, h, w, m.column_rate, m.column_shift);
  } else {
    unfocus_peel_rows(frame, map, w, h, m.row_rate, m.row_shift);
    unfocus_peel_columns(frame, map, w, h, w, m.column_rate, m.column_shift);
  }
}

// The team is the number of threads asked for, while planned is the number of work slices the
// scatter job is told about. They are separate so that a test can run a team larger or smaller
// than planned. Smear and peel need no work memory and ignore planned.
void run_parallel(const Method& m, Pixel16* frame, const uint16_t* map, const UnfocusKernelTable* table, int64_t w,
                  int64_t h, int team, int planned) {
  const std::string name = m.name;
  if (name == "scatter") {
    const int64_t slice = std::max(w, h);
    std::vector<BlurAccumulator> work(size_t(slice * planned));
    // The table is given twice, for rows and for columns, to match run_serial. The work buffer
    // holds planned slices of max(w, h) accumulators and outlives the parallel region, which ends
    // with a barrier.
    const UnfocusScatterJob job{frame, map, table, table, work.data(), slice, int32_t(w), int32_t(h), planned};
#pragma omp parallel num_threads(team)
    unfocus_scatter_part(&job);
    return;
  }
  const UnfocusRateJob job{frame,      map,        m.row_rate,           m.column_rate,
                           int32_t(w), int32_t(h), int32_t(m.row_shift), int32_t(m.column_shift)};
  if (name == "smear") {
#pragma omp parallel num_threads(team)
    unfocus_smear_part(&job);
  } else {
#pragma omp parallel num_threads(team)
    unfocus_peel_part(&job);
  }
}

// Smear and peel get different rates and shifts for rows and columns, so exchanging the two
// directions would change the result. Scatter takes its strength from the kernels, and its zeros
// are not used.
const Method kMethods[] = {{"scatter", 0, 0, 0, 0},
                           {"smear", 3000, 10, 9000, 12},
                           {"peel", 3000, 10, 9000, 12},
                           {"smear", 40000, 6, 1, 0},
                           {"peel", 1, 0, 40000, 6}};

TEST(UnfocusMap, EveryMethodMatchesTheNumpyModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3-numpy is not installed (scripts/setup installs it)";
  // The sides differ so that a mix-up of width and height cannot go unnoticed.
  const int64_t w = 13, h = 10;
  const std::vector<Pixel16> picture = shapes_picture(w, h, 31);
  const std::vector<uint16_t> map = random_map(w * h, 8);
  const Kernels kernels(map, int64_t(h) << 16);
  std::vector<int> words, map_list(map.begin(), map.end());
  for (const Pixel16& q : picture) words.insert(words.end(), {q.a, q.r, q.g, q.b});
  std::string json = "{\"unfocus\":[";
  std::vector<std::vector<Pixel16>> results;
  for (size_t c = 0; c < std::size(kMethods); ++c) {
    const Method& m = kMethods[c];
    std::vector<Pixel16> p = picture;
    run_serial(m, p.data(), map.data(), &kernels.table, w, h);
    results.push_back(p);
    json += std::string(c ? "," : "") + "{\"method\":\"" + m.name + "\",\"width\":" + std::to_string(w) +
            ",\"height\":" + std::to_string(h) + ",\"row_rate\":" + std::to_string(m.row_rate) +
            ",\"row_shift\":" + std::to_string(m.row_shift) + ",\"column_rate\":" + std::to_string(m.column_rate) +
            ",\"column_shift\":" + std::to_string(m.column_shift) + ",\"row_kernels\":" + kernels.json() +
            ",\"column_kernels\":" + kernels.json() + ",\"frame\":" + json_list(words) +
            ",\"map\":" + json_list(map_list) + "}";
  }
  // The cases go to the script in one call, and the answers are found by their index in kMethods.
  const ModelResults want = run_numpy_models(renderer_model_script("morph_models.py"), json + "]}");
  for (size_t c = 0; c < std::size(kMethods); ++c) {
    const std::vector<double>& model = want.at("unfocus " + std::to_string(c) + " 0");
    ASSERT_EQ(model.size(), size_t(4 * w * h));
    // Without this check, a pass and a model that both left the picture alone would count as a
    // match.
    EXPECT_FALSE(same_pixels(results[c], picture)) << kMethods[c].name << " changed something";
    for (int64_t i = 0; i < w * h; ++i) {
      const Pixel16& q = results[c][size_t(i)];
      EXPECT_EQ(q.a, model[size_t(4 * i)]) << "case " << c << " pixel " << i;
      EXPECT_EQ(q.r, model[size_t(4 * i + 1)]) << "case " << c << " pixel " << i;
      EXPECT_EQ(q.g, model[size_t(4 * i + 2)]) << "case " << c << " pixel " << i;
      EXPECT_EQ(q.b, model[size_t(4 * i + 3)]) << "case " << c << " pixel " << i;
    }
  }
}

TEST(UnfocusMap, BodiesGiveTheSerialResultForAnyTeam) {
  // The 4 x 4 picture has fewer lines than the largest team has threads, and 9 x 5 does not divide
  // evenly among 2 or 8.
  for (const auto& [w, h] : {std::pair<int64_t, int64_t>{16, 16}, {4, 4}, {9, 5}}) {
    const std::vector<Pixel16> picture = shapes_picture(w, h, uint32_t(w * h));
    const std::vector<uint16_t> map = random_map(w * h, uint32_t(w));
    const Kernels kernels(map, int64_t(h) << 15);
    for (const Method& m : kMethods) {
      std::vector<Pixel16> serial = picture;
      run_serial(m, serial.data(), map.data(), &kernels.table, w, h);
      for (int team : {1, 2, 3, 8})
        for (int planned : {1, 3, 8}) {
          std::vector<Pixel16> p = picture;
          run_parallel(m, p.data(), map.data(), &kernels.table, w, h, team, planned);
          EXPECT_TRUE(same_pixels(p, serial)) << m.name << " " << w << "x" << h << " team " << team;
        }
    }
  }
}

TEST(UnfocusMap, TransparentLinesStayTransparent) {
  const int64_t w = 8, h = 8;
  // The colour words are nonzero under alpha 0, so a pass that touches them can be detected. Smear
  // may change them, and for it only the alpha is checked.
  std::vector<Pixel16> picture(size_t(w * h), Pixel16{0, 100, 200, 300});
  const std::vector<uint16_t> map = random_map(w * h, 3);
  const Kernels kernels(map, 8 << 16);
  for (const Method& m : kMethods) {
    std::vector<Pixel16> p = picture;
    run_serial(m, p.data(), map.data(), &kernels.table, w, h);
    for (const Pixel16& q : p) EXPECT_EQ(q.a, 0) << m.name;
    if (std::string(m.name) != "smear") {
      EXPECT_TRUE(same_pixels(p, picture)) << m.name << " keeps colour words";
    }
  }
}

TEST(UnfocusMap, PeelRisesFromTheEdgeAndFullStepsChangeNothing) {
  // One row: transparent, then opaque. Map 65535 gives the smallest step weight, 256.
  std::vector<Pixel16> row = {{0, 1, 1, 1}, {65535, 2, 2, 2}, {65535, 3, 3, 3}, {65535, 4, 4, 4}, {65535, 5, 5, 5}};
  const std::vector<uint16_t> strong(5, 65535);
  unfocus_peel_rows(row.data(), strong.data(), 5, 1, 1000, 0);
  EXPECT_EQ(row[0].a, 0);
  // With step weight 256 out of 32768 the first opaque pixel falls to 65535 * 256 >> 15 = 511.
  EXPECT_EQ(row[1].a, (65535 * 256) >> 15) << "the run starts low at the edge";
  for (size_t i = 2; i < row.size(); ++i) EXPECT_GT(row[i].a, row[i - 1].a) << "and rises toward 65535";
  EXPECT_EQ(row[4].r, 5) << "colour words are not touched";
  // A step weight of 32768 (map 0 with a large rate) keeps every alpha and every colour.
  std::vector<Pixel16> soft = {{0, 1, 1, 1}, {40000, 2, 2, 2}, {65535, 3, 3, 3}, {20000, 4, 4, 4}, {0, 5, 5, 5}};
  const std::vector<Pixel16> kept = soft;
  const std::vector<uint16_t> none(5, 0);
  unfocus_peel_rows(soft.data(), none.data(), 5, 1, 1 << 20, 0);
  EXPECT_TRUE(same_pixels(soft, kept));
  // The peel left soft equal to kept, so the smear starts from the same row and can be compared
  // with the same copy.
  unfocus_smear_rows(soft.data(), none.data(), 5, 1, 1 << 20, 0);
  for (size_t i = 0; i < soft.size(); ++i) EXPECT_EQ(soft[i].a, kept[i].a) << i;
}

TEST(UnfocusMap, ScatterOfALineOfOneKeepsItsAlpha) {
  const std::vector<uint16_t> map = {0xFF00};
  const Kernels kernels(map, 1 << 20);
  std::vector<Pixel16> p = {{12345, 40000, 50000, 60000}};
  BlurAccumulator work[1];
  // With a single pixel there is no neighbour to give alpha to or take it from, so both passes
  // must return the full 12345 whatever the kernel's length.
  unfocus_scatter_rows(p.data(), map.data(), &kernels.table, work, 1, 1);
  unfocus_scatter_columns(p.data(), map.data(), &kernels.table, work, 1, 1, 1);
  EXPECT_EQ(p[0].a, 12345);
}

// The expected alpha is first + second * (1 - first) on the 16-bit scale. For two halves, 16384 *
// 32767 >> 15 is 16383, which gives 49151, about three quarters. A zero on either side leaves the
// other alpha, and a full one stays 65535.
TEST(AlphaUnion, Cases) {
  const struct {
    uint16_t first, second, want;
  } cases[] = {{1000, 0, 1000},
               {1000, 65535, 65535},
               {0, 500, 500},
               {32768, 32768, uint16_t(32768 + ((16384u * 32767u) >> 15))},
               {65535, 1, 65535}};
  std::vector<Pixel16> first, second;
  for (const auto& c : cases) {
    first.push_back({c.first, 7, 8, 9});
    second.push_back({c.second, 1, 2, 3});
  }
  // The union is written into the first run. The second has other colour words, so copying whole
  // pixels would show up below.
  alpha_union_run(first.data(), second.data(), int64_t(first.size()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(first[i].a, cases[i].want) << i;
    EXPECT_EQ(first[i].r, 7) << "colour words are not touched";
  }
}

}  // namespace
