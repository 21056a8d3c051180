// The scene list in the program as a user reaches it: "Scenes..." in the main window opens it on
// the movie chosen in the Movies dialog with its scenes and x-sheets (its sorting and renaming
// are tested in tests/program/scene_list_test.cpp); a double click on an x-sheet opens its
// x-sheet window; a scene with a temporary
// save asks first, and "Load temporary" opens the temporary save's x-sheet; a scene saved to a
// file through the file selector loads back as a new scene ("Create new"); closing the dialog
// and opening it again comes back to the same scene. A screenshot goes to the build's screens.
#include "tests/app/program_app_fixture.h"
#include "tests/windows/level/scene_dialog_fixture.h"
#include "tests/windows/level/thumbnail_support.h"
#include "tests/windows/open_messages.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <cctype>
#include <sys/stat.h>
#include <cstring>
#include <string>
#include <vector>

#include "app/layout_record.h"
#include "app/main_window.h"
#include "gui/window_list.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/scene_files.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/multi_transfers.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_properties.h"
#include "windows/level/scene_transfers.h"
#include "windows/level/movies_dialog.h"
#include "windows/selector/file_selector_window.h"
#include "windows/message/message_window.h"

namespace {

// The question a scene with a temporary save asks before it opens.
constexpr uint32_t kTemporarySaveFound = 0x20007A;

int xsheet_names_count(const SceneRecord* scene) {
  int n = 0;
  for (const XsheetRecord* x = scene->xsheets; x; x = x->next) ++n;
  return n;
}

// Each case works on a movie of its own, made and chosen in the Movies dialog as a user does.
class SceneListWalk : public ProgramAppFixture {
 protected:
  void SetUp() override {
    ProgramAppFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    home_ = case_folder_;
    static int serial = 0;
    movie_name_ = "Film" + std::to_string(++serial);
    ASSERT_EQ(movie_create(movie_name_.c_str(), nullptr, nullptr, 0), STATUS_OK);
    std::vector<Step> steps = XTestDriver::activate(&main_->window);
    for (const Step& s : movie_choosing(movie_name_.c_str())) steps.push_back(s);
    steps.push_back({[this] {
      click_gadget_of(&main_->movies.window, main_->movies.ok_button.gadget);
      return true;
    }});
    steps.push_back({[this] { return !movies_dialog_is_open(&main_->movies); }, 10});
    ASSERT_TRUE(run_steps(steps));
    movie_ = movie();
    ASSERT_NE(movie_, nullptr);
  }

  // The scene of the open x-sheet window of a name, or null.
  static SceneRecord* xsheet_shown(const std::string& name) {
    for (const auto& x : xsheet_windows_shown())
      if (x.first == name) return x.second;
    return nullptr;
  }

  // A scene of the movie with its x-sheets, a creation day and a tag, registered.
  void scene_add(const char* name, std::vector<std::string> xsheets, uint32_t day, uint32_t tag) {
    ASSERT_NE(scene_register_in(movie_, name, xsheets, tag, DateStamp{day, 3600}), nullptr);
  }

  SceneListDialog* dialog() { return &main_->scene_list; }
  Window dialog_xid() { return dialog()->window.platform.x_window; }

  std::vector<std::string> rows() {
    std::vector<std::string> names;
    for (const SceneRow* r = dialog()->scene_rows; r; r = r->next) names.push_back(r->text);
    return names;
  }

  // The window point of a row of a list.
  static void row_point(const ListGadget& list, int32_t row, int* x, int* y) {
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + row * list.row_height + list.row_height / 2 -
         (int32_t(list.top_row) * list.row_height + list.top_offset);
  }

  void click_at(Window w, int x, int y) {
    xtest_move_to(observer_, w, x, y);
    button(true);
    button(false);
  }

  void row_click(const ListGadget& list, int32_t row) {
    int x, y;
    row_point(list, row, &x, &y);
    click_at(dialog_xid(), x, y);
  }

  void double_click_row(const ListGadget& list, int32_t row) {
    int x, y;
    row_point(list, row, &x, &y);
    click_at(dialog_xid(), x, y);
    click_at(dialog_xid(), x, y);
  }

  // The steps that choose a file in the selector the command opened: the whole path typed into
  // its name field, then Return until the selector closes.
  void file_choose(std::vector<Step>& steps, const std::string& path) {
    steps.push_back({[this] { return selector_window_of(&dialog()->file_request) != nullptr; }, 20});
    activate(steps, [this] { return &selector_window_of(&dialog()->file_request)->window; });
    steps.push_back({[this] {
      click_gadget(selector_window_of(&dialog()->file_request)->window.platform.x_window,
                   selector_window_of(&dialog()->file_request)->name_input.gadget);
      return true;
    }, 10});
    steps.push_back({[this, path] {
      key(XK_End);
      for (int i = 0; i < 40; ++i) key(XK_BackSpace);
      type(path);
      key(XK_Return);
      return true;
    }, 10});
    steps.push_back({[this] {
      if (!selector_window_of(&dialog()->file_request)) return true;
      key(XK_Return);
      return false;
    }, 10});
  }

  static MessageWindow* message_of(uint32_t text_id) { return open_message(text_id); }

  // Clicks a button of the open message window of a text.
  void message_button_click(uint32_t text_id, int index) {
    MessageWindow* m = message_of(text_id);
    const Rect& r = m->buttons[index].gadget.box.rect;
    click_at(m->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
  }

  // The window comes on top, as a window manager puts the window the user turns to, and gets
  // the focus.
  void activate(std::vector<Step>& steps, std::function<WindowRecord*()> window) {
    steps.push_back({[this, window] {
      XRaiseWindow(observer_, window()->platform.x_window);
      XSync(observer_, False);
      xtest_focus(observer_, window()->platform.x_window);
      return true;
    }});
    steps.push_back({[window] { return (window()->flags & WINDOW_ACTIVE) != 0; }, 20});
  }

  // A click with a modifier key held (Shift or Control).
  void modified_click(const ListGadget& list, int32_t row, KeySym modifier) {
    const KeyCode code = XKeysymToKeycode(observer_, modifier);
    XTestFakeKeyEvent(observer_, code, True, CurrentTime);
    row_click(list, row);
    XTestFakeKeyEvent(observer_, code, False, CurrentTime);
    XFlush(observer_);
  }

  // The steps that open the dialog from the main window's Scenes button.
  void dialog_open(std::vector<Step>& steps) {
    activate(steps, [this] { return &main_->window; });
    steps.push_back({[this] {
      const Rect& r = main_->buttons[1].gadget.box.rect;
      click_at(main_->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
      return true;
    }});
    steps.push_back({[this] { return (dialog()->window.flags & WINDOW_OPEN) != 0; }, 20});
    activate(steps, [this] { return &dialog()->window; });
  }

  // The same, then a click on the first scene's row.
  void first_scene_choose(std::vector<Step>& steps) {
    dialog_open(steps);
    steps.push_back({[this] {
      row_click(dialog()->scene_list, 0);
      return true;
    }, 10});
  }


  MovieRecord* movie_ = nullptr;
  std::string home_, movie_name_;
  std::vector<Step> type_steps_;
  int native_ = -1;  // the native scene files' entry in the selector's file types
};

std::vector<std::string> xsheets_of(const SceneEntry* e) {
  std::vector<std::string> names;
  if (!e) return names;
  for (const char* c = e->catalogue + std::strlen(e->catalogue) + 1; *c; c += std::strlen(c) + 1) {
    names.push_back(c);
  }
  return names;
}

// Three scenes chosen with a click and a shift-click get a marker, are saved into a folder under
// long names with the log beside them, and are loaded back as new scenes of the movie.
TEST_F(SceneListWalk, SeveralScenesSavedIntoAFolderAndLoadedBack) {
  scene_add("alpha", {"a1"}, 900, 0);
  scene_add("beta", {"b1", "b2"}, 800, 0);
  scene_add("gamma", {"g1"}, 700, 0);
  ASSERT_FALSE(HasFatalFailure());
  const std::string folder = home_ + "/batch";
  ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
  SceneListDialog* d = dialog();
  std::vector<Step> steps;
  first_scene_choose(steps);
  steps.push_back({[&] {
    modified_click(d->scene_list, 2, XK_Shift_L);
    return true;
  }, 10});
  steps.push_back({[&] { return d->selected_count == 3; }, 5});
  // The shift-click opened the last scene's x-sheet window over the dialog as well (Shift with
  // the button stands for a double click in lists): the user turns back to the dialog.
  activate(steps, [d] { return &d->window; });
  // Markers: "Clear dot mark" takes the dot mark from all three.
  steps.push_back({[&] {
    int x, y;
    hit_centre(d->scene_buttons[kButtonMarkers].gadget, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    const Rect& r = d->scene_buttons[kButtonMarkers].gadget.box.rect;
    xtest_move_to(observer_, dialog_xid(), (r.x1 + r.x2) / 2, r.y1 - 4);
    return true;
  }, 5});
  steps.push_back({[&] {
    if (!(d->scene_buttons[kButtonMarkers].button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(d->scene_buttons[kButtonMarkers], 1, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    for (const char* n : {"alpha", "beta", "gamma"}) {
      const SceneEntry* e = scene_entry_find_by_name(movie_, n);
      if (!e || !(e->flags & kEntryNoMark)) return false;
    }
    return true;
  }, 5});
  // Save to file: the naming question, "Long names", then the log's name in the folder.
  steps.push_back({[&] {
    screenshot(dialog_xid(), "scene_list_selected");
    click_gadget(dialog_xid(), d->scene_buttons[kButtonSaveFile].gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return message_of(kAskSaveScenes) != nullptr; }, 20});
  activate(steps, [] { return &message_of(kAskSaveScenes)->window; });
  steps.push_back({[&] {
    MessageWindow* q = message_of(kAskSaveScenes);
    EXPECT_STREQ(static_cast<const char*>(q->button_values[0].source), "Long names");
    EXPECT_STREQ(static_cast<const char*>(q->button_values[1].source), "DOS names");
    message_button_click(kAskSaveScenes, 0);
    return true;
  }});
  // The scenes' format is chosen in the selector's type menu: the log's name tells none.
  steps.push_back({[&] { return selector_window_of(&d->file_request) != nullptr; }, 20});
  activate(steps, [&] { return &selector_window_of(&d->file_request)->window; });
  steps.push_back({[&] {
    auto* w = selector_window_of(&d->file_request);
    // The program's native scene files, wherever the program lists them.
    const char* const* lists = d->file_request.extension_lists;
    for (int i = 0; lists && lists[i]; ++i)
      if (std::strstr(lists[i], "tks")) native_ = i;
    EXPECT_GE(native_, 0) << "the selector offers the native scene files";
    for (Step& s : popup_choose(w->window.platform.x_window, w->type_menu, native_))
      type_steps_.push_back(s);
    return true;
  }});
  for (int i = 0; i < 3; ++i) {
    steps.push_back({[&, i] { return type_steps_[size_t(i)].act(); }, 10});
  }
  steps.push_back({[&] {
    return int(selector_window_of(&d->file_request)->type_value.choice) == native_;
  }, 5});
  // The log's name is of no format the program knows (".txt" would choose the BMP sequences).
  file_choose(steps, folder + "/list.lst");
  steps.push_back({[&] { return !d->multi_list && !d->transfer_scene; }, 10});
  std::vector<std::string> saved;
  steps.push_back({[&] {
    // The selector gave the typed name the format's extension.
    const std::string log_path = folder + "/list.lst.tks";
    std::ifstream log(log_path);
    std::string line;
    while (std::getline(log, line)) {
      const size_t eq = line.find("= ");
      EXPECT_EQ(eq, 128u);
      if (eq == std::string::npos) continue;
      std::string file = line.substr(0, line.find(' '));
      saved.push_back(file);
      struct stat st{};
      EXPECT_EQ(stat((folder + "/" + file).c_str(), &st), 0) << file;
      EXPECT_EQ(line.substr(eq + 2), file.substr(0, file.find('.')));
    }
    EXPECT_EQ(saved.size(), 3u);
    // Only the scene files stay in the folder for the load.
    EXPECT_EQ(unlink(log_path.c_str()), 0);
    return true;
  }});
  // Load file: the folder's three files chosen together, loaded as new scenes.
  activate(steps, [d] { return &d->window; });
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->scene_buttons[kButtonLoadFile].gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return selector_window_of(&d->file_request) != nullptr; }, 20});
  activate(steps, [&] { return &selector_window_of(&d->file_request)->window; });
  // The selector opens in the folder of the save, remembered by the dialog.
  steps.push_back({[&] { return std::string(d->file_request.folder) == folder; }, 5});
  // The three files chosen together: "Select all" from the file list's menu.
  steps.push_back({[&] {
    auto* w = selector_window_of(&d->file_request);
    if (w->file_list.row_height <= 0 || list_row_count(&w->file_list) < 3) return false;
    int x, y;
    row_point(w->file_list, 0, &x, &y);
    xtest_move_to(observer_, w->window.platform.x_window, x, y);
    button(true, 3);
    return true;
  }, 5});
  steps.push_back({[&] {
    auto* w = selector_window_of(&d->file_request);
    if (!(w->popup.button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(w->popup, 3, &x, &y);
    xtest_move_to(observer_, w->window.platform.x_window, x, y);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false, 3);
    return true;
  }, 10});
  steps.push_back({[&] { return selector_window_of(&d->file_request)->selector.file_count == 3; }, 5});
  steps.push_back({[&] {
    screenshot(selector_window_of(&d->file_request)->window.platform.x_window,
                       "scene_list_multi_load_selector");
    return true;
  }});
  steps.push_back({[&] {
    auto* w = selector_window_of(&d->file_request);
    click_gadget(w->window.platform.x_window, w->confirm.gadget);
    return true;
  }, 10});
  steps.push_back({[&] { return message_of(0x200040) != nullptr; }, 20});
  activate(steps, [] { return &message_of(0x200040)->window; });
  steps.push_back({[&] {
    MessageWindow* q = message_of(0x200040);
    EXPECT_STREQ(static_cast<const char*>(q->button_values[0].source), "Write over");
    EXPECT_STREQ(static_cast<const char*>(q->button_values[1].source), "New scenes");
    message_button_click(0x200040, 1);
    return true;
  }});
  steps.push_back({[&] { return rows().size() == 6 && !d->multi_list && !d->transfer_scene; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha", "alpha_1", "beta", "beta_1", "gamma",
                                                "gamma_1"}));
    EXPECT_EQ(xsheets_of(scene_entry_find_by_name(movie_, "beta_1")),
              (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(xsheets_of(scene_entry_find_by_name(movie_, "alpha_1")),
              (std::vector<std::string>{"a1"}));
    EXPECT_EQ(xsheets_of(scene_entry_find_by_name(movie_, "gamma_1")),
              (std::vector<std::string>{"g1"}));
    screenshot(dialog_xid(), "scene_list_multi_loaded");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The Properties button shows the current scene's figures, and with two scenes selected their
// summary; "Remake thumbnails" from the Markers menu gives the scene whose thumbnails were lost
// new ones, rendered from its pictures, and stores them in the movie's contents cache.
TEST_F(SceneListWalk, PropertiesAndRemadeThumbnailsFromTheSceneList) {
  constexpr uint32_t kRed = 0xFFE01010;
  constexpr uint32_t kSceneInfo = 0x10009c, kSceneInfoCache = 0x1000a0, kScenesInfo = 0x10009e,
                     kScenesInfoCache = 0x1000a2;
  scene_add("alpha", {"a1", "a2"}, 900, 0);
  scene_add("beta", {"b1"}, 800, 0);
  ASSERT_FALSE(HasFatalFailure());
  SceneEntry* alpha = scene_entry_find_by_name(movie_, "alpha");
  const uint32_t alpha_id = alpha->scene_id;
  {
    // alpha shows a red picture, written without thumbnails as an older program left it.
    SceneRecord* scene = scene_load_registered(alpha, movie_, kLoadNormal);
    ASSERT_NE(scene, nullptr);
    scene_attach_view(scene, alpha, movie_, 0);
    expose_each(scene->xsheets, {solid_picture(scene, "red", kRed)});
    ASSERT_EQ(scene_write(scene, nullptr, nullptr, 0), STATUS_OK);
    scene_release(scene);
    alpha = scene_entry_find_by_name(movie_, "alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->scene_id, alpha_id);
    scene_entry_settings_free(alpha);
    alpha->flags &= ~kEntryThumbnail;
    movie_->flags |= kMovieContentsChanged;
    ASSERT_EQ(movie_contents_write(movie_), STATUS_OK);
  }
  SceneListDialog* d = dialog();
  auto info = [](uint32_t a, uint32_t b) {
    MessageWindow* m = open_message(a);
    return m ? m : open_message(b);
  };
  std::vector<Step> steps;
  first_scene_choose(steps);
  steps.push_back({[&] { return std::strcmp(d->name_buffer, "alpha") == 0 && d->xsheet_rows; }, 5});
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->scene_buttons[kButtonProperties].gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return info(kSceneInfo, kSceneInfoCache) != nullptr; }, 20});
  steps.push_back({[&] {
    MessageWindow* m = info(kSceneInfo, kSceneInfoCache);
    const std::string text = m->text;
    EXPECT_STREQ(m->title, "Scene properties");
    EXPECT_NE(text.find("Scene: alpha"), std::string::npos) << text;
    EXPECT_NE(text.find("X-sheet: a1"), std::string::npos) << text;
    EXPECT_NE(text.find("Play length: 1 frames"), std::string::npos) << text;
    EXPECT_NE(text.find("Items: 1 (pictures: 1, sounds: 0)"), std::string::npos) << text;
    EXPECT_GT(screenshot(m->window.platform.x_window, "scene_properties"), 0);
    message_window_close(&m->request, 0);
    return true;
  }, 5});
  // Both scenes selected: their summary.
  activate(steps, [d] { return &d->window; });
  steps.push_back({[&] {
    modified_click(d->scene_list, 1, XK_Shift_L);
    return true;
  }, 10});
  steps.push_back({[&] { return d->selected_count == 2; }, 5});
  activate(steps, [d] { return &d->window; });  // over the x-sheet window the shift-click opened
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->scene_buttons[kButtonProperties].gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return info(kScenesInfo, kScenesInfoCache) != nullptr; }, 20});
  steps.push_back({[&] {
    MessageWindow* m = info(kScenesInfo, kScenesInfoCache);
    const std::string text = m->text;
    EXPECT_STREQ(m->title, "Summary of scenes");
    EXPECT_EQ(text.rfind("Scenes: 2\n", 0), 0u) << text;
    EXPECT_NE(text.find("Movie: " + movie_name_), std::string::npos) << text;
    EXPECT_GT(screenshot(m->window.platform.x_window, "scenes_summary"), 0);
    message_window_close(&m->request, 0);
    return true;
  }, 5});
  // Markers: "Remake thumbnails" (the fourth entry).
  activate(steps, [d] { return &d->window; });
  steps.push_back({[&] {
    int x, y;
    hit_centre(d->scene_buttons[kButtonMarkers].gadget, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    const Rect& r = d->scene_buttons[kButtonMarkers].gadget.box.rect;
    xtest_move_to(observer_, dialog_xid(), (r.x1 + r.x2) / 2, r.y1 - 4);
    return true;
  }, 5});
  steps.push_back({[&] {
    if (!(d->scene_buttons[kButtonMarkers].button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(d->scene_buttons[kButtonMarkers], kMarkThumbnails - 1, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    const SceneEntry* e = scene_entry_find_by_name(movie_, "alpha");
    return e && (e->flags & kEntryThumbnail);
  }, 10});
  steps.push_back({[&] {
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  // Read back from the contents cache: alpha's first x-sheet shows red, its second nothing.
  movie_entries_free(movie_);
  movie_->flags &= ~kMovieScenesInMemory;
  movie_load(movie_, 0);
  alpha = scene_entry_find_by_name(movie_, "alpha");
  ASSERT_NE(alpha, nullptr);
  const std::vector<ThumbRecord> records = thumb_records(alpha);
  ASSERT_EQ(records.size(), 2u);
  int32_t w, h;
  thumbnail_size(37449, &w, &h);
  ASSERT_EQ(records[0].header & ~0xFFFu, kThumbnailHeaderMark | uint32_t(h - 1) << 12);
  const std::vector<uint32_t> pixels = thumb_pixels(records[0], w, h);
  EXPECT_TRUE(near_colour(pixels[size_t(h / 2) * size_t(w) + size_t(w / 2)], kRed));
  EXPECT_EQ(records[1].header, kThumbnailHeaderMark);
}

// The Delete question as the user sees it: "Delete" under the scene list asks with the built-in
// warning and the buttons "Delete" and "Cancel", whose texts are drawn in the window; "Cancel"
// keeps the scene. A screenshot of the question goes to the build's screens.
TEST_F(SceneListWalk, TheDeleteQuestionShowsItsTextAndButtons) {
  scene_add("alpha", {"a1"}, 900, 1);
  ASSERT_FALSE(HasFatalFailure());
  SceneListDialog* d = dialog();
  const uint32_t kAsk = 0x20000E;
  std::vector<Step> steps;
  first_scene_choose(steps);
  steps.push_back({[&] { return std::strcmp(d->name_buffer, "alpha") == 0; }, 5});
  steps.push_back({[&] {
    const Rect& r = d->scene_buttons[kButtonDelete].gadget.box.rect;
    click_at(dialog_xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    return true;
  }, 10});
  steps.push_back({[&] {
    MessageWindow* q = message_of(kAsk);
    return q && q->built && (q->window.flags & WINDOW_OPEN);
  }, 20});
  steps.push_back({[&] {
    MessageWindow* q = message_of(kAsk);
    // The lines the window draws hold the whole warning.
    std::string shown;
    for (int i = 0; i < kMessageMaxLines; ++i) {
      const char* line = static_cast<const char*>(q->line_values[i].source);
      if (!line || !*line) continue;
      if (!shown.empty()) shown += ' ';
      shown += line;
    }
    EXPECT_EQ(shown,
              "Warning: You are about to delete this scene. You won't get back what you delete!");
    EXPECT_EQ(q->button_count, 2);
    EXPECT_STREQ(static_cast<const char*>(q->button_values[0].source), "Delete");
    EXPECT_STREQ(static_cast<const char*>(q->button_values[1].source), "Cancel");
    EXPECT_GT(screenshot(q->window.platform.x_window, "scene_list_delete_question"), 0);
    // Ink in the first line and on the "Delete" button: some pixel differs from the first.
    for (const Rect& r : {q->lines[0].gadget.box.rect, q->buttons[0].gadget.box.rect}) {
      const uint32_t ground = pixel(q->window.platform.x_window, r.x1 + 1, r.y1 + 1);
      bool ink = false;
      for (int y = r.y1 + 1; y < r.y2 && !ink; y += 2)
        for (int x = r.x1 + 1; x < r.x2 && !ink; x += 2)
          ink = pixel(q->window.platform.x_window, x, y) != ground;
      EXPECT_TRUE(ink) << "text drawn in " << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
    }
    return true;
  }});
  activate(steps, [&] { return &message_of(kAsk)->window; });
  steps.push_back({[&] {
    message_button_click(kAsk, 1);
    return true;
  }, 10});
  steps.push_back({[&] { return message_of(kAsk) == nullptr; }, 10});
  steps.push_back({[&] {
    EXPECT_NE(scene_entry_find_by_name(movie_, "alpha"), nullptr) << "Cancel kept the scene";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(SceneListWalk, OpensXsheetsFromTheMainWindow) {
  scene_add("gamma", {"b1", "b2"}, 800, 3);
  scene_add("alpha", {"a1"}, 900, 1);
  scene_add("delta", {"d1", "d2", "d3"}, 700, 0);
  ASSERT_FALSE(HasFatalFailure());
  // delta has a temporary save with an x-sheet more.
  SceneEntry* delta = scene_entry_find_by_name(movie_, "delta");
  ASSERT_NE(delta, nullptr);
  {
    SceneRecord* scene = scene_load_registered(delta, movie_, kLoadNormal);
    ASSERT_NE(scene, nullptr);
    scene_attach_view(scene, delta, movie_, 0);
    XsheetRecord* last = scene->xsheets;
    while (last->next) last = last->next;
    XsheetRecord* added = xsheet_new(scene, "d4", last, 1);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(scene_write(scene, nullptr, nullptr, kSceneWriteCopy), STATUS_OK);
    // The scene in memory goes back to what its own file holds.
    xsheet_free(added);
    scene_entry_names_update(scene);
    scene_release(scene);
  }
  SceneListDialog* d = dialog();
  std::vector<Step> steps;
  activate(steps, [this] { return &main_->window; });
  steps.push_back({[&] {
    const Rect& r = main_->buttons[1].gadget.box.rect;
    click_at(main_->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    return true;
  }});
  steps.push_back({[&] { return (d->window.flags & WINDOW_OPEN) != 0; }, 20});
  activate(steps, [d] { return &d->window; });
  steps.push_back({[&] {
    EXPECT_EQ(std::string(d->title), "Scenes of movie: " + movie_name_);
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha", "delta", "gamma"}));
    EXPECT_STREQ(d->name_buffer, "alpha");
    return true;
  }});
  // A double click on gamma's second x-sheet opens it.
  steps.push_back({[&] {
    row_click(d->scene_list, 2);
    return true;
  }, 10});
  steps.push_back({[&] { return std::strcmp(d->name_buffer, "gamma") == 0 && d->xsheet_rows; }, 5});
  steps.push_back({[&] {
    double_click_row(d->xsheet_list, 1);
    return true;
  }, 5});
  steps.push_back({[&] { return xsheet_windows_shown().size() == 1; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(xsheet_windows_shown()[0].first, "b2");
    EXPECT_STREQ(xsheet_windows_shown()[0].second->name, "gamma");
    return true;
  }});
  activate(steps, [d] { return &d->window; });
  // delta has a temporary save: the question comes first, "Load temporary" opens its x-sheet.
  steps.push_back({[&] {
    row_click(d->scene_list, 1);
    return true;
  }, 10});
  steps.push_back({[&] { return std::strcmp(d->name_buffer, "delta") == 0; }, 5});
  steps.push_back({[&] {
    screenshot(dialog_xid(), "scene_list");
    double_click_row(d->xsheet_list, 2);
    return true;
  }, 5});
  steps.push_back({[&] { return message_of(kTemporarySaveFound) != nullptr; }, 20});
  activate(steps, [] { return &message_of(kTemporarySaveFound)->window; });
  steps.push_back({[&] {
    message_button_click(kTemporarySaveFound, 0);  // Load temporary
    return true;
  }});
  steps.push_back({[&] { return xsheet_windows_shown().size() == 2 && xsheet_shown("d3"); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(xsheet_names_count(xsheet_shown("d3")), 4);
    return true;
  }});
  activate(steps, [d] { return &d->window; });
  // Saved to a file and loaded back as a new scene of the movie.
  const std::string saved = home_ + "/film.tks";
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->scene_buttons[kButtonSaveFile].gadget);
    return true;
  }, 5});
  file_choose(steps, saved);
  steps.push_back({[&] {
    struct stat st{};
    return stat(saved.c_str(), &st) == 0 && st.st_size > 0 && !d->transfer_scene;
  }, 5});
  activate(steps, [d] { return &d->window; });
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->scene_buttons[kButtonLoadFile].gadget);
    return true;
  }, 5});
  file_choose(steps, saved);
  steps.push_back({[&] { return message_of(0x200018) != nullptr; }, 20});
  activate(steps, [] { return &message_of(0x200018)->window; });
  steps.push_back({[&] {
    message_button_click(0x200018, 1);  // Create new
    return true;
  }});
  steps.push_back({[&] { return rows().size() == 4; }, 10});
  steps.push_back({[&] {
    // The file keeps the scene's own name: the new scene gets a free one and becomes current.
    SceneEntry* loaded = scene_entry_find_by_name(movie_, "delta_1");
    EXPECT_STREQ(d->name_buffer, "delta_1");
    EXPECT_NE(loaded, nullptr);
    if (loaded) {
      const char* c = loaded->catalogue + std::strlen(loaded->catalogue) + 1;
      EXPECT_STREQ(c, "d1");
    }
    return true;
  }});
  activate(steps, [d] { return &d->window; });
  // The Markers menu opens when the pointer leaves the pressed button, its tag entries drawn by
  // the dialog; released away from it, it chooses nothing.
  steps.push_back({[&] {
    int x, y;
    hit_centre(d->scene_buttons[kButtonMarkers].gadget, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    const Rect& r = d->scene_buttons[kButtonMarkers].gadget.box.rect;
    xtest_move_to(observer_, dialog_xid(), (r.x1 + r.x2) / 2, r.y1 - 4);
    return true;
  }, 5});
  steps.push_back({[&] {
    return (d->scene_buttons[kButtonMarkers].button_flags & BUTTON_POPUP_OPEN) != 0;
  }, 10});
  steps.push_back({[&] {
    // delta_1 shows its dot mark and has no comment: "Set dot mark" and "Delete comment" are
    // greyed (the menu counts from its first entry after the title).
    EXPECT_EQ(d->scene_buttons[kButtonMarkers].disabled_entries, 0x21u);
    EXPECT_GT(screenshot(dialog_xid(), "scene_list_markers"), 0);
    xtest_move_to(observer_, dialog_xid(), 2, 2);
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] {
    return !(d->scene_buttons[kButtonMarkers].button_flags & BUTTON_POPUP_OPEN);
  }, 5});
  // Close: Close button; opened again, the dialog comes back at the scene it showed.
  steps.push_back({[&] {
    click_gadget(dialog_xid(), d->close.gadget);
    return true;
  }});
  steps.push_back({[&] { return !(d->window.flags & WINDOW_OPEN); }, 10});
  steps.push_back({[&] {
    // The placement goes to the layout record, for the next opening (also in a later run).
    EXPECT_GT(layout_values().scenes.width, 0);
    EXPECT_GT(layout_values().scenes.height, 0);
    return true;
  }});
  activate(steps, [this] { return &main_->window; });
  steps.push_back({[&] {
    const Rect& r = main_->buttons[1].gadget.box.rect;
    click_at(main_->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    return true;
  }});
  steps.push_back({[&] { return (d->window.flags & WINDOW_OPEN) != 0; }, 20});
  steps.push_back({[&] {
    EXPECT_STREQ(d->name_buffer, "delta_1");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
