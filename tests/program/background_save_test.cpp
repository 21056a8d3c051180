// The scene list's background save as the user ends it or bounds it: "Stop" in its progress
// window, and an x-sheet's own play interval, which gives the frames to write when the
// selector's "First:" and "Last:" are left at 0.
#include "tests/program/background_save_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "scene/xsheet_format.h"
#include "tests/support/disk_files.h"
#include "windows/level/playback_override.h"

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

  // The frame numbers the files of a folder carry: the last run of digits of each name.
  static std::vector<int> frame_numbers(const std::string& folder) {
    std::vector<int> numbers;
    for (const std::string& name : frame_files(folder)) {
      std::smatch m;
      if (std::regex_search(name, m, std::regex("([0-9]+)\\.png$"))) numbers.push_back(std::stoi(m[1]));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  // The steps that set the x-sheet's custom play interval in its "Override playback defaults"
  // (the Play button's second entry): the box checked, the first and last frame typed, the dialog
  // left with its OK; they end when the x-sheet's format holds the interval.
  std::vector<Step> play_interval_set(XsheetWindow** w, const std::string& first, const std::string& last) {
    std::vector<Step> steps = choice_pick(w, kXsPlay, 1);
    auto dialog = [w] { return (*w)->playback_override; };
    steps.push_back({[this, dialog] {
      return dialog() && (dialog()->window.flags & WINDOW_OPEN) && viewable(xid(&dialog()->window));
    }, 10});
    // The dialog given the keyboard, as a window manager gives it to the window clicked.
    steps.push_back({[this, dialog] {
      focus_anew(xid(&dialog()->window));
      return true;
    }});
    steps.push_back({[dialog] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    steps.push_back({[this, dialog] {
      click_gadget_of(&dialog()->window, dialog()->interval_box.gadget);
      return true;
    }, 5});
    steps.push_back({[dialog] { return dialog()->interval_on.choice == 1; }, 10});
    for (const auto& [field, text] : {std::pair{&PlaybackOverrideDialog::first_input, first},
                                      std::pair{&PlaybackOverrideDialog::last_input, last}}) {
      for (const Step& s : field_typing([dialog] { return &dialog()->window; },
                                        [dialog, field = field] { return &(dialog()->*field); }, text))
        steps.push_back(s);
    }
    steps.push_back({[w, first, last] {
      FrameFormat f{};
      xsheet_format_get((*w)->xsheet, &f);
      return std::to_string(f.interval_first) == first && std::to_string(f.interval_second) == last;
    }, 10});
    steps.push_back({[this, dialog] {
      click_gadget_of(&dialog()->window, dialog()->ok_button.gadget);
      return true;
    }, 5});
    steps.push_back({[dialog] { return !(dialog()->window.flags & WINDOW_OPEN); }, 10});
    return steps;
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

// A scene of 999 frames whose x-sheet plays frames 2 to 4 ("Custom play interval"), saved as a
// PNG sequence with "First:" and "Last:" left at 0: its folder holds three frames, whether the
// save runs in the background or, while the list's background transfer waits paused on another
// save of the scene, in the foreground. Fault: both wrote all 999 frames.
TEST_F(BackgroundSaveProgram, APlayIntervalBoundsASaveWithoutFirstAndLast) {
  const std::string folder = folder_made("interval_saves");
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = long_scene_filled("interval long", &w, "999");
  for (const Step& s : play_interval_set(&w, "2", "4")) steps.push_back(s);
  for (const Step& s : saved_and_closed(&w)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "the scene with its play interval was not made";
  SceneListDialog* d = dialog();
  const std::vector<int> interval = {2, 3, 4};

  ASSERT_TRUE(saved_to_file(folder, "back", "PNG sequence (PTX)", {{kOptFirst, "0"}, {kOptLast, "0"}}));
  ASSERT_TRUE(run_until([d] { return d->transfer_scene == nullptr; })) << "the background save did not end";
  EXPECT_EQ(frame_numbers(folder + "/back"), interval) << "in the background";

  ASSERT_TRUE(saved_to_file(folder, "held", "PNG sequence (PTX)", {{kOptFirst, "1"}, {kOptLast, "999"}}));
  ASSERT_TRUE(run_steps(background_save_paused())) << "the background save was not started and paused";
  ASSERT_TRUE(saved_to_file(folder, "fore", "PNG sequence (PTX)", {{kOptFirst, "0"}, {kOptLast, "0"}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(d->transfer_scene, nullptr) << "the background save is no longer waiting: the second was not in the foreground";
  EXPECT_EQ(frame_numbers(folder + "/fore"), interval) << "in the foreground";

  steps = progress_clicked(1);
  steps.push_back({[d] { return d->transfer_scene == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("interval long"));
}

}  // namespace
