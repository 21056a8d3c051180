// The Save of an x-sheet window that the main window's "Editor..." opened on a new scene: the
// scene is in no movie yet, so Save goes through the scene picker, which without a movie shown
// offers a file for it, and the work can be kept; it never ends in "Scene save failed". With the
// movie the scene list showed last deleted, Save and "Save as" go straight to the file selector,
// and the scene becomes a scene file of its own; what changes while "Save as" writes it in the
// background stays an unsaved change.
#include "tests/program/xsheet_table_driving.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "files/file_batch.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_notify.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/picture_items.h"
#include "tests/support/program_environment.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/xsheet_window_hooks.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kSaveFailedText = 1048694;

class EditorSaveProgram : public XsheetTableDriving {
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

  // The steps that show the movie in the scene list and delete it with the list closed, as the
  // Movies dialog's Delete question deletes it: the scene list then shows no movie.
  std::vector<Step> shown_movie_deleted(const char* name) {
    SceneListDialog* list = &main_window()->scene_list;
    std::vector<Step> steps = movie_chosen(name);
    for (const Step& s : scene_list_opening()) steps.push_back(s);
    steps.push_back({[this, list] {
      click_gadget_of(&list->window, list->close.gadget);
      return true;
    }});
    steps.push_back({[list, name] {
      if (list->window.flags & WINDOW_OPEN) return false;
      MovieRecord* m = movie_find_by_name(name);
      EXPECT_NE(m, nullptr);
      if (m) EXPECT_EQ(movie_delete(m->id), STATUS_OK);
      EXPECT_EQ(movie(), nullptr) << "the deleted movie is still the program's movie";
      return true;
    }, 10});
    return steps;
  }

  // A folder outside the data root for scene files of their own.
  std::string outside_folder() {
    const std::string folder = data_root().substr(0, data_root().rfind('/')) + "/outside";
    mkdir(folder.c_str(), 0775);
    return folder;
  }

  // The steps of the window's Save of a scene of no movie into the file, until the scene is that
  // file's scene; *scene receives it.
  std::vector<Step> scene_file_made(XsheetWindow** x, const std::string& folder, const std::string& name,
                                    SceneRecord** scene) {
    std::vector<Step> steps = saving_to_file(x, kXsSave, folder, name);
    steps.push_back({[x, scene] {
      XsheetWindowLink* link = xsheet_window_link(*x);
      *scene = link && link->xsheet ? link->xsheet->scene : nullptr;
      return *scene && ((*scene)->flags & kSceneExternalFile) && (*scene)->external.path;
    }, 10});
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
  std::vector<Step> steps = shown_movie_deleted("Shown then deleted");
  XsheetWindow* x = nullptr;
  for (const Step& s : editor_opening(&x)) steps.push_back(s);
  const std::string folder = outside_folder();
  SceneRecord* scene = nullptr;
  for (const Step& s : scene_file_made(&x, folder, "kept.tks", &scene)) steps.push_back(s);
  std::string first_path;
  steps.push_back({[&] {
    first_path = scene->external.path;
    return true;
  }});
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
  EXPECT_TRUE(run_steps(movie_chosen(before.c_str())));
}

// A scene file of its own saved again with "Save as" of a scene of many pictures, which the scene
// list writes in the background while the user goes on: an item made meanwhile, in a place the
// save has gone past, is no part of the file, and stays an unsaved change that closing asks about.
// Fault: the end of the save marked the scene as saved whatever had changed while it wrote, so
// closing asked nothing and the item was lost.
TEST_F(EditorSaveProgram, AnItemMadeDuringABackgroundSaveStaysAnUnsavedChange) {
  ASSERT_NE(movie(), nullptr);
  const std::string before = movie()->name;
  ASSERT_EQ(movie_create("Saved outside", nullptr, nullptr, 0), STATUS_OK);
  std::vector<Step> steps = shown_movie_deleted("Saved outside");
  XsheetWindow* x = nullptr;
  for (const Step& s : editor_opening(&x)) steps.push_back(s);
  const std::string folder = outside_folder();
  SceneRecord* scene = nullptr;
  for (const Step& s : scene_file_made(&x, folder, "long.tks", &scene)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  // Pictures of noise, which the save writes over many of its steps.
  std::mt19937 random(3);
  for (int32_t i = 0; i < 400; ++i) {
    std::vector<uint32_t> noise(128 * 128);
    for (uint32_t& word : noise) word = 0xFF000000u | (random() & 0xFFFFFFu);
    char name[16];
    std::snprintf(name, sizeof name, "n%03d", i + 1);
    ASSERT_NE(picture_item_add(scene, name, noise, 128, 128), 0u);
  }
  scene_notify_contents(scene, 0);
  SceneListDialog* list = &main_window()->scene_list;
  const std::string path = folder + "/long again.tks";
  steps = saving_to_file(&x, kXsSaveAs, folder, "long again.tks");
  steps.push_back({[&] { return list->transfer_scene == scene && file_batch_saves(scene); }, 10});
  for (const Step& s : items_new(&x, {"a000"})) steps.push_back(s);
  bool overlapped = false;
  steps.push_back({[&] {
    overlapped = file_batch_saves(scene);
    return true;
  }});
  steps.push_back({[&] { return !list->transfer_scene && !file_batches_running(); }, 60});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(overlapped) << "the save had ended before the item was made";
  ASSERT_TRUE(wait_idle());
  const std::string written = text_file_read(path);
  EXPECT_NE(written.find("n400"), std::string::npos) << "the file misses the scene's pictures";
  EXPECT_TRUE(written.find("a000") != std::string::npos || (scene->flags & kSceneModified))
      << "the item made during the save is neither in the file nor an unsaved change";
  steps = {close_clicked(&x), {[] { return message_of(kTextCloseUnsavedScene) || !xsheet_windows_first(); }, 10}};
  ASSERT_TRUE(run_steps(steps));
  EXPECT_NE(message_of(kTextCloseUnsavedScene), nullptr) << "closing asks nothing about the item";
  // "Close" in the question.
  if (message_of(kTextCloseUnsavedScene)) EXPECT_TRUE(run_steps(message_answer(kTextCloseUnsavedScene, 1)));
  EXPECT_TRUE(run_until([] { return xsheet_windows_first() == nullptr; }));
  EXPECT_TRUE(run_steps(movie_chosen(before.c_str())));
  std::remove(path.c_str());
  std::remove((folder + "/long.tks").c_str());
}

}  // namespace
