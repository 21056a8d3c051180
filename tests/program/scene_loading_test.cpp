// Scene files loaded in the program as it is assembled, as a user loads them: the main window's
// "Scenes...", the scene list's "Load file", a double click on a file of the "Load scene"
// selector. A file that is no scene (a log, a PNG picture, an empty file) ends with the
// read-error message; the program goes on with the scene list as it was. Several files are chosen
// with Control and Shift clicks, and the selector waits for its Load button.
#include "tests/support/program_fixture.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "files/directory_scan.h"
#include "gui/list_view.h"
#include "player/playback_counter.h"
#include "scene/movie_ops.h"
#include "scene/object_paths.h"
#include "tests/program/lock_wait_steps.h"
#include "tests/program/other_station.h"
#include "tests/support/disk_files.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kReadErrorText = 0x10000C;
constexpr uint32_t kDatabaseBusyText = 0x100000;
// The placement question of a loaded scene the movie does not list, with a scene chosen in the
// scene list: "Current", "Create new", "Alone", "Cancel".
constexpr uint32_t kAskFreeScene = 0x200018;

class SceneLoadingProgram : public LockWaitSteps<ProgramFixture> {
 protected:
  SceneListDialog* dialog() { return &main_window()->scene_list; }
  SelectorWindowRecord* selector() { return selector_window_of(&dialog()->file_request); }

  // The row of a name in the selector's file list, -1 when it has none.
  int32_t file_row(const char* name) {
    SelectorWindowRecord* s = selector();
    if (!s || !s->file_rows) return -1;
    for (int32_t i = 0; s->file_rows[i]; ++i)
      if (std::strcmp(s->file_rows[i], name) == 0) return i;
    return -1;
  }

  // The window point of a file's row in the selector's list.
  void file_row_point(const char* name, int* x, int* y) {
    const ListGadget& l = selector()->file_list;
    const int32_t row = file_row(name);
    *x = l.view.x1 + 20;
    *y = l.view.y1 + (row - int32_t(l.top_row)) * l.row_height - l.top_offset + l.row_height / 2;
  }

  // A click on a file's row with a modifier key held (none for a plain click).
  void file_row_click(const char* name, KeySym modifier) {
    int x, y;
    file_row_point(name, &x, &y);
    const KeyCode held = modifier ? XKeysymToKeycode(observer_, modifier) : 0;
    xtest_move_to(observer_, xid(&selector()->window), x, y);
    if (held) XTestFakeKeyEvent(observer_, held, True, CurrentTime);
    button(true);
    button(false);
    if (held) XTestFakeKeyEvent(observer_, held, False, CurrentTime);
    XFlush(observer_);
  }

  // The names of the selector's selected files, in list order, joined by blanks.
  std::string selected_files() {
    std::string names;
    for (const SelectorEntry* e = selector()->lists.files.head; e; e = e->next)
      if (e->flags & kEntryFileSelected) names += (names.empty() ? "" : " ") + std::string(e->display);
    return names;
  }

  // The steps that open the "Load scene" selector from the open scene list on the folder, with
  // the filter off once the file is not listed.
  std::vector<Step> selector_opening(const std::string& folder, const char* name) {
    SceneListDialog* d = dialog();
    std::vector<Step> steps = activate(&d->window);
    const std::vector<Step> rest = {
        {[this, d] {
           click_gadget_of(&d->window, d->scene_buttons[kButtonLoadFile].gadget);
           return true;
         }},
        {[this] { return selector() && selector()->built; }, 10},
        {[this] {
           xtest_focus(observer_, xid(&selector()->window));
           return true;
         }},
        {[this] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10},
        {[this] {
           const Rect& r = selector()->path_input.gadget.box.rect;
           xtest_move_to(observer_, xid(&selector()->window), r.x2 - 4, (r.y1 + r.y2) / 2);
           button(true);
           button(false);
           return true;
         }, 10},
        {[this, folder] {
           key(XK_End);
           for (size_t i = 0; i < std::strlen(selector()->path_text) + 2; ++i) key(XK_BackSpace);
           type(folder);
           key(XK_Return);
           return true;
         }, 10},
        {[this, name] {
           SelectorWindowRecord* s = selector();
           if (file_row(name) >= 0) return true;
           // The names are filtered by the scene formats' extensions: the filter goes off.
           if (s->selector.flags & kSelectorFilterOn) click_gadget_of(&s->window, s->filter_box.gadget);
           return false;
         }, 10},
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
  }

  // The steps of one load: the selector opened on the folder, a double click on the file's row.
  std::vector<Step> file_loading(const std::string& folder, const char* name) {
    std::vector<Step> steps = selector_opening(folder, name);
    steps.push_back({[this, name] {
      int x, y;
      file_row_point(name, &x, &y);
      double_click_at(xid(&selector()->window), x, y);
      return true;
    }, 5});
    return steps;
  }

  // The bytes of a file of the current movie's folder: its contents (scene id 0) or a scene's.
  static std::string movie_file(uint32_t key, uint32_t scene_id) {
    char path[kMoviePathSize];
    return object_file_path(path, movie()->directory, key, scene_id, 0) == STATUS_OK ? text_file_read(path) : "";
  }

  // The names of the x-sheets a scene's entry lists, joined by blanks.
  static std::string xsheets_listed(const char* scene) {
    const SceneEntry* e = scene_entry_find_by_name(movie(), scene);
    std::string names;
    for (const char* c = e && e->catalogue ? e->catalogue + std::strlen(e->catalogue) + 1 : ""; *c; c += std::strlen(c) + 1)
      names += (names.empty() ? "" : " ") + std::string(c);
    return names;
  }


  // The names of the scene list's rows.
  std::vector<std::string> scene_names() {
    std::vector<std::string> names;
    for (const SceneRow* r = dialog()->scene_rows; r; r = r->next) names.push_back(r->text);
    return names;
  }
};

TEST_F(SceneLoadingProgram, AFileThatIsNoSceneEndsWithTheReadErrorMessage) {
  const std::string folder = data_root() + "/../loads";
  mkdir(folder.c_str(), 0775);
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                         0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1F, 0x15, 0xC4, 0x89};
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"tamlodbg", start_up_log()},
      {"picture.png", std::string(reinterpret_cast<const char*>(png), sizeof png)},
      {"empty", ""},
  };
  for (const auto& c : cases) std::ofstream(folder + "/" + c.name, std::ios::binary) << c.bytes;
  SceneListDialog* d = dialog();
  std::vector<Step> steps = scene_list_opening();
  EXPECT_TRUE(run_steps(steps));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steps = file_loading(folder, c.name);
    for (const Step& s : message_answer(kReadErrorText, 0)) steps.push_back(s);
    steps.push_back({[] { return message_of(kReadErrorText) == nullptr; }, 5});
    EXPECT_TRUE(run_steps(steps));
    EXPECT_TRUE(wait_idle());
    EXPECT_EQ(selector(), nullptr);
    EXPECT_EQ(d->transfer_scene, nullptr);
    EXPECT_EQ(d->pending_scene, nullptr);
    EXPECT_EQ(playback_busy(0), STATUS_OK) << "the playback count is lowered again";
    EXPECT_TRUE(d->window.flags & WINDOW_OPEN) << "the scene list stays";
  }
}

// Fault: after a click on a file the selector handed the keys typed to the name field without
// its starting to edit, so they were lost, and so were all keys after them until a click into
// the field.
TEST_F(SceneLoadingProgram, KeysTypedAfterAClickOnAFileGoIntoTheName) {
  const std::string folder = data_root() + "/../typed names";
  mkdir(folder.c_str(), 0775);
  std::ofstream(folder + "/take1.tks") << "";
  SceneListDialog* d = dialog();
  std::vector<Step> steps = scene_list_opening();
  for (const Step& s : selector_opening(folder, "take1.tks")) steps.push_back(s);
  steps.push_back({[this] {
    int x, y;
    file_row_point("take1.tks", &x, &y);
    xtest_move_to(observer_, xid(&selector()->window), x, y);
    button(true);
    button(false);
    return true;
  }, 5});
  steps.push_back({[this] { return std::strcmp(selector()->name_text, "take1.tks") == 0; }, 10});
  steps.push_back({[this] {
    key(XK_BackSpace);
    key(XK_BackSpace);
    key(XK_BackSpace);
    type("x2");
    return true;
  }});
  steps.push_back(settled([this] { return std::strcmp(selector()->name_text, "take1.x2") == 0; }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_STREQ(selector()->name_text, "take1.x2");
  EXPECT_EQ(selector()->window.focus_gadget, &selector()->name_input.gadget) << "the name field holds the keys";
  EXPECT_FALSE(selector()->file_list.gadget.flags & GADGET_GRAB) << "the file list let the keys go";
  EXPECT_TRUE(run_steps({{[this] {
                            click_gadget_of(&selector()->window, selector()->cancel.gadget);
                            return true;
                          }, 5},
                         {[this] { return selector() == nullptr; }, 10}}));
  EXPECT_TRUE(d->window.flags & WINDOW_OPEN) << "the scene list stays";
}

// The selector of several scene files: a click chooses a file, Control and a click adds one more
// and Shift and a click the files from the last one clicked; the selector stays open for the
// Load button until the user confirms, and Cancel loads nothing.
TEST_F(SceneLoadingProgram, ControlAndShiftClicksChooseSeveralFilesWithoutLoading) {
  const std::string folder = data_root() + "/../several";
  mkdir(folder.c_str(), 0775);
  const char* names[] = {"s1.tks", "s2.tks", "s3.tks", "s4.tks", "s5.tks"};
  for (const char* n : names) std::ofstream(folder + "/" + n) << "no scene";
  ASSERT_TRUE(run_steps(scene_list_opening()));
  const std::vector<std::string> scenes = scene_names();
  ASSERT_TRUE(run_steps(selector_opening(folder, names[0])));
  const struct {
    const char* name;
    KeySym modifier;
    const char* selected;
  } clicks[] = {
      {"s1.tks", 0, "s1.tks"},
      {"s3.tks", XK_Control_L, "s1.tks s3.tks"},
      {"s5.tks", XK_Shift_L, "s1.tks s3.tks s4.tks s5.tks"},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_steps({{[this, &c] {
                             file_row_click(c.name, c.modifier);
                             return true;
                           }},
                           handled()}));
    ASSERT_NE(selector(), nullptr) << "the click confirmed the selector";
    EXPECT_EQ(selected_files(), c.selected);
  }
  ASSERT_TRUE(run_steps({{[this] {
                           click_gadget_of(&selector()->window, selector()->cancel.gadget);
                           return true;
                         }},
                         {[this] { return selector() == nullptr; }, 5},
                         handled()}));
  EXPECT_EQ(message_of(kReadErrorText), nullptr) << "the cancelled selector loaded a file";
  EXPECT_EQ(scene_names(), scenes);
}

struct PlacementCase {
  const char* name;
  int answer;  // the placement question's button: 0 "Current", 1 "Create new"
  bool cancel;  // the wait cancelled, else the lock let go
};

// Fault: the placement of a scene loaded from a file into the movie ("Current", "Create new",
// "Original") slept on the main thread for up to ten seconds while another station held the
// database's lock, every window's input waiting. It now waits in steps: nothing is written
// meanwhile, the scene is placed once the lock is let go, and a Cancel places nothing.
TEST_F(SceneLoadingProgram, PlacingALoadedSceneWaitsForTheLock) {
  const std::string folder = data_root() + "/../placed";
  mkdir(folder.c_str(), 0775);
  const PlacementCase cases[] = {
      {"Create new, the lock let go", 1, false},
      {"Create new, the wait cancelled", 1, true},
      {"Current, the lock let go", 0, false},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(movie_create(c.name, nullptr, nullptr, 0), STATUS_OK);
    ASSERT_TRUE(run_steps(scene_list_on(c.name)));
    // The file holds a copy of the scene "source", the list has "kept" chosen.
    const SceneEntry* source = scene_made("source", {"s1"});
    ASSERT_NE(source, nullptr);
    std::ofstream(folder + "/source", std::ios::binary) << movie_file(source->key, source->scene_id);
    SceneListDialog* d = dialog();
    std::vector<Step> steps = {{[this, d, passes = 0]() mutable {
                                  int32_t row = 0;
                                  for (const SceneRow* r = d->scene_rows; r && std::string(r->text) != "kept"; r = r->next) ++row;
                                  return list_row_click(&d->window, d->scene_list, row, &passes);
                                }, 10},
                               {[d] { return std::string(d->name_buffer) == "kept"; }, 5}};
    for (const Step& s : file_loading(folder, "source")) steps.push_back(s);
    steps.push_back({[] { return message_of(kAskFreeScene) != nullptr; }, 10});
    ASSERT_TRUE(run_steps(steps)) << "the placement question was not asked";
    const std::vector<std::string> rows = scene_names();
    const std::string before = movie_file(movie()->id, 0);
    LockHoldingStation other;
    ASSERT_TRUE(other.start(movie()));
    steps = message_answer(kAskFreeScene, c.answer);
    steps.push_back(lock_wait_shown());
    steps.push_back({[before] {
      EXPECT_EQ(movie_file(movie()->id, 0), before) << "the contents were written under another's lock";
      EXPECT_EQ(xsheets_listed("kept"), "k1");
      return true;
    }});
    lock_wait_ended(&steps, &other, c.cancel);
    if (!c.cancel) steps.push_back({[before] { return movie_file(movie()->id, 0) != before; }, 10});
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the scene was not placed once the lock was free";
    ASSERT_TRUE(wait_idle());
    movie_load(movie(), 1);
    EXPECT_EQ(message_of(kDatabaseBusyText), nullptr);
    EXPECT_EQ(d->pending_scene, nullptr);
    if (c.cancel) {
      EXPECT_EQ(movie_file(movie()->id, 0), before) << "the movie's contents changed";
      EXPECT_EQ(scene_names(), rows);
    } else if (c.answer == 1) {
      EXPECT_EQ(scene_names(), (std::vector<std::string>{"kept", "source", "source_1"}));
      EXPECT_EQ(xsheets_listed("source_1"), "s1");
    } else {
      EXPECT_EQ(scene_names(), rows);
      EXPECT_EQ(xsheets_listed("kept"), "s1") << "the chosen scene was not written over";
    }
  }
}

}  // namespace
