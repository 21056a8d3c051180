// A save from the scene list while its one background transfer is busy: the long save of a scene
// started first and paused with its progress window's "Pause", a second "Save to file" runs at
// once in the foreground. It writes what the selector was told, as a background save does.
#include "tests/program/background_save_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/disk_files.h"
#include "tests/support/image_tools.h"

namespace {

class BusyTransferSaveProgram : public BackgroundSaveDriving {};

// A scene of 999 frames saved as a PNG sequence in the background and paused; meanwhile the same
// scene saved again as a PNG sequence with "First:" 2, "Last:" 4 and the name pattern
// "take_<000>.<X>": the second save runs in the foreground (the background one still waits) and
// its folder holds three PNG frames, each named by the pattern. Fault: the foreground save took
// neither range nor pattern nor gamma from the selector, and wrote all 999 frames under the
// sequence's own names.
TEST_F(BusyTransferSaveProgram, AForegroundSaveWritesTheChosenFramesUnderTheChosenNames) {
  const std::string folder = data_root() + "/../busy_saves";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = long_scene_made("held long", &w, "999");
  ASSERT_TRUE(run_steps(steps)) << "the scene of 999 frames was not made";

  SceneListDialog* d = dialog();
  ASSERT_TRUE(saved_to_file(folder, "whole", "PNG sequence (PTX)", {{kOptFirst, "0"}, {kOptLast, "0"}}));
  // The background save paused as soon as its progress window shows.
  steps = background_save_paused();
  ASSERT_TRUE(run_steps(steps)) << "the background save was not started and paused";
  ASSERT_NE(d->transfer_scene, nullptr) << "the background save ended before it was paused";

  ASSERT_TRUE(saved_to_file(folder, "part", "PNG sequence (PTX)",
                            {{kOptFirst, "2"}, {kOptLast, "4"}, {kOptPattern, "take_<000>.<X>"}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(d->transfer_scene, nullptr) << "the background save is no longer waiting: the second was not in the foreground";
  const std::string part = folder + "/part";
  std::vector<std::string> frames;
  for (const std::string& name : folder_entries(part))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) frames.push_back(name);
  std::sort(frames.begin(), frames.end());
  std::string shown;
  for (size_t i = 0; i < frames.size() && i < 5; ++i) shown += frames[i] + " ";
  EXPECT_EQ(frames.size(), 3u) << "frames written: " << shown << (frames.size() > 5 ? "..." : "");
  const auto unnamed = std::count_if(frames.begin(), frames.end(), [](const std::string& f) {
    return !std::regex_match(f, std::regex("take_[0-9]{3}\\.png"));
  });
  EXPECT_EQ(unnamed, 0) << "frames not named by the pattern: " << shown;
  // Each frame file is a PNG image, as ImageMagick reads it.
  std::string command = "identify -format '%m\\n'", kinds;
  for (const std::string& f : frames) {
    command += " '" + part + "/" + f + "'";
    kinds += "PNG\n";
  }
  if (!frames.empty()) EXPECT_EQ(command_output(command), kinds);

  // The background save stopped with its "Stop": the user asked for it, and is not told of a
  // write error.
  steps = progress_clicked(1);
  steps.push_back({[d] { return d->transfer_scene == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kTextWriteError), nullptr) << "the stop was told as a write error";
  EXPECT_TRUE(scene_removed("held long"));
}

}  // namespace
