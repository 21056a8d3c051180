// The camera row's path and the scene's mover items: a new path is one start point and one
// segment at the point; "Capture" stores the path under the typed name (a new mover, a picture
// replaced with one undo step that brings the picture back, a mover of the same name only
// refilled), refuses a folder, asks for a name when none is typed, and leaves the target whole
// when the copy or the undo step cannot be had; taking a mover over copies it into the camera
// row with the path there before recorded.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/mover_eval.h"
#include "camera/mover_records.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/undo_journal.h"
#include "tests/windows/camera/handle_allocation_failure.h"
#include "tests/windows/level/scene_dialog_fixture.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/mover_undo.h"

namespace {

constexpr uint32_t kPictureBytes = 7000;

std::string row_path_chain(const AttributeRecord* head) {
  std::string out(reinterpret_cast<const char*>(head) + 4, 4);
  for (const AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    out.append(reinterpret_cast<const char*>(r) + 4, 8);
    out.append(reinterpret_cast<const char*>(r) + 12, r->size);
    out.push_back('|');
  }
  return out;
}

class CameraRowPathTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camrowpath"; }
  std::vector<ItemSpec> item_specs() const override {
    return {{"walk", 'M'}, {"drawing", 'P'}, {"folder", 'D'}};
  }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->scene = scene_;
    level_->xsheet = xsheet_;
    s_ = static_cast<CameraWindowState*>(std::calloc(1, sizeof(CameraWindowState)));
    s_->level = level_;
    s_->has_row = true;
    s_->flags = kCamOnCameraRow;
    messages_clear();
    // The picture: a header and a large attribute of its own size.
    AttributeRecord* picture = head(1);
    AttributeRecord* header = attribute_add(&picture->next, 24);
    header->tag = 'H';
    std::memset(attribute_data(header), 0x11, 24);
    AttributeRecord* data = attribute_add(&attribute_record(picture->next)->next, kPictureBytes);
    data->tag = 'Q';
    data->subtag = 5;
    for (uint32_t i = 0; i < kPictureBytes; ++i) attribute_data(data)[i] = uint8_t(i * 7);
  }
  void TearDown() override {
    handle_allocation_reset();
    mover_state_release(&s_->mover_state);
    if (s_->temp_path) chain_free(&s_->temp_path, 0);
    std::free(s_);
    CameraSceneFixture::TearDown();
  }
  AttributeRecord* head(int n) { return object_head(object_slot_find(scene_, ids_[size_t(n)])); }
  void name(const char* text) { std::snprintf(level_->item_name, sizeof level_->item_name, "%s", text); }
  // A new path at (x, y) on the camera row, ready to be captured.
  void path_at(double x, double y) {
    ASSERT_EQ(temp_path_start(s_, x, y), STATUS_OK);
    s_->flags |= kCamMoverRow;
  }
  UndoRecord* newest() {
    return static_cast<UndoRecord*>(mem4_translate(scene_->undo.first));
  }
  CameraWindowState* s_ = nullptr;
};

TEST_F(CameraRowPathTest, ANewPathIsItsPointTwiceAsOneLastLine) {
  path_at(0.5, -0.25);
  uint32_t size = 0;
  const uint8_t* p = mover_attribute(attribute_record(s_->temp_path), kMoverPath, &size, nullptr);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(size, 40u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(fixed17_read(p + 20 * i), 0.5);
    EXPECT_EQ(fixed17_read(p + 20 * i + 4), -0.25);
    EXPECT_EQ(fixed17_read(p + 20 * i + 12), 1.0);
  }
  EXPECT_EQ(p[19], 0);
  EXPECT_EQ(p[39], 129) << "a line marked as the last segment";
  // A second start records the first path, so that undo brings it back.
  const std::string first = row_path_chain(attribute_record(s_->temp_path));
  path_at(1.0, 1.0);
  EXPECT_NE(row_path_chain(attribute_record(s_->temp_path)), first);
  s_->flags = kCamMoverRow | kCamOnCameraRow;
  EXPECT_TRUE(mover_undo_replay(s_) & kReplayMover);
  EXPECT_EQ(row_path_chain(attribute_record(s_->temp_path)), first);
}

TEST_F(CameraRowPathTest, CaptureOverAPictureIsUndoneToThePicture) {
  path_at(0.25, 0.5);
  const std::string picture = row_path_chain(head(1));
  name("drawing");
  ASSERT_EQ(mover_capture(s_), STATUS_OK);
  AttributeRecord* h = head(1);
  EXPECT_EQ(h->tag, 'M');
  EXPECT_EQ(level_->current_item & ~kIdModifierMask, ids_[1]);
  uint32_t size = 0;
  const uint8_t* stored = mover_attribute(h, kMoverPath, &size, nullptr);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(fixed17_read(stored), 0.25);
  // The camera row keeps its path: the same path can be stored again under another name.
  EXPECT_NE(s_->temp_path, 0u);
  ASSERT_NE(newest(), nullptr);
  EXPECT_EQ(newest()->step, kUndoWholeObject);
  // One undo on the item puts the picture back, chain and kind.
  s_->row = CameraRow{};
  s_->row.mover = ids_[1];
  s_->flags = kCamMoverRow;
  const uint32_t result = mover_undo_replay(s_);
  EXPECT_TRUE(result & kReplayObject);
  EXPECT_EQ(row_path_chain(head(1)), picture);
  EXPECT_EQ(head(1)->tag, 'P');
}

TEST_F(CameraRowPathTest, AFailedCopyOrUndoStepLeavesTheTargetWhole) {
  // Each step that can fail: the copy of the path, and the picture's undo step.
  struct Case {
    const char* what;
    uint64_t smallest, largest;
  };
  const Case cases[] = {
      {"copy of the path", kAttributeHeaderSize + 40, kAttributeHeaderSize + 40},
      {"undo step of the picture", kPictureBytes, 1u << 30},
  };
  path_at(0.25, 0.5);
  name("drawing");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages_clear();
    const std::string before = row_path_chain(head(1));
    handle_allocation_fail(c.smallest, c.largest);
    EXPECT_EQ(mover_capture(s_), STATUS_OK);
    EXPECT_TRUE(handle_allocation_reset()) << "the failure was injected";
    EXPECT_EQ(row_path_chain(head(1)), before);
    EXPECT_EQ(head(1)->tag, 'P');
    ASSERT_FALSE(seen_messages().empty()) << "the user is told";
    EXPECT_EQ(seen_messages().back().text_id, 1048592u);
  }
}

TEST_F(CameraRowPathTest, CaptureTwiceUnderOneNameRefillsTheMover) {
  path_at(0.0, 0.0);
  name("shot1");
  ASSERT_EQ(mover_capture(s_), STATUS_OK);
  PathContext root = path_context_root(scene_);
  ObjectSlot* made = path_context_find(&root, "shot1");
  ASSERT_NE(made, nullptr);
  const ObjectId id = object_id_of(made);
  path_at(0.75, 0.0);
  s_->flags |= kCamMoverRow;
  ASSERT_EQ(mover_capture(s_), STATUS_OK);
  root = path_context_root(scene_);
  ObjectSlot* again = path_context_find(&root, "shot1");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(object_id_of(again), id) << "the same item, refilled";
  uint32_t size = 0;
  const uint8_t* stored = mover_attribute(object_head(again), kMoverPath, &size, nullptr);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(fixed17_read(stored), 0.75);
}

TEST_F(CameraRowPathTest, CaptureRefusesAFolderAndAsksForAMissingName) {
  path_at(0.0, 0.0);
  const std::string folder = row_path_chain(head(2));
  name("folder");
  EXPECT_EQ(mover_capture(s_), STATUS_OK);
  EXPECT_EQ(row_path_chain(head(2)), folder);
  ASSERT_FALSE(seen_messages().empty());
  EXPECT_EQ(seen_messages().back().text_id, 1048658u);
  EXPECT_EQ(seen_messages().back().argument, "folder");
  // No name: nothing is stored, no step is made, the name input is asked for.
  name("");
  const MemHandle journal = scene_->undo.first;
  EXPECT_EQ(mover_capture(s_), STATUS_OK);
  EXPECT_EQ(scene_->undo.first, journal);
  EXPECT_TRUE(level_->item_input.input_flags & 0x20000000u);
  // Off a mover row there is nothing to store.
  s_->flags &= ~kCamMoverRow;
  name("other");
  EXPECT_EQ(mover_capture(s_), STATUS_REFUSED);
}

TEST_F(CameraRowPathTest, TakingAMoverOverCopiesItIntoTheCameraRow) {
  AttributeRecord* walk = head(0);
  walk->subtag = 0;
  AttributeRecord* path = attribute_add(&walk->next, 40);
  path->tag = 'M';
  path->subtag = kMoverPath;
  std::memset(attribute_data(path), 0, 40);
  fixed17_write(attribute_data(path), 0.375);
  path_at(-1.0, -1.0);
  mover_take_over(s_, walk->size, false);
  EXPECT_EQ(s_->mover_item_id, 0u);
  uint32_t size = 0;
  const uint8_t* copied = mover_attribute(attribute_record(s_->temp_path), kMoverPath, &size, nullptr);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, attribute_data(path)) << "a copy, not the item's own record";
  EXPECT_EQ(fixed17_read(copied), 0.375);
  EXPECT_TRUE(s_->flags & kCamSelectPending);
  // Keep 1 edits the item in place; an item that is not a mover is refused.
  mover_take_over(s_, walk->size, true);
  EXPECT_EQ(s_->mover_item_id, walk->size);
  mover_take_over(s_, head(1)->size, true);
  EXPECT_EQ(s_->mover_item_id, walk->size);
}

}  // namespace

namespace {

TEST_F(CameraRowPathTest, ConvertingAnInterlacedRowCountsItsKeysInFields) {
  path_at(-1, 0);
  AttributeRecord* head = attribute_record(s_->temp_path);
  chain_free(&head->next, 0);
  AttributeRecord* path = attribute_add(&head->next, 60);
  path->tag = 'M';
  path->subtag = kMoverPath;
  const double points[3][2] = {{-1, 0}, {0, 0.5}, {1, 0}};
  for (int i = 0; i < 3; ++i) {
    uint8_t* p = attribute_data(path) + 20 * i;
    std::memset(p, 0, 20);
    fixed17_write(p, points[i][0]);
    fixed17_write(p + 4, points[i][1]);
    fixed17_write(p + 12, 1.0);
    p[16] = p[17] = p[18] = 128;
    p[19] = i == 0 ? 0 : uint8_t(kSegmentLine | (i == 2 ? kPathLast : 0));
  }
  s_->mover_state.layer_flags |= kLayerChanged;
  uint32_t groups[4] = {0, 0, 0, 0};
  s_->mover_state.run_length = 8;
  camera_frame_state(&s_->mover_state, 0, groups, 0x01 << 10, 0);
  // A key span of 10 on an interlaced row of 2 fields (a mover cell on twos, as the view's
  // drawing reads it): (2 + 20 + 1) / 4 = 5 keys.
  ColumnLayer* layer = static_cast<ColumnLayer*>(std::calloc(1, sizeof(ColumnLayer)));
  layer->cell_code = 0x80000000u | ids_[0] | 0x80;
  layer->run_length = 10;
  s_->flags |= kCamRowReload;
  level_mover_row_read(s_, layer);
  std::free(layer);
  const std::string before = row_path_chain(head);
  MessageRequest request{};
  // "Cancel" changes nothing.
  request.data = s_;
  convert_points_answer(&request, 2);
  EXPECT_EQ(row_path_chain(head), before);
  request.data = s_;
  convert_points_answer(&request, 1);
  EXPECT_EQ(mover_form(head), kMoverKindDirect);
  uint32_t size = 0;
  ASSERT_NE(mover_attribute(head, kMoverKeyValues, &size, nullptr), nullptr);
  EXPECT_EQ(size / 16, 6u) << "frames 0 to 5";
  // One undo brings the path back.
  EXPECT_TRUE(mover_undo_replay(s_) & kReplayMover);
  EXPECT_EQ(mover_form(attribute_record(s_->temp_path)), kMoverPath);
}

// A level row showing a mover cell is read again when asked: its key and span from the cell's
// run, and for an interlaced cell its fields.
TEST_F(CameraRowPathTest, AMoverLevelRowIsReadFromItsCell) {
  ColumnLayer* layer = static_cast<ColumnLayer*>(std::calloc(1, sizeof(ColumnLayer)));
  layer->run_offset = 4;
  layer->run_length = 10;
  const struct {
    const char* what;
    uint32_t code;
    uint32_t fields;  // 0: not interlaced
  } cases[] = {
      {"an item cell on twos", 0x80000000u | ids_[0] | 0x80, 2},
      {"an item cell", 0x80000000u | ids_[0], 0},
      {"a remapped cell of three fields", 0x01000000u | (3u << 7), 3},
      {"a remapped cell", 0x01000000u, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s_->flags = kCamRowReload | kCamInterlacedCell;
    s_->field_count = 0;
    layer->cell_code = c.code;
    level_mover_row_read(s_, layer);
    EXPECT_EQ(s_->current_key, 4u);
    EXPECT_EQ(s_->key_span, 10u);
    EXPECT_EQ((s_->flags & kCamInterlacedCell) != 0, c.fields != 0);
    EXPECT_EQ(s_->field_count, c.fields);
    EXPECT_FALSE(s_->flags & kCamRowReload);
  }
  // Not asked to read again, the row keeps what it has (the key moved since).
  layer->run_offset = 7;
  level_mover_row_read(s_, layer);
  EXPECT_EQ(s_->current_key, 4u);
  std::free(layer);
}

}  // namespace
