// The Save of an x-sheet window that the main window's "Editor..." opened on a new scene: the
// scene is in no movie yet, so Save goes through the scene picker, which without a movie shown
// offers a file for it, and the work can be kept; it never ends in "Scene save failed". With the
// movie the scene list showed last deleted, Save and "Save as" go straight to the file selector,
// and the scene becomes a scene file of its own.
#include "tests/support/program_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main_window.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_environment.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kSaveFailedText = 1048694;

class EditorSaveProgram : public ProgramFixture {
 protected:
  static SelectorWindowRecord* selector() { return selector_window_of(&main_window()->scene_list.file_request); }

  // The steps that click a button of the x-sheet window and save into a file of the folder
  // through the file selector that opens for it at once.
  std::vector<Step> saving_to_file(XsheetWindow** x, uint32_t command, const std::string& folder,
                                   const std::string& name) {
    std::vector<Step> steps = {{[this, x, command] {
                                  click_gadget_of(&(*x)->window, *xsheet_window_gadget(*x, command));
                                  return true;
                                }, 5}};
    steps.push_back({[] {
      EXPECT_EQ(message_of(kSaveFailedText), nullptr) << "Save told the user it failed";
      return selector() && selector()->built;
    }, 10});
    for (const Step& s : selector_confirming(selector, folder, name)) steps.push_back(s);
    return steps;
  }

  // A top-level window of this program titled exactly `title`.
  bool window_titled(const char* title) {
    for (Window w : windows_of_process(long(getpid()))) {
      char* name = nullptr;
      if (XFetchName(observer_, w, &name) && name) {
        const bool same = std::strcmp(name, title) == 0;
        XFree(name);
        if (same) return true;
      }
    }
    return false;
  }
};

// A run of its own: the scene list shows no movie until it is first opened, and in this test
// program an earlier case may have opened it.
TEST_F(EditorSaveProgram, SaveOfANewSceneOffersAFileForIt) {
  run_in_fresh_process([this] {
    Problems p;
    XsheetWindow* x = nullptr;
    bool failure_told = false;
    std::vector<Step> steps = editor_opening(&x);
    steps.push_back({[&] {
      click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsSave));
      return true;
    }, 5});
    steps.push_back({[&] {
      failure_told |= message_of(kSaveFailedText) != nullptr;
      return window_titled("Save scene to file");
    }, 20});
    p.expect(run_steps(steps), "no file selector for the new scene");
    p.expect(!failure_told, "Save told the user it failed");
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + program_environment()->folder + "'").c_str());
    return p.text;
  });
}

// Fault: the scene list kept the record of the movie it showed last after that movie was deleted
// with the list closed, and Save read the freed record (the sanitizer stopped the program).
TEST_F(EditorSaveProgram, WithTheShownMovieDeletedSaveAndSaveAsWriteSceneFiles) {
  ASSERT_NE(movie(), nullptr);
  const std::string before = movie()->name;
  ASSERT_EQ(movie_create("Shown then deleted", nullptr, nullptr, 0), STATUS_OK);
  MainWindow* main = main_window();
  SceneListDialog* list = &main->scene_list;
  std::vector<Step> steps = activate(&main->window);
  for (const Step& s : movie_choosing("Shown then deleted")) steps.push_back(s);
  steps.push_back({[this, main] {
    click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
    return true;
  }, 10});
  for (const Step& s : scene_list_opening()) steps.push_back(s);
  steps.push_back({[this, list] {
    click_gadget_of(&list->window, list->close.gadget);
    return true;
  }});
  // The movie deleted as the Movies dialog's Delete question deletes it, the scene list closed.
  steps.push_back({[list] {
    if (list->window.flags & WINDOW_OPEN) return false;
    MovieRecord* m = movie_find_by_name("Shown then deleted");
    EXPECT_NE(m, nullptr);
    if (m) EXPECT_EQ(movie_delete(m->id), STATUS_OK);
    EXPECT_EQ(movie(), nullptr) << "the deleted movie is still the program's movie";
    return true;
  }, 10});
  XsheetWindow* x = nullptr;
  for (const Step& s : editor_opening(&x)) steps.push_back(s);
  const std::string folder = data_root().substr(0, data_root().rfind('/')) + "/outside";
  mkdir(folder.c_str(), 0775);
  for (const Step& s : saving_to_file(&x, kXsSave, folder, "kept.tks")) steps.push_back(s);
  SceneRecord* scene = nullptr;
  std::string first_path;
  steps.push_back({[&] {
    XsheetWindowLink* link = xsheet_window_link(x);
    scene = link && link->xsheet ? link->xsheet->scene : nullptr;
    if (!scene || !(scene->flags & kSceneExternalFile) || !scene->external.path) return false;
    first_path = scene->external.path;
    return true;
  }, 10});
  for (const Step& s : saving_to_file(&x, kXsSaveAs, folder, "kept again.tks")) steps.push_back(s);
  steps.push_back({[&] {
    return scene->external.path && std::string(scene->external.path) != first_path;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  ASSERT_NE(scene, nullptr);
  ASSERT_FALSE(first_path.empty()) << "the scene did not become a scene file";
  EXPECT_EQ(first_path, folder + "/kept.tks");
  struct stat first{}, second{};
  EXPECT_EQ(stat(first_path.c_str(), &first), 0) << "no file " << first_path;
  EXPECT_GT(first.st_size, 0);
  ASSERT_NE(scene->external.path, nullptr);
  EXPECT_EQ(std::string(scene->external.path), folder + "/kept again.tks");
  EXPECT_EQ(stat(scene->external.path, &second), 0) << "no file " << scene->external.path;
  EXPECT_GT(second.st_size, 0);
  EXPECT_EQ(scene->movie, nullptr) << "the scene is in a movie";
  // The movie of the other cases chosen again.
  std::vector<Step> back = activate(&main->window);
  for (const Step& s : movie_choosing(before.c_str())) back.push_back(s);
  back.push_back({[this, main] {
    click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(back));
}

}  // namespace
