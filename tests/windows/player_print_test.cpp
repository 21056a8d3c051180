// The player's "Print" choice through the printer settings dialog and the printer device, with
// the "Printing..." note in a message window: the dialog and the device come from the formats,
// the note from the windows, so the test runs where all of them are linked, installed as the
// program installs them before its modules start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/printer_device.h"
#include "formats/printer_dialog.h"
#include "tests/player/player_fixture.h"
#include "tests/windows/message_windows_installed.h"

using namespace player_test;

namespace {
const bool kPrinterHooksInstalled = (printer_device_hooks_install(), true);
}  // namespace

namespace {

std::string print_file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "Print" opens the printer dialog; its Print button prints the frame on screen through the
// printer device into the chosen file: the header line names the frame counted from 1, and the
// page holds the picture. A cancelled dialog prints nothing.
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

TEST_F(PlayerWindowTest, PrintsTheFrameOnScreenThroughThePrinterDevice) {
  ClassRecord* record = nullptr;
  ASSERT_NE(class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &record), nullptr)
      << "the display registers the printer device";
  g_printer = static_cast<const FbDeviceInfo*>(record->descriptor);
  const FbDeviceInfo watched{printer_open_watched, g_printer->name};
  record->descriptor = &watched;
  g_printing_player = &player_;
  g_note_at_open.clear();
  // Dialogs open beside the program's main window.
  clipboard_window_use(&open_window("the main window", 900, 700, 40, 40)->window);
  ASSERT_EQ(open_player(&player_, scene_.list(), nullptr, 6, 0, 0), STATUS_OK);
  char folder[] = "/tmp/tamlo_print_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/frame.ps";
  const std::string cancelled = std::string(folder) + "/cancelled.ps";
  PrintRequest& request = player_.print_request;
  auto to_file = [&](const std::string& where) {
    request.flags |= kPrintToFile;
    std::snprintf(request.command, sizeof request.command, "%s", where.c_str());
  };
  std::vector<Step> steps = focus_player();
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
  clipboard_window_use(nullptr);
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace
