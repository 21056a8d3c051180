// The scene list dialog on a private X server: it remembers where it stood in the last four
// movies it showed (a fifth forgets the first, a deleted scene opens at row 0); "Marked scenes
// only" clicked with no marked scene empties the list and greys the buttons that need a scene;
// damaged column settings give the defaults; a collapsed pane is stored and comes back
// collapsed; a window too narrow for the x-sheet list gives the scene pane the whole width.
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/windows/level/scene_dialog_fixture.h"

#include "compositor/fx_module.h"
#include "display/theme_colours.h"
#include "gui/theme.h"
#include "scene/sheet_module.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_rows.h"
#include "windows/message/message_window.h"
#include "scene/movie_contents.h"
#include "tests/scene/thumbnail_fixture.h"

namespace {

class SceneListDialogTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->scene_picker = &picker_;
    for (int i = 0; i < 4; ++i) dialog_->remembered_geometry[i] = &geometry_[i];
    geometry_[2] = -1;
    // The cases start with no remembered movie positions; the program's come back at the end.
    for (RecentMoviePosition* r = recent_movie_positions(); r < recent_movie_positions() + kRecentMovies; ++r) {
      recent_.push_back(*r);
      *r = RecentMoviePosition{};
    }
  }
  void TearDown() override {
    scene_list_close_if_open(dialog_, 0);
    std::free(dialog_);
    shown_xsheets_release();
    scene_list_marked_only() = false;
    for (size_t i = 0; i < recent_.size(); ++i) recent_movie_positions()[i] = recent_[i];
    for (const auto& [code, level] : looks_) theme_complexity_set(code, level);
    SceneDialogFixture::TearDown();
    for (const std::string& name : made_)
      if (MovieRecord* m = movie_find_by_name(name.c_str())) movie_delete(m->id);
  }
  MovieRecord* movie_with_scenes(const std::string& name, int scenes) {
    EXPECT_EQ(movie_create(name.c_str(), nullptr, nullptr, 0), STATUS_OK);
    made_.push_back(name);
    MovieRecord* movie = movie_find_by_name(name.c_str());
    movie_load(movie, 0);
    for (int i = 0; i < scenes; ++i) {
      scene_register_in(movie, (name + "_s" + std::to_string(i)).c_str(), {"x"});
    }
    return movie;
  }
  void script_ending() override { scene_list_close_if_open(dialog_, 0); }
  using SceneDialogFixture::xid;
  Window xid() const { return dialog_->window.platform.x_window; }
  // The dialog focused through the server, then active.
  std::vector<Step> activated() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (dialog_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  // The Thumbnails control comes with a scene list look of complexity 2; the theme's looks come
  // back as the case ends.
  void thumbnails_look() {
    for (uint32_t code : {0x3E0u, 0x3F0u}) {
      looks_.push_back({code, theme_complexity(code)});
      if (theme_complexity(code) < 2) theme_complexity_set(code, 2);
    }
  }

  SceneListDialog* dialog_ = nullptr;
  ScenePicker picker_{};
  int32_t geometry_[4] = {};
  std::vector<RecentMoviePosition> recent_;
  std::vector<std::pair<uint32_t, uint32_t>> looks_;  // code, the theme's complexity
  std::vector<std::string> made_;                     // the movies the case made
};

TEST_F(SceneListDialogTest, RecentMoviesKeepTheirRowForFourMovies) {
  MovieRecord* movies[5];
  for (int i = 0; i < 5; ++i) movies[i] = movie_with_scenes("m" + std::to_string(i), 3);
  ASSERT_EQ(scene_list_open(dialog_, movies[0], 0), STATUS_OK);
  EXPECT_EQ(dialog_->current_row, 0);
  dialog_->scene_list_value.choice = 2;
  scene_list_current_changed(dialog_);
  EXPECT_STREQ(dialog_->name_buffer, "m0_s2");
  // Three other movies, then back: row 2 again.
  for (int i = 1; i <= 3; ++i) scene_list_set_movie(dialog_, movies[i]);
  scene_list_set_movie(dialog_, movies[0]);
  EXPECT_EQ(dialog_->current_row, 2);
  EXPECT_STREQ(dialog_->name_buffer, "m0_s2");
  // Four others in between: forgotten.
  for (int i = 1; i <= 4; ++i) scene_list_set_movie(dialog_, movies[i]);
  scene_list_set_movie(dialog_, movies[0]);
  EXPECT_EQ(dialog_->current_row, 0);
  // Closing remembers too; a remembered scene that was deleted opens at row 0.
  dialog_->scene_list_value.choice = 1;
  scene_list_current_changed(dialog_);
  scene_list_close_if_open(dialog_, 0);
  ASSERT_EQ(scene_list_open(dialog_, movies[0], 0), STATUS_OK);
  EXPECT_EQ(dialog_->current_row, 1);
  scene_list_close_if_open(dialog_, 0);
  recent_movie_positions()[0].scene_id += 1000;
  ASSERT_EQ(scene_list_open(dialog_, movies[0], 0), STATUS_OK);
  EXPECT_EQ(dialog_->current_row, 0);
}

TEST_F(SceneListDialogTest, MarkedOnlyWithoutMarksEmptiesTheListAndGreysTheButtons) {
  MovieRecord* movie = movie_with_scenes("marks", 2);
  for (SceneEntry* e = movie->scenes; e; e = e->next) e->flags |= kEntryNoMark;
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  SceneListDialog* d = dialog_;
  ASSERT_TRUE(d->built);
  EXPECT_EQ(scene_row_count(d), 2u);
  EXPECT_FALSE(d->scene_buttons[kButtonRename].gadget.flags & GADGET_INACTIVE_LOOK);
  std::vector<Step> steps = activated();
  steps.push_back({[&] {
    // Drawn in the theme's colours: the window's background where no gadget lies, a button's
    // face over it.
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "scene_list_dialog"), 0);
    const unsigned long background = theme_colour_pixel(d->window.style);
    EXPECT_NE(background, 0ul) << "the dialog background is not black";
    int x = -1, y = -1;
    EXPECT_TRUE(free_point(&d->window, Rect{0, 0, d->window.width, d->window.height}, &x, &y));
    if (x >= 0) EXPECT_EQ(pixel(xid(), x, y), background) << x << "," << y;
    const Rect& close = d->close.gadget.box.rect;
    EXPECT_NE(pixel(xid(), close.x1 + 3, close.y1 + 3), 0u);
    click_gadget(xid(), d->marked_only.gadget);
    return true;
  }});
  steps.push_back({[&] { return scene_list_marked_only(); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(d->scene_rows, nullptr);
    EXPECT_EQ(d->current_entry, nullptr);
    EXPECT_STREQ(d->name_buffer, "");
    for (int i : {kButtonRename, kButtonDuplicate, kButtonDelete, kButtonMarkers,
                  kButtonProperties, kButtonSaveFile}) {
      EXPECT_TRUE(d->scene_buttons[i].gadget.flags & GADGET_INACTIVE_LOOK) << i;
    }
    EXPECT_TRUE(d->edit_scene.gadget.flags & GADGET_INACTIVE_LOOK);
    click_gadget(xid(), d->marked_only.gadget);
    return true;
  }});
  steps.push_back({[&] { return !scene_list_marked_only() && scene_row_count(d) == 2; }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(d->scene_buttons[kButtonRename].gadget.flags & GADGET_INACTIVE_LOOK);
    scene_list_close_if_open(d, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SceneListDialogTest, DamagedColumnSettingsGiveTheDefaultsAndStoredOnesComeBack) {
  MovieRecord* movie = movie_with_scenes("columns", 1);
  struct Case {
    uint8_t bytes[4];
    uint8_t fractions[3];
    uint32_t column;
    bool descending;
  } cases[] = {
      {{100, 150, 200, 0x41}, {100, 150, 200}, 1, true},
      {{200, 100, 220, 0x01}, {120, 170, 220}, 0, false},  // decreasing
      {{100, 150, 200, 0x81}, {120, 170, 220}, 0, false},  // a bit outside the sort word
  };
  for (const Case& c : cases) {
    for (uint32_t i = 0; i < 4; ++i) fx_setting_access((i << 8) | c.bytes[i], 33);
    ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
    EXPECT_EQ(dialog_->column_fractions[0], c.fractions[0]);
    EXPECT_EQ(dialog_->column_fractions[1], c.fractions[1]);
    EXPECT_EQ(dialog_->column_fractions[2], c.fractions[2]);
    EXPECT_EQ(dialog_->header_value.choice & 3, c.column);
    EXPECT_EQ((dialog_->header.header_flags & HEADER_REVERSED) != 0, c.descending);
    scene_list_close_if_open(dialog_, 0);
    // What the dialog showed is what it stored.
    EXPECT_EQ(fx_setting_access(0, 32), c.fractions[0]);
    EXPECT_EQ(fx_setting_access(3u << 8, 32), c.column | (c.descending ? 0x40u : 0u));
  }
}

TEST_F(SceneListDialogTest, CollapsedPaneComesBackAndANarrowWindowGivesTheScenesTheWidth) {
  MovieRecord* movie = movie_with_scenes("panes", 1);
  // The Thumbnails control (which keeps the split) comes with a scene list look of complexity 2.
  thumbnails_look();
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  ASSERT_TRUE(dialog_->thumbnails_exist);
  dialog_->split = kSplitCollapsed;
  scene_list_layout(dialog_);
  EXPECT_EQ(dialog_->scene_list.gadget.box.rect.x2, dialog_->window.width - dialog_->margin);
  scene_list_close_if_open(dialog_, 0);
  EXPECT_EQ(display_flag_access(1, -1) >> 3, 63);
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  EXPECT_EQ(dialog_->split, kSplitCollapsed);
  // Dragging the sizer in a window narrower than the x-sheet list collapses the pane.
  dialog_->split = 8192;
  dialog_->window.width = 4 * dialog_->margin;
  dialog_->pane_sizer_value.x = dialog_->margin + 2;
  scene_list_split_dragged(dialog_);
  EXPECT_EQ(dialog_->split, kSplitCollapsed);
}

TEST_F(SceneListDialogTest, FifteenDialogsCascadeOverFourteenSlotsAndTheLastShares) {
  MovieRecord* movie = movie_with_scenes("slots", 1);
  std::vector<SceneListDialog*> dialogs;
  std::vector<ScenePicker> pickers(15);
  for (int i = 0; i < 15; ++i) {
    auto* d = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    d->scene_picker = &pickers[size_t(i)];
    ASSERT_EQ(scene_list_open(d, movie, 0), STATUS_OK);
    dialogs.push_back(d);
  }
  for (int i = 0; i < 15; ++i) EXPECT_EQ(dialogs[size_t(i)]->placement_slot, std::min(i, 13)) << i;
  EXPECT_EQ(dialogs[13]->window.x, dialogs[14]->window.x);
  EXPECT_EQ(dialogs[13]->window.y, dialogs[14]->window.y);
  // Slots 1 and 2 place the window at the right and at the bottom of the screen.
  EXPECT_GT(dialogs[1]->window.x, dialogs[0]->window.x);
  EXPECT_EQ(dialogs[1]->window.y, dialogs[0]->window.y);
  EXPECT_GT(dialogs[2]->window.y, dialogs[0]->window.y);
  // Closing frees the slots: the next dialog takes slot 0 again.
  for (SceneListDialog* d : dialogs) {
    scene_list_close_if_open(d, 0);
    std::free(d);
  }
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  EXPECT_EQ(dialog_->placement_slot, 0);
}

// The row menu with the real pointer: the right button over a row opens it there; "Clear dot
// mark" clears the mark of the row's scene, "Select all" selects every row.
TEST_F(SceneListDialogTest, RowMenuClearsTheDotMarkAndSelectsAll) {
  MovieRecord* movie = movie_with_scenes("rowmenu", 3);
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  SceneListDialog* d = dialog_;
  ASSERT_TRUE(d->built);
  ASSERT_EQ(scene_row_count(d), 3u);
  const ListGadget& l = d->scene_list;
  auto row_point = [&](int row) {
    return [&l, row](int* x, int* y) {
      *x = l.view.x1 + 30;
      *y = l.view.y1 + row * l.row_height + l.row_height / 2 - l.top_offset;
    };
  };
  SceneEntry* second = scene_row_at(d, 1)->entry;
  ASSERT_FALSE(second->flags & kEntryNoMark);
  std::vector<Step> steps = activated();
  for (Step& s : context_menu_choose(xid(), row_point(1), d->popup_menu, 3)) steps.push_back(s);
  steps.push_back({[&] { return (second->flags & kEntryNoMark) != 0; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(d->current_row, 1) << "the menu's row became current";
    EXPECT_FALSE(d->scene_list.list_flags & LIST_MENU_SERVED);
    return true;
  }});
  for (Step& s : context_menu_choose(xid(), row_point(2), d->popup_menu, 9)) steps.push_back(s);
  steps.push_back({[&] { return d->selected_count == 3; }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "scene_list_row_menu"), 0);
    EXPECT_EQ(d->current_row, 0);
    scene_list_close_if_open(d, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  movie_delete(movie->id);
}

// The scene list's keys pressed on the real keyboard: the down key makes the row below the
// dialog's current scene (the list moved its row without telling the dialog), Delete asks about
// that scene and "Delete" in the question removes it, Control-A selects every scene, and Tab
// shows the x-sheet pane again after it was collapsed.
TEST_F(SceneListDialogTest, KeysMoveSelectAndShowThePaneThroughTheEventLoop) {
  MovieRecord* movie = movie_with_scenes("keys", 4);
  message_windows_install();
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  SceneListDialog* d = dialog_;
  ASSERT_TRUE(d->built);
  ASSERT_EQ(scene_row_count(d), 4u);
  std::vector<Step> steps = activated();
  steps.push_back({[&] {
    EXPECT_EQ(d->current_row, 0);
    key(XK_Down);
    return true;
  }});
  steps.push_back({[&] { return d->current_row == 1; }, 5});
  // A click on the row below gives the list the focus; Delete still asks about the clicked
  // scene, and "Delete" in the question removes it from the list.
  uint32_t doomed = 0;
  steps.push_back({[&] {
    const ListGadget& l = d->scene_list;
    xtest_move_to(observer_, xid(), l.view.x1 + 30,
                  l.view.y1 + 2 * l.row_height + l.row_height / 2 - l.top_offset);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[&] { return d->current_row == 2; }, 5});
  steps.push_back({[&] {
    EXPECT_NE(d->current_entry, nullptr);
    doomed = d->current_entry ? d->current_entry->scene_id : 0;
    key(XK_Delete);
    return true;
  }});
  auto question_window = [d] {
    MessageRequest* q = d->message_windows;
    return q && q->window && (q->window->window.flags & WINDOW_OPEN) ? q->window : nullptr;
  };
  steps.push_back({[&] { return question_window() != nullptr; }, 5});
  // As a window manager would, the question takes the keyboard focus while it is open.
  steps.push_back({[&] {
    xtest_focus(observer_, question_window()->window.platform.x_window);
    return true;
  }});
  steps.push_back({[&] { return (question_window()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    MessageWindow* w = question_window();
    EXPECT_EQ(d->message_windows->text_id, kAskDeleteScene);
    EXPECT_EQ(d->message_windows->values[1], int32_t(doomed));
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(w->window.platform.x_window, "scene_list_delete_question"), 0);
    click_gadget(w->window.platform.x_window, w->buttons[0].gadget);
    return true;
  }});
  steps.push_back({[&] { return d->message_windows == nullptr && scene_row_count(d) == 3; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(movie_scene_entry_find(movie, entry_key(), doomed), nullptr);
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    key(XK_a, true);
    return true;
  }});
  steps.push_back({[&] { return d->selected_count == 3; }, 5});
  steps.push_back({[&] {
    d->split = kSplitCollapsed;
    scene_list_layout(d);
    key(XK_Tab);
    return true;
  }});
  steps.push_back({[&] { return d->split != kSplitCollapsed; }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "scene_list_keys"), 0);
    scene_list_close_if_open(d, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  movie_delete(movie->id);
}

}  // namespace

// With thumbnails shown, a scene row draws the preview of the scene's first x-sheet beside its
// name, fitted into the row and framed; a scene whose x-sheet showed nothing draws none.
TEST_F(SceneListDialogTest, ThumbnailRowsShowTheScenesPreview) {
  MovieRecord* movie = movie_with_scenes("previews", 2);
  thumbnails_look();
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  SceneListDialog* d = dialog_;
  ASSERT_TRUE(d->thumbnails_exist);
  SceneEntry* first = scene_row_at(d, 0)->entry;
  const std::vector<uint32_t> record = halves_record(64, 48);
  scene_entry_settings_free(first);
  ASSERT_TRUE(scene_entry_settings_add(first, record[0], reinterpret_cast<const uint8_t*>(record.data() + 1)));
  d->view_mode = 7;
  scene_list_view_apply(d);
  const ListGadget& l = d->scene_list;
  uint32_t red = 0, blue = 0, second = 0, background = 0;
  std::vector<Step> steps = activated();
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    // The preview box follows the mark column; its middle row crosses both halves.
    const int32_t f = theme_frame(l.list_code);
    const int x0 = l.view.x1 + list_row_height(&l) + l.hmargin + f;
    const int x1 = l.view.x1 + list_row_height(&l) + l.hmargin + d->thumb_width - f;
    const int middle = l.view.y1 + l.row_height / 2 - l.top_offset;
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = pixel(xid(), x, middle);
      red += p == 0xFF0000u;
      blue += p == 0x0000FFu;
      second += pixel(xid(), x, middle + l.row_height) == 0xFF0000u || pixel(xid(), x, middle + l.row_height) == 0x0000FFu;
    }
    background = pixel(xid(), x0 + 1, middle + l.row_height);
    EXPECT_GT(screenshot(xid(), "scene_list_thumbnails"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(red, 2u) << "the left half of the preview";
  EXPECT_GT(blue, 2u) << "the right half of the preview";
  EXPECT_EQ(second, 0u) << std::hex << background;
  scene_list_close_if_open(d, 0);
  movie_delete(movie->id);
}
