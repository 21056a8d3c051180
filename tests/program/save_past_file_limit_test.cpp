// An x-sheet's Save while the system limits the size of the program's files below the scene's
// file: the write fails as onto a full disk, the user is told, the scene stays changed in its
// window, the movie folder holds what it held before (the scene's file as saved last, nothing
// beside it), and once the limit is lifted the same Save writes the scene.
// Fault: the system ended the program at the write that passed the limit (its default for the
// signal it sends then), with the changed scene and all other unsaved work; the cut file stayed
// beside the scene's file.
#include "tests/program/xsheet_table_driving.h"

#include <glob.h>
#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

#include "scene/scene_record.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_environment.h"

namespace {

constexpr uint32_t kSceneSaveFailedText = 1048694;

class SavePastFileLimitProgram : public XsheetTableDriving {
 protected:
  // Every file of the data root's movie folders with its bytes.
  std::map<std::string, std::string> movie_files() {
    std::map<std::string, std::string> files;
    glob_t found{};
    if (glob((data_root() + "/movies/*/*").c_str(), 0, nullptr, &found) == 0)
      for (size_t i = 0; i < found.gl_pathc; ++i) files[found.gl_pathv[i]] = text_file_read(found.gl_pathv[i]);
    globfree(&found);
    return files;
  }
};

// A run of its own: the file size limit stays in the copy.
TEST_F(SavePastFileLimitProgram, ASaveCutShortByTheFileSizeLimitIsToldAndKeepsTheWork) {
  run_in_fresh_process([this] {
    Problems p;
    XsheetWindow* w = nullptr;
    SceneRecord* scene = nullptr;
    std::map<std::string, std::string> before;
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    std::vector<Step> steps = opened_at_a1("limited save", &w, {"s1", "s2"});
    for (const Step& s : typed_entry(&w, "s1", 1)) steps.push_back(s);
    steps.push_back({[&] {
      scene = w->xsheet->scene;
      click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
      return true;
    }, 5});
    steps.push_back({[&] { return !(scene->flags & kSceneModified); }, 10});
    for (const Step& s : typed_entry(&w, "s2", 2)) steps.push_back(s);
    // The scene's file as saved, then a Save while no file may grow past 64 bytes.
    steps.push_back({[&] {
      if (!(scene->flags & kSceneModified)) return false;
      before = movie_files();
      const rlimit small{64, unlimited.rlim_max};
      setrlimit(RLIMIT_FSIZE, &small);
      click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
      return true;
    }, 5});
    steps.push_back({[&] {
      if (!message_of(kSceneSaveFailedText)) return false;
      setrlimit(RLIMIT_FSIZE, &unlimited);
      return true;
    }, 10});
    for (const Step& s : message_answer(kSceneSaveFailedText, 0)) steps.push_back(s);
    steps.push_back({[&] {
      if (message_of(kSceneSaveFailedText)) return false;
      p.expect(scene->flags & kSceneModified, "the scene is no longer taken as changed");
      p.expect(movie_files() == before, "the movie folder changed");
      click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
      return true;
    }, 5});
    steps.push_back({[&] { return !(scene->flags & kSceneModified); }, 10});
    p.expect(run_steps(steps), "the steps did not reach the Save after the limit");
    setrlimit(RLIMIT_FSIZE, &unlimited);
    p.expect(movie_files() != before, "the Save after the limit wrote nothing");
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + program_environment()->folder + "'").c_str());
    return p.text;
  });
}

}  // namespace
