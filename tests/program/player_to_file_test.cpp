// The player's "To file" in the program as it is assembled, reached as a user reaches it: an
// x-sheet window's "Play" opens the player, a click on the face of "To file" opens the file
// selector of the frame saver, a folder and a name typed and "Save" clicked write the frame on
// screen into that file.
#include "tests/program/xsheet_opening.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "player/player_window.h"
#include "tests/support/disk_files.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/frame_saver.h"
#include "windows/xsheet/xsheet_dialogs.h"

namespace {

constexpr uint32_t kTextWriteError = 0x10000E, kTextUnknownType = 0x10005E;

class PlayerToFileProgram : public XsheetOpeningProgram {
 protected:
  static SelectorWindowRecord* selector() { return selector_window_of(frame_saver_request()); }

  // The steps that open the scene's x-sheet window and its player, then write the frame on
  // screen through "To file" into each of the names in the folder.
  std::vector<Step> frame_writing(const char* scene, const std::string& folder,
                                  std::initializer_list<std::string> names) {
    std::vector<Step> steps = xsheet_opening(scene, 0, &xsheet_);
    for (const Step& s : player_opening(&xsheet_, &player_)) steps.push_back(s);
    for (const std::string& name : names)
      for (const Step& s : to_file(&player_, folder, name)) steps.push_back(s);
    return steps;
  }

  XsheetWindow* xsheet_ = nullptr;
  PlayerWindow* player_ = nullptr;

  // The steps that write the frame on screen through "To file": the face clicked, the folder
  // and the name typed, "Save" clicked.
  std::vector<Step> to_file(PlayerWindow** p, const std::string& folder, const std::string& name) {
    std::vector<Step> steps = {{[this, p] {
                                  xtest_focus(observer_, xid(&(*p)->window));
                                  return true;
                                }},
                               {[p] { return ((*p)->window.flags & WINDOW_ACTIVE) != 0; }, 10},
                               {[this, p] {
                                  click_gadget_of(&(*p)->window, (*p)->file_choice.gadget);
                                  return true;
                                }, 10},
                               {[] { return selector() && selector()->built; }, 10}};
    for (const Step& s : selector_confirming(selector, folder, name)) steps.push_back(s);
    return steps;
  }
};

// Fault: a click on the face of "To file" did nothing; with the file selector reached, the frame
// saver asked the handlers for one that writes x-sheets (its recent-folder kind taken for an item
// kind), so nothing was written and nothing said.
TEST_F(PlayerToFileProgram, TheFaceWritesTheFrameOnScreenIntoThePictureFile) {
  ASSERT_NE(scene_made("tofile", {"main"}), nullptr);
  const std::string folder = data_root() + "/../frames";
  mkdir(folder.c_str(), 0775);
  const std::string path = folder + "/f3.png";
  unlink(path.c_str());
  std::vector<Step> steps = frame_writing("tofile", folder, {"f3.png"});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(text_file_read(path).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
  EXPECT_EQ(message_of(kTextWriteError), nullptr);
}

// A frame that cannot be written (its name is taken by a folder) is told in the write-error
// message and leaves nothing behind. Fault: the log had a remark and the user nothing.
TEST_F(PlayerToFileProgram, AFrameThatCannotBeWrittenIsToldAndLeavesNothing) {
  ASSERT_NE(scene_made("tofail", {"main"}), nullptr);
  const std::string folder = data_root() + "/../taken";
  mkdir(folder.c_str(), 0775);
  mkdir((folder + "/f.png").c_str(), 0775);
  std::vector<Step> steps = frame_writing("tofail", folder, {"f.png"});
  for (const Step& s : message_answer(kTextWriteError, 0)) steps.push_back(s);
  steps.push_back({[] { return message_of(kTextWriteError) == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"f.png"}) << "no file beside the folder";
  EXPECT_TRUE(is_folder(folder + "/f.png"));
}

// The frame goes into a file of any picture format the selector offers "By extension", the GIF
// of the movie formats among them (its handler also takes one picture); the first bytes are
// those of the format.
TEST_F(PlayerToFileProgram, ThePictureFormatsByExtensionWriteTheirOwnFiles) {
  struct Case {
    const char* name;
    std::string magic;
  } const cases[] = {{"f.gif", "GIF89a"}, {"f.bmp", "BM"}, {"f.tif", std::string("II*\0", 4)}};
  ASSERT_NE(scene_made("tokinds", {"main"}), nullptr);
  const std::string folder = data_root() + "/../kinds";
  mkdir(folder.c_str(), 0775);
  std::vector<Step> steps = frame_writing("tokinds", folder, {cases[0].name, cases[1].name, cases[2].name});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  for (const Case& c : cases)
    EXPECT_EQ(text_file_read(folder + "/" + c.name).substr(0, c.magic.size()), c.magic) << c.name;
  EXPECT_EQ(message_of(kTextWriteError), nullptr);
}

// The largest step of the JPEG file's quantizing tables (its DQT segments of 8-bit entries), 0
// when it has none.
int largest_quantizing_step(const std::string& jpeg) {
  int largest = 0;
  for (size_t at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
    const uint8_t marker = uint8_t(jpeg[at + 1]);
    const size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
    if (marker == 0xDA) break;  // the picture's data follows
    if (marker == 0xDB)
      for (size_t table = at + 4; table + 65 <= at + 2 + length && table + 65 <= jpeg.size(); table += 65)
        for (size_t i = 1; i <= 64; ++i) largest = std::max(largest, int(uint8_t(jpeg[table + i])));
    at += 2 + length;
  }
  return largest;
}

// A JPEG frame written with the selector as it comes is of good quality.
// Fault: the request started from the quality byte 0, so every step of the tables was 254, the
// coarsest there is, and drawings came out in blocks.
TEST_F(PlayerToFileProgram, AJpegFrameIsWrittenAtGoodQuality) {
  ASSERT_NE(scene_made("tojpeg", {"main"}), nullptr);
  const std::string folder = data_root() + "/../jpeg";
  mkdir(folder.c_str(), 0775);
  std::vector<Step> steps = frame_writing("tojpeg", folder, {"f.jpg"});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  const std::string jpeg = text_file_read(folder + "/f.jpg");
  ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  const int largest = largest_quantizing_step(jpeg);
  EXPECT_GT(largest, 0) << "no quantizing table";
  EXPECT_LE(largest, 8);
}

// AVI and SWF write scenes and x-sheets rendered frame by frame, not a picture: the frame saver
// does not offer them, and a name with their extension is told as a type it cannot recognize,
// with nothing written.
TEST_F(PlayerToFileProgram, AMovieOnlyExtensionIsToldAndWritesNothing) {
  ASSERT_NE(scene_made("tomovie", {"main"}), nullptr);
  const std::string folder = data_root() + "/../movies";
  mkdir(folder.c_str(), 0775);
  std::vector<Step> steps = frame_writing("tomovie", folder, {"sc1.avi"});
  for (const Step& s : message_answer(kTextUnknownType, 0)) steps.push_back(s);
  steps.push_back({[] { return message_of(kTextUnknownType) == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{});
  EXPECT_EQ(message_of(kTextWriteError), nullptr);
  const FileRequest* r = frame_saver_request();
  ASSERT_NE(r->format_names, nullptr);
  for (int i = 0; r->format_names[i]; ++i) {
    const std::string list = r->extension_lists[i] ? r->extension_lists[i] : "";
    EXPECT_EQ(list.find("avi"), std::string::npos) << r->format_names[i];
    EXPECT_EQ(list.find("swf"), std::string::npos) << r->format_names[i];
  }
}

}  // namespace
