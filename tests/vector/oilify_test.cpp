// OILIFY on maps classified from small levels: its worked values, the cells it may change, and
// results that do not depend on the thread count.
#include <random>

#include "tests/support/thread_count.h"
#include "tests/vector/run_fixture.h"
#include "vector/oilify.h"

namespace {

// Pixels from a pool of transparent, palette and true colours, some of them differing in strength
// or by one step of blue. About half repeat the pixel before them, also across a row's end, so
// that there are runs as well as single pixels. The seed fixes the whole picture. The test for i >
// 0 comes first, as pixel 0 has nothing to repeat.
std::vector<uint32_t> varied_level(int32_t w, int32_t h, uint32_t seed) {
  static const uint32_t pool[] = {T,          0xFF0101,   0x800101,   0xFF0102,  0x400102,
                                  0xFF102030, 0xFF102031, 0x80102032, 0xFF405060};
  std::mt19937 random(seed);
  std::vector<uint32_t> raw(size_t(w * h));
  for (size_t i = 0; i < raw.size(); ++i) {
    raw[i] = i > 0 && random() % 2 ? raw[i - 1] : pool[random() % std::size(pool)];
  }
  return raw;
}

class OilifyTest : public RunTest {
 protected:
  // Returns a copy, so that the results of several scripts can be held side by side while the
  // program's own cells are replaced. The checks are EXPECT because ASSERT needs a function that
  // returns void.
  std::vector<MapCell> map_after(const std::string& script) {
    EXPECT_EQ(compile(script), STATUS_OK);
    EXPECT_EQ(shader_run(&window), STATUS_OK);
    const MapCell* cells = shader_map_cells(program());
    return std::vector<MapCell>(cells, cells + program()->pixel_count);
  }
  static std::vector<uint32_t> colours(const std::vector<MapCell>& cells) {
    std::vector<uint32_t> out;
    for (const MapCell& c : cells) out.push_back(c.colour);
    return out;
  }
  static std::vector<uint32_t> flags(const std::vector<MapCell>& cells) {
    std::vector<uint32_t> out;
    for (const MapCell& c : cells) out.push_back(c.flags);
    return out;
  }
};

TEST_F(OilifyTest, StepCountFollowsR) {
  // R 0 still gives one step, the cell itself. The count reaches its end just before the top of
  // the range: 253 gives 88, while 254 and 255 both give 89.
  EXPECT_EQ(oilify_steps(0), 1u);
  EXPECT_EQ(oilify_steps(128), 45u);
  EXPECT_EQ(oilify_steps(253), 88u);
  EXPECT_EQ(oilify_steps(254), 89u);
  EXPECT_EQ(oilify_steps(255), 89u);
}

TEST_F(OilifyTest, CellsThatCountOnlyThemselvesKeepTheirColours) {
  scene_palette(1, {"none", "%A1", "%B1"});
  picture(12, 9, {{0, varied_level(12, 9, 3)}});
  const std::vector<MapCell> before = map_after("MAPLEVEL 1;");
  // With R 0 a cell has no votes but its own, and voting by channel cannot change that. The key
  // (Z) selects nothing, since the palette's names carry A and B alone.
  for (const char* script : {"MAPLEVEL 1; OILIFY %R0;", "MAPLEVEL 1; OILIFY %R0 %C1;",
                             "MAPLEVEL 1; OILIFY (Z);"}) {
    SCOPED_TRACE(script);
    const std::vector<MapCell> after = map_after(script);
    EXPECT_EQ(colours(after), colours(before));
    EXPECT_EQ(flags(after), flags(before));
  }
}

TEST_F(OilifyTest, TheMostFrequentColourAndStrengthWin) {
  constexpr uint32_t ink = 0xFF0101, odd = 0xFF0102, weak = 0x800101;
  std::vector<uint32_t> raw(49, ink);
  // The centre differs in palette index, its left neighbour only in strength (0x80 against 0xFF).
  // The other 47 pixels outvote both, so index and strength each have to come out as the
  // majority's.
  raw[3 * 7 + 3] = odd;
  raw[3 * 7 + 2] = weak;
  picture(7, 7, {{0, raw}});
  const std::vector<MapCell> after = map_after("MAPLEVEL 1; OILIFY;");
  EXPECT_EQ(after[3 * 7 + 3].colour, ink);
  EXPECT_EQ(after[3 * 7 + 2].colour, ink);
  // A border cell stops the walk once counted: a corner sees itself and its first neighbours.
  EXPECT_EQ(after[0].colour, ink);
}

TEST_F(OilifyTest, ChannelVotesGiveAMixedTrueColour) {
  // Every true colour has a red of its own, so no colour key wins much; green agrees everywhere
  // and blue mostly takes 0x31.
  std::vector<uint32_t> raw(25);
  for (size_t i = 0; i < raw.size(); ++i) {
    // Red is the pixel's number, 0 to 24. Blue is 0x30 for the seven multiples of 4 and 0x31 for
    // the other 18.
    raw[i] = 0xFF002000u | uint32_t(i) << 16 | (i % 4 ? 0x31u : 0x30u);
  }
  picture(5, 5, {{0, raw}});
  const std::vector<MapCell> plain = map_after("MAPLEVEL 1; OILIFY %R40;");
  const std::vector<MapCell> voted = map_after("MAPLEVEL 1; OILIFY %R40 %C1;");
  const uint32_t centre = 2 * 5 + 2;
  // The centre is pixel 12, a multiple of 4, so its own blue is 0x30 and the vote has to turn it
  // into 0x31. Red is masked out because no value of it has a majority.
  EXPECT_EQ(voted[centre].colour & 0xFF00FFFFu, 0xFF002031u);
  EXPECT_EQ(plain[centre].colour >> 24, 0xFFu);
}

TEST_F(OilifyTest, OnlySelectedCellsChangeAndThreadsDoNotMatter) {
  scene_palette(1, {"none", "%A1", "%B1"});
  picture(40, 30, {{0, varied_level(40, 30, 11)}});
  const std::vector<MapCell> before = map_after("MAPLEVEL 1;");
  for (const char* script : {"MAPLEVEL 1; OILIFY (A);", "MAPLEVEL 1; OILIFY %A200 %C1 %R200;",
                             "MAPLEVEL 1; OILIFY %A90;"}) {
    SCOPED_TRACE(script);
    std::vector<MapCell> serial;
    {
      // One thread for this run alone: the block ends before the second run, which uses the usual
      // thread count.
      Threads one(1);
      serial = map_after(script);
    }
    const std::vector<MapCell> parallel = map_after(script);
    EXPECT_EQ(colours(serial), colours(parallel));
    // OILIFY rewrites colours; the flags must still be those MAPLEVEL gave.
    EXPECT_EQ(flags(parallel), flags(before));
    const bool keyed = std::string(script).find("(A)") != std::string::npos;
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
      // Colours up to 0xFFFF count as no colour. With the key (A) a cell must also carry A's flag,
      // 64.
      const bool selected = before[i].colour > 0xFFFF && (!keyed || (before[i].flags & 64));
      if (!selected) {
        EXPECT_EQ(parallel[i].colour, before[i].colour) << "cell " << i;
      }
      changed += parallel[i].colour != before[i].colour;
    }
    // Without this, an OILIFY that did nothing would pass all the checks above.
    EXPECT_GT(changed, 0u);
  }
}

}  // namespace
