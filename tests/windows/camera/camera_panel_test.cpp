// The camera window's parameter panel, top row and layer list worked with the real pointer
// through the event loop on a scene with a path mover, a key-list mover and a picture level: a
// check box sets the mover's flag, a speed slider dragged to its end stops at 255, the
// "Position %c" menu moves the cursor to a segment and "Split" adds a point there, "Insert" adds
// a key and "Delete" takes it away, the layer list switches between the level and the camera
// row, "Level's 3D position" gives the level's inputs (which take the keyboard), "Freehand
// curve" sets the freehand mode and "New motion path" starts the camera row's path.
#include "tests/windows/camera/camera_scene_fixture.h"

#include <algorithm>
#include <string>

#include "camera/mover_records.h"
#include "foundation/key_map.h"
#include "scene/column_edits.h"
#include "scene/fixed17.h"
#include "scene/exposure_column.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/xsheet_format.h"
#include "compositor/compositor_flags.h"
#include "renderer/render_slot.h"
#include "tests/windows/camera/camera_mover_data.h"
#include "tests/windows/picture/sheet_owner.h"
#include "windows/camera/mover_mode_commands.h"
#include "windows/level/level_sheet_pane.h"
#include "gui/label.h"

namespace {

class CameraPanelTest : public CameraSceneFixture {
 protected:
  const char* movie_name() const override { return "campanel"; }
  std::vector<ItemSpec> item_specs() const override {
    return {{"walk", 'M'}, {"keys", 'M'}, {"drawing", 'P'}};
  }
  void SetUp() override {
    CameraSceneFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    level_->window.width = 1000;
    level_->window.height = 800;
    AttributeRecord* walk = item_head(0);
    walk->subtag = 0;
    mover_data_add(walk, kMoverPath, line_path_bytes({{-0.5, 0}, {0, 0.25}, {0.5, 0}}));
    AttributeRecord* keys = item_head(1);
    keys->subtag = kMoverKindDirect;
    std::vector<uint8_t> frames(16 * 4, 0);
    for (int n = 0; n < 4; ++n) {
      fixed17_write(&frames[16 * n], 0.1 * n);
      fixed17_write(&frames[16 * n + 12], 1.0);
    }
    mover_data_add(keys, kMoverKeyValues, frames);
  }
  AttributeRecord* item_head(int n) {
    return object_head(object_slot_find(scene_, ids_[size_t(n)]));
  }
  std::string walk_path() {
    uint32_t size = 0;
    const uint8_t* data = mover_attribute(item_head(0), kMoverPath, &size, nullptr);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  }
  CameraWindowState* state() { return camera_state_of(level_); }
  // The window open on the path mover, its view drawn once.
  CameraWindowState* walk_drawn() {
    if (open_on(ids_[0]) != STATUS_OK) return nullptr;
    CameraWindowState* s = state();
    camera_mover_sync(s);
    camera_view_attach(s);
    return s;
  }
  const GadgetRecord& gadget(uint32_t code) {
    static GadgetRecord none{};
    CameraGadget* g = camera_gadget(state(), code);
    return g ? *g->made : none;
  }
  static bool shown(const GadgetRecord& g) {
    return (g.flags & GADGET_ACTIVE) && g.box.rect.x2 > g.box.rect.x1;
  }
  Step click_step(uint32_t code) {
    return {[this, code] {
              const GadgetRecord& g = gadget(code);
              EXPECT_TRUE(shown(g)) << code;
              click_gadget(xid(), g);
              return true;
            },
            5};
  }
  // The same for a level window an x-sheet window opened: its "Exposure sheet mode" box
  // clicked, and the steps that make the window active with its view drawn.
  Step sheet_mode_click(CameraWindowState* s, Window lw) {
    return {[this, s, lw] {
              CameraGadget* g = camera_gadget(s, kCamSheetMode);
              EXPECT_TRUE(g && shown(*g->made));
              if (g) click_gadget(lw, *g->made);
              return true;
            },
            5};
  }
  std::vector<Step> owner_activation(LevelWindow* l, CameraWindowState* s) {
    return {{[this, l] {
               xtest_focus(observer_, xid(&l->window));
               return true;
             }},
            {[l, s] { return (l->window.flags & WINDOW_ACTIVE) && (s->flags & kCamViewCurrent); }, 5}};
  }
  // A press on a menu button, the pointer moved onto an entry of its popup, the release there.
  std::vector<Step> menu_steps(uint32_t code, int entry) {
    return {{[this, code] {
               click_gadget(xid(), gadget(code));
               return true;
             }, 10},
            {[this, code, entry] {
               ButtonGadget& b = camera_gadget(state(), code)->button;
               if (!(b.button_flags & BUTTON_POPUP_OPEN)) {
                 // The click did not leave the popup open: press and hold instead.
                 int x, y;
                 hit_centre(b.gadget, &x, &y);
                 xtest_move_to(observer_, xid(), x, y);
                 button(true);
                 return false;
               }
               int x, y;
               popup_entry_centre(b, entry, &x, &y);
               xtest_move_to(observer_, xid(), x, y);
               XSync(observer_, False);
               return true;
             }, 10},
            {[this] {
               button(true);
               button(false);
               return true;
             }, 5}};
  }
  std::vector<Step> activation() {
    return {{[this] {
              xtest_focus(observer_, xid());
              return true;
            }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  void screenshot(const char* name) {
    XSync(g_display.main.display, False);
    EXPECT_GT(ProgramWidgetFixture::screenshot(xid(), name), 0);
  }
};

TEST_F(CameraPanelTest, PathPanelGadgetsEditTheMover) {
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const size_t points_before = walk_path().size() / 20;
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && s->panel_mode == 10; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(shown(gadget(kMoverPanelFieldMotion)));
    EXPECT_TRUE(shown(gadget(kMoverPanelMotionSpeed)));
    EXPECT_TRUE(shown(gadget(kMoverPanelPosition)));
    EXPECT_FALSE(shown(gadget(kMoverPanelInsert))) << "Insert belongs to key lists";
    EXPECT_FALSE(shown(gadget(kMoverPanelFreehand))) << "a mover is edited";
    // "Extend" is enabled at the first point only.
    EXPECT_FALSE(gadget(kMoverPanelExtend).flags & GADGET_INACTIVE_LOOK);
    screenshot("camera_panel_point");
    return true;
  }});
  // The check box sets the mover's field-motion flag.
  steps.push_back(click_step(kMoverPanelFieldMotion));
  steps.push_back({[&] { return (item_head(0)->subtag & kMoverFieldMotion) != 0; }, 5});
  // The motion speed slider dragged past its right end stops at 255: the point's speed.
  steps.push_back({[&] {
    ScrollerGadget& slider = camera_gadget(s, kMoverPanelMotionSpeed)->slider;
    const Rect& r = slider.gadget.box.rect;
    xtest_move_to(observer_, xid(), slider.knob_start + slider.knob_length / 2, (r.y1 + r.y2) / 2);
    button(true);
    return true;
  }, 3});
  steps.push_back({[&] {
    const Rect& r = gadget(kMoverPanelMotionSpeed).box.rect;
    xtest_move_to(observer_, xid(), r.x2 - 10, (r.y1 + r.y2) / 2);
    return true;
  }, 3});
  steps.push_back({[&] {
    const Rect& r = gadget(kMoverPanelMotionSpeed).box.rect;
    xtest_move_to(observer_, xid(), r.x2 + 40, (r.y1 + r.y2) / 2);
    return true;
  }, 3});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] { return uint8_t(walk_path()[kKeySpeed]) == 255; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(camera_gadget(s, kMoverPanelMotionSpeed)->range.position, 255u);
    EXPECT_EQ(uint8_t(walk_path()[kKeyScaleRate]), 128) << "only the motion speed moved";
    return true;
  }});
  // "Position %c": entry 1 is the segment after point 0; the panel shows the segment.
  for (const Step& step : menu_steps(kMoverPanelPosition, 1)) steps.push_back(step);
  steps.push_back({[&] { return (s->flags & kCamOnSegment) && s->panel_mode == 11; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(s->current_point, 0u);
    EXPECT_TRUE(shown(gadget(kMoverPanelSplit)));
    EXPECT_FALSE(shown(gadget(kMoverPanelMotionSpeed)));
    screenshot("camera_panel_segment");
    return true;
  }});
  // "Split" adds a point on the segment and the cursor moves onto it.
  steps.push_back(click_step(kMoverPanelSplit));
  steps.push_back({[&] { return walk_path().size() / 20 == points_before + 1; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(s->current_point, 1u);
    EXPECT_FALSE(s->flags & kCamOnSegment);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// From a point of the path to the segment after it the common mover gadgets stay where they are
// and are not drawn again, while the mode's own box is laid out and drawn anew.
TEST_F(CameraPanelTest, AnotherPartOfTheSameMoverKeepsTheCommonGadgets) {
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  const uint32_t common[] = {kMoverPanelCapture, kMoverPanelConvert, kMoverPanelFieldMotion, kMoverPanelBalancedScale,
                             kMoverPanelUndo};
  Rect before[std::size(common)];
  Rect slider{};
  // A mark painted straight into the window: it stays where nothing is drawn again.
  const unsigned long mark = 0xFF00FF;
  auto paint_mark = [&](const Rect& r) {
    GC gc = XCreateGC(observer_, xid(), 0, nullptr);
    XSetForeground(observer_, gc, mark);
    XFillRectangle(observer_, xid(), gc, (r.x1 + r.x2) / 2 - 2, (r.y1 + r.y2) / 2 - 2, 4, 4);
    XFreeGC(observer_, gc);
    XSync(observer_, False);
  };
  auto marked = [&](const Rect& r) {
    XImage* image = XGetImage(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return false;
    const bool is = (XGetPixel(image, 0, 0) & 0xFFFFFF) == mark;
    XDestroyImage(image);
    return is;
  };
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && s->panel_mode == 10; }, 5});
  steps.push_back({[&] {
    for (size_t i = 0; i < std::size(common); ++i) {
      EXPECT_TRUE(shown(gadget(common[i]))) << common[i];
      before[i] = gadget(common[i]).box.rect;
      paint_mark(before[i]);
    }
    slider = gadget(kMoverPanelMotionSpeed).box.rect;
    paint_mark(slider);
    EXPECT_TRUE(marked(before[0]) && marked(slider)) << "the marks are on the screen";
    return true;
  }});
  for (const Step& step : menu_steps(kMoverPanelPosition, 1)) steps.push_back(step);
  steps.push_back({[&] { return s->panel_mode == 11 && (s->flags & kCamViewCurrent); }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    for (size_t i = 0; i < std::size(common); ++i) {
      const Rect& r = gadget(common[i]).box.rect;
      EXPECT_TRUE(shown(gadget(common[i]))) << common[i];
      EXPECT_TRUE(r.x1 == before[i].x1 && r.y1 == before[i].y1 && r.x2 == before[i].x2 &&
                  r.y2 == before[i].y2)
          << common[i] << " moved";
      EXPECT_TRUE(marked(r)) << common[i] << " was drawn again";
    }
    EXPECT_FALSE(shown(gadget(kMoverPanelMotionSpeed)));
    EXPECT_FALSE(marked(slider)) << "the mode's box is drawn anew";
    EXPECT_FALSE(s->flags & kCamKeepCommon) << "the keep lasts one change";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CameraPanelTest, InsertAddsAKeyAndDeleteTakesItAway) {
  ASSERT_EQ(open_on(ids_[1]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  AttributeRecord* keys = item_head(1);
  const uint32_t count = mover_key_value_count(keys);
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && s->panel_mode == 9; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(shown(gadget(kMoverPanelInsert)));
    EXPECT_TRUE(shown(gadget(kMoverPanelDelete)));
    EXPECT_FALSE(shown(gadget(kMoverPanelMotionSpeed))) << "a key list has no speeds";
    screenshot("camera_panel_keys");
    return true;
  }});
  steps.push_back(click_step(kMoverPanelInsert));
  steps.push_back({[&] { return mover_key_value_count(keys) == count + 1; }, 5});
  steps.push_back(click_step(kMoverPanelDelete));
  steps.push_back({[&] { return mover_key_value_count(keys) == count; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(CameraPanelTest, TheLayerListPicksTheEditedRow) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  ListGadget& list = s->layers.list;
  auto row_click = [&](uint32_t row) {
    return Step{[&, row] {
                  const int32_t y = list.view.y1 + int32_t(row - list.top_row) * list.row_height +
                                    list.row_height / 2;
                  xtest_move_to(observer_, xid(), (list.view.x1 + list.view.x2) / 2, y);
                  button(true);
                  button(false);
                  return true;
                },
                5};
  };
  messages_clear();
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && s->layers.count == 2; }, 5});
  // No mover: the first row, the level, is the one edited; "Level's 3D position" is offered.
  steps.push_back({[&] {
    EXPECT_EQ(s->layers.level_rows, 1u);
    EXPECT_EQ(s->current_row, 0u);
    EXPECT_TRUE(s->flags & kCamLevelRow);
    EXPECT_TRUE(shown(gadget(kMoverPanelLevel3d)));
    EXPECT_FALSE(shown(gadget(kMoverPanelFreehand)));
    EXPECT_TRUE(shown(list.gadget));
    screenshot("camera_panel_level_row");
    return true;
  }});
  // "Level's 3D position" turns the panel to the level's 3D position; a value typed into its X
  // input sets the level's 3D position.
  steps.push_back(click_step(kMoverPanelLevel3d));
  steps.push_back({[&] { return s->panel_mode == 7 && (s->flags & kCamViewCurrent); }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(shown(s->value_inputs[0].gadget));
    EXPECT_TRUE(shown(gadget(kMoverPanelKeepScale)));
    const Rect& r = s->value_inputs[0].gadget.box.rect;
    xtest_move_to(observer_, xid(), r.x2 - 3, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] {
    key(XK_2);
    key(XK_Return);
    return true;
  }, 5});
  steps.push_back({[&] {
    ColumnLayer* layer = s->layers.rows[0].layer;
    if (!layer || !layer->level) return false;
    const auto* data = static_cast<const uint8_t*>(
        attribute_find_simple(layer->level->attributes, 'A', 3, nullptr));
    if (!data) return false;
    EXPECT_EQ(fixed17_read(data), 2.0);
    EXPECT_EQ(fixed17_read(data + 12), 1.0) << "the other values stay the identity's";
    return true;
  }, 5});
  steps.push_back(click_step(kMoverPanelLevel3d));
  steps.push_back({[&] { return s->panel_mode == 0 && (s->flags & kCamViewCurrent); }, 5});
  // The camera row without a mover offers a new path, freehand or not.
  steps.push_back(row_click(1));
  steps.push_back({[&] { return s->current_row == 1 && (s->flags & kCamViewCurrent); }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(s->flags & kCamOnCameraRow);
    EXPECT_FALSE(s->flags & kCamLevelRow);
    EXPECT_EQ(s->panel_mode, 0u);
    EXPECT_TRUE(shown(gadget(kMoverPanelFreehand)));
    EXPECT_FALSE(shown(gadget(kMoverPanelLevel3d)));
    EXPECT_FALSE(s->freehand_on);
    return true;
  }});
  steps.push_back(click_step(kMoverPanelFreehand));
  steps.push_back({[&] { return s->freehand_on; }, 3});
  // "New motion path" starts the camera row's path with its second point current.
  steps.push_back(click_step(kMoverPanelNewPath));
  steps.push_back({[&] { return s->temp_path != 0 && (s->flags & kCamMoverRow); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(s->current_point, 1u);
    EXPECT_EQ(s->panel_mode, 10u) << "the new path's point is edited";
    return true;
  }});
  // Back to the level.
  steps.push_back(row_click(0));
  steps.push_back({[&] { return s->current_row == 0 && (s->flags & kCamLevelRow); }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(shown(gadget(kMoverPanelFreehand)));
    screenshot("camera_panel_back_to_level");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// A change of a shown level reaches the window by what changed: a display change re-reads the
// level's layer in place, new contents or a level shown again have the context built again, a
// change that names nothing costs nothing; each leaves a view that the next idle pass draws.
TEST_F(CameraPanelTest, ALevelChangeCostsWhatItChanged) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  ColumnEntry* level = xsheet_->levels;
  struct Case {
    const char* change;
    uint32_t level_flags;
    bool rebuilt;
    bool redrawn;
  };
  const Case cases[] = {
      {"nothing named", 0, false, false},
      {"display settings", kLevelSettingsApplied, false, true},
      {"groups", kLevelNotifyingGroups, false, true},
      {"contents replaced", kLevelContentsReplaced, true, true},
  };
  for (const Case& c : cases) {
    camera_view_attach(s);
    ASSERT_TRUE(s->flags & kCamViewCurrent) << c.change;
    ColumnLayer* before = s->entry.layers;
    ASSERT_NE(before, nullptr);
    level->settings[0] = 77;
    level->flags |= c.level_flags;
    level_notify_watchers(level);
    level->flags &= ~c.level_flags;
    EXPECT_EQ(s->compositor.state == kStateInvalid, c.rebuilt) << c.change;
    EXPECT_EQ(!(s->flags & kCamViewCurrent), c.redrawn) << c.change;
    if (c.redrawn && !c.rebuilt) {
      EXPECT_EQ(before->opacity, 77) << c.change << ": the layer took the level's display bytes";
    }
    camera_view_attach(s);
    EXPECT_TRUE(s->flags & kCamViewCurrent) << c.change;
    EXPECT_EQ(s->entry.layers == before, !c.rebuilt) << c.change;
    EXPECT_EQ(s->layers.rows[0].layer, s->entry.layers) << c.change << ": the list shows the layer";
    level->settings[0] = 0;
  }
  // A change of the level's cells: beyond the frame on show it costs nothing, at or before it the
  // frame is drawn again, and a change of the column's length builds the context again.
  struct CellCase {
    const char* change;
    uint32_t start, inserted, deleted;
    bool rebuilt, redrawn;
  };
  const CellCase cell_cases[] = {
      {"after the frame shown", 3, 0, 0, false, false},
      {"at the frame shown", 0, 0, 0, false, true},
      {"frames inserted", 3, 2, 0, true, true},
  };
  ASSERT_NE(level->column, nullptr);
  for (const CellCase& c : cell_cases) {
    s->current_frame = 1;
    camera_view_attach(s);
    ASSERT_TRUE(s->flags & kCamViewCurrent) << c.change;
    ExposureColumn* column = level->column;
    const ChangeWindow kept = column->window;
    column->flags |= kColumnWindowSet;
    column->window = ChangeWindow{c.start, 1, c.inserted, c.deleted};
    level_notify_watchers(level);
    column->flags &= ~kColumnWindowSet;
    column->window = kept;
    EXPECT_EQ(s->compositor.state == kStateInvalid, c.rebuilt) << c.change;
    EXPECT_EQ(!(s->flags & kCamViewCurrent), c.redrawn) << c.change;
  }
  camera_view_attach(s);
  // A hidden level shown again builds the context again with its layer among the shown ones.
  level->groups[0] &= ~1u;
  level->flags |= kLevelNotifyingGroups;
  level_notify_watchers(level);
  level->flags &= ~kLevelNotifyingGroups;
  camera_view_attach(s);
  ASSERT_EQ(s->entry.layers, nullptr) << "the level is not shown";
  ASSERT_NE(s->entry.hidden_layers, nullptr) << "its layer watches it hidden";
  level->groups[0] |= 1u;
  level->flags |= kLevelNotifyingGroups;
  level_notify_watchers(level);
  level->flags &= ~kLevelNotifyingGroups;
  EXPECT_EQ(s->compositor.state, kStateInvalid);
  camera_view_attach(s);
  EXPECT_NE(s->entry.layers, nullptr);
  EXPECT_EQ(s->layers.level_rows, 1u);
}

// Notices of the x-sheet's scene reach the window with their code, flags and sub-code: a palette
// change and a release request build the context again, a frame format change only when the
// aspect changed (the scroll bars then follow the new field), a geometry notice re-places the
// layers, and other notices leave the context alone.
TEST_F(CameraPanelTest, SceneNoticesReachTheView) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  struct Case {
    const char* notice;
    int32_t flags;
    uint8_t code, sub_code;
    bool rebuilt, redrawn;
  };
  const Case cases[] = {
      {"palette", kNotifyXsheetAttribute, 'P', 101, true, true},
      {"release", 0x40 | 4, 0, 0, true, true},
      {"other kind", 0x40 | 2, 0, 0, false, false},
      {"pegbar", kNotifyXsheetAttribute, '_', 3, false, true},
      {"geometry", kNotifyXsheetAttribute, 'A', 3, false, true},
      {"same aspect", kNotifyXsheetAttribute, 'A', 6, false, true},
      {"selection", kNotifyXsheetAttribute, '*', 0, false, true},
      {"unrelated", kNotifyXsheetAttribute, 'Q', 1, false, false},
  };
  for (const Case& c : cases) {
    camera_view_attach(s);
    ASSERT_TRUE(s->flags & kCamViewCurrent) << c.notice;
    ColumnLayer* before = s->entry.layers;
    scene_notify(scene_, c.flags, xsheet_, c.code, c.sub_code);
    EXPECT_EQ(s->compositor.state == kStateInvalid, c.rebuilt) << c.notice;
    EXPECT_EQ(!(s->flags & kCamViewCurrent), c.redrawn) << c.notice;
    camera_view_attach(s);
    EXPECT_EQ(s->entry.layers == before, !c.rebuilt) << c.notice;
  }
  // A frame format of another aspect: the field takes it and the context is built again.
  camera_view_attach(s);
  FrameFormat format{};
  xsheet_format_get(xsheet_, &format);
  const uint32_t wide = format.aspect == 41943 ? 37449 : 41943;
  format.aspect = wide;
  ASSERT_EQ(xsheet_format_set(xsheet_, &format), STATUS_OK);
  EXPECT_EQ(s->frame_aspect, wide);
  EXPECT_EQ(s->compositor.state, kStateInvalid);
}

// A level that goes away while the list shows it: its row forgets the layer at once, before the
// next idle pass builds the list again, so nothing draws or edits a freed layer.
TEST_F(CameraPanelTest, ALevelThatGoesAwayLeavesNoRowOnIt) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  camera_view_attach(s);
  ASSERT_EQ(s->layers.level_rows, 1u);
  ASSERT_NE(s->layers.rows[0].layer, nullptr);
  level_free(xsheet_->levels);
  EXPECT_EQ(s->layers.rows[0].layer, nullptr);
  EXPECT_EQ(s->entry.layers, nullptr);
  EXPECT_EQ(s->compositor.state, kStateInvalid);
  camera_view_attach(s);
  EXPECT_EQ(s->layers.level_rows, 0u);
  EXPECT_TRUE(s->flags & kCamViewCurrent);
}

// The overlay picture's row shows its pegbar like a level's: the symbol on the overlay's peg line
// with the line's handles, and the panel edits the line's four values.
TEST_F(CameraPanelTest, TheOverlayRowShowsItsPegbar) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  camera_gadget_set(s, kCamOverlayCheck, 1);
  std::strcpy(s->overlay_name, "drawing");
  camera_overlay_picture_find(s, true);
  ASSERT_EQ(s->overlay_picture_id, ids_[2]);
  camera_view_attach(s);
  ASSERT_GE(s->layers.overlay_row, 0);
  list_select_row(&s->layers.list, uint32_t(s->layers.overlay_row));
  camera_layer_list_event(s, nullptr);
  camera_view_attach(s);
  EXPECT_EQ(s->current_row, uint32_t(s->layers.overlay_row));
  EXPECT_TRUE(s->flags & kCamLevelRow) << "the pointer edits its peg line";
  EXPECT_FALSE(s->flags & kCamOnCameraRow);
  EXPECT_EQ(s->panel_mode, 1u);
  ASSERT_EQ(s->view.marker_count, 3u);
  const FbPoint* m = s->view.markers;
  EXPECT_EQ(m[1].y, m[2].y) << "the bottom peg line lies level";
  EXPECT_LT(m[1].x, m[2].x);
  EXPECT_STREQ(s->value_text[0], "-0.75");
  EXPECT_STREQ(s->value_text[1], "-1.3125");
  EXPECT_STREQ(s->value_text[2], "0.75");
  EXPECT_STREQ(s->value_text[3], "-1.3125");
  // A new peg line is shown at the next drawing.
  s->overlay_peg_line[3] = -1.0;
  s->flags &= ~kCamViewCurrent;
  camera_view_attach(s);
  EXPECT_STREQ(s->value_text[3], "-1");
  EXPECT_LT(s->view.markers[2].y, m[1].y) << "its right end rose";
}

// "Exposure sheet mode" clicked on widens the layer list's pane by the extent the level window's
// owner, the x-sheet window, answers for the exposure-sheet pane, and clicked off narrows it
// again; while it is on, a step of the frame tells the owner the frame shown, and its cursor
// moves there.
TEST_F(CameraPanelTest, ExposureSheetModeMakesRoomForThePaneAndTellsTheOwnerTheFrame) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  const SheetOwner o = sheet_owner_open(xsheet_, xsheet_->levels, 0, ids_[2] | 0x80000000u, kLevelModeMover);
  LevelWindow* l = o.level_window;
  ASSERT_NE(l, nullptr);
  CameraWindowState* s = camera_state_of(l);
  ASSERT_NE(s, nullptr);
  const Window lw = xid(&l->window);
  int32_t list_before = 0, width_before = 0, left_before = 0;
  std::vector<Step> steps = owner_activation(l, s);
  steps.push_back({[&] {
    list_before = camera_list_width(s);
    width_before = s->layers.list.gadget.box.rect.x2 - s->layers.list.gadget.box.rect.x1;
    left_before = s->layers.list.gadget.box.rect.x1;
    // Without exposure sheet mode the owner hears nothing of the frames.
    mover_mode_action(s, action_by_name("mover_next_frame"), 1, 0, false, 0, 0);
    EXPECT_EQ(sheet_owner_cursor_row(o), 0u);
    return true;
  }});
  steps.push_back(sheet_mode_click(s, lw));
  steps.push_back({[&] { return camera_gadget_value(s, kCamSheetMode) == 1; }, 5});
  steps.push_back({[&] {
    EXPECT_GT(l->sheet_pane_width, 0) << "the owner was asked the extent";
    EXPECT_EQ(s->list_width, list_before + l->sheet_pane_width);
    // The list's pane, the sheet and the list beside it, is wider by the extent.
    const Rect& r = s->layers.list.gadget.box.rect;
    EXPECT_EQ(r.x2 - left_before, width_before + l->sheet_pane_width) << "the list's pane is wider by the extent";
    mover_mode_action(s, action_by_name("mover_next_frame"), 1, 0, false, 0, 0);
    return true;
  }, 3});
  steps.push_back({[&] {
    EXPECT_NE(s->current_frame, 0u);
    EXPECT_EQ(sheet_owner_cursor_row(o), s->current_frame) << "the owner heard of the frame";
    return true;
  }});
  steps.push_back(sheet_mode_click(s, lw));
  steps.push_back({[&] { return camera_gadget_value(s, kCamSheetMode) == 0; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(camera_list_width(s), list_before);
    const Rect& r = s->layers.list.gadget.box.rect;
    EXPECT_EQ(r.x2 - r.x1, width_before);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  sheet_owner_close(o);
}

// With "Exposure sheet mode" off the window's entry carries the skip flag: the view still composes
// its frame, but a renamed level does not have its list row drawn again; with the mode on it
// does. A mark painted into the row's place shows whether the row was drawn again.
TEST_F(CameraPanelTest, ASkippedEntryComposesButLeavesTheRowsAlone) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  ColumnEntry* level = xsheet_->levels;
  const unsigned long mark = 0xFF00FF;
  int32_t mark_x = 0, mark_y = 0;
  auto paint_row_mark = [&] {
    const ListGadget& list = s->layers.list;
    mark_x = list.gadget.box.rect.x1 + 6;
    mark_y = list.gadget.box.rect.y1 + list.row_height / 2;
    GC gc = XCreateGC(observer_, xid(), 0, nullptr);
    XSetForeground(observer_, gc, mark);
    XFillRectangle(observer_, xid(), gc, mark_x - 2, mark_y - 2, 4, 4);
    XFreeGC(observer_, gc);
    XSync(observer_, False);
  };
  auto row_marked = [&] {
    XSync(g_display.main.display, False);
    XImage* image = XGetImage(observer_, xid(), mark_x, mark_y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool is = (XGetPixel(image, 0, 0) & 0xFFFFFF) == mark;
    XDestroyImage(image);
    return is;
  };
  auto rename_notice = [&] {
    level->flags |= kLevelNameChanged;
    level_notify_watchers(level);
    level->flags &= ~kLevelNameChanged;
  };
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && s->layers.count >= 1; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(s->entry.flags & kEntrySkipped) << "the entry carries the skip flag";
    EXPECT_FALSE(s->entry.flags & kEntryDisabled) << "the compositor must not pass the entry over";
    EXPECT_EQ(s->compositor.frame_count, 1u);
    EXPECT_NE(s->entry.layers, nullptr) << "the level is composed";
    paint_row_mark();
    EXPECT_TRUE(row_marked());
    rename_notice();
    return true;
  }});
  steps.push_back({[&] { return true; }, 3});
  steps.push_back({[&] {
    EXPECT_TRUE(row_marked()) << "a skipped entry's rows are not drawn again";
    return true;
  }});
  steps.push_back(click_step(kCamSheetMode));
  steps.push_back({[&] {
    return camera_gadget_value(s, kCamSheetMode) == 1 && (s->flags & kCamViewCurrent) &&
           !(s->entry.flags & kEntrySkipped);
  }, 5});
  steps.push_back({[&] {
    paint_row_mark();
    EXPECT_TRUE(row_marked());
    rename_notice();
    return true;
  }});
  bool redrawn = false;
  steps.push_back({[&] { return (redrawn = !row_marked()); }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(redrawn) << "in exposure sheet mode the renamed level's row is drawn again";
}

// "Save" with a value input whose text is not a number saves nothing: that input takes the error
// look, the others keep theirs, and a new value written into the input takes the look off.
TEST_F(CameraPanelTest, AnInputThatCannotBeSavedLooksInError) {
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && s->panel_mode == 10; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(shown(gadget(kMoverPanelSave)));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(camera_value_input_in_error(s, i)) << i;
    std::strcpy(s->value_text[1], "north");
    input_update(&s->value_inputs[1]);
    click_gadget(xid(), gadget(kMoverPanelSave));
    return true;
  }, 5});
  steps.push_back({[&] { return camera_value_input_in_error(s, 1); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(s->position_request.selector, nullptr) << "nothing is saved";
    for (int i : {0, 2, 3}) EXPECT_FALSE(camera_value_input_in_error(s, i)) << i;
    XSync(g_display.main.display, False);
    EXPECT_GT(ProgramWidgetFixture::screenshot(xid(), "camera_input_error"), 0);
    return true;
  }, 5});
  // The view drawn again writes the point's values into the inputs: the look goes with the text.
  steps.push_back(click_step(kCamShowGrid));
  steps.push_back({[&] { return s->grid_on && (s->flags & kCamViewCurrent); }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(camera_value_input_in_error(s, 1));
    EXPECT_STRNE(s->value_text[1], "north");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// "Final quality" composes the shown frame once through the 16-bit renderer: the renderer is put
// on the view's context for that frame and taken off again, and the request is used up.
TEST_F(CameraPanelTest, FinalQualityRendersOneFrameWithTheRenderer) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  ASSERT_EQ(open_on(ids_[2], kLevelModeMover), STATUS_OK);
  CameraWindowState* s = state();
  ASSERT_NE(s, nullptr);
  CompositorContext* c = &s->compositor;
  std::vector<Step> steps = activation();
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) != 0; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(shown(gadget(kCamFinalQuality)));
    EXPECT_EQ(c->frame_blur_level, 0) << "the renderer was never put on the context";
    return true;
  }});
  steps.push_back(click_step(kCamFinalQuality));
  steps.push_back({[&] { return (s->flags & kCamViewCurrent) && c->frame_blur_level == kNoFrameBlur; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(c->renderer, nullptr) << "taken off after the frame";
    EXPECT_FALSE(c->flags & kContextRenderer16);
    EXPECT_FALSE(s->flags & kCamRenderRequest) << "the request is used up";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The speed sliders step to each other's values, and "Save" writes the point's speeds with the
// field-motion flag; an input that does not parse saves nothing.
TEST_F(CameraPanelTest, SpeedStepsAndThePositionRecordReadThePanel) {
  CameraWindowState* s = walk_drawn();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->panel_mode, 10u);
  CameraGadget* motion = camera_gadget(s, kMoverPanelMotionSpeed);
  ASSERT_NE(motion, nullptr);
  camera_gadget(s, kMoverPanelMotionSpeed)->range.position = 200;
  camera_gadget(s, kMoverPanelScaleSpeed)->range.position = 150;
  camera_gadget(s, kMoverPanelRotationSpeed)->range.position = 90;
  EXPECT_EQ(speed_slider_step(&motion->slider, 1, 199, 1, 0), 150u);
  EXPECT_EQ(speed_slider_step(&motion->slider, 2, 201, 1, 0), 255u);
  camera_gadget_set(s, kMoverPanelFieldMotion, 1);
  uint8_t record[kPositionRecordSize];
  int32_t bad = -1;
  ASSERT_EQ(position_data_build(s, record, &bad), STATUS_OK);
  EXPECT_EQ(std::memcmp(record, "ZEMBCPOS", 8), 0);
  EXPECT_EQ(record[8], 0x02) << "field motion";
  EXPECT_EQ(record[9], 90);
  EXPECT_EQ(record[10], 150);
  EXPECT_EQ(record[11], 200);
  std::strcpy(s->value_text[1], "north");
  EXPECT_NE(position_data_build(s, record, &bad), STATUS_OK);
  EXPECT_EQ(bad, 1);
}

// Key actions work the panel's check boxes as clicks would, and pick the camera row.
TEST_F(CameraPanelTest, KeyActionsWorkThePanel) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  CameraWindowState* s = walk_drawn();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->panel_mode, 10u);
  ASSERT_EQ(s->current_row, 1u) << "the mover's camera row after the level's";
  auto act = [&](const char* name) {
    return mover_mode_action(s, action_by_name(name), 1, 0, false, 0, 0);
  };
  // The second point becomes a key point (the first point carries no marks).
  s->current_point = 1;
  EXPECT_EQ(act("mover_key_toggle"), 1);
  EXPECT_TRUE(uint8_t(walk_path()[20 + kKeyFlags]) & kKeyMark);
  EXPECT_EQ(camera_gadget_value(s, kMoverPanelKeyPosition), 1u);
  EXPECT_EQ(act("mover_grid_toggle"), 1);
  EXPECT_TRUE(s->grid_on);
  EXPECT_EQ(camera_gadget_value(s, kCamShowGrid), 1u);
  EXPECT_EQ(act("mover_central_toggle"), 1);
  EXPECT_EQ(camera_gadget_value(s, kMoverPanelCentralView), 1u);
  // To the level row with the list, back with "mover_overlay_cam".
  list_select_row(&s->layers.list, 0);
  camera_layer_list_event(s, nullptr);
  camera_view_attach(s);
  ASSERT_TRUE(s->flags & kCamLevelRow);
  EXPECT_EQ(act("mover_overlay_cam"), 1);
  camera_view_attach(s);
  EXPECT_EQ(s->current_row, 1u);
  EXPECT_TRUE(s->flags & kCamOnCameraRow);
  EXPECT_EQ(s->panel_mode, 10u);
}

// However narrow the panel, no two of its shown gadgets lie over each other: the value inputs
// stay in the mode's own box beside the common set, and "Base offset" keeps clear of the
// "Picture content" menu.
TEST_F(CameraPanelTest, ThePanelGadgetsNeverOverlap) {
  CameraWindowState* s = walk_drawn();
  ASSERT_NE(s, nullptr);
  const Rect full = s->panel.area;
  ASSERT_GT(full.x2 - full.x1, 400);
  for (const int32_t width : {full.x2 - full.x1, 520, 420}) {
    for (const uint32_t mode : {4u, 5u, 6u, 10u}) {
      s->panel.area = Rect{full.x1, full.y1, full.x1 + width, full.y2};
      s->panel_mode = mode;
      mover_panel_layout(s);
      std::vector<std::pair<const GadgetRecord*, int32_t>> placed;
      for (int32_t i = 0; i < kCameraGadgetCount; ++i) {
        const GadgetRecord* g = s->panel.gadgets[i].made;
        if (g && shown(*g)) placed.push_back({g, i});
      }
      for (const LabelGadget& label : s->panel.labels) {
        if (shown(label.gadget)) placed.push_back({&label.gadget, 100});
      }
      for (const InputGadget& input : s->value_inputs) {
        if (shown(input.gadget)) placed.push_back({&input.gadget, 200});
      }
      ASSERT_GT(placed.size(), 6u);
      for (size_t a = 0; a < placed.size(); ++a) {
        const Rect& ra = placed[a].first->box.rect;
        // Only the panel's own gadgets: the top row and the frame controls lie elsewhere.
        if (ra.y1 < full.y1 || ra.y2 > full.y2) continue;
        EXPECT_LE(ra.x2, s->panel.area.x2) << "mode " << mode << " width " << width << " #" << placed[a].second;
        for (size_t b = a + 1; b < placed.size(); ++b) {
          const Rect& rb = placed[b].first->box.rect;
          if (rb.y1 < full.y1 || rb.y2 > full.y2) continue;
          const bool apart = ra.x2 <= rb.x1 || rb.x2 <= ra.x1 || ra.y2 <= rb.y1 || rb.y2 <= ra.y1;
          EXPECT_TRUE(apart) << "mode " << mode << " width " << width << ": #" << placed[a].second
                             << " [" << ra.x1 << "," << ra.y1 << "," << ra.x2 << "," << ra.y2 << "] and #"
                             << placed[b].second << " [" << rb.x1 << "," << rb.y1 << "," << rb.x2 << ","
                             << rb.y2 << "]";
        }
      }
    }
  }
  s->panel.area = full;
  level_window_close(level_, 0);
}

// The level's exposure-sheet pane as the x-sheet window provides it: one gadget standing for its
// table, the places it is given and the frees it gets recorded.
// In exposure sheet mode the level's one-column sheet stands at the left of the layer list's
// pane, as wide as the extent the owner answers, the list beside it and the level window told
// that the pane shows; turned off, the list takes the whole pane again. The content makes the
// pane when it opens and frees it when it closes. The level window is the x-sheet window's.
TEST_F(CameraPanelTest, ExposureSheetModePlacesTheLevelsSheetBesideTheList) {
  ASSERT_TRUE(first_level_expose(xsheet_, ids_[2], 4));
  const SheetOwner o = sheet_owner_open(xsheet_, xsheet_->levels, 0, ids_[2] | 0x80000000u, kLevelModeMover);
  LevelWindow* l = o.level_window;
  ASSERT_NE(l, nullptr);
  CameraWindowState* s = camera_state_of(l);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(l->sheet_pane_gadgets, nullptr) << "the content made the pane";
  const Window lw = xid(&l->window);
  int32_t list_left = 0;
  std::vector<Step> steps = owner_activation(l, s);
  steps.push_back({[&] {
    EXPECT_FALSE(l->flags & kLevelPaneShown) << "no sheet without exposure sheet mode";
    list_left = s->layers.list.gadget.box.rect.x1;
    return true;
  }});
  steps.push_back(sheet_mode_click(s, lw));
  steps.push_back({[&] { return camera_gadget_value(s, kCamSheetMode) == 1 && (l->flags & kLevelPaneShown); }, 5});
  steps.push_back({[&] {
    EXPECT_NE(l->sheet_pane_gadgets, nullptr);
    if (!l->sheet_pane_gadgets) return true;
    // The sheet: the pane's gadgets, the last of the window's list.
    Rect sheet = l->sheet_pane_gadgets->box.rect;
    for (const GadgetRecord* g = l->sheet_pane_gadgets; g; g = g->next) {
      sheet.x1 = std::min(sheet.x1, g->box.rect.x1);
      sheet.x2 = std::max(sheet.x2, g->box.rect.x2);
    }
    const Rect& list = s->layers.list.gadget.box.rect;
    EXPECT_EQ(sheet.x1, list_left);
    EXPECT_EQ(sheet.x2 - sheet.x1, l->sheet_pane_width) << "as wide as the owner answers";
    EXPECT_GT(l->sheet_pane_width, 0);
    EXPECT_EQ(list.x1, sheet.x2) << "the list stands beside the sheet";
    EXPECT_GT(list.x2, list.x1);
    ProgramWidgetFixture::screenshot(lw, "camera_sheet_pane");
    return true;
  }});
  steps.push_back(sheet_mode_click(s, lw));
  steps.push_back({[&] { return camera_gadget_value(s, kCamSheetMode) == 0; }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(l->flags & kLevelPaneShown);
    EXPECT_EQ(s->layers.list.gadget.box.rect.x1, list_left);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  level_window_close(l, 0);
  EXPECT_EQ(l->sheet_pane_gadgets, nullptr) << "the content's close frees the pane";
  sheet_owner_close(o);
}

}  // namespace
