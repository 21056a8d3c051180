// A scene saved as a GIF from the scene list, as a user saves one at the program's first start:
// three pictures typed into the x-sheet window, each held two frames, then in the scene list the
// scene's row, "Save to file", a name ending in .gif typed into the file selector and its
// confirm button clicked. The GIF plays at the scene's rate, and its "Frame-by-frame" box, which
// the writer reads, is the user's to set for GIF.
#include "tests/program/xsheet_table_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/disk_files.h"
#include "tests/support/gif_delays.h"
#include "tests/support/image_tools.h"
#include "files/file_selector_option_rules.h"
#include "windows/selector/file_selector_options.h"
#include "windows/selector/file_selector_window.h"

namespace {

class GifExportProgram : public XsheetTableDriving {
 protected:
  static SceneListDialog* dialog() { return &main_window()->scene_list; }
  static SelectorWindowRecord* selector() { return selector_window_of(&dialog()->file_request); }

  // The scene of three pictures, each held two frames, saved into the movie and its window
  // closed, so that the scene list lies open under it.
  std::vector<Step> three_held_pictures(XsheetWindow** w) {
    std::vector<Step> steps = opened_at_a1("gifscene", w, {"g1", "g2", "g3"});
    const char* cells[6] = {"g1", "g1", "g2", "g2", "g3", "g3"};
    for (uint32_t i = 0; i < 6; ++i)
      for (const Step& s : typed_entry(w, cells[i], i + 1)) steps.push_back(s);
    for (const Step& s : saved_and_closed(w)) steps.push_back(s);
    return steps;
  }

  // The open selector's format menu set to the format of that name.
  std::vector<Step> format_chosen(const char* format) {
    const char* const* names = dialog()->file_request.format_names;
    int entry = -1;
    for (int i = 0; names && names[i]; ++i)
      if (std::strcmp(names[i], format) == 0) entry = i;
    EXPECT_GE(entry, 0) << format << " is offered";
    std::vector<Step> steps =
        choice_menu_choose([] { return xid(&selector()->window); }, [] { return &selector()->type_menu; }, entry);
    steps.push_back({[entry] { return selector()->selector.request->chosen_format == entry; }, 10});
    steps.push_back(handled());
    return steps;
  }

  // Until the written GIF is whole and the save has ended.
  static Step gif_written(const std::string& path) {
    return {[path] {
      const std::string written = text_file_read(path);
      return dialog()->transfer_scene == nullptr && !written.empty() && written.back() == ';';
    }, 20};
  }
};

// Six frames at 25 frames a second last 24/100 s, however the images divide them. Fault: the
// first start's request flags hold the numbered-names bit, which the GIF writer reads as frame
// by frame, and every image was written with a delay of 0: viewers played the scene as fast as
// they could.
TEST_F(GifExportProgram, ASceneSavedAsGifPlaysAtTheScenesRate) {
  const std::string folder = data_root() + "/../gifs";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = three_held_pictures(&w);
  for (const Step& s : scene_save_selector_opening()) steps.push_back(s);
  for (const Step& s : selector_confirming(selector, folder, "g.gif")) steps.push_back(s);
  const std::string path = folder + "/g.gif";
  steps.push_back(gif_written(path));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  const std::vector<int> delays = gif_delays(file_bytes(path));
  ASSERT_FALSE(delays.empty()) << "a whole GIF was written";
  std::string shown;
  for (int v : delays) shown += std::to_string(v) + " ";
  EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 24) << shown;
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 0), 0) << "an image shown for no time: " << shown;
}

// "Frame-by-frame" ticked for AVI, then GIF chosen: its box shows the choice and takes a click
// that clears it, and the GIF then has one image for each picture, shown for the two frames it
// is held. Fault: the box was greyed for GIF, so the click was taken back, while the GIF writer
// read its state, last chosen for AVI, and wrote every frame as an image of its own.
TEST_F(GifExportProgram, TheFrameByFrameBoxChosenForGifDecidesTheGif) {
  const std::string folder = data_root() + "/../gifs-avi";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = three_held_pictures(&w);
  for (const Step& s : scene_save_selector_opening()) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "the selector does not open";
  steps = format_chosen("AVI");
  const auto box_clicked = [this] {
    click_gadget_of(&selector()->window, selector()->options.items[kOptToggle0].gadget);
    return true;
  };
  // Ticked, whatever the box showed.
  steps.push_back({[box_clicked] { return frame_by_frame_state(selector()->selector.request) == 1 || box_clicked(); }, 5});
  steps.push_back({[] { return frame_by_frame_state(selector()->selector.request) == 1; }, 10});
  for (const Step& s : format_chosen("GIF")) steps.push_back(s);
  steps.push_back({box_clicked, 5});
  steps.push_back(handled());
  steps.push_back({[] {
    EXPECT_FALSE(selector()->options.items[kOptToggle0].gadget.flags & GADGET_INACTIVE_LOOK)
        << "GIF's frame-by-frame box is greyed";
    EXPECT_EQ(frame_by_frame_state(selector()->selector.request), 0) << "the click on GIF's box was taken back";
    return true;
  }});
  for (const Step& s : selector_confirming(selector, folder, "held.gif")) steps.push_back(s);
  const std::string path = folder + "/held.gif";
  steps.push_back(gif_written(path));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(gif_delays(file_bytes(path)), (std::vector<int>{8, 8, 8}));
}

}  // namespace
