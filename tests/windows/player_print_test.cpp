// The player's "Print" choice in the program, through the printer settings dialog and the
// printer device the program registers, with the "Printing..." note in a message window: a
// player opened beside the main window on a scene built through the program's own calls.
#include "tests/windows/program_windows_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/class_registry.h"
#include "formats/printer_device.h"
#include "formats/printer_dialog.h"
#include "player/player_services.h"
#include "player/player_window.h"
#include "scene/scene_life.h"
#include "scene/xsheet_ops.h"
#include "tests/compositor/compositor_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

std::string print_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scene on an x-sheet the program makes, its levels built with the compositor tests'
// calls: a background of red and green holds of five frames each, then blue.
struct PrintScene : CompositorTest {
  void TestBody() override {}
};

// The printer device as the player opens it, watched: what the "Printing..." note showed then.
const FbDeviceInfo* g_printer = nullptr;
PlayerWindow* g_printing_player = nullptr;
std::string g_note_at_open;
Status printer_open_watched(FramebufferDevice* device, const FbDeviceInfo*, int32_t flags) {
  MessageRequest* note = g_printing_player ? g_printing_player->printing_note : nullptr;
  if (note && note->window && (note->window->window.flags & WINDOW_OPEN))
    g_note_at_open = note->window->text;
  return g_printer->open(device, g_printer, flags);
}

class PlayerPrint : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    scene_.xsheet = xsheet_new(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(scene_.xsheet, nullptr);
    scene_.scene = scene_.xsheet->scene;
    scene_.format(320, 240, 37449, 6400);
    // Pictures of one colour, 32 x 24.
    auto solid = [this](const char* name, uint32_t colour) {
      const ObjectId id = scene_.picture(name, 32, 24, 37449);
      scene_.store_picture_data(id, std::vector<uint32_t>(32 * 24, colour), 32, 24);
      return id;
    };
    const ObjectId red = solid("red", kRed), green = solid("greenish", kGreen),
                   blue = solid("blue", kBlue);
    scene_.expose(0, {{5, red}, {5, green}, {5, red}, {5, green}, {5, blue}});
    scene_.entry(0);
  }
  void TearDown() override {
    player_close(&player_);
    ProgramWindowsFixture::TearDown();
    if (scene_.scene) {
      scene_set_modified(scene_.scene, 0);
      scene_release(scene_.scene);
      scene_.scene = nullptr;
    }
  }

  Window player_xid() const { return player_.window.platform.x_window; }
  // The colour at the middle of the view, read back from the server.
  uint32_t view_colour() {
    return 0xFF000000 | pixel(player_xid(), player_.view_x + player_.view_width * 5 / 8,
                              player_.view_y + player_.view_height / 2);
  }

  PrintScene scene_;
  PlayerWindow player_{};
};

// "Print" opens the printer dialog; its Print button prints the frame on screen through the
// printer device into the chosen file: the header line names the frame counted from 1, and the
// page holds the picture. A cancelled dialog prints nothing.
TEST_F(PlayerPrint, PrintsTheFrameOnScreenThroughThePrinterDevice) {
  ClassRecord* record = nullptr;
  ASSERT_NE(class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record), nullptr)
      << "the display registers the printer device";
  g_printer = static_cast<const FbDeviceInfo*>(record->descriptor);
  const FbDeviceInfo watched{printer_open_watched, g_printer->name};
  record->descriptor = &watched;
  g_printing_player = &player_;
  g_note_at_open.clear();
  ASSERT_EQ(open_player(&player_, scene_.list(), owner(), 6, 0, 0), STATUS_OK);
  const std::string path = case_folder_ + "/frame.ps";
  const std::string cancelled = case_folder_ + "/cancelled.ps";
  PrintRequest& request = player_.print_request;
  auto to_file = [&](const std::string& where) {
    request.flags |= kPrintToFile;
    std::snprintf(request.command, sizeof request.command, "%s", where.c_str());
  };
  std::vector<Step> steps = activate(&player_.window);
  ASSERT_TRUE(player_.print_present) << "the Print choice exists with the printer device";
  // "50 rows/page" from the Print choice.
  for (const Step& s : choice_menu_choose([&] { return player_xid(); }, [&] { return &player_.print_choice; }, 0))
    steps.push_back(s);
  auto dialog = [&] { return static_cast<PrinterDialog*>(request.dialog); };
  // The printer dialog, once open, gets the focus.
  const std::vector<Step> dialog_focus = {
      {[&] {
         if (!dialog() || !(dialog()->window.flags & WINDOW_OPEN)) return false;
         xtest_focus(observer_, dialog()->window.platform.x_window);
         return true;
       }},
      {[&] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  for (const Step& s : dialog_focus) steps.push_back(s);
  steps.push_back({[&] {
                     EXPECT_FALSE(request.flags & kPrintLargePages) << "50 rows a page";
                     // The output the user would choose in the dialog: a file.
                     to_file(path);
                     click_gadget(dialog()->window.platform.x_window, dialog()->print_button.gadget);
                     return true;
                   }, 10});
  steps.push_back({[&] { return request.dialog == nullptr; }, 10});
  steps.push_back({[&] {
                     EXPECT_EQ(view_colour(), kGreen) << "the view shows the frame again";
                     EXPECT_EQ(player_print_start(&player_, true), STATUS_OK);
                     return true;
                   }});
  for (const Step& s : dialog_focus) steps.push_back(s);
  steps.push_back({[&] {
                     EXPECT_TRUE(request.flags & kPrintLargePages) << "100 rows a page";
                     to_file(cancelled);
                     click_gadget(dialog()->window.platform.x_window, dialog()->cancel_button.gadget);
                     return true;
                   }, 10});
  steps.push_back({[&] { return request.dialog == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps, 6000));
  const std::string page = print_file_text(path);
  EXPECT_EQ(page.rfind("%!PS", 0), 0u) << "a PostScript page was written";
  EXPECT_NE(page.find("Fr: 7"), std::string::npos) << "the header names frame 7";
  EXPECT_NE(page.find("Tamlo Movie:"), std::string::npos);
  EXPECT_NE(page.find("image"), std::string::npos) << "the picture is on the page";
  EXPECT_FALSE(std::ifstream(cancelled).good()) << "a cancelled dialog prints nothing";
  record->descriptor = g_printer;
  g_printing_player = nullptr;
  EXPECT_EQ(g_note_at_open, "Printing...") << "the note stands while the page is made";
  EXPECT_EQ(player_.printing_note, nullptr) << "and is closed after it";
}

}  // namespace
