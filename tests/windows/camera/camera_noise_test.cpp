// A user works the camera row with the real pointer and keys: with "Freehand curve" on, a drag
// over the view draws a new motion path point by point; "Add noise" opens the "Random shake"
// panel, an X amount typed there shows a shaken preview of the path in the view, and "Finalize
// noise" writes the noise into the path and closes the panel; "Capture" stores the path as a
// mover item (screenshots of the panel and the preview).
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cstring>
#include <string>

#include "camera/mover_records.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/random_shake_panel.h"

namespace {

class CameraNoiseTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camnoise"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 1000;
    level_->window.height = 800;
    ASSERT_TRUE(first_level_expose(xsheet_, ids_[0], 3));
    saved_ = shake_defaults();
  }
  void TearDown() override {
    shake_defaults() = saved_;
    CameraSceneFixture::TearDown();
  }
  CameraWindowState* state() { return camera_state_of(level_); }
  const GadgetRecord& gadget(uint32_t code) {
    static GadgetRecord none{};
    CameraGadget* g = camera_gadget(state(), code);
    return g && g->made ? *g->made : none;
  }
  std::string path_now() {
    CameraWindowState* s = state();
    uint32_t size = 0;
    const uint8_t* p = s && s->temp_path
                           ? mover_attribute(attribute_record(s->temp_path), kMoverPath, &size, nullptr)
                           : nullptr;
    return p ? std::string(reinterpret_cast<const char*>(p), size) : std::string();
  }
  ShakeDefaults saved_{};
};

TEST_F(CameraNoiseTest, AFreehandPathTakesNoiseThroughTheShakePanel) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  ListGadget& list = s->layers.list;
  int cx = 0, cy = 0, step = 0;
  std::string drawn;
  RandomShakePanel* panel = nullptr;
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && s->layers.count == 2; }, 10},
      // The camera row, then "Freehand curve".
      {[&] {
         const int32_t y = list.view.y1 + int32_t(1 - list.top_row) * list.row_height + list.row_height / 2;
         xtest_move_to(observer_, xid(), (list.view.x1 + list.view.x2) / 2, y);
         button(true);
         button(false);
         return true;
       }, 5},
      {[&] { return s->current_row == 1 && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         click_gadget(xid(), gadget(kMoverPanelFreehand));
         return true;
       }, 5},
      {[&] { return s->freehand_on; }, 5},
      // A drag across the view draws the path.
      {[&] {
         cx = (s->view_rect.x1 + s->view_rect.x2) / 2 - 120;
         cy = (s->view_rect.y1 + s->view_rect.y2) / 2;
         xtest_move_to(observer_, xid(), cx, cy);
         button(true);
         return true;
       }, 5},
      {[&] { return s->temp_path != 0; }, 10},
      // One move a drawing: the view follows the pointer between moves.
      {[&] {
         if (!(s->flags & kCamViewCurrent)) return false;
         ++step;
         xtest_move_to(observer_, xid(), cx + 12 * step, cy - int(40 * std::sin(step * 0.4)));
         return step >= 20;
       }, 2},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] { return (s->flags & kCamViewCurrent) && (s->flags & kCamMoverRow); }, 10},
      {[&] {
         drawn = path_now();
         EXPECT_GE(drawn.size(), 20u * 8) << "a point for each move of the drag";
         click_gadget(xid(), gadget(kMoverPanelNoise));
         return true;
       }, 5},
      {[&] {
         panel = s->shake_panel;
         return panel && (panel->window.flags & WINDOW_OPEN);
       }, 20},
      // An X amount typed in the panel: the view shows the shaken path.
      {[&] {
         xtest_focus(observer_, panel->window.platform.x_window);
         const Rect& r = panel->inputs[0].gadget.box.rect;
         xtest_move_to(observer_, panel->window.platform.x_window, r.x2 - 3, (r.y1 + r.y2) / 2);
         button(true);
         button(false);
         return true;
       }, 5},
      {[&] {
         for (int i = 0; i < 4; ++i) key(XK_BackSpace);
         key(XK_0);
         key(XK_period);
         key(XK_2);
         key(XK_Return);
         return true;
       }, 5},
      {[&] { return panel->settings.amount[0] == fixed17_from_double(0.2); }, 10},
      {[&] { return s->noise_preview != 0 && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(panel->window.platform.x_window, "camera_shake_panel"), 0);
         EXPECT_GT(screenshot(xid(), "camera_noise_preview"), 0);
         EXPECT_EQ(path_now(), drawn) << "the preview leaves the path itself alone";
         click_gadget(panel->window.platform.x_window, panel->finalize.gadget);
         return true;
       }, 5},
      {[&] { return s->shake_panel == nullptr; }, 10},
      {[&] {
         EXPECT_NE(path_now(), drawn) << "the noise went into the path";
         EXPECT_EQ(path_now().size(), drawn.size());
         EXPECT_EQ(shake_defaults().amount[0], fixed17_from_double(0.2)) << "remembered";
         // "Capture" stores the path under the item name.
         std::snprintf(level_->item_name, sizeof level_->item_name, "%s", "shaken");
         click_gadget(xid(), gadget(kMoverPanelCapture));
         return true;
       }, 5},
      {[&] {
         PathContext root = path_context_root(scene_);
         ObjectSlot* stored = path_context_find(&root, "shaken");
         if (!stored) return false;
         uint32_t size = 0;
         const uint8_t* p = mover_attribute(object_head(stored), kMoverPath, &size, nullptr);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), size), path_now());
         return true;
       }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
}

// With the level window's flash option a capture lights the view: it is drawn lit for two ticks
// of the content's timer and then as before, the timer stopped.
TEST_F(CameraNoiseTest, ACaptureLightsTheViewUntilItsTimerEnds) {
  level_->shutter_value.choice = 1;  // the level window's "flash" option
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  ASSERT_TRUE(level_->flags & kLevelShutterFlash);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  ListGadget& list = s->layers.list;
  constexpr uint32_t kLit = 0x2000;
  bool lit = false;
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && s->layers.count == 2; }, 10},
      // The camera row; a click in the view starts a path there.
      {[&] {
         const int32_t y = list.view.y1 + int32_t(1 - list.top_row) * list.row_height + list.row_height / 2;
         xtest_move_to(observer_, xid(), (list.view.x1 + list.view.x2) / 2, y);
         button(true);
         button(false);
         return true;
       }, 5},
      {[&] { return s->current_row == 1 && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         xtest_move_to(observer_, xid(), (s->view_rect.x1 + s->view_rect.x2) / 2,
                       (s->view_rect.y1 + s->view_rect.y2) / 2);
         button(true);
         button(false);
         return true;
       }, 5},
      {[&] { return s->temp_path && (s->flags & kCamViewCurrent) && (s->flags & kCamMoverRow); }, 10},
      {[&] {
         std::snprintf(level_->item_name, sizeof level_->item_name, "%s", "flashed");
         click_gadget(xid(), gadget(kMoverPanelCapture));
         return true;
       }},
      {[&] {
         PathContext root = path_context_root(scene_);
         if (!path_context_find(&root, "flashed")) return false;
         lit = (s->view.device.flags & kLit) && (s->flags & kCamTimerOn);
         return true;
       }},
      {[&] { return !(s->view.device.flags & kLit); }, 10},
      {[&] {
         EXPECT_TRUE(lit) << "lit at once";
         EXPECT_FALSE(s->flags & kCamTimerOn);
         EXPECT_EQ(s->timer.link, nullptr) << "the timer stopped";
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
