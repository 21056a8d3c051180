// A level's 3D position worked with the real pointer: "Level's 3D position" on a level row shows
// the position's point and second handle as the view's two markers, and dragging the second
// handle sets the position's depth offset and distance to where the pointer lets go, as one
// undo step that the undo key takes back (screenshot of the handles).
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>

#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/camera_view_geometry.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"

namespace {

class CameraLevelPositionTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camlevelpos"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 1000;
    level_->window.height = 800;
    ASSERT_TRUE(first_level_expose(xsheet_, ids_[0], 3));
  }
  const uint8_t* position3d() {
    return static_cast<const uint8_t*>(
        attribute_find_simple(xsheet_->levels->attributes, 'A', 3, nullptr));
  }
};

TEST_F(CameraLevelPositionTest, TheSecondHandleIsDraggedAndUndone) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint handle{};
  CameraPoint released{};
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow); }, 10},
      {[&] {
         click_gadget(xid(), *camera_gadget(s, kMoverPanelLevel3d)->made);
         return true;
       }, 5},
      {[&] { return s->panel_mode == 7 && (s->flags & kCamViewCurrent) && s->view.marker_count == 2; }, 10},
      {[&] {
         // The identity: the point at the field's centre, the handle one unit above it.
         EXPECT_STREQ(s->value_text[3], "1");
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_level_position"), 0);
         handle = s->view.markers[1];
         xtest_move_to(observer_, xid(), handle.x, handle.y);
         return true;
       }, 5},
      {[&] {
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xid(), handle.x + 15, handle.y + 10);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xid(), handle.x + 30, handle.y + 20);
         return true;
       }, 5},
      {[&] {
         camera_view_point_to_field(s, handle.x + 30, handle.y + 20, &released, kPointView);
         button(false);
         return true;
       }, 5},
      {[&] { return position3d() != nullptr && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         const uint8_t* p = position3d();
         EXPECT_EQ(fixed17_read(p), 0.0);
         EXPECT_NEAR(fixed17_read(p + 8), released.x, 1e-4);
         EXPECT_NEAR(fixed17_read(p + 12), released.y, 1e-4);
         key(XK_u);
         return true;
       }, 5},
      {[&] { return position3d() == nullptr; }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
