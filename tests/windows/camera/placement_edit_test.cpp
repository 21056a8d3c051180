// Placement editing on a level of a real scene: typed 3D position values (the same value twice
// makes no second step; undo takes an added position away again), the level's own peg line
// typed and straightened, a picture's registration from a scale and angle (a scale of 0 keeps
// the factor 1; a line longer than 1000 refused), position data records (a mover point's
// record inverted into a peg line; a saved 3D record loading back to the same placement) and
// files that are not position records.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "camera/pegbar.h"
#include "files/file_handler.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "scene/fixed17.h"
#include "scene/scene_files.h"
#include "scene/tks_handler.h"
#include "scene/undo_journal.h"
#include "windows/camera/mover_undo.h"
#include "windows/camera/placement_edit.h"
#include "windows/camera/placement_math.h"

namespace {

class PlacementEditTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camplace"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->scene = scene_;
    level_->xsheet = xsheet_;
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    s_->level = level_;
    s_->has_row = true;
    s_->flags = kCamLevelRow | kCamRowIsLevel;
    entry_ = xsheet_->levels;
    ASSERT_NE(entry_, nullptr);
    s_->row.level = entry_;
    s_->row.picture = ids_[0];
    AttributeRecord* header = attribute_add(&object_head(object_slot_find(scene_, ids_[0]))->next, 24);
    header->tag = 'H';
    std::memset(attribute_data(header), 0, 24);
  }
  void TearDown() override {
    std::free(s_);
    CameraSceneFixture::TearDown();
  }
  const uint8_t* position3d() {
    return static_cast<const uint8_t*>(attribute_find_simple(entry_->attributes, 'A', 3, nullptr));
  }
  const uint8_t* header() {
    return static_cast<const uint8_t*>(
        attribute_find_simple(object_head(object_slot_find(scene_, ids_[0]))->next, 'H', 0, nullptr));
  }
  UndoRecord* newest() { return static_cast<UndoRecord*>(mem4_translate(scene_->undo.first)); }
  void own_peg_line(double x0, double y0, double x1, double y1) {
    entry_->flags = (entry_->flags & ~kPegbarKindMask) | (1u << kPegbarKindShift);
    const double v[4] = {x0, y0, x1, y1};
    for (int i = 0; i < 4; ++i) entry_->pegbar[i] = fixed17_from_double(v[i]);
    s_->row.pegbar = true;
    s_->row.pegbar_kind = 1;
  }
  double peg(int i) { return fixed17_to_double(int32_t(entry_->pegbar[i])); }
  CameraWindowState* s_ = nullptr;
  ColumnEntry* entry_ = nullptr;
};

TEST_F(PlacementEditTest, TypedThreeDValuesMakeOneStepEachAndUndoRemovesTheAddedPosition) {
  s_->panel_mode = 7;
  placement_value_typed(s_, 0, "1.5");
  ASSERT_NE(position3d(), nullptr);
  EXPECT_EQ(fixed17_read(position3d()), 1.5);
  EXPECT_EQ(fixed17_read(position3d() + 12), 1.0) << "the rest from the identity";
  ASSERT_NE(newest(), nullptr);
  EXPECT_EQ(newest()->step, kUndo3dAbsent);
  const MemHandle first = scene_->undo.first;
  // The same value again changes nothing and records no step.
  placement_value_typed(s_, 0, "1.5");
  EXPECT_EQ(scene_->undo.first, first);
  // A text that does not read changes nothing.
  placement_value_typed(s_, 1, "x*");
  EXPECT_EQ(scene_->undo.first, first);
  // Undo takes the added position away again.
  s_->undo_pending = 0;
  EXPECT_TRUE(mover_undo_replay(s_) & kReplay3d);
  EXPECT_EQ(position3d(), nullptr);
}

TEST_F(PlacementEditTest, TheOwnPegLineIsTypedAndStraightened) {
  own_peg_line(-1, 0, 2, 1);
  s_->panel_mode = 1;
  placement_value_typed(s_, 3, "-0.5");
  EXPECT_EQ(peg(3), -0.5);
  EXPECT_EQ(peg(0), -1);
  // Straightening about the centre: a line leaning more across than up becomes horizontal
  // with its length and centre kept.
  own_peg_line(0, 0, 4, 3);
  PlacementInput in{};
  in.type = 6;
  EXPECT_NE(pegbar_transpose_edit(s_, in), 0u);
  EXPECT_EQ(peg(1), 1.5);
  EXPECT_EQ(peg(3), 1.5);
  EXPECT_EQ(peg(2) - peg(0), 5);
  // A level without a pegbar is not edited.
  s_->row.pegbar_kind = 0;
  in.type = 12;
  in.values[0] = 7;
  EXPECT_EQ(pegbar_transpose_edit(s_, in), 0u);
}

TEST_F(PlacementEditTest, PegLineDragsByHandleAndLock) {
  struct Case {
    const char* what;
    int32_t type;
    bool lock;
    double px, py;
    double line[4];
  };
  // The line (-1, 0) to (1, 0) dragged with the pointer at (px, py); a -1 drag moves by (px, py).
  const Case cases[] = {
      {"centre to the pointer", 0, false, 0.5, 0.25, {-0.5, 0.25, 1.5, 0.25}},
      {"end 1 to the pointer", 1, false, -2, 1, {-2, 1, 1, 0}},
      {"end 2 to the pointer", 2, false, 3, -1, {-1, 0, 3, -1}},
      {"end 1 along the line, its distance from end 2 the pointer's", 1, true, 1, 3, {-2, 0, 1, 0}},
      {"end 2 along the line, locked", 2, true, -1, 0.5, {-1, 0, -0.5, 0}},
      {"moved by the motion", -1, false, 0.25, -0.5, {-0.75, -0.5, 1.25, -0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    own_peg_line(-1, 0, 1, 0);
    PlacementInput in{};
    in.type = c.type;
    in.lock = c.lock;
    in.point[0] = in.motion[0] = c.px;
    in.point[1] = in.motion[1] = c.py;
    EXPECT_NE(pegbar_transpose_edit(s_, in), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(peg(i), c.line[i]) << i;
  }
  // With the pivot set a drag on no handle turns the line about the pivot by the turn of the
  // pointer about it: from above the pivot (1, 0) to its left, a quarter against the clock.
  {
    own_peg_line(-1, 0, 1, 0);
    s_->flags |= kCamPivotSet;
    PlacementInput turn{};
    turn.type = -1;
    turn.pivot[0] = 1;
    turn.point[0] = 0;
    turn.point[1] = 0;
    turn.motion[0] = -1;
    turn.motion[1] = -1;
    EXPECT_NE(pegbar_transpose_edit(s_, turn), 0u);
    s_->flags &= ~kCamPivotSet;
    const double expected[4] = {1, -2, 1, 0};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(peg(i), expected[i], 1e-5) << i;
  }
  // Locked on the centre: scaled about the field centre by |pointer| / |centre|.
  own_peg_line(0, 1, 2, 1);
  PlacementInput in{};
  in.type = 0;
  in.lock = true;
  in.point[0] = 0;
  in.point[1] = std::sqrt(8.0);
  EXPECT_NE(pegbar_transpose_edit(s_, in), 0u);
  EXPECT_NEAR(peg(1), 2, 1e-5);
  EXPECT_NEAR(peg(2), 4, 1e-5);
}

TEST_F(PlacementEditTest, RegistrationFromScaleAndAngle) {
  s_->panel_mode = 2;
  // A scale of 0 keeps the factor 1: the header's own line becomes the bottom pegs.
  PlacementInput in{};
  in.type = 18;
  in.values[2] = 0;
  in.values[3] = 0;
  EXPECT_NE(registration_edit(s_, in), 0u);
  ASSERT_NE(header(), nullptr);
  EXPECT_TRUE(header()[6] & 0x80);
  EXPECT_EQ(fixed17_read(header() + 8), -0.75);
  EXPECT_EQ(fixed17_read(header() + 16), 0.75);
  EXPECT_EQ(registration_edit(s_, in), 0u) << "the same again: nothing to change";
  in.values[2] = 2;
  in.values[3] = 0;
  EXPECT_NE(registration_edit(s_, in), 0u);
  const uint8_t* h = header();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h[6] & 0x80) << "the header holds its own line";
  EXPECT_EQ(fixed17_read(h + 8), -0.375);
  EXPECT_EQ(fixed17_read(h + 12), -0.65625);
  EXPECT_EQ(newest()->step, kUndoRegistration);
  // A typed x keeps the shown scale and turn: the line of (x, y, 2, 0.4) with x changed is the
  // line of the new placement.
  in.type = 19;
  in.values[0] = 0.5;
  in.values[1] = -0.25;
  in.values[2] = 2;
  in.values[3] = 0.4;
  EXPECT_NE(registration_edit(s_, in), 0u);
  PlacementInput typed{};
  typed.type = 12;
  typed.values[0] = 1.25;
  EXPECT_NE(registration_edit(s_, typed), 0u);
  const PegLine expected = registration_line_of(1.25, -0.25, 2, 0.4);
  EXPECT_NEAR(fixed17_read(header() + 8), expected.x0, 2e-5);
  EXPECT_NEAR(fixed17_read(header() + 12), expected.y0, 2e-5);
  EXPECT_NEAR(fixed17_read(header() + 16), expected.x1, 2e-5);
  EXPECT_NEAR(fixed17_read(header() + 20), expected.y1, 2e-5);
  // A placement that would make the line longer than 1000 field units is refused.
  in.type = 19;
  in.values[0] = 0;
  in.values[1] = 0;
  in.values[2] = 0.001;
  in.values[3] = 0;
  const double kept = fixed17_read(header() + 8);
  EXPECT_EQ(registration_edit(s_, in), 0u);
  EXPECT_EQ(fixed17_read(header() + 8), kept);
}

TEST_F(PlacementEditTest, HandleFourTurnsAndScalesTheRegistration) {
  s_->panel_mode = 2;
  // The pointer's offset from handle 3 in the picture's axes, handle 4 one unit up: turned by
  // t against the clock and stretched by k, the picture turns and grows with it, which the
  // panel shows as scale k and angle -t (its angles run with the clock).
  // A level whose placement turns it against the view only scales its picture; one that is
  // only moved and scaled turns it.
  ColumnLayer* layer = static_cast<ColumnLayer*>(std::calloc(1, sizeof(ColumnLayer)));
  s_->view_transform = {0.1, 0, 0, 0.6};
  struct Case {
    const char* name;
    double k, t;
    bool lock;
    Similarity level;  // the row layer's placement; none when all 0
    double scale, angle;  // the placement expected
  } cases[] = {
      {"quarter turn", 1, M_PI / 2, false, {}, 1, -M_PI / 2},
      {"twice as far", 2, 0, false, {}, 2, 0},
      {"turned back and shrunk", 0.5, -0.3, false, {}, 0.5, 0.3},
      {"lock only scales", 1.5, 0.7, true, {}, 1.5, 0},
      {"a turned level only scales", 1.5, 0.7, false, {0.2, 0.1, std::sin(0.4), std::cos(0.4)}, 1.5, 0},
      {"a moved and scaled level turns", 1.5, 0.7, false, {0.2, 0.1, 0, 2}, 1.5, -0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layer->transform.placement = c.level;
    s_->row.layer = c.level.a == 0 && c.level.b == 0 ? nullptr : layer;
    PlacementInput reset{};
    reset.type = 19;
    reset.values[2] = 1;
    registration_edit(s_, reset);
    PlacementInput in{};
    in.type = 4;
    in.lock = c.lock;
    in.reach = 1;
    in.axes[0] = -c.k * std::sin(c.t);
    in.axes[1] = c.k * std::cos(c.t);
    EXPECT_NE(registration_edit(s_, in), 0u);
    const PegLine expected = registration_line_of(0, 0, c.scale, c.angle);
    EXPECT_NEAR(fixed17_read(header() + 8), expected.x0, 2e-5);
    EXPECT_NEAR(fixed17_read(header() + 12), expected.y0, 2e-5);
    EXPECT_NEAR(fixed17_read(header() + 16), expected.x1, 2e-5);
    EXPECT_NEAR(fixed17_read(header() + 20), expected.y1, 2e-5);
    EXPECT_EQ(newest()->step, kUndoRegistration);
  }
  s_->row.layer = nullptr;
  std::free(layer);
  // The pointer on handle 4 changes nothing; a pointer almost on handle 3 would make the line
  // longer than 1000 field units and is refused.
  const double kept = fixed17_read(header() + 8);
  PlacementInput still{};
  still.type = 4;
  still.reach = 2;
  still.axes[1] = 2;
  EXPECT_EQ(registration_edit(s_, still), 0u);
  still.axes[1] = 1e-4;
  EXPECT_EQ(registration_edit(s_, still), 0u);
  EXPECT_EQ(fixed17_read(header() + 8), kept);
}

// A record as "Save" writes it after the family magic: flags, then four 15.17 values.
std::vector<uint8_t> position_record(uint32_t flags, std::initializer_list<double> values) {
  std::vector<uint8_t> r(20, 0);
  be32_write(r.data(), flags);
  int i = 0;
  for (double v : values) be32_write(&r[4 + 4 * i++], uint32_t(fixed17_from_double(v)));
  return r;
}

TEST_F(PlacementEditTest, PositionRecordsApplyByPanelMode) {
  // A mover point's record with field motion (bit 25) is inverted into the peg line: the
  // placement at (1, 0.5) twice as large puts the pegs at half size about (-0.5, -0.25).
  own_peg_line(0, 0, 1, 0);
  s_->panel_mode = 4;
  position_data_apply(s_, position_record(0x02808080, {1, 0.5, 2, 0}).data());
  EXPECT_DOUBLE_EQ(peg(0), -0.875);
  EXPECT_DOUBLE_EQ(peg(1), -0.90625);
  EXPECT_DOUBLE_EQ(peg(2), -0.125);
  EXPECT_DOUBLE_EQ(peg(3), -0.90625);
  // A 3D record loads back to the same placement.
  s_->panel_mode = 7;
  position_data_apply(s_, position_record(0x04808080, {0.25, -2, 0.5, 3}).data());
  ASSERT_NE(position3d(), nullptr);
  const double expected[4] = {0.25, -2, 0.5, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fixed17_read(position3d() + 4 * i), expected[i]) << i;
  // No position (bit 31), or a mode above 10: nothing.
  const MemHandle journal = scene_->undo.first;
  position_data_apply(s_, position_record(0x80000000, {9, 9, 9, 9}).data());
  s_->panel_mode = 11;
  position_data_apply(s_, position_record(0x04808080, {9, 9, 9, 9}).data());
  EXPECT_EQ(scene_->undo.first, journal);
}

TEST_F(PlacementEditTest, RevertingAPositionTheSaveLacksRemovesItAndUndoPutsItBack) {
  ASSERT_EQ(scene_write(scene_, nullptr, nullptr, 0), STATUS_OK);
  s_->panel_mode = 7;
  placement_value_typed(s_, 1, "0.75");
  ASSERT_NE(position3d(), nullptr);
  s_->undo_pending = 0;
  placement_revert(s_, 0);
  EXPECT_EQ(position3d(), nullptr) << "the saved level has no 3D position";
  EXPECT_EQ(newest()->step, kUndo3dSet);
  EXPECT_TRUE(mover_undo_replay(s_) & kReplay3d);
  ASSERT_NE(position3d(), nullptr);
  EXPECT_EQ(fixed17_read(position3d() + 4), 0.75);
  // Saved with the position, a changed value goes back to the saved one.
  ASSERT_EQ(scene_write(scene_, nullptr, nullptr, 0), STATUS_OK);
  placement_value_typed(s_, 1, "-2");
  EXPECT_EQ(fixed17_read(position3d() + 4), -2.0);
  s_->undo_pending = 0;
  placement_revert(s_, 0);
  EXPECT_EQ(fixed17_read(position3d() + 4), 0.75);
}

TEST_F(PlacementEditTest, RevertingASceneOpenedFromAPathReadsItsOwnFile) {
  // The scene kept in a file of its own, outside the movie database, read back through the
  // scene file handler the program registers.
  char folder[] = "/tmp/tamlo_camrevert_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/own.tks";
  scene_->flags |= kSceneExternalFile;
  scene_->external.handler = const_cast<FileHandler*>(tks_file_handler());
  ASSERT_TRUE(name_buffer_set(&scene_->external.path, path.c_str()));
  own_peg_line(-1, 0, 1, 0);
  s_->panel_mode = 1;
  ASSERT_EQ(scene_write(scene_, nullptr, nullptr, 0), STATUS_OK);
  placement_value_typed(s_, 0, "-2");
  ASSERT_EQ(peg(0), -2);
  s_->undo_pending = 0;
  placement_revert(s_, 0);
  EXPECT_EQ(peg(0), -1) << "the line of the file";
  EXPECT_TRUE(seen_messages().empty());
  // Without its file nothing changes and the user is told.
  placement_value_typed(s_, 0, "-3");
  unlink(path.c_str());
  rmdir(folder);
  s_->undo_pending = 0;
  placement_revert(s_, 0);
  EXPECT_EQ(peg(0), -3);
  EXPECT_FALSE(seen_messages().empty());
}

TEST(PositionFileTest, OnlyWholeRecordsWithTheirMagicAreTaken) {
  std::vector<uint8_t> file = {'Z', 'E', 'M', 'B', 'C', 'P', 'O', 'S'};
  file.resize(28, 0);
  EXPECT_EQ(position_file_record(file.data(), 28), file.data() + 8);
  EXPECT_EQ(position_file_record(file.data(), 27), nullptr) << "one byte short";
  file[4] = 'X';
  EXPECT_EQ(position_file_record(file.data(), 28), nullptr) << "another kind";
  file[4] = 'C';
  file[0] = 'z';
  EXPECT_EQ(position_file_record(file.data(), 28), nullptr) << "another family";
}

}  // namespace
