// The camera window's key actions and pointer editing on a mover of a real scene in an open
// window: stepping through points and keys with wrap-around, frames, zoom keys, delete and split,
// Extend, the freehand path's growth and speeds, snapping to the grid, the zoom drag, nudges of
// exactly one pixel, and the pixel-to-field mapping.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "files/file_module.h"
#include "files/rights_file.h"
#include "foundation/key_map.h"
#include "gui/message_routing.h"
#include "scene/fixed17.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/field_view_print.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel_rules.h"
#include "windows/camera/mover_undo.h"

namespace {

class CameraCommandsTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camcmds"; }
  std::vector<ItemSpec> item_specs() const override { return {{"walk", 'M'}, {"keys", 'M'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    AttributeRecord* walk = head(0);
    walk->subtag = 0;
    add(walk, kMoverPath, line_path_bytes({{-0.5, 0}, {0, 0.25}, {0.5, 0}}));
    AttributeRecord* keys = head(1);
    keys->subtag = kMoverKindDirect;
    std::vector<uint8_t> frames(16 * 4, 0);
    for (int n = 0; n < 4; ++n) {
      fixed17_write(&frames[16 * n], 0.1 * n);
      fixed17_write(&frames[16 * n + 12], 1.0);
    }
    add(keys, kMoverKeyValues, frames);
  }
  AttributeRecord* head(int n) { return object_head(object_slot_find(scene_, ids_[size_t(n)])); }
  void add(AttributeRecord* h, uint8_t subtag, const std::vector<uint8_t>& data) {
    mover_data_add(h, subtag, data);
  }
  // The window open on item n, its view drawn once so that markers and points are known.
  CameraWindowState* open_mover(int n) {
    EXPECT_EQ(open_on(ids_[size_t(n)]), STATUS_OK);
    CameraWindowState* s = camera_state_of(level_);
    camera_mover_sync(s);
    camera_view_attach(s);
    return s;
  }
  int act(CameraWindowState* s, const char* name) {
    return mover_mode_action(s, action_by_name(name), 1, 0, false, 0, 0);
  }
  std::string path_of(int n) {
    uint32_t size = 0;
    const uint8_t* data = mover_attribute(head(n), kMoverPath, &size, nullptr);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  }
  // The window position of a field point through the drag transform.
  FbPoint pixel_of(CameraWindowState* s, double x, double y) {
    const Rect r = view_picture_rect(&s->view);
    const int32_t w = s->view.device.head.width, h = s->view.device.head.height;
    const CameraPoint p = view_pixel_from_units(camera_view_scale(w, h, w, h), r.x1, r.y1, w, h,
                                              view_units_from_field(s->drag_transform, {x, y}));
    return {int32_t(std::floor(p.x + 0.5)), int32_t(std::floor(p.y + 0.5))};
  }
};

TEST_F(CameraCommandsTest, SegmentStepsWrapAroundPointsAndKeys) {
  CameraWindowState* s = open_mover(0);
  ASSERT_TRUE(s->flags & kCamMoverRow);
  ASSERT_EQ(s->last_point, 2u);
  const struct {
    const char* action;
    uint32_t point;
    bool segment;
    uint32_t point_after;
    bool segment_after;
    int32_t marker_after;
  } cases[] = {
      {"mover_next_seg", 0, false, 0, true, -1},   // a point to its following segment
      {"mover_next_seg", 0, true, 1, false, 6},    // a segment to the next point
      {"mover_next_seg", 2, false, 0, false, 5},   // the last point back to point 0
      {"mover_prev_seg", 1, true, 1, false, 6},    // a segment back to its point
      {"mover_prev_seg", 1, false, 0, true, -1},   // a point to the previous segment
      {"mover_prev_seg", 0, false, 2, false, 7},   // point 0 to the last point
  };
  for (const auto& c : cases) {
    s->flags |= kCamMoverRow;
    s->current_point = c.point;
    s->flags = c.segment ? s->flags | kCamOnSegment : s->flags & ~kCamOnSegment;
    EXPECT_EQ(act(s, c.action), 1);
    EXPECT_EQ(s->current_point, c.point_after) << c.action << " " << c.point;
    EXPECT_EQ((s->flags & kCamOnSegment) != 0, c.segment_after) << c.action << " " << c.point;
    EXPECT_EQ(s->view.hover_marker, c.marker_after) << c.action << " " << c.point;
  }
  level_window_close(level_, 0);
  s = open_mover(1);
  ASSERT_EQ(s->last_point, 3u);
  s->current_key = 3;
  act(s, "mover_next_seg");
  EXPECT_EQ(s->current_key, 0u);
  EXPECT_EQ(s->view.hover_marker, 1);
  s->flags |= kCamMoverRow;
  act(s, "mover_prev_seg");
  EXPECT_EQ(s->current_key, 3u);
}

TEST_F(CameraCommandsTest, FramesAndZoomKeys) {
  CameraWindowState* s = open_mover(0);
  s->frame_count = 24;
  s->current_frame = 0;
  act(s, "mover_prev_frame");
  EXPECT_EQ(s->current_frame, 23u);
  act(s, "mover_next_frame");
  EXPECT_EQ(s->current_frame, 0u);
  s->frame_count = 0;
  s->current_frame = 5;
  act(s, "mover_prev_frame");
  EXPECT_EQ(s->current_frame, 5u) << "no frames: nothing happens";
  // "zoom3" twice returns to the zoom held before the first press.
  const uint32_t before = s->zoom_value.position;
  act(s, "zoom3");
  EXPECT_EQ(s->zoom_value.position, 113u);
  EXPECT_NEAR(view_transform_scale(s->view_transform), camera_zoom_scale(113), 1e-12);
  act(s, "zoom3");
  EXPECT_EQ(s->zoom_value.position, before);
  act(s, "zoom_in");
  EXPECT_EQ(s->zoom_value.position, before + 16);
  s->zoom_value.position = 505;
  act(s, "zoom_in");
  EXPECT_EQ(s->zoom_value.position, kCameraZoomMax);
}

TEST_F(CameraCommandsTest, DeleteSplitAndExtendKeepTheirRules) {
  // A key list of one key cannot lose it.
  AttributeRecord* keys = head(1);
  chain_free(&keys->next, 0);
  std::vector<uint8_t> one(16, 0);
  fixed17_write(&one[12], 1.0);
  add(keys, kMoverKeyValues, one);
  CameraWindowState* s = open_mover(1);
  ASSERT_EQ(s->last_point, 0u);
  const uint32_t count = mover_key_value_count(keys);
  act(s, "mover_delete");
  EXPECT_EQ(mover_key_value_count(keys), count);
  level_window_close(level_, 0);
  // Extend on the middle point of a three-point path answers 9 and changes nothing.
  s = open_mover(0);
  const std::string before = path_of(0);
  s->current_point = 1;
  EXPECT_EQ(mover_path_extend_at(s, false, 0, 0), STATUS_REFUSED);
  EXPECT_EQ(path_of(0), before);
  // From the last point a key is added after it and the cursor follows; undo takes it away.
  s->current_point = 2;
  s->flags |= kCamMoverRow;
  act(s, "mover_extend");
  EXPECT_EQ(path_of(0).size(), before.size() + 20);
  EXPECT_EQ(s->current_point, 3u);
  camera_view_attach(s);  // the idle pass draws the row again
  act(s, "undo");
  EXPECT_EQ(path_of(0), before);
  // "Split" with a fixed key on the selected segment: the new point is a fixed key point.
  camera_view_attach(s);
  s->current_point = 0;
  s->flags |= kCamOnSegment | kCamMoverRow;
  s->panel_mode = 11;
  s->segment_fraction = 0.5;
  act(s, "mover_split_fixed_key");
  const std::string split = path_of(0);
  ASSERT_EQ(split.size(), before.size() + 20);
  EXPECT_EQ(s->current_point, 1u);
  EXPECT_EQ(uint8_t(split[20 + 19]) & (kKeyMark | kKeyAnchor), kKeyMark | kKeyAnchor);
  camera_view_attach(s);
  act(s, "undo");
  EXPECT_EQ(path_of(0), before);
}

TEST_F(CameraCommandsTest, PointerMappingGridAndZoomDrag) {
  CameraWindowState* s = open_mover(0);
  // Pixel to field and back for every mapping type.
  for (int32_t type : {kPointView, kPointDrag}) {
    const Rect r = view_picture_rect(&s->view);
    CameraPoint p;
    ASSERT_EQ(camera_view_point_to_field(s, r.x1 + 37, r.y1 + 21, &p, type), STATUS_OK);
    const FbPoint back = pixel_of(s, p.x, p.y);
    EXPECT_EQ(back.x, r.x1 + 37);
    EXPECT_EQ(back.y, r.y1 + 21);
    EXPECT_EQ(camera_view_point_to_field(s, r.x2, r.y1, &p, type), STATUS_NONE) << "outside";
  }
  // With the grid on a press near (0.3, -0.06) snaps to (0.25, 0) (zoomed in so that a pixel
  // is far smaller than the distances in question).
  s->zoom_value.position = 400;
  camera_view_zoom_apply(s);
  s->grid_on = true;
  const FbPoint near = pixel_of(s, 0.3, -0.06);
  CameraPoint snapped;
  camera_view_point_to_field(s, near.x, near.y, &snapped, kPointDragSnapped);
  EXPECT_EQ(snapped.x, 0.25);
  EXPECT_EQ(snapped.y, 0.0);
  s->grid_on = false;
  // A zoom drag upwards by 0.5 view units lowers the zoom value by 100.
  s->zoom_value.position = 300;
  camera_view_zoom_apply(s);
  const Rect r = view_picture_rect(&s->view);
  const int32_t h = s->view.device.head.height;
  const int32_t x = (r.x1 + r.x2) / 2, y = r.y1 + h / 2;
  s->flags &= ~(kCamMoverRow | kCamLevelRow);
  s->flags |= kCamViewDrag | kCamZoomDrag;
  CameraPoint units;
  camera_view_point_to_field(s, x, y, &units, kPointViewUnits);
  s->grab_offset = {units.x - s->view_transform.tx, units.y - s->view_transform.ty};
  level_->window.list_kind = 0;
  camera_view_pointer_handler(s, kPointerMove, x, y - h / 4, 0);
  EXPECT_EQ(s->zoom_value.position, 200u);
  s->flags &= ~(kCamViewDrag | kCamZoomDrag);
}

TEST_F(CameraCommandsTest, NudgesMoveByOnePixel) {
  CameraWindowState* s = open_mover(1);
  ASSERT_EQ(s->panel_mode, 9u);
  s->current_key = 2;
  const Similarity before = [&] {
    Similarity v{};
    mover_key_value(head(1), 2, &v);
    return v;
  }();
  CameraPoint a, b;
  const Rect r = view_picture_rect(&s->view);
  camera_view_point_to_field(s, r.x1, r.y1, &a, kPointDrag);
  camera_view_point_to_field(s, r.x1 + 1, r.y1, &b, kPointDrag);
  s->view.gadget.flags &= ~GADGET_PRESS_GRAB;
  mover_point_nudge(s, 1);
  Similarity after{};
  mover_key_value(head(1), 2, &after);
  EXPECT_NEAR(after.tx - before.tx, b.x - a.x, 1.0 / 131072);
  EXPECT_NEAR(after.ty, before.ty, 1.0 / 131072);
  // Other modes move nothing.
  s->panel_mode = 11;
  mover_point_nudge(s, 1);
  Similarity again{};
  mover_key_value(head(1), 2, &again);
  EXPECT_EQ(again.tx, after.tx);
}

// The temporary path of the camera row drawn freehand: each time its list reaches its reserved
// size it grows by 2000 bytes keeping every point, and the finish gives speeds by the distance
// covered per step.
TEST_F(CameraCommandsTest, FreehandPathsGrowAndTakeTheirSpeeds) {
  CameraWindowState* s = open_mover(0);
  MemHandle handle = 0;
  AttributeRecord* h = attribute_add(&handle, 4);
  h->tag = 'M';
  add(h, kMoverPath, line_path_bytes({{0, 0}, {0, 0}}));
  s->temp_path = handle;
  s->freehand_capacity = 0;
  freehand_point_append(s, 0.1, 0);  // the second point of the stroke
  uint32_t size = 0;
  mover_attribute(h, kMoverPath, &size, nullptr);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(s->freehand_capacity, 40u);
  freehand_point_append(s, 0.4, 0);
  EXPECT_EQ(s->freehand_capacity, 2040u) << "the first growth";
  for (int i = 0; i < 100; ++i) freehand_point_append(s, 0.4 + 0.01 * (i + 1), 0);
  const uint8_t* points = mover_attribute(h, kMoverPath, &size, nullptr);
  EXPECT_EQ(size, 40u + 20u * 101u);
  EXPECT_EQ(s->freehand_capacity, 4040u);
  for (uint32_t i = 1; i + 1 < size / 20; ++i) ASSERT_EQ(points[20 * i + 19], kSegmentLine) << i;
  EXPECT_EQ(points[size - 1], kSegmentLine | kPathLast);
  EXPECT_NEAR(fixed17_read(points + 40), 0.4, 1e-5);
  ASSERT_EQ(freehand_path_finish(s), STATUS_OK);
  EXPECT_EQ(s->freehand_capacity, 0u);
  chain_free(&s->temp_path, 0);
  // Three points whose steps are 0.125 and 0.375 long (exact in the stored form): speeds 4, 4
  // and 13 (5 x 0.375 / 0.125001 - 1, truncated).
  handle = 0;
  h = attribute_add(&handle, 4);
  h->tag = 'M';
  add(h, kMoverPath, line_path_bytes({{0, 0}, {0.125, 0}, {0.125, 0.375}}));
  s->temp_path = handle;
  s->freehand_capacity = 2000;
  ASSERT_EQ(freehand_path_finish(s), STATUS_OK);
  points = mover_attribute(h, kMoverPath, &size, nullptr);
  ASSERT_EQ(size, 60u) << "trimmed to its used length";
  const uint8_t want[3] = {4, 4, 13};
  for (int i = 0; i < 3; ++i) {
    for (int k = 16; k < 19; ++k) EXPECT_EQ(points[20 * i + k], want[i]) << i << " " << k;
  }
  s->temp_path = 0;
  chain_free(&handle, 0);
  s->temp_path = 0;
  EXPECT_EQ(freehand_path_finish(s), STATUS_DENIED);
}

// The print key opens the field-view print dialog only for a user whom the rights file allows
// printing, as the Print button does.
TEST_F(CameraCommandsTest, ThePrintKeyAsksForThePrintRight) {
  CameraWindowState* s = open_mover(0);
  ASSERT_NE(file_state(), nullptr);
  const uint32_t saved = file_state()->rights;
  auto press_and_release = [&] {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_KEY;
    key_payload(&m)->key_code = 111;
    key_payload(&m)->count = 1;
    EXPECT_EQ(mover_mode_handler(&m), 1);
    m.flags = MESSAGE_RELEASE;
    EXPECT_EQ(mover_mode_handler(&m), 1);
  };
  for (uint32_t rights : {0u, kRightPrint}) {
    file_state()->rights = rights;
    field_view_print_dialog_close(s);
    press_and_release();
    EXPECT_EQ(s->print_dialog != nullptr, rights == 0) << rights;
  }
  // A release without its press does nothing.
  file_state()->rights = 0;
  field_view_print_dialog_close(s);
  MessageRecord release{};
  release.target = &level_->window;
  release.code = MSG_KEY;
  release.flags = MESSAGE_RELEASE;
  key_payload(&release)->key_code = 111;
  mover_mode_handler(&release);
  EXPECT_EQ(s->print_dialog, nullptr);
  file_state()->rights = saved;
}

// The camera row's mover spans "Length:" frames from "Start:" (as they were last handed in): a
// row read again takes its key from the frame shown and the span as its range, and the drawing
// that read it clears the request, so a key the user chose afterwards stays until the row is to
// be read again.
TEST_F(CameraCommandsTest, TheCameraRowTakesItsKeyAndSpanFromStartAndLength) {
  CameraWindowState* s = open_mover(0);
  ASSERT_TRUE(s->flags & kCamOnCameraRow);
  ASSERT_FALSE(s->flags & kCamRowReload) << "the first drawing read the row";
  EXPECT_EQ(s->mover_start, 1u) << "the first open's Start";
  EXPECT_EQ(s->mover_length, 20u) << "and Length";
  const struct {
    uint32_t start, length, frame, key, span;
  } cases[] = {
      {1, 20, 0, 0, 20},  // the default: from the first frame, twenty frames
      {3, 7, 5, 3, 7},    // frames count from the start frame
      {5, 7, 2, 0, 7},    // before the start: the first key
      {0, 0, 4, 4, 1},    // start 0 counts from frame 0; no length is one frame
  };
  for (const auto& c : cases) {
    s->mover_start = c.start;
    s->mover_length = c.length;
    s->current_frame = c.frame;
    s->flags |= kCamRowReload;
    camera_view_attach(s);
    EXPECT_EQ(s->current_key, c.key) << c.start << " " << c.frame;
    EXPECT_EQ(s->key_span, c.span) << c.start << " " << c.length;
    EXPECT_TRUE(s->flags & kCamKeyRange);
    EXPECT_FALSE(s->flags & kCamRowReload) << c.start << " " << c.frame;
  }
  s->current_key = 0;
  s->flags &= ~kCamViewCurrent;
  camera_view_attach(s);
  EXPECT_EQ(s->current_key, 0u) << "no request, the key stays";
  level_window_close(level_, 0);
}

}  // namespace
