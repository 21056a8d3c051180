// A scene saved as a GIF from the scene list, as a user saves one at the program's first start:
// three pictures typed into the x-sheet window, each held two frames, then in the scene list the
// scene's row, "Save to file", a name ending in .gif typed into the file selector and its
// confirm button clicked. The GIF plays at the scene's rate.
#include "tests/program/xsheet_table_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/disk_files.h"
#include "tests/support/gif_delays.h"
#include "tests/support/image_tools.h"
#include "windows/selector/file_selector_window.h"

namespace {

class GifExportProgram : public XsheetTableDriving {
 protected:
  static SceneListDialog* dialog() { return &main_window()->scene_list; }
  static SelectorWindowRecord* selector() { return selector_window_of(&dialog()->file_request); }
};

// Six frames at 25 frames a second last 24/100 s, however the images divide them. Fault: the
// first start's request flags hold the numbered-names bit, which the GIF writer reads as frame
// by frame, and every image was written with a delay of 0: viewers played the scene as fast as
// they could.
TEST_F(GifExportProgram, ASceneSavedAsGifPlaysAtTheScenesRate) {
  const std::string folder = data_root() + "/../gifs";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("gifscene", &w, {"g1", "g2", "g3"});
  const char* cells[6] = {"g1", "g1", "g2", "g2", "g3", "g3"};
  for (uint32_t i = 0; i < 6; ++i)
    for (const Step& s : typed_entry(&w, cells[i], i + 1)) steps.push_back(s);
  // Saved into the movie and closed, so that the scene list lies open under it.
  for (const Step& s : saved_and_closed(&w)) steps.push_back(s);
  SceneListDialog* d = dialog();
  for (const Step& s : scene_save_selector_opening()) steps.push_back(s);
  for (const Step& s : selector_confirming(selector, folder, "g.gif")) steps.push_back(s);
  const std::string path = folder + "/g.gif";
  steps.push_back({[d, path] {
    const std::string written = text_file_read(path);
    return d->transfer_scene == nullptr && !written.empty() && written.back() == ';';
  }, 20});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  const std::vector<int> delays = gif_delays(file_bytes(path));
  ASSERT_FALSE(delays.empty()) << "a whole GIF was written";
  std::string shown;
  for (int v : delays) shown += std::to_string(v) + " ";
  EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), 24) << shown;
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 0), 0) << "an image shown for no time: " << shown;
}

}  // namespace
