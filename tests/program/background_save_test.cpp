// The scene list's background save as the user ends it: "Stop" in its progress window.
#include "tests/program/background_save_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/disk_files.h"

namespace {

class BackgroundSaveProgram : public BackgroundSaveDriving {
 protected:
  static std::string folder_made(const char* name) {
    const std::string folder = data_root() + "/../" + name;
    mkdir(folder.c_str(), 0775);
    return folder;
  }

  // The frame files of a folder with the extension, sorted.
  static std::vector<std::string> frame_files(const std::string& folder, const std::string& extension = ".png") {
    std::vector<std::string> frames;
    for (const std::string& name : folder_entries(folder))
      if (name.size() > extension.size() &&
          name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        frames.push_back(name);
    std::sort(frames.begin(), frames.end());
    return frames;
  }
};

// A long save stopped with "Stop" while it runs: the user asked for it, no write error is told,
// the list's transfer is free again and the scene no longer counted as being saved. Fault: the
// stop was told as "Write error to file ... The result is damaged." under the typed name.
TEST_F(BackgroundSaveProgram, StopOnARunningSaveToldNoWriteError) {
  const std::string folder = folder_made("stopped_saves");
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(long_scene_made("stopped long", &w, "999"))) << "the scene of 999 frames was not made";
  SceneListDialog* d = dialog();
  ASSERT_TRUE(saved_to_file(folder, "whole", "PNG sequence (PTX)", {{kOptFirst, "0"}, {kOptLast, "0"}}));
  std::vector<Step> steps = progress_clicked(1);
  steps.push_back({[d] { return d->transfer_scene == nullptr; }, 10});
  ASSERT_TRUE(run_steps(steps)) << "the save did not end with its Stop";
  EXPECT_GT(frame_files(folder + "/whole").size(), 0u) << "the save was stopped before it ran";
  EXPECT_LT(frame_files(folder + "/whole").size(), 999u) << "the save ended before its Stop";
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextWriteError), nullptr) << "the stop was told as a write error";
  EXPECT_TRUE(scene_removed("stopped long"));
}

}  // namespace
