// STROKE on maps classified from small levels: what it draws for selected cells, the options
// that keep or invert coverage, the merge modes that must not weaken pixels, and the wobble's
// use of the shader random generator.
#include <cmath>

#include "tests/vector/run_fixture.h"
#include "vector/shader_random.h"

namespace {

constexpr int32_t N = 15;

class StrokeTest : public RunTest {
 protected:
  void TearDown() override {
    shader_random_set(0);
    RunTest::TearDown();
  }
  // Level 1 holds ink at the given cells; level 2 the given background.
  ObjectId dots(const std::vector<int>& at, uint32_t background = T, const char* name = "pic") {
    std::vector<uint32_t> raw(N * N, T);
    for (int i : at) raw[size_t(i)] = kInk;
    std::vector<std::pair<int, std::vector<uint32_t>>> levels{{0, raw}};
    if (background != T) levels.emplace_back(1, std::vector<uint32_t>(N * N, background));
    return picture(N, N, levels, name);
  }
  std::vector<uint32_t> run(ObjectId id, const std::string& script) {
    EXPECT_EQ(compile(script), STATUS_OK);
    EXPECT_EQ(shader_run(&window), STATUS_OK);
    return level_pixels(id, 1, N, N);
  }
};

constexpr int kCentre = 7 * N + 7;

TEST_F(StrokeTest, NothingSelectedDrawsNothingAndInversionCoversAll) {
  const ObjectId id = dots({kCentre});
  EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %S8 (Z);"), std::vector<uint32_t>(N * N, T));
  EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %S8 %X1 (Z);"), std::vector<uint32_t>(N * N, 0xFF000000u));
}

TEST_F(StrokeTest, AStampAroundEachSelectedCell) {
  const ObjectId id = dots({kCentre});
  const std::vector<uint32_t> out = run(id, "MAPLEVEL 1; STROKE 2 %S12 (*);");
  ASSERT_EQ(out.size(), size_t(N * N));
  EXPECT_EQ(out[kCentre] >> 24, 255u);
  EXPECT_EQ(out[kCentre] & 0xFFFFFFu, 0u);
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      const uint32_t p = out[size_t(y * N + x)];
      if (std::abs(x - 7) > 3 || std::abs(y - 7) > 3) {
        EXPECT_EQ(p, T) << x << "," << y;
      }
      // The round stamp is symmetric left to right.
      EXPECT_EQ(p, out[size_t(y * N + (14 - x))]) << x << "," << y;
    }
  }
}

TEST_F(StrokeTest, CellsWithoutStrengthGiveNoFactor) {
  const ObjectId id = dots({kCentre});
  // Transparent cells are selected by the key but their colour has no strength.
  EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %S8 %K0 (#);"), std::vector<uint32_t>(N * N, T));
  EXPECT_NE(run(id, "MAPLEVEL 1; STROKE 2 %S8 %K0 %I1 (#);"), std::vector<uint32_t>(N * N, T));
}

TEST_F(StrokeTest, MergeModeOneNeverWeakensAPixel) {
  const uint32_t strong = 0xC8405060;
  const ObjectId id = dots({kCentre, kCentre + 3}, strong);
  EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %S12 %A100 %M1 (*);"),
            std::vector<uint32_t>(N * N, strong));
  const std::vector<uint32_t> full = run(id, "MAPLEVEL 1; STROKE 2 %S12 %M1 (*);");
  EXPECT_EQ(full[kCentre], 0xFF000000u);
  EXPECT_EQ(full[0], strong);
}

TEST_F(StrokeTest, RegionMergeKeepsStampsThatTouchTheirCells) {
  const ObjectId id = dots({kCentre, 2 * N + 3});
  const std::vector<uint32_t> direct = run(id, "MAPLEVEL 1; STROKE 2 %S12 (*);");
  EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %S12 %H1 (*);"), direct);
}

TEST_F(StrokeTest, WobbleFollowsTheGeneratorUnlessKept) {
  std::vector<int> line;
  for (int x = 2; x < 13; ++x) line.push_back(7 * N + x);
  const ObjectId id = dots(line);
  shader_random_set(5);
  const std::vector<uint32_t> first = run(id, "MAPLEVEL 1; STROKE 2 %S4 %R60 %U1 (*);");
  EXPECT_EQ(shader_random_state(), 5u);
  EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %S4 %R60 %U1 (*);"), first);
  run(id, "MAPLEVEL 1; STROKE 2 %S4 %R60 (*);");
  EXPECT_NE(shader_random_state(), 5u);
}

TEST_F(StrokeTest, AspectZeroCountsAsSquarePixels) {
  const ObjectId id = dots({kCentre, 3 * N + 4});
  auto* header = static_cast<uint8_t*>(
      attribute_find(object_head(object_slot_find(scene, id))->next, 'H', 0, nullptr));
  std::vector<uint32_t> by_aspect[2];
  for (int i = 0; i < 2; ++i) {
    be16_write(header + 4, i ? 0 : 32767);  // 32767: square pixels for a square picture
    by_aspect[i] = run(id, "MAPLEVEL 1; STROKE 2 %S20 (*);");
  }
  EXPECT_EQ(by_aspect[0], by_aspect[1]);
  EXPECT_NE(by_aspect[1], std::vector<uint32_t>(N * N, T));
}

// x * y / 255 through the square table T[k] = round(k * k / 1020): T[x + y] - T[x - y].
int32_t table_product(int32_t x, int32_t y) {
  auto t = [](int32_t k) { return int32_t(std::lround(double(k) * k / 1020.0)); };
  return t(x + y) - t(x - y);
}

// Expected merge of the composed black pixel of strength c into target pixel t.
uint32_t merged(uint32_t mode, uint32_t t, int32_t c) {
  const int32_t s = int32_t(t >> 24 ? t >> 24 : (t >> 16) & 0xFF);
  auto with = [](uint32_t p, int32_t k) -> uint32_t {
    if (k <= 0) return T;
    return p >> 24 ? (p & 0xFFFFFFu) | uint32_t(k) << 24 : (p & ~0xFF0000u) | uint32_t(k) << 16;
  };
  const uint32_t composed = uint32_t(c) << 24;
  switch (mode) {
    case 2: return s > 0 ? with(composed, table_product(c, s)) : t;
    case 3: return s > 0 ? (c == 255 ? T : with(t, table_product(s, 255 - c))) : t;
    case 4: return with(composed, s + (s <= 128 ? table_product(c, 128 - s) : -table_product(c, s - 128)));
    default: return composed;
  }
}

TEST_F(StrokeTest, RemapAfterInversionAndMergeModes) {
  // Nothing is selected, so the inverted coverage is 255 everywhere; the remap to an output high
  // of 200 makes it 200 before composition.
  const uint32_t targets[] = {0xC8405060, 0x10112233, 0x800105, T};
  int made = 0;
  for (const uint32_t mode : {0u, 2u, 3u, 4u}) {
    for (const uint32_t t : targets) {
      SCOPED_TRACE("M" + std::to_string(mode) + " over " + std::to_string(t));
      // A transparent background stores no level 2: the target then loads transparent.
      const std::string name = "pic" + std::to_string(made++);
      const ObjectId id = dots({kCentre}, t, name.c_str());
      EXPECT_EQ(run(id, "MAPLEVEL 1; STROKE 2 %X1 %N200 %M" + std::to_string(mode) + " (Z);"),
                std::vector<uint32_t>(N * N, merged(mode, t, 200)));
    }
  }
}

TEST_F(StrokeTest, Failures) {
  dots({kCentre});
  ASSERT_EQ(compile("STROKE 2;"), STATUS_OK);
  EXPECT_EQ(shader_run(&window), STATUS_DENIED);
  EXPECT_STREQ(program()->error_text, "map missing");
}

}  // namespace
