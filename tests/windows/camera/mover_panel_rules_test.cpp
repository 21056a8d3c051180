// The parameter panel's rules: the gadgets of each of the fifteen modes, the common mover
// gadgets kept across a mode change, "Extend" at the ends of a key list, the speed sliders'
// stops, and the 28-byte position record decoded field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "windows/camera/mover_panel_rules.h"

namespace {

// The callee fills a fixed buffer of kPanelGadgetsMax codes and returns how many it used, so only
// the first n are copied and the unset rest never reaches a comparison. Through `specific` it also
// reports where the mode's own gadgets end and the common set begins.
std::vector<uint32_t> gadgets_of(int32_t mode, const PanelContext& context, size_t* specific) {
  uint32_t codes[kPanelGadgetsMax];
  const size_t n = panel_mode_gadgets(mode, context, codes, specific);
  return std::vector<uint32_t>(codes, codes + n);
}

bool has(const std::vector<uint32_t>& list, uint32_t code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

TEST(MoverPanelRules, EachModeShowsItsGadgets) {
  // One context serves the whole table, so a difference between two rows can come from the mode
  // alone. What the context itself changes is tested separately below.
  const PanelContext mover_row{false, false, false, true, true};
  const struct {
    int32_t mode;
    int32_t inputs;
    bool transpose, content_menu, revert, files, extend, position, speeds, capture, convert,
        relative;
  } cases[] = {
      {0, 0, false, false, false, false, false, false, false, false, false, false},
      {1, 4, true, false, true, true, false, false, false, false, false, false},
      {2, 4, true, false, false, true, false, false, false, false, false, false},
      {3, 4, true, false, false, true, false, false, false, false, false, false},
      {4, 4, true, true, true, true, false, false, false, false, false, false},
      {5, 4, true, true, false, true, false, false, false, false, false, false},
      {6, 4, true, true, false, true, false, false, false, false, false, false},
      {7, 4, false, false, true, true, false, false, false, false, false, false},
      {8, 0, false, false, false, false, false, false, false, false, false, false},
      {9, 4, false, false, false, true, true, false, false, true, false, false},
      {10, 4, false, false, false, true, true, true, true, true, true, true},
      {11, 1, false, false, false, false, false, true, false, true, true, true},
      {12, 1, false, false, false, false, false, false, false, true, true, true},
      {13, 2, false, false, false, false, false, false, false, true, true, true},
      {14, 2, false, false, false, false, false, false, false, true, true, true},
  };
  for (const auto& c : cases) {
    size_t specific = 0;
    const std::vector<uint32_t> g = gadgets_of(c.mode, mover_row, &specific);
    EXPECT_EQ(panel_mode_inputs(c.mode), c.inputs) << c.mode;
    int32_t inputs = 0;
    // Counting this way relies on the four input codes being consecutive. Each hit adds 1, so mode
    // 13 must reach exactly 2, the same number panel_mode_inputs reports for it; the two functions
    // have to be changed together.
    for (uint32_t code = kMoverPanelInput1; code <= kMoverPanelInput4; ++code) inputs += has(g, code);
    EXPECT_EQ(inputs, c.inputs) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelTranspose), c.transpose) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelPictureContent), c.content_menu) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelRevert), c.revert) << c.mode;
    // "Load" and "Save" share the `files` column: a mode shows both or neither, and each is
    // checked by itself so that losing one of them fails.
    EXPECT_EQ(has(g, kMoverPanelLoad), c.files) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelSave), c.files) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelExtend), c.extend) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelPosition), c.position) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelMotionSpeed) && has(g, kMoverPanelRotationInput), c.speeds) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelCapture), c.capture) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelConvert), c.convert) << c.mode;
    EXPECT_EQ(has(g, kMoverPanelRelativeRotation), c.relative) << c.mode;
    // Every mode ends with "Undo" and shows "Central view" in its common set.
    ASSERT_FALSE(g.empty());
    // The ASSERT above has to come first, because back() on an empty vector is undefined.
    EXPECT_EQ(g.back(), kMoverPanelUndo) << c.mode;
    // The search starts at index `specific`, so "Central view" has to sit in the common part.
    // Finding it among the mode's own gadgets would not be enough, since that part is rebuilt when
    // the common one is kept.
    EXPECT_TRUE(has(std::vector<uint32_t>(g.begin() + long(specific), g.end()), kMoverPanelCentralView))
        << c.mode;
  }
  size_t specific = 0;
  // The modes run from 0 to 14. A number on either side of that range gives a count of 0, not an
  // error.
  EXPECT_TRUE(gadgets_of(15, mover_row, &specific).empty());
  EXPECT_TRUE(gadgets_of(-1, mover_row, &specific).empty());
}

TEST(MoverPanelRules, RowsAndRightsChangeTheSets) {
  size_t specific = 0;
  // The camera row without a mover: new paths may be started, "Clear" instead of "Overlay alone".
  const PanelContext camera_row{true, false, true, true, true};
  std::vector<uint32_t> g = gadgets_of(0, camera_row, &specific);
  EXPECT_TRUE(has(g, kMoverPanelFreehand));
  EXPECT_TRUE(has(g, kMoverPanelNewPath));
  g = gadgets_of(9, camera_row, &specific);
  EXPECT_TRUE(has(g, kMoverPanelClear));
  EXPECT_FALSE(has(g, kMoverPanelOverlayAlone));
  EXPECT_TRUE(has(g, kMoverPanelStart));
  EXPECT_TRUE(has(g, kMoverPanelLength));
  // A level row adds "Level's 3D position"; rights without file use drop "Load" and "Save".
  const PanelContext level_row{false, true, false, false, false};
  // Mode 1 shows "Load" and "Save" in the table above, so their absence here comes from the
  // context and not from the mode.
  g = gadgets_of(1, level_row, &specific);
  EXPECT_TRUE(has(g, kMoverPanelLevel3d));
  EXPECT_FALSE(has(g, kMoverPanelLoad));
  EXPECT_FALSE(has(g, kMoverPanelSave));
  EXPECT_FALSE(has(g, kMoverPanelFreehand));
}

TEST(MoverPanelRules, CommonMoverGadgetsStayOnlyWithinOneKindOfMover) {
  // Modes 10, 11 and 14 count as one kind of mover and 9 as another: 10 to 11 keeps the common
  // gadgets, 9 to 10 does not in either direction. A changed row cancels the keeping even for 10
  // to 11, and modes without a mover, such as 2 and 3, keep nothing.
  const struct {
    int32_t from, to;
    bool row_changed, keep;
  } cases[] = {{10, 11, false, true}, {11, 14, false, true}, {10, 11, true, false},
               {9, 9, false, true},   {9, 10, false, false}, {10, 9, false, false},
               {2, 3, false, false},  {0, 9, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(panel_keeps_common(c.from, c.to, c.row_changed), c.keep) << c.from << "->" << c.to;
  }
}

TEST(MoverPanelRules, ModeChangesRebuildOnlyWhatChanged) {
  using U = PanelUpdate;
  // The same change costs more as `how` rises. From 10 to 10 on another row, 1 only sets enable
  // states while 2 rebuilds; with 0 a new mode is merely stored. A switch between level and
  // non-level rows rebuilds even for `how` 1 and an unchanged mode.
  const struct {
    int32_t how, from, to;
    bool level_now, level_before, row_changed;
    U update;
  } cases[] = {
      {0, 3, 3, true, true, false, U::kEnableStates},
      {0, 3, 4, true, true, false, U::kStore},
      {1, 10, 10, false, false, false, U::kEnableStates},
      {1, 10, 10, false, false, true, U::kEnableStates},
      {2, 10, 10, false, false, false, U::kPartialRefresh},
      {2, 10, 10, false, false, true, U::kRebuild},
      {2, 10, 11, false, false, false, U::kRebuildKeepCommon},  // same mover, other part
      {2, 10, 11, false, false, true, U::kRebuild},             // another row
      {2, 9, 10, false, false, false, U::kRebuild},
      {1, 2, 2, true, false, false, U::kRebuild},                // level-ness changed
      {2, 0, 7, true, true, false, U::kRebuild},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(panel_mode_update(c.how, c.from, c.to, c.level_now, c.level_before, c.row_changed),
              c.update)
        << c.how << ": " << c.from << "->" << c.to;
  }
}

TEST(MoverPanelRules, ExtendOnlyAtTheEnds) {
  for (int32_t mode : {9, 10}) {
    // The third argument is the index of the last key, not the number of keys: with 2 there are
    // positions 0, 1 and 2, and only the middle one refuses.
    EXPECT_TRUE(panel_extend_enabled(mode, 0, 2)) << mode;
    EXPECT_FALSE(panel_extend_enabled(mode, 1, 2)) << mode;
    EXPECT_TRUE(panel_extend_enabled(mode, 2, 2)) << mode;
  }
}

TEST(MoverPanelRules, SpeedSlidersStopAtEachOthersValues) {
  // The stops are 0, 128, 255 and the other two speeds, and a step goes to the nearest one in its
  // direction. Down from 150 with others 200 and 90, the stop 128 comes before 90. At the ends it
  // wraps: down from 0 gives 255, up from 255 gives 0.
  const struct {
    int32_t direction;
    uint32_t value;
    uint32_t others[2];
    uint32_t expected;
  } cases[] = {
      {-1, 200, {150, 90}, 150}, {-1, 150, {200, 90}, 128}, {-1, 0, {150, 90}, 255},
      {-1, 100, {150, 90}, 90},  {-1, 90, {150, 200}, 0},   {1, 255, {150, 90}, 0},
      {1, 100, {150, 90}, 128},  {1, 128, {150, 90}, 150},  {1, 200, {150, 90}, 255},
      {1, 10, {50, 90}, 50},
  };
  for (const auto& c : cases) {
    // The slider's own value is in the array too, so a step has to look for a strictly smaller or
    // larger stop; otherwise it would find itself and never move.
    const uint32_t speeds[3] = {c.value, c.others[0], c.others[1]};
    EXPECT_EQ(speed_step(c.direction, c.value, speeds), c.expected)
        << c.direction << " from " << c.value;
  }
}

TEST(MoverPanelRules, LevelRowsChooseTheirPlacementMode) {
  // Without the 3D toggle the base mode is 1 for the pegbar, 2 for the registration and 3 for the
  // transpose, and a vector kind adds 3. Kind 11 with sub_a gives 2 + 3 = 5, kind 19 with sub_b
  // gives 3 + 3 = 6, while kind 10 stays at 3.
  const struct {
    bool level, pegbar, level_3d;
    uint32_t kind;
    bool sub_a, sub_b;
    uint32_t mode;
  } cases[] = {
      {true, true, true, 0, false, false, 7},    // the 3D position toggle wins
      {false, true, true, 0, false, false, 1},   // ... only for a level
      {true, false, false, 0, false, false, 0},  // no pegbar: nothing to edit
      {true, true, false, 0, false, false, 1},   // the pegbar line
      {true, true, false, 9, false, false, 4},   // of a vector level
      {true, true, false, 11, true, false, 5},   // the registration
      {true, true, false, 3, true, true, 2},     // registration before transpose
      {true, true, false, 3, false, true, 3},    // the transpose
      {true, true, false, 19, false, true, 6},
      {true, true, false, 10, false, true, 3},   // 10 is no vector kind
  };
  for (const auto& c : cases) {
    EXPECT_EQ(level_row_panel_mode(c.level, c.pegbar, c.level_3d, c.kind, c.sub_a, c.sub_b), c.mode)
        << c.kind << " " << c.sub_a << c.sub_b;
  }
}

uint32_t be32(const uint8_t* p) {
  // The bytes are widened to unsigned before the shift, since a promoted int shifted by 24 could
  // run into the sign bit. Reading byte by byte gives the same number on a host of either byte
  // order.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

TEST(MoverPanelRules, PositionRecordsCarryTheModeFlagsAndFixedPointValues) {
  // Values are stored in units of 1/131072. Ninety degrees is about 1.5708 radians, which rounds
  // to 205887; mode 2 expects this, whereas mode 1 stores its 90 unconverted as 90 * 131072.
  const double quarter_turn = std::floor(90 * 0.01745329252 * 131072 + 0.5);
  // The top flag byte depends on the mode and on field motion; the lower three are 0x80 except in
  // mode 10, which packs the speeds 10, 200 and 255 in reverse as FF C8 0A. An input of 20000 is
  // limited to 16383, because 16384 * 131072 would already be 2^31 and overflow the signed word.
  const struct {
    int32_t mode;
    bool field_motion;
    const char* texts[4];
    uint32_t flags;
    double values[4];
  } cases[] = {
      {0, false, {"1", "2", "3", "4"}, 0x80808080, {0, 0, 0, 0}},
      {1, false, {"1", "-2", "0.5", "90"}, 0x01808080, {0x20000, -0x40000, 0x10000, 90 * 131072}},
      {4, false, {"0", "0", "1", "1"}, 0x01808080, {0, 0, 0x20000, 0x20000}},
      {2, false, {"1", "2", "50%", "90"}, 0x00808080, {0x20000, 0x40000, 0x10000, quarter_turn}},
      {7, false, {"0.25", "0", "-1", "2"}, 0x04808080, {0x8000, 0, -0x20000, 0x40000}},
      {9, true, {"0", "0", "1", "0"}, 0x02808080, {0, 0, 0x20000, 0}},
      {9, false, {"20000", "-20000", "1", "0"}, 0x00808080,
       {16383.0 * 131072, -16383.0 * 131072, 0x20000, 0}},
      {10, true, {"0", "0", "1", "0"}, 0x02FFC80A, {0, 0, 0x20000, 0}},
      {12, false, {"5", "", "", ""}, 0x80808080, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    PositionInputs inputs{c.mode, c.field_motion, {10, 200, 255},
                          {c.texts[0], c.texts[1], c.texts[2], c.texts[3]}};
    uint8_t record[kPositionRecordSize];
    int32_t bad = -1;
    ASSERT_EQ(position_record_build(inputs, record, &bad), STATUS_OK) << c.mode;
    EXPECT_EQ(std::memcmp(record, "ZEMBCPOS", 8), 0);
    EXPECT_EQ(be32(record + 8), c.flags) << c.mode;
    for (int i = 0; i < 4; ++i) {
      // The cast through int32_t brings back the sign, so -2 reads as -0x40000. The four values
      // follow the 8-byte mark and the flags at offsets 12, 16, 20 and 24, which makes 28 bytes in
      // all. One unit of tolerance allows for rounding.
      EXPECT_NEAR(double(int32_t(be32(record + 12 + 4 * i))), c.values[i], 1.0)
          << c.mode << " value " << i;
    }
  }
}

TEST(MoverPanelRules, AnInputThatDoesNotParseSavesNothing) {
  PositionInputs inputs{9, false, {128, 128, 128}, {"1", "abc", "1", "0"}};
  uint8_t record[kPositionRecordSize];
  // The fill pattern makes a partial write visible. The first text does parse, so this fails if
  // the record is written while the later texts are still being read.
  std::memset(record, 0xA5, sizeof record);
  int32_t bad = -1;
  EXPECT_EQ(position_record_build(inputs, record, &bad), STATUS_DAMAGED);
  // The reported index counts from 0, so 1 names the second text, "abc".
  EXPECT_EQ(bad, 1);
  for (uint8_t byte : record) EXPECT_EQ(byte, 0xA5);
}

}  // namespace
