// BUMPMAP and SKETCHMAP on maps classified from small levels: the bands and strokes they write,
// the cells they must leave alone, and the shader random generator they share.
#include <random>

#include "tests/vector/run_fixture.h"
#include "vector/map_patterns.h"
#include "vector/shader_random.h"

namespace {

constexpr uint32_t kOutlineFlag = 16;

class PatternTest : public RunTest {
 protected:
  void TearDown() override {
    shader_random_set(0);
    RunTest::TearDown();
  }
  // 5 x 8: column 2 opaque in rows 1 and 2.
  void column_shape() {
    std::vector<uint32_t> raw(40, T);
    raw[1 * 5 + 2] = raw[2 * 5 + 2] = kInk;
    picture(5, 8, {{0, raw}});
  }
  std::vector<MapCell> map_after(const std::string& script) {
    EXPECT_EQ(compile(script), STATUS_OK);
    EXPECT_EQ(shader_run(&window), STATUS_OK);
    const MapCell* cells = shader_map_cells(program());
    return std::vector<MapCell>(cells, cells + program()->pixel_count);
  }
  static std::vector<int> marked(const std::vector<MapCell>& cells, uint32_t flag) {
    std::vector<int> out;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].flags & flag) out.push_back(int(i));
    }
    return out;
  }
};

TEST(PatternLines, DirectionsAndDigitalLines) {
  int32_t dx, dy;
  pattern_direction(0, 10, 10, 0, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, -500);
  pattern_direction(64, 10, 10, 32767, &dx, &dy);  // square for a square picture
  EXPECT_EQ(dx, 500);
  EXPECT_EQ(dy, 0);
  pattern_direction(32, 10, 10, 0, &dx, &dy);
  EXPECT_EQ(dx, 353);
  EXPECT_EQ(dy, -353);
  // Pixels twice as high as wide: the vertical part halves.
  pattern_direction(0, 10, 10, 21846, &dx, &dy);
  EXPECT_EQ(dy, -250);
  // Aspect 0 and pictures without width or height count as square pixels.
  EXPECT_EQ(pattern_aspect_factor(10, 10, 0), 0);
  EXPECT_EQ(pattern_aspect_factor(0, 10, 21846), 0);
  EXPECT_EQ(pattern_aspect_factor(10, 0, 21846), 0);
  std::vector<int64_t> cells;
  pattern_line(0, 0, 500, 250, 6, 3, &cells);
  EXPECT_EQ(cells, (std::vector<int64_t>{0, 7, 8, 15, 16}));
  cells.clear();
  pattern_line(2, 2, 0, 0, 6, 3, &cells);
  EXPECT_TRUE(cells.empty());
}

TEST_F(PatternTest, BumpMapWithRZeroWalksColumnsUpwards) {
  column_shape();
  // From the bottom the free stretch of five cells puts the band start at row 4; the band
  // reaches the two cells of the shape.
  EXPECT_EQ(marked(map_after("MAPLEVEL 1; BUMPMAP 1 %C5 (@);"), kOutlineFlag),
            (std::vector<int>{1 * 5 + 2, 2 * 5 + 2, 3 * 5 + 2, 4 * 5 + 2}));
  EXPECT_TRUE(marked(map_after("MAPLEVEL 1; BUMPMAP 1 %C5 %M9 (@);"), kOutlineFlag).empty());
  EXPECT_TRUE(marked(map_after("MAPLEVEL 1; BUMPMAP 1 (@);"), kOutlineFlag).empty());
  EXPECT_TRUE(marked(map_after("MAPLEVEL 1; MAPCLEAR; BUMPMAP 1 %C5 (@);"), kOutlineFlag).empty());
}

TEST_F(PatternTest, BumpMapStrengthModes) {
  column_shape();
  const std::vector<MapCell> constant = map_after("MAPLEVEL 1; BUMPMAP 1 %C5 %A1 (@);");
  for (int y : {1, 2, 3, 4}) EXPECT_EQ(constant[size_t(y * 5 + 2)].colour, 0xFF0000u) << y;
  const std::vector<MapCell> gradient = map_after("MAPLEVEL 1; BUMPMAP 1 %C5 %A2 (@);");
  // In front of the shape full strength; into it falling by a third of the range per cell.
  EXPECT_EQ(gradient[size_t(4 * 5 + 2)].colour, 0xFF0000u);
  EXPECT_EQ(gradient[size_t(3 * 5 + 2)].colour, 0xFF0000u);
  EXPECT_EQ(gradient[size_t(2 * 5 + 2)].colour, 0xAB0000u);
  EXPECT_EQ(gradient[size_t(1 * 5 + 2)].colour, 0x560000u);
}

TEST_F(PatternTest, SketchMapIsDeterministicForASeedAndStaysOnShapes) {
  std::vector<uint32_t> raw(30 * 20, T);
  for (int y = 3; y < 17; ++y) {
    for (int x = 4; x < 26; ++x) raw[size_t(y * 30 + x)] = (x + y) % 7 ? kInk : 0xFF0101;
  }
  picture(30, 20, {{0, raw}});
  const std::string script = "MAPLEVEL 1; SKETCHMAP 1 %R40 %W3 %V60 %U30 %E100 %M2 (@);";
  shader_random_set(1234);
  const std::vector<MapCell> first = map_after(script);
  const uint32_t after_first = shader_random_state();
  shader_random_set(1234);
  const std::vector<MapCell> second = map_after(script);
  EXPECT_EQ(shader_random_state(), after_first);
  const std::vector<int> strokes = marked(first, kOutlineFlag);
  EXPECT_EQ(strokes, marked(second, kOutlineFlag));
  EXPECT_FALSE(strokes.empty());
  for (int i : strokes) EXPECT_NE(raw[size_t(i)], T) << "cell " << i;
  const std::vector<MapCell> plain = map_after("MAPLEVEL 1;");
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(first[i].flags & ~kOutlineFlag, plain[i].flags) << "cell " << i;
  }
}

TEST_F(PatternTest, CurvedStrokesBendAwayFromTheirLine) {
  picture(30, 30, {{0, std::vector<uint32_t>(900, kInk)}});
  shader_random_set(9);
  const std::vector<int> straight = marked(map_after("MAPLEVEL 1; SKETCHMAP 1 %R32 %W6 %M10 (@);"), kOutlineFlag);
  shader_random_set(9);
  const std::vector<int> curved = marked(map_after("MAPLEVEL 1; SKETCHMAP 1 %R32 %W6 %M10 %B220 (@);"), kOutlineFlag);
  EXPECT_FALSE(straight.empty());
  EXPECT_FALSE(curved.empty());
  EXPECT_NE(curved, straight);
}

TEST_F(PatternTest, SketchMapWithoutCutsDrawsTwoValuesPerLine) {
  std::vector<uint32_t> raw(12 * 12, kInk);
  picture(12, 12, {{0, raw}});
  shader_random_set(77);
  map_after("MAPLEVEL 1; SKETCHMAP 1 %W2 (@);");
  const uint32_t state = shader_random_state();
  // Two draws for each line, the last of each side being the one that misses the picture.
  uint32_t x = 77;
  int draws = 0;
  while (x != state && draws < 100000) {
    x = (1493 * x + 1789597) & 0x1FFFFF;
    ++draws;
  }
  EXPECT_EQ(draws % 2, 0);
  EXPECT_GT(draws, 4);
  EXPECT_LT(draws, 100);
}

TEST_F(PatternTest, PatternsNeedTheMap) {
  column_shape();
  for (const char* script : {"BUMPMAP 1;", "SKETCHMAP 1;"}) {
    ASSERT_EQ(compile(script), STATUS_OK);
    EXPECT_EQ(shader_run(&window), STATUS_DAMAGED);
    EXPECT_STREQ(program()->error_text, "map missing");
  }
}

TEST(ShaderRandom, GeneratorSequence) {
  shader_random_set(0);
  EXPECT_EQ(shader_random_next(), 1789597u);
  EXPECT_EQ(shader_random_next(), (1493u * 1789597u + 1789597u) & 0x1FFFFFu);
  shader_random_set(0);
}

}  // namespace
