// VECTOR, BLOW and MAPVECTOR on maps classified from simple shapes: contours that close and stay
// on the shape's edge, shapes given back when filled, outlines grown by BLOW, and the outline
// list kept from one run to the next.
#include <cmath>
#include <set>

#include "tests/vector/run_fixture.h"
#include "vector/outline_vectors.h"
#include "vector/shader_random.h"

namespace {

constexpr int32_t kSide = 20;
// The flag MAPVECTOR sets in the cells it draws.
constexpr uint32_t kMark = 16;

// Ordered by x, then y, as std::set needs; equality lets whole contours be compared as vectors.
struct Point {
  int32_t x, y;
  bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

class OutlineTest : public RunTest {
 protected:
  // The generator's state is shared by the whole process, so a seed set here must not reach the
  // next test.
  void TearDown() override {
    shader_random_set(0);
    RunTest::TearDown();
  }
  // Paints ink where inside(x, y) holds and makes the picture from it. The pixels stay in raw, so
  // in_shape() and edge_corners() answer for the shape drawn last.
  template <class F>
  void shape(F inside) {
    raw.assign(kSide * kSide, T);
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        if (inside(x, y)) raw[size_t(y * kSide + x)] = kInk;
      }
    }
    picture(kSide, kSide, {{0, raw}});
  }
  // Anything beyond the picture counts as outside, so a shape that touches the picture's border
  // has an edge there too.
  bool in_shape(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < kSide && y < kSide && raw[size_t(y * kSide + x)] != T;
  }
  void run(const std::string& script) {
    ASSERT_EQ(compile(script), STATUS_OK);
    ASSERT_EQ(shader_run(&window), STATUS_OK);
  }
  // A contour keeps its start point in itself and the others in a linked list. Both are joined
  // here with the start first, so a list of n points gives n + 1 entries.
  std::vector<std::vector<Point>> contours() {
    std::vector<std::vector<Point>> out;
    for (const OutlineContour* c = outline_list(program()); c; c = c->next) {
      std::vector<Point> points{{c->x, c->y}};
      for (const OutlinePoint* p = c->first; p; p = p->next) points.push_back({p->x, p->y});
      out.push_back(points);
    }
    return out;
  }
  // The pixel corners that separate a shape pixel from one outside it.
  std::set<Point> edge_corners() const {
    std::set<Point> out;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        if (!in_shape(x, y)) continue;
        // A pixel is skipped when its four side neighbours are in the shape; diagonal ones do not
        // count. The others add all four corners, the inner ones too: a left edge pixel (6, 8)
        // gives x = 6 and x = 7.
        if (in_shape(x - 1, y) && in_shape(x + 1, y) && in_shape(x, y - 1) && in_shape(x, y + 1)) continue;
        for (int32_t dy = 0; dy < 2; ++dy) {
          for (int32_t dx = 0; dx < 2; ++dx) out.insert({x + dx, y + dy});
        }
      }
    }
    return out;
  }
  std::set<Point> marked_cells() {
    std::set<Point> out;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        if (cell(x, y).flags & kMark) out.insert({x, y});
      }
    }
    return out;
  }
  std::vector<uint32_t> raw;
};

// The reach is inclusive, and an empty set is near nothing.
bool near_any(const std::set<Point>& set, Point p, double reach) {
  for (const Point& q : set) {
    if (std::hypot(q.x - p.x, q.y - p.y) <= reach) return true;
  }
  return false;
}

TEST_F(OutlineTest, OnePixelGivesItsFourCorners) {
  shape([](int32_t x, int32_t y) { return x == 4 && y == 6; });
  run("MAPLEVEL 1; VECTOR (*);");
  const auto c = contours();
  ASSERT_EQ(c.size(), 1u);
  // Points are pixel corners, not pixel centres: pixel (4, 6) spans 4 to 5 and 6 to 7. Four
  // corners and the start repeated at the end make five entries; the set below drops the repeat
  // and leaves the order open.
  ASSERT_EQ(c[0].size(), 5u);
  EXPECT_EQ(std::set<Point>(c[0].begin(), c[0].end()),
            (std::set<Point>{{4, 6}, {5, 6}, {5, 7}, {4, 7}}));
  EXPECT_EQ(c[0].front().x, c[0].back().x);
  EXPECT_EQ(c[0].front().y, c[0].back().y);
}

TEST_F(OutlineTest, NoSelectionLeavesTheListEmptyAndTheOthersIdle) {
  shape([](int32_t, int32_t) { return false; });
  // BLOW and MAPVECTOR must accept an empty outline list and finish without an error.
  run("MAPLEVEL 1; VECTOR (*); BLOW %S4 %R9; MAPVECTOR %F1 (@);");
  EXPECT_TRUE(contours().empty());
  EXPECT_TRUE(marked_cells().empty());
}

TEST_F(OutlineTest, ContoursOfADiscAndASquareWithAHoleCloseOnTheEdge) {
  struct Case {
    const char* name;
    bool (*inside)(int32_t, int32_t);
    // A hole has a contour of its own, so the square counts two and the disc one.
    size_t contours;
  } cases[] = {
      {"disc", [](int32_t x, int32_t y) { return (x - 9) * (x - 9) + (y - 10) * (y - 10) <= 36; }, 1},
      {"square with a hole",
       [](int32_t x, int32_t y) {
         return x >= 3 && x < 15 && y >= 4 && y < 16 && !(x >= 7 && x < 11 && y >= 8 && y < 12);
       },
       2},
  };
  for (const Case& c : cases) {
    for (const char* script : {"MAPLEVEL 1; VECTOR (*);", "MAPLEVEL 1; VECTOR %L4 %S200 (*);"}) {
      SCOPED_TRACE(std::string(c.name) + ": " + script);
      shape(c.inside);
      run(script);
      const std::set<Point> edge = edge_corners();
      const auto found = contours();
      ASSERT_EQ(found.size(), c.contours);
      for (const auto& contour : found) {
        // Three different points and the repeated start are the least that can enclose an area.
        EXPECT_GE(contour.size(), 4u);
        EXPECT_EQ(contour.front().x, contour.back().x);
        EXPECT_EQ(contour.front().y, contour.back().y);
        for (const Point& p : contour) EXPECT_TRUE(near_any(edge, p, 1.0)) << p.x << "," << p.y;
      }
    }
  }
}

TEST_F(OutlineTest, FilledContoursGiveBackTheShape) {
  shape([](int32_t x, int32_t y) {
    return ((x - 9) * (x - 9) + (y - 10) * (y - 10) <= 40) && !(x >= 8 && x < 11 && y >= 9 && y < 12);
  });
  // MAPCLEAR takes the flags from the map but leaves the outline list alone, so the cells marked
  // at the end come from MAPVECTOR and not from MAPLEVEL.
  run("MAPLEVEL 1; VECTOR (*); MAPCLEAR; MAPVECTOR %F1 (@);");
  const std::set<Point> filled = marked_cells();
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      if (filled.count({x, y}) == size_t(in_shape(x, y))) continue;
      // Only pixels on the shape's edge may differ.
      const bool edge = in_shape(x, y) != in_shape(x - 1, y) || in_shape(x, y) != in_shape(x + 1, y) ||
                        in_shape(x, y) != in_shape(x, y - 1) || in_shape(x, y) != in_shape(x, y + 1);
      EXPECT_TRUE(edge) << x << "," << y;
    }
  }
  EXPECT_FALSE(filled.count({9, 10}));  // the hole stays open
  // Five rows above the centre: 25 is within the limit of 40, and its four neighbours are in the
  // shape too, so the tolerance for edge pixels does not cover it.
  EXPECT_TRUE(filled.count({9, 5}));
}

TEST_F(OutlineTest, FilledAxisAlignedContoursGiveBackExactlyTheirCells) {
  struct Case {
    const char* name;
    bool (*inside)(int32_t, int32_t);
  } cases[] = {
      {"one pixel", [](int32_t x, int32_t y) { return x == 4 && y == 6; }},
      {"square with a hole",
       [](int32_t x, int32_t y) {
         return x >= 3 && x < 15 && y >= 4 && y < 16 && !(x >= 7 && x < 11 && y >= 8 && y < 12);
       }},
      {"touching the picture's edges", [](int32_t x, int32_t y) { return x < 5 || y >= kSide - 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shape(c.inside);
    // Here the contours follow pixel borders all the way, so unlike the disc no pixel may differ.
    // In the last case they also run along the picture's own border, where the corner coordinate
    // 20 lies one past the last pixel.
    run("MAPLEVEL 1; VECTOR (*); MAPCLEAR; MAPVECTOR %F1 (@);");
    std::set<Point> expected;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        if (in_shape(x, y)) expected.insert({x, y});
      }
    }
    EXPECT_EQ(marked_cells(), expected);
  }
}

TEST_F(OutlineTest, OutlinesWriteTheirEdges) {
  shape([](int32_t x, int32_t y) { return x >= 4 && x < 10 && y >= 5 && y < 9; });
  run("MAPLEVEL 1; VECTOR (*); MAPCLEAR; MAPVECTOR (@);");
  const std::set<Point> marked = marked_cells();
  EXPECT_TRUE(marked.count({4, 5}));
  // Without %F1 the outline itself is drawn, with corner coordinates taken as cells. The rectangle
  // covers x 4 to 9 and y 5 to 8, so its far corner marks (10, 9), just outside it, while (7, 7)
  // inside stays free.
  EXPECT_TRUE(marked.count({10, 9}));
  EXPECT_TRUE(marked.count({7, 5}));
  EXPECT_FALSE(marked.count({7, 7}));
}

TEST_F(OutlineTest, BlowGrowsASquareAndKeepsItWithoutAmount) {
  shape([](int32_t x, int32_t y) { return x >= 6 && x < 12 && y >= 6 && y < 12; });
  run("MAPLEVEL 1; VECTOR (*);");
  const auto plain = contours();
  // With %B equal to %S nothing is left to move by, and %R9 must not shift the points either.
  run("MAPLEVEL 1; VECTOR (*); BLOW %S3 %B3 %R9;");
  EXPECT_EQ(contours().size(), plain.size());
  EXPECT_EQ(contours()[0].size(), plain[0].size());
  for (size_t i = 0; i < plain[0].size(); ++i) {
    EXPECT_EQ(contours()[0][i].x, plain[0][i].x);
    EXPECT_EQ(contours()[0][i].y, plain[0][i].y);
  }
  // A later run of the program starting with BLOW works on the outlines the last VECTOR left.
  ASSERT_EQ(compile("BLOW %S2; MAPCLEAR; MAPVECTOR %F1 (@); MAPLEVEL 1; VECTOR (*);"), STATUS_OK);
  // The newly compiled program has no outlines yet, so BLOW and MAPVECTOR find nothing in this
  // run. Its closing VECTOR leaves the list that the second run grows and fills.
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_TRUE(marked_cells().empty());
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  const std::set<Point> grown = marked_cells();
  // The square's corners lie at 6 and 12. Grown by 2 they lie at 4 and 14, so the filled cells run
  // from 4 to 13 and columns 3 and 14 stay free.
  EXPECT_TRUE(grown.count({4, 4}));
  EXPECT_TRUE(grown.count({13, 13}));
  EXPECT_FALSE(grown.count({3, 8}));
  EXPECT_FALSE(grown.count({14, 8}));
}

TEST_F(OutlineTest, BlowJitterFollowsTheGeneratorWithinItsRange) {
  shape([](int32_t x, int32_t y) { return x >= 5 && x < 14 && y >= 4 && y < 15; });
  run("MAPLEVEL 1; VECTOR (*); BLOW %S3;");
  const auto plain = contours();
  // The count of draws below holds for a single contour.
  ASSERT_EQ(plain.size(), 1u);
  std::vector<std::vector<Point>> jittered[2];
  for (auto& result : jittered) {
    shader_random_set(321);
    run("MAPLEVEL 1; VECTOR (*); BLOW %S3 %R4;");
    result = contours();
    // Two draws for the start point and two for each point of the list.
    uint32_t x = 321;
    // The entries of plain[0] are the start and the list points together, so twice their number is
    // the whole count of draws. The step repeats the generator's own; its product stays below
    // 2^32, so nothing is lost before the mask.
    for (size_t i = 0; i < 2 * plain[0].size(); ++i) x = (1493 * x + 1789597) & 0x1FFFFF;
    EXPECT_EQ(shader_random_state(), x);
  }
  EXPECT_EQ(jittered[0], jittered[1]);
  ASSERT_EQ(jittered[0].size(), 1u);
  ASSERT_EQ(jittered[0][0].size(), plain[0].size());
  EXPECT_NE(jittered[0][0], plain[0]);
  for (size_t i = 0; i < plain[0].size(); ++i) {
    const Point a = plain[0][i], b = jittered[0][0][i];
    // %R4 limits the straight distance from the point BLOW gives without jitter, not the shift
    // along each axis.
    EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), 4.0) << i;
  }
}

TEST_F(OutlineTest, BlowWithAspectZeroCountsAsSquarePixels) {
  shape([](int32_t x, int32_t y) { return x >= 5 && x < 14 && y >= 4 && y < 15; });
  auto* header = static_cast<uint8_t*>(
      attribute_find(object_head(object_slot_find(scene, state->current_item_id))->next, 'H', 0, nullptr));
  std::vector<std::vector<Point>> by_aspect[3];
  const uint16_t aspects[3] = {0, 32767, 37449};  // 32767: square pixels for a square picture
  for (int i = 0; i < 3; ++i) {
    // The aspect is changed in the item's header before run() compiles and runs the script again,
    // so each pass works with its own value.
    be16_write(header + 4, aspects[i]);
    run("MAPLEVEL 1; VECTOR (*); BLOW %S6 %B1;");
    by_aspect[i] = contours();
  }
  EXPECT_EQ(by_aspect[0], by_aspect[1]);
  // Shows that the aspect does affect BLOW; otherwise the equality above would prove nothing.
  EXPECT_NE(by_aspect[1], by_aspect[2]);
}

}  // namespace
