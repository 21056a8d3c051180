// The level window's contents in the program as it is assembled, reached as a user reaches them:
// the main window's "Editor..." opens an x-sheet window on a new scene, "Record" on its Actions
// page the level window on the cursor's level with the picture content's Record panel. Every
// switch between the picture, sound and mover contents by the window's tabs leaves the frame's
// gadgets listed once and placed, and the scene as it was; on the movers content a click on the
// camera row makes it the current row, and a picture of the frame's shape fills the camera field.
#include "tests/program/xsheet_table_driving.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <set>
#include <string>

#include "app/main_window.h"
#include "files/message_request.h"
#include "foundation/fault_signals.h"
#include "scene/column_edits.h"
#include "player/layer_rows.h"
#include "scene/scene_record.h"
#include "tests/support/picture_items.h"
#include "tests/support/program_xsheets.h"
#include "windows/camera/camera_row_path.h"
#include "windows/camera/camera_window_state.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"
#include "windows/camera/motion_path_overlay.h"
#include "windows/level/level_window.h"
#include "windows/message/message_window.h"
#include "gui/window_list.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/record_panel.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class LevelContentsProgram : public XsheetTableDriving {
 protected:
  // The steps that open the level window as a user does: "Editor..." in the main window, the
  // Actions page of the new x-sheet window, its "Record"; `prepare` is done to the x-sheet window
  // first. The windows are left in `x` and `l`, the level window active.
  std::vector<Step> level_window_reach(XsheetWindow*& x, LevelWindow*& l,
                                       std::function<void(XsheetWindow*)> prepare = nullptr) {
    MainWindow* main = main_window();
    std::vector<Step> steps = activate(&main->window);
    const std::vector<Step> rest = {
        {[this] {
           click_main_button(2);  // "Editor..."
           return true;
         }},
        {[this, &x, prepare] {
           x = xsheet_windows_first();
           if (!x || !x->active_table || !x->active_table->columns || !x->xsheet) return false;
           if (prepare) prepare(x);
           xtest_focus(observer_, xid(&x->window));
           return true;
         }, 10},
        {[&x] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 10},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    for (const Step& step : record_reach(x, l)) steps.push_back(step);
    return steps;
  }

  // The steps from the active x-sheet window to its level window: the Actions page, "Record".
  // Each click waits until the program has handled it, so that the next one finds the page the
  // first one showed; the focus is asked for again while the window manager of a loaded X
  // server has not given it.
  std::vector<Step> record_reach(XsheetWindow*& x, LevelWindow*& l) {
    return {
        acted([this, &x] { click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsTabActions)); }),
        acted([this, &x] {
          GadgetRecord* record = xsheet_window_gadget(x, kXsRecord);
          EXPECT_NE(record, nullptr) << "the user may record";
          if (record) click_gadget_of(&x->window, *record);
        }),
        {[&x, &l] {
           l = x->level_window;
           return l && (l->window.flags & WINDOW_OPEN);
         }},
        {[this, &l, passes = 0]() mutable {
           if (passes++ % 500 == 0) xtest_focus(observer_, xid(&l->window));
           return (l->window.flags & WINDOW_ACTIVE) != 0;
         }, 10},
    };
  }

  // The steps that show the movers content of the open level window, until its view is drawn
  // with the layer list filled; its state is left in `s`.
  std::vector<Step> movers_reach(LevelWindow*& l, CameraWindowState*& s) {
    return {{[this, &l] {
               click_gadget_of(&l->window, l->tab_movers.gadget);
               return true;
             }, 5},
            {[&l, &s] {
               s = camera_state_of(l);
               return s && (s->flags & kCamViewCurrent) && s->layers.count > 1;
             }, 10}};
  }

  // A click on the camera row, the last row of the layer list.
  void camera_row_click(LevelWindow* l, CameraWindowState* s) {
    const ListGadget& list = s->layers.list;
    const uint32_t camera_row = s->layers.count - 1;
    xtest_move_to(observer_, xid(&l->window), (list.view.x1 + list.view.x2) / 2,
                  list.view.y1 + int(camera_row - list.top_row) * list.row_height + list.row_height / 2);
    button(true);
    button(false);
  }

  // The steps that make the camera row current and start a new path on it with "New motion
  // path".
  std::vector<Step> new_path_start(LevelWindow*& l, CameraWindowState*& s) {
    return {{[this, &l, &s] {
               camera_row_click(l, s);
               return true;
             }, 5},
            {[&s] { return (s->flags & kCamOnCameraRow) && (s->flags & kCamViewCurrent); }, 10},
            {[this, &l, &s] {
               CameraGadget* g = camera_gadget(s, kMoverPanelNewPath);
               EXPECT_NE(g, nullptr) << "the camera row offers New motion path";
               if (g) click_gadget_of(&l->window, *g->made);
               return g != nullptr;
             }, 5}};
  }

  // The steps that close the level window with a drawn path not captured, as an animator gives
  // the path up: its Close button, then "Close" in the question about the path.
  std::vector<Step> drawn_path_closing(LevelWindow*& l, CameraWindowState*& s) {
    return {{[&] {
               if (l) click_gadget_of(&l->window, l->close_button.gadget);
               else ADD_FAILURE() << "no level window to close";
               return true;
             }, 5},
            {[&] {
               const MessageRequest* q = s ? s->close_question : nullptr;
               const MessageWindow* m = q ? q->window : nullptr;
               if (!m || !m->built || !(m->window.flags & WINDOW_OPEN) || m->button_count < 2) return false;
               xtest_focus(observer_, xid(&m->window));
               click_gadget(xid(&m->window), m->buttons[1].gadget);  // "Close"
               return true;
             }, 10},
            {[&] { return !(l->window.flags & WINDOW_OPEN); }, 10}};
  }

  // The steps from the main window to a new path on the camera row of the movers content.
  std::vector<Step> camera_row_path_reach(XsheetWindow*& x, LevelWindow*& l, CameraWindowState*& s) {
    std::vector<Step> steps = level_window_reach(x, l);
    for (const Step& step : movers_reach(l, s)) steps.push_back(step);
    for (const Step& step : new_path_start(l, s)) steps.push_back(step);
    return steps;
  }

  // The steps to a new path on the camera row whose second point has the X typed.
  std::vector<Step> second_point_x_typing(XsheetWindow*& x, LevelWindow*& l, CameraWindowState*& s,
                                          const char* text) {
    std::vector<Step> steps = camera_row_path_reach(x, l, s);
    steps.push_back({[&s] { return s->temp_path && (s->flags & kCamViewCurrent) && s->current_point == 1; }, 10});
    for (const Step& step : panel_typing(l, s, kCamValueInput1, text)) steps.push_back(step);
    steps.push_back({[&s, text] {
      return std::strcmp(s->value_text[0], text) == 0 && (s->flags & kCamViewCurrent);
    }, 10});
    return steps;
  }

  // A click on the right arrow of the frame bar.
  void frame_bar_step(LevelWindow* l, CameraWindowState* s) {
    const Rect& r = s->frame_bar.gadget.box.rect;
    xtest_move_to(observer_, xid(&l->window), r.x2 - 4, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }

  // The steps that type a text with Return into a value input or a number field of the camera
  // window's panel.
  std::vector<Step> panel_typing(LevelWindow*& l, CameraWindowState*& s, uint32_t code,
                                 const std::string& text) {
    return field_typing([&l] { return &l->window; },
                        [&s, code] {
                          return code >= kCamValueInput1 && code < kCamValueInput1 + 4
                                     ? &s->value_inputs[code - kCamValueInput1]
                                     : &camera_gadget(s, code)->input;
                        },
                        text);
  }

  // A picture item of w x h all of one opaque colour, 4:3, exposed on the window's first level
  // for three frames.
  static void plain_picture_expose(XsheetWindow* x, int32_t w, int32_t h, uint32_t colour) {
    const ObjectId id =
        picture_item_add(x->xsheet->scene, "plain", std::vector<uint32_t>(size_t(w) * h, colour), w, h);
    ASSERT_NE(id, 0u);
    ColumnEntry* level = x->xsheet->levels;
    ASSERT_TRUE(level && level->column);
    const ExposureRun runs[] = {{3, id}};
    ColumnCursor cursor;
    column_cursor_init(&cursor, level->column, 0);
    ASSERT_EQ(column_insert_runs_raw(&cursor, runs, 1), STATUS_OK);
  }

  static bool placed(const GadgetRecord& g) {
    return (g.flags & GADGET_ACTIVE) && g.box.rect.x2 > g.box.rect.x1 && g.box.rect.y2 > g.box.rect.y1;
  }

  // The level window's gadget list: the content's gadgets, then the frame's (each once, ending
  // with its horizontal scroll bar, the ones of its side panel placed), then the pane's.
  // Answers what is wrong, or an empty text.
  static std::string gadget_list_check(LevelWindow* l) {
    const GadgetRecord* frame[] = {&l->save_button.gadget,  &l->help_button.gadget,
                                   &l->close_button.gadget, &l->tab_pictures.gadget,
                                   &l->tab_sounds.gadget,   &l->tab_movers.gadget,
                                   &l->item_strip.gadget,   &l->content_hscroll.gadget};
    std::multiset<const GadgetRecord*> listed;
    uint32_t count = 0;
    for (const GadgetRecord* g = l->window.gadgets; g; g = g->next) {
      if (++count > 5000) return "the list runs in a circle";
      listed.insert(g);
    }
    for (const GadgetRecord* g : frame)
      if (listed.count(g) != 1)
        return "a gadget of the frame is listed " + std::to_string(listed.count(g)) + " times";
    if (l->content_hscroll.gadget.next != l->sheet_pane_gadgets) return "the pane does not follow the frame";
    for (const GadgetRecord* g : {&l->save_button.gadget, &l->tab_pictures.gadget, &l->tab_sounds.gadget,
                                  &l->tab_movers.gadget, &l->item_strip.gadget})
      if (!placed(*g)) return "a gadget of the frame is not placed";
    return "";
  }
};

TEST_F(LevelContentsProgram, EverySwitchBetweenTheContentsKeepsTheFramesGadgets) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  SceneRecord* scene = nullptr;
  MovieRecord* scene_movie = nullptr;
  uint32_t movie_number = 0;
  std::vector<Step> steps = level_window_reach(x, l);
  // The window opens on the content its placement remembers from the last level window; the
  // switches start from the picture content.
  steps.push_back({[&] {
    EXPECT_EQ(gadget_list_check(l), "") << "opened on content " << l->mode;
    if (l->mode != kLevelModePicture) click_gadget_of(&l->window, l->tab_pictures.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return l->mode == kLevelModePicture && l->content_state; }, 5});
  steps.push_back({[&] {
    EXPECT_NE(picture_window_of(l), nullptr) << "the Record panel of the picture content";
    EXPECT_TRUE(l->tab_pictures.button_flags & BUTTON_ON);
    EXPECT_EQ(gadget_list_check(l), "") << "on the picture content";
    scene = x->xsheet->scene;
    scene_movie = scene->movie;
    movie_number = scene->movie_number;
    return true;
  }});
  // Every switch between two of the three contents, each way.
  const struct {
    ButtonGadget LevelWindow::*tab;
    int32_t mode;
    const char* name;
  } tabs[] = {{&LevelWindow::tab_movers, kLevelModeMover, "movers"},
              {&LevelWindow::tab_pictures, kLevelModePicture, "pictures"},
              {&LevelWindow::tab_sounds, kLevelModeSound, "sounds"},
              {&LevelWindow::tab_movers, kLevelModeMover, "movers"},
              {&LevelWindow::tab_sounds, kLevelModeSound, "sounds"},
              {&LevelWindow::tab_pictures, kLevelModePicture, "pictures"},
              {&LevelWindow::tab_movers, kLevelModeMover, "movers"}};
  for (const auto& t : tabs) {
    steps.push_back({[&, t] {
                       click_gadget_of(&l->window, (l->*t.tab).gadget);
                       return true;
                     }, 5});
    steps.push_back({[&, t] {
      if (l->mode != t.mode || !l->content_state) return false;
      EXPECT_EQ(gadget_list_check(l), "") << "after the " << t.name << " tab";
      EXPECT_TRUE((l->*t.tab).button_flags & BUTTON_ON) << t.name;
      return true;
    }, 5});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(scene, nullptr);
  EXPECT_NE(camera_state_of(l), nullptr);
  EXPECT_EQ(scene->movie, scene_movie) << "the scene is as it was";
  EXPECT_EQ(scene->movie_number, movie_number);
}

// The movers content lists the x-sheet's empty levels, then the camera row ("No mover"), the
// first row lit. A click on the camera row makes it the current row and draws the frame again;
// the row shows its text once, and the level rows the names their columns show.
TEST_F(LevelContentsProgram, AClickOnTheCameraRowMakesItCurrent) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  uint32_t camera_row = 0;
  std::vector<Step> steps = level_window_reach(x, l);
  for (const Step& step : movers_reach(l, s)) steps.push_back(step);
  const std::vector<Step> rest = {
      {[&] {
         CameraLayerList& layers = s->layers;
         camera_row = layers.count - 1;
         EXPECT_EQ(layers.list.current_row, 0u) << "the first row is lit";
         EXPECT_EQ(layers.level_rows, camera_row) << "the levels, then the camera row";
         EXPECT_EQ(layers.rows[camera_row].layer, nullptr);
         EXPECT_STREQ(layers.texts[camera_row], "No mover");
         // Measured as the list draws them: the camera row's text once, the first level's
         // name as its column shows it.
         ListRow row{};
         row.text = layers.texts[camera_row];
         row.length = uint32_t(std::strlen(row.text));
         layer_row_measure(&layers.attachment, &row, &layers.rows[camera_row]);
         EXPECT_STREQ(layers.attachment.label, "No mover");
         EXPECT_TRUE(!layers.attachment.second || !*layers.attachment.second) << layers.attachment.second;
         ListRow level_row{};
         level_row.text = "";
         layer_row_measure(&layers.attachment, &level_row, &layers.rows[0]);
         EXPECT_STREQ(layers.attachment.label, "A");
         camera_row_click(l, s);
         return true;
       }, 5},
      {[&] { return s->layers.list.current_row == camera_row && (s->flags & kCamViewCurrent); }, 10},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->current_row, camera_row);
  EXPECT_TRUE(s->flags & kCamOnCameraRow);
  EXPECT_FALSE(fault_word_get() & kFaultHappened) << "no fault was caught";
}

// The dialogs the Record panel opens show every gadget they hold at their first size: each
// placed gadget lies inside the window as the X server has it.
TEST_F(LevelContentsProgram, TheRecordPanelsDialogsOpenAtASizeShowingTheirGadgets) {
  const struct {
    ButtonGadget RecordPanel::*button;
    const char* name;
  } dialogs[] = {{&RecordPanel::timelapse, "Timelapse"}, {&RecordPanel::chroma, "Chroma key"}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    XsheetWindow* x = nullptr;
    LevelWindow* l = nullptr;
    PictureWindow* p = nullptr;
    std::set<WindowRecord*> before;
    WindowRecord* dialog = nullptr;
    std::vector<Step> steps = level_window_reach(x, l);
    const std::vector<Step> rest = {
        // The level window may open on the content of the case before; its tabs take a click
        // once it has handled its opening (the program idle).
        handled(),
        // The tab clicked again while the program, idle, has not shown the pictures page; a page
        // left on Paint by a case before is taken back to Record with the top bar's "Record".
        {[&, idle = program_idle_condition()]() mutable {
           p = picture_window_of(l);
           const bool pictures = p && l->mode == kLevelModePicture;
           if (pictures && p->record.built && p->picture_window_variant == kVariantRecord) return true;
           if (idle()) {
             if (pictures && p->picture_window_variant == kVariantPaint) click_gadget_of(&l->window, p->top.record.gadget);
             else click_gadget_of(&l->window, l->tab_pictures.gadget);
             idle = program_idle_condition();
           }
           return false;
         }, 5},
        {[&] {
           for (uint32_t kind = 1; kind <= 2; ++kind)
             for (WindowRecord* w = window_list_head(kind); w; w = w->next)
               if (w->flags & WINDOW_OPEN) before.insert(w);
           click_gadget_of(&l->window, (p->record.*d.button).gadget);
           return true;
         }, 5},
        {[&] {
           for (uint32_t kind = 1; kind <= 2 && !dialog; ++kind)
             for (WindowRecord* w = window_list_head(kind); w && !dialog; w = w->next)
               if ((w->flags & WINDOW_OPEN) && w->platform.x_window && !before.count(w)) dialog = w;
           return dialog != nullptr;
         }},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    ASSERT_TRUE(run_steps(steps)) << "the dialog opened";
    ASSERT_TRUE(wait_idle());
    Window root;
    int gx, gy;
    unsigned width = 0, height = 0, border, depth;
    XSync(g_display.main.display, False);
    ASSERT_TRUE(XGetGeometry(observer_, xid(dialog), &root, &gx, &gy, &width, &height, &border, &depth));
    uint32_t placed_count = 0;
    for (const GadgetRecord* g = dialog->gadgets; g; g = g->next) {
      if (!placed(*g)) continue;
      ++placed_count;
      EXPECT_LE(g->box.rect.x2, int(width)) << "a gadget ends right of the window";
      EXPECT_LE(g->box.rect.y2, int(height)) << "a gadget ends below the window";
    }
    EXPECT_GT(placed_count, 3u);
  }
}

// On the camera row "New motion path" starts a path of two points at the frame's centre with
// the second one current; the pointer grabs that point at its marker and drags it.
// Fault: the camera view's markers had no size, so no press ever hit one (and the points,
// keys and handles were drawn as dots): the drag moved nothing.
TEST_F(LevelContentsProgram, ANewMotionPathsPointIsDraggedByItsMarker) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  int px = 0, py = 0;
  std::vector<Step> steps = camera_row_path_reach(x, l, s);
  std::vector<Step> rest = {
      {[&] {
         return (s->flags & kCamViewCurrent) && s->view.marker_count > 6 && s->view.markers &&
                s->current_point == 1;
       }, 10},
  };
  // A little off the point's own pixel, as a hand presses it, then up and to the right.
  for (const Step& step : button_held_through(3, [&](size_t i) {
         if (i == 0) {
           EXPECT_GT(s->view.marker_half[0], 0) << "the markers have a size";
           px = s->view.markers[6].x + 2;
           py = s->view.markers[6].y + 1;
         }
         xtest_move_to(observer_, xid(&l->window), px + 20 * int(i), py - 10 * int(i));
       }))
    rest.push_back(step);
  rest.push_back({[&] { return (s->flags & kCamViewCurrent) != 0; }, 10});
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  EXPECT_GT(s->view.markers[6].x, px + 15) << "the point followed the pointer to the right";
  EXPECT_LT(s->view.markers[6].y, py - 5) << "and up";
  EXPECT_STRNE(s->value_text[0], "0") << "its X";
  EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
}

// The camera row's own path is shown frame by frame: the frame bar offers the frames from the
// path's "Start:" through its "Length:", and its arrow steps to the next frame.
// Fault: the frame bar offered only the frames of the exposure (one for an empty x-sheet), so
// the move could not be stepped through.
TEST_F(LevelContentsProgram, TheFrameBarStepsThroughTheCameraRowsPath) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  std::vector<Step> steps = camera_row_path_reach(x, l, s);
  const std::vector<Step> rest = {
      {[&] { return s->temp_path && (s->flags & kCamViewCurrent); }, 10},
      {[&] {
         EXPECT_EQ(s->current_frame, 0u);
         frame_bar_step(l, s);
         return true;
       }, 5},
      {[&] { return s->current_frame == 1 && (s->flags & kCamViewCurrent); }, 10},
  };
  steps.insert(steps.end(), rest.begin(), rest.end());
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->current_frame, 1u) << "the arrow stepped to the second frame";
  const CameraGadget* start = camera_gadget(s, kMoverPanelStart);
  const CameraGadget* length = camera_gadget(s, kMoverPanelLength);
  ASSERT_TRUE(start && length);
  EXPECT_GE(s->frame_count, std::max(start->number.magnitude, 1u) + length->number.magnitude);
  EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
}

// The frame bar follows the camera row's "Length:" both ways: a path made 100 frames long offers
// its 101 frames, made 10 long again it offers 11, and a frame shown past them moves to the
// last one. The length counts when its typing ends: "10" typed a key at a time, the view drawn
// between the keys, is not first taken as 1.
// Faults: the frame controls kept the largest count they had offered, so after a long path the
// bar and the frame field went on to frames the path no longer had; and every key typed into
// "Length:" counted, so the "1" of "10" moved the frame shown back to the second frame.
TEST_F(LevelContentsProgram, TheFrameBarShrinksWithTheCameraRowsLength) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  std::vector<Step> steps = camera_row_path_reach(x, l, s);
  steps.push_back({[&] { return s->temp_path && (s->flags & kCamViewCurrent); }, 10});
  for (const Step& step : panel_typing(l, s, kMoverPanelLength, "100")) steps.push_back(step);
  steps.push_back({[&] { return s->frame_count == 101 && (s->flags & kCamViewCurrent); }, 10});
  for (const Step& step : panel_typing(l, s, kCamFrameInput, "60")) steps.push_back(step);
  steps.push_back({[&] { return s->current_frame == 59 && (s->flags & kCamViewCurrent); }, 10});
  for (const Step& step : field_typing([&l] { return &l->window; },
                                       [&s] { return &camera_gadget(s, kMoverPanelLength)->input; }, "1", false))
    steps.push_back(step);
  steps.push_back(handled());
  steps.push_back({[&] {
    if (!(s->flags & kCamViewCurrent)) return false;
    type("0");
    key(XK_Return);
    return true;
  }, 10});
  steps.push_back({[&] { return s->key_span == 10 && (s->flags & kCamViewCurrent); }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frame_count, 11u) << "the bar offers the frames of the path as it is now";
  EXPECT_EQ(s->frame_value.total, 11u);
  EXPECT_EQ(s->current_frame, 10u) << "the frame shown moved back to the last one";
  EXPECT_EQ(s->frame_value.position, 10u);
  EXPECT_EQ(camera_gadget(s, kCamFrameInput)->number.magnitude, 11u) << "the field shows it";
  EXPECT_EQ(s->current_key, 10u) << "the path's end is shown";
  EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
}

// A frame number typed with Return into the camera window's frame field shows that frame: the
// frame bar and the drawing follow, also after the frame bar's arrow stepped the frame.
// Fault: every key typed into the field moved the frame; the field emptied before the new
// number showed frame 1, which wrote "1" back into the field being typed, so the number typed
// then ("31" for "3") lay past the last frame and Return was ignored.
TEST_F(LevelContentsProgram, ATypedFrameNumberIsShown) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  std::vector<Step> steps = camera_row_path_reach(x, l, s);
  steps.push_back({[&] { return s->temp_path && (s->flags & kCamViewCurrent) && s->frame_count > 6; }, 10});
  for (const Step& step : panel_typing(l, s, kCamFrameInput, "6")) steps.push_back(step);
  steps.push_back({[&] { return s->current_frame == 5 && (s->flags & kCamViewCurrent); }, 10});
  steps.push_back({[&] {
    frame_bar_step(l, s);
    return true;
  }, 5});
  steps.push_back({[&] { return s->current_frame == 6 && (s->flags & kCamViewCurrent); }, 10});
  for (const Step& step : panel_typing(l, s, kCamFrameInput, "3")) steps.push_back(step);
  steps.push_back({[&] { return s->current_frame == 2 && (s->flags & kCamViewCurrent); }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(s->frame_value.position, 2u) << "the frame bar follows";
    EXPECT_EQ(camera_gadget(s, kCamFrameInput)->number.magnitude, 3u) << "the field shows it";
    return true;
  }});
  // A number past the last frame shows the last frame.
  for (const Step& step : panel_typing(l, s, kCamFrameInput, "9999")) steps.push_back(step);
  steps.push_back({[&] { return s->current_frame + 1 == s->frame_count && (s->flags & kCamViewCurrent); }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->current_frame + 1, s->frame_count);
  EXPECT_EQ(camera_gadget(s, kCamFrameInput)->number.magnitude, s->frame_count) << "the field shows it";
  EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
}

// Played frame by frame, the camera of the camera row's path moves along the path as its mover
// time says: a line of 24 frames from (0, 0) to (1, 0) puts the camera 1/24 along it at the
// second frame, and the camera's up line stands there in the view.
// Fault: each frame evaluated the path from its own key to the next, so the camera jumped from
// point to point: at the second frame it stood at the path's end.
TEST_F(LevelContentsProgram, TheCameraFollowsTheCameraRowsPathFrameByFrame) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  std::vector<Step> steps = second_point_x_typing(x, l, s, "1");
  for (const Step& step : panel_typing(l, s, kMoverPanelLength, "24")) steps.push_back(step);
  steps.push_back({[&] { return s->key_span == 24 && (s->flags & kCamViewCurrent); }, 10});
  steps.push_back({[&] {
    frame_bar_step(l, s);
    return true;
  }, 5});
  steps.push_back({[&] { return s->current_frame == 1 && (s->flags & kCamViewCurrent); }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->current_frame, 1u);
  ASSERT_TRUE(s->picture.pixels);
  const int32_t w = s->picture.width, h = s->picture.height;
  const ViewScale scale = camera_view_scale(w, h, w, h);
  // The column of the camera's up line half a unit above the path, where a pixel in the
  // paths' colour is looked for.
  auto red_near = [&](double field_x) {
    const CameraPoint p = view_pixel_from_units(scale, 0, 0, w, h,
                                                view_units_from_field(s->drag_transform, {field_x, 0.5}));
    const int32_t px = int32_t(std::floor(p.x + 0.5)), py = int32_t(std::floor(p.y + 0.5));
    for (int32_t dx = -1; dx <= 1; ++dx)
      if (px + dx >= 0 && px + dx < w && py >= 0 && py < h &&
          s->picture.pixels[size_t(py) * w + px + dx] == kOverlayPath)
        return true;
    return false;
  };
  EXPECT_TRUE(red_near(1.0 / 24)) << "the camera stands 1/24 along the path";
  EXPECT_FALSE(red_near(0.5)) << "and not half-way";
  EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
}

// After a value is typed for the current point, a click on another point's marker makes that
// point current and the panel shows its values.
// Fault: the click selected the point but left the view marked as drawn, so the idle pass drew
// nothing: the panel kept the other point's values and the user saw no selection.
TEST_F(LevelContentsProgram, AClickOnAPointsMarkerMakesItCurrent) {
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  std::vector<Step> steps = second_point_x_typing(x, l, s, "0.5");
  steps.push_back({[&] {
    EXPECT_GT(s->view.marker_count, 5);
    xtest_move_to(observer_, xid(&l->window), s->view.markers[5].x, s->view.markers[5].y);
    button(true);
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] { return s->current_point == 0 && (s->flags & kCamViewCurrent); }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->current_point, 0u) << "the first point is current";
  EXPECT_STREQ(s->value_text[0], "0") << "its X";
  EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
}

}  // namespace

// Level A holds a001 then a002, level B a001 twice; with the camera row chosen, the frame bar's
// arrow steps to the second frame and A's row shows a002, a step back shows a001 as at first.
// Fault: only a change of rows redrew the layer list, so A's row went on showing the cell of
// the frame the window had opened on.
TEST_F(LevelContentsProgram, AFrameStepRedrawsTheCellOfEveryLevelRow) {
  constexpr uint32_t kRowA = 0;
  XsheetWindow* x = nullptr;
  LevelWindow* l = nullptr;
  CameraWindowState* s = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&x)));
  std::vector<Step> steps = activate(&x->window);
  for (const std::vector<Step>& part : {two_levels_entered(&x), record_reach(x, l), movers_reach(l, s)})
    steps.insert(steps.end(), part.begin(), part.end());
  steps.push_back({[&] {
    camera_row_click(l, s);
    return true;
  }, 5});
  steps.push_back({[&] {
    return s->layers.list.current_row == s->layers.count - 1 && (s->flags & kCamViewCurrent);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_GE(s->layers.level_rows, 2u);
  ASSERT_EQ(s->current_frame, 0u);
  const auto row_pixels = [&] {
    const ListGadget& list = s->layers.list;
    int px, py;
    row_point(list, int32_t(kRowA), &px, &py);
    const int32_t top = py - list.row_height / 2;
    return region_pixels(xid(&l->window), Rect{list.view.x1, top, list.view.x2, top + list.row_height});
  };
  const std::vector<uint32_t> first = row_pixels();

  const auto stepped = [&](bool forward, uint32_t frame) {
    return run_steps({{[&, forward] {
                         const Rect& r = s->frame_bar.gadget.box.rect;
                         xtest_move_to(observer_, xid(&l->window), forward ? r.x2 - 4 : r.x1 + 4, (r.y1 + r.y2) / 2);
                         button(true);
                         button(false);
                         return true;
                       }, 5},
                      {[&, frame] { return s->current_frame == frame && (s->flags & kCamViewCurrent); }, 10}}) &&
           wait_idle();
  };
  ASSERT_TRUE(stepped(true, 1));
  EXPECT_EQ(s->layers.list.current_row, s->layers.count - 1);
  EXPECT_NE(row_pixels(), first) << "A's row still shows the first frame's cell";
  ASSERT_TRUE(stepped(false, 0));
  EXPECT_EQ(row_pixels(), first);
  EXPECT_TRUE(run_steps(closing_unsaved(&x)));
}

namespace {

// A line of the shown frame through the camera field: the pixels from the first to the last that
// is not the dimmed outside (the field, its frame and the picture's outline), and how many of
// them show the picture's ink and how many the frame's white background.
struct FieldLine {
  int32_t first = -1, last = -1, ink = 0, background = 0;
};

FieldLine field_line(const uint32_t* pixels, int32_t count, int32_t step, uint32_t ink) {
  FieldLine line;
  const uint32_t outside = pixels[0] & 0xFFFFFF;
  for (int32_t i = 0; i < count; ++i) {
    if ((pixels[size_t(i) * step] & 0xFFFFFF) == outside) continue;
    if (line.first < 0) line.first = i;
    line.last = i;
  }
  for (int32_t i = std::max(line.first, 0); i <= line.last; ++i) {
    const uint32_t p = pixels[size_t(i) * step] & 0xFFFFFF;
    line.ink += p == (ink & 0xFFFFFF);
    line.background += p == 0xFFFFFF;
  }
  return line;
}

}  // namespace

// The movers content shows a picture of the frame format's shape filling the camera field up to
// its frame on every side: no column or row of the white frame shows between the picture and
// the frame drawn over its edges, for a picture enlarged in the view and one of the format's own
// size.
TEST_F(LevelContentsProgram, APictureOfTheFramesShapeFillsTheCameraField) {
  constexpr uint32_t kInk = 0xFF000000;
  const struct {
    int32_t w, h;
  } sizes[] = {{64, 48}, {768, 576}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    XsheetWindow* x = nullptr;
    LevelWindow* l = nullptr;
    CameraWindowState* s = nullptr;
    FieldLine across, down;
    int32_t view_w = 0;
    std::vector<Step> steps =
        level_window_reach(x, l, [size](XsheetWindow* w) { plain_picture_expose(w, size.w, size.h, kInk); });
    for (const Step& step : movers_reach(l, s)) steps.push_back(step);
    steps.push_back(handled());
    steps.push_back({[&] {
      const ViewPicture& p = s->picture;
      if (!p.pixels || p.width <= 0 || p.height <= 0) return true;
      view_w = p.width;
      across = field_line(p.pixels + size_t(p.height / 2) * p.width, p.width, 1, kInk);
      down = field_line(p.pixels + p.width / 2, p.height, p.width, kInk);
      return true;
    }});
    EXPECT_TRUE(run_steps(steps));
    ASSERT_GT(view_w, 0) << "the view shows a frame";
    ASSERT_GT(across.first, 0) << "the field lies inside the view";
    EXPECT_LT(across.last, view_w - 1);
    EXPECT_GT(across.ink, (across.last - across.first) / 2) << "the picture is shown";
    EXPECT_EQ(across.background, 0) << "white between the picture and the field's frame, across pixels "
                                    << across.first << " to " << across.last;
    EXPECT_GT(down.ink, (down.last - down.first) / 2);
    EXPECT_EQ(down.background, 0) << "white between the picture and the field's frame, down pixels "
                                  << down.first << " to " << down.last;
    program_xsheet_windows_close();
    EXPECT_TRUE(wait_idle());
  }
}

namespace {

// A camera move drawn on the camera row and not captured is not lost without a word by the
// other ways its window goes: the x-sheet window's Close, "Record" chosen again and the program's
// Quit ask the question the window's own Close asks. "Cancel" keeps every window and the path;
// the other answer goes on as asked: the x-sheet window closes, the level window opens afresh.
// Fault: all three closed the level window at once and the path was gone.
constexpr uint32_t kTextMoveNotCaptured = 0x1001CA;

class CameraMoveLeaveProgram : public LevelContentsProgram {
 protected:
  // The question about the path, open and built, or null.
  static MessageWindow* path_question(const CameraWindowState* s) {
    const MessageRequest* q = s ? s->close_question : nullptr;
    MessageWindow* m = q ? q->window : nullptr;
    return m && m->built && (m->window.flags & WINDOW_OPEN) && m->button_count >= 2 ? m : nullptr;
  }

  // Whether the x-sheet window, its level window and the camera content holding the drawn path
  // are all still there, looked at in that order (each one's close frees what follows it).
  static bool drawn_kept(const XsheetWindow* x, LevelWindow* l, const CameraWindowState* s) {
    const XsheetWindow* w = xsheet_windows_first();
    while (w && w != x) w = w->next;
    return w && l && x->level_window == l && (l->window.flags & WINDOW_OPEN) && camera_state_of(l) == s;
  }

  // The steps that wait for the question, check that its second button is the one given ("Close"
  // 1 or "Continue" 13; the first is "Cancel" 9) and click the button of the index. Windows that
  // went without a question end the steps with a failure.
  std::vector<Step> path_question_answer(XsheetWindow*& x, LevelWindow*& l, CameraWindowState*& s,
                                         uint32_t go_on_text, int index) {
    return {{[this, &x, &l, &s, go_on_text, index] {
              if (!drawn_kept(x, l, s)) {
                ADD_FAILURE() << "the windows went without a question";
                return true;
              }
              MessageWindow* m = path_question(s);
              if (!m) return false;
              const uint32_t* ids = s->close_question->button_ids;
              EXPECT_TRUE(ids && ids[0] == 9 && ids[1] == go_on_text) << "the question's buttons";
              EXPECT_EQ(s->close_question->text_id, kTextMoveNotCaptured) << "the question's numbered text";
              xtest_focus(observer_, xid(&m->window));
              click_gadget(xid(&m->window), m->buttons[index].gadget);
              return true;
            }, 10}};
  }
};

TEST_F(CameraMoveLeaveProgram, TheXsheetWindowsRecordAndQuitAskBeforeADrawnPathIsLost) {
  struct Way {
    const char* name;
    uint32_t go_on_text;  // the question's other button; 0: only "Cancel" is tried
    std::function<void(XsheetWindow*)> ask;
  };
  const Way ways[] = {
      {"the x-sheet window's Close", 1,
       [this](XsheetWindow* x) { click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsClose)); }},
      {"Record chosen again", 13,
       [this](XsheetWindow* x) { click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsRecord)); }},
      {"the program's Quit", 0,
       [this](XsheetWindow*) {
         // The main window brought to the front, as a click on it does under a window manager.
         XRaiseWindow(observer_, xid(&main_window()->window));
         XSync(observer_, False);
         click_main_button(5);  // "Quit"
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    XsheetWindow* x = nullptr;
    LevelWindow* l = nullptr;
    CameraWindowState* s = nullptr;
    std::vector<Step> steps = camera_row_path_reach(x, l, s);
    steps.push_back({[&] { return s->temp_path && temp_path_unstored(s); }, 10});
    ASSERT_TRUE(run_steps(steps));
    CameraWindowState* const drawn = s;
    steps = activate(way.go_on_text ? &x->window : &main_window()->window);
    steps.push_back({[&] {
      way.ask(x);
      return true;
    }});
    for (const Step& step : path_question_answer(x, l, s, way.go_on_text ? way.go_on_text : 1, 0))
      steps.push_back(step);
    steps.push_back({[&] { return !drawn_kept(x, l, s) || (!path_question(s) && !s->close_question); }, 10});
    steps.push_back(handled());
    EXPECT_TRUE(run_steps(steps));
    // "Cancel" kept everything as it was.
    if (!drawn_kept(x, l, drawn)) {
      ADD_FAILURE() << "the x-sheet window, the level window or its camera row's content went";
      program_xsheet_windows_close();
      EXPECT_TRUE(wait_idle());
      continue;
    }
    EXPECT_TRUE(main_window()->window.flags & WINDOW_OPEN);
    EXPECT_TRUE(temp_path_unstored(s)) << "the path drawn is kept";
    if (!way.go_on_text) {
      // Quitting would end the test program: the path is given up with the window's own Close.
      EXPECT_TRUE(run_steps(drawn_path_closing(l, s)));
      program_xsheet_windows_close();
      EXPECT_TRUE(wait_idle());
      continue;
    }
    // Asked again, the other answer goes on.
    steps = activate(&x->window);
    steps.push_back({[&] {
      way.ask(x);
      return true;
    }});
    for (const Step& step : path_question_answer(x, l, s, way.go_on_text, 1)) steps.push_back(step);
    if (way.go_on_text == 1) {
      steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 10});
    } else {
      steps.push_back({[&] {
        return (l->window.flags & WINDOW_OPEN) && l->content_state && camera_state_of(l) != drawn;
      }, 10});
    }
    ASSERT_TRUE(run_steps(steps));
    if (way.go_on_text != 1) {
      const CameraWindowState* now = camera_state_of(l);
      EXPECT_TRUE(!now || !temp_path_unstored(now)) << "the window opened afresh";
      program_xsheet_windows_close();
      EXPECT_TRUE(wait_idle());
    }
  }
}

}  // namespace
