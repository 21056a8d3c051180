// The level commands CLEAR, SWAP, NORM and MIRROR against the numpy model, OVER through the
// run-coded composition, and PATCHER on rows whose gaps and specks are known.
#include <random>

#include "tests/support/numpy_models.h"
#include "tests/support/source_paths.h"
#include "tests/vector/run_fixture.h"
#include "vector/shader_over.h"

namespace {

// Scripts of level commands run on small pictures, and the levels they leave are checked in one of
// three ways. CLEAR, SWAP, NORM and MIRROR are compared with a Python model that replays a
// hand-written list of operations on the same random levels. OVER is compared with the composition
// of single pixels, and PATCHER with rows written out in full. Scripts count levels from 1, while
// picture(), level_pixels() and the model's operations count from 0.
constexpr int32_t kLevelW = 8, kLevelH = 5;

std::vector<uint32_t> coloured_level(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> raw(size_t(kLevelW * kLevelH));
  for (uint32_t& p : raw) {
    // About a third of the pixels are T or a palette reference. The true colours get an alpha of 1
    // to 255, never 0, so that none falls into the range of the references.
    switch (random() % 6) {
      case 0: p = T; break;
      case 1: p = 0x800101; break;
      default: p = uint32_t(1 + random() % 255) << 24 | (random() & 0xFFFFFF);
    }
  }
  return raw;
}

using LevelTest = RunTest;

TEST_F(LevelTest, LevelOperationsMatchTheModel) {
  if (!numpy_available()) GTEST_SKIP() << "python3 with numpy is not installed";
  // The two strings must be kept in step by hand, defaults included. A mirror operation lists
  // level, H and V, with H 1 unless given: MIRROR 3 %V1 is 2,1,1. A norm operation lists level, E,
  // O, B and M: NORM 3 %E1 %M200 is 2,1,0,1,200, where O stays 0 and B stays 1.
  struct Case {
    const char* script;
    const char* ops;  // JSON list of operations of the model
  } cases[] = {
      {"MIRROR 1; MIRROR 2 %H0 %V1; MIRROR 3 %V1;",
       "[[\"mirror\",0,1,0],[\"mirror\",1,0,1],[\"mirror\",2,1,1]]"},
      {"MIRROR 1 %H0; MIRROR 4 %V1;", "[[\"mirror\",0,0,0],[\"mirror\",3,0,1]]"},
      {"NORM 1; NORM 2 %O1; NORM 3 %E1 %M200;",
       "[[\"norm\",0,0,0,1,128],[\"norm\",1,0,1,1,128],[\"norm\",2,1,0,1,200]]"},
      {"NORM 1 %O1 %E1 %M60 %B0; NORM 2 %B0;",
       "[[\"norm\",0,1,1,0,60],[\"norm\",1,0,0,0,128]]"},
      {"CLEAR 1 4;", "[[\"clear\",0],[\"clear\",3]]"},
      {"MIRROR 1; SWAP 1; SWAP 1;", "[[\"mirror\",0,1,0],[\"swap\",0],[\"swap\",0]]"},
      {"SWAP 1; MIRROR 1; SWAP 1;", "[[\"swap\",0],[\"mirror\",0,1,0],[\"swap\",0]]"},
      {"MIRROR 2; SWAP 2; CLEAR 2; SWAP 2; SWAP 2; MIRROR 2 %V1;",
       "[[\"mirror\",1,1,0],[\"swap\",1],[\"clear\",1],[\"swap\",1],[\"swap\",1],"
       "[\"mirror\",1,1,1]]"},
      {"SWAP 4; CLEAR 4; SWAP 4;", "[[\"swap\",3],[\"clear\",3],[\"swap\",3]]"},
  };
  std::string json = "{\"page_now\": 0, \"tables\": {}, \"cases\": [";
  std::vector<std::vector<std::vector<uint32_t>>> results;
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].script);
    std::vector<std::pair<int, std::vector<uint32_t>>> levels;
    std::string levels_json = "{";
    for (int k = 0; k < 3; ++k) {
      levels.emplace_back(k, coloured_level(uint32_t(n * 3 + uint32_t(k))));
      levels_json += std::string(k ? "," : "") + "\"" + std::to_string(k) + "\": " +
                     json_list(levels.back().second);
    }
    const ObjectId id = picture(kLevelW, kLevelH, levels, ("case" + std::to_string(n)).c_str());
    ASSERT_EQ(compile(cases[n].script), STATUS_OK);
    ASSERT_EQ(shader_run(&window), STATUS_OK);
    json += std::string(n ? "," : "") + "{\"kind\": \"levels\", \"w\": " + std::to_string(kLevelW) +
            ", \"h\": " + std::to_string(kLevelH) + ", \"levels\": " + levels_json + "}, \"ops\": " +
            cases[n].ops + "}";
    results.emplace_back();
    // Only levels 0 to 2 were stored, but eight are read back, so a level that a command creates
    // by mistake shows up as well.
    for (int k = 0; k < 8; ++k) results.back().push_back(level_pixels(id, k, kLevelW, kLevelH));
  }
  json += "]}";
  const ModelResults model =
      run_numpy_models(source_path("tests/vector/colour_model.py"), json);
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].script);
    for (int k = 0; k < 8; ++k) {
      const auto found = model.find("case " + std::to_string(n) + " level" + std::to_string(k));
      const std::vector<uint32_t>& got = results[n][size_t(k)];
      // The model leaves out levels that do not exist, and for those the engine has to return no
      // pixels.
      if (found == model.end()) {
        EXPECT_TRUE(got.empty()) << "level " << k << " should not exist";
        continue;
      }
      ASSERT_EQ(got.size(), found->second.size()) << "level " << k;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], uint32_t(found->second[i])) << "level " << k << " pixel " << i;
      }
    }
  }
}

TEST_F(LevelTest, NormOfAFieldWithoutRowsLeavesTheLevel) {
  // The picture has a single row and %E1 leaves NORM none to work on, so each pixel must come back
  // unchanged, alpha included.
  const std::vector<uint32_t> row{0xFF102030, 0x80405060, T};
  const ObjectId id = picture(3, 1, {{0, row}});
  ASSERT_EQ(compile("NORM 1 %E1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(level_pixels(id, 0, 3, 1), row);
}

// The script names levels 0, 1 and 4 in stored numbering, but only 1 exists. It must stay in the
// order though it is now wholly transparent, and the other two must not appear.
TEST_F(LevelTest, ClearOfALevelNoOneMadeCreatesNothing) {
  const ObjectId id = picture(2, 2, {{1, {T, T, T, 0xFF000000}}});
  ASSERT_EQ(compile("CLEAR 1 2 5;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(level_order(id), std::vector<int>{1});
  EXPECT_EQ(level_pixels(id, 1, 2, 2), std::vector<uint32_t>(4, T));
}

TEST_F(LevelTest, OverCompositesEachOverlayInTurn) {
  const std::vector<uint32_t> target = coloured_level(1), a = coloured_level(2),
                              b = coloured_level(3);
  const ObjectId id = picture(kLevelW, kLevelH, {{0, target}, {2, a}, {4, b}});
  ASSERT_EQ(compile("OVER 1 3 5;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  std::vector<uint32_t> expected(target.size());
  for (size_t i = 0; i < target.size(); ++i) {
    // The result of the first overlay is the target of the second, so the order in the script
    // matters. Using shader_over_pixel for the expected values checks that order, not the formula
    // of one pixel.
    expected[i] = shader_over_pixel(shader_over_pixel(target[i], a[i], nullptr), b[i], nullptr);
  }
  EXPECT_EQ(level_pixels(id, 0, kLevelW, kLevelH), expected);
  EXPECT_EQ(level_pixels(id, 2, kLevelW, kLevelH), a);
}

// The missing overlay is not a compile error; it stops the script when it runs.
TEST_F(LevelTest, OverWithoutAnOverlayStops) {
  picture(2, 1, {{0, {T, T}}});
  ASSERT_EQ(compile("OVER 1;"), STATUS_OK);
  EXPECT_EQ(shader_run(&window), STATUS_DAMAGED);
  EXPECT_STREQ(program()->error_text, "overlay level missing");
}

TEST_F(LevelTest, PatcherFillsShortRunsAfterLongOnes) {
  scene_palette(1, {"none", "%A1", "%B1"});
  // x is a reference to index 2 of page 1, tagged %B1, so the key (A) does not match it and the
  // speck stays.
  constexpr uint32_t a = 0xFF112233, b = 0xFF445566, c = 0xFF778899, x = 0xFF0102;
  // Without %A a run of two is still short and a run of three sets the fill. With %A16 three is
  // too few: a, a, a, b keeps its b, while four a's fill the two b's after them.
  struct Case {
    const char* script;
    std::vector<uint32_t> row, expected;
  } cases[] = {
      // A run of three makes its colour the fill; the short runs after it take it.
      {"PATCHER 1;", {a, a, a, b, a, a, a, c}, {a, a, a, a, a, a, a, c}},
      {"PATCHER 1;", {a, a, a, b, b, c, c, c}, {a, a, a, a, a, c, c, c}},
      // The last pixel of a line is never overwritten.
      {"PATCHER 1;", {a, a, a, b}, {a, a, a, b}},
      // A speck inside transparency is erased, unless the key refuses its class.
      {"PATCHER 1;", {T, T, T, x, T, T, T}, {T, T, T, T, T, T, T}},
      {"PATCHER 1 (A);", {T, T, T, x, T, T, T}, {T, T, T, x, T, T, T}},
      // A larger limit (A = 16 gives 2) needs longer runs before it fills.
      {"PATCHER 1;", {a, a, a, b, c, c, c}, {a, a, a, a, c, c, c}},
      {"PATCHER 1 %A16;", {a, a, a, b, c, c, c}, {a, a, a, b, c, c, c}},
      {"PATCHER 1 %A16;", {a, a, a, a, b, b, a, c, c, c}, {a, a, a, a, a, a, a, c, c, c}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const int32_t w = int32_t(c.row.size());
    const ObjectId id = picture(w, 1, {{0, c.row}}, ("row" + std::to_string(n++)).c_str());
    ASSERT_EQ(compile(c.script), STATUS_OK);
    ASSERT_EQ(shader_run(&window), STATUS_OK);
    EXPECT_EQ(level_pixels(id, 0, w, 1), c.expected);
  }
}

// In a picture one pixel wide each row is a single pixel, the last of its line and so kept. The b
// can therefore only be filled along the column, by the three a's above it.
TEST_F(LevelTest, PatcherWorksAlongColumnsToo) {
  constexpr uint32_t a = 0xFF112233, b = 0xFF445566;
  const ObjectId id = picture(1, 5, {{0, {a, a, a, b, a}}});
  ASSERT_EQ(compile("PATCHER 1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(level_pixels(id, 0, 1, 5), std::vector<uint32_t>(5, a));
}

}  // namespace
