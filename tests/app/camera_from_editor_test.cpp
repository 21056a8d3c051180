// The camera window reached the way a user reaches it, with real pointer and key input through
// the engine's loop: the main window's "Editor..." opens an x-sheet window, its "Edit" button a
// level window on the level under the cursor, whose movers tab shows the camera window over a
// level exposing a picture. With "Transpose" on, the picture's centre handle dragged carries the
// picture there, and a drag about a pivot set with the "set_pivot" key turns it a quarter with
// the pointer; the picture's registration line records both. A click on another row of the
// x-sheet window moves the camera window's frame with the cursor.
#include "tests/app/program_app_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "camera/pegbar.h"
#include "gui/window_list.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/fixed17.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_window.h"
#include "windows/xsheet/sheet_pane.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class CameraFromEditorTest : public ProgramAppFixture {
 protected:

  // The picture the level shows: a plain header, exposed for some frames, and the level on its
  // own bottom pegbar.
  ObjectId picture_expose(XsheetRecord* xsheet, uint32_t frames = 3) {
    SceneRecord* scene = xsheet->scene;
    PathContext root = path_context_root(scene);
    AttributeRecord* head = object_create_at_path("drawing", &root, 'P', 0);
    if (!head) return 0;
    AttributeRecord* h = attribute_add(&head->next, 24);
    h->tag = 'H';
    std::memset(attribute_data(h), 0, 24);
    const ObjectId id = head->size & ~kIdModifierMask;
    ColumnEntry* level = xsheet->levels;
    if (!level || !level->column) return 0;
    const ExposureRun runs[] = {{frames, id}};
    ColumnCursor cursor;
    column_cursor_init(&cursor, level->column, level->column->total_length);
    if (column_insert_runs_raw(&cursor, runs, 1) != STATUS_OK) return 0;
    level->flags = (level->flags & ~kPegbarKindMask) | (1u << kPegbarKindShift);
    const double line[4] = {-kPegEndX, kPegEndY, kPegEndX, kPegEndY};
    for (int i = 0; i < 4; ++i) level->pegbar[i] = fixed17_from_double(line[i]);
    return id;
  }
  // The steps that reach the camera window as a user does: "Editor..." on the main window, the
  // picture exposed on the new x-sheet's level (`frames` frames), "Edit" on its Actions page, the
  // level window's movers tab. The windows are left in `x` and `l`.
  std::vector<Step> camera_window_reach(XsheetWindow*& x, LevelWindow*& l, uint32_t frames,
                                        ObjectId* picture) {
    std::vector<Step> steps = level_window_reach(x, l, kXsEdit, [this, frames, picture](XsheetWindow* w) {
      *picture = picture_expose(w->xsheet, frames);
      EXPECT_NE(*picture, 0u);
    });
    steps.push_back({[this, &l] {
                       click_gadget(l->window.platform.x_window, l->tab_movers.gadget);
                       return true;
                     }, 10});
    return steps;
  }
  // The steps that open the level window as a user does: "Editor..." on the main window, what
  // `prepare` does to the new x-sheet window, then `button` of its Actions page ("Edit" opens
  // the level window on the cursor's level, "Record" on it with the picture content's Record
  // panel). The windows are left in `x` and `l`, the level window active.
  std::vector<Step> level_window_reach(XsheetWindow*& x, LevelWindow*& l, uint32_t button,
                                       std::function<void(XsheetWindow*)> prepare = nullptr) {
    return {
        {[this] {
           xtest_focus(observer_, main_->window.platform.x_window);
           return true;
         }},
        {[this] { return (main_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
        {[this] {
           click_gadget(main_->window.platform.x_window, main_->buttons[2].gadget);  // "Editor..."
           return true;
         }},
        {[this, &x, prepare] {
           x = xsheet_windows_first();
           if (!x || !x->active_table || !x->active_table->columns || !x->xsheet) return false;
           if (prepare) prepare(x);
           xtest_focus(observer_, x->window.platform.x_window);
           return true;
         }, 20},
        {[&x] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 20},
        {[this, &x] {
           click_gadget(x->window.platform.x_window, *xsheet_window_gadget(x, kXsTabActions));
           return true;
         }, 10},
        {[this, &x, button] {
           click_gadget(x->window.platform.x_window, *xsheet_window_gadget(x, button));
           return true;
         }, 10},
        {[this, &x, &l] {
           l = x->level_window;
           if (!l || !(l->window.flags & WINDOW_OPEN)) return false;
           xtest_focus(observer_, l->window.platform.x_window);
           return true;
         }, 20},
        {[&l] { return (l->window.flags & WINDOW_ACTIVE) != 0; }, 20},
    };
  }
  static constexpr double kPegEndX = 0.75, kPegEndY = -1.3125;
};

TEST_F(CameraFromEditorTest, APictureIsMovedAndTurnedAboutThePivot) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  SceneRecord* scene = nullptr;
  ObjectId picture = 0;
  FbPoint target{}, centre{}, top{}, pivot{};
  int32_t d = 0;  // the steps of the drags, in proportion to the shown picture area
  auto header = [&]() -> const uint8_t* {
    ObjectSlot* slot = scene ? object_slot_find(scene, picture) : nullptr;
    return slot ? static_cast<const uint8_t*>(attribute_find_simple(object_head(slot)->next, 'H', 0, nullptr))
                : nullptr;
  };
  auto lxid = [&] { return l->window.platform.x_window; };
  auto settled = [&] {
    return s && (s->flags & kCamViewCurrent) && (s->flags & kCamTransposeHandles) &&
           s->view.marker_count == 5 && l->window.list_kind != 2;
  };
  std::vector<Step> steps = camera_window_reach(x, l, 3, &picture);
  const std::vector<Step> rest = {
      {[&] {
         scene = x->xsheet->scene;
         s = camera_state_of(l);
         return s && (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow) && s->view.marker_count == 3;
       }, 10},
      {[&] {
         click_gadget(lxid(), *camera_gadget(s, kMoverPanelTranspose)->made);
         return true;
       }, 5},
      {[&] { return settled(); }, 10},
      // Handle 3, the picture's centre, dragged up and right.
      {[&] {
         const Rect area = view_picture_rect(&s->view);
         d = std::max((area.y2 - area.y1) / 5, 12);
         centre = s->view.markers[3];
         target = {centre.x + d, centre.y - d / 2};
         xtest_move_to(observer_, lxid(), centre.x, centre.y);
         return true;
       }, 5},
      {[&] {
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, lxid(), target.x, target.y);
         return true;
       }, 5},
      {[&] {
         button(false);
         return true;
       }, 5},
      {[&] { return header() && (header()[6] & 0x80) && settled(); }, 10},
      {[&] {
         EXPECT_NEAR(s->view.markers[3].x, target.x, 2);
         EXPECT_NEAR(s->view.markers[3].y, target.y, 2);
         // The line moved by the picture's move taken back: the pegs still level.
         EXPECT_NEAR(fixed17_read(header() + 12), fixed17_read(header() + 20), 1e-4);
         centre = s->view.markers[3];
         top = s->view.markers[4];
         pivot = {centre.x + d, centre.y};
         xtest_move_to(observer_, lxid(), pivot.x, pivot.y);
         return true;
       }, 5},
      {[&] {
         key(XK_x);  // "set_pivot"
         return true;
       }, 5},
      {[&] { return (s->flags & kCamPivotSet) && settled(); }, 10},
      // From below the pivot a quarter turn against the clock, in five moves.
      {[&] {
         xtest_move_to(observer_, lxid(), pivot.x, pivot.y + d);
         return true;
       }, 5},
      {[&] {
         button(true);
         return true;
       }, 5},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  auto arc = std::make_shared<int>(0);
  steps.push_back({[&, arc] {
                     if (!(s->flags & kCamViewCurrent) || l->window.list_kind == 2) return false;
                     ++*arc;
                     const double a = *arc * M_PI / 10;
                     xtest_move_to(observer_, lxid(), pivot.x + int32_t(std::lround(d * std::sin(a))),
                                   pivot.y + int32_t(std::lround(d * std::cos(a))));
                     return *arc == 5;
                   }, 5});
  // A move that reaches the window while it waits for its idle pass is not taken: on a busy
  // machine the last one can be, so the pointer comes to the end point once more, settled.
  for (int off : {1, 0}) {
    steps.push_back({[&, off] {
                       if (!(s->flags & kCamViewCurrent) || l->window.list_kind == 2) return false;
                       xtest_move_to(observer_, lxid(), pivot.x + d + off, pivot.y);
                       return true;
                     }, 5});
  }
  steps.push_back({[&] {
                     if (!(s->flags & kCamViewCurrent) || l->window.list_kind == 2) return false;
                     button(false);
                     return true;
                   }, 5});
  steps.push_back({[&] { return settled(); }, 10});
  steps.push_back({[&] {
    // The centre, left of the pivot, now stands as far below it; the picture's top points left
    // of its centre.
    const FbPoint c = s->view.markers[3], t = s->view.markers[4];
    EXPECT_NEAR(c.x, pivot.x, 3);
    EXPECT_NEAR(c.y, pivot.y + d, 3);
    EXPECT_NEAR(c.x - t.x, centre.y - top.y, 3);
    EXPECT_NEAR(t.y, c.y, 3);
    // The registration line turned the other way: its pegs now upright.
    EXPECT_NEAR(fixed17_read(header() + 8), fixed17_read(header() + 16), 0.02);
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// With the camera window open, clicks on rows of the x-sheet window (raised above the level
// window first, which would otherwise take the clicks) move the cursor, and the camera window's
// frame follows it; a row past the scene's end shows the last frame.
TEST_F(CameraFromEditorTest, TheFrameFollowsTheXsheetCursor) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  auto xxid = [&] { return x->window.platform.x_window; };
  auto click_row = [&](uint32_t row) {
    XsheetTable* t = x->active_table;
    const TableColumn* c = t->columns;
    xtest_move_to(observer_, xxid(), xsheet_table_window_x(t, (c->x_start + c->x_end) / 2),
                  xsheet_table_row_y(t, row) + t->row_height / 2);
    button(true);
    button(false);
    return true;
  };
  auto followed = [&](uint32_t row, uint32_t frame) {
    return x->active_table->cursor_row == row && s->current_frame == frame;
  };
  struct Move {
    uint32_t row, frame;
  };
  const Move moves[] = {{3, 3}, {1, 1}, {9, 4}};
  ObjectId picture = 0;
  std::vector<Step> steps = camera_window_reach(x, l, 5, &picture);
  const std::vector<Step> rest = {
      {[&] {
         s = camera_state_of(l);
         return s && (s->flags & kCamViewCurrent) && (s->flags & kCamLevelRow);
       }, 10},
      {[&] {
         EXPECT_EQ(s->current_frame, 0u);
         XRaiseWindow(observer_, xxid());
         xtest_focus(observer_, xxid());
         return true;
       }},
      {[&] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 20},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  for (const Move& m : moves) {
    steps.push_back({[&, m] { return click_row(m.row); }, 5});
    steps.push_back({[&, m, tries = 0]() mutable {
                       if (followed(m.row, m.frame)) return true;
                       if (++tries < 200) return false;
                       ADD_FAILURE() << "row " << m.row << ": cursor " << x->active_table->cursor_row
                                     << ", camera frame " << s->current_frame;
                       return true;
                     }, 5});
  }
  steps.push_back({[&] {
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// The level row's menu in the camera window offers "Level properties" when the level window was
// opened from an x-sheet window; chosen with the pointer, it opens that x-sheet window's level
// properties dialog on the row's level.
TEST_F(CameraFromEditorTest, TheRowMenuOpensTheLevelPropertiesDialog) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  ObjectId picture = 0;
  std::vector<std::string> texts;
  LevelPropertiesDialog* dialog = nullptr;
  std::vector<Step> steps = camera_window_reach(x, l, 5, &picture);
  const std::vector<Step> rest = {
      {[&] {
         s = camera_state_of(l);
         return s && (s->flags & kCamViewCurrent) && s->layers.level_rows > 0;
       }, 10},
      {[&] {
         const ListGadget& list = s->layers.list;
         xtest_move_to(observer_, l->window.platform.x_window, (list.view.x1 + list.view.x2) / 2,
                       list.view.y1 + int(0 - list.top_row) * list.row_height + list.row_height / 2);
         button(true, 3);
         return true;
       }},
      {[&] {
         ButtonGadget& popup = s->layers.menu.popup;
         if (!(popup.button_flags & BUTTON_POPUP_OPEN)) return false;
         const CameraRowMenu& menu = s->layers.menu;
         texts.assign(menu.texts, menu.texts + menu.count);
         int px, py;
         popup_entry_centre(popup, 0, &px, &py);
         xtest_move_to(observer_, l->window.platform.x_window, px, py);
         return true;
       }, 10},
      {[&] {
         button(false, 3);
         return true;
       }, 10},
      {[&] {
         dialog = x->level_properties;
         return dialog && (dialog->window.flags & WINDOW_OPEN);
       }, 10},
      {[&] {
         EXPECT_EQ(dialog->level, x->xsheet->levels) << "the dialog shows the row's level";
         EXPECT_GT(screenshot(dialog->window.platform.x_window, "camera_row_level_properties"), 0);
         return true;
       }, 5},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "Level properties");
}

}  // namespace
