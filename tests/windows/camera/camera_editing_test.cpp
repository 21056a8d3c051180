// Editing a mover in the camera window with real input on a private X server: the path is drawn
// over the view with its markers, a point is picked and dragged to where the pointer lets go,
// nudged one pixel with an arrow key, given a value reference typed into its X input, and each
// change undone with the undo key back to the path it started from; screenshots of the motion
// path go to the screens folder.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "camera/mover_records.h"
#include "scene/fixed17.h"
#include "windows/camera/camera_window_state.h"
#include "gui/framebuffer_view.h"
#include "windows/camera/mover_mode_commands.h"

namespace {

class CameraEditingTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camedit"; }
  std::vector<ItemSpec> item_specs() const override { return {{"walk", 'M'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    AttributeRecord* head = object_head(object_slot_find(scene_, ids_[0]));
    head->subtag = 0;
    const double points[3][2] = {{-0.5, -0.3}, {0.0, 0.2}, {0.5, -0.1}};
    std::vector<uint8_t> path(60, 0);
    for (int i = 0; i < 3; ++i) {
      fixed17_write(&path[20 * i], points[i][0]);
      fixed17_write(&path[20 * i + 4], points[i][1]);
      fixed17_write(&path[20 * i + 12], 0.4);
      path[20 * i + 16] = path[20 * i + 17] = path[20 * i + 18] = 128;
      path[20 * i + 19] = i == 0 ? 0 : uint8_t(kSegmentLine | (i == 1 ? kKeyMark : kPathLast));
    }
    AttributeRecord* record = attribute_add(&head->next, uint32_t(path.size()));
    record->tag = 'M';
    record->subtag = kMoverPath;
    std::memcpy(attribute_data(record), path.data(), path.size());
  }
  std::string path_now() {
    uint32_t size = 0;
    const uint8_t* data =
        mover_attribute(object_head(object_slot_find(scene_, ids_[0])), kMoverPath, &size, nullptr);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  }
  double point_value(int point, int word) {
    const std::string p = path_now();
    return fixed17_read(reinterpret_cast<const uint8_t*>(p.data()) + 20 * point + 4 * word);
  }
  CameraWindowState* state() { return camera_state_of(level_); }
  // A press and release of the first button at a point of the window found when the step runs.
  std::vector<Step> click_at(std::function<FbPoint()> where) {
    return {{[this, where] {
               const FbPoint p = where();
               xtest_move_to(observer_, xid(), p.x, p.y);
               button(true);
               return true;
             }, 5},
            {[this] {
               button(false);
               return true;
             }, 5}};
  }
  static void append(std::vector<Step>& steps, std::vector<Step> more) {
    steps.insert(steps.end(), more.begin(), more.end());
  }
  void shifted_key(KeySym sym) {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    key(sym);
    XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  }
};

TEST_F(CameraEditingTest, APointDraggedAndNudgedUndoesBackToItsPath) {
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const std::string original = path_now();
  int mx = 0, my = 0;
  CameraPoint released{0, 0};
  double nudged_from = 0;
  auto marker = [&](int i) {
    mx = s->view.markers[i].x;
    my = s->view.markers[i].y;
  };
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      // The path is drawn with a marker on each of its three points.
      {[&] { return (s->flags & kCamViewCurrent) && s->view.marker_count == 8; }, 5},
      {[&] {
         EXPECT_EQ(s->panel_mode, 10u);
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_motion_path"), 0);
         marker(6);
         xtest_move_to(observer_, xid(), mx, my);
         return true;
       }, 5},
      // A press on point 1 picks it; dragging moves it to where the pointer lets go.
      {[&] {
         button(true);
         return true;
       }, 5},
      {[&] { return s->current_point == 1 && (s->flags & kCamEditArmed); }, 10},
      {[&] {
         xtest_move_to(observer_, xid(), mx + 20, my + 10);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xid(), mx + 40, my + 20);
         return true;
       }, 5},
      {[&] {
         camera_view_point_to_field(s, mx + 40, my + 20, &released, kPointDragSnapped);
         button(false);
         return true;
       }, 10},
      {[&] { return path_now() != original && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         EXPECT_NEAR(point_value(1, 0), released.x, 1.0 / 131072 + 1e-9);
         EXPECT_NEAR(point_value(1, 1), released.y, 1.0 / 131072 + 1e-9);
         EXPECT_NEAR(point_value(2, 0), 0.5, 1e-9) << "the other points stay";
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_point_dragged"), 0);
         key(XK_u);
         return true;
       }, 10},
      {[&] { return path_now() == original; }, 10},
      // Shift with an arrow key nudges the selected point by one pixel; undo takes it back.
      {[&] {
         nudged_from = point_value(1, 0);
         shifted_key(XK_Right);
         return true;
       }, 10},
      {[&] { return path_now() != original; }, 10},
      {[&] {
         CameraPoint a, b;
         camera_view_point_to_field(s, 100, 100, &a, kPointDrag);
         camera_view_point_to_field(s, 101, 100, &b, kPointDrag);
         EXPECT_NEAR(point_value(1, 0) - nudged_from, b.x - a.x, 2.0 / 131072);
         EXPECT_NEAR(point_value(1, 1), 0.2, 2.0 / 131072);
         key(XK_u);
         return true;
       }, 10},
      {[&] { return path_now() == original; }, 10},
  };
  // A value reference typed into the X input: "a" is the x of level A's key, the head.
  append(steps, click_at([&] {
    const Rect& r = s->value_inputs[0].gadget.box.rect;
    return FbPoint{r.x2 - 3, (r.y1 + r.y2) / 2};
  }));
  append(steps, {
      {[&] {
         for (int i = 0; i < 20; ++i) key(XK_BackSpace);
         key(XK_a);
         key(XK_Return);
         return true;
       }, 10},
      {[&] { return path_now() != original; }, 10},
      {[&] {
         EXPECT_NEAR(point_value(1, 0), -0.5, 1e-9);
         EXPECT_NEAR(point_value(1, 1), 0.2, 1e-5);
         return true;
       }},
  });
  // The view takes the keys again: a press away from the path, then the undo key.
  append(steps, click_at([&] {
    const Rect r = view_picture_rect(&s->view);
    return FbPoint{r.x1 + 3, r.y1 + 3};
  }));
  append(steps, {{[&] {
                     key(XK_u);
                     return true;
                   }, 10},
                  {[&] { return path_now() == original; }, 10}});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(path_now(), original);
}

}  // namespace
