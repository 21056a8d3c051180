// A picture's registration turned with the real pointer: with "Transpose" on, a level row with a
// pegbar shows the picture's registration handles, dragging handle 4 a quarter turn against the
// clock about handle 3 turns the picture's registration line the other way, and the undo key
// takes the whole drag back as one step (screenshot of the handles).
#include "tests/windows/level/level_scene_fixture.h"

#include <cmath>
#include <cstring>

#include "camera/pegbar.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "scene/object_store.h"
#include "windows/camera/camera_view_geometry.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"

namespace {

class CameraRegistrationDragTest : public LevelSceneFixture {
 protected:
  const char* movie_name() const override { return "camregdrag"; }
  std::vector<ItemSpec> item_specs() const override { return {{"drawing", 'P'}}; }
  void SetUp() override {
    LevelSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 1000;
    level_->window.height = 800;
    // The level on its own bottom pegbar; the picture with a plain header.
    ColumnEntry* entry = xsheet_->levels;
    ASSERT_NE(entry, nullptr);
    entry->flags = (entry->flags & ~kPegbarKindMask) | (1u << kPegbarKindShift);
    const double line[4] = {-0.75, -1.3125, 0.75, -1.3125};
    for (int i = 0; i < 4; ++i) entry->pegbar[i] = fixed17_from_double(line[i]);
    AttributeRecord* h = attribute_add(&object_head(object_slot_find(scene_, ids_[0]))->next, 24);
    h->tag = 'H';
    std::memset(attribute_data(h), 0, 24);
    LevelContentOpeners openers{};
    camera_window_opener_fill(&openers);
    level_content_openers_install(&openers);
    ASSERT_TRUE(first_level_expose(xsheet_, ids_[0], 3));
  }
  const uint8_t* header() {
    return static_cast<const uint8_t*>(
        attribute_find_simple(object_head(object_slot_find(scene_, ids_[0]))->next, 'H', 0, nullptr));
  }
};

TEST_F(CameraRegistrationDragTest, HandleFourTurnsThePictureAndUndoTakesItBack) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = camera_state_of(level_);
  ASSERT_NE(s, nullptr);
  FbPoint centre{}, top{};
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow) && s->view.marker_count == 3; }, 10},
      {[&] {
         click_gadget(xid(), *camera_gadget(s, kPanelTranspose)->made);
         return true;
       }, 5},
      {[&] {
         return (s->flags & kCamViewCurrent) && (s->flags & kCamTransposeHandles) &&
                s->view.marker_count == 5;
       }, 10},
      {[&] {
         XSync(g_display.main.display, False);
         EXPECT_GT(server_.screenshot(xid(), "camera_registration_handles"), 0);
         centre = s->view.markers[3];
         top = s->view.markers[4];
         EXPECT_LT(top.y, centre.y) << "handle 4 sits above the picture's centre";
         xtest_move_to(observer_, xid(), top.x, top.y);
         return true;
       }, 5},
      {[&] {
         button(true);
         return true;
       }, 5},
      {[&] {
         // A quarter turn against the clock about handle 3, on the screen.
         xtest_move_to(observer_, xid(), centre.x + (top.y - centre.y), centre.y - (top.x - centre.x));
         return true;
       }, 5},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] { return header() && (header()[6] & 0x80) && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         // The bottom pegs turned a quarter with the clock: the picture turned against it.
         const uint8_t* h = header();
         EXPECT_NEAR(fixed17_read(h + 8), -1.3125, 0.1);
         EXPECT_NEAR(fixed17_read(h + 12), 0.75, 0.1);
         EXPECT_NEAR(fixed17_read(h + 16), -1.3125, 0.1);
         EXPECT_NEAR(fixed17_read(h + 20), -0.75, 0.1);
         key(XK_u);
         return true;
       }, 5},
      {[&] { return header() && !(header()[6] & 0x80); }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
