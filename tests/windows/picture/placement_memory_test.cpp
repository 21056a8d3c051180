// The placement memory of level windows beyond the cascade: the view flags and the display flag
// pair kept over a close, the create-picture dialog's size, and the mover content following the
// exposure-sheet pane.
#include "tests/windows/picture/picture_window_fixture.h"

#include <algorithm>

#include "compositor/display_settings.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_panel.h"
#include "tests/windows/picture/sheet_owner.h"
#include "windows/level/new_picture_dialog.h"

namespace {

// The window fixture under a name of its own: test files of this folder share batches.
class PlacementMemoryTest : public PictureWindowTest {
 protected:
  // The level window in its mover content on the picture, opened from an x-sheet window on the
  // scene whose cursor stands on frame 0 of its first level.
  SheetOwner owner_open() {
    return sheet_owner_open(scene_->xsheets, scene_->xsheets->levels, 0, picture_ | 0x80000000u, kLevelModeMover);
  }
};

TEST_F(PlacementMemoryTest, ViewFlagsAndTheDisplayPairComeBackInTheNextWindow) {
  const struct {
    uint8_t view_flags, display_pair;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {7, 1}, {6, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.view_flags) * 10 + c.display_pair);
    level_->mode = kLevelModePicture;
    level_->window.width = 800;
    level_->window.height = 600;
    level_->view_flags = c.view_flags;
    level_->display_pair = c.display_pair;
    level_window_geometry(level_, kGeometryClose);
    // Kept inverted in the picture-display byte and in the display flag word.
    EXPECT_EQ((fx_settings()->display_byte_a >> 4) & 3, (~c.view_flags >> 1) & 3);
    const uint32_t word = fx_setting_access(0, 8);
    EXPECT_EQ(word & 1, c.display_pair & 1u);
    EXPECT_EQ((word >> 1) & 1, (c.display_pair & 2) ? 0u : 1u);
    level_->view_flags = level_->display_pair = 0;
    level_->mode = 99;
    level_window_geometry(level_, kGeometryOpen);
    EXPECT_EQ(level_->view_flags, c.view_flags);
    EXPECT_EQ(level_->display_pair, c.display_pair);
    EXPECT_EQ(level_->cascade_slot, kCascadeRemembered);
    level_window_geometry(level_, kGeometryClose);
    picture_settings()->level_width = -1;
  }
}

TEST_F(PlacementMemoryTest, TheCreatePictureDialogKeepsItsSizeForTheNextOne) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_LT(picture_settings()->new_picture_width, 0);
  // Nothing remembered: a size made for its texts, within the screen.
  ASSERT_EQ(new_picture_dialog(&level_->window, &w->state, 400, 300, 0), STATUS_OK);
  auto* d = static_cast<NewPictureDialog*>(w->state.new_picture_dialog);
  ASSERT_NE(d, nullptr);
  DisplayGeometry g{};
  display_geometry_get(&g);
  EXPECT_GE(d->window.width, 4 * (level_->item_label.gadget.box.min_width + level_->item_input.gadget.box.min_width));
  EXPECT_LE(d->window.width, g.width);
  EXPECT_GE(d->window.height, 20);
  EXPECT_LE(d->window.height, g.height);
  const int32_t made_width = d->window.width, made_height = d->window.height;
  // The size it had on closing is the next dialog's; a size too small for its controls gives
  // way to the one made for them.
  const struct {
    int32_t width, height, opened_width, opened_height;
  } cases[] = {{made_width + 40, made_height + 30, made_width + 40, made_height + 30},
               {made_width / 2, made_height / 3, made_width, made_height}};
  for (const auto& c : cases) {
    d->window.width = c.width;
    d->window.height = c.height;
    level_window_geometry(level_, kGeometryDialogStore);
    EXPECT_EQ(picture_settings()->new_picture_width, c.width);
    EXPECT_EQ(picture_settings()->new_picture_height, c.height);
    new_picture_dialog_close(d, 0);
    EXPECT_EQ(w->state.new_picture_dialog, nullptr);
    ASSERT_EQ(new_picture_dialog(&level_->window, &w->state, 400, 300, 0), STATUS_OK);
    d = static_cast<NewPictureDialog*>(w->state.new_picture_dialog);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->window.width, std::min(c.opened_width, g.width));
    EXPECT_EQ(d->window.height, std::min(c.opened_height, g.height));
  }
  new_picture_dialog_close(d, 0);
  // Without an open dialog both types leave the memory alone.
  const int32_t kept = picture_settings()->new_picture_width;
  level_window_geometry(level_, kGeometryDialogStore);
  level_window_geometry(level_, kGeometryDialogSize);
  EXPECT_EQ(picture_settings()->new_picture_width, kept);
}

// The pane's follow reaches a mover content only with its follow option ("Exposure sheet mode"):
// the camera window then takes the owner's frame as a pane that is not busy does (its rows read
// again at the next pass); a picture content never reaches the mover's follow.
TEST_F(PlacementMemoryTest, AMoverContentFollowsThePaneOnlyWithItsFollowOption) {
  const SheetOwner o = owner_open();
  LevelWindow* l = o.level_window;
  ASSERT_NE(l, nullptr);
  CameraWindowState* s = camera_state_of(l);
  ASSERT_NE(s, nullptr);
  camera_gadget_set(s, kCamSheetMode, 0);
  sheet_owner_cursor(o, 5);
  s->current_frame = 7;
  s->flags &= ~kCamRowReload;
  level_window_sheet_follow(l, 5);
  EXPECT_EQ(s->current_frame, 7u) << "follow option off";
  EXPECT_FALSE(s->flags & kCamRowReload);
  camera_gadget_set(s, kCamSheetMode, 1);
  level_window_sheet_follow(l, 5);
  EXPECT_EQ(s->current_frame, 5u);
  EXPECT_TRUE(s->flags & kCamRowReload) << "a pane that is not busy";
  // A picture content never reaches the mover's follow.
  sheet_owner_cursor(o, 6);
  l->mode = kLevelModePicture;
  level_window_sheet_follow(l, 6);
  l->mode = kLevelModeMover;
  EXPECT_EQ(s->current_frame, 5u);
  camera_gadget_set(s, kCamSheetMode, 0);
  sheet_owner_close(o);
}

// By default the camera window follows: its "Exposure sheet mode" box is the follow option, and
// following asks the level window's owner, the x-sheet window, for its cursor's level and frame.
TEST_F(PlacementMemoryTest, TheCameraWindowFollowsThePaneInExposureSheetMode) {
  const SheetOwner o = owner_open();
  LevelWindow* l = o.level_window;
  ASSERT_NE(l, nullptr);
  CameraWindowState* s = camera_state_of(l);
  ASSERT_NE(s, nullptr);
  // The owner's cursor stands on frame 0.
  s->current_frame = 7;
  level_window_sheet_follow(l, 0);
  EXPECT_EQ(s->current_frame, 7u) << "exposure sheet mode off: the view keeps its frame";
  camera_gadget_set(s, kCamSheetMode, 1);
  level_window_sheet_follow(l, 0);
  EXPECT_EQ(s->current_frame, 0u) << "the view took the owner's frame";
  camera_gadget_set(s, kCamSheetMode, 0);
  sheet_owner_close(o);
}

}  // namespace
