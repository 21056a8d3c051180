// The camera window as the mover content of a level window on a private X server: opened on a
// mover item it makes the mover current and asks for an idle pass; opened on a picture no mover
// is current; the content's layout puts the frame's scroll bars in step with the view; the zoom
// slider, pressed with the real pointer, zooms the view keeping it centred; a rebuild keeps the
// view and the value texts; the close frees the record.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <cmath>

#include "compositor/display_settings.h"
#include "gui/message_codes.h"
#include "compositor/fx_module.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/camera_frame_follow.h"
#include "scene/picture_swap.h"
#include "windows/camera/camera_layer_list.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/camera/mover_panel.h"
#include "tests/windows/picture/sheet_owner.h"
#include "compositor/compositor_flags.h"
#include "player/player_layer_menu.h"
#include "files/graphics_options.h"

namespace {

uint32_t blue_at(const CameraWindowState* s, int32_t x, int32_t y) {
  return s->picture.pixels[size_t(y) * size_t(s->picture.width) + size_t(x)] & 0xFF;
}

class CameraWindowTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "camera"; }
  std::vector<ItemSpec> item_specs() const override {
    return {{"pan_mover", 'M'}, {"drawing", 'P'}};
  }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
  }
  CameraWindowState* state() { return camera_state_of(level_); }
};

TEST_F(CameraWindowTest, OpeningOnAMoverMakesItCurrent) {
  const struct {
    int item;
    int32_t mode;
    bool mover_current;
  } cases[] = {{0, kLevelModeChoose, true}, {1, kLevelModeMover, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(open_on(ids_[size_t(c.item)], c.mode), STATUS_OK) << c.item;
    ASSERT_EQ(level_->mode, kLevelModeMover) << c.item;
    CameraWindowState* s = state();
    ASSERT_NE(s, nullptr) << c.item;
    EXPECT_EQ(s->mover_item_id != 0, c.mover_current) << c.item;
    if (c.mover_current) {
      EXPECT_EQ(s->mover_item_id & ~kIdModifierMask, ids_[0]);
      EXPECT_TRUE(s->flags & kCamSelectPending);
      EXPECT_TRUE(s->flags & kCamRowReload);
    }
    // The content asks the frame for idle passes.
    EXPECT_EQ(level_->window.list_kind, 2u) << c.item;
    EXPECT_EQ(s->eye_selection, kCamEyeNoStereo);
    EXPECT_EQ(s->zoom_value.position, kCameraZoomDefault);
    EXPECT_NEAR(view_transform_scale(s->view_transform), camera_zoom_scale(kCameraZoomDefault),
                1e-12);
    EXPECT_EQ(s->mover.window, &level_->window);
    level_window_close(level_, 0);
    EXPECT_EQ(level_->content_state, nullptr) << c.item;
  }
}

// A window on an x-sheet whose enabled levels show one eye only starts with "Mixed eyes", or
// with the display settings' stereo mode when that is one of the combined views; other x-sheets
// start in the normal view. The eye shown follows the choice.
TEST_F(CameraWindowTest, TheStereoscopicChoiceStartsFromTheLevelsAndTheDisplaySettings) {
  ColumnEntry* level = xsheet_->levels;
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level->column, nullptr);
  FxSettings* settings = fx_settings();
  const uint8_t kept_mode = settings->stereo_mode;
  const uint32_t kept_flags = level->flags, kept_groups = level->groups[0];
  level->groups[0] |= 1;
  const struct {
    uint32_t eye_bits;
    uint8_t display_mode;
    uint32_t choice, eye;
  } cases[] = {{0, 5, 0, kCamEyeNoStereo}, {0x20, 0, 3, 0}, {0x40, 5, 5, 0},
               {0x20, 9, 9, 0},            {0x20, 2, 3, 0}, {0x20, 10, 3, 0}};
  for (const auto& c : cases) {
    level->flags = (kept_flags & ~0x60u) | c.eye_bits;
    settings->stereo_mode = c.display_mode;
    ASSERT_EQ(open_on(ids_[0], kLevelModeChoose), STATUS_OK);
    CameraWindowState* s = state();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(camera_gadget_value(s, kCamStereo), c.choice) << c.eye_bits << " " << int(c.display_mode);
    EXPECT_EQ(s->eye_selection, c.eye) << c.eye_bits << " " << int(c.display_mode);
    level_window_close(level_, 0);
  }
  settings->stereo_mode = kept_mode;
  level->flags = kept_flags;
  level->groups[0] = kept_groups;
}

TEST_F(CameraWindowTest, TheLayoutPutsTheScrollBarsInStepWithTheView) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeChoose), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const int32_t w = s->view_rect.x2 - s->view_rect.x1, h = s->view_rect.y2 - s->view_rect.y1;
  ASSERT_GT(w, 10);
  ASSERT_GT(h, 10);
  const CameraScrollBars bars =
      camera_scrollbars_from_view(s->view_transform, gui_scale(w), h);
  EXPECT_EQ(level_->vscroll_value.visible, uint32_t(bars.v_knob));
  EXPECT_EQ(level_->hscroll_value.visible, uint32_t(bars.h_knob));
  EXPECT_EQ(level_->vscroll_value.position, 512 - uint32_t(bars.v_knob) / 2);
  EXPECT_EQ(level_->hscroll_value.total, kCameraScrollTotal);
  // The view scroller mirrors the bars.
  EXPECT_EQ(s->scroller_value.x, level_->hscroll_value.position);
  EXPECT_EQ(s->view_scroller.visible_y, level_->vscroll_value.visible);
  // The view is centred: tx = ty = 0.
  EXPECT_NEAR(s->view_transform.tx, 0.0, 1e-12);
  EXPECT_NEAR(s->view_transform.ty, 0.0, 1e-12);
}

TEST_F(CameraWindowTest, TheZoomSliderZoomsTheCentredView) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeChoose), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const GadgetRecord& slider = s->zoom_slider.gadget;
  ASSERT_GT(slider.box.rect.x2 - slider.box.rect.x1, 20) << "the zoom slider is placed";
  uint32_t zoom_before = s->zoom_value.position;
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      // The idle pass composed the frame at the first zoom: dimmed outside the camera field,
      // clear inside it.
      {[&] { return (s->flags & kCamViewCurrent) != 0 && s->picture.pixels; }, 5},
      {[&] {
         EXPECT_LT(blue_at(s, 1, 1), blue_at(s, s->picture.width / 2 + 5, s->picture.height / 2 + 5));
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_window"), 0);
         return true;
       }},
      // The knob dragged to the slider's right end.
      {[&] {
         xtest_move_to(observer_, xid(),
                       s->zoom_slider.knob_start + s->zoom_slider.knob_length / 2,
                       (slider.box.rect.y1 + slider.box.rect.y2) / 2);
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xid(), slider.box.rect.x2 - 30,
                       (slider.box.rect.y1 + slider.box.rect.y2) / 2);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xid(), slider.box.rect.x2 - 2,
                       (slider.box.rect.y1 + slider.box.rect.y2) / 2);
         return true;
       }, 5},
      {[&] {
         button(false);
         return true;
       }, 10},
      {[&] { return s->zoom_value.position != zoom_before; }, 5},
      {[&] {
         const double d = camera_zoom_scale(s->zoom_value.position);
         EXPECT_GT(s->zoom_value.position, zoom_before);
         EXPECT_NEAR(view_transform_scale(s->view_transform), d, 1e-12);
         EXPECT_NEAR(view_transform_scale(s->drag_transform), d, 1e-12);
         EXPECT_NEAR(s->view_transform.tx, 0.0, 1e-9);
         EXPECT_NEAR(s->view_transform.ty, 0.0, 1e-9);
         return true;
       }},
      // Composed again at the largest zoom: the field covers the whole view, nothing is dimmed.
      {[&] { return (s->flags & kCamViewCurrent) != 0; }, 5},
      {[&] {
         EXPECT_EQ(blue_at(s, 1, 1), blue_at(s, s->picture.width / 2 + 5, s->picture.height / 2 + 5));
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_window_zoomed"), 0);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CameraWindowTest, ResetViewAndRebuildKeepWhatTheUserSet) {
  ASSERT_EQ(open_on(ids_[0], kLevelModeChoose), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  // Reset of a centred view at the default zoom changes nothing.
  const ViewTransform before = s->view_transform;
  camera_view_reset(s);
  EXPECT_EQ(s->view_transform.cos_part, before.cos_part);
  EXPECT_EQ(s->zoom_value.position, kCameraZoomDefault);
  // Zoomed and panned: the reset brings back zoom 200 and the centre.
  s->zoom_value.position = 350;
  level_->hscroll_value.position = 100;
  camera_view_zoom_apply(s);
  EXPECT_NE(s->view_transform.tx, 0.0);
  camera_view_reset(s);
  EXPECT_EQ(s->zoom_value.position, kCameraZoomDefault);
  EXPECT_NEAR(view_transform_scale(s->view_transform), camera_zoom_scale(kCameraZoomDefault), 1e-12);
  EXPECT_NEAR(s->view_transform.tx, 0.0, 1e-9);
  // A rebuild keeps the zoom, the value texts and the current mover.
  s->zoom_value.position = 300;
  camera_view_zoom_apply(s);
  std::strcpy(s->value_text[2], "1.25");
  const ObjectId mover = s->mover_item_id;
  // The program's rebuild of a window: its release pass, then its build pass.
  for (const uint32_t pass : {MF_OFF, 0u}) {
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_REBUILD;
    m.flags = pass;
    level_->window.handler(&m);
  }
  EXPECT_EQ(state(), s);
  EXPECT_EQ(s->zoom_value.position, 300u);
  EXPECT_STREQ(s->value_text[2], "1.25");
  EXPECT_EQ(s->mover_item_id, mover);
  EXPECT_NEAR(view_transform_scale(s->view_transform), camera_zoom_scale(300), 1e-12);
}

}  // namespace

namespace {

// The scene's first level exposes the picture for twelve frames: the frame bar steps through
// them and the view follows, composing the frame it shows.
TEST_F(CameraWindowTest, TheViewFollowsTheFrameBar) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[1], 12));
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const GadgetRecord& bar = s->frame_bar.gadget;
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) != 0; }, 5},
      {[&] {
         EXPECT_EQ(s->frame_count, 12u);
         EXPECT_EQ(s->frame_value.total, 12u);
         EXPECT_EQ(s->current_frame, 0u);
         EXPECT_EQ(s->compositor.first_frame, 0u);
         // The bar's last part steps one frame on.
         xtest_move_to(observer_, xid(), bar.box.rect.x2 - 3, (bar.box.rect.y1 + bar.box.rect.y2) / 2);
         button(true);
         return true;
       }, 2},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] { return s->current_frame > 0 && (s->flags & kCamViewCurrent) != 0; }, 5},
      {[&] {
         EXPECT_LT(s->current_frame, 12u);
         EXPECT_EQ(s->compositor.first_frame, s->current_frame) << "the view composed the frame shown";
         XSync(g_display.main.display, False);
         EXPECT_GT(screenshot(xid(), "camera_window_frame"), 0);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// The level window's horizontal scroll bar lies along the bottom of the view: a press on its
// right end pans the view to the left (the field moves left, tx falls), one on its left end back.
TEST_F(CameraWindowTest, TheHorizontalScrollBarPansTheView) {
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const GadgetRecord& bar = level_->content_hscroll.gadget;
  ASSERT_GT(bar.box.rect.x2 - bar.box.rect.x1, bar.box.rect.y2 - bar.box.rect.y1);
  const uint32_t position = level_->hscroll_value.position;
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] {
         xtest_move_to(observer_, xid(), bar.box.rect.x2 - 3, (bar.box.rect.y1 + bar.box.rect.y2) / 2);
         button(true);
         return true;
       }, 2},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] {
         EXPECT_GT(level_->hscroll_value.position, position);
         EXPECT_LT(s->view_transform.tx, 0.0);
         EXPECT_EQ(s->scroller_value.x, level_->hscroll_value.position);
         // The left end brings it back.
         xtest_move_to(observer_, xid(), bar.box.rect.x1 + 3, (bar.box.rect.y1 + bar.box.rect.y2) / 2);
         button(true);
         return true;
       }, 2},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] {
         EXPECT_LE(level_->hscroll_value.position, position);
         EXPECT_GE(s->view_transform.tx, 0.0);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

struct RowLevelLog {
  std::vector<ColumnEntry*> levels;
  std::vector<int32_t> modes;
};
RowLevelLog g_row_level_log;

// The layer list's row menu on the level row, each entry chosen the way a user does (right
// press, move onto the entry, let go): "Hide" switches the level's layer off and marks the
// level, "Unhide" brings it back, each composing the frame again; "Level properties" is offered
// only while the owner acts on level rows and hands it the row's level.
TEST_F(CameraWindowTest, TheRowMenuHidesAndUnhidesALevelAndAsksForItsProperties) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[1], 12));
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  ColumnEntry* level = xsheet_->levels;
  const uint32_t kept_flags = level->flags;
  auto owner_action = [](void*, ColumnEntry* l, void*, int32_t, int32_t, int32_t mode) {
    g_row_level_log.levels.push_back(l);
    g_row_level_log.modes.push_back(mode);
  };
  g_row_level_log = {};
  struct Case {
    bool hooks;
    int entry;
    std::vector<std::string> texts;  // the menu as it opened
    bool hidden;                     // the level's mark and its layer switched off after the choice
  };
  const std::vector<Case> cases = {
      {false, 0, {"Hide"}, true},
      {false, 0, {"Unhide"}, false},
      {true, 0, {"Level properties", "Hide"}, false},
      {true, 1, {"Level properties", "Hide"}, true},
  };
  std::vector<std::vector<std::string>> shown;
  std::vector<bool> hidden, switched_off;
  std::function<void(int*, int*)> row_point = [&](int* x, int* y) {
    const ListGadget& l = s->layers.list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(0 - l.top_row) * l.row_height + l.row_height / 2;
  };
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
  };
  for (const Case& c : cases) {
    steps.push_back({[&] {
      level_->level_action = c.hooks ? +owner_action : nullptr;
      return (s->flags & kCamViewCurrent) && s->layers.level_rows > 0;
    }, 5});
    std::vector<Step> more = context_menu_choose(xid(), row_point, s->layers.menu.popup, c.entry);
    steps.insert(steps.end(), more.begin(), more.end());
    steps.push_back({[&] {
      if (!(s->flags & kCamViewCurrent) || s->layers.level_rows == 0) return false;
      const CameraRowMenu& menu = s->layers.menu;
      shown.emplace_back(menu.texts, menu.texts + menu.count);
      hidden.push_back((level->flags & kLevelPlayerHidden) != 0);
      switched_off.push_back((s->layers.rows[0].layer->layer_flags & kLayerSwitchedOff) != 0);
      return true;
    }, 10});
  }
  steps.push_back({[&] {
    EXPECT_GT(screenshot(xid(), "camera_row_menu"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps, 6000));
  level_->level_action = nullptr;
  level->flags = kept_flags;
  ASSERT_EQ(shown.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i], cases[i].texts);
    EXPECT_EQ(hidden[i], cases[i].hidden);
    EXPECT_EQ(switched_off[i], cases[i].hidden) << "the layer built again follows the level's mark";
  }
  ASSERT_EQ(g_row_level_log.levels.size(), 1u) << "only the properties entry goes to the owner";
  EXPECT_EQ(g_row_level_log.levels[0], level);
  EXPECT_EQ(g_row_level_log.modes[0], 0);
}

// A click on a level row with the alignment binding (Shift and the left button) hands the row's
// level to the owner with mode 1; a plain click does not.
TEST_F(CameraWindowTest, AnAlignmentClickOnARowHandsItsLevelToTheOwner) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[1], 12));
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  g_row_level_log = {};
  level_->level_action = [](void*, ColumnEntry* l, void*, int32_t, int32_t, int32_t mode) {
    g_row_level_log.levels.push_back(l);
    g_row_level_log.modes.push_back(mode);
  };
  auto row_click = [&](bool shift) {
    const ListGadget& l = s->layers.list;
    xtest_move_to(observer_, xid(), (l.view.x1 + l.view.x2) / 2,
                  l.view.y1 + int(0 - l.top_row) * l.row_height + l.row_height / 2);
    const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
    button(true);
    button(false);
    if (shift) XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
    XFlush(observer_);
  };
  size_t after_plain = 0;
  const std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && s->layers.level_rows > 0; }, 5},
      {[&] {
         row_click(false);
         return true;
       }},
      {[&] {
         after_plain = g_row_level_log.levels.size();
         row_click(true);
         return true;
       }, 10},
      {[&] { return !g_row_level_log.levels.empty(); }, 10},
  };
  EXPECT_TRUE(run_steps(steps, 4000));
  level_->level_action = nullptr;
  EXPECT_EQ(after_plain, 0u) << "a plain click is no alignment press";
  ASSERT_EQ(g_row_level_log.levels.size(), 1u);
  EXPECT_EQ(g_row_level_log.levels[0], xsheet_->levels);
  EXPECT_EQ(g_row_level_log.modes[0], 1);
}


}  // namespace

namespace {

// "Original pictures" exists only while the picture cache keeps reduced copies. With it the row
// menu offers the other resolution for the one level: chosen, the level and its layer take the
// own-resolution mark and the menu then offers to go back; ticking the box itself forgets every
// such mark and composes with full pictures.
TEST_F(CameraWindowTest, OriginalPicturesFollowTheCacheAndTheRowMenuReversesThemForALevel) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[1], 12));
  uint32_t& reduced = graphics_options().sizes_in_effect[1];
  const uint32_t kept_size = reduced;
  reduced = 0;
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraGadget* none = camera_gadget(state(), kCamOriginalPictures);
  EXPECT_TRUE(!none || !none->made) << "no cache, no option";
  level_window_close(level_, 0);

  reduced = 100;
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  CameraGadget* original = camera_gadget(s, kCamOriginalPictures);
  ASSERT_TRUE(original && original->made);
  EXPECT_EQ(original->value.choice, 0u);
  ColumnEntry* level = xsheet_->levels;
  const uint32_t kept_flags = level->flags;
  std::vector<std::vector<std::string>> shown;
  std::vector<uint32_t> marks, keeps;
  std::function<void(int*, int*)> row_point = [&](int* x, int* y) {
    const ListGadget& l = s->layers.list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(0 - l.top_row) * l.row_height + l.row_height / 2;
  };
  auto record = [&] {
    if (!(s->flags & kCamViewCurrent) || s->layers.level_rows == 0) return false;
    const CameraRowMenu& menu = s->layers.menu;
    shown.emplace_back(menu.texts, menu.texts + menu.count);
    marks.push_back(level->flags & kLevelPlayerOriginal);
    keeps.push_back(s->layers.rows[0].layer->keep_picture & 1);
    return true;
  };
  std::vector<Step> steps = {
      {[this] {
         xtest_focus(observer_, xid());
         return true;
       }},
      {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] { return (s->flags & kCamViewCurrent) && s->layers.level_rows > 0; }, 5},
  };
  for (int i = 0; i < 2; ++i) {
    std::vector<Step> more = context_menu_choose(xid(), row_point, s->layers.menu.popup, 1);
    steps.insert(steps.end(), more.begin(), more.end());
    steps.push_back({record, 10});
  }
  bool swapped = false;
  steps.push_back({[&] {
    // Marked again, then the box ticked: every mark goes and full pictures are composed.
    level->flags |= kLevelPlayerOriginal;
    camera_gadget_set(s, kCamOriginalPictures, 1);
    mover_panel_event(s, kCamOriginalPictures, nullptr);
    return true;
  }});
  steps.push_back({[&] {
    if (!(s->flags & kCamViewCurrent)) return false;
    swapped = (s->compositor.flags & kContextSwapProxies) != 0;
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps, 6000));
  const uint32_t left = level->flags & kLevelPlayerOriginal;
  level->flags = kept_flags;
  reduced = kept_size;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"Hide", "Original resolution"}));
  EXPECT_EQ(shown[1], (std::vector<std::string>{"Hide", "Cached resolution"}));
  EXPECT_EQ(marks, (std::vector<uint32_t>{kLevelPlayerOriginal, 0}));
  EXPECT_EQ(keeps, (std::vector<uint32_t>{1, 0})) << "the layer built again takes the level's mark";
  EXPECT_EQ(left, 0u) << "ticking the box forgets the levels' marks";
  EXPECT_TRUE(swapped) << "the box on composes full pictures";
}

}  // namespace

namespace {

// In exposure sheet mode the first composing takes the owner's frame (clamped to the scene's last
// frame) and selects its level's row, once per opening; later the owner's moves reach the window
// through the follower, which with the camera row selected follows the frame only unless asked to
// look the level up. Without exposure sheet mode nothing is followed at the first composing.
TEST_F(CameraWindowTest, TheViewFollowsTheOwnersFrameAndLevel) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[1], 12));
  // The level window belongs to an x-sheet window on the scene, whose cursor cell it follows.
  const SheetOwner o = sheet_owner_open(xsheet_, xsheet_->levels, 30, ids_[1] | 0x80000000u, kLevelModeMover);
  LevelWindow* l = o.level_window;
  ASSERT_NE(l, nullptr);
  CameraWindowState* s = camera_state_of(l);
  ASSERT_NE(s, nullptr);
  camera_gadget_set(s, kCamSheetMode, 1);
  camera_view_attach(s);
  ASSERT_GT(s->layers.level_rows, 0u);
  EXPECT_EQ(s->current_frame, 11u) << "the frame beyond the scene is its last";
  EXPECT_EQ(camera_gadget(s, kCamFrameInput)->number.magnitude, 12u);
  EXPECT_EQ(s->frame_value.position, 11u);
  EXPECT_EQ(s->current_row, 0u);
  EXPECT_EQ(s->last_picture_row, 0u);
  EXPECT_TRUE(s->flags & kCamFrameFollowed);
  // Once per opening.
  sheet_owner_cursor(o, 3);
  s->flags &= ~kCamViewCurrent;
  camera_view_attach(s);
  EXPECT_EQ(s->current_frame, 11u);
  // The owner moves: the window follows and asks for an idle pass.
  l->window.list_kind = 0;
  EXPECT_EQ(camera_window_frame_sync(l, 1, 0), STATUS_OK);
  EXPECT_EQ(s->current_frame, 3u);
  EXPECT_TRUE(s->flags & kCamRowReload);
  EXPECT_EQ(l->window.list_kind, 2u);
  // With the camera row selected only the frame follows; mode 2 looks the level's row up.
  const uint32_t camera_row = s->layers.count - 1;
  list_select_row(&s->layers.list, camera_row);
  s->current_row = camera_row;
  sheet_owner_cursor(o, 5);
  EXPECT_EQ(camera_window_frame_sync(l, 1, 0), STATUS_OK);
  EXPECT_EQ(s->current_frame, 5u);
  EXPECT_EQ(s->layers.list.current_row, camera_row);
  EXPECT_EQ(camera_window_frame_sync(l, 2, 0), STATUS_OK);
  EXPECT_EQ(s->layers.list.current_row, 0u);
  EXPECT_EQ(s->current_row, 0u);
  // An owner without a cursor cell changes nothing.
  sheet_owner_cursor_hide(o);
  EXPECT_EQ(camera_window_frame_sync(l, 1, 0), STATUS_REFUSED);
  EXPECT_EQ(s->current_frame, 5u);
  level_window_close(l, 0);
  // Without exposure sheet mode the first composing keeps the window's own frame.
  sheet_owner_cursor(o, 6);
  l = sheet_owner_level_window_open(o, ids_[1] | 0x80000000u, kLevelModeMover);
  ASSERT_NE(l, nullptr);
  s = camera_state_of(l);
  ASSERT_NE(s, nullptr);
  camera_gadget_set(s, kCamSheetMode, 0);
  camera_view_attach(s);
  EXPECT_EQ(s->current_frame, 0u);
  EXPECT_FALSE(s->flags & kCamFrameFollowed);
  sheet_owner_close(o);
}

// A picture the window still holds in memory when it closes is given back to the scene's cache.
TEST_F(CameraWindowTest, TheCloseGivesBackAHeldPicture) {
  ObjectSlot* slot = object_slot_find(scene_, ids_[1]);
  ASSERT_NE(slot, nullptr);
  AttributeRecord* header = attribute_add(&object_head(slot)->next, 24);
  header->tag = 'H';
  const uint32_t uses = slot->swap[kSwapUseWord] & kSwapUseCount;
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  picture_swap_in(scene_, ids_[1]);
  s->held_picture = ids_[1];
  ASSERT_EQ(slot->swap[kSwapUseWord] & kSwapUseCount, uses + 1);
  level_window_close(level_, 0);
  EXPECT_EQ(slot->swap[kSwapUseWord] & kSwapUseCount, uses);
}

// The view is composed in the stereoscopic view chosen, and the overlays are placed for the eye
// it shows.
TEST_F(CameraWindowTest, TheStereoscopicChoiceSetsTheComposedView) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[1], 4));
  ASSERT_EQ(open_on(ids_[1], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const struct {
    uint32_t choice, eye;
  } cases[] = {{0, 96}, {1, 64}, {2, 32}, {3, 0}, {7, 0}, {0, 96}};
  for (const auto& c : cases) {
    camera_gadget_set(s, kCamStereo, c.choice);
    s->flags &= ~kCamViewCurrent;
    camera_view_attach(s);
    EXPECT_EQ(s->compositor.stereo_mode, int32_t(c.choice));
    EXPECT_EQ(s->eye_selection, c.eye) << c.choice;
  }
  level_window_close(level_, 0);
}

}  // namespace
