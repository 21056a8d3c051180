// The map commands run through compiled scripts on a small picture item whose palette colours
// carry "%" tags: the map cells they leave and the pictures MAPTEST paints.
#include "tests/vector/run_fixture.h"

namespace {

constexpr uint32_t kInkRef = 0xFF0101;    // page 1 index 1: "%A1"
constexpr uint32_t kPaintRef = 0xFF0102;  // page 1 index 2: "%B"
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kA = 64, kB = 128;

class MapTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    scene_palette(1, {"none", "%A1", "%B", "plain"});
  }
  // 6 x 5: a transparent frame around ink (columns 1-2) and paint (columns 3-4).
  ObjectId tagged_picture() {
    std::vector<uint32_t> raw(30, T);
    for (int y = 1; y < 4; ++y) {
      raw[size_t(y * 6 + 1)] = raw[size_t(y * 6 + 2)] = kInkRef;
      raw[size_t(y * 6 + 3)] = raw[size_t(y * 6 + 4)] = kPaintRef;
    }
    return picture(6, 5, {{0, raw}});
  }
};

TEST_F(MapTest, PaletteTagTablesComeFromColourNames) {
  ASSERT_EQ(compile("PARSEMAP;"), STATUS_OK);
  const PaletteTagTable* t = program()->compile_tables[1];
  ASSERT_NE(t, &program()->default_table);
  EXPECT_EQ(t->tag[1], 8u | kA);
  EXPECT_EQ(t->tag[2], 8u | kB);
  EXPECT_EQ(t->tag[3], 8u);
  EXPECT_EQ(t->value[0][1], 1u);
  EXPECT_EQ(t->index[0][1], 1u);
  EXPECT_EQ(t->index[0][77], 1u);
  EXPECT_EQ(program()->compile_tables[2], &program()->default_table);
}

TEST_F(MapTest, LevelPaletteOfTheSameIdRebuildsTheTable) {
  scene_palette(1, {"%A5B", "x", "x", "%A5", "x", "x", "x", "%A5", "%A300"}, &level(0)->attributes);
  ASSERT_EQ(compile("PARSEMAP;"), STATUS_OK);
  const PaletteTagTable* t = program()->compile_tables[1];
  EXPECT_EQ(t->tag[0], 8u | kA | kB);
  EXPECT_EQ(t->value[0][0], 5u);
  EXPECT_EQ(t->value[1][0], 0u);
  EXPECT_EQ(t->index[0][5], 0u);
  EXPECT_EQ(t->index[0][44], 8u);  // "%A300" gives 44
  EXPECT_EQ(t->index[0][9], 8u);   // the highest index with A for values no colour gives
}

TEST_F(MapTest, MapLevelClassifiesAndMapTestPaints) {
  const ObjectId id = tagged_picture();
  ASSERT_EQ(compile("MAPLEVEL 1 (A);\nPARSEMAP;\nMAPTEST 2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(cell(1, 1).flags, 8u | kA);
  EXPECT_EQ(cell(1, 1).colour, kInkRef);
  EXPECT_EQ(cell(3, 2).flags, 0u);
  EXPECT_EQ(cell(3, 2).colour, 0u);
  EXPECT_EQ(cell(0, 2).flags, 1u);
  const std::vector<uint32_t> shown = level_pixels(id, 1, 6, 5);
  ASSERT_EQ(shown.size(), 30u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool border = x == 0 || y == 0 || x == 5 || y == 4;
      const bool ink = !border && (x == 1 || x == 2);
      EXPECT_EQ(shown[size_t(y * 6 + x)], border ? kRed : ink ? kInkRef : T) << x << "," << y;
    }
  }
}

TEST_F(MapTest, FirstLevelWinsAndRemainFillsOnlyColourless) {
  tagged_picture();
  ASSERT_EQ(compile("MAPLEVEL 1 %A9; MAPLEVEL 1 (B); MAPREMAIN 1 %A3;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(cell(1, 1).colour, 0x090101u);  // the strength option replaced the strength
  EXPECT_EQ(cell(1, 1).flags, 8u | kA);
  EXPECT_EQ(cell(3, 1).colour, 0x090102u);
  // The border cells got nothing from MAPLEVEL (flags 1 count as unflagged) and are transparent.
  EXPECT_EQ(cell(0, 0).flags, 1u | 32u);
  EXPECT_EQ(cell(0, 0).colour, T);
}

TEST_F(MapTest, MapClearResetsFlagsAndColours) {
  tagged_picture();
  ASSERT_EQ(compile("MAPLEVEL 1; MAPCLEAR; MAPLEVEL 1 (B);"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(cell(1, 1).flags, 0u);
  EXPECT_EQ(cell(1, 1).colour, 0u);
  EXPECT_EQ(cell(3, 1).flags, 8u | kB);
  EXPECT_EQ(cell(0, 0).flags, 1u);
}

TEST_F(MapTest, MapClearTranslatesPaletteColours) {
  tagged_picture();
  // B becomes A1 (index 1) where the cell carries B; everything else keeps its colour.
  ASSERT_EQ(compile("MAPLEVEL 1; MAPCLEAR (~*) () (B)BA1 **;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(cell(3, 1).colour, kInkRef);
  EXPECT_EQ(cell(3, 1).flags, kB);
  EXPECT_EQ(cell(1, 1).colour, kInkRef);
  EXPECT_EQ(cell(1, 1).flags, kA);
}

TEST_F(MapTest, MapEdgesMarksChangesAlongRowsAndColumns) {
  std::vector<uint32_t> raw(12, 0xFF0000FF);  // 4 x 3, opaque from the first pixel
  raw[1] = raw[2] = kInkRef;
  raw[6] = kPaintRef;
  picture(4, 3, {{0, raw}});
  ASSERT_EQ(compile("MAPEDGES 1 %Y2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // A row that starts with an opaque pixel marks its first cell with 32 and the pixel's class.
  EXPECT_EQ(cell(0, 1).flags, 1u | 32u | 10u);
  // true colour -> ink: both classes; ink -> ink: nothing.
  EXPECT_EQ(cell(1, 0).flags, 1u | 10u | 8u | kA);
  EXPECT_EQ(cell(2, 0).flags, 1u);
  // paint -> true colour in row 1 at x = 3, and ink -> paint differ in the index: ':'.
  EXPECT_EQ(cell(3, 1).flags, 1u | 8u | kB | 10u);
  EXPECT_EQ(cell(1, 1).flags, 0u);
  ASSERT_EQ(compile("MAPEDGES 1 %X2 %Y2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  for (int64_t i = 0; i < 12; ++i) EXPECT_EQ(shader_map_cells(program())[i].flags & ~1u, 0u);
}

TEST_F(MapTest, MapEdgesMarksPaletteIndexEdges) {
  std::vector<uint32_t> raw(9, kPaintRef);
  raw[4] = kInkRef;
  picture(3, 3, {{0, raw}});
  ASSERT_EQ(compile("MAPEDGES 1 %Y2 (A);"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(cell(1, 1).flags, 8u | kB | 4u | kA);
  EXPECT_EQ(cell(1, 1).colour, kInkRef);  // the key matched the ink side, S = 0 stores that side
  EXPECT_EQ(cell(2, 1).flags, 1u | 8u | kA | 4u | kB);
  EXPECT_EQ(cell(2, 1).colour, kInkRef);
}

TEST_F(MapTest, MapOutlineMarksALineWithoutThinning) {
  std::vector<uint32_t> raw(49, T);
  for (int y = 0; y < 7; ++y) raw[size_t(y * 7 + 3)] = 0xFF000000;
  picture(7, 7, {{0, raw}});
  ASSERT_EQ(compile("MAPOUTLINE 1 %P0 %R2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const uint32_t border = (x == 0 || y == 0 || x == 6 || y == 6) ? 1 : 0;
      EXPECT_EQ(cell(x, y).flags, border | (x == 3 ? 16u : 0u)) << x << "," << y;
    }
  }
}

TEST_F(MapTest, MapOutlineTakesColoursOfNearCellsAndSkipsFlaggedNeighbourhoods) {
  std::vector<uint32_t> line(49, T);
  for (int y = 1; y < 6; ++y) line[size_t(y * 7 + 3)] = 0xFF000000;
  std::vector<uint32_t> fill(49, T);
  fill[size_t(3 * 7 + 2)] = 0xFF00FF00;
  picture(7, 7, {{0, line}, {1, fill}});
  // MAPREMAIN gives (2, 3) a colour without flags. The first outline cell finds it at (-1, 2);
  // the later ones meet the outline cell above them first and stay without colour.
  ASSERT_EQ(compile("MAPREMAIN 2 (*); MAPOUTLINE 1 %P0 %R2;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  EXPECT_EQ(cell(3, 1).flags, 16u | 10u);
  EXPECT_EQ(cell(3, 1).colour, 0xFF00FF00u);
  EXPECT_EQ(cell(3, 3).flags, 16u);
  EXPECT_EQ(cell(3, 3).colour, 0u);
  // A flagged cell within the disc keeps a pixel out of the outline.
  ASSERT_EQ(compile("MAPLEVEL 2 (*); MAPOUTLINE 1 %P0 %R1;"), STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  for (int y : {2, 3, 4}) EXPECT_EQ(cell(3, y).flags, 0u) << y;
  EXPECT_EQ(cell(3, 1).flags, 16u);
  EXPECT_EQ(cell(3, 5).flags, 16u);
}

TEST_F(MapTest, MapTestNeedsAMap) {
  tagged_picture();
  ASSERT_EQ(compile("MAPTEST 1;"), STATUS_OK);
  EXPECT_EQ(shader_run(&window), STATUS_DENIED);
  EXPECT_STREQ(program()->error_text, "runtime error");
}

}  // namespace

namespace {

// A whole script over a tagged level: every command's share of the map, and the level MAPTEST
// paints agreeing with the map cell by cell.
TEST_F(MapTest, ScriptClassifiesATaggedLevelEndToEnd) {
  const ObjectId id = tagged_picture();
  ASSERT_EQ(compile("/* classify */\nMAPLEVEL 1 (A);\nMAPEDGES 1 %Y2 (B);\n"
                    "MAPOUTLINE 1 %P0 %R1 (*);\nPARSEMAP;\nMAPTEST 3 (*|@);\n"),
            STATUS_OK);
  ASSERT_EQ(shader_run(&window), STATUS_OK);
  // MAPLEVEL: the ink cells carry A and their colour.
  EXPECT_EQ(cell(2, 2).flags, 8u | kA);
  EXPECT_EQ(cell(2, 2).colour, kInkRef);
  // MAPEDGES along the rows: ink -> paint at x = 3 marks ':' with both classes; the key (B)
  // stores the paint side's colour there.
  EXPECT_EQ(cell(3, 2).flags, 8u | kA | 4u | kB);
  EXPECT_EQ(cell(3, 2).colour, kPaintRef);
  // paint -> transparent at x = 5 (a border cell).
  EXPECT_EQ(cell(5, 2).flags, 1u | 8u | kB | 32u);
  // MAPOUTLINE: the paint cell at x = 4 is next to flagged cells and stays out.
  EXPECT_EQ(cell(4, 2).flags & 16u, 0u);
  const std::vector<uint32_t> shown = level_pixels(id, 2, 6, 5);
  ASSERT_EQ(shown.size(), 30u);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const MapCell& c = cell(x, y);
      const bool selected = (c.flags & (8 | 16)) != 0;
      const uint32_t expected = !selected ? T : (c.colour > 0xFFFF ? c.colour : kRed);
      EXPECT_EQ(shown[size_t(y * 6 + x)], expected) << x << "," << y;
    }
  }
}

}  // namespace
